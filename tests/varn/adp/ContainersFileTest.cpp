// Typed containers read from a file: an element whose class refuses to be
// built (a colour space of an unknown family) is kept untyped through a
// change of its neighbour and a save, as is a font map entry that is no font
// (a direct dictionary without Type); strict reading raises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Font.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace containers_file_test {

namespace fs = std::filesystem;

// The font entry that is no font, as the file holds it.
constexpr const char* kBrokenFont = "<< /BaseFont /Helvetica /Zz [1.50 (kept)] >>";

// Everything the tests change sits directly inside object 3, the page, so both resource maps are
// reached through ObjID(3, 0). Each map pairs one entry that cannot be built (F1, CS1) with one
// that can (F2, CS2), which gives the tests a good neighbour to edit.
std::string FixtureBytes()
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font "
                           "<< /F1 ") +
                   kBrokenFont + " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> /ColorSpace << /CS1 "
                             "[/NoSuchFamily 1.50 (kept)] /CS2 [/CalGray << /WhitePoint [1 1 1] /Gamma 1 >>] >> >> >>");
    const std::string content = "BT /F1 12 Tf 10 10 Td (a) Tj /F2 12 Tf ET";
    // Length is taken from the content string, 41 bytes here, and leaves out the line break added
    // before endstream. Editing the content therefore needs no second change.
    pdf.Add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    return pdf.Build();
}

// Ties the library's start and shutdown to the life of one document. The string is moved into the
// member first, because the buffer made in the constructor body refers to that member and not to
// the caller's argument.
struct Store {
    explicit Store(std::string file) : bytes(std::move(file))
    {
        const Bast::Errors e = ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        EXPECT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        doc = std::make_unique<ADP::Document>(std::make_shared<IO::ConstStringBuffer>(bytes), nullptr, 0, nullptr);
    }
    // Members are destroyed only after this body has run, so the document has to be released by
    // hand. Without the reset it would still be alive when UnInitialize is called.
    ~Store()
    {
        doc.reset();
        ADP::UnInitialize();
    }
    std::string bytes;  // the store reads them in place
    std::unique_ptr<ADP::Document> doc;
};

}  // namespace containers_file_test

TEST(AdpContainersFile, AnElementThatCannotBeBuiltIsKeptThroughAChangeAndASave)
{
    using namespace containers_file_test;
    // Declared outside the block so that the written bytes outlive the first store, which must be
    // closed before the second one initialises the library again.
    std::string saved;
    {
        Store store(FixtureBytes());
        ADP::Document& doc = *store.doc;
        Bast::Errors problems;
        const auto pages = ADP::ListDocumentPages(doc, &problems);
        ASSERT_EQ(pages.size(), 1u) << Bast::U16ToU8(problems.ToString(true));
        const auto& page = pages[0].page;
        ASSERT_TRUE(page->resources);
        const auto& spaces = page->resources->colorSpace;
        ASSERT_TRUE(spaces);
        // The rest is typed; the broken colour space is counted and kept.
        EXPECT_EQ(spaces->entries.count("CS1"), 0u);
        ASSERT_EQ(spaces->entries.count("CS2"), 1u);
        EXPECT_EQ(spaces->Skipped().Count(), 1u);
        EXPECT_EQ(spaces->Skipped().Errors().LastCode(), "Varn::ERR_PDF_SYNTAX");

        // Strict reading of the same map raises.
        const COS::ObjectPtr source = doc.GetCOSObject(COS::ObjID(3, 0));
        // Resources and ColorSpace are both direct values in the fixture, so plain Get calls reach
        // the map without resolving a reference.
        const COS::ObjectPtr map = source->GetDictionary().Get("Resources")->GetDictionary().Get("ColorSpace");
        ADP::Dictionary_Resource::ColorSpaceMap strict;
        EXPECT_EQ(CodeOf([&] { strict.Fill(doc, true, map); }), "Varn::ERR_PDF_SYNTAX");
        // CS2 in the same map is readable, yet a strict Fill that raises hands over nothing at
        // all, not even the good entry.
        EXPECT_TRUE(strict.entries.empty());

        // The colour space and the font edited below have no object number of their own. The mark
        // goes on the page's handle, the indirect object whose text contains both.
        page.SetModified();
        spaces->entries.at("CS2")->gamma[0] = 2.2;
        page->resources->font->entries.at("F2")->BaseFont = "Times-Roman";
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    }

    Store reopened(saved);
    const COS::ObjectPtr page = reopened.doc->GetCOSObject(COS::ObjID(3, 0));
    ASSERT_TRUE(page && page->IsDictionary());
    const COS::ObjectPtr resources = page->GetDictionary().Get("Resources");
    const COS::ObjectPtr spaces = resources->GetDictionary().Get("ColorSpace");
    ASSERT_TRUE(spaces && spaces->IsDictionary());
    ASSERT_TRUE(spaces->GetDictionary().Get("CS1"));
    EXPECT_EQ(ToText(*spaces->GetDictionary().Get("CS1")), ToText(*Arr({Nm("NoSuchFamily"), Num("1.50"), Str("kept")})));
    // A CalGray colour space is an array of the family name and a dictionary, so Gamma is looked
    // up in element 1. It was 1 in the fixture and must now be the edited 2.2.
    EXPECT_EQ(ToText(*spaces->GetDictionary().Get("CS2")->GetArray().Get(1)->GetDictionary().Get("Gamma")),
              ToText(*Num("2.2")));
    const COS::ObjectPtr fonts = resources->GetDictionary().Get("Font");
    ASSERT_TRUE(fonts && fonts->IsDictionary());
    EXPECT_EQ(ToText(*fonts->GetDictionary().Get("F1")), ToText(*Dict({{"BaseFont", Nm("Helvetica")},
                                                                        {"Zz", Arr({Num("1.50"), Str("kept")})}})));
    EXPECT_EQ(ToText(*fonts->GetDictionary().Get("F2")->GetDictionary().Get("BaseFont")), ToText(*Nm("Times-Roman")));

    // The skip comes after the checks on the reopened document, so a machine without qpdf still
    // runs those and loses only the outside check.
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed: the saved file was not checked";
    // mkdtemp replaces the six trailing X characters in place, which is why the path is kept in a
    // writable string and passed through data().
    std::string dir = (fs::temp_directory_path() / "tavro-containers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const fs::path file = fs::path(dir) / "saved.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(file, saved));
    const auto check = TestCommand::Run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    fs::remove_all(dir);
}

// The fonts command lists the fonts it can read past one it cannot.
TEST(AdpContainersFile, FontsCommandGoesOnPastAFontThatCannotBeBuilt)
{
    using namespace containers_file_test;
    std::string dir = (fs::temp_directory_path() / "tavro-containers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const fs::path file = fs::path(dir) / "broken-font.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(file, FixtureBytes()));
    const auto run = TestCommand::Run(std::string("'") + TAVRO_TOOL + "' fonts '" + file.string() + "'",
                                      TestCommand::Errors::Drop);
    EXPECT_EQ(run.status, 1) << run.text;  // one font could not be read
    // The whole output is compared, so a line for F1 would fail the test as surely as a lost line
    // for F2. Status 1 and a listed font are expected together.
    EXPECT_EQ(run.text, "0 0 Type1 Courier emb=no\n");
    fs::remove_all(dir);
}
