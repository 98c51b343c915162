#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "tests/TestCommand.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/OptionalContent.h"

using namespace AdpTest;

namespace optional_content_test {

// A membership dictionary whose VE is depth Nots around the group 5 0 R.
std::string NotChain(std::size_t depth)
{
    std::string ve = "5 0 R";
    for (std::size_t i = 0; i < depth; ++i) ve = "[/Not " + ve + "]";
    return "<< /Type /OCMD /VE " + ve + " >>";
}

}  // namespace optional_content_test

using namespace optional_content_test;

TEST(OptionalContentTest, VisibilityExpressionEndsAtItsCaps)
{
    const std::string group = "<< /Type /OCG /Name (G) >>";
    const auto on = [](const COS::ObjID& id) { return id.number == 5; };
    {
        // At the cap the expression is evaluated; an even count of Nots keeps the group's state.
        TextStore doc({{1, NotChain(ADP::kMaxVisibilityDepth)}, {5, group}});
        ADP::Dictionary_OC_Membership m(doc, doc.Get(1));
        ASSERT_TRUE(m.visibilityExpression);
        EXPECT_EQ(m.IsVisible(doc, on), ADP::kMaxVisibilityDepth % 2 == 0);
    }
    {
        TextStore doc({{1, NotChain(ADP::kMaxVisibilityDepth + 1)}, {5, group}});
        ADP::Dictionary_OC_Membership m(doc, doc.Get(1));
        EXPECT_EQ(CodeOf([&] { m.IsVisible(doc, on); }), "Varn::ERR_PDF_STRUCTURE") << "one level past the cap";
    }
    {
        // An expression that names itself, and one that doubles at every level.
        std::map<std::uint64_t, std::string> objects{{1, "<< /Type /OCMD /VE 2 0 R >>"}, {2, "[/Not 2 0 R]"},
                                                     {3, "<< /Type /OCMD /VE 10 0 R >>"}, {5, group}};
        for (std::uint64_t n = 10; n < 40; ++n)
            objects[n] = "[/And " + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R]";
        objects[40] = "5 0 R";
        TextStore doc(objects);
        ADP::Dictionary_OC_Membership self(doc, doc.Get(1));
        EXPECT_EQ(CodeOf([&] { self.IsVisible(doc, on); }), "Varn::ERR_PDF_STRUCTURE");
        ADP::Dictionary_OC_Membership doubling(doc, doc.Get(3));
        EXPECT_EQ(CodeOf([&] { doubling.IsVisible(doc, on); }), "Varn::ERR_PDF_STRUCTURE");
    }
    {
        TextStore doc({{1, "<< /Type /OCMD /VE [/Xor 5 0 R] >>"}, {5, group}});
        ADP::Dictionary_OC_Membership m(doc, doc.Get(1));
        EXPECT_EQ(CodeOf([&] { m.IsVisible(doc, on); }), "Varn::ERR_PDF_SYNTAX");
    }
}

