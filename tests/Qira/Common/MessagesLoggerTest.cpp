// The log: header and footer, the entry format, the size cap, text kept in
// memory while the file cannot be opened, and the error-code names.

#include <QString>
#include <QThread>
#include <QTime>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/Product.h"
#include "Qira/Common/ProgressMonitorBast.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/DocumentFactory.h"
#include "QiraTestUtil.h"
#include "bast/Init.h"
#include "bast/Product.h"
#include "glyx/Init.h"
#include "morx/Init.h"
#include "varn/dal/Library.h"

// A logging site of its own, in a named namespace: its location names it.
namespace Tavro::LoggedSite {
// Here() has to stay on the very next line: the constant is this line's number plus one, and a
// test compares it with the line that LOG_LOCATION reports.
constexpr int kHereLine = __LINE__ + 1;
QString Here() { return LOG_LOCATION; }
}  // namespace Tavro::LoggedSite

namespace Tavro::Test {
namespace {

using Corvane::Qira::LogCodeLocation;
using Corvane::Qira::LogMessage;
using Corvane::Qira::MessagesLogger;

// Gives each test a folder for the log and a clock that stands still until the test moves it. The
// logger is a single instance for the process, so tests call DestroyInstance before they read the
// file; that closes the log with its footer.
class MessagesLoggerTest : public QiraTest {
protected:
    void SetUp() override
    {
        fs::create_directories(env.UserData());
        // The clock reads the member at each call, so a test moves time on by adding to now. It
        // holds a pointer to the fixture and has to be taken out before the fixture goes away.
        MessagesLogger::SetClock([this] { return now; });
    }
    void TearDown() override
    {
        QiraTest::TearDown();
        // Done last, so that the base class still tears down under the test's clock, and while the
        // fixture the clock points to is alive.
        MessagesLogger::SetClock(nullptr);
    }
    fs::path Log() const { return env.UserData() / "Main.log"; }
    // Counts overlapping matches too, since each search starts one character after the last hit:
    // "aa" is found twice in "aaa".
    static std::size_t Count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    // In milliseconds, as the retry interval added to it is. Only differences matter to the tests,
    // not the starting value.
    long long now = 1'000'000;
};

TEST_F(MessagesLoggerTest, EntryHasTimeTabLocationAndPieces)
{
    MessagesLogger::GetInstance()->Open();
    const QTime before = QTime::currentTime();
    // The calls nest from the inside out: the location opens the entry, and each LogMessage adds a
    // piece and hands the entry on to the next. The folder is cut from the file name and only the
    // last three name components stay, so the outer namespace is not in the text looked for.
    LogMessage(LogMessage(LogCodeLocation("/a/b/Source.cpp", "Corvane::Qira::Widget::OnClick", 102),
                          QStringLiteral("one")),
               QStringLiteral("two"));
    MessagesLogger::DestroyInstance();
    const std::string log = ReadFile(Log());
    const std::size_t at = log.find("\tSource.cpp 102 Qira::Widget::OnClick: one two");
    // Has to stop the test here: with npos the substr below would start beyond the text and throw.
    ASSERT_NE(at, std::string::npos) << log;
    // hh:mm:ss:mmm before the tab
    const std::string time = log.substr(at - 13, 13);
    EXPECT_EQ(time[0], '\n');
    EXPECT_EQ(time[3], ':');
    EXPECT_EQ(time[6], ':');
    EXPECT_EQ(time[9], ':');
    // It is the local clock's time of day: between the clock's readings
    // before and after the entry, however long the entry took (seconds
    // counted round the day, so that midnight in between still holds).
    const QTime after = QTime::currentTime();
    // Whole seconds, because the entry's time is parsed without its milliseconds. A reading of the
    // clock with them could seem later than an entry made in the same second.
    const auto seconds = [](const QTime& t) { return t.msecsSinceStartOfDay() / 1000; };
    // Seconds since the first reading, counted round midnight: from 23:59:59 (86399) to 00:00:01
    // (1) it is (1 - 86399 + 86400) % 86400 = 2. Adding a day first keeps the remainder from being
    // negative.
    const auto since = [&](const QTime& t) { return (seconds(t) - seconds(before) + 86400) % 86400; };
    // Skips the newline and leaves off the milliseconds, which follow a colon and not the usual
    // point.
    const QTime entry = QTime::fromString(QString::fromStdString(time.substr(1, 8)), QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(entry.isValid()) << time;
    EXPECT_LE(since(entry), since(after)) << time;
    // The first and the last hit are the same, so closing the log does not write a second footer.
    EXPECT_EQ(log.rfind("\n======================================== Logging finished on ", log.size()),
              log.find("\n======================================== Logging finished on "));
}

// Entries logged by several threads at once each stay on one line, their
// pieces together and in order; a location kept past its statement still
// takes pieces, written as they come.
TEST_F(MessagesLoggerTest, EntriesOfThreadsLoggingAtOnceStayWhole)
{
    MessagesLogger::GetInstance()->Open();
    // Each thread writes its own number in the location and in the first and last piece, and the
    // entry's number in the middle one. A piece that strays into another thread's line therefore
    // shows.
    constexpr int kThreads = 4, kEntries = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                LogMessage(LogMessage(LogMessage(LogCodeLocation("T.cpp", "Worker", t), QStringLiteral("a%1").arg(t)),
                                      QStringLiteral("b%1").arg(i)),
                           QStringLiteral("c%1").arg(t));
        });
    // The threads have to be done before DestroyInstance, or they would log while the instance is
    // taken down.
    for (std::thread& th : threads) th.join();
    {
        // A named string keeps the location alive beyond its statement, unlike the nested calls
        // above. The braces end its life before the logger is destroyed.
        const QString kept = LogCodeLocation("K.cpp", "Kept", 1);
        LogMessage(kept, QStringLiteral("later"));
    }
    MessagesLogger::DestroyInstance();
    const std::string log = ReadFile(Log());
    std::vector<int> seen(kThreads, 0);
    std::size_t start = 0;
    // The second half of the condition takes in a last line without a newline. The body then sets
    // end to the text's size, so the next start lies past it and both halves are false.
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos || start < log.size(); start = end + 1) {
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        const std::size_t at = line.find("\tT.cpp ");
        if (at == std::string::npos) continue;
        int t = -1, i = -1;
        // The number after "a" is read but neither stored nor counted, so a full match returns 2.
        // The comparison below checks that number.
        ASSERT_EQ(std::sscanf(line.c_str() + at, "\tT.cpp %d Worker: a%*d b%d", &t, &i), 2) << line;
        // Has to come before t is used as an index into seen.
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line, line.substr(0, at) + "\tT.cpp " + std::to_string(t) + " Worker: a" + std::to_string(t) + " b" +
                            std::to_string(i) + " c" + std::to_string(t));
        // The entry's number has to equal how many of this thread's entries came before it, so
        // none is lost, doubled or out of order within a thread. The order between threads is left
        // open.
        EXPECT_EQ(i, seen[t]) << line;
        ++seen[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], kEntries) << t;
    EXPECT_NE(log.find("\tK.cpp 1 Kept: later"), std::string::npos) << log;
}

// The header's lines, as written straight to the file and as kept while the
// file could not be opened (then with the common library's line too).
TEST_F(MessagesLoggerTest, HeaderNamesTheProductThenTheLibrariesInOrder)
{
    // Splits at each newline and keeps what follows the last one, so an empty text gives one empty
    // line and a closing newline adds an empty line at the end.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        out.push_back(text.substr(start));
        return out;
    };
    const std::string product = std::string(Corvane::Bast::kOrganisationLegalName) + " " +
                                Corvane::Qira::kProductName + " " + Corvane::Qira::kProductVersion;
    // The version texts are asked of the libraries, so a new version of one needs no change here.
    const std::string conversion = Corvane::Morx::GetVersionString();
    const std::string pdf = Corvane::Varn::GetLibraryVersion();
    const std::string text = Corvane::Glyx::GetVersion();
    for (const bool buffered : {false, true}) {
        // Clears what the round before left, whether the path is a folder or a plain file.
        fs::remove_all(env.UserData());
        if (buffered) {
            ASSERT_TRUE(WriteFile(env.UserData(), "not a folder"));
        } else {
            fs::create_directories(env.UserData());
        }
        MessagesLogger::GetInstance()->Open();
        if (buffered) {
            fs::remove(env.UserData());
            fs::create_directories(env.UserData());
            // The failed open counts as a try, so the clock has to pass the whole retry interval
            // before the next entry opens the file and writes out the kept text.
            now += MessagesLogger::kRetryIntervalMs;
            LogMessage(LogCodeLocation("F.cpp", "main", 1), QStringLiteral("later"));
        }
        MessagesLogger::DestroyInstance();
        const std::vector<std::string> l = lines(ReadFile(Log()));
        std::vector<std::string> wanted = {product, conversion, pdf, text};
        // The common library's line comes right after the product, giving five lines instead of
        // four.
        if (buffered) wanted.insert(wanted.begin() + 1, Corvane::Bast::GetVersion());
        // The highest index read below is wanted.size() + 4. With four wanted lines that is l[8],
        // so at least nine lines are needed.
        ASSERT_GT(l.size(), wanted.size() + 4) << buffered;
        // The header starts with a newline, which sets it off from older text when the log is
        // appended to. In a new file it leaves an empty first line.
        EXPECT_EQ(l[0], "") << buffered;
        // rfind with position 0 can only match at the start, so this tests for a prefix; the date
        // after it is left open.
        EXPECT_EQ(l[1].rfind("======================================== Logging started on ", 0), 0u) << buffered;
        for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(l[2 + i], wanted[i]) << buffered << " line " << i;
        EXPECT_EQ(l[2 + wanted.size()], "OS Version: " + MessagesLogger::GetOSVersionText().toStdString()) << buffered;
        EXPECT_EQ(l[3 + wanted.size()].rfind("Byte order: ", 0), 0u) << buffered;
        EXPECT_EQ(l[4 + wanted.size()].rfind("Word size: ", 0), 0u) << buffered;
    }
}

