#pragma once
// The objects below a font through which it keeps its program and maps its
// character codes: embedded font programs, the character collection of a CID
// font or CMap, the Style of a CID font's descriptor, simple fonts' encoding
// dictionaries with their Differences, embedded CMaps and ToUnicode CMaps.
//
// Reading any of them decodes nothing: a stream's data are decoded on their
// first use (StreamBase). What the classes do not model, and values they
// refuse, are written back as read.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "varn/adp/Bases.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/ViewerPreferences.h"
#include "varn/adp/Values.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace Detail {

// Records, under owner::key, each indirect object that one of keys of source
// names where its class reads the value into a member of its own (widths,
// matrices): the walk lists them though no typed object holds them.
void EnterValueReferences(TypedWalk& walk, const COS::ObjectPtr& source, std::initializer_list<std::string_view> keys,
                          std::string_view owner);

}  // namespace Detail

// An embedded font program (FontFile, FontFile2 or FontFile3 of a
// descriptor): the kind of program is told by the key and Subtype only.
class Stream_FontFile final : public TypedStream<Stream_FontFile> {
public:
    Stream_FontFile() { SetKeyDefaults(); }
    Stream_FontFile(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object) { ReadKeys(doc); }

    Memory::SwapablePtr<Integer> Length1, Length2, Length3;
    Memory::SwapablePtr<Name> Subtype;
    Memory::SwapablePtr<Stream_Metadata> Metadata;

    static constexpr KeyDef keys[] = {
        Key<&Stream_FontFile::Length1>("Length1"), Key<&Stream_FontFile::Length2>("Length2"),
        Key<&Stream_FontFile::Length3>("Length3"), Key<&Stream_FontFile::Subtype>("Subtype"),
        Key<&Stream_FontFile::Metadata>("Metadata"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
};

// Registry, Ordering and Supplement of a character collection.
class Dictionary_CID_SystemInfo final : public TypedDictionary<Dictionary_CID_SystemInfo> {
public:
    Dictionary_CID_SystemInfo() { SetKeyDefaults(); }
    Dictionary_CID_SystemInfo(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string Registry, Ordering;  // the strings' bytes
    std::uint32_t Supplement;

    static constexpr KeyDef keys[] = {
        Key<&Dictionary_CID_SystemInfo::Registry>("Registry", required),
        Key<&Dictionary_CID_SystemInfo::Ordering>("Ordering", required),
        Key<&Dictionary_CID_SystemInfo::Supplement>("Supplement", required),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
};

// The Style of a CID font's descriptor.
class Dictionary_FontDescriptor_CIDFonts_Style final : public TypedDictionary<Dictionary_FontDescriptor_CIDFonts_Style> {
public:
    Dictionary_FontDescriptor_CIDFonts_Style() { SetKeyDefaults(); }
    Dictionary_FontDescriptor_CIDFonts_Style(Document& doc, const COS::ObjectPtr& object)
        : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<String> Panose;

    static constexpr KeyDef keys[] = {Key<&Dictionary_FontDescriptor_CIDFonts_Style::Panose>("Panose")};
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
};

// A Differences array as a map from character code to glyph name. Numbers
// set the code (one outside 0..255 sends the names after it nowhere, never
// wrapped into range), each name takes the code and moves it on; a string
// is taken as a glyph name, what is neither is skipped. While the map holds
// what was read, the array is written back as it stands; a changed map is
// written in its shortest form, codes ascending.
class Array_Font_Encoding_Differences final : public ArrayBase {
public:
    Array_Font_Encoding_Differences() noexcept = default;
    Array_Font_Encoding_Differences(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::map<std::uint8_t, std::string> map;

    // Elements that were neither a number, a name nor a string.
    std::size_t Skipped() const noexcept { return skipped; }

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray(); }

private:
    COS::ObjectPtr source;
    std::map<std::uint8_t, std::string> read;
    std::size_t skipped = 0;
};

// A simple font's encoding dictionary.
class Dictionary_Encoding final : public TypedDictionary<Dictionary_Encoding> {
public:
    Dictionary_Encoding() { SetKeyDefaults(); }
    Dictionary_Encoding(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string Type, BaseEncoding;  // any names
    Memory::SwapablePtr<Array_Font_Encoding_Differences> Differences;

    static constexpr KeyDef keys[] = {
        NameKey<&Dictionary_Encoding::Type>("Type"),
        NameKey<&Dictionary_Encoding::BaseEncoding>("BaseEncoding"),
        Key<&Dictionary_Encoding::Differences>("Differences"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
};

// An embedded CMap (a Type 0 font's Encoding, or another CMap's UseCMap).
// Type must be CMap; a CMap without CMapName or CIDSystemInfo is kept
// (ValidateKeys reports it): its program says the same.
class Stream_CMap final : public TypedStream<Stream_CMap> {
public:
    Stream_CMap() { SetKeyDefaults(); }
    // Type absent: ERR_PDF_OBJECT_DAMAGED; another Type: ERR_PDF_SYNTAX.
    Stream_CMap(Document& doc, const COS::ObjectPtr& object);

    std::string Type, CMapName;
    Memory::SwapablePtr<Dictionary_CID_SystemInfo> CIDSystemInfo;
    std::int32_t WMode;  // 1 vertical, anything else horizontal
    // UseCMap, by name (a predefined CMap) or as a stream; the stream stands
    // when both are set.
    std::string UseCMapName;
    Memory::SwapablePtr<Stream_CMap> UseCMap;

    bool IsVertical() const noexcept { return WMode == 1; }

    static constexpr KeyDef keys[] = {
        NameKey<&Stream_CMap::Type>("Type", required, "CMap"),
        NameKey<&Stream_CMap::CMapName>("CMapName", required),
        Key<&Stream_CMap::CIDSystemInfo>("CIDSystemInfo", required),
        Key<&Stream_CMap::WMode>("WMode"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;
    void Walk(TypedWalk& walk) const;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::string readUseCMapName;
};

// A ToUnicode CMap; Type absent or CMap.
class Stream_Font_ToUnicode final : public TypedStream<Stream_Font_ToUnicode> {
public:
    Stream_Font_ToUnicode() { SetKeyDefaults(); }
    // A Type other than CMap: ERR_PDF_SYNTAX.
    Stream_Font_ToUnicode(Document& doc, const COS::ObjectPtr& object);

    Memory::SwapablePtr<Stream_Font_ToUnicode> UseCMap;

    static constexpr KeyDef keys[] = {Key<&Stream_Font_ToUnicode::UseCMap>("UseCMap")};
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP
