/*
 * Checks that collection and requirement dictionaries are split into typed members without losing
 * the entries that do not fit. The tests write PDF objects as text into a TextStore, build a typed
 * object over one of them and compare its serialized text with that of the source. An unusable
 * value gives no field or an empty slot, but stays in the output.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Collection.h"
#include "varn/adp/Requirement.h"

using namespace AdpTest;

TEST(CollectionTest, SchemaFieldsAndSortFormsWriteBackAsRead)
{
    TextStore doc({{1, "<< /Type /Collection /Schema << /Size << /Subtype /Z /N (Size) /O 2 >> /Author 5 0 R "
                       "/Note 6 0 R /Date << /Subtype /D /V false >> >> /D (a.pdf) /View /T /Sort 2 0 R >>"},
                   {2, "<< /S 3 0 R /A [true 5 false] >>"},
                   {3, "[/Author /Date]"},
                   {5, "<< /Subtype /S /N (Author) /E true >>"},
                   {6, "(not a field)"}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Dictionary_Collection c(doc, source);
    ASSERT_TRUE(c.schema && c.sort);
    EXPECT_EQ(c.schema->fields.size(), 3u) << "Size, Author and Date; a string is no field";
    EXPECT_EQ(c.schema->fields.count("Note"), 0u);
    EXPECT_EQ(c.schema->fields.at("Author").GetObjID(), COS::ObjID(5, 0));
    EXPECT_EQ(ToText(*c.Serialize()), ToText(*source));
    // S leads through a reference to an array, so the sort keys are a NameList and not a single
    // Name; A is likewise a list and not one Boolean.
    ADP::Dictionary_CollectionSort sort(doc, doc.Get(2));
    using Sort = ADP::Dictionary_CollectionSort;
    EXPECT_FALSE(sort.fields.Holds<ADP::Name>()) << "S is a reference to an array";
    EXPECT_TRUE(sort.fields.Holds<Sort::NameList>());
    const auto perField = sort.ascending.Get<Sort::BooleanList>();
    ASSERT_TRUE(perField);
    EXPECT_FALSE(sort.ascending.Holds<ADP::Boolean>());
    ASSERT_EQ(perField->items.size(), 3u);
    // The 5 in [true 5 false] leaves an empty slot, so false keeps index 2 and the flags stay in
    // step with their positions.
    EXPECT_FALSE(perField->items[1]);
    // A field taken out of the schema leaves it; the others stay.
    c.schema->fields.erase("Size");
    const COS::ObjectPtr schema = c.schema->Serialize();
    EXPECT_EQ(Entry(schema, "Size"), "none");
    EXPECT_EQ(Entry(schema, "Author"), "5 0 R");
    EXPECT_EQ(Entry(schema, "Note"), "6 0 R") << "what is no field is kept";
}

// The kind of value under the key Type decides: a dictionary there is a column like any other, a
// name is the schema's own type.
TEST(CollectionTest, SchemaFieldNamedTypeIsAField)
{
    TextStore doc({{1, "<< /Type << /Subtype /S /N (Kind) >> /Size << /Subtype /Z >> >>"},
                   {2, "<< /Type /CollectionSchema /Size << /Subtype /Z >> >>"}});
    ADP::Dictionary_CollectionSchema column(doc, doc.Get(1));
    ASSERT_EQ(column.fields.count("Type"), 1u) << "a column may be called Type";
    EXPECT_EQ(column.fields.at("Type")->heading->text, L"Kind");
    EXPECT_FALSE(column.type);
    EXPECT_EQ(ToText(*column.Serialize()), ToText(*doc.Get(1)));
    ADP::Dictionary_CollectionSchema named(doc, doc.Get(2));
    EXPECT_EQ(named.fields.count("Type"), 0u) << "the schema's own Type is no field";
    ASSERT_TRUE(named.type);
    EXPECT_EQ(named.fields.size(), 1u);
}

TEST(CollectionTest, RequirementHandlersKeepTheirPlaces)
{
    TextStore doc({{1, "<< /Type /Requirement /S /EnableJavaScripts /RH [<< /Type /ReqHandler /S /JS /Script (check) >> 5] "
                       "/V /1.7 >>"},
                   {2, "<< /S /Custom /RH << /S /JS /Script (single) >> >>"}});
    for (const std::uint64_t n : {1, 2}) {
        const COS::ObjectPtr source = doc.Get(n);
        ADP::Dictionary_Requirement r(doc, source);
        ASSERT_TRUE(r.requirementType);
        // The list member is set only for an array of handlers. Object 2 gives a single
        // dictionary, which leaves it empty and is still written back unchanged.
        EXPECT_EQ(static_cast<bool>(r.handlers), n == 1);
        if (r.handlers) {
            ASSERT_EQ(r.handlers->items.size(), 2u);
            ASSERT_TRUE(r.handlers->items[0]);
            EXPECT_EQ(r.handlers->items[0]->script->text, L"check");
            // The number 5 keeps its place as an empty item.
            EXPECT_FALSE(r.handlers->items[1]);
        }
        EXPECT_EQ(ToText(*r.Serialize()), ToText(*source)) << n;
    }
}
