// The container's object list and number reservation, as the typed store and
// the tool use them.
#include <algorithm>

#include "tests/varn/cos/DocumentTestUtil.h"

using namespace DocumentTest;

namespace {

class DocumentObjects : public DocumentFixture {};

// Listed: what the file holds, by number, with where it lies; a number
// reserved in the session is not listed until written, and released it
// is free with the next generation.
TEST_F(DocumentObjects, ListsStoredObjectsAndReservesNumbers)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>").Add(4, "(four)");
    auto doc = Open(b.Build());

    const auto listed = doc->ListStoredObjects();
    std::vector<std::uint64_t> numbers;
    for (const auto& o : listed) {
        numbers.push_back(o.number);
        const auto& row = Table(*doc).GetInUse(o.GetID());
        EXPECT_EQ(o.container, row.container) << o.number;
        EXPECT_EQ(o.position, row.position) << o.number;
        EXPECT_NE(o.position, 0u) << o.number;
    }
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 4}));
    EXPECT_EQ(doc->GetGeneration(0), COS::ObjID::lastGeneration);
    EXPECT_EQ(doc->GetGeneration(4), 0u);
    EXPECT_EQ(LastCode(Catch([&] { doc->GetGeneration(99); })), Varn::GetErrorCodeName(Varn::ERR_OBJECT_NOT_FOUND));

    const COS::ObjID id = doc->ReserveObjectNumber();
    EXPECT_TRUE(id.IsValid());
    EXPECT_EQ(doc->ListStoredObjects().size(), listed.size());
    doc->ReleaseObjectNumber(id);
    EXPECT_EQ(doc->GetGeneration(id.number), id.generation + 1);
    EXPECT_FALSE(doc->CheckIfIndirectObjectExists(id));
    EXPECT_EQ(LastCode(Catch([&] { doc->ReleaseObjectNumber(id); })), Varn::GetErrorCodeName(Varn::ERR_OBJECT_NOT_FOUND));
}

