/*
 * Turns PDF color space values into ColorSpace objects and writes them back with as little change
 * as possible. A name or array is parsed once, and its parameters are then copied into loaded;
 * SaveSerialize later compares the current members with that copy and touches just the array
 * elements that differ. A new space, or one whose family was changed, is built from nothing by
 * Fresh. ICC profile streams and DeviceN process dictionaries are checked here too, since a space
 * takes its component count or colorants from them.
 */
#include "varn/adp/ColorSpace.h"

#include <algorithm>

#include "varn/Errors.h"
#include "varn/adp/Accessors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

constexpr const char* kColorSpace = "Corvane::Varn::ADP::ColorSpace::ColorSpace";

// Shared by the constructor and its parsing helpers, so errors carry the constructor's name
// whichever helper raised them; the short word tells which part was refused.
[[noreturn]] void Refuse(const char* what)
{
    CORVANE_THROW(ERR_PDF_SYNTAX, kColorSpace, Bast::ToWStr(std::string(what)));
}

// The depth of direct spaces being parsed on this thread (a direct base is
// parsed inside its parent's constructor).
thread_local int parseDepth = 0;

// Bounds the recursion of nested direct spaces, such as an Indexed base that is itself an array
// holding a base, so deep nesting raises an error instead of exhausting the stack.
struct DepthGuard {
    DepthGuard()
    {
        // The destructor does not run for an object whose constructor throws, so the count is
        // taken back by hand before raising. Without that, each refusal would leave this thread
        // with one level less.
        if (++parseDepth > ColorSpace::kMaxDepth) {
            --parseDepth;
            CORVANE_THROW(ERR_PDF_STRUCTURE, kColorSpace, L"depth");
        }
    }
    ~DepthGuard() { --parseDepth; }
    // A copy would lower the count a second time on destruction.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The family a name selects, or -1.
int FamilyOfName(const std::string& name)
{
    static const struct {
        const char* name;
        int family;
    } names[] = {
        {"DeviceGray", ColorSpace::DeviceGray}, {"G", ColorSpace::DeviceGray},
        {"DeviceRGB", ColorSpace::DeviceRGB},   {"RGB", ColorSpace::DeviceRGB},
        {"DeviceCMYK", ColorSpace::DeviceCMYK}, {"CalCMYK", ColorSpace::DeviceCMYK},
        {"CMYK", ColorSpace::DeviceCMYK},       {"Pattern", ColorSpace::Pattern},
        {"CalGray", ColorSpace::CalGray},       {"CalRGB", ColorSpace::CalRGB},
        {"Lab", ColorSpace::Lab},               {"ICCBased", ColorSpace::ICCBased},
        {"Indexed", ColorSpace::Indexed},       {"I", ColorSpace::Indexed},
        {"Separation", ColorSpace::Separation}, {"DeviceN", ColorSpace::DeviceN},
    };
    for (const auto& n : names)
        if (name == n.name) return n.family;
    return -1;
}

// Exactly count direct numbers, else false.
template <std::size_t N>
bool Numbers(const COS::ObjectPtr& value, std::array<double, N>& out)
{
    // Numbers are gathered in a local array and copied out at the end, so on failure the caller's
    // array keeps what it held. ParseCalibrated relies on this to keep defaults for entries that
    // are missing or malformed.
    if (!value || !value->IsArray() || value->GetArray().Count() != N) return false;
    std::array<double, N> read{};
    for (std::size_t i = 0; i < N; ++i) {
        const COS::ObjectPtr e = value->GetArray().Get(i);
        if (!e->IsNumber()) return false;
        try {
            read[i] = e->ToDouble();
        } catch (const Bast::Errors&) {
            return false;
        }
    }
    out = read;
    return true;
}

template <std::size_t N>
COS::ObjectPtr Reals(const std::array<double, N>& values)
{
    COS::ObjectPtr out;
    MakeArrayOfDouble(out, std::span<const double>(values));
    return out;
}

// Components of a base space given as a COS value, told without building it.
std::uint32_t ComponentsOf(Document& doc, const COS::ObjectPtr& value)
{
    // A null or unresolvable base counts as 0, which callers take to mean unknown. The same 0
    // comes back for Pattern and for names that select no family.
    const COS::ObjectPtr v = ResolveReference(false, value, doc);
    if (!v) return 0;
    std::string name;
    // Stays null when the space is a bare name, so families that need further elements, ICCBased
    // and DeviceN, then give 0.
    const COS::Array* a = nullptr;
    if (v->IsName()) {
        name = v->Text();
    } else if (v->IsArray() && !v->GetArray().Empty() && v->GetArray().Get(0)->IsName()) {
        a = &v->GetArray();
        name = a->Get(0)->Text();
    }
    switch (FamilyOfName(name)) {
    case ColorSpace::DeviceGray:
    case ColorSpace::CalGray:
    case ColorSpace::Indexed:
    case ColorSpace::Separation: return 1;
    case ColorSpace::DeviceRGB:
    case ColorSpace::CalRGB:
    case ColorSpace::Lab: return 3;
    case ColorSpace::DeviceCMYK: return 4;
    case ColorSpace::ICCBased: {
        if (!a || a->Count() < 2) return 0;
        const COS::ObjectPtr icc = ResolveReference(false, a->Get(1), doc);
        if (!icc || !icc->IsStream()) return 0;
        const COS::ObjectPtr n = ResolveReference(false, icc->GetDictionary().Get("N"), doc);
        std::uint32_t count = 0;
        // The count comes from the stream's N without constructing a profile, so the profile's own
        // checks do not run; an N above kMaxColorants gives 0.
        return n && GetInteger(false, n, doc, count) && count <= ColorSpace::kMaxColorants ? count : 0;
    }
    case ColorSpace::DeviceN: {
        if (!a || a->Count() < 2) return 0;
        const COS::ObjectPtr names = a->Get(1);
        return names->IsArray() && names->GetArray().Count() <= ColorSpace::kMaxColorants
                   ? static_cast<std::uint32_t>(names->GetArray().Count())
                   : 0;
    }
    default: return 0;
    }
}

// Puts value at index, replacing what is there. A null value changes nothing, and a short array is
// filled with null objects first: with two elements and index 4, two nulls are added and value
// becomes the fifth.
void ReplaceAt(COS::Array& a, std::size_t index, COS::ObjectPtr value)
{
    if (!value) return;
    if (index < a.Count()) a.Erase(index);
    while (a.Count() < index) a.PushBack(COS::NewObject(nullptr));
    a.Insert(index, std::move(value));
}

}  // namespace

