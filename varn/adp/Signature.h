#pragma once
// Signature dictionaries and what a signature field asks of a signature:
// the signature value itself (a signature or a document time stamp), its
// references, the field lock, the seed values, and the document's
// permissions and legal attestation. Data only: nothing here signs or
// verifies. Name, Reason, Location, ContactInfo and M are the signer's own
// claims, held as text; who signed is told by the file layer from the
// certificate it verifies, never from these entries.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "varn/adp/AnnotsBase.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Date.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Dictionary_SignatureReference final : public TypedDictionary<Dictionary_SignatureReference> {
public:
    Dictionary_SignatureReference() { SetKeyDefaults(); }
    // A Type other than SigRef raises ERR_PDF_SYNTAX; a reference without
    // TransformMethod raises ERR_PDF_STRUCTURE.
    Dictionary_SignatureReference(Document& doc, const COS::ObjectPtr& object);

    std::string transformMethod;  // DocMDP, UR, FieldMDP or Identity, as a name
    // TransformParams and Data, kept untyped.
    Memory::SwapablePtr<Stub> transformParams, data;
    std::string digestMethod;     // a name
    std::string digestValue;      // bytes as stored
    // (offset, length) pairs of file positions: 64 bits, as a file may pass 4 GB.
    std::vector<std::int64_t> digestLocation;

    using R = Dictionary_SignatureReference;
    static constexpr KeyDef keys[] = {
        NameKey<&R::transformMethod>("TransformMethod"),
        Key<&R::transformParams>("TransformParams"),
        Key<&R::data>("Data"),
        NameKey<&R::digestMethod>("DigestMethod"),
        Key<&R::digestValue>("DigestValue"),
        Key<&R::digestLocation>("DigestLocation"),
    };

private:
    // A new reference says what it is; a read one keeps its entries as read.
    void SaveRules(COS::Dictionary& dict) const override;
};

// A signature dictionary (Type Sig, or DocTimeStamp for a document time
// stamp). Contents and ByteRange are written back byte for byte while
// unchanged.
class Dictionary_Signature final : public TypedDictionary<Dictionary_Signature> {
public:
    Dictionary_Signature() { SetKeyDefaults(); }
    // A Type other than Sig or DocTimeStamp raises ERR_PDF_SYNTAX.
    Dictionary_Signature(Document& doc, const COS::ObjectPtr& object);
    bool IsTimeStamp() const;
    // ByteRange as (offset, length) pairs; empty unless it holds an even,
    // non-zero count of whole, non-negative numbers.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ByteRanges() const;
    // The certificates: Cert as one string or an array of them.
    std::vector<std::string> Certificates() const;

    std::string filter, subFilter;  // names
    std::string contents;           // the signature value's bytes
    OneOf<StringForm, StringsForm> certificates;  // Cert: one string or an array of them
    std::vector<double> byteRange;
    Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_SignatureReference>>> references;
    std::vector<std::int32_t> changes;
    std::wstring name, location, reason, contactInfo;  // the signer's claims
    Memory::SwapablePtr<Date> signingTime;             // M, as claimed
    std::int32_t handlerRevision, version;             // R, V
    // Prop_Build, kept untyped.
    Memory::SwapablePtr<Stub> propBuild;
    std::int64_t authTime;                              // Prop_AuthTime
    std::string authType;                               // Prop_AuthType, a name

    using S = Dictionary_Signature;
    static constexpr KeyDef keys[] = {
        NameKey<&S::filter>("Filter"),
        NameKey<&S::subFilter>("SubFilter"),
        Key<&S::contents>("Contents"),
        Key<&S::certificates>("Cert"),
        Key<&S::byteRange>("ByteRange"),
        Key<&S::references>("Reference"),
        Key<&S::changes>("Changes"),
        Key<&S::name>("Name"),
        Key<&S::signingTime>("M"),
        Key<&S::location>("Location"),
        Key<&S::reason>("Reason"),
        Key<&S::contactInfo>("ContactInfo"),
        Key<&S::handlerRevision>("R"),
        Key<&S::version>("V"),
        Key<&S::propBuild>("Prop_Build"),
        Key<&S::authTime>("Prop_AuthTime"),
        NameKey<&S::authType>("Prop_AuthType"),
    };
    // Only a dictionary of Type Sig or DocTimeStamp (or none) binds: a
    // field's V may also be a name, a string or an array.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::KeyAbsentOrNamed(o, "Type", {"Sig", "DocTimeStamp"});
    }

private:
    // A new signature (made for signing) is written as Type Sig; a read one
    // keeps its entries as read, so that a signed dictionary never changes.
    void SaveRules(COS::Dictionary& dict) const override;
};

// Which fields a signature locks once it is applied.
class Dictionary_SignatureFieldLock final : public TypedDictionary<Dictionary_SignatureFieldLock> {
public:
    Dictionary_SignatureFieldLock() { SetKeyDefaults(); }
    Dictionary_SignatureFieldLock(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string type;                 // SigFieldLock, when given
    std::string action;               // All, Include or Exclude, as a name
    std::vector<std::string> fields;  // field names, bytes as stored

    using L = Dictionary_SignatureFieldLock;
    static constexpr KeyDef keys[] = {
        NameKey<&L::type>("Type"),
        NameKey<&L::action>("Action"),
        Key<&L::fields>("Fields"),
    };
};

class Dictionary_CertificateSeedValue final : public TypedDictionary<Dictionary_CertificateSeedValue> {
public:
    Dictionary_CertificateSeedValue() { SetKeyDefaults(); }
    Dictionary_CertificateSeedValue(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string type;     // SVCert, when given
    std::int32_t flags;   // Ff
    std::string url;      // bytes as stored: shown, never fetched by these classes
    std::string urlType;  // a name

    using C = Dictionary_CertificateSeedValue;
    static constexpr KeyDef keys[] = {
        NameKey<&C::type>("Type"),
        Key<&C::flags>("Ff"),
        Key<&C::url>("URL"),
        NameKey<&C::urlType>("URLType"),
    };
};

class Dictionary_SignatureFieldSeedValue final : public TypedDictionary<Dictionary_SignatureFieldSeedValue> {
public:
    Dictionary_SignatureFieldSeedValue() { SetKeyDefaults(); }
    Dictionary_SignatureFieldSeedValue(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string type;                         // SV, when given
    std::string filter;                       // a name
    std::vector<std::string> subFilters;      // names
    std::vector<std::string> digestMethods;   // names
    double version;                           // V
    Memory::SwapablePtr<Dictionary_CertificateSeedValue> certificate;
    std::vector<std::string> reasons;         // bytes as stored
    bool addRevocationInfo;
    std::int32_t flags;                       // Ff

    using V = Dictionary_SignatureFieldSeedValue;
    static constexpr KeyDef keys[] = {
        NameKey<&V::type>("Type"),
        NameKey<&V::filter>("Filter"),
        NameKey<&V::subFilters>("SubFilter"),
        NameKey<&V::digestMethods>("DigestMethod"),
        Key<&V::version>("V"),
        Key<&V::certificate>("Cert"),
        Key<&V::reasons>("Reasons"),
        Key<&V::addRevocationInfo>("AddRevInfo"),
        Key<&V::flags>("Ff"),
    };
};

// What content an author attests a certified document holds.
class Dictionary_LegalAttestation final : public TypedDictionary<Dictionary_LegalAttestation> {
public:
    Dictionary_LegalAttestation() { SetKeyDefaults(); }
    Dictionary_LegalAttestation(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::int32_t javaScriptActions, launchActions, uriActions, movieActions, soundActions, hideAnnotationActions,
        goToRemoteActions, alternateImages, externalStreams, trueTypeFonts, externalRefXObjects,
        externalOPIDicts, nonEmbeddedFonts, overprint, halftones, transfers, undercolorRemovals,
        blackGenerations, flatness, annotations;
    bool optionalContent;
    std::wstring attestation;

    using L = Dictionary_LegalAttestation;
    static constexpr KeyDef keys[] = {
        Key<&L::javaScriptActions>("JavaScriptActions"),
        Key<&L::launchActions>("LaunchActions"),
        Key<&L::uriActions>("URIActions"),
        Key<&L::movieActions>("MovieActions"),
        Key<&L::soundActions>("SoundActions"),
        Key<&L::hideAnnotationActions>("HideAnnotationActions"),
        Key<&L::goToRemoteActions>("GoToRemoteActions"),
        Key<&L::alternateImages>("AlternateImages"),
        Key<&L::externalStreams>("ExternalStreams"),
        Key<&L::trueTypeFonts>("TrueTypeFonts"),
        Key<&L::externalRefXObjects>("ExternalRefXobjects"),
        Key<&L::externalOPIDicts>("ExternalOPIdicts"),
        Key<&L::nonEmbeddedFonts>("NonEmbeddedFonts"),
        Key<&L::overprint>("OP"),
        Key<&L::halftones>("HT"),
        Key<&L::transfers>("TR"),
        Key<&L::undercolorRemovals>("UCR"),
        Key<&L::blackGenerations>("BG"),
        Key<&L::flatness>("FL"),
        Key<&L::annotations>("Annotations"),
        Key<&L::optionalContent>("OptionalContent"),
        Key<&L::attestation>("Attestation"),
    };
};

// The document's permissions: the certification signature and the usage
// rights signatures.
class Dictionary_Permissions final : public TypedDictionary<Dictionary_Permissions> {
public:
    Dictionary_Permissions() { SetKeyDefaults(); }
    Dictionary_Permissions(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Dictionary_Signature> docMDP, usageRights, usageRights3;

    using P = Dictionary_Permissions;
    static constexpr KeyDef keys[] = {
        Key<&P::docMDP>("DocMDP"),
        Key<&P::usageRights>("UR"),
        Key<&P::usageRights3>("UR3"),
    };
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Dictionary_SignatureReference>>;

}  // namespace Corvane::Varn::ADP
