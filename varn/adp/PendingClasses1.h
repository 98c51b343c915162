#pragma once
// Stand-ins for the content classes that are being built beside the page and
// resource classes: fonts, graphics states, colour spaces, patterns,
// shadings, XObjects, optional content and the plain data stream. Each takes
// what the real class will take, so that resource entries are classed as
// they will be; each keeps its object as read and walks nothing below it.

#include "varn/adp/Placeholders.h"

namespace Corvane::Varn::ADP {

// A stream of data only (page contents, thumbnails); a reference is read at
// once (its data left encoded) so that the object's kind decides.
class Stream final : public PlaceholderStream<Stream> {
public:
    using PlaceholderStream::PlaceholderStream;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
};

class Dictionary_GraphicsStateParameter final : public PlaceholderDictionary<Dictionary_GraphicsStateParameter> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::NameAbsentOr(o, "Type", {"ExtGState"});
    }
};

// A colour space: a family name or an array.
class ColorSpace final : public PlaceholderValue<ColorSpace> {
public:
    using PlaceholderValue::PlaceholderValue;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsName() || o.IsArray(); }
};

// A shading: a dictionary (types 1 to 3) or a stream (4 to 7) with ShadingType.
class Shading final : public PlaceholderValue<Shading> {
public:
    using PlaceholderValue::PlaceholderValue;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return (o.IsDictionary() || o.IsStream()) && o.GetDictionary().Get("ShadingType") != nullptr;
    }
};

// Patterns are told by PatternType: 1 a tiling pattern (a stream), 2 a
// shading pattern (a dictionary); without PatternType the object's kind
// decides.
class Stream_Pattern_Type1 final : public PlaceholderStream<Stream_Pattern_Type1> {
public:
    using PlaceholderStream::PlaceholderStream;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        if (!o.IsStream() || !Detail::NameAbsentOr(o, "Type", {"Pattern"})) return false;
        const COS::ObjectPtr t = o.GetDictionary().Get("PatternType");
        return !t || (t->IsNumber() && t->Text() == "1");
    }
};
class Dictionary_Pattern_Type2 final : public PlaceholderValue<Dictionary_Pattern_Type2> {
public:
    using PlaceholderValue::PlaceholderValue;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        if (!(o.IsDictionary() || o.IsStream()) || !Detail::NameAbsentOr(o, "Type", {"Pattern"})) return false;
        const COS::ObjectPtr t = o.GetDictionary().Get("PatternType");
        return t ? t->IsNumber() && t->Text() == "2" : o.IsDictionary();
    }
};

// XObjects are told by Subtype: Image, PS, and Form (or none) for forms.
class Stream_XObject_Image final : public PlaceholderStream<Stream_XObject_Image> {
public:
    using PlaceholderStream::PlaceholderStream;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsStream() && Detail::NameAbsentOr(o, "Type", {"XObject", "Xobject"}) &&
               Detail::HasName(o, "Subtype", "Image");
    }
};
class Stream_XObject_PostScript final : public PlaceholderStream<Stream_XObject_PostScript> {
public:
    using PlaceholderStream::PlaceholderStream;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsStream() && Detail::NameAbsentOr(o, "Type", {"XObject", "Xobject"}) &&
               Detail::HasName(o, "Subtype", "PS");
    }
};
class Stream_XObject_Form final : public PlaceholderStream<Stream_XObject_Form> {
public:
    using PlaceholderStream::PlaceholderStream;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsStream() && Detail::NameAbsentOr(o, "Type", {"XObject", "Xobject"}) &&
               Detail::NameAbsentOr(o, "Subtype", {"Form"});
    }
};

// Optional content: a group (Type OCG) or a membership dictionary (Type OCMD).
class Dictionary_OC_Group final : public PlaceholderDictionary<Dictionary_OC_Group> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary() && Detail::HasName(o, "Type", "OCG"); }
};
class Dictionary_OC_Membership final : public PlaceholderDictionary<Dictionary_OC_Membership> {
public:
    using PlaceholderDictionary::PlaceholderDictionary;
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary() && Detail::HasName(o, "Type", "OCMD"); }
};

}  // namespace Corvane::Varn::ADP