// ---------------------------------------------------------------- ICC profiles

Stream_ICC_Profile::Stream_ICC_Profile(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Stream_ICC_Profile::Stream_ICC_Profile";
    // Members are filled first; the checks below then compare them with the raw entries through
    // Value, which can tell a missing entry from one that gave no usable member.
    ReadKeys(doc);
    if (!Value("N")) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"N");
    {
        // An N of another kind is refused by the integer reader.
        std::int64_t count = 0;
        GetInteger(true, Value("N"), doc, count);
    }
    if (n < 1 || n > static_cast<std::int32_t>(ColorSpace::kMaxColorants)) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"N");
    if (!Value("Range")) {
        // One pair for each component: with n = 3 the range becomes 0 1 0 1 0 1. The copy in
        // defaultRange lets SaveRules recognise it later.
        for (std::int32_t c = 0; c < n; ++c) range.insert(range.end(), {0.0, 1.0});
        defaultRange = range;
    } else if (range.size() != 2 * static_cast<std::size_t>(n)) {
        // Empty, with the file's value kept as it stands.
        ForgetMember(keys, this, &range);
    }
    // Also reached after the member was forgotten above. With n = 3, six numbers followed by a
    // name are accepted here, while an array of four numbers still leaves range empty.
    if (Value("Range") && range.empty()) {
        // An array with something else after its numbers: the numbers before
        // it count when they are 2 x N. The file's value stays as it stands.
        std::vector<double> leading;
        GetArrayOfDoubleT1(false, Value("Range"), doc, leading);
        if (leading.size() == 2 * static_cast<std::size_t>(n)) range = partialRange = std::move(leading);
    }
}

