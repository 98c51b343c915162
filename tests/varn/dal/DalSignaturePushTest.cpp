/*
 * Signature fields and push buttons are exercised through small PDFs that are built as text,
 * opened, changed through the DAL classes and then read back at the level of the ADP objects.
 * OpenFields builds and opens a document and points the shared core and page at it; Make then
 * wraps a numbered object as a DAL field, while Field gives the raw dictionary the checks look at.
 * A test that saves and opens the result must move core and page to the new document itself, or
 * Make and Field would go on reading the old one.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Resource.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/dal/Core.h"
#include "varn/dal/Image.h"
#include "varn/dal/PushButton.h"
#include "varn/dal/SignatureField.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;

// The leading space lets this follow another entry directly. The rectangle is 100 wide and 40
// high, which is where the 100 by 40 boxes and the corner limit of 20 in the tests below come
// from.
const std::string kSigWidget = " /Type /Annot /Subtype /Widget /Rect [10 10 110 50] /P 3 0 R";

class DalSignaturePush : public DalFixture {
protected:
    // The form names object 10 alone as a field, and the page lists 10, 11 and 12 as annotations
    // whether or not the caller supplies them; a reference to an object that is not there counts
    // as null. Text in form goes straight into the AcroForm dictionary, so it has to be complete
    // entries such as "/SigFlags 1".
    DAL::Document& OpenFields(const std::map<std::uint64_t, std::string>& fields, const std::string& form = "")
    {
        std::map<std::uint64_t, std::string> objects = {
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/Helv 10 Tf 0 g)"
                " /DR << /Font << /Helv 40 0 R >> >> " + form + " >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R] >>"},
            {40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        };
        // Assigning by number lets a caller replace one of the fixed objects as well as add new
        // ones.
        for (const auto& [n, body] : fields) objects[n] = body;
        DAL::Document& doc = Open(BuildPdf(objects));
        // Both members are overwritten on each call, so a loop may open one document after
        // another; handles a test took from the earlier document still belong to that one.
        core = doc.GetCore();
        page = doc.GetPage(1)->GetHandle();
        return doc;
    }
    // The object is looked up by number, with generation 0, in the store that core points to at
    // the time of the call. Tests call it again after a change or a reopening instead of keeping
    // the handle.
    DAL::FieldHandle Field(std::uint64_t number)
    {
        return DAL::FieldHandle(core->GetStore().GetObjectPtr(*Varn::COS::NewObject(Varn::COS::ObjID(number, 0))));
    }
    // A widget of 0 means that field and widget are one merged dictionary, as in most of the
    // documents here. The cast gives null when Create returns another kind of field, which is why
    // several tests assert the result before using it.
    template <class T>
    std::shared_ptr<T> Make(std::uint64_t field, std::uint64_t widget = 0)
    {
        return std::dynamic_pointer_cast<T>(
            DAL::FormField::Create(core, page, Field(field), Field(widget ? widget : field)));
    }
    static Varn::COS::SignParams Params(const std::string& file, const std::string& password)
    {
        Varn::COS::SignParams p;
        p.file.path = Bast::U8ToU16(std::string(TAVRO_TEST_DATA) + "/sign/" + file);
        p.file.password = Bast::U8ToU16(password);
        return p;
    }

    // The page handle and the core are let go before the base fixture tears down. The loops that
    // clear docs by hand keep the same order: page, core, then documents.
    void TearDown() override
    {
        page.Reset();
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Core> core;
    DAL::Page::PageHandle page;
};

// Signing adds the two low bits to the flags and leaves higher ones: 0, 1 and 2 all become 3, a
// missing entry counts as 0, and 7 stays 7 because its third bit is kept. The flags are read
// straight after Sign, with no save in between.
TEST_F(DalSignaturePush, SignSetsBothSigFlagsAndKeepsTheOthers)
{
    const std::pair<std::string, std::uint32_t> cases[] = {{"", 3}, {"/SigFlags 0", 3}, {"/SigFlags 1", 3},
                                                           {"/SigFlags 2", 3}, {"/SigFlags 7", 7}};
    for (const auto& [form, want] : cases) {
        OpenFields({{10, "<< /FT /Sig /T (s)" + kSigWidget + " >>"}}, form);
        Make<DAL::Signature>(10)->Sign(nullptr, Params("rsa.p12", "rsa-pass"));
        EXPECT_EQ(core->GetCatalog()->acroForm->sigFlags, want) << form;
    }
}

// Follows one signature through its life: no status while unsigned, a value and a look after Sign,
// a second Sign refused, a good status once saved and opened again, and lost coverage after a
// further edit.
TEST_F(DalSignaturePush, SignedAtSaveWithPictureAndRefusedTwice)
{
    if (!std::filesystem::exists(std::string(TAVRO_TEST_DATA) + "/sign/rsa.p12")) GTEST_SKIP() << "no rsa.p12";
    // The test certificate is the one trust anchor.
    namespace fs = std::filesystem;
    // The folder may be left from an earlier run: creating it again is no error, and the copy
    // overwrites the old certificate.
    const fs::path trust = fs::path(::testing::TempDir()) / "dal-sig-trust";
    fs::create_directories(trust);
    fs::copy_file(fs::path(TAVRO_TEST_DATA) / "sign/rsa-cert.pem", trust / "rsa-cert.pem",
                  fs::copy_options::overwrite_existing);
    // The settings are shared by the whole process, so the old ones are kept to be put back for
    // the tests that follow.
    const Varn::COS::CertStoreSettings before = Varn::COS::GetCertStoreSettings();
    Varn::COS::CertStoreSettings settings = before;
    settings.trustedFolder = Bast::StrToWStr(trust.string() + "/");
    // Without the system's anchors the verdict rests on the copied certificate and not on what the
    // machine happens to trust.
    settings.useSystemAnchors = false;
    Varn::COS::SetCertStoreSettings(settings);
    // A destructor does the restoring because a failed ASSERT returns from the test at once and
    // would skip a plain call at the end.
    struct Restore {
        Varn::COS::CertStoreSettings s;
        ~Restore() { Varn::COS::SetCertStoreSettings(s); }
    } restore{before};
    DAL::Document& doc = OpenFields({{10, "<< /FT /Sig /T (s)" + kSigWidget + " >>"}});
    // The picture is 48 bytes, four rows of 12, which is four pixels of three bytes in each row.
    const std::vector<std::uint8_t> red(4 * 4 * 3, 0);
    const auto picture = doc.AddImage(4, 12, 4, 3, 8, red);
    const auto sig = Make<DAL::Signature>(10);
    // A field with no signature has no status to report: the call raises instead of returning an
    // empty result.
    EXPECT_EQ(CodeOf([&] { sig->GetStatus(nullptr); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    sig->Sign(picture, Params("rsa.p12", "rsa-pass"));
    EXPECT_TRUE(sig->HasValue());
    // Once the field has a value it cannot be signed over, even though nothing has been saved yet.
    EXPECT_EQ(CodeOf([&] { sig->Sign(nullptr, Params("rsa.p12", "rsa-pass")); }),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    // The picture must be both drawn by the look and named in its resources: a Do whose name the
    // resources lack would paint nothing.
    const auto n = Field(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    ASSERT_TRUE(n);
    EXPECT_NE(n->GetData().find("/Im0 Do"), std::string::npos);
    EXPECT_TRUE(n->resources->xObject->entries1.count("Im0"));
    // Comparing the reps shows that mode 0 hands out the very stream the widget refers to, not an
    // equal copy.
    EXPECT_EQ(sig->GetDefaultAppStm(0).GetRep(), n.GetRep());
    std::string saved;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    DAL::Document& back = Open(saved);
    // From here on Make and Field must read the reopened file, so core and page move to it; sig
    // still belongs to the first document.
    core = back.GetCore();
    page = back.GetPage(1)->GetHandle();
    const auto status = Make<DAL::Signature>(10)->GetStatus(nullptr);
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(status.coversWholeFile);
    EXPECT_EQ(status.fieldName, L"s");
    // This has to stop the test when it fails, since front() on an empty list is undefined.
    ASSERT_FALSE(status.signers.empty());
    EXPECT_EQ(status.signers.front().commonName, L"Tavro RSA Signer");
    // With an edit not saved yet the signature no longer covers the file.
    Make<DAL::Signature>(10)->SetBorderColor({0, 0, 1, false});
    // The signature itself still checks out, so status stays 0; the pending change shows in
    // coversWholeFile alone.
    const auto edited = Make<DAL::Signature>(10)->GetStatus(nullptr);
    EXPECT_EQ(edited.status, 0);
    EXPECT_FALSE(edited.coversWholeFile);
}

// The value sits on the parent (10) and the three kids inherit it. Resetting kid 11 alone must
// take it off the parent, since that is where 11 gets it from, so 12 and 13 are given copies to
// stay signed. This test looks at what the copies hold; ResetOfAnInheritedSignature covers when
// they are made.
TEST_F(DalSignaturePush, ResetCopiesAnInheritedSignatureToSiblings)
{
    OpenFields({
        {10, "<< /FT /Sig /T (p) /V 30 0 R /Kids [11 0 R 12 0 R 13 0 R] >>"},
        {11, "<< /Parent 10 0 R /T (a)" + kSigWidget + " >>"},
        {12, "<< /Parent 10 0 R /T (b)" + kSigWidget + " >>"},
        {13, "<< /Parent 10 0 R /T (c)" + kSigWidget + " >>"},
        {30, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <0102> /ByteRange [0 10 20 30] /Name (x) >>"},
    });
    const auto sig = Make<DAL::Signature>(11);
    // The field has no V of its own; the value is found by going up to the parent.
    EXPECT_TRUE(sig->HasValue());
    sig->Reset(false);
    EXPECT_FALSE(Field(10)->value);
    EXPECT_FALSE(sig->HasValue());
    // Kid 11 is left out because it is the one that was reset.
    for (const std::uint64_t n : {12u, 13u}) {
        const auto copy = Field(n)->value.Get<ADP::Dictionary_Signature>();
        ASSERT_TRUE(copy) << n;
        // The copies are direct dictionaries inside each kid, so 12 and 13 do not share one object
        // and a later change to one cannot reach the other.
        EXPECT_FALSE(copy.IsIndirect());
        // The hexadecimal string <0102> is read as two bytes, 1 and 2, and these must arrive in
        // the copy unchanged.
        EXPECT_EQ(copy->contents, "\x01\x02");
        EXPECT_EQ(copy->byteRange.size(), 4u);
        EXPECT_EQ(copy->name, L"x");
    }
}

// Reset takes the signature from the field's chain. With resetShared false
// the other kids of the ancestor that held it keep copies of their own; a
// reset of every sharer copies nothing. A bare widget among those kids
// refuses the copy before anything changes; an unsigned field is left alone.
TEST_F(DalSignaturePush, ResetOfAnInheritedSignature)
{
    // The two versions of kid 12 differ in /T alone. With a name it is a field that can hold a
    // value; without one it is merely another widget of the parent, with no field of its own to
    // take a copy.
    const std::string named = "<< /Parent 10 0 R /T (b)" + kSigWidget + " >>";
    const std::string bare = "<< /Parent 10 0 R" + kSigWidget + " >>";
    // The code is what Reset raises, kNone for nothing. The parentKeeps flag tells whether object
    // 10 still has its value afterwards, so it is also false in the case where there was none to
    // begin with.
    struct Case {
        const char* what;
        std::string kid12;
        bool signedParent;
        bool shared;
        std::string code;
        bool parentKeeps;
        bool siblingsCopied;
    };
    // The bare widget matters only when copies are needed: with shared false it stops the reset
    // and the parent keeps its value, while with shared true nothing is copied and the reset goes
    // through.
    const Case cases[] = {
        {"own copies", named, true, false, kNone, false, true},
        {"shared", named, true, true, kNone, false, false},
        {"beside a bare widget", bare, true, false, "Varn::ERR_PDF_SYNTAX", true, false},
        {"shared beside a bare widget", bare, true, true, kNone, false, false},
        {"unsigned", named, false, false, kNone, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The field (20) sits under a plain node (11) of the signed parent.
        OpenFields({
            {10, std::string("<< /FT /Sig /T (p)") + (c.signedParent ? " /V 30 0 R" : "") +
                     " /Kids [13 0 R 11 0 R 12 0 R] >>"},
            {11, "<< /Parent 10 0 R /T (n) /Kids [20 0 R] >>"},
            {12, c.kid12},
            {13, "<< /Parent 10 0 R /T (c)" + kSigWidget + " >>"},
            {20, "<< /Parent 11 0 R /T (a)" + kSigWidget + " >>"},
            {30, "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <0102> /ByteRange [0 10 20 30] >>"},
        });
        const auto field = Make<DAL::Signature>(20);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->HasValue(), c.signedParent);
        EXPECT_EQ(CodeOf([&] { field->Reset(c.shared); }), c.code);
        EXPECT_EQ(bool(Field(10)->value), c.parentKeeps);
        // The one value in the chain is the parent's, so the field has a value after the reset
        // exactly when the parent kept it.
        EXPECT_EQ(field->HasValue(), c.parentKeeps);
        // Kid 13 comes before 12 in Kids. In the refused case it must still have no copy, which
        // shows that all kids are checked before the first one is written; copying along the way
        // would have left 13 changed.
        for (const std::uint64_t kid : {12u, 13u}) {
            const auto copy = Field(kid)->value.Get<ADP::Dictionary_Signature>();
            EXPECT_EQ(bool(copy), c.siblingsCopied) << kid;
            if (copy) {
                EXPECT_EQ(copy->contents, "\x01\x02") << kid;
            }
        }
        EXPECT_FALSE(Field(11)->value) << "the node the walk came through gets no copy";
        // The look is rebuilt only when a value went.
        const bool removed = c.signedParent && c.code == kNone;
        // The widget starts with no look, so one that is there afterwards was built by the reset.
        // A refused reset and one with nothing to remove must also leave the document unmodified.
        EXPECT_EQ(bool(Field(20)->appearance), removed);
        EXPECT_EQ(core->IsModified(), removed);
    }
}

// The border and background setters rebuild the normal look (a dictionary
// of states becomes one stream, the down look stays); the text setters and
// the rectangle leave the look alone.
TEST_F(DalSignaturePush, OnlyFrameChangesRebuildTheLook)
{
    // Both looks start as a dictionary with one state, so a rebuilt look can be told by its type:
    // it has become a single stream.
    const std::string states = " /AP << /N << /On 50 0 R >> /D << /On 51 0 R >> >>";
    struct Case {
        const char* what;
        std::function<bool(DAL::Signature&)> change;
        bool rebuilt;
    };
    const Case cases[] = {
        {"border colour", [](DAL::Signature& s) { return s.SetBorderColor({1, 0, 0, false}); }, true},
        {"background", [](DAL::Signature& s) { return s.SetBGColor({0, 0, 1, false}); }, true},
        {"border width", [](DAL::Signature& s) { return s.SetBorderWidth(3); }, true},
        {"font size", [](DAL::Signature& s) { return s.SetFontSize(14); }, false},
        {"font colour", [](DAL::Signature& s) { return s.SetFontColor({1, 0, 0}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFields({
            {10, "<< /FT /Sig /T (s)" + kSigWidget + states + " >>"},
            {50, StreamObject("0 g 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 40]")},
            {51, StreamObject("1 g 0 0 10 10 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 40]")},
        });
        // The field is unsigned, which is what allows its look to be redrawn; a signed one keeps
        // its look even when the frame changes.
        const auto field = Make<DAL::Signature>(10);
        ASSERT_TRUE(field);
        EXPECT_TRUE(c.change(*field));
        const auto ap = Field(10)->appearance;
        ASSERT_TRUE(ap);
        const auto normal = ap->normal.Get<ADP::Stream_XObject_Form>();
        // The entry holds either a stream or the states, so these two checks together also catch a
        // look that was removed instead of rebuilt.
        EXPECT_EQ(bool(normal), c.rebuilt);
        EXPECT_EQ(ap->normal.Holds<ADP::Dictionary_Appearance::StateForms>(), !c.rebuilt);
        EXPECT_TRUE(ap->down.Holds<ADP::Dictionary_Appearance::StateForms>()) << "the down look stays";
        // A rebuilt look has to draw something: an empty stream would pass the type checks above.
        if (normal) {
            EXPECT_NE(normal->GetData().find(" re"), std::string::npos) << normal->GetData();
        }
    }
}

// A signed field keeps the look it was signed with (its picture and signer
// text): a frame change only writes the widget's entries; an unsigned field
// is drawn anew (OnlyFrameChangesRebuildTheLook).
TEST_F(DalSignaturePush, FrameChangesKeepTheLookOfASignedField)
{
    const std::string look = " /AP << /N 50 0 R >>";
    // The Do of Im0 serves as the mark of the old look: a frame drawn anew for this widget would
    // not contain it.
    const std::string signedLook = "q 0 0 100 40 re W n 100 0 0 40 0 0 cm /Im0 Do Q";
    const std::pair<const char*, std::function<bool(DAL::Signature&)>> changes[] = {
        {"border colour", [](DAL::Signature& s) { return s.SetBorderColor({0, 0, 1, false}); }},
        {"background", [](DAL::Signature& s) { return s.SetBGColor({0, 1, 0, false}); }},
        {"border width", [](DAL::Signature& s) { return s.SetBorderWidth(4); }},
        {"border style", [](DAL::Signature& s) { return s.SetBorderStyle(1); }},
    };
    // The signature may be on the field itself or inherited. In the first round object 10 has no
    // Parent, so the value on 20 plays no part; in the second, 10 has no V and is signed through
    // 20 alone.
    for (const char* where : {"own", "parent's"}) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(where) + " signature, " + what);
            const bool own = std::string(where) == "own";
            OpenFields({
                {10, "<< /FT /Sig /T (s)" + kSigWidget + look + (own ? " /V 60 0 R" : " /Parent 20 0 R") +
                         " /MK << /BC [1 0 0] >> >>"},
                {20, "<< /FT /Sig /T (p) /Kids [10 0 R] /V 60 0 R >>"},
                {50, StreamObject(signedLook, " /Type /XObject /Subtype /Form /BBox [0 0 100 40]")},
                {60, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached >>"},
            });
            const auto field = Make<DAL::Signature>(10);
            ASSERT_TRUE(field);
            // The premise of the test: were the signature not found here, the field would count as
            // unsigned and be redrawn.
            ASSERT_TRUE(field->HasValue());
            EXPECT_TRUE(change(*field)) << "the entry is still written";
            const auto normal = Field(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
            ASSERT_TRUE(normal);
            EXPECT_NE(normal->GetData().find("/Im0 Do"), std::string::npos) << normal->GetData();
        }
    }
}

// The result follows the pages and their annotations, not the form's field list. The first page
// gives "first" and then "twice", passing over the text field and the unsigned one; the second
// skips "twice", already listed, and gives "here" once and then "second". The order of the field
// list would have put "second" ahead of "twice".
TEST_F(DalSignaturePush, TheDocumentListsSignedFieldsPageByPage)
{
    // Attach counts itself and returns true through the comma operator, and IsAborted keeps
    // returning false, so the search runs to its end.
    struct Steps final : Corvane::Bast::ProgressMonitor {
        bool Attach(std::int64_t&, std::int64_t&) override { return ++attached, true; }
        void SetProgress(std::int64_t) override { ++steps; }
        void Detach() override {}
        bool IsAborted() override { return false; }
        int attached = 0, steps = 0;
    };
    const std::string sig = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <01> /ByteRange [0 1 2 3] >>";
    // Unlike kSigWidget this leaves out /P, because the widgets here are on two different pages.
    const std::string widget = " /Type /Annot /Subtype /Widget /Rect [10 10 110 50]";
    // "twice" has a widget on each page, "here" two on the second page: each
    // is listed once, at its first widget.
    DAL::Document& two = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 17 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [12 0 R 11 0 R 10 0 R 15 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [16 0 R 18 0 R 19 0 R 13 0 R] >>"},
        {10, "<< /FT /Sig /T (first) /V 30 0 R /P 3 0 R" + widget + " >>"},
        {11, "<< /FT /Sig /T (empty) /P 3 0 R" + widget + " >>"},
        {12, "<< /FT /Tx /T (text) /V (x) /P 3 0 R" + widget + " >>"},
        {13, "<< /FT /Sig /T (second) /V 31 0 R /P 4 0 R" + widget + " >>"},
        {14, "<< /FT /Sig /T (twice) /V 32 0 R /Kids [15 0 R 16 0 R] >>"},
        {15, "<< /Parent 14 0 R /P 3 0 R" + widget + " >>"},
        {16, "<< /Parent 14 0 R /P 4 0 R" + widget + " >>"},
        {17, "<< /FT /Sig /T (here) /V 33 0 R /Kids [18 0 R 19 0 R] >>"},
        {18, "<< /Parent 17 0 R /P 4 0 R" + widget + " >>"},
        {19, "<< /Parent 17 0 R /P 4 0 R" + widget + " >>"},
        {30, sig},
        {31, sig},
        {32, sig},
        {33, sig},
    }));
    Steps monitor;
    const auto found = two.GetSignatures(&monitor);
    std::vector<std::wstring> names;
    for (const auto& signature : found) names.push_back(signature->GetName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"twice", L"here", L"second"}));
    // The search attaches once as a whole, not once for each page. The number of steps is left
    // open, as long as there is at least one.
    EXPECT_EQ(monitor.attached, 1);
    EXPECT_GE(monitor.steps, 1);

    DAL::Document& one = OpenFields({{10, "<< /FT /Sig /T (s) /V 30 0 R" + kSigWidget + " >>"}, {30, sig}});
    Steps unused;
    EXPECT_EQ(one.GetSignatures(&unused).size(), 1u);
    EXPECT_EQ(unused.attached, 0) << "one page reports no progress";
    // A null monitor is accepted, and a document whose one signature field is unsigned gives an
    // empty list.
    EXPECT_TRUE(OpenFields({{10, "<< /FT /Sig /T (s)" + kSigWidget + " >>"}}).GetSignatures(nullptr).empty());
}

// The modes are 0 for the normal, 1 for the rollover and 2 for the down look. Object 10 has a
// caption and colours but no looks; object 11 has no MK dictionary at all.
TEST_F(DalSignaturePush, PushButtonCaptionsAndLooks)
{
    OpenFields({
        {10, "<< /FT /Btn /Ff 65536 /T (b)" + kSigWidget + " /MK << /CA (OK) /BG [0.9] /BC [0] >> >>"},
        {11, "<< /FT /Btn /Ff 65536 /T (n)" + kSigWidget + " >>"},
    });
    const auto button = Make<DAL::PushButton>(10);
    // With CA alone, the rollover and down captions fall back to the normal one.
    for (int mode = 0; mode < 3; ++mode) EXPECT_EQ(button->GetCaption(mode), L"OK") << mode;
    EXPECT_EQ(CodeOf([&] { button->GetCaption(7); }), "Varn::ERR_WRONG_PARAM");
    // Without an MK dictionary the empty caption is returned before the mode is looked at, so the
    // same wrong mode that raises for the other button does not raise here.
    EXPECT_EQ(Make<DAL::PushButton>(11)->GetCaption(7), L"");
    EXPECT_FALSE(button->GetAction());
    // Setting the caption of one mode builds all three looks, although the widget had none before.
    EXPECT_TRUE(button->SetCaption(2, L"Down"));
    const auto ap = Field(10)->appearance;
    const auto n = ap->normal.Get<ADP::Stream_XObject_Form>();
    const auto r = ap->rollover.Get<ADP::Stream_XObject_Form>();
    const auto d = ap->down.Get<ADP::Stream_XObject_Form>();
    ASSERT_TRUE(n && r && d);
    EXPECT_NE(n.GetRep(), d.GetRep());
    EXPECT_NE(n.GetRep(), r.GetRep());
    EXPECT_NE(n->GetData().find("(OK)"), std::string::npos);
    EXPECT_NE(d->GetData().find("(Down)"), std::string::npos);
    // The pressed look takes 0.8 of the background: 0.9 becomes 0.72.
    EXPECT_NE(d->GetData().find("0.72 g"), std::string::npos);  // pressed: background darkened
    EXPECT_FALSE(button->HasValue());
    EXPECT_EQ(button->GetDefaultAppStm(2).GetRep(), d.GetRep());
}


// A rollover or down caption that is there shows in its look even when it is
// empty; one that is absent, or is no text, leaves the normal caption. The
// file keeps what it had, and an empty caption set for a mode takes its
// entry away.
TEST_F(DalSignaturePush, EmptyRolloverAndDownCaptionsAreCaptions)
{
    // The captions are listed by mode. With /AC () the down caption is there but empty and stays
    // empty, while the absent RC falls back to OK. The number 5 and the name /Down are no text, so
    // they fall back too. With RC alone there is no normal caption to fall back on, so modes 0 and
    // 2 are empty.
    const struct {
        const char* mk;
        const wchar_t* captions[3];
    } cases[] = {
        {"/CA (OK) /RC () /AC ()", {L"OK", L"", L""}},
        {"/CA (OK) /AC ()", {L"OK", L"OK", L""}},
        {"/CA (OK) /RC (Hi)", {L"OK", L"Hi", L"OK"}},
        {"/CA (OK) /RC 5 /AC /Down", {L"OK", L"OK", L"OK"}},
        {"/RC (Hi)", {L"", L"Hi", L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mk);
        DAL::Document& doc = OpenFields({
            {10, "<< /FT /Btn /Ff 65536 /T (b)" + kSigWidget + " /MK << " + c.mk + " /BG [0.9] /BC [0] >> >>"},
        });
        {
            // The inner block ends the life of the button and of the look handles before the
            // document is saved and replaced.
            const auto button = Make<DAL::PushButton>(10);
            for (int mode = 0; mode < 3; ++mode) EXPECT_EQ(button->GetCaption(mode), c.captions[mode]) << mode;
            // The looks are built from the captions after the fallback, but the fallback must not
            // be written into MK; the reading after the save checks that.
            button->RecreateAppStms();
            const auto ap = Field(10)->appearance;
            const DAL::FormField::FormHandle looks[] = {ap->normal.Get<ADP::Stream_XObject_Form>(),
                                                        ap->rollover.Get<ADP::Stream_XObject_Form>(),
                                                        ap->down.Get<ADP::Stream_XObject_Form>()};
            for (int mode = 0; mode < 3; ++mode) {
                ASSERT_TRUE(looks[mode]);
                const std::string& data = looks[mode]->GetData();
                // Each text must be in the look exactly when it is the caption of that mode. An
                // empty caption gives "()", which equals neither, so both texts must then be
                // absent.
                for (const std::string shown : {"(OK)", "(Hi)"})
                    EXPECT_EQ(data.find(shown) != std::string::npos,
                              "(" + Bast::U16ToU8(c.captions[mode]) + ")" == shown)
                        << mode << " " << shown;
            }
        }
        // Saved and read again: the captions as the file had them.
        std::string saved;
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
        DAL::Document& again = Open(saved);
        core = again.GetCore();
        page = again.GetPage(1)->GetHandle();
        {
            const auto button = Make<DAL::PushButton>(10);
            for (int mode = 0; mode < 3; ++mode) EXPECT_EQ(button->GetCaption(mode), c.captions[mode]) << mode;
            // An empty caption set for the down look takes AC away: the
            // look shows the normal caption from then on.
            button->SetCaption(2, L"");
            // With AC gone the down caption follows CA, which for the case without CA is the empty
            // caption.
            EXPECT_EQ(button->GetCaption(2), c.captions[0]);
            // The fallback is worked out at each reading and not stored: a new normal caption
            // shows at once as the down caption.
            button->SetCaption(0, L"New");
            EXPECT_EQ(button->GetCaption(2), L"New");
        }
        // The handles go before the documents are cleared, so each case starts with no document
        // left open.
        page.Reset();
        core.reset();
        docs.clear();
    }
}

// With the template look an underline border is the arc-cornered border cut
// to a band along the bottom edge; that cut ends with the border, so the
// caption after it is drawn whole.
TEST_F(DalSignaturePush, TemplateUnderlineBorderLeavesTheCaptionUnclipped)
{
    OpenFields({{10, "<< /FT /Btn /Ff 65536 /T (b)" + kSigWidget +
                         " /CorvAPTemplate /Gray /BS << /S /U /W 2 >> /MK << /CA (OK) /BG [0.83 0.83 0.83]"
                         " /BC [0.6 0.6 0.6] >> >>"}});
    Make<DAL::PushButton>(10)->RecreateAppStms();
    const auto n = Field(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
    ASSERT_TRUE(n);
    const std::string data = n->GetData();
    // Text begins with BT, so what comes before it is the background and the border; a clip still
    // in force there would also cut the caption.
    const auto text = data.find("BT");
    ASSERT_NE(text, std::string::npos) << data;
    // Every clip set before the caption, but the inner box's, is undone again.
    int depth = 0, clipsLeft = 0;
    std::vector<int> clipsAt;
    // This looks for operators of one letter standing between separators, which keeps letters
    // inside longer words from counting. In "q 0 0 9 9 re W n Q W n" the first W is noted at depth
    // 1 and the second at depth 0.
    for (std::size_t i = 0; i < text; ++i) {
        const bool start = i == 0 || data[i - 1] == ' ' || data[i - 1] == '\n' || data[i - 1] == '\r';
        const bool end = i + 1 >= data.size() || data[i + 1] == ' ' || data[i + 1] == '\n' || data[i + 1] == '\r';
        if (!start || !end) continue;
        if (data[i] == 'q') ++depth;
        if (data[i] == 'Q') --depth;
        if (data[i] == 'W') clipsAt.push_back(depth);
    }
    // A clip set at depth 0 lies in no pair of q and Q, so nothing can undo it before the caption.
    for (const int d : clipsAt) clipsLeft += d == 0;
    EXPECT_EQ(clipsLeft, 1) << data;  // the inner box only
}


// The operands of every use of op in a content stream, in order.
std::vector<std::vector<double>> OperandsOf(const std::string& data, const std::string& op)
{
    // Numbers are gathered until a word that is not a number comes; they are kept if that word is
    // op and dropped otherwise. In "0.6 0.6 0.6 RG 2 w", asking for RG gives one list of three
    // numbers and asking for w gives one list holding 2.
    std::vector<std::vector<double>> found;
    std::vector<double> numbers;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t start = data.find_first_not_of(" \r\n", at);
        if (start == std::string::npos) break;
        // The last word has no separator after it; the search then returns npos, and min turns
        // that into the end of the data.
        const std::size_t end = std::min(data.find_first_of(" \r\n", start), data.size());
        const std::string word = data.substr(start, end - start);
        at = end;
        char* rest = nullptr;
        const double v = std::strtod(word.c_str(), &rest);
        // A word counts as a number only if strtod used all of it. For a name such as /Helv it
        // stops at the first character.
        if (!word.empty() && rest == word.c_str() + word.size()) {
            numbers.push_back(v);
            continue;
        }
        // Whole words are compared, so asking for G does not also find RG.
        if (word == op) found.push_back(numbers);
        // Names clear the list too, so "/Helv 12 Tf" gives just 12 for Tf.
        numbers.clear();
    }
    return found;
}

// A push button's three looks: the template colours only with the template
// entry and exactly the grey border and background of three components each,
// a pressed background darkened otherwise, corners of a quarter of the font
// size (at most half the height), no caption for an icon-only button, a dash
// set before the border is drawn.
TEST_F(DalSignaturePush, PushButtonLooksByTemplateBorderAndCaptionPosition)
{
    constexpr double r = 216 / 255.0, g = 243 / 255.0, b = 254 / 255.0;  // rollover fill
    constexpr double dr = 179 / 255.0, dg = 231 / 255.0, db = 252 / 255.0;  // down fill
    struct Case {
        const char* name;
        std::string entries;       // of the widget, after its rectangle
        std::vector<double> fill[3];   // first fill colour of N, R and D
        std::vector<double> stroke[3]; // first stroke colour (rgb: RG, grey: G), empty for none
        // With a font size of 12 a quarter is 3. A size of 100 would give 25, but half the height
        // of 40 is the limit, so the case expects 20.
        double radius;             // the background's first corner
        bool caption;
        bool dashBeforePath;
    };
    const std::string grey3 = " /BG [0.83 0.83 0.83] /BC [0.6 0.6 0.6]";
    // In the second case the template entry is there, but the border has one component, so the
    // plain colours are used and the stroke is written with G. Outside the template look the down
    // fill is 0.8 of the background: 0.83 becomes 0.664. The last case hides its caption through
    // /TP 1 and gets its dash from /S /D.
    const Case cases[] = {
        {"template look", " /CorvAPTemplate /Gray /DA (/Helv 12 Tf 0 g) /MK << /CA (OK)" + grey3 + " >>",
         {{0.83, 0.83, 0.83}, {r, g, b}, {dr, dg, db}},
         {{0.6, 0.6, 0.6}, {161 / 255.0, 225 / 255.0, 251 / 255.0}, {82 / 255.0, 195 / 255.0, 247 / 255.0}},
         3, true, false},
        {"one-component border", " /CorvAPTemplate /Gray /DA (/Helv 12 Tf 0 g) /MK << /CA (OK) /BG [0.83 0.83 0.83] "
                                 "/BC [0.6] >>",
         {{0.83, 0.83, 0.83}, {0.83, 0.83, 0.83}, {0.664, 0.664, 0.664}}, {{0.6}, {0.6}, {0.6}}, 3, true, false},
        {"no template", " /DA (/Helv 100 Tf 0 g) /MK << /CA (OK)" + grey3 + " >>",
         {{0.83, 0.83, 0.83}, {0.83, 0.83, 0.83}, {0.664, 0.664, 0.664}}, {{0.6, 0.6, 0.6}, {0.6, 0.6, 0.6}, {0.6, 0.6, 0.6}},
         20, true, false},
        {"icon only, dashed", " /DA (/Helv 12 Tf 0 g) /BS << /S /D /D [3 2] >> /MK << /CA (OK) /TP 1" + grey3 + " >>",
         {{0.83, 0.83, 0.83}, {0.83, 0.83, 0.83}, {0.664, 0.664, 0.664}}, {{0.6, 0.6, 0.6}, {0.6, 0.6, 0.6}, {0.6, 0.6, 0.6}},
         3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFields({{10, "<< /FT /Btn /Ff 65536 /T (b)" + kSigWidget + c.entries + " >>"}});
        Make<DAL::PushButton>(10)->RecreateAppStms();
        const auto ap = Field(10)->appearance;
        int mode = 0;
        // This order must match the columns of fill and stroke, because mode counts along with it.
        for (const auto* entry : {&ap->normal, &ap->rollover, &ap->down}) {
            SCOPED_TRACE(mode);
            const auto form = entry->Get<ADP::Stream_XObject_Form>();
            ASSERT_TRUE(form);
            const std::string data = form->GetData();
            const auto fills = OperandsOf(data, "rg");
            ASSERT_FALSE(fills.empty()) << data;
            ASSERT_EQ(fills[0].size(), c.fill[mode].size()) << data;
            for (std::size_t k = 0; k < fills[0].size(); ++k) EXPECT_NEAR(fills[0][k], c.fill[mode][k], 1e-3) << data;
            // The number of expected components picks the operator to look for, so a stroke
            // written in the wrong colour space leaves the list empty and stops the test.
            const auto strokes = OperandsOf(data, c.stroke[mode].size() == 1 ? "G" : "RG");
            ASSERT_FALSE(strokes.empty()) << data;
            ASSERT_EQ(strokes[0].size(), c.stroke[mode].size()) << data;
            for (std::size_t k = 0; k < strokes[0].size(); ++k)
                EXPECT_NEAR(strokes[0][k], c.stroke[mode][k], 1e-3) << data;
            // The background starts at (0, r): its first move.
            const auto moves = OperandsOf(data, "m");
            ASSERT_FALSE(moves.empty()) << data;
            // Exact comparison is fine here, since 0, 3 and 20 are read from text without
            // rounding.
            EXPECT_EQ(moves[0], (std::vector<double>{0, c.radius})) << data;
            EXPECT_EQ(data.find("BT") != std::string::npos, c.caption) << data;
            // The dash operator may be followed by a line end or a space, so both forms are tried.
            const std::size_t dash = data.find(" d\n") != std::string::npos ? data.find(" d\n") : data.find(" d ");
            EXPECT_EQ(dash != std::string::npos, c.dashBeforePath) << data;
            if (c.dashBeforePath) {
                const std::size_t colour = data.find(" RG");
                // The rectangle is searched for from the dash on, so finding one proves that the
                // pattern is set before the border path; the background drawn earlier cannot
                // satisfy it.
                const std::size_t border = data.find(" re", dash);
                EXPECT_LT(colour, dash) << data;
                EXPECT_NE(border, std::string::npos) << data;
            }
            ++mode;
        }
    }
}

}  // namespace

// A changed form that asks readers to build the field looks is saved
// without the flag: a push button with no look of its own gets its looks
// then (readers that wait for the flag would show nothing there), one with
// its own look keeps it.
TEST_F(DalSignaturePush, SavingAFormThatNeedsAppearancesGivesALooklessPushButtonItsLooks)
{
    // Object 30 is in both files, but the widget refers to it only when ownLook is true.
    for (const bool ownLook : {false, true}) {
        SCOPED_TRACE(ownLook);
        DAL::Document& doc = OpenFields(
            {
                {10, "<< /FT /Btn /Ff 65536 /T (b)" + kSigWidget + " /MK << /CA (Go) /BG [0.9] /BC [0] >>" +
                         (ownLook ? " /AP << /N 30 0 R >>" : "") + " >>"},
                {30, StreamObject("1 0 0 rg 0 0 100 40 re f", " /Type /XObject /Subtype /Form /BBox [0 0 100 40]")},
            },
            "/NeedAppearances true");
        Field(10).SetModified();  // some change to save
        std::string saved;
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
        // The checks run on the reopened file, so they show what was written and not merely what
        // was changed in memory.
        DAL::Document& again = Open(saved);
        core = again.GetCore();
        page = again.GetPage(1)->GetHandle();
        EXPECT_FALSE(core->GetCatalog()->acroForm->needAppearances);
        const auto ap = Field(10)->appearance;
        ASSERT_TRUE(ap);
        const auto normal = ap->normal.Get<ADP::Stream_XObject_Form>();
        ASSERT_TRUE(normal);
        // The caption marks a built look and the red fill marks the file's own, so exactly one of
        // the two must be found.
        EXPECT_EQ(normal->GetData().find("(Go)") != std::string::npos, !ownLook);
        EXPECT_EQ(normal->GetData().find("1 0 0 rg") != std::string::npos, ownLook);
        // A button that has just a normal look is not given the others: the down look appears only
        // where all of them were missing.
        EXPECT_EQ(bool(ap->down.Get<ADP::Stream_XObject_Form>()), !ownLook);
        page.Reset();
        core.reset();
        docs.clear();
    }
}

// An empty signature field on a turned widget that is not square gets a
// look whose box, turned by its matrix, is the widget: readers draw it
// whole at its own size.
TEST_F(DalSignaturePush, ATurnedSignatureLookCoversItsWidget)
{
    // A reader turns the box by the matrix and then fits the result to the widget's rectangle. If
    // a quarter turn made a 100 by 40 box into one of 40 by 100, that fit would stretch the
    // drawing, so the turned box must come out as 100 by 40 for each angle.
    for (const int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        OpenFields({{10, "<< /FT /Sig /T (s)" + kSigWidget + " /MK << /R " + std::to_string(turn) + " >> >>"}});
        const auto field = Make<DAL::Signature>(10);
        ASSERT_TRUE(field);
        // The widget comes without a look; changing the border of an unsigned field is what makes
        // it draw one.
        ASSERT_TRUE(field->SetBorderColor({1, 0, 0, false}));
        const auto normal = Field(10)->appearance->normal.Get<ADP::Stream_XObject_Form>();
        ASSERT_TRUE(normal);
        // Both sizes are asserted first because PlacedBox is handed the four numbers of the box
        // and the six of the matrix.
        ASSERT_EQ(normal->bbox.size(), 4u);
        ASSERT_EQ(normal->matrix.size(), 6u);
        EXPECT_EQ(PlacedBox(normal->bbox, normal->matrix), (std::vector<double>{0, 0, 100, 40}));
        page.Reset();
        core.reset();
        docs.clear();
    }
}
