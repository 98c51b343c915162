#pragma once
// Colour spaces: one class for every family, built from a name or an array
// (a ColorSpace resource, an image's or shading's ColorSpace, a group's CS,
// the base of an Indexed or Pattern space, an alternate space), and the
// dictionaries and streams colour spaces refer to.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Containers.h"
#include "varn/adp/Function.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Values.h"
#include "varn/adp/ViewerPreferences.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_CS_DeviceN_Attributes;
class Stream_Metadata;

// An embedded ICC profile. N must agree with the profile's header, which is
// read only when asked (CheckHeader): loading decodes nothing.
class Stream_ICC_Profile final : public TypedStream<Stream_ICC_Profile> {
public:
    Stream_ICC_Profile() { SetKeyDefaults(); }
    // N absent raises ERR_PDF_OBJECT_DAMAGED; not 1 to 32, ERR_PDF_SYNTAX.
    Stream_ICC_Profile(Document& doc, const COS::ObjectPtr& object);

    std::int32_t n;
    Memory::SwapablePtr<class ColorSpace> alternate;
    // 2 x N numbers: [0 1] per component when the dictionary has none (not
    // written back while unchanged), empty when its Range holds another
    // count; a new stream starts empty.
    std::vector<double> range;
    Memory::SwapablePtr<Stream_Metadata> metadata;
    static constexpr KeyDef keys[] = {
        Key<&Stream_ICC_Profile::n>("N", required),
        Key<&Stream_ICC_Profile::alternate>("Alternate"),
        Key<&Stream_ICC_Profile::range>("Range"),
        Key<&Stream_ICC_Profile::metadata>("Metadata"),
    };

    // Decodes the profile and checks its header: a size that the data hold
    // and a data colour space of N components. ERR_PDF_SYNTAX ("N" or
    // "header") when they disagree; the filters' errors pass on.
    void CheckHeader() const;
    // Components a profile's data colour space signature names, 0 when unknown.
    static std::uint32_t ComponentsOfSignature(std::string_view signature) noexcept;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::vector<double> defaultRange;  // the Range filled in for a dictionary without one
    std::vector<double> partialRange;  // the leading numbers of a Range holding something else too
};

// The scalar parameters of a colour space, apart from the handles.
struct ColorSpaceParams {
    enum Family : std::uint32_t {
        DeviceGray, DeviceRGB, DeviceCMYK, CalGray, CalRGB, Lab, ICCBased, Indexed, Pattern, Separation, DeviceN
    };
    std::uint32_t family = DeviceGray;
    std::array<double, 3> whitePoint{1, 1, 1}, blackPoint{0, 0, 0};
    std::array<double, 3> gamma{1, 1, 1};  // CalGray uses the first
    std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 4> range{-100, 100, -100, 100};
    std::uint8_t hival = 0;
    std::string lookup;     // Indexed, when no lookup stream is set
    std::string colorant;   // Separation
    std::vector<std::string> colorants;  // DeviceN
    bool operator==(const ColorSpaceParams&) const = default;
};

class ColorSpace final : public CommonProperties, public ColorSpaceParams {
public:
    ColorSpace() : ColorSpace(DeviceGray) {}
    // A space of the family with its defaults; a code above 10 raises ERR_WRONG_PARAM.
    explicit ColorSpace(std::uint32_t family);
    // Parses a name or an array; a malformed one raises ERR_PDF_SYNTAX, a
    // nesting of direct spaces deeper than kMaxDepth ERR_PDF_STRUCTURE.
    ColorSpace(Document& doc, const COS::ObjectPtr& object);
    // Unchanged parts of a space read from a file come back as read; changed
    // ones are written anew.
    void SaveSerialize(COS::ObjectPtr& out) const override;
    void Walk(TypedWalk& walk) const;

    Memory::SwapablePtr<Stream_ICC_Profile> profile;  // ICCBased
    Memory::SwapablePtr<ColorSpace> base;             // Indexed, Pattern
    Memory::SwapablePtr<Stream> lookupStream;         // Indexed
    Memory::SwapablePtr<ColorSpace> alternate;        // Separation, DeviceN
    Memory::SwapablePtr<Function> tintTransform;      // Separation, DeviceN
    Memory::SwapablePtr<Dictionary_CS_DeviceN_Attributes> attributes;  // DeviceN

    static constexpr int kMaxDepth = 8;
    static constexpr std::size_t kMaxColorants = 32;

