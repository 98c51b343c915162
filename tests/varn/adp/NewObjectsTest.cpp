// Objects made in memory (a new appearance stream, an attached file, a new
// image) name their kind in their leading entries, as readers of the saved
// file look for them; objects read from a file keep their own order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Form.h"
#include "varn/adp/Image.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Pattern.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace new_objects_test {

// The first keys of a written dictionary or stream, each with the text of
// its value when that is a name or a number ("" otherwise).
std::vector<std::pair<std::string, std::string>> Leading(const COS::ObjectPtr& out, std::size_t n)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const COS::DictionaryEntry& e : out->GetDictionary()) {
        if (keys.size() == n) break;
        keys.emplace_back(e.key, e.value->IsName() || e.value->IsNumber() ? e.value->Text() : std::string());
    }
    return keys;
}

}  // namespace new_objects_test

using namespace new_objects_test;

TEST(AdpNewObjects, NameTheirKindAheadOfTheirOtherEntries)
{
    TextStore doc({{1, "<< >>"}});  // the library started, for the streams' encoding
    using Keys = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        std::function<COS::ObjectPtr()> write;
        Keys leading;
    } cases[] = {
        {"catalog",
         [] {
             ADP::Dictionary_Catalog c;
             c.pageMode = 1;
             return c.Serialize();
         },
         {{"Type", "Catalog"}, {"PageMode", "UseOutlines"}}},
        {"page tree node",
         [] {
             ADP::Dictionary_PageTreeNode n;
             n.count = 2;
             return n.Serialize();
         },
         {{"Type", "Pages"}}},
        {"tiling pattern",
         [] {
             ADP::Stream_Pattern_Type1 p;
             p.paintType = 1;
             p.tilingType = 3;
             p.bbox = {0, 0, 4, 4};
             p.xStep = p.yStep = 4;
             return p.Serialize();
         },
         {{"Type", "Pattern"}, {"PatternType", "1"}, {"PaintType", "1"}, {"TilingType", "3"}}},
        {"shading pattern",
         [] {
             ADP::Dictionary_Pattern_Type2 p;
             p.matrix = {2, 0, 0, 2, 0, 0};
             return p.Serialize();
         },
         {{"Type", "Pattern"}, {"PatternType", "2"}, {"Matrix", ""}}},
        {"form XObject",
         [] {
             ADP::Stream_XObject_Form f;
             f.bbox = {0, 0, 10, 10};
             f.SetData("q Q");
             return f.Serialize();
         },
         {{"Type", "XObject"}, {"Subtype", "Form"}}},
        {"image XObject",
         [] {
             ADP::Stream_XObject_Image i;
             i.width = 2;
             i.height = 1;
             i.SetData("ab");
             return i.Serialize();
         },
         {{"Type", "XObject"}, {"Subtype", "Image"}, {"Width", "2"}, {"Height", "1"}, {"BitsPerComponent", "1"}}},
        {"file specification",
         [] {
             ADP::Dictionary_FileSpecification s;
             s.f = "a.txt";
             s.v = true;
             return s.Serialize();
         },
         {{"Type", "Filespec"}, {"F", ""}}},
        {"embedded file",
         [] {
             ADP::Stream_File f;
             f.subtype = "text/plain";
             f.SetData("text");
             return f.Serialize();
         },
         {{"Type", "EmbeddedFile"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const COS::ObjectPtr out = c.write();
        ASSERT_TRUE(out);
        EXPECT_EQ(Leading(out, c.leading.size()), c.leading);
    }

    // Read from a file, a form keeps its entries where they were.
    TextStore read({{1, StreamText("/BBox [0 0 1 1] /Subtype /Form", "q Q")}});
    ADP::Stream_XObject_Form form(read, read.Get(1));
    form.bbox = {0, 0, 2, 2};
    EXPECT_EQ(Leading(form.Serialize(), 2), (Keys{{"BBox", ""}, {"Subtype", "Form"}}));
}
