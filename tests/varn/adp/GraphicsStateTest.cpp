#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Halftone.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
using Tavro::Test::kNone;
using GS = ADP::Dictionary_GraphicsStateParameter;

TEST(AdpGraphicsState, KeysAreHeldPerTypeAndEverythingElseKept)
{
    const struct {
        const char* tr;
        bool function, array, name;
    } cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", true, false, false},
        {"2 0 R", true, false, false},
        {"3 0 R", false, true, false},
        {"[2 0 R 2 0 R 2 0 R 2 0 R]", false, true, false},
        {"/Identity", false, false, true},
        {"4 0 R", false, false, true},
        {"12", false, false, false},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Type /ExtGState /LW 2.5 /D [[3] 0] /BM [/Multiply /Normal] /TR ") + c.tr +
                               " /Private (x) /CA 0.5 >>"},
                       {2, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
                       {3, "[2 0 R 2 0 R 2 0 R 2 0 R]"},
                       {4, "/Identity"}});
        const COS::ObjectPtr source = doc.Get(1);
        GS gs(doc, source);
        EXPECT_EQ(gs.tr.Holds<ADP::Function>(), c.function) << c.tr;
        EXPECT_EQ(gs.tr.Holds<GS::FunctionArray>(), c.array) << c.tr;
        const std::string* name = gs.tr.Get<ADP::NameForm>();
        EXPECT_EQ(name && *name == "Identity", c.name) << c.tr;
        if (c.array) {
            EXPECT_EQ(gs.tr.Get<GS::FunctionArray>()->items.size(), 4u);
        }
        EXPECT_EQ(gs.lineWidth, 2.5);
        EXPECT_EQ(gs.strokeAlpha, 0.5);
        EXPECT_EQ(gs.fillAlpha, 1) << "the default of an absent key";
        EXPECT_EQ(ToText(*gs.Serialize()), ToText(*source)) << "unchanged: as read: " << c.tr;
        gs.lineWidth = 1;
        const COS::ObjectPtr out = gs.Serialize();
        EXPECT_EQ(out->GetDictionary().Get("LW")->Text(), "1");
        for (const char* key : {"D", "BM", "TR", "Private"})
            EXPECT_EQ(ToText(*out->GetDictionary().Get(key)), ToText(*source->GetDictionary().Get(key))) << key;
    }
    TextStore other({{1, "<< /Type /Pattern >>"}});
    EXPECT_EQ(CodeOf([&] { GS(other, other.Get(1)); }), "Varn::ERR_PDF_SYNTAX");
}

TEST(AdpGraphicsState, HalftonesSurviveASave)
{
    const std::string thresholds("\x10\x80\xc0\xff", 4);
    TextStore doc({{1, "<< /HT 2 0 R /SA true >>"},
                   {2, StreamText("/Type /Halftone /HalftoneType 6 /Width 2 /Height 2 /TransferFunction /Identity "
                                  "/Private 3",
                                  thresholds)},
                   {3, "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>"},
                   {4, "<< /HalftoneType 7 >>"},
                   {5, "<< /Type /Halftone /Frequency 60 >>"},
                   {6, "<< /HalftoneType /Five /Private 1 >>"},
                   {7, "<< /HalftoneType 5.9 >>"}});
    GS gs(doc, doc.Get(1));
    const auto halftone = gs.halftone.Get<ADP::Halftone>();
    ASSERT_TRUE(halftone);
    EXPECT_EQ(halftone->halftoneType, 6);
    EXPECT_EQ(halftone->GetData(), thresholds);
    const COS::ObjectPtr saved = halftone->Serialize();
    EXPECT_TRUE(saved->IsStream());
    EXPECT_EQ(saved->Text(), thresholds);
    EXPECT_EQ(ToText(*saved), ToText(*doc.Get(2)));
    ADP::Halftone spot(doc, doc.Get(3));
    spot.halftoneType = 1;
    EXPECT_EQ(ToText(*spot.Serialize()), ToText(*doc.Get(3))) << "keys beyond Type kept";
    EXPECT_EQ(CodeOf([&] { ADP::Halftone(doc, doc.Get(4)); }), "Varn::ERR_PDF_SYNTAX");
    // Without a numeric type: type 0, every entry written back as read.
    for (const int n : {5, 6}) {
        ADP::Halftone untyped(doc, doc.Get(n));
        EXPECT_EQ(untyped.halftoneType, 0) << n;
        EXPECT_EQ(ToText(*untyped.Serialize()), ToText(*doc.Get(n))) << n;
    }
    EXPECT_EQ(ADP::Halftone(doc, doc.Get(7)).halftoneType, 5);
}
