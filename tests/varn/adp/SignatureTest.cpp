// Signature dictionaries and what a signature field asks of its signature.
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Signature.h"

using namespace AdpTest;

namespace signature_test {

// Checks that the typed signature dictionaries read their entries, reject a wrong or incomplete
// dictionary, and write themselves back. Most tests build a TextStore from numbered object texts,
// get a typed object over one of them, check its fields, then compare the text of Serialize() with
// that of the stored object. Typed objects come from SignatureAt, which asks the store for a
// handle through a reference to object n, generation 0, or straight from a constructor where the
// thrown error or a new object is the subject. One test goes through files on disk instead and is
// skipped without qpdf.
template <class T>
ADP::Memory::SwapablePtr<T> SignatureAt(TextStore& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<T>(doc, COS::NewObject(COS::ObjID(n, 0)), false);
}

// Shared by the reading test and the save test, which rely on its exact values: four ByteRange
// numbers make two pairs, and the 36 hex digits of Contents make 18 bytes. A change here must be
// carried into both tests.
const char* const kSignature =
    "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 1000 3000 500]"
    " /Contents <3082000102030405060708090a0b0c0d0e0f> /Name (Claimed Signer) /Reason (Approval)"
    " /Location (Oslo) /M (D:20240101120000Z) /Prop_AuthType /PIN /Reference [<< /Type /SigRef"
    " /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P 2 /V /1.2 >> >>] >>";

}  // namespace signature_test

using namespace signature_test;

TEST(AdpSignature, ReadsTheSignatureAndItsClaims)
{
    // Object 4 points at 1 and 2, so those two must stay a plain signature and a time stamp for
    // the permission checks below. Object 3 is malformed on purpose, with three ByteRange numbers.
    TextStore doc({
        {1, kSignature},
        {2, "<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 /ByteRange [0 10 20 30]"
            " /Contents <00> >>"},
        {3, "<< /Type /Sig /ByteRange [0 10 20] /Cert (one) >>"},
        {4, "<< /DocMDP 1 0 R /UR3 2 0 R >>"},
        {5, "<< /Type /SV /Filter /Adobe.PPKLite /SubFilter [/adbe.pkcs7.detached] /Cert << /URL (https://ca) /Ff 1 >>"
            " /Ff 3 >>"},
        {6, "<< /Type /SigFieldLock /Action /Include /Fields [(a) (b)] >>"},
        {7, "<< /JavaScriptActions 2 /OptionalContent true /Attestation (none) >>"},
    });
    using S = ADP::Dictionary_Signature;
    const auto sig = SignatureAt<S>(doc, 1);
    EXPECT_EQ(sig->filter, "Adobe.PPKLite");
    EXPECT_EQ(sig->subFilter, "adbe.pkcs7.detached");
    const auto ranges = sig->ByteRanges();
    // Stops the test here on a wrong count, since the next line indexes the second pair.
    ASSERT_EQ(ranges.size(), 2u);
    // The numbers 0 1000 3000 500 are paired in order as (0, 1000) and (3000, 500). The outer
    // parentheses keep the macro from splitting its argument at the commas inside the template
    // list and the braces.
    EXPECT_EQ(ranges[1], (std::pair<std::uint64_t, std::uint64_t>{3000, 500}));
    EXPECT_EQ(sig->contents.size(), 18u);
    EXPECT_EQ(sig->name, L"Claimed Signer") << "held as the signer's claim";
    EXPECT_EQ(sig->reason, L"Approval");
    EXPECT_TRUE(sig->signingTime);
    EXPECT_EQ(sig->authType, "PIN");
    ASSERT_TRUE(sig->references);
    ASSERT_EQ(sig->references->items.size(), 1u);
    EXPECT_EQ(sig->references->items[0]->transformMethod, "DocMDP");
    EXPECT_FALSE(sig->IsTimeStamp());
    const auto stamp = SignatureAt<S>(doc, 2);
    EXPECT_TRUE(stamp->IsTimeStamp());
    EXPECT_EQ(stamp->subFilter, "ETSI.RFC3161");
    const auto odd = SignatureAt<S>(doc, 3);
    EXPECT_TRUE(odd->ByteRanges().empty()) << "an odd count is no byte range";
    // Cert is a single string here, not an array, and still comes out as a list of one.
    EXPECT_EQ(odd->Certificates(), std::vector<std::string>{"one"});
    // ByteRanges() gives nothing for the malformed array, but the three numbers must still be
    // written back as they were read.
    EXPECT_EQ(ToText(*odd->Serialize()), ToText(*doc.Get(3)));
    const auto perms = SignatureAt<ADP::Dictionary_Permissions>(doc, 4);
    EXPECT_TRUE(perms->docMDP);
    // Only object 2 is a time stamp, so this also proves that UR3 led there and not to the
    // signature under DocMDP.
    EXPECT_TRUE(perms->usageRights3->IsTimeStamp());
    const auto seed = SignatureAt<ADP::Dictionary_SignatureFieldSeedValue>(doc, 5);
    EXPECT_EQ(seed->subFilters, std::vector<std::string>{"adbe.pkcs7.detached"});
    EXPECT_EQ(seed->certificate->url, "https://ca");
    // The seed value and its certificate dictionary both have an Ff, 3 and 1. Getting 3 shows that
    // the outer one was read.
    EXPECT_EQ(seed->flags, 3);
    EXPECT_EQ(SignatureAt<ADP::Dictionary_SignatureFieldLock>(doc, 6)->fields, (std::vector<std::string>{"a", "b"}));
    const auto legal = SignatureAt<ADP::Dictionary_LegalAttestation>(doc, 7);
    EXPECT_EQ(legal->javaScriptActions, 2);
    EXPECT_TRUE(legal->optionalContent);
}

