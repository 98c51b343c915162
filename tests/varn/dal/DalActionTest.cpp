#include <set>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/dal/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/Destination.h"
#include "varn/dal/Library.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
namespace COS = Corvane::Varn::COS;

// Pages 3 and 4; object 10 holds the action under test as the catalog's
// OpenAction, 11 to 19 are free for the actions it leads to.
std::string DalActionFile(const std::map<std::uint64_t, std::string>& extra, const std::string& catalog = "")
{
    std::map<std::uint64_t, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OpenAction 10 0 R " + catalog + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
    };
    objects.insert(extra.begin(), extra.end());
    return BuildPdf(objects);
}

class DalAction : public DalFixture {
protected:
    std::shared_ptr<DAL::Action> OpenAction(const std::string& bytes)
    {
        DAL::Document& doc = Open(bytes);
        core = doc.GetCore();
        return DAL::Action::Create(core->GetCatalog()->openAction.Get<ADP::Dictionary_Action>(), core);
    }
    template <class T>
    static const T& As(const std::shared_ptr<DAL::Action>& a)
    {
        return dynamic_cast<const T&>(*a);
    }
    void TearDown() override
    {
        core.reset();
        DalFixture::TearDown();
    }
    std::shared_ptr<DAL::Core> core;
};

TEST_F(DalAction, KindsByDictionaryType)
{
    const struct {
        std::string dict;
        DAL::ActionType kind;
    } cases[] = {
        {"<< /S /GoTo /D [4 0 R /Fit] >>", DAL::ActionType::GoTo},
        {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", DAL::ActionType::RemoteGoTo},
        {"<< /S /Launch /F << /Type /Filespec /F (run.sh) >> >>", DAL::ActionType::Launch},
        {"<< /S /URI /URI (http://a.example/) >>", DAL::ActionType::URI},
        {"<< /S /SubmitForm /F << /FS /URL /F (http://a.example/) >> >>", DAL::ActionType::SubmitForm},
        {"<< /S /ResetForm >>", DAL::ActionType::ResetForm},
        {"<< /S /Named /N /NextPage >>", DAL::ActionType::Other},
        {"<< /S /JavaScript /JS (app.alert(1)) >>", DAL::ActionType::Other},
        {"<< /S /ImportData /F (data.fdf) >>", DAL::ActionType::Other},
        {"<< /S /Rendition /OP 0 >>", DAL::ActionType::Rendition},
    };
    for (const auto& c : cases) {
        const auto a = OpenAction(DalActionFile({{10, c.dict}}));
        EXPECT_EQ(a->GetType(), c.kind) << c.dict;
        EXPECT_TRUE(a->GetNextActions().empty());
    }
    // Other kinds are written back as the very dictionary they were read from.
    const auto named = OpenAction(DalActionFile({{10, "<< /S /Named /N /NextPage >>"}}));
    EXPECT_EQ(named->MakeADPObject({}), named->GetSource());
    EXPECT_EQ(As<DAL::OtherAction>(named).GetTypeName(), "Named");
    Corvane::Bast::Errors e;
    EXPECT_EQ(CodeOf([] { DAL::Action::Create({}, nullptr); }, &e), kWrongParam);
    EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::Action::Create");
    EXPECT_EQ(CodeOf([&] { DAL::Action::Create(named->GetSource(), nullptr); }, &e), kWrongParam);
    EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::Action::Action");
}

TEST_F(DalAction, OtherActionTakesOnlyTheKindsWithoutAClass)
{
    // A type with a class of its own, and a type value past the known ones
    // (a dictionary changed in memory), are refused with the value as data;
    // the factory refuses the latter in its own name.
    const struct {
        std::int32_t type;
        const char* data;
    } refused[] = {{0, "0"}, {5, "5"}, {15, "15"}, {18, "18"}, {-1, "-1"}};
    for (const auto& c : refused) {
        const auto read = OpenAction(DalActionFile({{10, "<< /S /Named /N /NextPage >>"}}));
        DAL::Action::Handle h = read->GetSource();
        h->type = static_cast<ADP::Dictionary_Action::Type>(c.type);
        Corvane::Bast::Errors e;
        EXPECT_EQ(CodeOf([&] { DAL::OtherAction(h, core); }, &e), "Varn::ERR_INCONSISTENCY") << c.type;
        ASSERT_FALSE(e.empty());
        EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::OtherAction::OtherAction") << c.type;
        EXPECT_EQ(e.back().Data1, Corvane::Bast::StrToWStr(c.data)) << c.type;
        if (c.type > 17 || c.type < 0) {
            EXPECT_EQ(CodeOf([&] { DAL::Action::Create(h, core); }, &e), "Varn::ERR_INCONSISTENCY");
            EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::Action::Create");
        }
    }
    // Every kind without a class is taken.
    for (const std::int32_t type : {2, 4, 6, 7, 8, 9, 12, 13, 14, 16, 17}) {
        const auto read = OpenAction(DalActionFile({{10, "<< /S /Named /N /NextPage >>"}}));
        DAL::Action::Handle h = read->GetSource();
        h->type = static_cast<ADP::Dictionary_Action::Type>(type);
        EXPECT_EQ(DAL::OtherAction(h, core).GetType(), DAL::ActionType::Other) << type;
    }
}

TEST_F(DalAction, NextSingleArrayAndCycles)
{
    // A single Next, and an array of three kept in order, with Next of their own.
    const auto single = OpenAction(DalActionFile(
        {{10, "<< /S /GoTo /D [3 0 R /Fit] /Next << /S /URI /URI (http://a.example/) >> >>"}}));
    ASSERT_EQ(single->GetNextActions().size(), 1u);
    EXPECT_EQ(single->GetNextActions()[0]->GetType(), DAL::ActionType::URI);

    const auto array = OpenAction(DalActionFile({
        {10, "<< /S /GoTo /D [3 0 R /Fit] /Next [11 0 R 12 0 R 13 0 R] >>"},
        {11, "<< /S /Named /N /NextPage /Next 14 0 R >>"},
        {12, "<< /S /ResetForm >>"},
        {13, "<< /S /URI /URI (http://b.example/) >>"},
        {14, "<< /S /JavaScript /JS (x) >>"},
    }));
    const auto& next = array->GetNextActions();
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[0]->GetType(), DAL::ActionType::Other);
    EXPECT_EQ(next[1]->GetType(), DAL::ActionType::ResetForm);
    EXPECT_EQ(next[2]->GetType(), DAL::ActionType::URI);
    ASSERT_EQ(next[0]->GetNextActions().size(), 1u);
    EXPECT_EQ(As<DAL::OtherAction>(next[0]->GetNextActions()[0]).GetTypeName(), "JavaScript");

    // A chain that leads back to itself, and one that names an action twice:
    // each action is built once and the walk ends.
    const auto cycle = OpenAction(DalActionFile({
        {10, "<< /S /Named /N /NextPage /Next 11 0 R >>"},
        {11, "<< /S /Named /N /PrevPage /Next [10 0 R 11 0 R 12 0 R 12 0 R] >>"},
        {12, "<< /S /URI /URI (http://c.example/) /Next 10 0 R >>"},
    }));
    ASSERT_EQ(cycle->GetNextActions().size(), 1u);
    const auto& inner = cycle->GetNextActions()[0]->GetNextActions();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->GetType(), DAL::ActionType::URI);
    EXPECT_TRUE(inner[0]->GetNextActions().empty());
}

