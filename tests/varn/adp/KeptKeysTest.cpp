// Keys the page-tree node and viewer-preference classes do not model survive
// a change of one they do and a save through the store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/ViewerPreferences.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace kept_keys_test {

// Object 1 (object with an unknown key added) bound to T, marked changed,
// changed, saved and read again: the unknown key and the changed one as
// expected.
template <class T, class Change>
void ExpectUnknownKeyKept(COS::ObjectPtr object, Change change, const char* key, const COS::ObjectPtr& written)
{
    const auto unknown = [] { return Arr({Num("1.50"), Str("kept"), Dict({{"Deep", Nm("x")}})}); };
    object->GetDictionary().Set("Zz", unknown());
    TestStore doc;
    doc.Put(1, object);
    const auto handle = ADP::GetSwapablePtr<T>(doc, Ref(1));
    ASSERT_TRUE(handle);
    handle.SetModified();
    change(*handle);
    std::string saved;
    doc.Doc().SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    ADP::Document reopened(std::make_shared<IO::ConstStringBuffer>(saved), nullptr, 0, nullptr);
    const COS::ObjectPtr state = reopened.GetCOSObject(COS::ObjID(1, 0));
    ASSERT_TRUE(state && state->IsDictionary());
    ASSERT_TRUE(state->GetDictionary().Get("Zz"));
    EXPECT_EQ(ToText(*state->GetDictionary().Get("Zz")), ToText(*unknown()));
    ASSERT_TRUE(state->GetDictionary().Get(key));
    EXPECT_EQ(ToText(*state->GetDictionary().Get(key)), ToText(*written));
}

}  // namespace kept_keys_test

TEST(AdpKeptKeys, PageTreeNodeAndViewerPreferencesKeepUnknownKeys)
{
    using namespace kept_keys_test;
    {
        SCOPED_TRACE("page-tree node");
        ExpectUnknownKeyKept<ADP::Dictionary_PageTreeNode>(
            Dict({{"Type", Nm("Pages")}, {"Kids", Arr({})}, {"Count", Num("0")}}),
            [](ADP::Dictionary_PageTreeNode& n) { n.count = 5; }, "Count", Num("5"));
    }
    {
        SCOPED_TRACE("viewer preferences");
        ExpectUnknownKeyKept<ADP::Dictionary_ViewerPreferences>(
            Dict({{"HideToolbar", Bool(true)}}),
            [](ADP::Dictionary_ViewerPreferences& v) { v.hideMenubar = true; }, "HideMenubar", Bool(true));
    }
}
