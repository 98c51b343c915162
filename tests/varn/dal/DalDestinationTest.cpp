/*
 * Checks destinations read from arrays, built from page numbers or pages, and looked up by name,
 * together with the form in which they are written back. The documents share one layout in which
 * page n is object n + 2, so the expected references follow from the page numbers. Local
 * destinations have to resolve to a page of the document, while remote ones keep a bare number or
 * name. Where a call may fail, the expected text and the expected error code share one string
 * field.
 */
#include <cmath>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/Destination.h"
#include "varn/dal/NameTree.h"
#include "varn/dal/Page.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;

const std::string kNotSupported = "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION";
const std::string kNotFound = "Varn::ERR_OBJECT_NOT_FOUND";

// An array as "R3 /Fit 10 null": references by number, numbers as %g.
std::string DalDestText(const Varn::COS::ObjectPtr& o)
{
    std::string out;
    // An element of an unexpected kind becomes a question mark, so it shows up in a mismatch
    // instead of being dropped.
    for (const auto& e : o->GetArray()) {
        if (!out.empty()) out += ' ';
        if (e->IsReference()) out += "R" + std::to_string(e->GetID().number);
        else if (e->IsName()) out += "/" + e->Text();
        else if (e->IsNull()) out += "null";
        else if (e->IsNumber()) {
            char buf[32];
            // %g leaves out trailing zeros, so 50.0 comes out as 50 and the expected texts need no
            // decimals.
            std::snprintf(buf, sizeof buf, "%g", e->ToDouble());
            out += buf;
        } else out += "?";
    }
    return out;
}

// Three pages (objects 3, 4, 5); the Dests dictionary holds the arrays
// under test by name.
class DalDestination : public DalFixture {
protected:
    // Object 6 is a page that no Kids array lists and that has no Parent, for the test that needs
    // a page object outside the page tree.
    DAL::Document& OpenDests(const std::string& dests)
    {
        return Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R /Dests << " + dests + " >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>"},
            {3, "<< /Type /Page /Parent 2 0 R >>"},
            {4, "<< /Type /Page /Parent 2 0 R >>"},
            {5, "<< /Type /Page /Parent 2 0 R >>"},
            {6, "<< /Type /Page >>"},
        }));
    }
};

