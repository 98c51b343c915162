/*
 * Checks how a document lists its fonts, adds standard and system fonts through the two registries
 * in its catalog, and stores images. Most tests open a PDF made in memory, hold the document lock,
 * make their calls and compare object numbers or typed fields, several of them after saving and
 * opening the result again. Tests on real font files depend on what the machine has installed and
 * skip when the files are missing. Refused calls are checked for side effects too: object count,
 * registry and modified flag have to stay as they were.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FontRegistry.h"
#include "varn/dal/Font.h"
#include "varn/dal/Image.h"
#include "varn/dal/SystemFont.h"
#include "varn/dal/helpers/FreeType.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
namespace fs = std::filesystem;

class DalDocumentFonts : public DalFixture {};

// The object numbers of the fonts, in order.
std::vector<std::uint64_t> DocFontsNumbers(const std::vector<std::shared_ptr<DAL::Font>>& fonts)
{
    std::vector<std::uint64_t> out;
    // Comparing object numbers shows both the order of the list and whether a font was listed
    // twice.
    for (const auto& f : fonts) out.push_back(f->GetFont().GetObjID().number);
    return out;
}

std::string DocFontsFont(const std::string& base) { return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base + " >>"; }

std::string DocFontsForm(const std::string& resources)
{
    return StreamObject("", " /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources " + resources);
}

// A file of installed fonts, when the machine has it.
std::optional<std::string> DocFontsFile(const std::string& path)
{
    // The error_code overload keeps an unreadable path from throwing, so it counts as a missing
    // file.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return Tavro::Test::ReadFile(path);
}

const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const std::string kNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const std::string kNimbusPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

std::string OnePage(const std::string& catalogExtra = "")
{
    return BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}});
}

// ---------------------------------------------------------------- listing

TEST_F(DalDocumentFonts, ListsPageFormInheritedAndRegisteredFontsOnce)
{
    // Page 3: its own resources with an indirect and a direct font and a
    // form; the form names a second form that names the first again (a
    // cycle) and a damaged object. Page 4 inherits the node's resources,
    // which share the form. The registries add one font each, one of them
    // listed already.
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /CorvStdFonts << /Type /CorvStdFonts /Helvetica 14 0 R /Courier 10 0 R >> "
            "/CorvSysFonts [[(Some Font) (/no/such.ttf) false 15 0 R 0]] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F 12 0 R >> /XObject << /X 20 0 R >> >> >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /A 10 0 R /B << /Type /Font /Subtype /Type1 "
            "/BaseFont /Direct >> >> /XObject << /X 20 0 R >> >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
        {10, DocFontsFont("Courier")},
        {11, DocFontsFont("Times-Roman")},
        {12, DocFontsFont("Symbol")},
        {13, DocFontsFont("Inner")},
        {14, DocFontsFont("Helvetica")},
        {15, "<< /Type /Font /Subtype /TrueType /BaseFont /SomeFont >>"},
        {20, DocFontsForm("<< /Font << /A 10 0 R /T 11 0 R >> /XObject << /Y 21 0 R /Z 22 0 R >> >>")},
        {21, DocFontsForm("<< /Font << /I 13 0 R >> /XObject << /Back 20 0 R >> >>")},
        {22, StreamObject("", " /Type /XObject /Subtype /Form /Resources 23 0 R")},
        {23, "(not a dictionary)"},
    }));
    // The expected order follows the walk. Page 3 gives 10, its form 20 adds 11, and the nested
    // form 21 adds 13. Page 4 adds 12 from the inherited resources, and its form 20 brings nothing
    // new. The registries come last with 14 and 15, as 10 is already listed. The font /B is a
    // direct dictionary without an object number and is left out.
    auto lock = doc.Lock();
    std::vector<std::shared_ptr<DAL::Font>> fonts;
    Bast::Errors problems;
    doc.GetDocumentFonts(fonts, &problems);
    EXPECT_EQ(DocFontsNumbers(fonts), (std::vector<std::uint64_t>{10, 11, 13, 12, 14, 15}));
    // The damaged form is reported in the problems list while the walk goes on, so one bad form
    // does not cost the other fonts.
    EXPECT_FALSE(problems.empty()) << "the form whose resources cannot be read";
    ASSERT_EQ(fonts.size(), 6u);
    EXPECT_EQ(fonts[1]->GetName(), "Times-Roman");
    // A font found in the file does not count as standard, even when its name is Courier.
    EXPECT_FALSE(fonts[0]->IsStandard());
    // Without a problems list the listing is the same.
    std::vector<std::shared_ptr<DAL::Font>> again{fonts[0]};
    // The vector already holds one font, so equal results also show that the call clears it first.
    doc.GetDocumentFonts(again);
    EXPECT_EQ(DocFontsNumbers(again), DocFontsNumbers(fonts));
}

TEST_F(DalDocumentFonts, FormChainsStopAtTheDepthCap)
{
    // Each form names one font and the next form: far deeper than the cap.
    constexpr std::uint64_t kForms = 600;
    // Object numbers encode the position in the chain: form i is object 1000 + i and its font 5000
    // + i.
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 1000 0 R >> >> >>"},
    };
    // The last form, object 1599, names object 1600, which does not exist. The depth cap has to
    // stop the walk before that reference is reached.
    for (std::uint64_t i = 0; i < kForms; ++i) {
        objects[1000 + i] = DocFontsForm("<< /Font << /F " + std::to_string(5000 + i) + " 0 R >> /XObject << /X " +
                                         std::to_string(1001 + i) + " 0 R >> >>");
        objects[5000 + i] = DocFontsFont("F" + std::to_string(i));
    }
    DAL::Document& doc = Open(BuildPdf(objects));
    auto lock = doc.Lock();
    std::vector<std::shared_ptr<DAL::Font>> fonts;
    Bast::Errors problems;
    doc.GetDocumentFonts(fonts, &problems);
    // Each level contributes exactly one font, so the number of fonts equals the number of levels
    // visited. The check means something only while the cap is below the 600 forms built here.
    EXPECT_EQ(fonts.size(), DAL::ResourceFonts::kMaxFormDepth);
    ASSERT_FALSE(problems.empty());
    // Reaching the cap is reported as a problem and not raised, and the fonts found up to that
    // depth are kept.
    EXPECT_EQ(problems.LastCode(), "Varn::ERR_PDF_STRUCTURE");
}

// ---------------------------------------------------------------- DAL::Font

TEST_F(DalDocumentFonts, FontObjectsRefuseWhatIsNoDocumentFont)
{
    DAL::Document& doc = Open(OnePage());
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    // The second argument asks for a direct font, which has no object number. DAL::Font refuses
    // it, as it refuses an empty handle or a missing core.
    const DAL::FontHandle direct = core->CreateStdFontADP(4, true);
    EXPECT_EQ(CodeOf([&] { DAL::Font(nullptr, core->CreateStdFontADP(4, false)); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Font(core, DAL::FontHandle()); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Font(core, direct); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Font(nullptr, 4); }), kWrongParam);

    // This constructor takes the number of a standard font, 4 being Helvetica, and needs no font
    // object in the document.
    const DAL::Font helvetica(core, 4);
    EXPECT_TRUE(helvetica.IsStandard());
    EXPECT_EQ(helvetica.GetName(), "Helvetica");
    DAL::FontBox box;
    helvetica.GetBoundingBox(box);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_GT(box.y1, 0.5);
    EXPECT_LT(box.y0, 0);
    // An unknown number is accepted by the constructor and yields an empty name. The error appears
    // only when the metrics are needed.
    EXPECT_EQ(DAL::Font(core, 99).GetName(), "");
    EXPECT_EQ(CodeOf([&] { DAL::Font(core, 99).GetBoundingBox(box); }), kWrongParam);
    // With false the new font is an indirect object, which is the form DAL::Font accepts.
    const DAL::Font added(core, core->CreateStdFontADP(8, false));
    EXPECT_EQ(added.GetName(), "Courier");
}

// ---------------------------------------------------------------- standard fonts

TEST_F(DalDocumentFonts, StandardFontsFillTheirSlotsOnce)
{
    DAL::Document& doc = Open(OnePage());
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    struct Case {
        int id;
        const char* baseFont;
        const char* encoding;
    };
    // Symbol and ZapfDingbats carry their own built-in encoding, so their fonts get no Encoding
    // entry, while the text fonts get WinAnsiEncoding.
    for (const Case& c : {Case{4, "Helvetica", "WinAnsiEncoding"}, Case{0, "Times-Roman", "WinAnsiEncoding"},
                          Case{12, "Symbol", ""}, Case{13, "ZapfDingbats", ""}}) {
        const auto font = core->AddStdFontResADP(c.id);
        ASSERT_TRUE(font.IsIndirect()) << c.id;
        EXPECT_EQ(font->Subtype, ADP::FontSubtype::Type1);
        EXPECT_EQ(font->BaseFont, c.baseFont);
        EXPECT_EQ(font->Encoding, c.encoding);
        // The catalog slot works as a cache: a second request returns the font held there and
        // creates no new object.
        EXPECT_EQ(core->AddStdFontResADP(c.id), font) << "reused";
        EXPECT_EQ(core->GetCatalog()->corvStdFonts->Slot(std::size_t(c.id)), font);
    }
    // Valid numbers run from 0 to 13, and these two lie just outside on either side.
    for (const int id : {14, -1})
        EXPECT_EQ(CodeOf([&] { core->AddStdFontResADP(id); }), kWrongParam) << id;
}

TEST_F(DalDocumentFonts, UndoOfAFilledSlotLeavesNoSlotOnAFreedFont)
{
    // The registry exists (a direct dictionary of the catalog) before the
    // snapshot: filling a slot must back the catalog up first.
    DAL::Document& doc = Open(
        BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R /CorvStdFonts << /Type /CorvStdFonts /TimesRoman 10 0 R >> >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                  {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"}}));
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    doc.TakeSnapshot();
    // The fill comes after the snapshot, so the undo below removes the new font object. The slot
    // has to go with it, or it would name an object that no longer exists.
    const auto added = core->AddStdFontResADP(4);
    ASSERT_TRUE(core->GetCatalog()->corvStdFonts->Helvetica);
    doc.Undo(false);
    const auto& registry = core->GetCatalog()->corvStdFonts;
    ASSERT_TRUE(registry);
    EXPECT_FALSE(registry->Helvetica) << "the slot went with the font";
    // The slot that was filled in the file survives the undo, so just the change made after the
    // snapshot is rolled back.
    EXPECT_EQ(registry->TimesRoman.GetObjID().number, 10u);
    // Saved and opened again, every slot names a font.
    std::string saved;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    DAL::Document& reopened = Open(saved);
    // Standard font 0 is Times-Roman. Its slot was written to the file, so object 10 is found
    // again and no second font is made.
    EXPECT_EQ(reopened.GetCore()->AddStdFontResADP(0).GetObjID().number, 10u);
    EXPECT_FALSE(reopened.GetCore()->GetCatalog()->corvStdFonts->Helvetica);
}

// ---------------------------------------------------------------- Type 1 programs

TEST(DalType1Program, SplitsPfbAndPfaForms)
{
    // A Type 1 font program ends in 512 zeros and the word cleartomark. The zeros are split over
    // two lines, so the splitter has to skip line breaks when it counts them.
    const std::string zeros(512, '0');
    const std::string trailer = "\n" + zeros.substr(0, 256) + "\n" + zeros.substr(256) + "\ncleartomark\n";
    // A PFB segment starts with the byte 0x80, a type and a four-byte length, lowest byte first:
    // 300 bytes are written as 2C 01 00 00. Type 1 holds text, type 2 binary data, and 80 03 ends
    // the file.
    auto segment = [](int type, const std::string& data) {
        std::string s{'\x80', char(type)};
        for (int i = 0; i < 4; ++i) s += char((data.size() >> (8 * i)) & 0xFF);
        return s + data;
    };
    // The carriage return after eexec belongs to the clear part, so length1 counts it: 22 bytes
    // for the first line and 18 for the second make 40.
    const std::string clear = "%!PS-AdobeFont-1.0: X\ncurrentfile eexec\r";
    const std::string binary = "\xA1\x02\x30\x30\xFF";  // ends in bytes that read as zeros
    struct Case {
        const char* what;
        std::string file;
        bool ok;
        std::string data;
        std::size_t length1, length2, length3;
    };
    // The accepted forms of the font lead to the same joined data. In the hex form, blanks and
    // line breaks are skipped and both letter cases decode, so "A102 30\n30ff" gives the five
    // binary bytes again. A missing trailer is allowed and gives length3 = 0, but a missing eexec
    // or binary part is not. The short segment announces 40 bytes while 4 follow its 6-byte
    // header.
    const std::vector<Case> cases = {
        {"pfb", segment(1, clear) + segment(2, binary) + segment(1, trailer) + "\x80\x03", true,
         clear + binary + trailer, clear.size(), binary.size(), trailer.size()},
        {"binary pfa", clear + binary + trailer, true, clear + binary + trailer, clear.size(), binary.size(),
         trailer.size()},
        {"hex pfa", clear + "A102 30\n30ff" + trailer, true, clear + binary + trailer, clear.size(), binary.size(),
         trailer.size()},
        {"no trailer", clear + binary, true, clear + binary, clear.size(), binary.size(), 0},
        {"no eexec", "%!PS-AdobeFont-1.0: X\n" + binary + trailer, false, "", 0, 0, 0},
        {"short pfb segment", segment(1, clear).substr(0, 10), false, "", 0, 0, 0},
        {"pfb without binary", segment(1, clear) + "\x80\x03", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        DAL::Detail::Type1Program out;
        ASSERT_EQ(DAL::Detail::SplitType1Program(c.file, out), c.ok) << c.what;
        // The output is not examined for a refused file, so its state after a failure is left
        // open.
        if (!c.ok) continue;
        EXPECT_EQ(out.data, c.data) << c.what;
        EXPECT_EQ(out.length1, c.length1) << c.what;
        EXPECT_EQ(out.length2, c.length2) << c.what;
        EXPECT_EQ(out.length3, c.length3) << c.what;
    }
}

// ---------------------------------------------------------------- system fonts

// A collection of two faces over one TrueType file (both name its tables).
std::string DocFontsCollection(std::string ttf)
{
    // The header takes 20 bytes: tag, version and face count at 4 bytes each, then two 4-byte face
    // offsets.
    constexpr std::uint32_t kHeader = 20;
    // TrueType numbers are stored highest byte first. The casts to uint8_t are needed because a
    // signed char above 0x7F would otherwise spread its sign bits over the higher bytes.
    auto get32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(ttf[at])) << 24 | std::uint32_t(std::uint8_t(ttf[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(ttf[at + 2])) << 8 | std::uint32_t(std::uint8_t(ttf[at + 3]));
    };
    auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
    };
    // The table count is the 16-bit number at bytes 4 and 5. The table records start at byte 12
    // and take 16 bytes each, with the table's offset at byte 8 of its record, so the first offset
    // is at byte 20.
    const std::size_t tables = (std::uint8_t(ttf[4]) << 8) | std::uint8_t(ttf[5]);
    // Table offsets count from the start of the file. Putting the header in front moves the tables
    // by 20 bytes, so each offset grows by the same amount, and this must happen before the two
    // parts are joined.
    for (std::size_t i = 0; i < tables; ++i) put32(ttf, 12 + 16 * i + 8, get32(12 + 16 * i + 8) + kHeader);
    std::string header = "ttcf" + std::string(16, '\0');
    put32(header, 4, 0x00010000);
    put32(header, 8, 2);
    // Both faces point at the same font directly behind the header, which is enough to make the
    // file a collection.
    put32(header, 12, kHeader);
    put32(header, 16, kHeader);
    return header + ttf;
}

// The CFF table of an OpenType file as a bare CFF program (empty when it has none).
std::string DocFontsCffTable(const std::string& path)
{
    auto library = std::make_shared<Corvane::Varn::FreeType::Library>();
    const Corvane::Varn::FreeType::Face face(library, Bast::U8ToU16(path));
    // The first call passes no buffer and just fetches the table's length; the second fills a
    // string of that size. A font without the table gives an empty string.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face.Handle(), TTAG_CFF, 0, nullptr, &length) != 0) return {};
    std::string table(length, '\0');
    if (FT_Load_Sfnt_Table(face.Handle(), TTAG_CFF, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0) return {};
    return table;
}

TEST_F(DalDocumentFonts, SystemFontsEmbedByTheirFormat)
{
    Tavro::Test::TempDir dir;
    // No installed package is expected to hold a bare CFF file, so one is cut out of the OpenType
    // font. Without that font the file is not written, and its row is skipped like any other
    // missing font.
    const std::string bareCff = (dir / "NimbusSans-Regular.cff").string();
    if (DocFontsFile(kNimbusOtf)) {
        ASSERT_TRUE(Tavro::Test::WriteFile(bareCff, DocFontsCffTable(kNimbusOtf)));
    }
    struct Case {
        std::string path;
        const char* baseFont;
        ADP::FontSubtype subtype;
        const char* key;       // the descriptor's program key
        const char* subtypeName;  // FontFile3's Subtype
        // True when the stored program must equal the file byte for byte. The Type 1 files are
        // split and joined again on the way in, so for them the three lengths are checked instead.
        bool wholeFile;
        // True when adding the program must raise the document to version 1.6, which happens for
        // the OpenType form alone.
        bool version16;
    };
    const std::vector<Case> cases = {
        {kLiberation, "LiberationSans", ADP::FontSubtype::TrueType, "FontFile2", "", true, false},
        {kNimbusOtf, "NimbusSans-Regular", ADP::FontSubtype::Type1, "FontFile3", "OpenType", true, true},
        {kNimbusT1, "NimbusSans-Regular", ADP::FontSubtype::Type1, "FontFile", "", false, false},
        {kNimbusPfb, "NimbusSans-Regular", ADP::FontSubtype::Type1, "FontFile", "", false, false},
        {bareCff, "NimbusSans-Regular", ADP::FontSubtype::Type1, "FontFile3", "Type1C", true, false},
    };
    // Counts the rows that really ran, so a machine without any of the fonts reports a skip and
    // not an empty success.
    std::size_t tried = 0;
    for (const Case& c : cases) {
        const auto bytes = DocFontsFile(c.path);
        if (!bytes) continue;
        ++tried;
        // A version 1.4 file: the OpenType program raises it.
        DAL::Document& doc = Open(OnePage());
        auto lock = doc.Lock();
        const auto core = doc.GetCore();
        // The first argument is the name kept in the registry. The font's BaseFont comes from the
        // file itself, so the two differ here.
        const auto font = core->AddSysFontResADP("Installed Name", Bast::U8ToU16(c.path), true);
        ASSERT_TRUE(font.IsIndirect()) << c.path;
        EXPECT_EQ(font->Subtype, c.subtype) << c.path;
        EXPECT_EQ(font->BaseFont, c.baseFont) << c.path;
        EXPECT_EQ(font->Encoding, "WinAnsiEncoding");
        // Helvetica's metrics (both families are metric-compatible with it):
        // codes through WinAnsiEncoding, 0 only without a glyph.
        ASSERT_EQ(font->Widths.size(), 256u) << c.path;
        // The widths cover all 256 codes from 0, so a code can be used directly as the index into
        // Widths.
        EXPECT_EQ(font->FirstChar, 0);
        EXPECT_EQ(font->LastChar, 255);
        EXPECT_EQ(font->Widths[0], 0) << c.path;
        EXPECT_EQ(font->Widths[' '], 278) << c.path;
        EXPECT_EQ(font->Widths['A'], 667) << c.path;
        EXPECT_EQ(font->Widths['m'], 833) << c.path;
        EXPECT_EQ(font->Widths[0x80], 556) << c.path << ": the Euro sign";
        EXPECT_EQ(font->Widths[0xE9], 556) << c.path << ": eacute";
        const auto& d = font->FontDescriptor;
        ASSERT_TRUE(d.IsIndirect());
        EXPECT_EQ(d->FontName, c.baseFont);
        EXPECT_EQ(d->Flags & 0x20, 0x20);
        ASSERT_TRUE(d->CapHeight && d->StemV && d->Ascent && d->Descent && d->FontBBox && d->ItalicAngle);
        // The cap height may lie between 680 and 740, since the families agree in their widths but
        // not exactly in their heights.
        EXPECT_NEAR(d->CapHeight->GetValue(), 710, 30) << c.path;
        EXPECT_GT(d->StemV->GetValue(), 50) << c.path;
        // Depths below the baseline are negative, so a positive descent would mean that the sign
        // was lost.
        EXPECT_LT(d->Descent->GetValue(), 0) << c.path;
        // The key is made a std::string because == on two C strings would compare pointers and not
        // text.
        const std::string key = c.key;
        const auto program = key == "FontFile2" ? d->FontFile2 : key == "FontFile3" ? d->FontFile3 : d->FontFile;
        ASSERT_TRUE(program.IsIndirect()) << c.path;
        const std::string& data = program->GetData();
        if (c.wholeFile) {
            EXPECT_TRUE(data == *bytes) << c.path;
        }
        if (key == "FontFile2") {
            EXPECT_EQ(program->Length1->value, std::int64_t(bytes->size()));
        }
        if (*c.subtypeName) {
            EXPECT_EQ(program->Subtype->value, c.subtypeName);
        }
        if (key == "FontFile") {
            // The three lengths stand for the clear text, the encrypted part and the trailer. They
            // have to add up to the whole stream, or a reader would split the program in the wrong
            // places.
            const std::int64_t l1 = program->Length1->value, l2 = program->Length2->value, l3 = program->Length3->value;
            EXPECT_EQ(std::size_t(l1 + l2 + l3), data.size()) << c.path;
            // The word eexec has five letters and one line-end byte follows it, so it starts 6
            // bytes before the end of the clear text. With 40 bytes of clear text it would start
            // at 34.
            EXPECT_EQ(data.rfind("eexec", std::size_t(l1)), std::size_t(l1) - 6) << c.path << ": clear text ends after eexec";
            // The data begins with the text itself, so the PFB segment headers are gone from the
            // stored program.
            EXPECT_EQ(data.compare(0, 2, "%!"), 0);
            EXPECT_NE(data.find("cleartomark", std::size_t(l1 + l2)), std::string::npos);
        }
        const auto& version = core->GetCatalog()->version;
        // Compared in both directions: the version must be raised for the OpenType program and
        // must not read 1.6 for the others.
        EXPECT_EQ(version && version->value == "1.6", c.version16) << c.path;
        const auto& registry = core->GetCatalog()->corvSysFonts;
        ASSERT_TRUE(registry);
        ASSERT_EQ(registry->entries.size(), 1u);
        EXPECT_EQ(registry->entries[0].FontName, "Installed Name");
        EXPECT_EQ(registry->entries[0].FilePath, Bast::U8ToU16(c.path));
        EXPECT_TRUE(registry->entries[0].Embedded);
        EXPECT_EQ(registry->entries[0].Font, font);
        // Not embedded: the same font without a program.
        const auto plain = core->AddSysFontResADP("Installed Name", Bast::U8ToU16(c.path), false);
        EXPECT_NE(plain, font);
        EXPECT_FALSE(plain->FontDescriptor->HasFontFile());
        EXPECT_EQ(plain->Widths, font->Widths);
        // Saved, the widths come with both codes (0 and 255, the keys' defaults).
        const auto id = font.GetObjID();
        std::string saved;
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
        DAL::Document& reopened = Open(saved);
        // The raw dictionary is read here. A missing key would not show in the typed font, where
        // the defaults have the same values.
        const auto written = reopened.GetCore()->GetStore().GetCOSObject(id);
        const auto first = written->GetDictionary().Get("FirstChar"), last = written->GetDictionary().Get("LastChar");
        ASSERT_TRUE(first && last) << c.path;
        EXPECT_EQ(first->ToInt(), 0);
        EXPECT_EQ(last->ToInt(), 255);
    }
    if (tried == 0) GTEST_SKIP() << "no Liberation or URW base 35 fonts installed";
}

TEST_F(DalDocumentFonts, UnusableFontFilesChangeNothing)
{
    // The collection is built from this file, so the whole test depends on it.
    const auto ttf = DocFontsFile(kLiberation);
    if (!ttf) GTEST_SKIP() << kLiberation << " missing";
    Tavro::Test::TempDir dir;
    // A BDF font with a single 8 by 8 bitmap glyph. It can be opened as a font but has no outlines
    // to embed.
    const std::string bitmap =
        "STARTFONT 2.1\nFONT -x-y-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
        "FONTBOUNDINGBOX 8 8 0 0\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
        "BITMAP\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\nENDFONT\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string code;
    };
    // The damaged Type 1 file has the opening %! but no eexec. An empty bytes field means that the
    // file is not written, so the last row names a path that does not exist.
    const std::vector<Case> cases = {
        {"two.ttc", DocFontsCollection(*ttf), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION"},
        {"bitmap.bdf", bitmap, "Varn::ERR_UNKNOWN"},
        {"damaged.t1", "%!PS-AdobeFont-1.0: X\n/FontName /X def\n", "Varn::ERR_UNKNOWN"},
        {"missing.ttf", "", kWrongParam},
    };
    DAL::Document& doc = Open(OnePage());
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    // The rows share one document, so an object left behind by any of them would show up in the
    // count at the end.
    const std::size_t objects = core->GetStore().GetObjectCount();
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        if (!c.bytes.empty()) {
            ASSERT_TRUE(Tavro::Test::WriteFile(path, c.bytes));
        }
        EXPECT_EQ(CodeOf([&] { core->AddSysFontResADP("X", Bast::U8ToU16(path.string()), true); }), c.code) << c.name;
    }
    // The font file is good here, so the empty name alone causes the refusal.
    EXPECT_EQ(CodeOf([&] { core->AddSysFontResADP("", Bast::U8ToU16(kLiberation), true); }), kWrongParam);
    EXPECT_EQ(core->GetStore().GetObjectCount(), objects) << "nothing registered";
    EXPECT_FALSE(core->GetCatalog()->corvSysFonts);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DalDocumentFonts, FacesWithoutXOrLTakeTheirMetricsElsewhere)
{
    // A CJK font without Latin letters: no X for the cap height, no l for
    // the stem; codes without a glyph get width 0.
    const std::string path = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
    if (!DocFontsFile(path)) GTEST_SKIP() << path << " missing";
    DAL::Document& doc = Open(OnePage());
    auto lock = doc.Lock();
    // Not embedded: the widths and the descriptor still have to be worked out from the face.
    const auto font = doc.GetCore()->AddSysFontResADP("Droid Sans Fallback", Bast::U8ToU16(path), false);
    const auto& d = font->FontDescriptor;
    ASSERT_TRUE(d->CapHeight && d->StemV && d->Ascent);
    EXPECT_GT(d->CapHeight->GetValue(), 0);
    // With no X to measure, the cap height is taken from elsewhere. It still has to be positive
    // and must not rise above the ascent.
    EXPECT_LE(d->CapHeight->GetValue(), d->Ascent->GetValue());
    EXPECT_GT(d->StemV->GetValue(), 0);
    // The space has a glyph in this font while X and l have none. This shows that a width of 0
    // marks a missing glyph and is not given to the whole Latin range.
    EXPECT_GT(font->Widths[' '], 0);
    EXPECT_EQ(font->Widths['X'], 0);
    EXPECT_EQ(font->Widths['l'], 0);
}

TEST_F(DalDocumentFonts, InstalledFontsAreReusedOnlyWhenTheRegistryHoldsTheirFont)
{
    // This document serves only to ask for the installed fonts, since the path is needed before
    // the real test file can be built.
    DAL::Document& probe = Open(OnePage());
    std::vector<DAL::SystemFont> installed;
    probe.GetSystemFonts(installed);
    // Having the file on disk is not enough here: the font must appear in the list of installed
    // fonts, because AddSystemFont accepts only those.
    auto it = std::find_if(installed.begin(), installed.end(),
                           [](const DAL::SystemFont& f) { return f.path == Bast::U8ToU16(kLiberation); });
    if (it == installed.end()) GTEST_SKIP() << kLiberation << " is not installed";
    const std::wstring path = it->path;
    const std::string path8 = Bast::U16ToU8(path);

    // The registry names the installed file with a font that is another
    // one, and a file that is not installed (never opened).
    DAL::Document& doc = Open(BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /CorvSysFonts [[(Liberation Sans) (" + path8 + ") false 10 0 R 0] "
            "[(Other) (/tmp/not-installed.ttf) false 11 0 R 0]] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {10, "<< /Type /Font /Subtype /TrueType /BaseFont /SomethingElse /Encoding /WinAnsiEncoding >>"},
        {11, "<< /Type /Font /Subtype /TrueType /BaseFont /Other /Encoding /WinAnsiEncoding >>"},
    }));
    auto lock = doc.Lock();
    std::wstring data;
    // The registry names this path with a font, yet the call refuses it, and the error carries the
    // path as its data.
    EXPECT_EQ(CodeOf([&] { doc.AddSystemFont(L"/tmp/not-installed.ttf", false); }, &data),
              "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(data, L"/tmp/not-installed.ttf");
    // Registry entry 0 has the right path, but its font is called SomethingElse and the file's is
    // LiberationSans. A match on the path alone would hand back object 10, the wrong font.
    const auto first = doc.AddSystemFont(path, false);
    EXPECT_NE(first->GetFont().GetObjID().number, 10u) << "the registered font is another font";
    EXPECT_EQ(first->GetName(), "LiberationSans");
    // Path and embedding flag together decide about reuse: the same pair returns the same font,
    // and the other flag gives a font of its own.
    EXPECT_EQ(doc.AddSystemFont(path, false)->GetFont(), first->GetFont());
    const auto embedded = doc.AddSystemFont(path, true);
    EXPECT_NE(embedded->GetFont(), first->GetFont());
    EXPECT_EQ(doc.AddSystemFont(path, true)->GetFont(), embedded->GetFont());
    const auto& entries = doc.GetCore()->GetCatalog()->corvSysFonts->entries;
    // Two entries come from the file and two were added, one for each embedding flag. The repeated
    // calls added none.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].FontName, it->name);

    // Saved and opened again, the same objects are found.
    std::string saved;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    DAL::Document& reopened = Open(saved);
    auto relock = reopened.Lock();
    // After reopening, both variants are recognised from the saved registry. That no font was
    // added again also shows in the document staying unmodified.
    EXPECT_EQ(reopened.AddSystemFont(path, false)->GetFont().GetObjID(), first->GetFont().GetObjID());
    EXPECT_EQ(reopened.AddSystemFont(path, true)->GetFont().GetObjID(), embedded->GetFont().GetObjID());
    EXPECT_FALSE(reopened.IsModified());
}

// ---------------------------------------------------------------- images

TEST_F(DalDocumentFonts, ImagesStoreTheirRowsWithoutPadding)
{
    DAL::Document& doc = Open(OnePage());
    auto lock = doc.Lock();
    // 10 RGB pixels a row at 8 bits, rows 32 bytes apart: rows of 30 bytes.
    std::vector<std::uint8_t> rgb(32 * 4 + 30);
    // The last row has no padding, so the buffer holds 4 * 32 + 30 = 158 bytes. Sample bytes equal
    // their index and padding bytes are 0xEE, so a padding byte that slips into the image breaks
    // the comparison.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i % 32 < 30 ? i : 0xEE);
    // Ten pixels at 1 bit fill two bytes, which equals the stride. The three mask rows are
    // therefore stored unchanged, including the unused bits at the end of each row.
    std::vector<std::uint8_t> gray1 = {0xFF, 0xC0, 0xAA, 0x80, 0x12, 0x34};  // 10 pixels, 1 bit, stride 2
    // The arguments are width, stride, height, components, bits per component and samples,
    // followed by the same six for the mask.
    const auto image = doc.AddImage(10, 32, 5, 3, 8, rgb, 10, 2, 3, 1, gray1);
    const auto& h = image->GetImage();
    ASSERT_TRUE(h.IsIndirect());
    EXPECT_EQ(h->width, 10);
    EXPECT_EQ(h->height, 5);
    EXPECT_EQ(h->bitsPerComponent, 8);
    EXPECT_EQ(h->colorSpace->family, ADP::ColorSpace::DeviceRGB);
    std::string expected;
    // Byte x of row y was set to y * 32 + x, so the second stored row starts with 32. The largest
    // value is 4 * 32 + 29 = 157, which fits a byte.
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 30; ++x) expected += char(y * 32 + x);
    EXPECT_EQ(h->GetData(), expected);
    const auto& mask = h->sMask;
    ASSERT_TRUE(mask.IsIndirect());
    EXPECT_EQ(mask.GetObjID().number, h.GetObjID().number + 1) << "the image is numbered first, its mask next";
    EXPECT_EQ(mask->colorSpace->family, ADP::ColorSpace::DeviceGray);
    EXPECT_EQ(mask->bitsPerComponent, 1);
    EXPECT_EQ(mask->GetData(), std::string(gray1.begin(), gray1.end()));

    // Saved and read again: the same samples.
    const auto id = h.GetObjID();
    std::string saved;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    DAL::Document& reopened = Open(saved);
    auto relock = reopened.Lock();
    // The typed handle is built from the object number, so the image and its mask are read back
    // from the saved file.
    ADP::Memory::SwapablePtr<ADP::Stream_XObject_Image> read(reopened.GetCore()->GetStore().GetObjectPtr(id));
    EXPECT_EQ(read->GetData(), expected);
    EXPECT_EQ(read->sMask->GetData(), std::string(gray1.begin(), gray1.end()));
    // Written in full: the mask's depth 1 too, though readers take 1 for a missing one.
    const auto maskObject = reopened.GetCore()->GetStore().GetCOSObject(read->sMask.GetObjID());
    // Read from the raw dictionary, since the typed mask would show 1 whether or not the key was
    // written.
    const auto depth = maskObject->GetDictionary().Get("BitsPerComponent");
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->ToInt(), 1);
}

TEST_F(DalDocumentFonts, BadImageArgumentsChangeNothing)
{
    DAL::Document& doc = Open(OnePage());
    auto lock = doc.Lock();
    const std::vector<std::uint8_t> some(64, 1);
    const std::span<const std::uint8_t> none;
    constexpr std::uint32_t kMost = 0xFFFFFFFF;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string code;
        // The data fields expected with the error, in order. A row lists just the ones that matter
        // to it, four at most.
        std::vector<std::wstring> data;
    };
    // The limits are worked out from the 64 sample bytes. Four RGB pixels need 12 bytes, so a
    // stride of 11 is too small, and 17 rows of 4 bytes need 68. In the huge row, 4294967295
    // one-bit pixels need exactly the 536870912 bytes given as stride, so the stride passes and
    // the refusal concerns the total size. The short mask needs 8 * 9 = 72 bytes.
    const std::vector<Case> cases = {
        {"width 0", [&] { doc.AddImage(0, 4, 4, 1, 8, some); }, kWrongParam, {L"0", L"4", L"4"}},
        {"no samples", [&] { doc.AddImage(4, 4, 4, 1, 8, none); }, kWrongParam, {L"4", L"4", L"4"}},
        {"stride below a row", [&] { doc.AddImage(4, 11, 4, 3, 8, some); }, kWrongParam, {L"4", L"11", L"4", L"64"}},
        {"samples short of the rows", [&] { doc.AddImage(4, 4, 17, 1, 8, some); }, kWrongParam,
         {L"4", L"4", L"17", L"64"}},
        {"depth 3", [&] { doc.AddImage(4, 4, 4, 1, 3, some); }, kWrongParam, {L"3"}},
        {"more than an image holds", [&] { doc.AddImage(kMost, kMost / 8 + 1, kMost, 1, 1, some); }, kWrongParam,
         {L"4294967295", L"536870912", L"4294967295", L"64"}},
        {"kind 7", [&] { doc.AddImage(4, 4, 4, 7, 8, some); }, "Varn::ERR_INCONSISTENCY", {L"7"}},
        {"mask height 0", [&] { doc.AddImage(4, 4, 4, 1, 8, some, 4, 4, 0, 8, some); }, kWrongParam,
         {L"4", L"4", L"0"}},
        {"mask depth 5", [&] { doc.AddImage(4, 4, 4, 1, 8, some, 4, 4, 4, 5, some); }, kWrongParam, {L"5"}},
        {"mask short", [&] { doc.AddImage(4, 4, 4, 1, 8, some, 8, 8, 9, 8, some); }, kWrongParam,
         {L"8", L"8", L"9", L"64"}},
    };
    const std::size_t objects = doc.GetCore()->GetStore().GetObjectCount();
    for (const Case& c : cases) {
        Bast::Errors raised;
        EXPECT_EQ(CodeOf(c.call, &raised), c.code) << c.what;
        // With nothing raised, the check above has already failed, and back() on an empty list
        // would be undefined.
        if (raised.empty()) continue;
        const auto& r = raised.back();
        const std::vector<std::wstring> data{r.Data1, r.Data2, r.Data3, r.Data4};
        for (std::size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(data[i], c.data[i]) << c.what << " data " << i + 1;
    }
    // The rows with a bad mask have a valid main image. An unchanged object count shows that the
    // mask is checked before the image is registered.
    EXPECT_EQ(doc.GetCore()->GetStore().GetObjectCount(), objects);
    EXPECT_FALSE(doc.IsModified());
    // An empty image handle is refused with or without a core.
    EXPECT_EQ(CodeOf([&] { DAL::Image(doc.GetCore(), DAL::ImageHandle()); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Image(nullptr, DAL::ImageHandle()); }), kWrongParam);
}

}  // namespace