TEST_F(DalAction, FilesFromStringsDictionariesAndWin)
{
    const auto gotor = OpenAction(DalActionFile({{10, "<< /S /GoToR /F (sub/other.pdf) /D (Chapter) /NewWindow false >>"}}));
    const auto& r = As<DAL::RemoteGoToAction>(gotor);
    EXPECT_EQ(r.GetFilePath(), L"sub/other.pdf");
    EXPECT_EQ(r.GetNewWindowMode(), DAL::NewWindowMode::SameWindow);
    EXPECT_EQ(r.GetDestination()->GetStringName(), "Chapter");
    const DAL::ActionTarget t = r.GetTarget(L"/docs/a/main.pdf");
    EXPECT_TRUE(t.allowed);
    EXPECT_EQ(t.text, L"/docs/a/sub/other.pdf");

    const auto uf = OpenAction(DalActionFile(
        {{10, "<< /S /GoToR /F << /F (x.pdf) /UF (../up/y.txt) >> /D [0 /Fit] >>"}}));
    const DAL::ActionTarget notPdf = As<DAL::RemoteGoToAction>(uf).GetTarget(L"/docs/a/main.pdf");
    EXPECT_EQ(notPdf.text, L"/docs/up/y.txt");
    EXPECT_FALSE(notPdf.allowed);
    EXPECT_EQ(As<DAL::RemoteGoToAction>(uf).GetDestination()->GetPageNo(), 1u);

    // Win only: its F, D, O and P kept as data.
    const auto win = OpenAction(DalActionFile(
        {{10, "<< /S /Launch /Win << /F (C:\\\\Tools\\\\print.exe) /O (print) /P (-x) /D (C:\\\\Tmp) >> >>"}}));
    const auto& l = As<DAL::LaunchAction>(win);
    EXPECT_EQ(l.GetFilePath(), L"C:\\Tools\\print.exe");
    EXPECT_EQ(l.GetOperation(), DAL::LaunchOperation::Print);
    EXPECT_EQ(l.GetParameters(), L"-x");
    EXPECT_EQ(l.GetDefaultDirectory(), L"C:\\Tmp");

    // O: "open" or "print" exactly; absent (or null) it opens.
    struct OperationCase {
        const char* win;
        const char* code;
        DAL::LaunchOperation operation;
    };
    for (const OperationCase& c : {OperationCase{"/F (a) /O (open)", "none", DAL::LaunchOperation::Open},
                                   OperationCase{"/F (a) /O (print)", "none", DAL::LaunchOperation::Print},
                                   OperationCase{"/F (a)", "none", DAL::LaunchOperation::Open},
                                   OperationCase{"/F (a) /O null", "none", DAL::LaunchOperation::Open},
                                   OperationCase{"/F (a) /O (Open)", "Varn::ERR_PDF_SYNTAX", {}},
                                   OperationCase{"/F (a) /O ()", "Varn::ERR_PDF_SYNTAX", {}},
                                   OperationCase{"/F (a) /O 5", "Varn::ERR_PDF_SYNTAX", {}},
                                   OperationCase{"/F (a) /O (print )", "Varn::ERR_PDF_SYNTAX", {}}}) {
        const std::string text = std::string("<< /S /Launch /Win << ") + c.win + " >> >>";
        std::shared_ptr<DAL::Action> action;
        EXPECT_EQ(CodeOf([&] { action = OpenAction(DalActionFile({{10, text}})); }), c.code) << c.win;
        if (action) EXPECT_EQ(As<DAL::LaunchAction>(action).GetOperation(), c.operation) << c.win;
    }
    // No file at all, or a file dictionary that names none (Win or not).
    for (const char* text : {"<< /S /GoToR /D [0 /Fit] >>", "<< /S /GoToR /F << /Type /Filespec >> /D [0 /Fit] >>",
                             "<< /S /Launch >>", "<< /S /Launch /Win << /O (print) >> >>",
                             "<< /S /Launch /F << /Type /Filespec >> >>",
                             "<< /S /Launch /F << /Type /Filespec /Desc (x) >> /Win << /F (run.sh) >> >>"})
        EXPECT_EQ(CodeOf([&] { OpenAction(DalActionFile({{10, text}})); }), "Varn::ERR_PDF_STRUCTURE") << text;
}

