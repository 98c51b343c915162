#include <gtest/gtest.h>

#include <functional>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"
#include "varn/cos/filters/Filter.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// A small typed dictionary as every typed class is written: Count (an
// integer) and Rect (a rectangle) modelled, everything else left alone.
class SampleDict : public ADP::TypedDictionary<SampleDict> {
public:
    SampleDict() { SetKeyDefaults(); }
    SampleDict(ADP::Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ADP::CheckDictionaryType(doc, object, "Sample", true, true);
        ReadKeys(doc);
    }

    std::int32_t count;
    ADP::Memory::SwapablePtr<ADP::Rectangle> rect;

    static constexpr ADP::KeyDef keys[] = {
        ADP::Key<&SampleDict::count>("Count"),
        ADP::Key<&SampleDict::rect>("Rect"),
    };
};

// Eight keys of different kinds, one of them a nested typed dictionary and
// one an array: the size every typed class of the model aims at.
class Dictionary_Example : public ADP::TypedDictionary<Dictionary_Example> {
public:
    Dictionary_Example() { SetKeyDefaults(); }
    Dictionary_Example(ADP::Document& doc, const COS::ObjectPtr& object, bool strict = false)
        : TypedDictionary(doc, object)
    {
        ReadKeys(doc, strict);
    }

    std::string type, id;
    std::int32_t flags;
    double width;
    bool open;
    std::wstring title;
    std::vector<double> color;
    ADP::Memory::SwapablePtr<SampleDict> sample;

    static constexpr ADP::KeyDef keys[] = {
        ADP::NameKey<&Dictionary_Example::type>("Type", ADP::required, "Example"),
        ADP::Key<&Dictionary_Example::id>("ID", ADP::required),
        ADP::Key<&Dictionary_Example::flags>("F", ADP::optional, 4),
        ADP::Key<&Dictionary_Example::width>("W", ADP::optional, 1),
        ADP::Key<&Dictionary_Example::open>("Open"),
        ADP::Key<&Dictionary_Example::title>("T"),
        ADP::Key<&Dictionary_Example::color>("C"),
        ADP::Key<&Dictionary_Example::sample>("Sample"),
    };
};

// A store over a file holding one object as written (number 1) and a catalog.
struct RawStore {
    explicit RawStore(const std::string& body)
    {
        const Bast::Errors e = ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        EXPECT_TRUE(e.empty()) << e;
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, body);
        pdf.Add(2, "<< /Type /Catalog >>");
        pdf.trailer = "/Root 2 0 R";
        bytes = pdf.Build();
        doc = std::make_unique<ADP::Document>(std::make_shared<IO::ConstStringBuffer>(bytes), nullptr, 0, nullptr);
    }
    ~RawStore()
    {
        doc.reset();
        ADP::UnInitialize();
    }
    std::string bytes;
    std::unique_ptr<ADP::Document> doc;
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

    // A number changed to its default is still written (a value member has
    // no "cleared" state); a handle set where the source had a refused value
    // replaces it.
    s.count = 0;
    s.rect.New();
    const COS::ObjectPtr out2 = s.Serialize();
    const COS::Dictionary& d2 = out2->GetDictionary();
    EXPECT_EQ(d2.Get("Count")->Text(), "0");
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

TEST(AdpBases, StreamsKeepTheirEncodingUntilTheirDataChange)
{
    TestStore doc;
    std::string coded = "Hello";
    COS::Filter::FlateEncode(coded);
    auto stream = COS::NewObject();
    stream->MakeStream(coded);
    stream->GetDictionary().Set("Filter", Nm("FlateDecode"));
    stream->GetDictionary().Set("Length", Num("99"));
    stream->GetDictionary().Set("Private", Nm("Keep"));
    ADP::TextStream t(doc, stream);
    EXPECT_EQ(t.text, L"Hello");
    // Unchanged: the encoded bytes and the filter entries as read.
    auto out = t.Serialize();
    EXPECT_EQ(out->Text(), coded);
    EXPECT_EQ(out->GetDictionary().Get("Filter")->Text(), "FlateDecode");
    // Changed: encoded anew, the old length gone, the rest kept.
    t.text = L"Bye";
    out = t.Serialize();
    EXPECT_EQ(out->GetDictionary().Get("Filter")->Text(), "FlateDecode");
    EXPECT_EQ(doc.Doc().DecodeStream(*out)->Text(), "Bye");
    EXPECT_FALSE(out->GetDictionary().Get("Length"));
    EXPECT_TRUE(out->GetDictionary().Get("Private"));
}

// ---------------------------------------------------------------- key tables

