#include <gtest/gtest.h>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// A small typed dictionary as every typed class is written: Count (an
// integer) and Rect (a rectangle) modelled, everything else left alone.
class SampleDict : public ADP::DictionaryBase {
public:
    SampleDict(ADP::Document& doc, const COS::ObjectPtr& object) : DictionaryBase(doc, object)
    {
        ADP::CheckDictionaryType(doc, object, "Sample", true, true);
        if (ADP::GetInteger(false, Value("Count"), doc, count)) MarkRead("Count");
        rect = ADP::GetSwapablePtr<ADP::Rectangle>(doc, Value("Rect"));
        if (rect) MarkRead("Rect");
    }
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        out = BeginSave();
        COS::Dictionary& d = out->GetDictionary();
        COS::ObjectPtr c;
        if (count != 0) ADP::MakeInteger(c, count);
        SaveValue(d, "Count", c);
        SaveMember(d, "Rect", rect);
    }

    std::int32_t count = 0;
    ADP::Memory::SwapablePtr<ADP::Rectangle> rect;
};

}  // namespace

TEST(AdpBases, UnmodelledDataSurvivesAChangeAndAWriteBack)
{
    TestStore doc;
    auto source = Dict({{"Type", Nm("Sample")},
                        {"Unknown", Dict({{"Deep", Arr({Num("1.50"), Str(std::string("\0x", 2))})}})},
                        {"Count", Num("3")},
                        {"Rect", Str("wrong kind")},
                        {"Odd", Num("+4")},
                        {"Link", Ref(12)}});
    const COS::Object before = *source;
    SampleDict s(doc, source);
    EXPECT_FALSE(s.rect);
    s.count = 7;
    const COS::ObjectPtr out = s.Serialize();
    EXPECT_EQ(*source, before) << "the source is never changed";
    const COS::Dictionary& d = out->GetDictionary();
    ASSERT_EQ(d.Count(), 6u);
    EXPECT_EQ(d.Get("Count")->Text(), "7");
    EXPECT_EQ(*d.Get("Unknown"), *before.GetDictionary().Get("Unknown"));
    EXPECT_EQ(d.Get("Rect")->Text(), "wrong kind");
    EXPECT_EQ(d.Get("Odd")->Text(), "+4");
    EXPECT_EQ(d.Get("Link")->GetID(), COS::ObjID(12, 0));
    EXPECT_EQ(d[2].key, "Count") << "keys keep their place";

    // A member cleared by its user removes its key; a new one is appended.
    s.count = 0;
    s.rect.New();
    const COS::ObjectPtr out2 = s.Serialize();
    const COS::Dictionary& d2 = out2->GetDictionary();
    EXPECT_FALSE(d2.Get("Count"));
    EXPECT_TRUE(d2.Get("Rect")->IsArray());
    // Saving twice gives the same: the typed object is unchanged by a save.
    EXPECT_EQ(*s.Serialize(), *s.Serialize());
}

TEST(AdpBases, NestedDirectObjectsAndIndirectMembers)
{
    TestStore doc;
    doc.Put(5, Arr({Num("9"), Num("9"), Num("1"), Num("1")}));
    auto source = Dict({{"Rect", Ref(5)}, {"Count", Str("x")}});
    SampleDict s(doc, source);
    ASSERT_TRUE(s.rect.IsIndirect());
    EXPECT_EQ(s.rect->llx.GetValue(), 1);
    const COS::ObjectPtr out = s.Serialize();
    const COS::Dictionary& d = out->GetDictionary();
    EXPECT_EQ(d.Get("Rect")->GetID(), COS::ObjID(5, 0)) << "an indirect member stays a reference";
    EXPECT_EQ(d.Get("Count")->Text(), "x");
}

TEST(AdpBases, BaseChecks)
{
    TestStore doc;
    EXPECT_EQ(CodeOf([&] { SampleDict(doc, Ref(1)); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { SampleDict(doc, Dict({{"Type", Nm("Other")}})); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::String(doc, Num("1")); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(CodeOf([&] { ADP::TextStream(doc, Str("1")); }), "Varn::ERR_PDF_SYNTAX");
}

TEST(AdpBases, StreamsKeepTheirEntriesButNotTheirEncoding)
{
    TestStore doc;
    auto stream = COS::NewObject();
    stream->MakeStream("Hello");
    stream->GetDictionary().Set("Filter", Nm("FlateDecode"));
    stream->GetDictionary().Set("Length", Num("5"));
    stream->GetDictionary().Set("Private", Nm("Keep"));
    ADP::TextStream t(doc, stream);
    EXPECT_EQ(t.text, L"Hello");
    t.text = L"Bye";
    const auto out = t.Serialize();
    EXPECT_EQ(out->Text(), "Bye");
    EXPECT_FALSE(out->GetDictionary().Get("Filter"));
    EXPECT_FALSE(out->GetDictionary().Get("Length"));
    EXPECT_TRUE(out->GetDictionary().Get("Private"));
}
