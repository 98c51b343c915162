// Which fonts carry their program: any of FontFile, FontFile2 or FontFile3
// (whatever its Subtype) in the descriptor of a simple font or of a Type 0
// font's descendant.
#include <gtest/gtest.h>

#include <string>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Font.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// One row describes a font to build and the answer expected for it. A null key means that the
// descriptor names no program, and a null subtype that the program stream has no Subtype entry.
struct EmbeddedCase {
    const char* name;
    bool cid;              // a Type 0 font over a CIDFontType0 descendant
    const char* key;       // the descriptor's program key, or nullptr
    const char* subtype;   // the program stream's Subtype, or nullptr
    bool embedded;
};

// The rows differ in the program key, its Subtype and the place of the descriptor, so a failing
// row points at one of these.
const EmbeddedCase kEmbeddedCases[] = {
    {"simple FontFile", false, "FontFile", nullptr, true},
    {"simple FontFile2", false, "FontFile2", nullptr, true},
    {"simple FontFile3 Type1C", false, "FontFile3", "Type1C", true},
    {"simple FontFile3 OpenType", false, "FontFile3", "OpenType", true},
    {"simple FontFile3 without Subtype", false, "FontFile3", nullptr, true},
    {"simple without program", false, nullptr, nullptr, false},
    {"CID FontFile2", true, "FontFile2", nullptr, true},
    {"CID FontFile3 CIDFontType0C", true, "FontFile3", "CIDFontType0C", true},
    {"CID FontFile3 OpenType", true, "FontFile3", "OpenType", true},
    {"CID without program", true, nullptr, nullptr, false},
};

}  // namespace

// Object numbers are the same in every row: 1 is the font, 2 the descendant of a Type 0 font, 3
// the descriptor and 4 the program.
TEST(FontEmbedded, AnyProgramKeyOfTheFontOrItsDescendant)
{
    for (const EmbeddedCase& c : kEmbeddedCases) {
        SCOPED_TRACE(c.name);
        TestStore doc;
        COS::ObjectPtr descriptor =
            Dict({{"Type", Nm("FontDescriptor")}, {"FontName", Nm("ABCDEF+Sans")}, {"Flags", Num("32")}});
        if (c.key) descriptor->GetDictionary().Set(c.key, Ref(4));
        COS::ObjectPtr program = COS::NewObject();
        // The length is given because the second byte is zero. Built from the literal alone, the
        // string would end after one byte.
        program->MakeStream(std::string("\x01\x00\x04\x02", 4));
        if (c.subtype) program->GetDictionary().Set("Subtype", Nm(c.subtype));
        // The stream is stored even in the rows without a key. An unreferenced program must not
        // make the font count as embedded.
        doc.Put(4, program);
        doc.Put(3, descriptor);
        if (c.cid) {
            // The Type 0 font has no descriptor of its own. The answer must therefore be found
            // through DescendantFonts, in object 2 and its descriptor.
            doc.Put(1, Dict({{"Type", Nm("Font")},
                             {"Subtype", Nm("Type0")},
                             {"BaseFont", Nm("ABCDEF+Sans")},
                             {"Encoding", Nm("Identity-H")},
                             {"DescendantFonts", Arr({Ref(2)})}}));
            doc.Put(2, Dict({{"Type", Nm("Font")},
                             {"Subtype", Nm("CIDFontType0")},
                             {"BaseFont", Nm("ABCDEF+Sans")},
                             {"CIDSystemInfo", Dict({{"Registry", Str("Adobe")},
                                                     {"Ordering", Str("Identity")},
                                                     {"Supplement", Num("0")}})},
                             {"FontDescriptor", Ref(3)}}));
        } else {
            doc.Put(1, Dict({{"Type", Nm("Font")},
                             {"Subtype", Nm("Type1")},
                             {"BaseFont", Nm("ABCDEF+Sans")},
                             {"FontDescriptor", Ref(3)}}));
        }
        const auto font = ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Ref(1));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->IsEmbedded(), c.embedded);
    }
}