void Stream_ICC_Profile::SaveRules(COS::Dictionary& dict) const
{
    // The filled-in Range is what a reader assumes anyway: the file keeps none.
    if (!defaultRange.empty() && range == defaultRange) dict.Remove("Range");
    // Saving the member itself would write just the leading numbers, so while range is unchanged
    // the file's own array is put back, trailing elements included. A changed range no longer
    // equals partialRange and is saved as set.
    if (!partialRange.empty() && range == partialRange) dict.Set("Range", Value("Range"));
}

// Maps a four-character color space signature, padded with blanks where shorter, to its number of
// components; 0 means the signature is not known.
std::uint32_t Stream_ICC_Profile::ComponentsOfSignature(std::string_view s) noexcept
{
    static const struct {
        const char* signature;
        std::uint32_t components;
    } known[] = {{"GRAY", 1}, {"RGB ", 3}, {"CMYK", 4}, {"Lab ", 3}, {"XYZ ", 3}, {"Luv ", 3}, {"YCbr", 3},
                 {"Yxy ", 3}, {"HSV ", 3}, {"HLS ", 3}, {"CMY ", 3}};
    for (const auto& k : known)
        if (s == k.signature) return k.components;
    // "2CLR" to "FCLR": 2 to 15 colours.
    if (s.size() == 4 && s.substr(1) == "CLR") {
        const char c = s[0];
        if (c >= '2' && c <= '9') return static_cast<std::uint32_t>(c - '0');
        // Letters continue the hexadecimal digits, so BCLR gives 'B' - 'A' + 10 = 11.
        if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return 0;
}

// Compares the profile data with the dictionary's N. The constructor does not call it, so
// constructing a profile leaves its data unchecked.
void Stream_ICC_Profile::CheckHeader() const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Stream_ICC_Profile::CheckHeader";
    const std::string& data = GetData();
    if (data.size() < 128) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"header");
    // The step through unsigned char matters: where char is signed, a byte of 0x80 would widen to
    // 0xFFFFFF80 and spoil the size computed below.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };
    // The size is stored with its most significant byte first: bytes 0, 0, 2, 48 give 2 x 256 + 48
    // = 560.
    const std::uint32_t declared = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    // Data longer than the declared size is accepted; a size running past the data, or too small
    // for the header, is not.
    if (declared < 128 || declared > data.size()) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"header");
    // The signature sits in bytes 16 to 19. An unknown one gives 0, which cannot equal an n
    // accepted by the constructor, so it is refused as well.
    const std::uint32_t components = ComponentsOfSignature(std::string_view(data).substr(16, 4));
    if (components != static_cast<std::uint32_t>(n)) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"N");
}

// ---------------------------------------------------------------- DeviceN process

Dictionary_CS_DeviceN_Process::Dictionary_CS_DeviceN_Process(Document& doc, const COS::ObjectPtr& o)
    : TypedDictionary(doc, o)
{
    ReadKeys(doc);
    const COS::ObjectPtr v = Value("ColorSpace");
    // A reference can yield a handle before its target has been examined. Asking again with the
    // flag set makes an empty result show that the target is no color space, and the member is
    // dropped.
    if (colorSpace && v && v->IsReference() && !GetSwapablePtr<ColorSpace>(doc, v, true))
        ForgetMember(keys, this, &colorSpace);
}

// ---------------------------------------------------------------- ColorSpace

ColorSpace::ColorSpace(std::uint32_t f) : CommonProperties(kindValue)
{
    // DeviceN is the highest family number, so this test also keeps later lookups by family within
    // range.
    if (f > DeviceN) CORVANE_THROW(ERR_WRONG_PARAM, kColorSpace, Bast::ToWStr(f));
    family = f;
    loaded = *this;
}

ColorSpace::ColorSpace(Document& doc, const COS::ObjectPtr& object) : CommonProperties(kindValue, object), source(object)
{
    // Held for the whole constructor, so direct spaces parsed by ParseArray count as nested inside
    // this one.
    const DepthGuard depth;
    if (object->IsName()) {
        const int f = FamilyOfName(object->Text());
        // Just the device families and Pattern can stand as a bare name; the others need
        // parameters, so a lone Indexed or Lab is refused.
        if (f < 0 || (f > static_cast<int>(DeviceCMYK) && f != static_cast<int>(Pattern))) Refuse("name");
        family = static_cast<std::uint32_t>(f);
    } else if (object->IsArray() && !object->GetArray().Empty()) {
        ParseArray(doc, object->GetArray());
    } else {
        Refuse("kind");
    }
    // Taken after parsing, so that it holds the values as read. SaveSerialize would miss or invent
    // changes if it were taken earlier.
    loaded = *this;
}

// Reads the parameters of CalGray, CalRGB and Lab. WhitePoint alone is essential and raises when
// unusable; the other entries fall back to defaults.
void ColorSpace::ParseCalibrated(Document& doc, const COS::ObjectPtr& element)
{
    // The family dictionary, direct or by reference.
    calSource = ResolveReference(false, element, doc);
    if (!calSource || !calSource->IsDictionary()) Refuse("dictionary");
    const COS::Dictionary& d = calSource->GetDictionary();
    // The middle value must be exactly 1 and the outer two positive. Writing !(x > 0) instead of x
    // <= 0 also refuses NaN.
    if (!Numbers(d.Get("WhitePoint"), whitePoint) || !(whitePoint[0] > 0) || whitePoint[1] != 1 ||
        !(whitePoint[2] > 0))
        Refuse("WhitePoint");
    // One negative component discards the whole black point, so 0.1 -0.1 0 becomes 0 0 0.
    if (Numbers(d.Get("BlackPoint"), blackPoint) &&
        std::any_of(blackPoint.begin(), blackPoint.end(), [](double v) { return !(v >= 0); }))
        blackPoint = {0, 0, 0};
    if (family == CalGray) {
        const COS::ObjectPtr g = d.Get("Gamma");
        if (g && g->IsNumber()) {
            double v = 1;
            if (GetDouble(false, g, doc, v) && v > 0) gamma[0] = v;
        }
    } else if (family == CalRGB) {
        if (Numbers(d.Get("Gamma"), gamma) &&
            std::any_of(gamma.begin(), gamma.end(), [](double v) { return !(v > 0); }))
            gamma = {1, 1, 1};
        // The result is ignored on purpose: without nine usable numbers, or whatever count matrix
        // holds, the member keeps its default.
        Numbers(d.Get("Matrix"), matrix);
    } else if (Numbers(d.Get("Range"), range) && (range[0] > range[1] || range[2] > range[3])) {
        range = {-100, 100, -100, 100};
    }
}

