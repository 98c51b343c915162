#pragma once
// Halftones: dictionaries (types 1 and 5) and streams (types 6, 10 and 16).
// Every entry beyond the modelled ones, and a stream's threshold data, come
// back as read.

#include <cstdint>

#include "varn/adp/Function.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Halftone final : public TypedDictionaryOrStream<Halftone> {
public:
    Halftone() { SetKeyDefaults(); }
    // A Type other than Halftone, or a numeric HalftoneType other than 1, 5,
    // 6, 10 or 16, raises ERR_PDF_SYNTAX; without a numeric HalftoneType the
    // type is 0.
    Halftone(Document& doc, const COS::ObjectPtr& object);

    std::int32_t halftoneType;
    // HalftoneName: a string, or a reference taken as the shared string;
    // a value of another kind stays as read and leaves this empty.
    Memory::SwapablePtr<ByteString> halftoneName;
    Memory::SwapablePtr<Function> spotFunction;  // type 1, when a function (a name stays as read)
    Memory::SwapablePtr<Function> transferFunction;
    std::int32_t width, height;  // types 6, 10 (Xsquare), 16
    static constexpr KeyDef keys[] = {
        Key<&Halftone::halftoneType>("HalftoneType"),
        Key<&Halftone::halftoneName>("HalftoneName"),
        Key<&Halftone::spotFunction>("SpotFunction"),
        Key<&Halftone::transferFunction>("TransferFunction"),
        Key<&Halftone::width>("Width"),
        Key<&Halftone::height>("Height"),
    };
    // A reference is read at once: only a dictionary or stream whose Type is
    // Halftone or absent is a halftone; anything else (the name Default, a
    // graphics state by mistake) leaves the handle empty.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return (o.IsDictionary() || o.IsStream()) && Detail::NameAbsentOr(o, "Type", {"Halftone"});
    }
};

}  // namespace Corvane::Varn::ADP
