#pragma once
// A font descriptor: the metrics, flags and style of a font and its embedded
// program. Metrics are handles: an absent one is empty, not 0. Flags is the
// file's integer; a descriptor without it is kept (ValidateKeys reports it)
// and reads as 0.

#include <string>

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/FontStreams.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

class Dictionary_FontDescriptor final : public TypedDictionary<Dictionary_FontDescriptor> {
public:
    using Number = ADP::Number;
    template <class T>
    using Ptr = Memory::SwapablePtr<T>;

    Dictionary_FontDescriptor() { SetKeyDefaults(); }
    // A Type other than FontDescriptor: ERR_PDF_SYNTAX.
    Dictionary_FontDescriptor(Document& doc, const COS::ObjectPtr& object);

    std::string Type, FontName;
    Ptr<ByteString> FontFamily;
    Ptr<Name> FontStretch;
    Ptr<Number> FontWeight;
    std::int32_t Flags;
    Ptr<Rectangle> FontBBox;
    Ptr<Number> ItalicAngle, Ascent, Descent, Leading, CapHeight, XHeight, StemV, StemH, AvgWidth, MaxWidth,
        MissingWidth;
    Ptr<Stream_FontFile> FontFile, FontFile2, FontFile3;
    Ptr<String> CharSet;
    // The same CharSet string as bytes, through a handle of its own (read
    // by hand: a key has one member in the table). Changed, it stands under
    // CharSet at write-back, over a changed CharSet.
    Ptr<ByteString> CharSetBytes;
    Ptr<Dictionary_FontDescriptor_CIDFonts_Style> Style;
    Ptr<Name> Lang;
    Ptr<Dictionary<Ptr<Dictionary_FontDescriptor>>> FD;
    Ptr<Stream> CIDSet;

    // Whether one of the font program keys holds a stream handle.
    bool HasFontFile() const noexcept { return FontFile || FontFile2 || FontFile3; }

    using D = Dictionary_FontDescriptor;
    static constexpr KeyDef keys[] = {
        NameKey<&D::Type>("Type", required, "FontDescriptor"),
        NameKey<&D::FontName>("FontName", required),
        Key<&D::FontFamily>("FontFamily"),
        Key<&D::FontStretch>("FontStretch"),
        Key<&D::FontWeight>("FontWeight"),
        Key<&D::Flags>("Flags", required),
        Key<&D::FontBBox>("FontBBox"),
        Key<&D::ItalicAngle>("ItalicAngle"),
        Key<&D::Ascent>("Ascent"),
        Key<&D::Descent>("Descent"),
        Key<&D::Leading>("Leading"),
        Key<&D::CapHeight>("CapHeight"),
        Key<&D::XHeight>("XHeight"),
        Key<&D::StemV>("StemV"),
        Key<&D::StemH>("StemH"),
        Key<&D::AvgWidth>("AvgWidth"),
        Key<&D::MaxWidth>("MaxWidth"),
        Key<&D::MissingWidth>("MissingWidth"),
        Key<&D::FontFile>("FontFile"),
        Key<&D::FontFile2>("FontFile2"),
        Key<&D::FontFile3>("FontFile3"),
        Key<&D::CharSet>("CharSet"),
        Key<&D::Style>("Style"),
        Key<&D::Lang>("Lang"),
        Key<&D::FD>("FD"),
        Key<&D::CIDSet>("CIDSet"),
    };

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    // A direct dictionary only with Type FontDescriptor, or without Type but
    // with a font program key; any dictionary behind a reference.
    static bool Accepts(const COS::Object& o, bool direct) noexcept;
    void Walk(TypedWalk& walk) const;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    // CharSetBytes as read, to leave an unchanged one to the table's write.
    Ptr<ByteString> readCharSetBytes;
    std::string readCharSetText;
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Dictionary<Memory::SwapablePtr<Dictionary_FontDescriptor>>;

}  // namespace Corvane::Varn::ADP