// Dispatches on the family named by the first element. Required elements that are missing or of
// the wrong kind raise, while an unusable tint function or optional attributes element does not.
void ColorSpace::ParseArray(Document& doc, const COS::Array& a)
{
    const COS::ObjectPtr first = a.Get(0);
    const int f = first->IsName() ? FamilyOfName(first->Text()) : -1;
    if (f < 0) Refuse("family");
    family = static_cast<std::uint32_t>(f);
    const std::size_t count = a.Count();
    // Tests the kind before building the space, so a number or dictionary in a base or alternate
    // position is refused at once.
    const auto spaceAt = [&](std::size_t i) {
        const COS::ObjectPtr e = a.Get(i);
        if (!e->IsName() && !e->IsArray() && !e->IsReference()) Refuse("base");
        return GetSwapablePtr<ColorSpace>(doc, e, false);
    };
    const auto functionAt = [&](std::size_t i) {
        try {
            return GetSwapablePtr<Function>(doc, a.Get(i), false);
        } catch (const Bast::Errors&) {
            return Memory::SwapablePtr<Function>();  // kept in the source as it stands
        }
    };
    switch (family) {
    case DeviceGray:
    case DeviceRGB:
    // An array such as [DeviceRGB] is accepted like the bare name; elements after the first are
    // not looked at.
    case DeviceCMYK: return;
    case CalGray:
    case CalRGB:
    case Lab:
        if (count < 2) Refuse("dictionary");
        ParseCalibrated(doc, a.Get(1));
        return;
    case ICCBased:
        if (count < 2 || !a.Get(1)->IsReference()) Refuse("profile");
        profile = GetSwapablePtr<Stream_ICC_Profile>(doc, a.Get(1), false);
        return;
    case Indexed: {
        if (count < 4) Refuse("count");
        base = spaceAt(1);
        // Counted from the COS value, so the number is available without loading the base through
        // its handle.
        baseComponents = ComponentsOf(doc, a.Get(1));
        std::int64_t high = -1;
        // The highest index must fit the uint8_t member: 255 is accepted, 256 is refused before
        // the cast could wrap it to 0.
        if (!a.Get(2)->IsNumber() || !GetInteger(false, a.Get(2), doc, high) || high < 0 || high > 255)
            Refuse("hival");
        hival = static_cast<std::uint8_t>(high);
        const COS::ObjectPtr lookupValue = a.Get(3);
        if (lookupValue->IsString()) {
            lookup = lookupValue->Text();
        } else if (lookupValue->IsReference()) {
            COS::ObjectPtr found;
            // The reference is followed here to tell a stream from a string, as the two are kept
            // in different members: lookupStream as a handle, lookup as bytes.
            if (doc.GetCOSObject(lookupValue, found).empty() && found && found->IsStream()) {
                lookupStream = GetSwapablePtr<Stream>(doc, lookupValue, false);
            } else {
                // Anything but a string, nothing there included, is refused
                // by the string reader; an object that cannot be read raises
                // its own errors.
                GetString(true, lookupValue, doc, lookup);
            }
        } else {
            Refuse("lookup");
        }
        return;
    }
    case Pattern:
        // A base of another kind leaves it empty; a malformed direct base
        // raises its own error.
        if (count > 2) Refuse("count");
        if (count == 2) base = GetSwapablePtr<ColorSpace>(doc, a.Get(1), false);
        return;
    case Separation:
        if (count < 4) Refuse("count");
        if (!a.Get(1)->IsName()) Refuse("colorant");
        colorant = a.Get(1)->Text();
        alternate = spaceAt(2);
        tintTransform = functionAt(3);
        return;
    case DeviceN: {
        if (count < 4) Refuse("count");
        const COS::ObjectPtr names = a.Get(1);
        // The list is bounded before any name is copied, and an empty one is refused, so a parsed
        // DeviceN space has at least one colorant.
        if (!names->IsArray() || names->GetArray().Empty() || names->GetArray().Count() > kMaxColorants)
            Refuse("colorants");
        for (const COS::ObjectPtr& n : names->GetArray()) {
            if (!n->IsName()) Refuse("colorants");
            colorants.push_back(n->Text());
        }
        alternate = spaceAt(2);
        tintTransform = functionAt(3);
        // The fifth element is optional; one of another kind is passed over and stays in the
        // source array.
        if (count >= 5 && (a.Get(4)->IsReference() || a.Get(4)->IsDictionary()))
            attributes = GetSwapablePtr<Dictionary_CS_DeviceN_Attributes>(doc, a.Get(4), false);
        return;
    }
    default: Refuse("family");
    }
}

// The order of the names must follow the family numbers, since the number is used as the index. A
// number beyond DeviceN gives an empty string.
const char* ColorSpace::FamilyName(std::uint32_t f)
{
    static constexpr const char* names[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",
                                            "CalRGB",     "Lab",       "ICCBased",   "Indexed",
                                            "Pattern",    "Separation", "DeviceN"};
    return f <= DeviceN ? names[f] : "";
}

