// The container's object list and number reservation, as the typed store and
// the tool use them.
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

}  // namespace
