#pragma once
// Colour information hung on the catalog and on pages: the output intents
// of the catalog (with their destination profiles) and a page's separation
// information. Names and strings are stored as read: no subtype or
// condition is compared with a list.

#include <cstdint>
#include <string>

#include "varn/adp/ColorSpace.h"
#include "varn/adp/Containers.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;
class Dictionary_Page;

class Dictionary_PDF_X_OutputIntent final : public TypedDictionary<Dictionary_PDF_X_OutputIntent> {
public:
    using Self = Dictionary_PDF_X_OutputIntent;
    Dictionary_PDF_X_OutputIntent() { SetKeyDefaults(); }
    // The destination profile is resolved once: a stream whose N an ICC
    // profile accepts (1 to 32) is a profile, any other stream is held
    // untyped, so that a damaged profile is still kept and reached.
    Dictionary_PDF_X_OutputIntent(Document& doc, const COS::ObjectPtr& object);

    std::string type;       // any name (OutputIntent in the standard)
    std::string s;          // any name: GTS_PDFX, GTS_PDFA1, ISO_PDFE1 or another
    std::string outputCondition, outputConditionIdentifier, registryName;
    std::wstring info;
    // DestOutputProfile: a profile, or a stream no profile class takes.
    OneOf<Stream_ICC_Profile, Stream> destOutputProfile;

    static constexpr KeyDef keys[] = {
        NameKey<&Self::type>("Type"),
        NameKey<&Self::s>("S"),
        Key<&Self::outputCondition>("OutputCondition"),
        Key<&Self::outputConditionIdentifier>("OutputConditionIdentifier"),
        Key<&Self::registryName>("RegistryName"),
        Key<&Self::info>("Info"),
        Key<&Self::destOutputProfile>("DestOutputProfile"),
    };

    // Checks the destination profile against its own header (its N, its
    // size): nothing when there is none; ERR_PDF_SYNTAX ("N" or "header")
    // when it disagrees, also when the profile stream has no usable N
    // ("N"); the filters' errors pass on.
    void CheckDestOutputProfile() const;
};

class Dictionary_Separation final : public TypedDictionary<Dictionary_Separation> {
public:
    using Self = Dictionary_Separation;
    using Pages = Array<Memory::SwapablePtr<Dictionary_Page>>;
    Dictionary_Separation() { SetKeyDefaults(); }
    Dictionary_Separation(Document& doc, const COS::ObjectPtr& o) : TypedDictionary(doc, o) { ReadKeys(doc); }

    // The pages of the separations; an element that is no page keeps its
    // place as an empty handle.
    Memory::SwapablePtr<Pages> pages;
    // The colorant of this page: a name or a string.
    OneOf<NameForm, StringForm> deviceColorant;
    Memory::SwapablePtr<ColorSpace> colorSpace;

    static constexpr KeyDef keys[] = {
        Key<&Self::pages>("Pages"),
        Key<&Self::deviceColorant>("DeviceColorant"),
        Key<&Self::colorSpace>("ColorSpace"),
    };
};

}  // namespace Corvane::Varn::ADP

// The page completes the separation information (pages refer to it).
#include "varn/adp/PageTree.h"

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Dictionary_Page>>;

}  // namespace Corvane::Varn::ADP