TEST(AdpSignature, ByteRangeAndContentsComeBackUnchangedThroughASave)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir("tavro-signature");
    // The field is reached both from the form's Fields and from the page's Annots, and the
    // signature both from the catalog's Perms and from the field's V. Each is one object with two
    // ways in, and the walk has to settle on one class for it.
    const auto r = RewriteThroughWalk(dir, {
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> /Perms << /DocMDP 5 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>"},
        {4, "<< /FT /Sig /T (sig) /V 5 0 R /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R"
            " /Lock << /Type /SigFieldLock /Action /All >> >>"},
        {5, kSignature},
    });
    EXPECT_EQ(r.walkErrors, "");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    // The object is also a widget annotation, yet it is expected to be typed as a form field.
    EXPECT_EQ(r.classes.at(4), "Dictionary_InteractiveForm_Field");
    EXPECT_EQ(r.classes.at(5), "Dictionary_Signature");
    const std::string in = (dir / "in.pdf").string();
    // Reads the signature from the input file with the same tool that shows the saved one, so
    // spacing is alike on both sides and a difference means changed content.
    const auto before = TestCommand::Run("qpdf --show-object=5 '" + in + "'", TestCommand::Errors::Drop).text;
    // Without this check, two failed qpdf runs with empty output would compare equal on the next
    // line.
    EXPECT_NE(before.find("/ByteRange [ 0 1000 3000 500 ]"), std::string::npos) << before;
    EXPECT_EQ(ShowObject(r, 5), before);
    const std::string field = ShowObject(r, 4);
    EXPECT_NE(field.find("/V 5 0 R"), std::string::npos) << field;
    EXPECT_NE(field.find("/Lock"), std::string::npos) << field;
}

