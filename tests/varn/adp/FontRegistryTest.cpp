/*
 * Checks the two font registries that a catalog can carry, one for the standard fonts and one for
 * fonts of the system. The first tests go through whole documents: a registered font is looked up
 * from the catalog and is reused only if it still matches what is wanted, and a standard font is
 * otherwise added anew. The later tests give registry objects straight to the registry classes and
 * compare what was read with what is written back. Registry elements that cannot be used are no
 * entries, but the system-font array keeps them and writes them after its entries.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/FontRegistry.h"
#include "varn/io/File.h"

using namespace AdpTest;

namespace font_registry_test {

// A one-page file whose catalog carries extra entries, with more objects from 10 on.
std::string RegistryFile(const std::string& catalogEntries, const std::map<std::uint64_t, std::string>& more)
{
    // Objects 1 to 3 are the catalog, the page tree and the page, so the extra bodies must use
    // other numbers. The catalog entries are pasted in as raw PDF text.
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    for (const auto& [n, body] : more) pdf.Add(n, body);
    return pdf.Build();
}

// Lets a test decide which paths count as installed, whatever fonts the machine has. Paths are
// matched as exact strings.
class RegistryPaths final : public ADP::InstalledFontPaths {
public:
    std::set<std::wstring> paths;
    bool Contains(const std::wstring& path) const override { return paths.count(path) != 0; }
};

}  // namespace font_registry_test

using namespace font_registry_test;

// Covers both lives of an added font: a second request in the same document, and a request after
// the file has been saved and opened again.
TEST(FontRegistryTest, StandardFontAddedTwiceIsOneObjectReusedAfterReopening)
{
    Tavro::Test::TempDir dir;
    const std::string in = (dir / "in.pdf").string(), out = (dir / "out.pdf").string();
    ASSERT_TRUE(Tavro::Test::WriteFile(in, RegistryFile("", {})));
    // Initialize reports its problems as a returned list, so an empty one means that the library
    // is ready.
    ASSERT_TRUE(ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    // Kept outside the blocks because the object number from the first document is compared with
    // the one found in the second.
    COS::ObjID added;
    {
        ADP::Document doc(std::make_shared<IO::File>(Bast::U8ToU16(in), false, true), nullptr, 0, nullptr);
        const auto catalog = ADP::GetCatalog(doc);
        const auto first = ADP::UseStandardFont(doc, catalog, 4);
        const auto second = ADP::UseStandardFont(doc, catalog, 4);
        ASSERT_TRUE(first.IsIndirect());
        added = first.GetObjID();
        EXPECT_EQ(second.GetObjID(), added);
        EXPECT_EQ(first->BaseFont, "Helvetica");
        doc.SaveAs(Bast::U8ToU16(out), nullptr);
    }
    {
        ADP::Document doc(std::make_shared<IO::File>(Bast::U8ToU16(out), false, true), nullptr, 0, nullptr);
        const auto catalog = ADP::GetCatalog(doc);
        ASSERT_TRUE(catalog->corvStdFonts);
        const auto again = ADP::UseStandardFont(doc, catalog, 4);
        EXPECT_EQ(again.GetObjID(), added) << "found again after reopening";
        // This has to be tested before the next font is requested, since that one is not in the
        // registry yet and is added to the document.
        EXPECT_FALSE(doc.IsModified()) << "nothing added";
        const auto symbol = ADP::UseStandardFont(doc, catalog, 12);
        EXPECT_NE(symbol.GetObjID(), added);
        // The font of slot 12 is made without an encoding name, unlike the Helvetica fonts in
        // these tests, which name WinAnsiEncoding.
        EXPECT_EQ(symbol->Encoding, "");
    }
    // Called only after both blocks have ended, so that no document is still open at shutdown.
    ADP::UnInitialize();
}

TEST(FontRegistryTest, RegisteredFontOfAnotherKindIsNotReused)
{
    // Only TimesRoman leads to a fitting font. The others each differ in one way: Helvetica points
    // to a TrueType font, Courier has its own Differences, Symbol has a descriptor with an
    // embedded program, and CourierBold points to a font whose BaseFont is Helvetica. Of the five
    // system elements, the last two are malformed: one has four values instead of five, the other
    // an empty name.
    const std::string bytes = RegistryFile(
        "/CorvStdFonts << /Type /CorvStdFonts /TimesRoman 10 0 R /Helvetica 11 0 R /Courier 12 0 R /Symbol 13 0 R "
        "/CourierBold 15 0 R /Unknown 10 0 R >> "
        "/CorvSysFonts [[(DejaVuSans) (/fonts/d\xC3\xA9.ttf) false 16 0 R 7] [(DejaVuSans) (/fonts/e.ttf) false 17 0 R 0] "
        "[(DejaVuSans) (/fonts/n.ttf) false 16 0 R 0] [(Short) (/x) false 16 0 R] [() (/y) false 16 0 R 0]]",
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"},
         {11, "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
         {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [65 /B] >> >>"},
         {13, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 14 0 R >>"},
         {14, "<< /Type /FontDescriptor /FontName /Symbol /Flags 4 /FontFile 18 0 R >>"},
         {15, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
         {16, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans >>"},
         {17, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FontDescriptor 19 0 R >>"},
         {18, "<< /Length 0 >>\nstream\n\nendstream"},
         {19, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 18 0 R >>"}});
    ASSERT_TRUE(ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    {
        ADP::Document doc(std::make_shared<IO::ConstStringBuffer>(bytes), nullptr, 0, nullptr);
        const auto catalog = ADP::GetCatalog(doc);
        EXPECT_EQ(ADP::UseStandardFont(doc, catalog, 0).GetObjID(), COS::ObjID(10, 0)) << "the right font is reused";
        for (const std::size_t slot : {4u, 8u, 12u, 9u}) {
            const auto font = ADP::UseStandardFont(doc, catalog, slot);
            // The fixture's highest object number is 19, so a greater number proves that the font
            // was added and not taken from the file.
            EXPECT_GT(font.GetObjID().number, 19u) << "slot " << slot << ": a new font, not the registered one";
            EXPECT_EQ(font->BaseFont, ADP::standardFontSlots[slot].baseFont);
        }
        const auto& sys = catalog->corvSysFonts;
        ASSERT_TRUE(sys);
        ASSERT_EQ(sys->entries.size(), 3u) << "malformed elements are no entries";
        EXPECT_EQ(sys->entries[0].FilePath, L"/fonts/d\u00e9.ttf");
        EXPECT_EQ(sys->entries[0].Value, 7);
        // The subtype and base font together say what the registered font object must look like. A
        // matching path alone is not enough for reuse.
        ADP::FontExpectation expected;
        expected.subtype = ADP::FontSubtype::TrueType;
        expected.baseFont = "DejaVuSans";
        RegistryPaths installed;
        installed.paths = {L"/fonts/d\u00e9.ttf", L"/fonts/e.ttf"};
        // The lookup that succeeds: the path is installed, the flag false agrees with the entry,
        // and object 16 is a TrueType font of that name without a program. Each lookup below
        // breaks one of these conditions.
        EXPECT_EQ(ADP::FindSystemFont(catalog, L"/fonts/d\u00e9.ttf", false, expected, installed).GetObjID(),
                  COS::ObjID(16, 0));
        EXPECT_FALSE(ADP::FindSystemFont(catalog, L"/fonts/e.ttf", false, expected, installed))
            << "an embedded program where the entry says none";
        EXPECT_FALSE(ADP::FindSystemFont(catalog, L"/fonts/n.ttf", false, expected, installed))
            << "a path the installed list does not hold";
        expected.baseFont = "Other";
        EXPECT_FALSE(ADP::FindSystemFont(catalog, L"/fonts/d\u00e9.ttf", false, expected, installed));
        // Written back: the entries as read, the other elements after them.
        const COS::ObjectPtr written = sys->Serialize();
        // All five elements come back. The two malformed ones already stood last in the source, so
        // the order is unchanged here.
        EXPECT_EQ(ToText(*written), ToText(*Arr({Arr({Str("DejaVuSans"), Str("/fonts/d\xC3\xA9.ttf"), Bool(false), Ref(16), Num("7")}),
                                               Arr({Str("DejaVuSans"), Str("/fonts/e.ttf"), Bool(false), Ref(17), Num("0")}),
                                               Arr({Str("DejaVuSans"), Str("/fonts/n.ttf"), Bool(false), Ref(16), Num("0")}),
                                               Arr({Str("Short"), Str("/x"), Bool(false), Ref(16)}),
                                               Arr({Str(""), Str("/y"), Bool(false), Ref(16), Num("0")})})));
    }
    ADP::UnInitialize();
}

// Elements the system-font registry does not take (a number for the flag, a
// font given in place, a reference to no font) stay as read after the
// entries; an entry whose font was cleared is not written.
TEST(FontRegistryTest, SystemFontEntriesNeedAFlagAndAReferencedFont)
{
    // Only the first element has both a real boolean and a reference to a font. The second gives 1
    // as its flag, the third holds its font in place, and the fourth refers to a font descriptor.
    TextStore doc({{1, "[ [(A) (/a.ttf) true 5 0 R 0] [(D) (/d.ttf) 1 5 0 R 0] "
                       "[(E) (/e.ttf) false << /Type /Font /Subtype /TrueType >> 0] [(F) (/f.ttf) false 6 0 R 0] ]"},
                   {5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>"},
                   {6, "<< /Type /FontDescriptor /FontName /F >>"}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Array_CorvSysFonts registry(doc, source);
    ASSERT_EQ(registry.entries.size(), 1u);
    EXPECT_TRUE(registry.entries[0].Embedded);
    COS::ObjectPtr out;
    registry.SaveSerialize(out);
    // The one entry already stood first, so writing entries before the other elements gives the
    // source text again.
    EXPECT_EQ(ToText(*out), ToText(*source));
    registry.entries[0].Font.Reset();
    registry.SaveSerialize(out);
    // The cleared entry disappears as a whole and is not written with a gap, which leaves the
    // three elements that were never entries, with D in front.
    ASSERT_EQ(out->GetArray().Count(), 3u);
    EXPECT_EQ(out->GetArray().Get(0)->GetArray().Get(0)->Text(), "D");
}

// The standard-font registry must say what it is; it keeps the slots it
// knows, each font where the file has it.
TEST(FontRegistryTest, StandardFontRegistryNeedsItsType)
{
    TextStore doc({{1, "<< /Helvetica 5 0 R >>"},
                   {2, "<< /Type /Catalog /Helvetica 5 0 R >>"},
                   {3, "<< /Type /CorvStdFonts /Helvetica 5 0 R /Bogus 5 0 R >>"},
                   {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
    // The two failures have different codes: a dictionary without Type is reported as damaged, one
    // with another Type as a syntax error.
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_CorvStdFonts(doc, doc.Get(1)); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_CorvStdFonts(doc, doc.Get(2)); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_FALSE(ADP::Dictionary_CorvStdFonts::Accepts(*doc.Get(1), false)) << "given in place: no registry";
    ADP::Dictionary_CorvStdFonts fonts(doc, doc.Get(3));
    // Walks all the slots, so the unknown key Bogus would be noticed if it filled one. Only slot
    // 4, Helvetica, may hold a font.
    for (std::size_t slot = 0; slot < ADP::kStandardFontSlots; ++slot)
        EXPECT_EQ(static_cast<bool>(fonts.Slot(slot)), slot == 4) << slot;
    EXPECT_EQ(fonts.Slot(4).GetObjID().number, 5u);
    // An index past the last slot raises and does not return an empty handle, which would look
    // like a slot without a font.
    EXPECT_EQ(CodeOf([&] { fonts.Slot(14); }), "Varn::ERR_WRONG_PARAM");
}

// A system-font entry's path is UTF-8 in the file and comes back as the same
// text; its number is kept as read.
TEST(FontRegistryTest, SystemFontPathsAndNumbersComeBackAsRead)
{
    TextStore doc({{1, "[ [(DejaVu Sans) (/fonts/\xC3\x84rger \xE2\x82\xAC.ttf) false 5 0 R 7] ]"},
                   {5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans >>"}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Array_CorvSysFonts registry(doc, source);
    ASSERT_EQ(registry.entries.size(), 1u);
    const ADP::SysFontEntry& entry = registry.entries[0];
    EXPECT_EQ(entry.FontName, "DejaVu Sans");
    // Two bytes of the file become U+00C4 and three become U+20AC, so the text is decoded as UTF-8
    // and not widened byte by byte.
    EXPECT_EQ(entry.FilePath, L"/fonts/\u00c4rger \u20ac.ttf");
    EXPECT_FALSE(entry.Embedded);
    EXPECT_EQ(entry.Value, 7);
    COS::ObjectPtr out;
    registry.SaveSerialize(out);
    // Comparing with the source shows that the path is encoded back to the same bytes and that the
    // 7 is kept.
    EXPECT_EQ(ToText(*out), ToText(*source));
    // Read again, the written array gives the same entry.
    ADP::Array_CorvSysFonts again(doc, out);
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0].FilePath, entry.FilePath);
    EXPECT_EQ(again.entries[0].Value, 7);
}

// An element whose path is no UTF-8 or whose number is out of range is no
// entry and stays as read; it costs the registry none of its other entries,
// whose paths in any script come back as the same text.
TEST(FontRegistryTest, MalformedSystemFontElementsCostNoOtherEntry)
{
    // The first path contains the byte FF, which UTF-8 never uses. The second element's number has
    // twenty digits and is larger than any 64-bit integer. The third is valid and mixes scripts
    // whose characters take from one to four bytes.
    TextStore doc({{1, "[ [(Bad) (/f/\xFF\xFE.ttf) false 5 0 R 0] [(Big) (/f/b.ttf) false 5 0 R 99999999999999999999] "
                       "[(Noto Sans) (/f/\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82 \xE5\xAD\x97\xE4\xBD\x93 "
                       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80.ttf) true 5 0 R 3] ]"},
                   {5, "<< /Type /Font /Subtype /TrueType /BaseFont /NotoSans >>"}});
    const COS::ObjectPtr source = doc.Get(1);
    // Held by pointer so that the registry can be built inside the lambda that catches errors and
    // still be used after it.
    std::unique_ptr<ADP::Array_CorvSysFonts> registry;
    ASSERT_EQ(CodeOf([&] { registry = std::make_unique<ADP::Array_CorvSysFonts>(doc, source); }), "none");
    ASSERT_EQ(registry->entries.size(), 1u);
    EXPECT_EQ(registry->entries[0].FontName, "Noto Sans");
    EXPECT_EQ(registry->entries[0].FilePath,
              L"/f/\u0448\u0440\u0438\u0444\u0442 \u5b57\u4f53 \u05e9\u05dc\u05d5\u05dd \U0001F600.ttf");
    EXPECT_EQ(registry->entries[0].Value, 3);
    COS::ObjectPtr out;
    registry->SaveSerialize(out);
    ASSERT_EQ(out->GetArray().Count(), 3u);
    // The valid element moves from index 2 to the front, and the two malformed ones follow in
    // their old order. This is the case where writing back changes the order of the array.
    EXPECT_EQ(ToText(*out->GetArray().Get(0)), ToText(*source->GetArray().Get(2)));
    EXPECT_EQ(ToText(*out->GetArray().Get(1)), ToText(*source->GetArray().Get(0)));
    EXPECT_EQ(ToText(*out->GetArray().Get(2)), ToText(*source->GetArray().Get(1)));
}