// A go-to made from the destination of another keeps the form D was read
// in; paths in other scripts come out as the text the file gives.
TEST_F(DalAction, NewGoToKeepsTheDestinationFormAndPathsKeepTheirScript)
{
    const struct {
        const char* d;
        bool isName;
    } forms[] = {{"/Chapter", true}, {"(Chapter)", false}};
    for (const auto& f : forms) {
        const auto read = OpenAction(DalActionFile({{10, std::string("<< /S /GoTo /D ") + f.d + " >>"}}));
        const DAL::GoToAction made(As<DAL::GoToAction>(read).GetDestination());
        const auto h = made.MakeADPObject({});
        EXPECT_EQ(h->type, ADP::Dictionary_Action::GoTo) << f.d;
        const std::string* name = h->destination.Get<ADP::NameForm>();
        const std::string* string = h->destination.Get<ADP::StringForm>();
        EXPECT_EQ(name != nullptr, f.isName) << f.d;
        EXPECT_EQ(string != nullptr, !f.isName) << f.d;
        EXPECT_EQ(name ? *name : string ? *string : "", "Chapter") << f.d;
    }
    const auto page = OpenAction(DalActionFile({{10, "<< /S /GoTo /D [4 0 R /Fit] >>"}}));
    const auto explicitOut = DAL::GoToAction(As<DAL::GoToAction>(page).GetDestination()).MakeADPObject({});
    EXPECT_TRUE(explicitOut->destination.Get<ADP::Destination>());
    EXPECT_EQ(CodeOf([] { DAL::GoToAction(std::shared_ptr<DAL::Destination>()); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { OpenAction(DalActionFile({{10, "<< /S /GoTo >>"}})); }), "Varn::ERR_PDF_STRUCTURE");

    const struct {
        std::string f;
        std::wstring path;
    } paths[] = {
        // UF in UTF-16BE: "Отчёт.pdf".
        {"<< /F (x.pdf) /UF <FEFF041E0442044704510442002E007000640066> >>", L"\u041E\u0442\u0447\u0451\u0442.pdf"},
        // F as UTF-8 bytes: "Κείμενο.pdf".
        {"<< /F <CE9ACEB5CEAFCEBCCEB5CEBDCEBF2E706466> >>", L"\u039A\u03B5\u03AF\u03BC\u03B5\u03BD\u03BF.pdf"},
        // A plain string F: "שלום/日本.pdf".
        {"<D7A9D79CD795D79D2FE697A5E69CAC2E706466>", L"\u05E9\u05DC\u05D5\u05DD/\u65E5\u672C.pdf"},
    };
    for (const auto& p : paths) {
        const auto r = OpenAction(DalActionFile({{10, "<< /S /GoToR /F " + p.f + " /D [0 /Fit] >>"}}));
        EXPECT_EQ(As<DAL::RemoteGoToAction>(r).GetFilePath(), p.path) << p.f;
        const auto l = OpenAction(DalActionFile({{10, "<< /S /Launch /F " + p.f + " >>"}}));
        EXPECT_EQ(As<DAL::LaunchAction>(l).GetFilePath(), p.path) << p.f;
        EXPECT_EQ(As<DAL::LaunchAction>(l).GetNewWindowMode(), DAL::NewWindowMode::ViewerDefault) << p.f;
    }
}

TEST_F(DalAction, URIPolicy)
{
    const struct {
        std::string uri, base;
        std::wstring text;
        std::string refused;  // empty: allowed
    } cases[] = {
        {"http://a.example/x", "", L"http://a.example/x", ""},
        {"HTTPS://a.example/", "", L"HTTPS://a.example/", ""},
        {"mailto:ann@a.example", "", L"mailto:ann@a.example", ""},
        {"page.html", "http://base.example/dir/", L"http://base.example/dir/page.html", ""},
        {"/page.html", "http://base.example", L"http://base.example/page.html", ""},
        {"page.html", "", L"page.html", "relative"},
        {"JavaScript:alert(1)", "", L"JavaScript:alert(1)", "scheme"},
        {"file:///etc/passwd", "", L"file:///etc/passwd", "scheme"},
        {"ftp://a.example/", "", L"ftp://a.example/", "scheme"},
        {"http://a.example/a b", "", L"http://a.example/a b", "white space"},
        {"http://a.example/\x01", "", L"http://a.example/\x01", "control character"},
        {"", "", L"", "empty"},
        // A user part before the host is refused: it would be sent, and it
        // hides where the address goes. An @ further on is no user part.
        {"http://user:secret@host.example/", "", L"http://user:secret@host.example/", "credentials"},
        {"http://127.0.0.1:8765@evil.example/", "", L"http://127.0.0.1:8765@evil.example/", "credentials"},
        {"HTTPS://@a.example", "", L"HTTPS://@a.example", "credentials"},
        {"https://a.example/p@x", "", L"https://a.example/p@x", ""},
        {"https://a.example?q=a@b#c@d", "", L"https://a.example?q=a@b#c@d", ""},
        // Characters that would make the address read otherwise than it goes.
        {"https://a.example/\xE2\x80\xAEtxt.exe", "", L"https://a.example/\u202Etxt.exe", "invisible character"},
        {"https://a\xE2\x80\x8B.example/", "", L"https://a\u200B.example/", "invisible character"},
        // mailto: no header field may attach a file.
        {"mailto:ann@a.example?subject=Hi&attach=/etc/passwd&ATTACHMENT=x&%61ttach=y&body=b", "",
         L"mailto:ann@a.example?subject=Hi&body=b", ""},
        {"mailto:ann@a.example?attach=%2Fhome%2Fa%2F.ssh%2Fid_rsa", "", L"mailto:ann@a.example", ""},
        {"mailto:ann@a.example?attachments=a&&cc=bob@b.example", "", L"mailto:ann@a.example?cc=bob@b.example", ""},
    };
    for (const auto& c : cases) {
        const DAL::ActionTarget t = DAL::ResolveURITarget(c.uri, c.base);
        EXPECT_EQ(t.text, c.text) << c.uri;
        EXPECT_EQ(t.allowed, c.refused.empty()) << c.uri;
        EXPECT_EQ(t.reason, c.refused) << c.uri;
    }
    // The catalog's Base reaches a link's URI; a submission takes http and https only.
    const auto a = OpenAction(DalActionFile({{10, "<< /S /URI /URI (rel/x.html) >>"}, {11, "<< /Base (http://b.example/) >>"}},
                                            "/URI 11 0 R"));
    EXPECT_EQ(As<DAL::URIAction>(a).GetTarget().text, L"http://b.example/rel/x.html");
    EXPECT_FALSE(DAL::ResolveSubmitTarget("mailto:ann@a.example").allowed);
    EXPECT_TRUE(DAL::ResolveSubmitTarget("https://a.example/submit?x=%26").allowed);
    // One rule for links and submissions.
    EXPECT_EQ(DAL::ResolveSubmitTarget("https://u:p@a.example/submit").reason, "credentials");
    EXPECT_FALSE(DAL::ResolveSubmitTarget("https://u:p@a.example/submit").allowed);
}

TEST_F(DalAction, WriteBackKeepsWhatWasRead)
{
    // Unknown Flags bits, an empty Fields array, a folder part of a path and
    // a string F all come back as read.
    const struct {
        std::string dict;
        std::vector<std::string> keys;
    } cases[] = {
        {"<< /S /SubmitForm /F << /FS /URL /F (http://a.example/?a=%26) >> /Flags 4100 /Fields [] >>", {"Flags", "Fields", "F"}},
        {"<< /S /ResetForm /Flags 6 /Fields [] >>", {"Flags", "Fields"}},
        {"<< /S /GoToR /F (sub/other.pdf) /D [0 /Fit] /NewWindow true >>", {"F", "D", "NewWindow"}},
        {"<< /S /Launch /F << /F (dir/run.sh) /UF (dir/run.sh) >> /Win << /F (dir/run.sh) /O (print) >> >>", {"F", "Win"}},
    };
    for (const auto& c : cases) {
        const auto a = OpenAction(DalActionFile({{10, c.dict}}));
        const auto out = a->MakeADPObject({});
        ASSERT_TRUE(out);
        EXPECT_TRUE(out.IsDirect());
        COS::ObjectPtr written, read;
        out->SaveSerialize(written);
        a->GetSource()->SaveSerialize(read);
        for (const std::string& k : c.keys) {
            ASSERT_TRUE(written->GetDictionary().Get(k)) << c.dict << " " << k;
            EXPECT_EQ(*written->GetDictionary().Get(k), *read->GetDictionary().Get(k)) << c.dict << " " << k;
        }
    }
    const auto submit = OpenAction(DalActionFile({{10, std::string(cases[0].dict)}}));
    const auto& s = As<DAL::SubmitFormAction>(submit);
    EXPECT_EQ(s.GetURLBytes(), "http://a.example/?a=%26");
    EXPECT_EQ(s.GetURL(), L"http://a.example/?a=&");
    EXPECT_EQ(s.GetFormat(), DAL::SubmitFormAction::HTML);
    EXPECT_TRUE(s.IsInclude());
    EXPECT_TRUE(s.GetFields().empty());

    // The address must be a URL file specification that decodes.
    const struct {
        const char* f;
        const char* code;
    } refused[] = {
        {"", "Varn::ERR_PDF_STRUCTURE"},
        {"/F << /FS /URL /F () >>", "Varn::ERR_PDF_STRUCTURE"},
        {"/F << /FS /File /F (http://a.example/) >>", "Varn::ERR_PDF_STRUCTURE"},
        {"/F << /FS /URL /F (http://a.example/%4) >>", "Varn::ERR_PDF_SYNTAX"},
        {"/F << /FS /URL /F (http://a.example/%zz) >>", "Varn::ERR_PDF_SYNTAX"},
        {"/F << /FS /URL /F (http://a.example/%0A) >>", "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(CodeOf([&] { OpenAction(DalActionFile({{10, std::string("<< /S /SubmitForm ") + r.f + " >>"}})); }),
                  r.code)
            << r.f;

    // New actions are written from their values.
    const DAL::URIAction uri("http://n.example/", true);
    const auto h = uri.MakeADPObject({});
    EXPECT_EQ(h->type, ADP::Dictionary_Action::URI);
    EXPECT_EQ(h->uri, "http://n.example/");
    EXPECT_TRUE(h->isMap);
    EXPECT_EQ(CodeOf([] { DAL::URIAction("", false); }), kWrongParam);
}

}  // namespace