TEST(AdpSignature, BuildDataAndReferenceDataAreKeptUntyped)
{
    // Prop_Build is a reference in object 1 and a direct dictionary in object 5. The two array
    // entries differ likewise: the first refers to other objects, while the second has a direct
    // string as Data and no TransformParams.
    TextStore doc({{1, "<< /Type /Sig /Prop_Build 2 0 R /Reference [<< /Type /SigRef /TransformMethod /FieldMDP"
                       " /TransformParams 3 0 R /Data 4 0 R >> << /TransformMethod /Identity /Data (x) >>] >>"},
                   {2, "<< /Filter << /Name /Adobe.PPKLite >> >>"},
                   {3, "<< /Type /TransformParams /Action /All >>"},
                   {4, "<< /Type /Catalog >>"},
                   {5, "<< /Type /Sig /Prop_Build << /App << /Name /Tavro >> >> >>"}});
    const auto sig = SignatureAt<ADP::Dictionary_Signature>(doc, 1);
    ASSERT_TRUE(sig->propBuild);
    // The handle must remember that the entry was a reference; otherwise the dictionary could be
    // written inline and the text comparison below would fail.
    EXPECT_TRUE(sig->propBuild.IsIndirect());
    ASSERT_TRUE(sig->references);
    ASSERT_EQ(sig->references->items.size(), 2u);
    const auto& first = sig->references->items[0];
    ASSERT_TRUE(first->transformParams && first->data);
    EXPECT_TRUE(first->transformParams.IsIndirect());
    const auto& second = sig->references->items[1];
    EXPECT_FALSE(second->transformParams);
    ASSERT_TRUE(second->data);
    EXPECT_FALSE(second->data.IsIndirect());
    EXPECT_EQ(ToText(*sig->Serialize()), ToText(*doc.Get(1)));
    const auto direct = SignatureAt<ADP::Dictionary_Signature>(doc, 5);
    ASSERT_TRUE(direct->propBuild) << "a direct dictionary is kept too";
    EXPECT_FALSE(direct->propBuild.IsIndirect());
    EXPECT_EQ(ToText(*direct->Serialize()), ToText(*doc.Get(5)));
}

// A signature made for signing and a new reference say what they are; read
// ones keep their entries as read, Type or none. The lock and the seed
// values read the Type they are given and write it back.
TEST(AdpSignature, TypesOfNewAndReadDictionaries)
{
    // Joins the keys in the order the dictionary yields them, so one string comparison catches a
    // missing key, an extra one and a changed order.
    const auto keys = [](const COS::ObjectPtr& dict) {
        std::string out;
        for (const auto& e : dict->GetDictionary()) out += "/" + e.key;
        return out;
    };
    const ADP::Dictionary_Signature made;
    const COS::ObjectPtr sig = made.Serialize();
    // Exactly one key: fields left unset, such as the filter or the contents, must not appear as
    // empty entries.
    EXPECT_EQ(keys(sig), "/Type");
    EXPECT_EQ(Entry(sig, "Type"), "/Sig");
    ADP::Dictionary_SignatureReference reference;
    reference.transformMethod = "DocMDP";
    const COS::ObjectPtr ref = reference.Serialize();
    EXPECT_EQ(keys(ref), "/Type/TransformMethod");
    EXPECT_EQ(Entry(ref, "Type"), "/SigRef");
    EXPECT_EQ(Entry(ref, "TransformMethod"), "/DocMDP");

    TextStore doc({
        {1, "<< /Filter /Adobe.PPKLite /Contents <00> >>"},
        {2, "<< /TransformMethod /UR >>"},
        {3, "<< /Type /SigFieldLock /Action /All >>"},
        {4, "<< /Type /SV /Filter /Adobe.PPKLite /Cert << /Type /SVCert /URLType /Browser >> >>"},
    });
    // Neither this signature nor the reference after it has a Type in its source, so equal text
    // proves that the default given to new objects is not added to read ones.
    EXPECT_EQ(ToText(*SignatureAt<ADP::Dictionary_Signature>(doc, 1)->Serialize()), ToText(*doc.Get(1)));
    EXPECT_EQ(ToText(*SignatureAt<ADP::Dictionary_SignatureReference>(doc, 2)->Serialize()), ToText(*doc.Get(2)));
    const auto lock = SignatureAt<ADP::Dictionary_SignatureFieldLock>(doc, 3);
    EXPECT_EQ(lock->type, "SigFieldLock");
    const auto seed = SignatureAt<ADP::Dictionary_SignatureFieldSeedValue>(doc, 4);
    EXPECT_EQ(seed->type, "SV");
    ASSERT_TRUE(seed->certificate);
    EXPECT_EQ(seed->certificate->type, "SVCert");
    EXPECT_EQ(seed->certificate->urlType, "Browser");

    ADP::Dictionary_SignatureFieldLock newLock;
    newLock.type = "SigFieldLock";
    newLock.action = "Include";
    EXPECT_EQ(Entry(newLock.Serialize(), "Type"), "/SigFieldLock");
    ADP::Dictionary_CertificateSeedValue newCert;
    newCert.type = "SVCert";
    EXPECT_EQ(Entry(newCert.Serialize(), "Type"), "/SVCert");
    ADP::Dictionary_SignatureFieldSeedValue newSeed;
    // Entry gives "none" for a key that is absent. Unlike a new signature, a new seed value does
    // not fill in its own Type.
    EXPECT_EQ(Entry(newSeed.Serialize(), "Type"), "none") << "no Type unless one is given";
}

