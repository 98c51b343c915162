// The operator classes by family: what each parses, refuses and writes back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/ContentWriter.h"
#include "varn/io/Buffers.h"

namespace operator_test {

using namespace Corvane::Varn;
namespace Content = ADP::Content;

// The records of a content fragment, as the tokenizer gives them.
std::vector<COS::Content::Operator> Records(const std::string& text)
{
    // The consumer copies each record it is handed, because the reader passes it by reference for
    // the length of the call. Returning true asks for the next record, so the whole fragment is
    // read.
    struct Keep : COS::Content::Consumer {
        std::vector<COS::Content::Operator> ops;
        bool Consume(const COS::Content::Operator& op) override
        {
            ops.push_back(op);
            return true;
        }
    } keep;
    // The tokenizer runs tolerant and at version 7 here whatever the caller wants to test. A
    // refusal seen by the tests therefore comes from the typed operators built afterwards, not
    // from this step.
    COS::Content::Reader reader(7, false, std::make_shared<IO::ConstStringBuffer>(text));
    reader.Enumerate(keep);
    return keep.ops;
}

// The one record of text through the factory, strict or not, at a version.
std::vector<Content::Operator::Ptr> Make(const std::string& text, std::int32_t version = 7, bool strict = false)
{
    // The version and the strict flag do not reach the tokenizer; they go to the factory below.
    // This is why the version tests can pass version 0 or 1 and still get their record.
    auto records = Records(text);
    // A wrong count marks the test as failed but does not stop it. With no record at all, at(0)
    // then throws instead of reading past the end of the vector.
    EXPECT_EQ(records.size(), 1u) << text;
    std::vector<Content::Operator::Ptr> out;
    // The output vector has to be empty when it goes in. It may come back with several operators,
    // since shorthands unfold: "10 -12 TD" gives two and the double-quote operator gives four.
    Content::Operator::Create(records.at(0), version, strict, out);
    return out;
}

using Tavro::Test::CodeOf;

std::string Written(const Content::Operator& op)
{
    // The list owns its elements, while the caller keeps the operator it passed in, so a clone
    // goes into the list. Each use of this helper therefore tests cloning as well as writing.
    Content::Operators list;
    list.push_back(Content::Operator::Clone(op));
    return Content::WriteOperators(list, 7);
}

// The operator's record through the content writer: what the writer's short
// way for number operators must give too.
std::string WrittenFromRecord(const Content::Operator& op)
{
    std::string out;
    COS::Content::Operator record;
    // The operator turns itself back into an untyped record, keyword and operands, which then goes
    // through the general writer. The result has to equal what Written gives for the same
    // operator.
    op.SaveSerialize(record);
    COS::Content::Writer writer(7, std::make_shared<IO::StringBuffer>(out));
    // An operator that leaves the keyword empty has nothing to put into content, so the writer is
    // not called and the result is an empty string.
    if (!record.keyword.empty()) writer.Consume(record);
    return out;
}

// Every keyword of the table: type code and canonical write-back.
TEST(ContentOperators, EveryFamilyReadsAndWritesBack)
{
    // Each text must give exactly one operator, so the shorthands that unfold into several are
    // tested apart. Some rows come back changed: "2.7 J" is cut to 2 and not rounded to 3, F
    // becomes f, and a Tj becomes a TJ with a one-element array.
    const struct {
        const char* text;
        std::int32_t code;
        const char* written;
    } cases[] = {
        {"q", Content::Code::q, "q "},
        {"Q", Content::Code::Q, "Q "},
        {"0.5 0 0 0.5 0 0 cm", Content::Code::cm, "0.5 0 0 0.5 0 0 cm "},
        {"-2 w", Content::Code::w, "-2 w "},
        {"2.7 J", Content::Code::J, "2 J "},
        {"1.9 j", Content::Code::j, "1 j "},
        {"10 M", Content::Code::M, "10 M "},
        {"[] 0 d", Content::Code::d, "[ ] 0 d "},
        {"[3 2] 1 d", Content::Code::d, "[ 3 2 ] 1 d "},
        {"/Perceptual ri", Content::Code::ri, "/Perceptual ri "},
        {"50 i", Content::Code::i, "50 i "},
        {"/GS0 gs", Content::Code::gs, "/GS0 gs "},
        {"1 2 m", Content::Code::m, "1 2 m "},
        {"1 2 l", Content::Code::l, "1 2 l "},
        {"1 2 3 4 5 6 c", Content::Code::c, "1 2 3 4 5 6 c "},
        {"1 2 3 4 v", Content::Code::v, "1 2 3 4 v "},
        {"1 2 3 4 y", Content::Code::y, "1 2 3 4 y "},
        {"h", Content::Code::h, "h "},
        {"10 20 100 50 re", Content::Code::re, "10 20 100 50 re "},
        {"S", Content::Code::S, "S "},
        {"s", Content::Code::s, "s "},
        {"F", Content::Code::f, "f "},
        {"f*", Content::Code::f_star, "f* "},
        {"B", Content::Code::B, "B "},
        {"B*", Content::Code::B_star, "B* "},
        {"b", Content::Code::b, "b "},
        {"b*", Content::Code::b_star, "b* "},
        {"n", Content::Code::n, "n "},
        {"W", Content::Code::W, "W "},
        {"W*", Content::Code::W_star, "W* "},
        {"BT", Content::Code::BT, "BT "},
        {"ET", Content::Code::ET, "ET "},
        {"1 Tc", Content::Code::Tc, "1 Tc "},
        {"1 Tw", Content::Code::Tw, "1 Tw "},
        {"33.333 Tz", Content::Code::Tz, "33.333 Tz "},
        {"14 TL", Content::Code::TL, "14 TL "},
        {"/F1 12 Tf", Content::Code::Tf, "/F1 12 Tf "},
        {"2.5 Tr", Content::Code::Tr, "2 Tr "},
        {"3 Ts", Content::Code::Ts, "3 Ts "},
        {"0 -14.4 Td", Content::Code::Td, "0 -14.4 Td "},
        {"1 0 0 1 5 5 Tm", Content::Code::Tm, "1 0 0 1 5 5 Tm "},
        {"T*", Content::Code::T_star, "T* "},
        {"[(A) 120 (B)] TJ", Content::Code::TJ, "[ (A) 120 (B) ] TJ "},
        {"[] TJ", Content::Code::TJ, "[ ] TJ "},
        {"(Hi) Tj", Content::Code::TJ, "[ (Hi) ] TJ "},
        {"0 0 d0", Content::Code::d0, "0 0 d0 "},
        {"1 0 0 0 1 1 d1", Content::Code::d1, "1 0 0 0 1 1 d1 "},
        {"/DeviceRGB CS", Content::Code::CS, "/DeviceRGB CS "},
        {"/CS0 cs", Content::Code::cs, "/CS0 cs "},
        {"0.5 SC", Content::Code::SC, "0.5 SC "},
        {"1 0 0 sc", Content::Code::sc, "1 0 0 sc "},
        {"/P0 SCN", Content::Code::SCN, "/P0 SCN "},
        {"0.1 0.2 0.3 /P1 scn", Content::Code::scn, "0.1 0.2 0.3 /P1 scn "},
        // The empty name is a name too: it is not taken for "no pattern".
        {"/ SCN", Content::Code::SCN, "/ SCN "},
        {"1 / scn", Content::Code::scn, "1 / scn "},
        {"0.25 G", Content::Code::G, "0.25 G "},
        {"-0.25 g", Content::Code::g, "-0.25 g "},
        {"1 0 0 RG", Content::Code::RG, "1 0 0 RG "},
        {"0 1 0 rg", Content::Code::rg, "0 1 0 rg "},
        {"0 0 0 1 K", Content::Code::K, "0 0 0 1 K "},
        {"0 0 0 1 k", Content::Code::k, "0 0 0 1 k "},
        {"/Sh0 sh", Content::Code::sh, "/Sh0 sh "},
        {"/Im0 Do", Content::Code::Do, "/Im0 Do "},
        {"/Tag MP", Content::Code::MP, "/Tag MP "},
        {"/Tag /Prop DP", Content::Code::DP, "/Tag /Prop DP "},
        {"/Span BMC", Content::Code::BMC, "/Span BMC "},
        {"/Span <</ActualText (x)>> BDC", Content::Code::BDC, "/Span << /ActualText (x) >> BDC "},
        {"/OC /oc1 BDC", Content::Code::BDC, "/OC /oc1 BDC "},
        {"/OC / BDC", Content::Code::BDC, "/OC / BDC "},
        {"/Tag / DP", Content::Code::DP, "/Tag / DP "},
        {"EMC", Content::Code::EMC, "EMC "},
        {"BX", Content::Code::BX, "BX "},
        {"EX", Content::Code::EX, "EX "},
        {"1 /x xyz", Content::Code::Undocumented, "1 /x xyz "},
    };
    for (const auto& c : cases) {
        auto ops = Make(c.text);
        ASSERT_EQ(ops.size(), 1u) << c.text;
        EXPECT_EQ(ops[0]->GetType(), c.code) << c.text;
        EXPECT_EQ(Written(*ops[0]), c.written) << c.text;
        // The direct way of writing and the way through the record must agree to the byte. A
        // change to number formatting in one of them has to be made in the other too.
        EXPECT_EQ(WrittenFromRecord(*ops[0]), c.written) << c.text;
        // AsDrawing must give a pointer for just those codes that IsDrawingCode names. If a new
        // painting operator is added to one side alone, this comparison fails.
        EXPECT_EQ(ops[0]->AsDrawing() != nullptr, Content::IsDrawingCode(c.code)) << c.text;
        // Written clones once more, so this writes a clone of a clone. A member left out of a
        // class's copying would show as a different text.
        EXPECT_EQ(Written(*Content::Operator::Clone(*ops[0])), c.written) << c.text;
    }
}

TEST(ContentOperators, RefusedOperands)
{
    // The rows cover wrong counts, wrong kinds and values out of range. J takes 0 to 2 after its
    // fraction is cut, so 2.7 passes in the table above while 3 and -1 fail here. Names are
    // compared with case, so /perceptual is refused where /Perceptual is accepted.
    const struct {
        const char* text;
        const char* code;
    } cases[] = {
        {"1 2 3 4 5 cm", "Varn::ERR_PDF_SYNTAX"},    {"1 2 3 /a 5 6 cm", "Varn::ERR_PDF_SYNTAX"},
        {"3 J", "Varn::ERR_PDF_SYNTAX"},             {"-1 J", "Varn::ERR_PDF_SYNTAX"},
        {"8 Tr", "Varn::ERR_PDF_SYNTAX"},            {"-1 Tr", "Varn::ERR_PDF_SYNTAX"},
        {"/perceptual ri", "Varn::ERR_PDF_SYNTAX"},  {"[3 /x] 0 d", "Varn::ERR_PDF_SYNTAX"},
        {"3 0 d", "Varn::ERR_PDF_SYNTAX"},           {"(x) gs", "Varn::ERR_PDF_SYNTAX"},
        {"1 S", "Varn::ERR_PDF_SYNTAX"},             {"1 F", "Varn::ERR_PDF_SYNTAX"},
        {"(F1) 12 Tf", "Varn::ERR_PDF_SYNTAX"},      {"/F1 Tf", "Varn::ERR_PDF_SYNTAX"},
        {"1 T*", "Varn::ERR_PDF_SYNTAX"},            {"[/a] TJ", "Varn::ERR_PDF_SYNTAX"},
        {"[[1]] TJ", "Varn::ERR_PDF_SYNTAX"},        {"(x) TJ", "Varn::ERR_PDF_SYNTAX"},
        {"1 d0", "Varn::ERR_PDF_SYNTAX"},            {"1 2 /a 4 5 6 d1", "Varn::ERR_PDF_SYNTAX"},
        {"1 2 3 4 5 sc", "Varn::ERR_PDF_SYNTAX"},    {"1 2 3 4 5 SC", "Varn::ERR_PDF_SYNTAX"},
        {"/P 1 SCN", "Varn::ERR_PDF_SYNTAX"},        {"(x) scn", "Varn::ERR_PDF_SYNTAX"},
        {"SCN", "Varn::ERR_PDF_SYNTAX"},             {"1 /a RG", "Varn::ERR_PDF_SYNTAX"},
        {"1 2 RG", "Varn::ERR_PDF_SYNTAX"},          {"/Span [1] BDC", "Varn::ERR_PDF_SYNTAX"},
        {"(x) BMC", "Varn::ERR_PDF_SYNTAX"},         {"/Span BDC", "Varn::ERR_PDF_SYNTAX"},
        {"1 EMC", "Varn::ERR_PDF_SYNTAX"},           {"10 TD", "Varn::ERR_PDF_SYNTAX"},
        {"10 (x) TD", "Varn::ERR_PDF_SYNTAX"},       {"1 Tj", "Varn::ERR_PDF_SYNTAX"},
        {"1 (x) \"", "Varn::ERR_PDF_SYNTAX"},
    };
    // The refusals name no data: the constructor's name tells the operator.
    for (const auto& c : cases) {
        // Starting from "unset" shows that the empty string compared below was really delivered
        // with the error and is not just the variable's initial state.
        std::wstring data1 = L"unset";
        EXPECT_EQ(CodeOf([&] { Make(c.text); }, &data1), c.code) << c.text;
        EXPECT_EQ(data1, L"") << c.text;
    }
    // Two components are no device colour: refused when read strictly, kept
    // by a tolerant read for the space in force (a space of two colourants,
    // or one of more whose missing components the drawing takes as 0).
    for (const char* text : {"1 0.5 SC", "1 0.5 sc"}) {
        // The strict flag alone decides here: the same text that is refused in this line is read
        // without error in the next one, where Make falls back to its tolerant default.
        EXPECT_EQ(CodeOf([&] { Make(text, 7, true); }), "Varn::ERR_PDF_SYNTAX") << text;
        const auto ops = Make(text);
        ASSERT_EQ(ops.size(), 1u) << text;
        // The lambda is generic because SC and sc are separate classes. Any count other than two
        // gives an empty vector, so a wrong count fails the comparison below and no component is
        // read past the end.
        const auto components = [&](const auto& op) {
            return op.Count() == 2 ? std::vector<double>{op.Get(0), op.Get(1)} : std::vector<double>{};
        };
        // The type code is looked at before the cast, since static_cast does not check that the
        // object really is of the class named.
        const std::vector<double> got = ops[0]->GetType() == Content::Code::SC
                                            ? components(static_cast<const Content::Operator_SC&>(*ops[0]))
                                            : components(static_cast<const Content::Operator_sc&>(*ops[0]));
        EXPECT_EQ(got, (std::vector<double>{1, 0.5})) << text;
        EXPECT_EQ(Written(*ops[0]), std::string(text) + " ") << text;
    }
    // Numbers too long to read, as a real and as an integer.
    const std::string huge(400, '9');
    // Four hundred nines exceed both the largest double, about 1.8e308, and the largest 64-bit
    // integer, which has 19 digits. The ".0" sends the first text down the path for reals.
    for (const std::string& text : {huge + ".0 w", huge + " J"}) {
        std::wstring data1 = L"unset";
        EXPECT_EQ(CodeOf([&] { Make(text.c_str()); }, &data1), "Varn::ERR_PDF_SYNTAX") << text;
        EXPECT_EQ(data1, L"") << text;
    }
}

// An inline image's dictionary, full keys or short: the attributes it gives,
// the dictionary a new write of the image makes of them (its samples
// replaced by none, so that it is not written back as read), and what is
// refused with which first data string.
TEST(ContentOperators, InlineImageDictionaries)
{
    // The rows up to the refusals give the attributes and the rewritten dictionary. In the refused
    // rows those columns are fillers, because the loop leaves a refused row after comparing the
    // error code and its data string.
    const struct {
        const char* entries;
        // Without a BPC entry the value is 1. A BPC of 264 is expected to come out as 8, which is
        // 264 modulo 256.
        int bpc;
        const char* spaceName;  // the resource name, or the family written ("" for none)
        // Keys and device spaces come out in their short forms and in a fixed order, whatever the
        // order read. BPC is written even where the input had none, whereas /IM false and /I false
        // are dropped.
        const char* written;    // the new dictionary, "BI" to "ID"
        const char* code;
        const wchar_t* data1;
    } cases[] = {
        {"/W 2 /H 1", 1, "", "BI /BPC 1 /H 1 /W 2 ID", "none", L""},
        {"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 8, "RGB", "BI /BPC 8 /CS /RGB /H 1 /W 2 ID",
         "none", L""},
        {"/W 2 /H 1 /BPC 8 /CS /RGB", 8, "RGB", "BI /BPC 8 /CS /RGB /H 1 /W 2 ID", "none", L""},
        {"/W 2 /H 1 /BPC 8 /CS /CalCMYK", 8, "CMYK", "BI /BPC 8 /CS /CMYK /H 1 /W 2 ID", "none", L""},
        {"/W 2 /H 1 /BPC 8 /CS [/DeviceGray]", 8, "G", "BI /BPC 8 /CS /G /H 1 /W 2 ID", "none", L""},
        {"/W 2 /H 1 /BPC 8 /CS /CS0", 8, "CS0", "BI /BPC 8 /CS /CS0 /H 1 /W 2 ID", "none", L""},
        {"/W 2 /H 1 /BPC 8 /CS [/I /RGB 255 (abc)]", 8, "I", "BI /BPC 8 /CS [ /I /RGB 255 (abc) ] /H 1 /W 2 ID",
         "none", L""},
        {"/W 2 /H 1 /BPC 264", 8, "", "BI /BPC 8 /H 1 /W 2 ID", "none", L""},
        {"/W 2 /H 1 /IM true", 1, "", "BI /BPC 1 /H 1 /W 2 /IM true ID", "none", L""},
        {"/W 2 /H 1 /IM false /I false", 1, "", "BI /BPC 1 /H 1 /W 2 ID", "none", L""},
        {"/W 2 /H 1 /D [1 0] /Intent /Perceptual /I true", 1, "",
         "BI /BPC 1 /H 1 /W 2 /D [ 1 0 ] /Intent /Perceptual /I true ID", "none", L""},
        // Refused.
        {"/W 2 /H 1 /CS [/I /CS0 1 (ab)]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"CS0"},
        {"/W 2 /H 1 /CS [/I /RGB 1]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"3"},
        {"/W 2 /H 1 /CS [/Indexed /RGB (x) (ab)]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"4"},
        {"/W 2 /H 1 /CS [/Pattern /RGB 1 (ab)]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"Pattern"},
        {"/W 2 /H 1 /CS [5]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"3"},
        {"/W 2 /H 1 /CS [/Lab]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"Lab"},
        {"/W 2 /H 1 /CS (G)", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"4"},
        {"/W /Two /H 1", 0, "", "", "Varn::ERR_PDF_SYNTAX", L""},
        {"/W 2 /H 1 /IM 1", 0, "", "", "Varn::ERR_PDF_SYNTAX", L""},
        {"/W 2 /H 1 /Intent (Perceptual)", 0, "", "", "Varn::ERR_PDF_SYNTAX", L""},
        {"/W 2 /H 1 /D 1", 0, "", "", "Varn::ERR_PDF_SYNTAX", L""},
        {"/W 2 /H 1 /D [0 /One]", 0, "", "", "Varn::ERR_INCONSISTENCY", L""},
        // Of several bad entries, the first in reading order is reported:
        // BPC, ColorSpace, Height, Width, Decode, ImageMask, Intent, Interpolate.
        {"/W /Two /H (x) /CS [/I /RGB 1]", 0, "", "", "Varn::ERR_PDF_SYNTAX", L"3"},
        {"/W 2 /H 1 /IM 3 /D [(x)]", 0, "", "", "Varn::ERR_INCONSISTENCY", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // The two data bytes are mere filler so that the tokenizer sees a complete image. They
        // need not match the size the dictionary claims, because the samples are replaced before
        // the image is written.
        const auto records = Records(std::string("BI ") + c.entries + " ID ab EI");
        ASSERT_EQ(records.size(), 1u);
        std::wstring data1;
        std::unique_ptr<Content::Operator_BI_ID_EI> image;
        // The image is assigned inside the lambda, so a constructor that throws leaves the pointer
        // null. The class is built directly, without the factory, to get at the error of the
        // dictionary parser itself.
        EXPECT_EQ(CodeOf([&] { image = std::make_unique<Content::Operator_BI_ID_EI>(records[0], 7, false); }, &data1),
                  c.code);
        EXPECT_EQ(data1, c.data1);
        if (std::string(c.code) != "none") continue;
        ASSERT_TRUE(image);
        EXPECT_EQ(image->attributes.bitsPerComponent, c.bpc);
        const std::string space = c.spaceName;
        // A colour space is held in one of two ways: as a resource name, with colorSpace unset, or
        // as a parsed object, with the name empty. A row with an empty spaceName expects neither
        // of them.
        if (!image->attributes.colorSpaceName.empty()) {
            EXPECT_EQ(image->attributes.colorSpaceName, space);
            EXPECT_FALSE(image->colorSpace.IsSet());
        } else {
            // For a parsed space this checks merely that it is there. Which family it is shows in
            // the rewritten dictionary, where /DeviceRGB must appear as /RGB.
            EXPECT_EQ(image->colorSpace.IsSet(), !space.empty());
        }
        image->SetData("");
        const std::string written = Written(*image);
        // The comparison ends with the " ID" that closes the dictionary; the three characters
        // added are its length. If " ID" were not found, npos + 3 would wrap to 2 and leave just
        // "BI", so the comparison would fail instead of throwing.
        EXPECT_EQ(written.substr(0, written.find(" ID") + 3), c.written) << written;
    }
    // The samples that are no string, once the dictionary is read.
    COS::Content::Operator record = Records("BI /W 1 /H 1 /BPC 8 /CS /G ID a EI").at(0);
    // In an inline image's record, operand 0 is the dictionary and operand 1 the sample data. The
    // test puts an integer there by hand, with a dictionary that is in order, so that the data
    // check is the one that fails.
    record.operands[1] = COS::NewObject(std::int64_t(5));
    EXPECT_EQ(CodeOf([&] { (void)Content::Operator_BI_ID_EI(record, 7, false); }), "Varn::ERR_PDF_SYNTAX");
}

// The parsing constructors themselves: the keyword is checked before the
// operands, and a refused record carries no data strings.
TEST(ContentOperators, ConstructorsCheckTheKeywordFirst)
{
    // Each row wraps a different class's constructor in one function type. The row giving a ri
    // record to gs at version 1 under strict would be an unsupported feature if the version were
    // checked first; ERR_WRONG_PARAM shows that the keyword comes before the version as well.
    const struct {
        const char* text;
        std::function<void(const COS::Content::Operator&)> make;
        const char* code;
    } cases[] = {
        {"1 w", [](const auto& r) { Content::Operator_cm(r, 7, false); }, "Varn::ERR_WRONG_PARAM"},
        {"f*", [](const auto& r) { Content::Operator_f(r, 7, false); }, "Varn::ERR_WRONG_PARAM"},
        {"F", [](const auto& r) { Content::Operator_f(r, 7, false); }, "none"},
        {"/F1 12 Tf", [](const auto& r) { Content::Operator_Tz(r, 7, false); }, "Varn::ERR_WRONG_PARAM"},
        {"/Perceptual ri", [](const auto& r) { Content::Operator_gs(r, 1, true); }, "Varn::ERR_WRONG_PARAM"},
        {"/perceptual ri", [](const auto& r) { Content::Operator_ri(r, 7, false); }, "Varn::ERR_PDF_SYNTAX"},
        {"3 J", [](const auto& r) { Content::Operator_J(r, 7, false); }, "Varn::ERR_PDF_SYNTAX"},
        {"[3 /x] 0 d", [](const auto& r) { Content::Operator_d(r, 7, false); }, "Varn::ERR_PDF_SYNTAX"},
        {"/F1 (x) Tf", [](const auto& r) { Content::Operator_Tf(r, 7, false); }, "Varn::ERR_PDF_SYNTAX"},
        {"1 2 3 4 5 c", [](const auto& r) { Content::Operator_c(r, 7, false); }, "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& c : cases) {
        const auto records = Records(c.text);
        ASSERT_EQ(records.size(), 1u) << c.text;
        std::wstring data = L"unset";
        EXPECT_EQ(CodeOf([&] { c.make(records[0]); }, &data), c.code) << c.text;
        if (std::string(c.code) != "none") EXPECT_EQ(data, L"") << c.text;
    }
    // A parsed painting operator starts with the identity as its placement.
    const auto painted = Make("B*");
    EXPECT_TRUE(painted.at(0)->AsDrawing()->ctm.GetFlattened().IsIdentity());
}

TEST(ContentOperators, VersionsAreCheckedUnderStrictOnly)
{
    // The version is the minor number of PDF 1.x. The order of checks differs by family: SC and sc
    // count their components before looking at the version, while gs looks at the version before
    // the kind of its operand. Rows with two faults at once pin that order.
    const struct {
        const char* text;
        std::int32_t version;
        bool strict;
        const char* code;
    } cases[] = {
        {"/a gs", 1, true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"/T /P DP", 1, true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"1 w", 1, true, "none"},
        {"/DeviceRGB CS", 1, true, "none"},
        {"/DeviceRGB CS", 0, true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"1 0 0 SC", 0, true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"1 0 SC", 0, true, "Varn::ERR_PDF_SYNTAX"},  // count before version
        {"1 0 0 0 0 sc", 0, true, "Varn::ERR_PDF_SYNTAX"},
        {"/P 1 SCN", 2, true, "Varn::ERR_PDF_SYNTAX"},
        {"/P SCN", 1, true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
        {"(x) gs", 1, true, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},  // version before kind
        {"/a gs", 0, false, "none"},
        {"/T MP", 0, true, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOf([&] { Make(c.text, c.version, c.strict); }), c.code) << c.text;
}

TEST(ContentOperators, ShorthandsFold)
{
    // TD sets the leading to the negated ty and then moves, so "10 -12 TD" reads as "12 TL"
    // followed by "10 -12 Td". The casts below rely on that order, as nothing checks the types
    // first.
    auto td = Make("10 -12 TD");
    ASSERT_EQ(td.size(), 2u);
    EXPECT_EQ(static_cast<const Content::Operator_TL&>(*td[0]).Get(0), 12);
    EXPECT_EQ(static_cast<const Content::Operator_Td&>(*td[1]).Values(), (std::array<double, 2>{10, -12}));
    // A TD with ty 0 folds to a leading of 0, never -0: written, read and
    // written again, the text stays the same.
    const std::string once = Content::WriteOperators(Content::ReadOperators("1 0 TD", 7, false), 7);
    // The fold negates ty, and negating 0.0 gives -0.0 in floating point. The search for "-0"
    // catches that sign wherever it reaches the text.
    EXPECT_EQ(once.find("-0"), std::string::npos) << once;
    EXPECT_EQ(Content::WriteOperators(Content::ReadOperators(once, 7, false), 7), once);
    auto quote = Make("(Hi) '");
    ASSERT_EQ(quote.size(), 2u);
    EXPECT_EQ(quote[0]->GetType(), Content::Code::T_star);
    EXPECT_EQ(static_cast<const Content::Operator_TJ&>(*quote[1]).Items().at(0).AsStr(), "Hi");
    // The first operand is the word spacing and the second the character spacing, so 1 goes to Tw
    // and 2 to Tc. Both have to precede the line move and the text, as they apply to the string
    // shown.
    auto dquote = Make("1 2 (Hi) \"");
    ASSERT_EQ(dquote.size(), 4u);
    EXPECT_EQ(static_cast<const Content::Operator_Tw&>(*dquote[0]).Get(0), 1);
    EXPECT_EQ(static_cast<const Content::Operator_Tc&>(*dquote[1]).Get(0), 2);
    EXPECT_EQ(dquote[2]->GetType(), Content::Code::T_star);
    EXPECT_EQ(dquote[3]->GetType(), Content::Code::TJ);
    std::vector<Content::Operator::Ptr> full(1);
    EXPECT_EQ(CodeOf([&] { Content::Operator::Create(Records("q").at(0), 7, false, full); }),
              "Varn::ERR_WRONG_PARAM");
}

// The factory takes an empty vector only (the refusal names its size); a
// record it refuses leaves the one slot it had made empty, so that the
// caller sees that nothing was made.
TEST(ContentOperators, FactoryRefusalsLeaveTheirSlotEmpty)
{
    // One null pointer is enough to make the vector non-empty: the factory goes by the size and
    // not by what the slots hold.
    std::vector<Content::Operator::Ptr> full(1);
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { Content::Operator::Create(Records("q").at(0), 7, false, full); }, &data1),
              "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(data1, L"1");
    EXPECT_EQ(full.size(), 1u);
    // Several of these would unfold into two or four operators if they were well formed. A refusal
    // still has to leave a single slot, so the operands must be checked before the further slots
    // are added.
    for (const char* text : {"10 TD", "10 (x) TD", "1 Tj", "1 '", "1 (x) \"", "1 2 3 4 5 cm", "1 S"}) {
        // A new vector is needed for each text, because the slot left by one refusal would make
        // the next call fail with ERR_WRONG_PARAM.
        std::vector<Content::Operator::Ptr> out;
        EXPECT_EQ(CodeOf([&] { Content::Operator::Create(Records(text).at(0), 7, false, out); }),
                  "Varn::ERR_PDF_SYNTAX")
            << text;
        ASSERT_EQ(out.size(), 1u) << text;
        EXPECT_TRUE(out[0] == nullptr) << text;
    }
}

// A clone keeps where a painting operator paints; a deleted operator's
// place clones to a new one of its kind.
TEST(ContentOperators, ClonesKeepTheirPlacement)
{
    auto stroke = Make("S");
    ASSERT_EQ(stroke.size(), 1u);
    // The placement is set by hand, since an operator made from a lone record has no preceding cm
    // to take one from. It starts as the identity, so after both lines the flattened matrix is 1 0
    // 0 1 5 -7.
    stroke[0]->AsDrawing()->ctm.tx = 5;
    stroke[0]->AsDrawing()->ctm.ty = -7;
    const auto copy = Content::Operator::Clone(*stroke[0]);
    ASSERT_NE(copy->AsDrawing(), nullptr);
    EXPECT_EQ(copy->GetType(), Content::Code::S);
    EXPECT_EQ(copy->AsDrawing()->ctm.tx, 5);
    EXPECT_EQ(copy->AsDrawing()->ctm.ty, -7);
    // Comparing the flattened matrices also covers the parts not compared one by one above: the
    // base matrix, the scales and the rotation.
    EXPECT_EQ(copy->AsDrawing()->ctm.GetFlattened(), stroke[0]->AsDrawing()->ctm.GetFlattened());
    const Content::Operator_Null null;
    const auto nullCopy = Content::Operator::Clone(null);
    EXPECT_EQ(nullCopy->GetType(), Content::Code::Null);
    EXPECT_NE(nullCopy.get(), &null);
}

TEST(ContentOperators, TextItemsAndValues)
{
    auto tj = Make("[(A) 120 (B)] TJ");
    const auto& items = static_cast<const Content::Operator_TJ&>(*tj[0]).Items();
    ASSERT_EQ(items.size(), 3u);
    // An adjustment is stored in text space units with its sign turned: 120 in the array becomes
    // -120 / 1000 = -0.12. Writing reverses this, so the content shows 120 again.
    EXPECT_DOUBLE_EQ(items[1].AsAdjTS(), -0.12);
    // An item is either text or an adjustment, and asking for the other kind raises an error
    // instead of giving a default. Callers test IsAdjustment first.
    EXPECT_EQ(CodeOf([&] { items[1].AsStr(); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    EXPECT_EQ(CodeOf([&] { items[0].AsAdjTS(); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    // The items read equal what their factories make: short and long
    // strings, empty ones, adjustments of every sign, keywords skipped.
    using Item = Content::Operator_TJ::Item;
    const std::string longText(40, 'x');
    // The expected items follow from the same rule: -0.5 becomes 0.0005 and 0 becomes -0.0. The
    // bare word "stray" leaves no item, and the hex string <41> is the letter A.
    auto mixed = Make("[(A) 120 (" + longText + ") -0.5 () stray 0 <41>] TJ");
    EXPECT_EQ(static_cast<const Content::Operator_TJ&>(*mixed[0]).Items(),
              (std::vector<Item>{Item::Text("A"), Item::Adjustment(-0.12), Item::Text(longText), Item::Adjustment(0.0005),
                                 Item::Text(""), Item::Adjustment(-0.0), Item::Text("A")}));
    auto tz = Make("50 Tz");
    // Tz holds a fraction and not the percentage of its operand, so code that uses Get(0) must not
    // divide by 100 again.
    EXPECT_EQ(static_cast<const Content::Operator_Tz&>(*tz[0]).Get(0), 0.5);
    // Made without values: the matrices are the identity, the rest zeros.
    EXPECT_EQ(Written(Content::Operator_Tm()), "1 0 0 1 0 0 Tm ");
    EXPECT_EQ(Written(Content::Operator_cm()), "1 0 0 1 0 0 cm ");
    EXPECT_EQ(Written(Content::Operator_Td()), "0 0 Td ");
    // MakeRectangle takes two corners, while re is written with a corner and a size: 110 - 10 =
    // 100 wide and 70 - 20 = 50 high.
    EXPECT_EQ(Written(*Content::MakeRectangle(10, 20, 110, 70)), "10 20 100 50 re ");
    std::wstring count;
    // Five components passed by a caller are ERR_WRONG_PARAM, with the count as data string. The
    // same five read from content are ERR_PDF_SYNTAX without data.
    EXPECT_EQ(CodeOf([] { Content::Operator_SC({1, 2, 3, 4, 5}); }, &count), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(count, L"5") << "the refused count";
    EXPECT_EQ(Written(Content::Operator_sc(std::vector<double>{})), "sc ") << "no components: count 0";
    std::string all(256, '\0');
    // The string holds each byte value once, among them the parentheses, the backslash and the
    // carriage return. Written bare in a literal string, these would end it, start an escape or be
    // read back as a line feed, so the writer has to escape or encode them.
    for (int k = 0; k < 256; ++k) all[k] = static_cast<char>(k);
    Content::Operator_TJ bytes({Content::Operator_TJ::Item::Text(all)});
    const auto back = Content::ReadOperators(Written(bytes), 7);
    EXPECT_EQ(static_cast<const Content::Operator_TJ&>(*back.front()).Items().at(0).AsStr(), all);
}

// Setters and value constructors refuse what has no PDF text.
TEST(ContentOperators, NonFiniteNumbersAreRefusedUpFront)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    // PDF has no notation for infinity or NaN. Refusing them when the value is set reports the
    // error at the caller who made it, not later when the content is written.
    EXPECT_EQ(CodeOf([&] { Content::Operator_cm({1, 0, 0, 1, inf, 0}); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { Content::Operator_w w; w.Set(0, nan); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { Content::Operator_Tf("F1", inf); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { Content::Operator_d(0, {1, nan}); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { Content::Operator_TJ::Item::Adjustment(nan); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { Content::Operator_scn({nan}, "P"); }), "Varn::ERR_WRONG_PARAM");
    // This value is finite but outside the 0 to 2 that J takes, so the range is checked for values
    // set by code just as it is for operands read.
    EXPECT_EQ(CodeOf([&] { Content::Operator_J(3); }), "Varn::ERR_WRONG_PARAM");
    Content::Operator_w w({2});
    // Set has to check the value before it stores it. If it stored first and then threw, the
    // operator would keep an infinity that cannot be written.
    EXPECT_EQ(CodeOf([&] { w.Set(0, inf); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(Written(w), "2 w ");  // the refused value changed nothing
}

// How numbers are written: ten decimals, trailing zeros and point removed.
TEST(ContentOperators, NumberText)
{
    // 0.1 + 0.2 is 0.30000000000000004 as a double and rounds to 0.3. 1e-11 lies below half of the
    // tenth decimal and becomes 0, and 1e21 is spelled out because PDF numbers have no exponent
    // form.
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.0, "1"},       {0.5, "0.5"},       {612, "612"},
                 {-0.25, "-0.25"}, {0.1 + 0.2, "0.3"}, {1e-11, "0"},
                 {1e21, "1000000000000000000000"}, {1234.56789012345, "1234.5678901235"}};
    for (const auto& c : cases) EXPECT_EQ(Written(Content::Operator_w({c.value})), std::string(c.text) + " w ") << c.text;
}

// A negative zero (or a negative value that rounds to zero) is written as
// "0": "-0" reads back as 0, so a second write would differ from the first.
TEST(ContentOperators, NegativeZeroWritesAsZero)
{
    for (const char* text : {"[-0.] TJ", "-0.0 w", "-.0 0 0 -0.00000000001 0 0 cm", "-1e-400 Tc", "-0.0 Tz"}) {
        const std::string once = Content::WriteOperators(Content::ReadOperators(text, 7, false), 7);
        // The search would also hit an ordinary value such as -0.5, so a text added to this list
        // must contain nothing but values that come to zero.
        EXPECT_EQ(once.find("-0"), std::string::npos) << text << " -> " << once;
        EXPECT_EQ(Content::WriteOperators(Content::ReadOperators(once, 7, false), 7), once) << text;
    }
}

// Numbers written and read the quick way give what the number object itself
// gives, over a spread of values that covers short and long decimals, the
// boundary of the quick way and the signs of zero.
TEST(ContentOperators, NumbersMatchTheObjectsOwnConversions)
{
    // The hand-picked values include neighbours of 2^19 (524288), 2^53, above which doubles no
    // longer hold each integer, and 2^63, which is one more than a signed 64-bit integer can hold.
    std::vector<double> values = {0.0, -0.0, 1e-11, -1e-11, 5e-11, 0.00000000005, 524287.9999999999,
                                  524288.0, 524288.5, -524288.25, 1234.56789012345, 1e21, 0.1 + 0.2,
                                  9007199254740992.0, 9007199254740994.0, -4503599627370497.0, 4611686018427387904.0,
                                  9223372036854775808.0, -9223372036854775808.0, 1e300, 5e-324, -5e-324, 0.5, 1.0,
                                  2048.0, -1.0, 3.0e10};
    // The loop adds eight values for each of 4001 steps, negative and positive. Eighths are exact
    // in binary, whereas tenths, thousandths and sevenths mostly are not and exercise the
    // rounding.
    for (int k = -2000; k <= 2000; ++k) {
        values.push_back(k / 8.0);
        values.push_back(k / 10.0);
        values.push_back(k / 1000.0);
        values.push_back(k / 7.0);
        values.push_back(k * 1.1);
        // With k at 2000 this reaches 524286, so the products spread over the whole range up to
        // just below 2^19.
        values.push_back(k * 262.143);
        // These lie around the last decimal written: 1 / 3e9 is about 3.3e-10 and comes out as
        // 0.0000000003.
        values.push_back(k / 3e9);
        // 1 / 2048 is exactly 0.00048828125, eleven decimals ending in 5. Such values are true
        // ties at the tenth decimal, where two ways of rounding are most likely to differ.
        values.push_back(k / 2048.0);
    }
    // (but for zero: the object writes a negative zero, or a negative value
    // that rounds to zero, as "-0", which reads back as 0; content gets "0")
    for (const double v : values) {
        // The number object's own text is the reference. One exact spelling, "-0", is replaced by
        // "0"; any other difference counts as an error.
        const std::string object = COS::Object(v).Text();
        ASSERT_EQ(Written(Content::Operator_w({v})), (object == "-0" ? "0" : object) + " w ") << v;
    }

    // The texts vary the number of digits, leading zeros, the place of the point and the sign.
    // 9007199254740993 is 2^53 + 1, which no double holds, so the result depends on correct
    // rounding. The longest integers lie at the ends of the signed 64-bit range.
    const char* texts[] = {"-12.5", ".5", "3.", "-.0", "00.10", "0.1000000000000000055511151231257827",
                           "123456789012345678901234567890.5", "-0.000000000000000000001", "612", "+4.5",
                           "-0.50000000000000011", "524287.99999999997", "9007199254740993.0", "0.30000000000000004",
                           "-0", "0", "-0.0", "-00012.500", "123456789012345678", "-123456789012345678",
                           "1234567890123456789", "-9223372036854775808", "9223372036854775807",
                           "0.0000000000000000000001", "0.00000000000000000000001", "-0.00000000000000000000009",
                           "9007199254740993.5", "900719925474099.35", "12345678901234567.8", "1.7976931348623157",
                           "000000000000000000000000000001.5", "1.000000000000000000000000000001", "7", "-7.",
                           "123456789012345", "-123456789012345", "1234567890123456", "12345678.9012345",
                           "1234567.890123456", ".123456789012345", "-.123456789012345", "123456789012345.",
                           "1234567890123456.", "-999999999999999.", "0.000000000000001", "-.5", "5.5"};
    for (const char* text : texts) {
        const auto ops = Make(std::string(text) + " w");
        ASSERT_EQ(ops.size(), 1u) << text;
        // A spelling that the reader does not take as a number turns the operator into something
        // other than w. Such a text is passed over, as there is no value to compare.
        if (ops[0]->GetType() != Content::Code::w) continue;  // not a number the reader takes
        const double got = static_cast<const Content::Operator_w&>(*ops[0]).Values()[0];
        // The reference is a number object given the same characters by hand, so its conversion
        // does not go through the reader's quick way that is being checked.
        COS::Object number;
        number.SetKind(COS::Object::Kind::Number);
        number.Text() = text;
        const double want = number.ToDouble();
        // The bytes are compared because == treats -0.0 and 0.0 as equal. "-.0" must give the same
        // sign of zero both ways, and a difference in the last bit also counts.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
    }
}

}  // namespace operator_test
