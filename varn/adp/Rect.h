#pragma once
// Four-number arrays: rectangles (corners put in order when read) and the
// rectangle differences of some annotations (negatives read as zero). While
// the four members hold what the array read as, both write back the array as
// it was read (corners in the file's order, numbers as written); once changed
// they write a plain array of four numbers, each keeping its integer or real
// form.
// Factories: an indirect reference is bound unread; a direct array of
// exactly four elements is built at once; anything else gives an empty handle.
// An element given by reference is read as the number it names (and the
// reference is written back while unchanged).

#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class Rectangle : public ArrayBase {
public:
    Rectangle() noexcept = default;  // four integer zeros
    // Not four elements: ERR_PDF_SYNTAX; an element that is no number
    // (nor a reference to one): Number's error.
    Rectangle(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    Number llx, lly, urx, ury;

private:
    COS::ObjectPtr source;
    double asRead[4] = {};  // the members as read, corners in order

public:
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray() && o.GetArray().Count() == 4; }
};

class RectangleDiff : public ArrayBase {
public:
    RectangleDiff(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    Number left, top, right, bottom;

private:
    COS::ObjectPtr source;
    double asRead[4] = {};  // the members as read, corners in order

public:
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray() && o.GetArray().Count() == 4; }
};

}  // namespace Corvane::Varn::ADP