// A signature names no Type but Sig (or a document time stamp); a signature
// reference none but SigRef, and it must say how it transforms.
TEST(AdpSignature, ConstructorsCheckTypeAndTransformMethod)
{
    // The code "none" means the constructor threw nothing. A wrong Type gives a syntax error, also
    // when it is the string (Sig) instead of a name, while a reference with a valid Type but no
    // TransformMethod gives a structure error.
    const struct {
        bool reference;  // else a signature
        const char* dict;
        const char* code;
    } cases[] = {
        {false, "<< /Filter /Adobe.PPKLite >>", "none"},
        {false, "<< /Type /Sig >>", "none"},
        {false, "<< /Type /DocTimeStamp >>", "none"},
        {false, "<< /Type /Annot /Filter /Adobe.PPKLite >>", "Varn::ERR_PDF_SYNTAX"},
        {false, "<< /Type (Sig) >>", "Varn::ERR_PDF_SYNTAX"},
        {true, "<< /TransformMethod /DocMDP >>", "none"},
        {true, "<< /Type /SigRef /TransformMethod /UR >>", "none"},
        {true, "<< /Type /Sig /TransformMethod /UR >>", "Varn::ERR_PDF_SYNTAX"},
        {true, "<< /Type /SigRef /DigestMethod /MD5 >>", "Varn::ERR_PDF_STRUCTURE"},
    };
    // Calls the constructors directly, so that the error itself reaches CodeOf. Inside a Reference
    // array the same failure shows only as an empty entry, as checked after the loop.
    for (const auto& c : cases) {
        TextStore doc({{1, c.dict}});
        if (c.reference)
            EXPECT_EQ(CodeOf([&] { ADP::Dictionary_SignatureReference(doc, doc.Get(1)); }), c.code) << c.dict;
        else
            EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Signature(doc, doc.Get(1)); }), c.code) << c.dict;
    }
    // In a signature's Reference array, a reference that cannot be built is
    // no entry and is written back as it was.
    TextStore doc({{1, "<< /Type /Sig /Reference [<< /Type /SigRef >> << /TransformMethod /UR >>] >>"}});
    const auto sig = SignatureAt<ADP::Dictionary_Signature>(doc, 1);
    ASSERT_TRUE(sig && sig->references);
    // The reference that cannot be built keeps its place, so the good one stays at index 1. Code
    // going through the items must test each one before using it.
    ASSERT_EQ(sig->references->items.size(), 2u);
    EXPECT_FALSE(sig->references->items[0]);
    EXPECT_EQ(sig->references->items[1]->transformMethod, "UR");
    EXPECT_EQ(ToText(*sig->Serialize()), ToText(*doc.Get(1)));
}

// A digest location names positions in the file, which may lie past 4 GB:
// they are read whole and a changed list is written whole.
TEST(AdpSignature, DigestLocationsHoldPositionsPastFourGigabytes)
{
    // 4294967296 is 2 to the power of 32, the first value that no longer fits in 32 bits; cut to
    // that width it would read as 0, and 5000000000 as 705032704. The small numbers between them
    // show that mixed sizes keep their order.
    TextStore doc({{1, "<< /TransformMethod /Identity /DigestLocation [5000000000 20 7 4294967296] >>"}});
    ADP::Dictionary_SignatureReference reference(doc, doc.Get(1));
    // Copied into a plain vector of 64-bit integers so that it can be compared whole with the
    // expected list.
    const std::vector<std::int64_t> read(reference.digestLocation.begin(), reference.digestLocation.end());
    EXPECT_EQ(read, (std::vector<std::int64_t>{5000000000, 20, 7, 4294967296}));
    // Changing the list makes the written entry depend on the typed values and not just on the
    // text that was read. It now has five numbers, and all five are written.
    reference.digestLocation.push_back(6000000000);
    EXPECT_EQ(Entry(reference.Serialize(), "DigestLocation"), "[ 5000000000 20 7 4294967296 6000000000 ]");
}