// The container's own row operations, as the saver and the undo history use
// them: numbers are handed out lowest first, a freed number is not handed
// out again while the number space lasts, and every change is undone.
TEST_F(DocumentObjects, RowOperationsHandOutFreeAndRecordNumbers)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>");
    for (int n = 2; n <= 10; ++n) b.Add(n, std::to_string(n));
    b.trailer = "/Root 1 0 R /Info 2 0 R";
    const std::string file = b.Build();
    files.push_back(file);
    auto doc = std::make_shared<COS::Document>(std::make_shared<IO::ConstStringBuffer>(files.back()), false, nullptr, 3,
                                               COS::DocumentOptions{}, nullptr);
    const std::string notFound = Varn::GetErrorCodeName(Varn::ERR_OBJECT_NOT_FOUND);
    const std::string wrongParam = Varn::GetErrorCodeName(Varn::ERR_WRONG_PARAM);

    EXPECT_EQ(doc->CRTGetEntry(0).generation, COS::ObjID::lastGeneration);
    EXPECT_EQ(doc->CRTGetObjEntry(COS::ObjID(4, 0)).position, static_cast<std::uint64_t>(b.offsets[4]));
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTGetEntry(11); })), notFound);
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTGetObjEntry(COS::ObjID(4, 1)); })), notFound);

    ASSERT_TRUE(doc->TakeSnapshot());
    EXPECT_EQ(doc->CRTGetFreeEntry(false), COS::ObjID(11, 0));
    doc->CRTFreeEntry(COS::ObjID(5, 0));
    EXPECT_EQ(doc->CRTGetFreeEntry(false), COS::ObjID(12, 0));
    EXPECT_FALSE(doc->CRTGetEntry(5).IsInUse());
    EXPECT_EQ(doc->CRTGetEntry(5).generation, 1u);
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTFreeEntry(COS::ObjID(5, 1)); })), Varn::GetErrorCodeName(Varn::ERR_INCONSISTENCY));
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTFreeEntry(COS::ObjID(6, 1)); })), notFound);
    EXPECT_TRUE(doc->IsModified());

    // Claiming a given id: not older than its free row, not in use, valid.
    struct Claim {
        COS::ObjID id;
        std::string code;  // empty: claimed
    } claims[] = {
        {COS::ObjID(5, 0), wrongParam},
        {COS::ObjID(5, 1), ""},
        {COS::ObjID(5, 1), wrongParam},
        {COS::ObjID(20, 3), ""},
        {COS::ObjID(0, 0), wrongParam},
    };
    for (const Claim& c : claims)
        EXPECT_EQ(LastCode(Catch([&] { doc->CRTGetFreeEntry(c.id); })), c.code) << c.id.number << " " << c.id.generation;
    EXPECT_TRUE(doc->CRTGetObjEntry(COS::ObjID(20, 3)).IsChanged());

    // Recording a place needs the row in use with that generation.
    doc->CRTSetObjPos(COS::ObjID(5, 1), 1234);
    EXPECT_EQ(doc->CRTGetObjEntry(COS::ObjID(5, 1)).position, 1234u);
    doc->CRTSetObjContainer(COS::ObjID(20, 3), 11, 7);
    EXPECT_EQ(doc->CRTGetObjEntry(COS::ObjID(20, 3)).container, 11u);
    EXPECT_EQ(doc->CRTGetObjEntry(COS::ObjID(20, 3)).GetIndex(), 7u);
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTSetObjPos(COS::ObjID(5, 0), 1); })), notFound);
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTSetObjContainer(COS::ObjID(13, 0), 11, 0); })), notFound);

    // One undo step gives every number back as it was when the step began.
    EXPECT_EQ(doc->Undo(true), 0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->CRTGetObjEntry(COS::ObjID(5, 0)).IsInUse());
    for (std::uint64_t n : {11u, 12u, 20u}) EXPECT_FALSE(doc->CRTGetEntry(n).IsInUse()) << n;
    EXPECT_EQ(doc->Redo(), 0);
    EXPECT_TRUE(doc->CRTGetObjEntry(COS::ObjID(20, 3)).IsInUse());

    // A number freed at the last generation comes back at generation 0.
    doc->CRTGetFreeEntry(COS::ObjID(30, COS::ObjID::lastGeneration - 1));
    doc->CRTFreeEntry(COS::ObjID(30, COS::ObjID::lastGeneration - 1));
    EXPECT_EQ(doc->CRTGetEntry(30).generation, COS::ObjID::lastGeneration);
    Table(*doc).Put(COS::ObjectTable::Entry(COS::ObjID(31, COS::ObjID::lastGeneration), 0, 100, true, false));
    doc->CRTFreeEntry(COS::ObjID(31, COS::ObjID::lastGeneration));
    EXPECT_EQ(doc->CRTGetEntry(31).generation, 0u);
}

// The loaders' row operation: a new number is added (the load sorts the
// rows), a known one keeps its row unless replace is asked for, which takes
// the generation and place but not the flags; outside a load it is refused.
TEST_F(DocumentObjects, LoadedRowsAreAddedOnceAndReplacedOnlyWhenAsked)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog >>").Add(2, "(two)").Add(3, "(three)");
    auto doc = Open(b.Build());
    using Entry = COS::ObjectTable::Entry;
    const std::string inconsistency = Varn::GetErrorCodeName(Varn::ERR_INCONSISTENCY);
    EXPECT_EQ(LastCode(Catch([&] { doc->CRTAddEntry(Entry(COS::ObjID(9, 0), 0, 100, true, false), false); })),
              inconsistency);
    EXPECT_TRUE(Absent(*doc, 9));

    const std::uint64_t two = doc->CRTGetEntry(2).position;
    std::vector<std::uint64_t> before;
    for (const auto& e : Table(*doc).Entries()) before.push_back(e.number);
    ASSERT_TRUE(std::find(before.begin(), before.end(), 5) == before.end());
    ASSERT_TRUE(std::find(before.begin(), before.end(), 9) == before.end());
    Table(*doc).BeginLoad();
    doc->CRTAddEntry(Entry(COS::ObjID(9, 0), 0, 100, true, false), false);
    doc->CRTAddEntry(Entry(COS::ObjID(5, 4), 0, 0, false, false), false);
    doc->CRTAddEntry(Entry(COS::ObjID(2, 7), 0, 999, true, true), false);
    doc->CRTAddEntry(Entry(COS::ObjID(3, 1), 0, 555, false, true), true);
    doc->CRTAddEntry(Entry(COS::ObjID(9, 2), 0, 200, true, false), true);
    Table(*doc).FinishLoad();

    // One row per number, sorted once the load ends: the file's rows and 5 and 9.
    std::vector<std::uint64_t> numbers;
    for (const auto& e : Table(*doc).Entries()) numbers.push_back(e.number);
    std::vector<std::uint64_t> expected = before;
    expected.insert(expected.end(), {5, 9});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(numbers, expected);
    struct Row {
        std::uint64_t number;
        std::uint16_t generation;
        std::uint64_t position;
        bool inUse;
        bool changed;
    };
    const Row rows[] = {
        {2, 0, two, true, false},   // kept: no replace
        {3, 1, 555, true, false},   // replaced: generation and place, flags kept
        {5, 4, 0, false, false},    // added free
        {9, 2, 200, true, false},   // added, then replaced
    };
    for (const Row& r : rows) {
        const auto& e = doc->CRTGetEntry(r.number);
        EXPECT_EQ(e.generation, r.generation) << r.number;
        EXPECT_EQ(e.position, r.position) << r.number;
        EXPECT_EQ(e.IsInUse(), r.inUse) << r.number;
        EXPECT_EQ(e.IsChanged(), r.changed) << r.number;
    }
}

// An Info object that cannot be read reads as the default Info, so that the
// document can still be edited and saved; a catalog that cannot be read stays
// an error, and a missing one reads as the default catalog.
TEST_F(DocumentObjects, UnreadableInfoAndMissingCatalogReadAsDefaults)
{
    const std::string damaged = "( unterminated";
    auto build = [](const std::string& catalog, const std::string& info) {
        PdfBuilder b;
        b.Add(1, catalog).Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        if (!info.empty()) b.Add(3, info);
        b.trailer = "/Root 1 0 R /Info 3 0 R";
        return b.Build();
    };
    const std::string catalogText = "<< /Type /Catalog /Pages 2 0 R >>";
    for (const std::string& text : {damaged, std::string()}) {
        auto doc = Open(build(catalogText, text));
        const COS::ObjectPtr info = doc->ReadIndirectObjectOrDefault(doc->GetInfoID());
        ASSERT_TRUE(info && info->IsDictionary()) << text;
        EXPECT_EQ(info->GetDictionary().Count(), 1u) << text;
        EXPECT_TRUE(info->GetDictionary().Get("Producer")->IsString()) << text;
        EXPECT_TRUE(doc->ReadIndirectObjectOrDefault(doc->GetRootID())->GetDictionary().Get("Pages")->IsReference());
    }
    // Whether at opening or at reading, a damaged catalog is refused.
    const Bast::Errors refused = Catch([&] {
        auto doc = Open(build(damaged, "<< /Title (t) >>"));
        doc->ReadIndirectObjectOrDefault(doc->GetRootID());
    });
    EXPECT_FALSE(refused.empty());

    // A catalog the file lacks reads as the default one, and its number is
    // given neither to a future Info nor to a new object.
    for (const bool sparse : {false, true}) {
        PdfBuilder noCatalog;
        noCatalog.Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        noCatalog.sparse = sparse;
        auto doc = Open(noCatalog.Build());
        const COS::ObjectPtr catalog = doc->ReadIndirectObjectOrDefault(doc->GetRootID());
        ASSERT_TRUE(catalog && catalog->IsDictionary()) << sparse;
        ASSERT_TRUE(catalog->GetDictionary().Get("Type")) << sparse;
        EXPECT_TRUE(catalog->GetDictionary().Get("Type")->IsName("Catalog")) << sparse;
        EXPECT_TRUE(catalog->GetDictionary().Get("Pages")->IsNull()) << sparse;
        EXPECT_NE(doc->GetInfoID().number, doc->GetRootID().number) << sparse;
        EXPECT_FALSE(doc->IsModified()) << sparse;
        EXPECT_NE(doc->ReserveObjectNumber().number, doc->GetRootID().number) << sparse;
    }
}

}  // namespace