TEST_F(MessagesLoggerTest, LocationKeepsTheLastThreeNameComponents)
{
    // A full signature has to lose its return type and parameters before the components are
    // counted, although both may hold blanks, colons and brackets of their own. The parentheses of
    // operator() belong to the name and stay.
    struct {
        const char* function;
        const char* location;
    } cases[] = {
        {"main", "F.cpp 7 main:"},
        {"A::B", "F.cpp 7 A::B:"},
        {"A::B::C", "F.cpp 7 A::B::C:"},
        {"Corvane::Qira::ProgressMonitorBast::OnProcessAbort", "F.cpp 7 Qira::ProgressMonitorBast::OnProcessAbort:"},
        // Signatures as the compiler's pretty function name spells them.
        {"virtual void Corvane::Qira::ProgressMonitorBast::OnProcessAbort()",
         "F.cpp 7 Qira::ProgressMonitorBast::OnProcessAbort:"},
        {"std::map<int, std::vector<int> > A::B::C::D(int (*)(int)) const", "F.cpp 7 B::C::D:"},
        {"bool A::B::operator()(int) const", "F.cpp 7 A::B::operator():"},
        {"int main(int, char**)", "F.cpp 7 main:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogCodeLocation("dir/F.cpp", c.function, 7).toStdString(), c.location) << c.function;
    // This one goes through the macro at a real call, so it covers the file name, line and
    // function as the compiler supplies them, not just hand-written texts.
    EXPECT_EQ(LoggedSite::Here().toStdString(),
              "MessagesLoggerTest.cpp " + std::to_string(LoggedSite::kHereLine) + " Tavro::LoggedSite::Here:");
}

TEST_F(MessagesLoggerTest, SizeCapRotatesTheLog)
{
    struct {
        std::size_t size;
        // The cap includes its own value: a log of 9,999,999 bytes is carried on, one of exactly
        // 10,000,000 is moved aside when it is opened.
        bool rotated;
    } cases[] = {{9'999'999, false}, {10'000'000, true}};
    for (const auto& c : cases) {
        fs::remove(Log());
        // The rotated file has to go as well, or one from an earlier case would be taken for this
        // case's result.
        fs::remove(env.UserData() / "Main.log.1");
        ASSERT_TRUE(WriteFile(Log(), std::string(c.size, 'x')));
        MessagesLogger::GetInstance()->Open();
        MessagesLogger::DestroyInstance();
        const std::string log = ReadFile(Log());
        const std::string header = "\n======================================== Logging started on ";
        if (c.rotated) {
            // The old log is moved as it was: its size is unchanged, so neither header nor footer
            // was added to it.
            EXPECT_EQ(fs::file_size(env.UserData() / "Main.log.1"), c.size);
            EXPECT_TRUE(log.compare(0, header.size(), header) == 0) << log.substr(0, 200);
            EXPECT_LT(log.size(), 4096u);
        } else {
            EXPECT_FALSE(fs::exists(env.UserData() / "Main.log.1"));
            // Has to hold before the compare and substr calls below, which throw for a position
            // beyond the text.
            ASSERT_GT(log.size(), c.size);
            EXPECT_TRUE(log.compare(0, c.size, std::string(c.size, 'x')) == 0);
            EXPECT_TRUE(log.compare(c.size, header.size(), header) == 0) << log.substr(c.size, 200);
        }
    }
}

TEST_F(MessagesLoggerTest, RunningLogRotatesWhenItPassesTheCap)
{
    // Ten bytes below the cap, so the log is not moved when it is opened and passes the cap only
    // through what is then added.
    ASSERT_TRUE(WriteFile(Log(), std::string(9'999'990, 'x')));
    MessagesLogger::GetInstance()->Open();
    LogMessage(LogCodeLocation("F.cpp", "main", 1), QString(100, QLatin1Char('y')));
    LogMessage(LogCodeLocation("F.cpp", "main", 2), QStringLiteral("next"));
    MessagesLogger::DestroyInstance();
    // The text that crosses the cap is still in the old file, which is why it has at least the
    // cap's size.
    EXPECT_GE(fs::file_size(env.UserData() / "Main.log.1"), 10'000'000u);
    const std::string log = ReadFile(Log());
    // The log begun while running has its own header at its very start, like one begun by opening.
    EXPECT_EQ(log.rfind("\n======================================== Logging started on ", 0), 0u);
    EXPECT_NE(log.find("main: next"), std::string::npos);
}

TEST_F(MessagesLoggerTest, UnopenableLogCollectsInMemoryAndRetriesOnceASecond)
{
    // The per-user folder's place is taken by a file: nothing can be opened.
    fs::remove_all(env.UserData());
    // A plain file in the folder's place stops the open for any user, whereas missing write
    // permission would not stop root.
    ASSERT_TRUE(WriteFile(env.UserData(), "not a folder"));
    MessagesLogger::GetInstance()->Open();
    LogMessage(LogCodeLocation("F.cpp", "main", 1), QStringLiteral("first"));
    // A null file is how the logger shows that it is keeping its text in memory.
    EXPECT_EQ(MessagesLogger::GetInstance()->GetFile(), nullptr);

    fs::remove(env.UserData());
    fs::create_directories(env.UserData());
    now += 999;  // too soon for another try
    // At 999 ms the folder is back and an open would succeed, yet the entry only joins the kept
    // text and no file appears.
    LogMessage(LogCodeLocation("F.cpp", "main", 2), QStringLiteral("second"));
    EXPECT_FALSE(fs::exists(Log()));
    // Now the full 1000 ms have passed since the failed try, so the third entry opens the file,
    // and the kept text goes in ahead of it.
    now += 1;
    LogMessage(LogCodeLocation("F.cpp", "main", 3), QStringLiteral("third"));
    MessagesLogger::DestroyInstance();

    const std::string log = ReadFile(Log());
    // Neither the failed try nor the later one may leave a second header in the kept text.
    EXPECT_EQ(Count(log, "Logging started on "), 1u);
    // The buffered header names the common library too.
    EXPECT_NE(log.find("Bast Common Library"), std::string::npos);
    const std::size_t first = log.find("main: first");
    const std::size_t second = log.find("main: second");
    const std::size_t third = log.find("main: third");
    // These have to stop the test: npos is the largest value, so a missing later entry would pass
    // the order checks below.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(MessagesLoggerTest, PendingTextIsCappedAndTheDropsCounted)
{
    fs::remove_all(env.UserData());
    ASSERT_TRUE(WriteFile(env.UserData(), "not a folder"));
    const QString piece(1000, QLatin1Char('p'));
    // About two million characters in all, enough to pass the limit for kept text. Open is not
    // called here, and the clock stands still, so no entry is late enough for a retry.
    for (int i = 0; i < 2000; ++i) LogMessage(LogCodeLocation("F.cpp", "main", i), piece);
    // Read before the file can be opened, because the log is to report this very number.
    const long long dropped = MessagesLogger::GetInstance()->GetDroppedCount();
    EXPECT_GT(dropped, 0);

    fs::remove(env.UserData());
    fs::create_directories(env.UserData());
    now += 1000;
    LogMessage(LogCodeLocation("F.cpp", "main", 5000), QStringLiteral("last"));
    MessagesLogger::DestroyInstance();
    const std::string log = ReadFile(Log());
    // The 4096 leave room for what is written besides the kept text, such as the last entry and
    // the footer. The text is plain ASCII, so characters and bytes can be compared.
    EXPECT_LE(log.size(), static_cast<std::size_t>(MessagesLogger::kMaxPending) + 4096);
    EXPECT_NE(log.find("(" + std::to_string(dropped) + " characters of earlier log text were dropped"),
              std::string::npos);
    EXPECT_NE(log.find("main: last"), std::string::npos);
}

TEST_F(MessagesLoggerTest, StandardOutputLandsInTheLog)
{
    // In a child: the redirection replaces the process's standard output.
    const ChildResult r = RunLimitedText([] {
        // Set before Open, so that the output is already redirected when the text below is
        // printed.
        MessagesLogger::SetRedirectStdout(true);
        MessagesLogger::GetInstance()->Open();
        // Standard output is usually buffered in full once it goes to a file, yet this line has to
        // be in the log ahead of the entry that follows it.
        std::printf("printed by the process\n");
        LogMessage(LogCodeLocation("F.cpp", "main", 1), QStringLiteral("after"));
        MessagesLogger::DestroyInstance();
        return std::string("done");
    });
    // The child returns its word only after it has closed the log, so from here on the file is
    // complete.
    ASSERT_EQ(r.output, "done") << r.Describe();
    const std::string log = ReadFile(Log());
    const std::size_t printed = log.find("printed by the process");
    ASSERT_NE(printed, std::string::npos) << log;
    EXPECT_GT(log.find("main: after"), printed);
}

// Entries that mark only where something happened (a cancel pressed, a
// factory going away) end at the location's colon: no piece, not even a
// blank, follows it.
TEST_F(MessagesLoggerTest, LocationOnlyEntriesEndAtTheColon)
{
    using namespace Corvane::Qira;
    App();
    struct Case {
        const char* location;
        std::function<void()> act;
    };
    // Each action makes a temporary that dies at the end of its statement. The first two entries
    // come from the call, the third from the destructor alone.
    const std::vector<Case> cases = {
        {"Qira::ProgressMonitorBast::OnProcessAbort:", [] { ProgressMonitorBast().OnProcessAbort(); }},
        {"Qira::ProgressMonitorMorx::OnProcessAbort:", [] { ProgressMonitorMorx(0).OnProcessAbort(); }},
        {"Qira::DocumentFactory::~DocumentFactory:",
         [] { DocumentFactory(QStringLiteral("a.pdf"), QString(), QThread::currentThread()); }},
    };
    for (const Case& c : cases) {
        // The log is appended to, so without this a later case would also see the entries of the
        // earlier ones.
        fs::remove(Log());
        MessagesLogger::GetInstance()->Open();
        c.act();
        MessagesLogger::DestroyInstance();
        const std::string log = ReadFile(Log());
        const std::size_t at = log.find(c.location);
        ASSERT_NE(at, std::string::npos) << log;
        const std::size_t end = at + std::strlen(c.location);
        ASSERT_LT(end, log.size()) << log;  // the footer follows
        EXPECT_EQ(log[end], '\n') << c.location << "\n" << log;
    }
}

TEST(ErrorCodeNames, EveryCodeHasItsNameAndOthersNone)
{
    // The order is the codes' own: code 1 is names[0] and code 19 is names[18].
    const char* names[] = {"Qira::ERR_UNKNOWN",         "Qira::ERR_NOT_IMPLEMENTED", "Qira::ERR_OUT_OF_RANGE",
                           "Qira::ERR_NOT_FOUND",       "Qira::ERR_INCONSISTENCY",   "Qira::ERR_WRONG_PARAM",
                           "Qira::ERR_WRONG_FORMAT",    "Qira::ERR_NOT_INITIALIZED", "Qira::ERR_MISSING_RESOURCE",
                           "Qira::ERR_ABORTED",         "Qira::ERR_FILE_OPEN",       "Qira::ERR_FILE_SAVE",
                           "Qira::ERR_FILE_CREATE",     "Qira::ERR_FILE_IO",         "Qira::ERR_FILE_ACCESS_DENIED",
                           "Qira::ERR_FILE_COPY",       "Qira::ERR_NET_REQUEST",     "Qira::ERR_NET_REDIRECTION",
                           "Qira::ERR_CE_INCONSISTENCY"};
    // The 19 is the table's length. A new code needs a name at the end, a higher limit here and a
    // higher number in the last check.
    for (unsigned code = 1; code <= 19; ++code)
        EXPECT_STREQ(Corvane::Qira::GetErrorCodeName(code), names[code - 1]);
    // Codes outside 1 to 19 give an empty string and not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(Corvane::Qira::GetErrorCodeName(0), "");
    EXPECT_STREQ(Corvane::Qira::GetErrorCodeName(20), "");
}

}  // namespace
}  // namespace Tavro::Test