TEST(AdpKeyTables, UnchangedValuesAreWrittenBackAsReadAndChangedOnesAnew)
{
    // Each value goes through the store's file and reader, is read into a
    // member of the example classes, and written back unchanged; then the
    // member is changed and written anew.
    const struct {
        const char* key;      // of Dictionary_Example, or "Count"/"Rect" of SampleDict
        const char* written;  // the value in the file
        std::function<void(Dictionary_Example&)> change;
        const char* changed;  // the value written after the change
    } cases[] = {
        {"Count", "0", nullptr, "5"},
        {"Count", "3.7", nullptr, "5"},
        {"W", "0.123456789012", [](Dictionary_Example& e) { e.width = 0.5; }, "0.5"},
        {"W", "0.00000000001", [](Dictionary_Example& e) { e.width = 2; }, "2"},
        {"F", "+4", [](Dictionary_Example& e) { e.flags = 6; }, "6"},
        {"Rect", "[612 792 0 0]", nullptr, "[ 0 0 612 800 ]"},
        {"Type", "/A#20B", [](Dictionary_Example& e) { e.type = "C D"; }, "/C#20D"},
        {"ID", "<48656C6C6F>", [](Dictionary_Example& e) { e.id = "Bye"; }, "(Bye)"},
        {"T", "<FEFF00480069>", [](Dictionary_Example& e) { e.title = L"Hi!"; }, "(Hi!)"},
        {"C", "[1.0 0 .50]", [](Dictionary_Example& e) { e.color.push_back(1); }, "[ 1 0 0.5 1 ]"},
        {"Open", "true", [](Dictionary_Example& e) { e.open = false; }, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.written);
        const bool sample = !c.change;
        RawStore store((sample ? "<< /Type /Sample /" : "<< /") + std::string(c.key) + " " + c.written + " /Z 1 >>");
        ADP::Document& doc = *store.doc;
        const COS::ObjectPtr source = doc.GetCOSObject(COS::ObjID(1, 0));
        const std::string asRead = ToText(*source);

        COS::ObjectPtr out, changed;
        if (sample) {
            SampleDict s(doc, source);
            out = s.Serialize();
            if (std::string(c.key) == "Count") {
                s.count = 5;
            } else {
                s.rect->ury.SetInteger(800);
            }
            changed = s.Serialize();
        } else {
            Dictionary_Example e(doc, source);
            out = e.Serialize();
            c.change(e);
            changed = e.Serialize();
        }
        EXPECT_EQ(ToText(*out), asRead) << "unchanged, the dictionary is written back byte for byte";
        EXPECT_EQ(ToText(*changed->GetDictionary().Get(c.key)), std::string(c.changed) + " ");
        EXPECT_EQ(ToText(*changed->GetDictionary().Get("Z")), "1 ");
    }
}

TEST(AdpKeyTables, DefaultsWrongKindsRequiredKeysAndNesting)
{
    TestStore doc;
    doc.Put(7, Dict({{"Type", Nm("Sample")}, {"Count", Num("2")}}));
    const auto source = Dict({{"ID", Str("x")},
                              {"F", Str("not a number")},
                              {"T", Num("1")},
                              {"Sample", Ref(7)},
                              {"Open", Ref(9)}});  // names nothing: kept as it stands
    Dictionary_Example e(doc, source);
    EXPECT_EQ(e.type, "Example") << "defaults fill what is missing or refused";
    EXPECT_EQ(e.flags, 4);
    EXPECT_EQ(e.width, 1);
    EXPECT_TRUE(e.title.empty());
    ASSERT_TRUE(e.sample.IsIndirect());
    EXPECT_EQ(e.sample->count, 2);

    // Refused values and the missing required Type stay as they were.
    const COS::ObjectPtr out = e.Serialize();
    EXPECT_EQ(*out, *source);
    const Bast::Errors missing = e.ValidateKeys();
    ASSERT_EQ(missing.size(), 1u) << missing;
    EXPECT_EQ(missing[0].code, "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(missing[0].Data1, L"Type");

    // Members set by the user replace refused values; emptied handles go.
    e.flags = 5;
    e.title = L"t";
    e.sample.Reset();
    const COS::ObjectPtr edited = e.Serialize();
    const COS::Dictionary& d = edited->GetDictionary();
    EXPECT_EQ(d.Get("F")->Text(), "5");
    EXPECT_EQ(d.Get("T")->Text(), "t");
    EXPECT_FALSE(d.Get("Sample"));
    EXPECT_EQ(d.Get("Open")->GetID(), COS::ObjID(9, 0));

    // Strict reading raises on what lenient reading keeps.
    EXPECT_EQ(CodeOf([&] { Dictionary_Example(doc, source, true); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(CodeOf([&] { Dictionary_Example(doc, Dict({{"Type", Nm("E")}, {"ID", Num("1")}}), true); }),
              "Varn::ERR_PDF_SYNTAX");

    // A new object writes only what left its defaults.
    Dictionary_Example fresh;
    EXPECT_EQ(fresh.flags, 4);
    fresh.id = "new";
    fresh.color = {0.25};
    fresh.sample.New();
    fresh.sample->count = 3;
    EXPECT_EQ(ToText(*fresh.Serialize()), "<< /Type /Example /ID (new) /C [ 0.25 ] /Sample << /Count 3 >> >> ");
}