TEST(OptionalContentTest, PolicyOverGroupsAndUnknownPolicyKept)
{
    const struct {
        const char* policy;  // P as written
        bool visible;        // with 5 on and 6 off
        ADP::Dictionary_OC_Membership::Policy read;
    } cases[] = {
        {"", true, ADP::Dictionary_OC_Membership::AnyOn},
        {"/P /AllOn", false, ADP::Dictionary_OC_Membership::AllOn},
        {"/P /AnyOff", true, ADP::Dictionary_OC_Membership::AnyOff},
        {"/P /AllOff", false, ADP::Dictionary_OC_Membership::AllOff},
        {"/P /Sometimes", true, ADP::Dictionary_OC_Membership::AnyOn},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Type /OCMD /OCGs [5 0 R 6 0 R] ") + c.policy + " >>"},
                       {5, "<< /Type /OCG /Name (A) >>"},
                       {6, "<< /Type /OCG /Name (B) >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Dictionary_OC_Membership m(doc, source);
        EXPECT_FALSE(m.groups.Holds<ADP::Dictionary_OC_Group>()) << c.policy;
        ASSERT_TRUE(m.groups.Holds<ADP::Array_OC_Groups>()) << c.policy;
        EXPECT_EQ(m.policy, c.read) << c.policy;
        EXPECT_EQ(m.IsVisible(doc, [](const COS::ObjID& id) { return id.number == 5; }), c.visible) << c.policy;
        EXPECT_EQ(ToText(*m.Serialize()), ToText(*source)) << "written back as read: " << c.policy;
    }
    // OCGs naming one group by reference fills the single member only.
    TextStore doc({{1, "<< /Type /OCMD /OCGs 5 0 R >>"}, {5, "<< /Type /OCG /Name (A) >>"},
                   {2, "<< /Type /OCMD /P 1 >>"}});
    ADP::Dictionary_OC_Membership single(doc, doc.Get(1));
    EXPECT_TRUE(single.groups.Holds<ADP::Dictionary_OC_Group>());
    EXPECT_FALSE(single.groups.Holds<ADP::Array_OC_Groups>());
    // OCGs naming an array by reference fills the list only, and keeps the reference.
    TextStore listed({{1, "<< /Type /OCMD /OCGs 7 0 R >>"}, {5, "<< /Type /OCG /Name (A) >>"}, {7, "[5 0 R]"}});
    ADP::Dictionary_OC_Membership byReference(listed, listed.Get(1));
    EXPECT_FALSE(byReference.groups.Holds<ADP::Dictionary_OC_Group>());
    ASSERT_TRUE(byReference.groups.Holds<ADP::Array_OC_Groups>());
    const auto list = byReference.groups.Get<ADP::Array_OC_Groups>();
    EXPECT_TRUE(list.IsIndirect());
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].GetObjID().number, 5u);
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_OC_Membership(doc, doc.Get(2)); }), "Varn::ERR_PDF_SYNTAX");
}

TEST(OptionalContentTest, ThreeLevelOrderSurvivesAMove)
{
    TextStore doc({{1, "<< /Order [5 0 R [(Label) 6 0 R [7 0 R [8 0 R]]] 9 0 R] /BaseState /OFF /ON [6 0 R] "
                       "/Intent [/View /Design] >>"},
                   {5, "<< /Type /OCG /Name (A) >>"},
                   {6, "<< /Type /OCG /Name (B) >>"},
                   {7, "<< /Type /OCG /Name (C) >>"},
                   {8, "<< /Type /OCG /Name (D) >>"},
                   {9, "<< /Type /OCG /Name (E) >>"}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Dictionary_OC_Configuration config(doc, source);
    EXPECT_EQ(config.intents, (std::vector<std::string>{"View", "Design"}));
    EXPECT_FALSE(config.IsGroupOn(COS::ObjID(5, 0)));
    EXPECT_TRUE(config.IsGroupOn(COS::ObjID(6, 0)));
    ASSERT_TRUE(config.order);
    auto& top = config.order->items;
    ASSERT_EQ(top.size(), 3u);
    ASSERT_TRUE(top[1].second);
    auto& sub = top[1].second->items;
    ASSERT_EQ(sub.size(), 3u);
    EXPECT_TRUE(sub[0].first);
    EXPECT_TRUE(sub[1].second);
    EXPECT_FALSE(sub[2].first || sub[2].second) << "the third level is no typed entry";
    // The top level reversed, the label moved to the end of its sub-list.
    std::swap(top[0], top[2]);
    std::rotate(sub.begin(), sub.begin() + 1, sub.end());
    const COS::ObjectPtr written = config.Serialize();
    const COS::ObjectPtr expected =
        Arr({Ref(9), Arr({Ref(6), Arr({Ref(7), Arr({Ref(8)})}), Str("Label")}), Ref(5)});
    EXPECT_EQ(Entry(written, "Order"), Entry(Dict({{"Order", expected}}), "Order"));
    EXPECT_EQ(Entry(written, "Intent"), "[ /View /Design ]");
}

TEST(OptionalContentTest, LayersListedAsQpdfShowsThem)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    if (!Tavro::Test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    Tavro::Test::TempDir dir;
    const Rewritten r = RewriteThroughWalk(
        dir, {{1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R 5 0 R] /D 8 0 R >> >>"},
              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                  "/Resources << /Properties << /L0 5 0 R /M0 9 0 R >> >> >>"},
              {4, StreamText("", "/OC /L0 BDC 0 0 5 5 re f EMC")},
              {5, "<< /Type /OCG /Name (Background) /Usage << /Print << /PrintState /OFF >> >> >>"},
              {6, "<< /Type /OCG /Name <FEFF004C0061007900650072002000E9> /Intent /Design >>"},
              {7, "<< /Type /OCG /Name (Notes) >>"},
              {8, "<< /Name (Default) /BaseState /ON /OFF [7 0 R] /Order [5 0 R [(Group) 6 0 R [7 0 R]]] "
                  "/RBGroups [[5 0 R 6 0 R]] /Locked [6 0 R] >>"},
              {9, "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn /VE [/And 5 0 R [/Not 7 0 R]] >>"}});
    EXPECT_EQ(r.walkErrors, "");
    EXPECT_EQ(r.classes.at(5), "Dictionary_OC_Group");
    EXPECT_EQ(r.classes.at(8), "Dictionary_OC_Configuration");
    EXPECT_EQ(r.classes.at(9), "Dictionary_OC_Membership");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    for (std::uint64_t n = 5; n <= 9; ++n)
        EXPECT_EQ(ShowObject(r, n), TestCommand::Run("qpdf --show-object=" + std::to_string(n) + " '" +
                                                         (dir / "in.pdf").string() + "'",
                                                     TestCommand::Errors::Drop)
                                        .text)
            << "object " << n << " written back as read";
    const auto tool = TestCommand::Run("'" + std::string(TAVRO_TOOL) + "' layers '" + r.path + "'",
                                       TestCommand::Errors::Drop);
    ASSERT_EQ(tool.status, 0) << tool.text;
    EXPECT_EQ(tool.text, "5 0 Background on\n6 0 Layer \xC3\xA9 on\n7 0 Notes off\n");
    // The same from qpdf's own reading of OCProperties.
    static const char* script =
        "import json,sys\n"
        "d=json.load(sys.stdin)['qpdf'][1]\n"
        "def get(v):\n"
        "  return d['obj:'+v]['value'] if isinstance(v,str) and v.endswith(' R') else v\n"
        "root=get(d['trailer']['value']['/Root'])\n"
        "p=get(root['/OCProperties']);c=get(p.get('/D',{}))\n"
        "off=set(get(c.get('/OFF',[])));on=set(get(c.get('/ON',[])))\n"
        "base=c.get('/BaseState','/ON')!='/OFF'\n"
        "seen=set()\n"
        "for g in get(p['/OCGs']):\n"
        "  if g in seen: continue\n"
        "  seen.add(g);n=get(g)['/Name'];n=n[2:] if n.startswith('u:') else n\n"
        "  s=(base or g in on) and g not in off\n"
        "  print(g[:-2]+' '+n+' '+('on' if s else 'off'))\n";
    Tavro::Test::WriteFile((dir / "layers.py").string(), script);
    const auto qpdf = TestCommand::Run("qpdf --json=2 '" + r.path + "' | python3 '" + (dir / "layers.py").string() + "'",
                                       TestCommand::Errors::Drop);
    EXPECT_EQ(qpdf.text, tool.text);
}

// The states of many groups come from one pass over ON and OFF, not one
// per group: a hundred thousand groups are listed well within a CPU limit
// that a pass per group would pass many times over.
TEST(OptionalContentTest, LayersOfManyGroupsAreListedInOnePass)
{
    constexpr std::uint64_t n = 100000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit cpu{20, 20};
        setrlimit(RLIMIT_CPU, &cpu);
        std::map<std::uint64_t, std::string> objects;
        std::string all, even;
        for (std::uint64_t i = 0; i <= n; ++i) {
            objects[10 + i] = "<< /Type /OCG /Name (g) >>";
            if (i == n) break;  // the last group is in neither list
            all += std::to_string(10 + i) + " 0 R ";
            if (i % 2 == 0) even += std::to_string(10 + i) + " 0 R ";
        }
        objects[1] = "<< /OCGs [" + all + std::to_string(10 + n) + " 0 R] /D << /BaseState /OFF /ON [" + all +
                     "] /OFF [" + even + "] >> >>";
        TextStore doc(objects);
        const ADP::Dictionary_OC_Properties properties(doc, doc.Get(1));
        const std::vector<ADP::LayerInfo> layers = ADP::ListLayers(properties);
        int status = layers.size() == n + 1 ? 0 : 1;
        for (std::uint64_t i = 0; status == 0 && i <= n; ++i)
            if (layers[i].on != (i < n && i % 2 == 1)) status = 1;
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "stopped by the CPU limit";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "states wrong";
}

// The lists of a configuration keep one entry per element in its place: an
// element no factory takes is an empty entry (kept as read while the list
// is unchanged, null once it is rewritten), a list given by reference stays that reference, and a missing D
// or BaseState is no error and is not filled in.
TEST(OptionalContentTest, ListsKeepEveryPlaceAndTheirReferences)
{
    TextStore doc({{1, "<< /OCGs [5 0 R 6 0 R] /Configs [2 0 R null << /Name (Direct) /BaseState /OFF >>] >>"},
                   {2, "<< /Name (Alt) /Order 3 0 R /RBGroups [[5 0 R 6 0 R] /Odd [6 0 R]] /Intent /View >>"},
                   {3, "[5 0 R [(Label) 6 0 R]]"},
                   {5, "<< /Type /OCG /Name (A) >>"},
                   {6, "<< /Type /OCG /Name (B) >>"}});
    ADP::Dictionary_OC_Properties properties(doc, doc.Get(1));
    EXPECT_FALSE(properties.defaultConfiguration);
    ASSERT_TRUE(properties.groups);
    EXPECT_EQ(properties.groups->items.size(), 2u);
    ASSERT_TRUE(properties.configurations);
    const auto& configs = properties.configurations->items;
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_TRUE(configs[0].IsIndirect());
    EXPECT_FALSE(configs[1]);
    ASSERT_TRUE(configs[2]);
    EXPECT_EQ(configs[2]->name->text, L"Direct");
    ASSERT_TRUE(configs[2]->baseState);

    const ADP::Dictionary_OC_Configuration& alt = *configs[0];
    EXPECT_FALSE(alt.baseState);
    EXPECT_EQ(alt.intents, std::vector<std::string>{"View"});
    ASSERT_TRUE(alt.order);
    EXPECT_TRUE(alt.order.IsIndirect());
    ASSERT_EQ(alt.order->items.size(), 2u);
    EXPECT_TRUE(alt.order->items[0].first);
    ASSERT_TRUE(alt.order->items[1].second);
    EXPECT_EQ(alt.order->items[1].second->items.size(), 2u);
    ASSERT_TRUE(alt.radioButtonGroups);
    const auto& groups = alt.radioButtonGroups->items;
    ASSERT_EQ(groups.size(), 3u);
    ASSERT_TRUE(groups[0] && groups[2]);
    EXPECT_FALSE(groups[1]);
    EXPECT_EQ(groups[0]->items.size(), 2u);
    EXPECT_EQ(groups[2]->items.size(), 1u);

    // Written back: the order as its reference, the lists in their shape,
    // no Intent for a lone View, no BaseState where there was none.
    const COS::ObjectPtr written = alt.Serialize();
    EXPECT_EQ(Entry(written, "Order"), "3 0 R");
    EXPECT_EQ(Entry(written, "RBGroups"), "[ [ 5 0 R 6 0 R ] /Odd [ 6 0 R ] ]");
    EXPECT_FALSE(written->GetDictionary().Get("BaseState"));
    EXPECT_EQ(Entry(properties.Serialize(), "Configs"),
              "[ 2 0 R null << /Name (Direct) /BaseState /OFF >> ]");
    // Moved, the lists are written anew: the refused element is null in its place.
    auto& moved = properties.configurations->items;
    std::swap(moved[0], moved[2]);
    auto& rb = moved[2]->radioButtonGroups->items;
    std::swap(rb[0], rb[2]);
    EXPECT_EQ(Entry(moved[2]->Serialize(), "RBGroups"), "[ [ 6 0 R ] null [ 5 0 R 6 0 R ] ]");
    EXPECT_EQ(Entry(properties.Serialize(), "Configs"),
              "[ << /Name (Direct) /BaseState /OFF >> null 2 0 R ]");
}

// Groups: what the constructor refuses and the factory quietly leaves
// empty, and how their intents and a list of groups are kept.
TEST(OptionalContentTest, GroupsRefuseWrongTypesAndNamesAndKeepTheirIntentsAndPlaces)
{
    TextStore doc({{1, "<< /Name (G) >>"},
                   {2, "<< /Type /OCMD /Name (G) >>"},
                   {3, "<< /Type /OCG /Name 5 >>"},
                   {4, "<< /Type /OCG /Name <FEFFD800> >>"},
                   {5, "<< /Type /OCG /Name 9 0 R /Intent [/Design 5 /View] >>"},
                   {6, "<< /Type /OCG >>"},
                   {7, "[5 0 R null 6 0 R]"},
                   {8, "<< /Type /OCMD /OCGs /G >>"},
                   {9, "(From a reference)"},
                   {10, "<< /Event (View) >>"},
                   {11, "<< /Event /Print >>"}});
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_OC_Group(doc, doc.Get(1)); }), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_OC_Group(doc, doc.Get(2)); }), "Varn::ERR_PDF_SYNTAX");
    // A Name that is no string, or no valid text, reads as no name, as other
    // readers list such a layer; the value is written back as it was.
    for (std::uint64_t n : {3, 4}) {
        const COS::ObjectPtr source = doc.Get(n);
        std::wstring name = L"unread";
        EXPECT_EQ(CodeOf([&] { name = ADP::Dictionary_OC_Group(doc, source).name; }), Tavro::Test::kNone) << n;
        if (n == 3) EXPECT_EQ(name, L"");
        EXPECT_EQ(ToText(*ADP::Dictionary_OC_Group(doc, source).Serialize()), ToText(*source)) << n;
    }
    // The factory takes neither a group without Type nor one of another
    // Type, and raises nothing.
    for (std::uint64_t n : {1, 2}) {
        EXPECT_EQ(CodeOf([&] { EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_OC_Group>(doc, doc.Get(n), true)); }),
                  Tavro::Test::kNone)
            << n;
        EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Dictionary_OC_Group>(doc, COS::NewObject(COS::ObjID(n, 0)), true)) << n;
    }

    // A Name given by reference is read; the intents stop at the first
    // element that is no name.
    ADP::Dictionary_OC_Group group(doc, doc.Get(5));
    EXPECT_EQ(group.name, L"From a reference");
    EXPECT_EQ(group.intents, std::vector<std::string>{"Design"});
    ADP::Dictionary_OC_Group unnamed(doc, doc.Get(6));
    EXPECT_EQ(unnamed.name, L"");
    const struct {
        std::vector<std::string> intents;
        const char* written;  // the Intent written, "" for none
    } intents[] = {
        {{}, ""}, {{"View"}, ""}, {{"Print"}, "/Print "}, {{"View", "Print"}, "[ /View /Print ] "},
    };
    for (const auto& c : intents) {
        group.intents = c.intents;
        const COS::ObjectPtr out = group.Serialize();
        const COS::ObjectPtr intent = out->GetDictionary().Get("Intent");
        EXPECT_EQ(intent ? ToText(*intent) : std::string(), c.written) << c.written;
    }

    // A list of groups keeps an element that is no group as an empty place.
    const auto list = ADP::GetSwapablePtr<ADP::Array_OC_Groups>(doc, doc.Get(7), true);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_TRUE(list->items[0]);
    EXPECT_FALSE(list->items[1]);
    EXPECT_TRUE(list->items[2]);
    EXPECT_EQ(ToText(*list->Serialize()), "[ 5 0 R null 6 0 R ] ");

    // OCGs that is neither a group nor a list sets neither.
    ADP::Dictionary_OC_Membership none(doc, doc.Get(8));
    EXPECT_FALSE(none.groups.Holds<ADP::Dictionary_OC_Group>());
    EXPECT_FALSE(none.groups.Holds<ADP::Array_OC_Groups>());

    // A usage application's Event must be a name.
    EXPECT_FALSE(ADP::Dictionary_UsageApplication(doc, doc.Get(10)).event);
    const ADP::Dictionary_UsageApplication print(doc, doc.Get(11));
    ASSERT_TRUE(print.event);
    EXPECT_EQ(ToText(*print.Serialize()), "<< /Event /Print >> ");
}

// A usage dictionary's sub-dictionaries keep every name they hold, whatever
// it is, and write their entries back in byte order of their keys: for
// Language and User, those of the first kind first.
TEST(OptionalContentTest, UsageEntriesKeepTheirValuesInKeyOrder)
{
    TextStore doc({{1, "<< /Print << /Subtype /Trapping /PrintState /Maybe >>"
                       " /Language << /Preferred /ON /Lang (en-US) >>"
                       " /User << /Name (Ann) /Type /Ind >> /Zoom << /min 0.5 /max 8 0 R >>"
                       " /View << /ViewState /OFF >> /Export << /ExportState 3 >> >>"},
                   {8, "4"}});
    const ADP::Dictionary_OC_Usage usage(doc, doc.Get(1));
    auto written = [](const auto& handle) {
        COS::ObjectPtr out;
        handle->SaveSerialize(out);
        return ToText(*out);
    };
    ASSERT_TRUE(usage.print && usage.language && usage.user && usage.zoom && usage.view && usage.exportState);
    ASSERT_EQ(usage.print->entries.size(), 2u);
    EXPECT_EQ(usage.print->entries.at("PrintState")->value, "Maybe");
    EXPECT_EQ(written(usage.print), "<< /PrintState /Maybe /Subtype /Trapping >> ");
    EXPECT_EQ(written(usage.view), "<< /ViewState /OFF >> ");
    EXPECT_TRUE(usage.exportState->entries.empty()) << "a number is no state";

    ASSERT_EQ(usage.language->entries1.count("Lang"), 1u);
    EXPECT_EQ(usage.language->entries1.at("Lang")->text, L"en-US");
    ASSERT_EQ(usage.language->entries2.count("Preferred"), 1u);
    EXPECT_EQ(written(usage.language), "<< /Lang (en-US) /Preferred /ON >> ");

    ASSERT_EQ(usage.user->entries1.count("Type"), 1u);
    ASSERT_EQ(usage.user->entries2.count("Name"), 1u);
    EXPECT_EQ(usage.user->entries2.at("Name")->text, L"Ann");
    EXPECT_EQ(written(usage.user), "<< /Type /Ind /Name (Ann) >> ");

    ASSERT_TRUE(usage.zoom->entries.at("max").IsIndirect()) << "a reference is kept unread";
    EXPECT_EQ(written(usage.zoom), "<< /max 8 0 R /min 0.5 >> ");
}

// A configuration made in memory writes its keys in the dictionary's order,
// Intent among them after OFF.
TEST(OptionalContentTest, NewConfigurationWritesIntentInItsPlace)
{
    ADP::Dictionary_OC_Configuration config;
    config.listMode = ADP::Memory::SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>("VisiblePages"));
    config.baseState = ADP::Memory::SwapablePtr<ADP::Name>::Make(std::make_unique<ADP::Name>("OFF"));
    config.intents = {"Design"};
    EXPECT_EQ(ToText(*config.Serialize()), "<< /BaseState /OFF /Intent /Design /ListMode /VisiblePages >> ");
    config.intents = {"View", "Design"};
    EXPECT_EQ(ToText(*config.Serialize()),
              "<< /BaseState /OFF /Intent [ /View /Design ] /ListMode /VisiblePages >> ");
}