// Given the dictionary as read, works on a new object made from it and alters just the changed
// entries, so unknown keys survive. Given null, writes every parameter that differs from its
// default, plus WhitePoint.
COS::ObjectPtr ColorSpace::CalibratedDictionary(const COS::ObjectPtr& from) const
{
    COS::ObjectPtr d = from ? COS::NewObject(*from) : COS::NewDictionary();
    COS::Dictionary& dict = d->GetDictionary();
    const bool fresh = !from;
    // Changed decides whether the entry is touched at all, present whether it is set or removed. A
    // Gamma read as 2.2 and set to 1 is changed but not present, so the key is removed and the
    // default applies.
    const auto put = [&](const char* key, bool changed, bool present, COS::ObjectPtr value) {
        if (!fresh && !changed) return;
        if (present) {
            dict.Set(key, std::move(value));
        } else {
            dict.Remove(key);
        }
    };
    put("WhitePoint", whitePoint != loaded.whitePoint, true, Reals(whitePoint));
    put("BlackPoint", blackPoint != loaded.blackPoint, blackPoint != std::array<double, 3>{0, 0, 0},
        Reals(blackPoint));
    if (family == CalGray) {
        COS::ObjectPtr g;
        MakeDouble(g, gamma[0]);
        put("Gamma", gamma[0] != loaded.gamma[0], gamma[0] != 1, g);
    } else if (family == CalRGB) {
        put("Gamma", gamma != loaded.gamma, gamma != std::array<double, 3>{1, 1, 1}, Reals(gamma));
        put("Matrix", matrix != loaded.matrix, matrix != ColorSpaceParams().matrix, Reals(matrix));
    } else {
        put("Range", range != loaded.range, range != ColorSpaceParams().range, Reals(range));
    }
    return d;
}

// Builds the value from the members alone, ignoring source and loaded, which makes it fit for new
// spaces and for those whose family changed.
COS::ObjectPtr ColorSpace::Fresh() const
{
    // Relies on the three device families having the lowest numbers.
    if (family <= DeviceCMYK) return COS::NewName(FamilyName(family));
    COS::ObjectPtr out = COS::NewArray();
    COS::Array& a = out->GetArray();
    a.PushBack(COS::NewName(FamilyName(family)));
    // A null value adds no element, so a Pattern without a base becomes an array of just its name.
    const auto push = [&](COS::ObjectPtr v) {
        if (v) a.PushBack(std::move(v));
    };
    switch (family) {
    case CalGray:
    case CalRGB:
    case Lab: push(CalibratedDictionary(nullptr)); break;
    case ICCBased: push(Detail::WriteHandle(profile)); break;
    case Indexed: {
        push(Detail::WriteHandle(base));
        push(COS::NewObject(static_cast<std::int64_t>(hival)));
        push(lookupStream ? Detail::WriteHandle(lookupStream) : COS::NewString(lookup));
        break;
    }
    case Pattern: push(Detail::WriteHandle(base)); break;
    case Separation:
        push(COS::NewName(colorant));
        push(Detail::WriteHandle(alternate));
        push(Detail::WriteHandle(tintTransform));
        break;
    case DeviceN: {
        // No colorants give no names array, which the array refuses
        // (ERR_WRONG_PARAM): a DeviceN space without names is not written.
        COS::ObjectPtr names;
        MakeArrayOfName(names, colorants);
        a.PushBack(std::move(names));
        push(Detail::WriteHandle(alternate));
        push(Detail::WriteHandle(tintTransform));
        push(Detail::WriteHandle(attributes));
        break;
    }
    default: CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::ColorSpace::SaveSerialize");
    }
    return out;
}