TEST_F(DalDestination, ReadFromArrays)
{
    // Page integers in an array count from 0 while GetPageNo counts from 1, so [2 /FitV 30] is
    // page 3, object 5. GetPageNo does not check the range: [7 /Fit] reports 8, and the error
    // appears in GetPage and in writing. A remote destination cannot use a page reference, so
    // remoteRef loses its page, reports 0 and is written with null.
    const struct {
        std::string name, array;
        bool remote;
        std::uint32_t pageNo;
        std::string getPage;  // the 1-based page, or an error code, "empty"
        std::int32_t fit;
        std::string written;
    } cases[] = {
        {"ref", "[4 0 R /Fit]", false, 2, "2", DAL::Destination::fitFit, "R4 /Fit"},
        {"int", "[2 /FitV 30]", false, 3, "3", DAL::Destination::fitFitV, "R5 /FitV 30"},
        {"first", "[0 /XYZ null null null]", false, 1, "1", DAL::Destination::fitXYZ, "R3 /XYZ null null null"},
        {"beyond", "[7 /Fit]", false, 8, kNotFound, DAL::Destination::fitFit, kNotFound},
        {"nopage", "[null /FitB]", false, 0, "empty", DAL::Destination::fitFitB, "null /FitB"},
        {"rect", "[3 0 R /FitR 10 20 300 400]", false, 1, "1", DAL::Destination::fitFitR, "R3 /FitR 10 20 300 400"},
        {"remote0", "[0 /Fit]", true, 1, kNotSupported, DAL::Destination::fitFit, "0 /Fit"},
        {"remote5", "[4 /FitH 100]", true, 5, kNotSupported, DAL::Destination::fitFitH, "4 /FitH 100"},
        {"remoteRef", "[4 0 R /Fit]", true, 0, "empty", DAL::Destination::fitFit, "null /Fit"},
    };
    // The arrays of all rows go into one file under their row names, so the names must be unique.
    std::string dests;
    for (const auto& c : cases) dests += "/" + c.name + " " + c.array + " ";
    DAL::Document& doc = OpenDests(dests);
    const auto core = doc.GetCore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The remote flag comes from the caller and not from the array: the same [4 0 R /Fit]
        // gives page 2 when local and no page when remote.
        const DAL::Destination d(c.remote, DAL::NameTreeGetDestADPName(core, c.name), core);
        EXPECT_EQ(d.IsRemote(), c.remote);
        EXPECT_EQ(d.GetPageNo(), c.pageNo);
        EXPECT_EQ(d.GetExplicitType(), c.fit);
        std::string page;
        const std::string code = CodeOf([&] {
            // GetPage has three outcomes, a page, a null pointer or an error, and they are folded
            // into one string for the comparison below.
            const auto p = d.GetPage();
            page = p ? std::to_string(p->GetPageNo()) : "empty";
        });
        EXPECT_EQ(code == kNone ? page : code, c.getPage);
        std::string written;
        // Writing a local destination turns a page number into a reference, so [0 /XYZ ...] comes
        // back with R3. A remote one keeps its number counted from 0.
        const std::string wcode = CodeOf([&] { written = DalDestText(d.MakeADPObjectD()->Serialize()); });
        EXPECT_EQ(wcode == kNone ? written : wcode, c.written);
    }
    // The nulls of /XYZ read differently by field: zoom gives 0, left and top give NaN.
    const DAL::Destination xyz(false, DAL::NameTreeGetDestADPName(core, "first"), core);
    EXPECT_EQ(xyz.GetZoom(), 0);
    EXPECT_TRUE(std::isnan(xyz.GetLeft()) && std::isnan(xyz.GetTop()));
    const DAL::Destination fit(false, DAL::NameTreeGetDestADPName(core, "ref"), core);
    // Asking an explicit destination for a field its fit type lacks, or for a name, is an
    // unsupported operation, whereas GetNamedDestination reports a wrong parameter.
    EXPECT_EQ(CodeOf([&] { fit.GetZoom(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { fit.GetName(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { fit.GetNamedDestination(); }), kWrongParam);
}

TEST_F(DalDestination, PageObjectOutsideThePageList)
{
    DAL::Document& doc = OpenDests("/stray [6 0 R /Fit]");
    const auto core = doc.GetCore();
    const DAL::Destination d(false, DAL::NameTreeGetDestADPName(core, "stray"), core);
    // The error's first data field carries the object number of the page that was not found in the
    // list.
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { d.GetPageNo(); }, &data1), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(data1, L"6");
}

TEST_F(DalDestination, MadeFromPageNumbersAndPages)
{
    DAL::Document& doc = OpenDests("");
    const auto core = doc.GetCore();
    // kUnset is a NaN, which compares unequal even to itself, so unset coordinates are tested with
    // std::isnan.
    const double nan = DAL::Destination::kUnset;
    // The number and types of the arguments pick the constructor, so the u suffixes and decimal
    // points matter. One bool after the page number chooses /Fit or /FitB. After a coordinate, the
    // first bool means horizontal and the second the bounding box variant: 7.0, false, true gives
    // /FitBV 7. A zoom of 0 is written as null.
    const struct {
        const char* what;
        std::shared_ptr<DAL::Destination> dest;
        std::int32_t fit;
        std::string written;
    } cases[] = {
        {"xyz by number", std::make_shared<DAL::Destination>(core, false, 2u, nan, 50.0, 0.0), DAL::Destination::fitXYZ,
         "R4 /XYZ null 50 null"},
        {"xyz on a page", std::make_shared<DAL::Destination>(doc.GetPage(3), 5.0, 6.0, 2.0), DAL::Destination::fitXYZ,
         "R5 /XYZ 5 6 2"},
        {"fitb", std::make_shared<DAL::Destination>(core, false, 1u, true), DAL::Destination::fitFitB, "R3 /FitB"},
        {"fitbv", std::make_shared<DAL::Destination>(core, false, 1u, 7.0, false, true), DAL::Destination::fitFitBV,
         "R3 /FitBV 7"},
        {"fith", std::make_shared<DAL::Destination>(core, false, 1u, 8.0, true, false), DAL::Destination::fitFitH,
         "R3 /FitH 8"},
        {"fitr", std::make_shared<DAL::Destination>(core, false, 3u, 10.0, 20.0, 300.0, 400.0),
         DAL::Destination::fitFitR, "R5 /FitR 10 20 300 400"},
        {"remote first page", std::make_shared<DAL::Destination>(core, true, 1u, false), DAL::Destination::fitFit,
         "0 /Fit"},
        {"remote fitr", std::make_shared<DAL::Destination>(core, true, 6u, 1.0, 2.0, 3.0, 4.0),
         DAL::Destination::fitFitR, "5 /FitR 1 2 3 4"},
        {"beyond", std::make_shared<DAL::Destination>(core, false, 4u, false), DAL::Destination::fitFit, kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.dest->GetExplicitType(), c.fit);
        std::string written;
        const std::string code = CodeOf([&] { written = DalDestText(c.dest->MakeADPObjectD()->Serialize()); });
        EXPECT_EQ(code == kNone ? written : code, c.written);
    }
    // The checks from here on address rows by index, so inserting a row above them shifts their
    // meaning.
    const auto bv = cases[3].dest;
    EXPECT_TRUE(std::isnan(bv->GetTop()));
    EXPECT_EQ(bv->GetLeft(), 7.0);
    EXPECT_EQ(cases[1].dest->GetPageNo(), 3u);
    EXPECT_EQ(cases[6].dest->GetPageNo(), 1u);
    // A remote destination reports no core, even though one was passed to its constructor.
    EXPECT_EQ(cases[6].dest->GetCore(), nullptr);
    std::wstring data1;
    // Page 4 of a three-page document can be built, and the range is checked on use. Page 0 is
    // refused by the constructor itself.
    EXPECT_EQ(CodeOf([&] { cases[8].dest->GetPage(); }, &data1), kNotFound);
    EXPECT_EQ(data1, L"4");

    EXPECT_EQ(CodeOf([&] { DAL::Destination(core, false, 0u, false); }), kWrongParam);
    // An unset coordinate is fine for /XYZ but refused for a rectangle.
    EXPECT_EQ(CodeOf([&] { DAL::Destination(core, false, 1u, nan, 0.0, 1.0, 1.0); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Destination(std::shared_ptr<DAL::Page>(), 0.0, 0.0, 0.0); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Destination(false, DAL::Destination::TypedHandle(), core); }), kWrongParam);
}

TEST_F(DalDestination, NamedDestinations)
{
    DAL::Document& doc = OpenDests("/Intro [4 0 R /XYZ 0 0 3]");
    const auto core = doc.GetCore();
    using NameH = DAL::Destination::NameHandle;
    using StrH = DAL::Destination::StringHandle;
    // Wraps the text in a typed byte string, whose ownership moves into the handle.
    auto str = [](const std::string& s) {
        auto o = std::make_unique<ADP::ByteString>();
        o->value = s;
        return StrH::Make(std::move(o));
    };
    // A named destination forwards GetPageNo, GetPage and GetZoom to the array it finds, here [4 0
    // R /XYZ 0 0 3]. GetExplicitType and MakeADPObjectD are not forwarded and count as
    // unsupported.
    const DAL::Destination byName(false, NameH::Make(std::make_unique<ADP::Name>("Intro")), core);
    EXPECT_EQ(byName.GetName(), "Intro");
    EXPECT_EQ(byName.GetPageNo(), 2u);
    EXPECT_EQ(byName.GetPage()->GetPageNo(), 2u);
    EXPECT_EQ(byName.GetZoom(), 3.0);
    EXPECT_EQ(byName.MakeADPObjectN()->value, "Intro");
    EXPECT_EQ(CodeOf([&] { byName.MakeADPObjectS(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { byName.MakeADPObjectD(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { byName.GetExplicitType(); }), kNotSupported);
    EXPECT_EQ(DAL::WriteDestination(std::make_shared<DAL::Destination>(false, NameH::Make(std::make_unique<ADP::Name>("Intro")), core)).name,
              "Intro");

    // A string is looked up in the name tree, then in the Dests dictionary.
    const DAL::Destination byString(false, str("Intro"), core);
    // GetName answers for the name form and gives an empty text, not an error, for a string. This
    // document has no name tree, so the string is found in the Dests dictionary.
    EXPECT_EQ(byString.GetName(), "");
    EXPECT_EQ(byString.GetPageNo(), 2u);
    EXPECT_EQ(byString.MakeADPObjectS()->value, "Intro");
    EXPECT_EQ(CodeOf([&] { byString.MakeADPObjectN(); }), kNotSupported);
    EXPECT_EQ(DAL::WriteDestination(std::make_shared<DAL::Destination>(false, str("Intro"), core)).stringName, "Intro");

    // Construction does not look the name up, so a missing one surfaces at the first call that
    // needs the target.
    const DAL::Destination missing(false, NameH::Make(std::make_unique<ADP::Name>("Gone")), core);
    EXPECT_EQ(CodeOf([&] { missing.GetPage(); }), kNotFound);
    EXPECT_EQ(CodeOf([&] { missing.GetPageNo(); }), kNotFound);
    EXPECT_EQ(CodeOf([&] { missing.GetZoom(); }), kNotFound);

    // The document does have a destination called Intro, yet the remote one refuses to resolve it,
    // because the name belongs to another file.
    const DAL::Destination remote(true, NameH::Make(std::make_unique<ADP::Name>("Intro")), core);
    EXPECT_EQ(remote.GetName(), "Intro");
    EXPECT_EQ(CodeOf([&] { remote.GetPage(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { remote.GetPageNo(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { remote.GetZoom(); }), kNotSupported);
    EXPECT_EQ(CodeOf([&] { DAL::Destination(false, NameH(), core); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::WriteDestination(nullptr); }), kWrongParam);
}

}  // namespace