    // Components of a colour: 1, 3 or 4 for the device and calibrated
    // families, N for ICCBased, 1 for Indexed and Separation, the colorants
    // for DeviceN, 0 for Pattern (and where a profile cannot be read).
    std::uint32_t ComponentCount() const;
    // Components of the Indexed base as parsed (0 when it could not be told).
    std::uint32_t BaseComponents() const noexcept { return baseComponents; }
    // The lookup table's length: (hival + 1) x base components.
    std::size_t LookupSize() const noexcept { return (std::size_t{hival} + 1) * baseComponents; }
    // The lookup table of exactly LookupSize bytes; a short table is padded
    // with zeros, a long one cut. The stream's filters' errors pass on.
    std::string GetLookupTable() const;
    // Whether the lookup as read holds LookupSize bytes at least.
    bool IsLookupComplete() const;
    // The family's name as written ("DeviceGray", ..., "DeviceN").
    static const char* FamilyName(std::uint32_t family);

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsName() || o.IsArray(); }

private:
    void ParseArray(Document& doc, const COS::Array& a);
    void ParseCalibrated(Document& doc, const COS::ObjectPtr& element);
    COS::ObjectPtr Fresh() const;
    COS::ObjectPtr CalibratedDictionary(const COS::ObjectPtr& from) const;

    std::uint32_t baseComponents = 0;
    COS::ObjectPtr source;     // as read, never changed
    COS::ObjectPtr calSource;  // the calibrated family's dictionary as read
    ColorSpaceParams loaded;   // the parameters as read
};

class Dictionary_CS_DeviceN_Process final : public TypedDictionary<Dictionary_CS_DeviceN_Process> {
public:
    Dictionary_CS_DeviceN_Process() { SetKeyDefaults(); }
    // A ColorSpace reference is taken only when it leads to a name or an
    // array; any other value stays as read.
    Dictionary_CS_DeviceN_Process(Document& doc, const COS::ObjectPtr& o);
    Memory::SwapablePtr<ColorSpace> colorSpace;
    std::vector<std::string> components;
    static constexpr KeyDef keys[] = {
        Key<&Dictionary_CS_DeviceN_Process::colorSpace>("ColorSpace"),
        NameKey<&Dictionary_CS_DeviceN_Process::components>("Components"),
    };
};

class Dictionary_CS_DeviceN_MixingHints final : public TypedDictionary<Dictionary_CS_DeviceN_MixingHints> {
public:
    Dictionary_CS_DeviceN_MixingHints() { SetKeyDefaults(); }
    Dictionary_CS_DeviceN_MixingHints(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o)
    {
        ReadKeys(doc);
    }
    Memory::SwapablePtr<Dictionary<Memory::SwapablePtr<Number>>> solidities;
    std::vector<std::string> printingOrder;
    Memory::SwapablePtr<Dictionary<Memory::SwapablePtr<Function>>> dotGain;
    static constexpr KeyDef keys[] = {
        Key<&Dictionary_CS_DeviceN_MixingHints::solidities>("Solidities"),
        NameKey<&Dictionary_CS_DeviceN_MixingHints::printingOrder>("PrintingOrder"),
        Key<&Dictionary_CS_DeviceN_MixingHints::dotGain>("DotGain"),
    };
};

class Dictionary_CS_DeviceN_Attributes final : public TypedDictionary<Dictionary_CS_DeviceN_Attributes> {
public:
    Dictionary_CS_DeviceN_Attributes() { SetKeyDefaults(); }
    Dictionary_CS_DeviceN_Attributes(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o)
    {
        ReadKeys(doc);
    }
    std::string subtype;
    Memory::SwapablePtr<Dictionary<Memory::SwapablePtr<ColorSpace>>> colorants;
    Memory::SwapablePtr<Dictionary_CS_DeviceN_Process> process;
    Memory::SwapablePtr<Dictionary_CS_DeviceN_MixingHints> mixingHints;
    static constexpr KeyDef keys[] = {
        NameKey<&Dictionary_CS_DeviceN_Attributes::subtype>("Subtype"),
        Key<&Dictionary_CS_DeviceN_Attributes::colorants>("Colorants"),
        Key<&Dictionary_CS_DeviceN_Attributes::process>("Process"),
        Key<&Dictionary_CS_DeviceN_Attributes::mixingHints>("MixingHints"),
    };
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Dictionary<Memory::SwapablePtr<ColorSpace>>;
extern template class Dictionary<Memory::SwapablePtr<Function>>;
extern template class Dictionary<Memory::SwapablePtr<Number>>;

}  // namespace Corvane::Varn::ADP
