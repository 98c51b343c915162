// The tool bar's downloaded content: the advertising banner's entries,
// rotation, plain-text labels, caps and links; the notification document's
// checks, its button and its fetch from a local server; and the notice shown
// for scanned pages.

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "Main/TestHttpServer.h"
#include "Qira/Actions/ActionManager.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Dialogs/CopyOCRDocDialog.h"
#include "Qira/Main/NetworkSettings.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/MainToolBar.h"
#include "Qira/Widgets/ToolBarAdvertisingBanner.h"
#include "Qira/Widgets/ToolbarNotification.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;
using Banner = ToolBarAdvertisingBanner;

// Each test feeds one widget its content directly, as an index file on disk, a parsed document or
// a reply of the local server, and then reads back labels, timers and opened links. The widgets
// also consult process-wide state: network settings for the hosts, options for the dismissed
// notification id, and the stored theme. A test therefore sets that state before it builds the
// widget that depends on it, and the fixture drops it after each test.
class ToolBarContentTest : public WidgetTest {
protected:
    void TearDown() override
    {
        // These objects outlive a test when several run in one process. Without the three calls,
        // the site host or the dismissed id of one test would decide what the next one sees.
        NetworkSettings::Reset();
        MainUIOptions::ReleaseInstance();
        ActionManager::DestroyInstance();
        WidgetTest::TearDown();
    }
    QString Index(const std::string& name, const std::string& xml)
    {
        // The name becomes the file name, so loops that pass the same name each turn ("d", "link")
        // count on the new file replacing the old one.
        const fs::path p = env.Root() / (name + ".xml");
        // This must be EXPECT, not ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_TRUE(WriteFile(p, xml));
        return Q(p);
    }
    // The parts go into the XML unescaped. A caller that wants markup characters in a text has to
    // pass entities, as the "&lt;b&gt;" entry does.
    static std::string Entry(const std::string& l1, const std::string& l2, const std::string& url)
    {
        return "<banner><line1>" + l1 + "</line1><line2>" + l2 + "</line2><url>" + url + "</url></banner>";
    }
};

TEST_F(ToolBarContentTest, BannerShowsItsEntriesInTurnAndStaysHiddenWithoutThem)
{
    Banner banner;
    EXPECT_TRUE(banner.isHidden());
    EXPECT_TRUE(banner.GetFirstLabel()->text().isEmpty());
    EXPECT_EQ(banner.GetSecondLabel()->text(), "Try Free Now");
    EXPECT_EQ(banner.GetTimer().interval(), 15000);

    // Four banner elements give three entries: the one with "skip" has no url element and is left
    // out of the list.
    const QString three = Index("three", "<c>" + Entry("a1", "a2", "https://x.example/a") +
                                             "<banner><line1>skip</line1><line2>me</line2></banner>" +
                                             Entry("b1", "&lt;b&gt;bold&lt;/b&gt;", "https://x.example/b") +
                                             Entry("c1", "c2", "https://x.example/c") + "</c>");
    // The second argument names the place the index is meant for. The same file is ignored for
    // "startPage" and taken for "toolbar".
    banner.OnResDownloaderResourcesUpdated(UITheme::Dark, "startPage", three);
    EXPECT_TRUE(banner.GetEntries(UITheme::Dark).isEmpty());
    banner.OnResDownloaderResourcesUpdated(UITheme::Dark, "toolbar", three);
    ASSERT_EQ(banner.GetEntries(UITheme::Dark).size(), 3);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.GetFirstLabel()->text(), "a1");
    // Texts are plain text, never markup.
    EXPECT_EQ(banner.GetFirstLabel()->textFormat(), Qt::PlainText);
    // a1 is already showing, so three steps give b1, c1 and then a1 again: the rotation wraps at
    // the end of the list.
    for (const char* expected : {"b1", "c1", "a1"}) {
        banner.ChangeAdvText();
        EXPECT_EQ(banner.GetFirstLabel()->text(), expected);
    }
    banner.ChangeAdvText();
    // The XML reader turns the entities back into angle brackets, and the label has to show them
    // as they are, not as bold text.
    EXPECT_EQ(banner.GetSecondLabel()->text(), "<b>bold</b>");

    // The other theme's list changes nothing visible until the theme
    // changes.
    const QString one = Index("one", "<c>" + Entry("l1", "l2", "https://x.example/l") + "</c>");
    banner.OnResDownloaderResourcesUpdated(UITheme::Light, "toolbar", one);
    EXPECT_EQ(banner.GetFirstLabel()->text(), "b1");
    SetTheme(UITheme::Light);
    banner.SetUITheme(UITheme::Light);
    // The banner stood at index 1 of the dark list, an index the light list of one entry does not
    // have, so the theme change has to start again at 0.
    EXPECT_EQ(banner.GetCurrentIndex(), 0);
    // With a single entry, the step wraps to that same entry.
    banner.ChangeAdvText();
    EXPECT_EQ(banner.GetFirstLabel()->text(), "l1");
    // The b1 expected further down belongs to the dark list, so the stored theme has to be dark
    // again before the banner is reactivated.
    SetTheme(UITheme::Dark);

    // Hidden (start page): the rotation stops; shown again: entry 1 at once.
    banner.SetActive(false);
    EXPECT_FALSE(banner.GetTimer().isActive());
    EXPECT_TRUE(banner.isHidden());
    banner.SetActive(true);
    EXPECT_TRUE(banner.GetTimer().isActive());
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.GetFirstLabel()->text(), "b1");

    // A damaged index empties the theme's list and hides the banner.
    banner.OnResDownloaderResourcesUpdated(UITheme::Dark, "toolbar", Index("bad", "<c><banner>"));
    // The unclosed elements fail the index as a whole. The three entries read earlier are not kept
    // as a substitute.
    EXPECT_TRUE(banner.GetEntries(UITheme::Dark).isEmpty());
    EXPECT_TRUE(banner.isHidden());
}

// Entries in other scripts show as written, in both lines.
TEST_F(ToolBarContentTest, BannerShowsEntriesOfAnyScript)
{
    // The narrow literals have to be compiled as UTF-8, because the XML declaration promises that
    // encoding and fromUtf8 reads them back with it.
    const struct {
        const char* line1;
        const char* line2;
    } entries[] = {
        {"\u041f\u043e\u043f\u0440\u043e\u0431\u0443\u0439\u0442\u0435", "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"},
        {"\u062c\u0631\u0628 \u0627\u0644\u0622\u0646", "\u05e0\u05e1\u05d5 \u05e2\u05db\u05e9\u05d9\u05d5"},
        {"\u4eca\u3059\u3050\u8a66\u3059", "\u0905\u092d\u0940 \u0906\u091c\u093c\u092e\u093e\u090f\u0901"},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c>";
    for (const auto& e : entries) xml += Entry(e.line1, e.line2, "https://x.example/");
    Banner banner;
    banner.OnResDownloaderResourcesUpdated(UITheme::Dark, "toolbar", Index("scripts", xml + "</c>"));
    ASSERT_EQ(banner.GetEntries(UITheme::Dark).size(), int(std::size(entries)));
    // Loading the list already shows entry 0, so each turn checks first and steps afterwards. The
    // last step wraps and is not checked.
    for (int i = 0; i < int(std::size(entries)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(banner.GetFirstLabel()->text(), QString::fromUtf8(entries[i].line1));
        EXPECT_EQ(banner.GetSecondLabel()->text(), QString::fromUtf8(entries[i].line2));
        banner.ChangeAdvText();
    }
}

TEST_F(ToolBarContentTest, BannerIndexIsCappedAndOnlyWebLinksOpen)
{
    std::string many = "<c>";
    // The count has to stay above kMaxEntries for the cap to be what limits the result.
    for (int i = 0; i < 80; ++i) many += Entry("l" + std::to_string(i), "x", "https://x.example/");
    // It starts as true so that the false expected below proves that the reader writes the flag
    // for a plain list as well.
    bool discount = true;
    EXPECT_EQ(Banner::ReadEntries(Index("many", many + "</c>"), discount).size(), Banner::kMaxEntries);
    EXPECT_FALSE(discount);
    // The XML is well formed and merely long: 300 << 10 is 307,200 spaces. The reader throws here,
    // whereas the banner's own update turns a bad index into an empty list.
    EXPECT_THROW(Banner::ReadEntries(Index("huge", "<c>" + std::string(300 << 10, ' ') + "</c>"), discount),
                 Corvane::Bast::Errors);
    // The flag depends on the link, not on the texts, and the word counts in any mix of upper and
    // lower case.
    for (const char* url : {"https://x.example/discount", "https://x.example/DisCount", "https://x.example/DISCOUNT"}) {
        Banner::ReadEntries(Index("d", "<c>" + Entry("a", "b", url) + "</c>"), discount);
        EXPECT_TRUE(discount) << url;
    }

    // Links opened while the recorder lives are collected in its list, which the clicks below are
    // judged by.
    DesktopUrlRecorder recorder;
    const struct {
        const char* url;
        bool opens;
    } links[] = {
        {"https://x.example/a", true},  {"http://x.example/a", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"not a link", false},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.url);
        Banner banner;
        banner.OnResDownloaderResourcesUpdated(UITheme::Dark, "toolbar",
                                               Index("link", "<c>" + Entry("a", "b", l.url) + "</c>"));
        // One recorder serves all turns and its list keeps growing, so a turn counts only what its
        // own click added.
        const int before = recorder.GetOpened().size();
        banner.OnClick();
        EXPECT_EQ(recorder.GetOpened().size() - before, l.opens ? 1 : 0);
    }
}

TEST_F(ToolBarContentTest, ToolBarBannerFollowsTheTabAndGivesWayToTheButtons)
{
    MainToolBar bar;
    Banner* banner = bar.GetAdvertisingBanner();
    ASSERT_NE(banner, nullptr);
    banner->OnResDownloaderResourcesUpdated(UITheme::Dark, "toolbar",
                                            Index("bar", "<c>" + Entry("a", "b", "https://x.example/") + "</c>"));
    bar.show();
    // At this width there is room for the banner, so the only reason left for it to be hidden is
    // the inactive state.
    bar.resize(4000, bar.sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(banner->isHidden());  // the start page is current at first
    const struct {
        bool active;
        int width;
        bool shown;
    } cases[] = {{true, 4000, true}, {false, 4000, false}, {true, 300, false}, {true, 4000, true}};
    // The cases build on one another. The last repeats the first after a narrow bar, which shows
    // that the banner comes back once there is room again.
    for (const auto& c : cases) {
        bar.SetAdvertisingBannerActive(c.active);
        bar.resize(c.width, bar.height());
        QCoreApplication::processEvents();
        EXPECT_EQ(!banner->isHidden(), c.shown) << c.active << " " << c.width;
        // The timer follows the active flag, not visibility: at width 300 the banner is hidden but
        // its rotation keeps running.
        EXPECT_EQ(banner->GetTimer().isActive(), c.active);
    }
}

TEST_F(ToolBarContentTest, NotificationDocumentsAreCheckedStrictly)
{
    const QString site = "maker.example";
    auto doc = [](const QString& pn) { return "<Qira><PN>" + pn + "</PN></Qira>"; };
    // An absent ID passes, but one that is present and empty does not, nor does the id given as
    // already seen. An empty URL counts as no link. A link's host has to equal the site's:
    // "maker.example.evil" merely begins with it and is refused.
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {doc("<ID>n1</ID><Line1><Style>s</Style><Text>hello</Text></Line1>"), true},
        {doc("<Line1><Text>no id</Text></Line1>"), true},
        {doc("<ID></ID>"), false},
        {doc("<ID>seen</ID>"), false},
        {"<Other><PN><ID>n</ID></PN></Other>", false},
        {"<Qira><X/></Qira>", false},
        {"<Qira><PN>", false},
        {doc("<URL>https://maker.example/offer</URL>"), true},
        {doc("<URL>https://maker.example</URL>"), true},
        {doc("<URL></URL>"), true},
        {doc("<URL>https://maker.example.evil/x</URL>"), false},
        {doc("<URL>https://other.example/</URL>"), false},
        {doc("<URL>javascript:alert(1)</URL>"), false},
    };
    for (const auto& c : cases) {
        // A fresh object each turn keeps the fields of an earlier document out of the result.
        ToolbarNotification n;
        EXPECT_EQ(ToolbarNotification::Parse(c.text, "seen", site, n), c.accepted) << c.text.toStdString();
    }
    ToolbarNotification n;
    // Without a site host every link is refused.
    EXPECT_FALSE(ToolbarNotification::Parse(doc("<URL>https://maker.example/</URL>"), "", "", n));
    // The first text has 20 characters and stays. The second has 21 and is dropped whole rather
    // than cut, yet its style survives and the document is still accepted.
    ASSERT_TRUE(ToolbarNotification::Parse(doc("<Line1><Style>b</Style><Text>12345678901234567890</Text></Line1>"
                                               "<Line2><Style>c</Style><Text>123456789012345678901</Text></Line2>"),
                                           "", site, n));
    EXPECT_EQ(n.texts[0], "12345678901234567890");
    EXPECT_TRUE(n.texts[1].isEmpty());
    EXPECT_EQ(n.styles[1], "c");
    // The limit counts characters, not bytes or UTF-16 units: 20 Cyrillic
    // letters (40 bytes) stay, 21 Han characters are too many, and 20
    // characters with one outside the Basic Multilingual Plane (21 UTF-16
    // units) stay.
    const QString cyrillic = QString::fromUtf8("\u041F\u0440\u0438\u0432\u0435\u0442\u0020\u0434\u043B\u044F"
                                               "\u0432\u0441\u0435\u0445\u0020\u0434\u0440\u0443\u0437\u0435");
    const QString han = QString::fromUtf8("\u65B0\u7248\u672C\u5DF2\u53D1\u5E03\u8BF7\u66F4\u65B0\u60A8\u7684"
                                          "\u9605\u8BFB\u5668\u4EE5\u83B7\u5F97\u6700\u65B0\u529F\u80FD");
    const QString astral = QString::fromUtf8("\U0001F4C41234567890123456789");
    // These checks guard the samples themselves. A literal that is one character off would test
    // the wrong side of the limit. The last sample has 19 digits plus one character of two UTF-16
    // units, hence 20 against 21.
    ASSERT_EQ(cyrillic.size(), 20);
    ASSERT_EQ(han.size(), 21);
    ASSERT_EQ(astral.toUcs4().size(), 20);
    ASSERT_EQ(astral.size(), 21);
    ASSERT_TRUE(ToolbarNotification::Parse(doc("<Line1><Text>" + cyrillic + "</Text></Line1><Line2><Text>" + han +
                                               "</Text></Line2><Line3><Text>" + astral + "</Text></Line3>"),
                                           "", site, n));
    EXPECT_EQ(n.texts[0], cyrillic);
    EXPECT_TRUE(n.texts[1].isEmpty());
    EXPECT_EQ(n.texts[2], astral);
}

TEST_F(ToolBarContentTest, NotificationButtonOpensItsLinkAndRemembersADismissal)
{
    DesktopUrlRecorder recorder;
    // Of the hide values tried, only "false" keeps the button after a click. A button without an
    // id hides as well, but leaves nothing to remember.
    const struct {
        const char* id;
        const char* hide;
        bool hides;
        const char* remembered;
    } cases[] = {
        {"n1", "false", false, ""},
        {"n2", "", true, "n2"},
        {"n3", "yes", true, "n3"},
        {"", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Clearing the id first means that the value read at the end was written by this turn's
        // click, or by none in the "n1" case.
        MainUIOptions::GetInstance()->SetPNIDToIgnore("");
        ToolbarNotification n;
        n.id = c.id;
        n.hide = c.hide;
        n.link = "https://maker.example/x";
        n.texts[0] = "<b>x</b>";
        QWidget parent;
        // The parent owns the button and deletes it at the end of the turn. The button is made
        // before parent.show() so that it appears along with it; a child added to a visible parent
        // needs a show of its own.
        auto* button = new MainToolBar::PNButton(n, &parent);
        parent.show();
        const int before = recorder.GetOpened().size();
        QTest::mouseClick(button, Qt::LeftButton);
        // The link opens in every case, whether or not the click also hides the button.
        EXPECT_EQ(recorder.GetOpened().size() - before, 1);
        EXPECT_EQ(button->isHidden(), c.hides);
        EXPECT_EQ(MainUIOptions::GetInstance()->GetPNIDToIgnore(), c.remembered);
    }
}

// A line's "&" is text, not the mark of a shortcut: the button shows it, and
// Alt with the letter after it does not press the button.
TEST_F(ToolBarContentTest, AnAmpersandInANotificationLineIsShownAndIsNoShortcut)
{
    ToolbarNotification n;
    n.texts[0] = "Q&A";
    n.texts[1] = "R&D";
    QWidget parent;
    auto* button = new MainToolBar::PNButton(n, &parent);
    parent.show();
    QApplication::setActiveWindow(&parent);
    // Shortcuts fire only in the active window. Without this check, an inactive window would give
    // zero presses and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    QSignalSpy pressed(button, &QPushButton::pressed);
    // A and D follow the "&" in the two lines, so they are the letters Qt would bind if it took
    // the mark for a mnemonic.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_D}) QTest::keyClick(&parent, key, Qt::AltModifier);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_FALSE(button->isHidden());
    // What the button tells a screen reader is what it shows.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    // Qt shows a literal "&" when the button text doubles it. That doubling must not reach the
    // accessible name, and the unused third line must not add a line break.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Q&A\nR&D"));
}

TEST_F(ToolBarContentTest, NotificationIsFetchedOnceFromItsServerWithinItsCap)
{
    {
        // No host: no request, no button.
        MainToolBar bar;
        EXPECT_FALSE(bar.GetPNReadingThread()->IsRunning());
        EXPECT_EQ(bar.GetPNButton(), nullptr);
    }
    // The server is declared before the tool bars below, so it outlives each of them and their
    // fetches.
    TestHttpServer server;
    NetworkSettingsValues v;
    v.notificationHost = server.Host();
    v.makerSiteHost = "maker.example";
    v.allowLoopbackHttp = true;
    // The settings have to be in place before a tool bar is built, because its constructor starts
    // the fetch.
    NetworkSettings::Set(v);
    using R = TestHttpServer::Response;
    // The redirect is not followed. The third body carries 70 << 10, or 71,680, letters: a long
    // line alone would only lose its text, so it is the size of the reply that keeps the button
    // away. A 404 is refused whatever its body holds.
    const struct {
        R response;
        bool shown;
    } cases[] = {
        {R{200, "<Qira><PN><ID>a</ID><Line1><Text>Hi</Text></Line1><URL>https://maker.example/</URL></PN></Qira>"},
         true},
        {R{302, "", TestHttpServer::Normal, "Location: /other\r\n"}, false},
        {R{200, "<Qira><PN><ID>b</ID><Line1><Text>" + QByteArray(70 << 10, 'x') + "</Text></Line1></PN></Qira>"},
         false},
        {R{404, "<Qira><PN/></Qira>"}, false},
    };
    for (const auto& c : cases) {
        server.Route("/pn/GrevikProFull-2", c.response);
        // The server's request list grows over the turns. Taking only the part added since this
        // point shows that one fetch makes exactly one request, without a retry or a visit to
        // "/other".
        const int before = server.Requests().size();
        MainToolBar bar;
        ASSERT_TRUE(bar.GetPNReadingThread()->IsRunning());
        (void)QTest::qWaitFor([&] { return !bar.GetPNReadingThread()->IsRunning(); }, 20000);
        // The fetch runs on a thread of its own, and its result may still be queued for this one
        // when the thread ends, so pending events are handled before the button is looked for.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.GetPNButton() != nullptr, c.shown);
        EXPECT_EQ(server.Requests().mid(before), QStringList{"/pn/GrevikProFull-2"});
    }
    // A tool bar that goes mid-fetch aborts it.
    server.Route("/pn/GrevikProFull-2", R{200, "", TestHttpServer::Stall});
    {
        // The bar is destroyed at the closing brace while the server still holds back its reply.
        // The test passes by getting beyond that point without hanging.
        MainToolBar bar;
    }
}

TEST_F(ToolBarContentTest, ScannedContentNoticeLinksToTheMakersSiteOnly)
{
    DesktopUrlRecorder recorder;
    {
        // No site host is set yet, so there is nothing to link to: the link stays empty and its
        // label hidden, while the notice itself still works.
        CopyOCRDocDialog notice(nullptr);
        EXPECT_TRUE(notice.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(notice.GetLinkLabel()->GetLink().isEmpty());
        EXPECT_TRUE(notice.GetLinkLabel()->isHidden());
        notice.show();
        QTest::mouseClick(notice.GetCloseButton(), Qt::LeftButton);
        EXPECT_EQ(notice.result(), QDialog::Rejected);
        EXPECT_TRUE(recorder.GetOpened().isEmpty());
    }
    {
        CopyOCRDocDialog notice(nullptr);
        notice.show();
        QTest::keyClick(&notice, Qt::Key_Escape);
        EXPECT_EQ(notice.result(), QDialog::Rejected);
        // A new dialog's result is already Rejected, so it is the hidden state that shows Escape
        // closed the notice.
        EXPECT_TRUE(notice.isHidden());
    }
    NetworkSettingsValues v;
    v.makerSiteHost = "maker.example";
    // The host has to be set before the notice is built, since the link is expected to be complete
    // before it is shown.
    NetworkSettings::Set(v);
    CopyOCRDocDialog notice(nullptr);
    EXPECT_EQ(notice.GetLinkLabel()->GetLink(),
              "https://maker.example/prod_downloadsqira.htm?utm_source=tavro-pdf&utm_medium=pop-up&utm_campaign=ocr");
    notice.show();
    QTest::mouseClick(notice.GetLinkLabel(), Qt::LeftButton);
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_EQ(recorder.GetOpened().size(), 1);
    EXPECT_EQ(recorder.GetOpened().front().host(), "maker.example");
    // Following the link ends the notice as Accepted, unlike the close button and Escape.
    EXPECT_EQ(notice.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace Tavro::Test