// Chooses between three results: the name as read, a value built anew, or the array as read with
// changed elements replaced.
void ColorSpace::SaveSerialize(COS::ObjectPtr& out) const
{
    if (family > DeviceN) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::ColorSpace::SaveSerialize");
    const bool sameFamily = source && family == loaded.family;
    // Keeps the spelling of the file, so a G is not rewritten as DeviceGray. A Pattern read as a
    // name and later given a base cannot stay a name and goes on to Fresh.
    if (sameFamily && source->IsName() && !base) {
        out = COS::NewObject(*source);
        return;
    }
    // A DeviceN space left without colorants is written anew, which refuses it.
    if (!sameFamily || !source->IsArray() || (family == DeviceN && colorants.empty())) {
        out = Fresh();
        return;
    }
    // The array as read, with the parts that changed (and the handles'
    // own write-back) put in their places.
    out = COS::NewObject(*source);
    COS::Array& a = out->GetArray();
    // An empty handle leaves the element as read. This is how a tint function that could not be
    // read at parsing still reaches the output.
    const auto handleAt = [&](std::size_t i, const Memory::SwapablePtrBase& h) {
        if (h) ReplaceAt(a, i, Detail::WriteHandle(h));
    };
    switch (family) {
    case CalGray:
    case CalRGB:
    case Lab: {
        const ColorSpaceParams& now = *this;
        // When nothing changed, element 1 stays as it was, a reference included. A change puts a
        // direct dictionary in its place, leaving the referenced object to its other users.
        if (now.whitePoint != loaded.whitePoint || now.blackPoint != loaded.blackPoint || now.gamma != loaded.gamma ||
            now.matrix != loaded.matrix || now.range != loaded.range)
            ReplaceAt(a, 1, CalibratedDictionary(calSource));
        break;
    }
    case ICCBased: handleAt(1, profile); break;
    case Indexed:
        handleAt(1, base);
        if (hival != loaded.hival) ReplaceAt(a, 2, COS::NewObject(static_cast<std::int64_t>(hival)));
        if (lookupStream) {
            handleAt(3, lookupStream);
        } else if (lookup != loaded.lookup) {
            ReplaceAt(a, 3, COS::NewString(lookup));
        }
        break;
    case Pattern: handleAt(1, base); break;
    case Separation:
        if (colorant != loaded.colorant) ReplaceAt(a, 1, COS::NewName(colorant));
        handleAt(2, alternate);
        handleAt(3, tintTransform);
        break;
    case DeviceN:
        if (colorants != loaded.colorants) {
            COS::ObjectPtr names;
            MakeArrayOfName(names, colorants);
            ReplaceAt(a, 1, names);
        }
        handleAt(2, alternate);
        handleAt(3, tintTransform);
        handleAt(4, attributes);
        break;
    default: break;
    }
}

// Offers the handles of all families without a switch.
void ColorSpace::Walk(TypedWalk& walk) const
{
    walk.Reach(profile);
    walk.Reach(base);
    walk.Reach(lookupStream);
    walk.Reach(alternate);
    walk.Reach(tintTransform);
    walk.Reach(attributes);
}

// Gives 0 for Pattern and wherever the number cannot be told, so callers must handle 0 before
// dividing by it or sizing buffers with it.
std::uint32_t ColorSpace::ComponentCount() const
{
    switch (family) {
    case DeviceGray:
    case CalGray:
    case Indexed:
    case Separation: return 1;
    case DeviceRGB:
    case CalRGB:
    case Lab: return 3;
    case DeviceCMYK: return 4;
    case ICCBased:
        // Reaching the profile through its handle can raise the errors of the stream's
        // constructor, a bad N for example; here they become 0 instead of leaving the method.
        try {
            return profile ? static_cast<std::uint32_t>(profile->n) : 0;
        } catch (const Bast::Errors&) {
            return 0;
        }
    case DeviceN: return static_cast<std::uint32_t>(colorants.size());
    default: return 0;
    }
}

// Tells whether the table has at least the bytes needed; surplus bytes do not matter. An unknown
// number of base components gives false, as no size can then be worked out.
bool ColorSpace::IsLookupComplete() const
{
    if (family != Indexed || baseComponents == 0) return false;
    const std::size_t have = lookupStream ? lookupStream->GetData().size() : lookup.size();
    return have >= LookupSize();
}

// Returns the table at exactly LookupSize bytes: a short one is filled with zero bytes, a long one
// is cut. The stored lookup is not altered, as the work is done on a copy.
std::string ColorSpace::GetLookupTable() const
{
    if (family != Indexed) return {};
    std::string table = lookupStream ? lookupStream->GetData() : lookup;
    table.resize(LookupSize(), '\0');
    return table;
}

// ---------------------------------------------------------------- DeviceN attributes

}  // namespace Corvane::Varn::ADP
