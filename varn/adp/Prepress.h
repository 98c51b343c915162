#pragma once
// Prepress dictionaries: OPI proxies of forms and images, an image's
// alternate images, a page's box colour information with its box styles,
// and the page-piece dictionaries of pages, forms and the catalog.
//
// As everywhere in the typed model, a key no class models stays in the
// dictionary as read and is written back as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Containers.h"
#include "varn/adp/Date.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Stream_XObject_Image;

// The file a proxy stands for (F): a file specification dictionary or its
// string form.
class Dictionary_OPI_1_3 final : public TypedDictionary<Dictionary_OPI_1_3> {
public:
    using Self = Dictionary_OPI_1_3;
    Dictionary_OPI_1_3() { SetKeyDefaults(); }
    Dictionary_OPI_1_3(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }

    std::string type;                      // any name (OPI in the standard)
    Memory::SwapablePtr<Number> version;   // not compared with 1.3
    OneOf<Dictionary_FileSpecification, StringForm> f;
    std::string id;                        // raw bytes
    std::string comments;
    Memory::SwapablePtr<Rectangle> cropRect;
    std::string colorType;                 // any name
    Memory::SwapablePtr<Number> tint;
    Memory::SwapablePtr<Boolean> overprint, transparency;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type"),
        Key<&Self::version>("Version"),
        Key<&Self::f>("F"),
        Key<&Self::id>("ID"),
        Key<&Self::comments>("Comments"),
        Key<&Self::cropRect>("CropRect"),
        NameKey<&Self::colorType>("ColorType"),
        Key<&Self::tint>("Tint"),
        Key<&Self::overprint>("Overprint"),
        Key<&Self::transparency>("Transparency"),
    };
};

class Dictionary_OPI_2_0 final : public TypedDictionary<Dictionary_OPI_2_0> {
public:
    using Self = Dictionary_OPI_2_0;
    Dictionary_OPI_2_0() { SetKeyDefaults(); }
    Dictionary_OPI_2_0(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }

    std::string type;                      // any name
    Memory::SwapablePtr<Number> version;   // not compared with 2.0
    OneOf<Dictionary_FileSpecification, StringForm> f;
    std::string mainImage;                 // raw bytes
    Memory::SwapablePtr<Rectangle> cropRect;
    Memory::SwapablePtr<Boolean> overprint;
    std::string inks;                      // the name form; an array of inks stays as read
    Memory::SwapablePtr<Number> includedImageQuality;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type"),
        Key<&Self::version>("Version"),
        Key<&Self::f>("F"),
        Key<&Self::mainImage>("MainImage"),
        Key<&Self::cropRect>("CropRect"),
        Key<&Self::overprint>("Overprint"),
        NameKey<&Self::inks>("Inks"),
        Key<&Self::includedImageQuality>("IncludedImageQuality"),
    };
};

// The OPI entry of a form or image: one proxy dictionary per OPI version.
class Dictionary_OPI_Version final : public TypedDictionary<Dictionary_OPI_Version> {
public:
    using Self = Dictionary_OPI_Version;
    Dictionary_OPI_Version() { SetKeyDefaults(); }
    Dictionary_OPI_Version(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }

    Memory::SwapablePtr<Dictionary_OPI_1_3> v1_3;
    Memory::SwapablePtr<Dictionary_OPI_2_0> v2_0;

    static constexpr KeyDef keys[] = {
        Key<&Self::v1_3>("1.3"),
        Key<&Self::v2_0>("2.0"),
    };
};

// One element of an image's Alternates.
class Dictionary_AlternateImage final : public TypedDictionary<Dictionary_AlternateImage> {
public:
    using Self = Dictionary_AlternateImage;
    Dictionary_AlternateImage() { SetKeyDefaults(); }
    Dictionary_AlternateImage(Document& doc, const COS::ObjectPtr& object);

    Memory::SwapablePtr<Stream_XObject_Image> image;
    Memory::SwapablePtr<Boolean> defaultForPrinting;
    // OC: a group or a membership dictionary; anything else stays as read.
    OneOf<Dictionary_OC_Group, Dictionary_OC_Membership> oc;

    static constexpr KeyDef keys[] = {
        Key<&Self::image>("Image"),
        Key<&Self::defaultForPrinting>("DefaultForPrinting"),
        Key<&Self::oc>("OC"),
    };
};

// How one of a page's boundaries is drawn. No default is supplied: an
// absent key stays absent.
class Dictionary_BoxStyle final : public TypedDictionary<Dictionary_BoxStyle> {
public:
    using Self = Dictionary_BoxStyle;
    Dictionary_BoxStyle() { SetKeyDefaults(); }
    Dictionary_BoxStyle(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }

    std::vector<double> c;           // the guideline colour (DeviceRGB)
    Memory::SwapablePtr<Number> w;   // the guideline width
    std::string s;                   // any name (S solid, D dashed in the standard)
    std::vector<double> d;           // the dash array

    static constexpr KeyDef keys[] = {
        Key<&Self::c>("C"),
        Key<&Self::w>("W"),
        NameKey<&Self::s>("S"),
        Key<&Self::d>("D"),
    };
};

class Dictionary_BoxColorInformation final : public TypedDictionary<Dictionary_BoxColorInformation> {
public:
    using Self = Dictionary_BoxColorInformation;
    Dictionary_BoxColorInformation() { SetKeyDefaults(); }
    Dictionary_BoxColorInformation(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Dictionary_BoxStyle> cropBox, bleedBox, trimBox, artBox;

    static constexpr KeyDef keys[] = {
        Key<&Self::cropBox>("CropBox"),
        Key<&Self::bleedBox>("BleedBox"),
        Key<&Self::trimBox>("TrimBox"),
        Key<&Self::artBox>("ArtBox"),
    };
};

// The private data of one application in a page-piece dictionary.
// LastModified is held as the text read, so an unchanged date is written
// back byte for byte; GetLastModified and SetLastModified convert.
class Dictionary_ApplicationData final : public TypedDictionary<Dictionary_ApplicationData> {
public:
    using Self = Dictionary_ApplicationData;
    Dictionary_ApplicationData() { SetKeyDefaults(); }
    Dictionary_ApplicationData(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }

    std::string lastModified;
    Memory::SwapablePtr<Stub> privateData;  // any value, kept as it is

    static constexpr KeyDef keys[] = {
        Key<&Self::lastModified>("LastModified", required),
        Key<&Self::privateData>("Private"),
    };

    // The date; false (out left alone) when LastModified is absent or no
    // date the date parsers understand.
    bool GetLastModified(Date& out) const;
    void SetLastModified(const Date& date);
};

// A page-piece dictionary: application names to their data. Entries whose
// value is no dictionary stay as read.
class Dictionary_PagePiece final : public Dictionary<Memory::SwapablePtr<Dictionary_ApplicationData>> {
public:
    using Dictionary::Dictionary;
};

}  // namespace Corvane::Varn::ADP

// The image XObject completes the alternate image (images refer to OPI
// dictionaries and alternates in turn).
#include "varn/adp/Image.h"

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Dictionary<Memory::SwapablePtr<Dictionary_ApplicationData>>;

}  // namespace Corvane::Varn::ADP
