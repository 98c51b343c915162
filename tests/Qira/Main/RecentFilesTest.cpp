// Adding to the recent-file list, and taking it from the main options.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstring>

#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/MainUIOptions.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::RecentFiles;

// Checks a recent-file list held in a singleton: adding puts a file at the front, loading takes
// the stored paths from the main options, and saving hands them back. Names turns letters into
// paths under /d, so that a case can spell a whole list as one word: "cab" is /d/c, /d/a, /d/b.
// The fixture drops both the list and the options after each test, so no test starts with
// another's entries.
QStringList Names(const std::string& letters)
{
    QStringList l;
    for (char c : letters) l.append(QStringLiteral("/d/") + QLatin1Char(c));
    return l;
}

class RecentFilesTest : public QiraTest {
protected:
    void TearDown() override
    {
        RecentFiles::DestroyInstance();
        Corvane::Qira::MainUIOptions::ReleaseInstance();
        QiraTest::TearDown();
    }
};

TEST_F(RecentFilesTest, AddMovesOrInsertsAtTheFront)
{
    struct {
        const char* start;
        QString added;
        const char* result;
    } cases[] = {
        {"abcde", QStringLiteral("/d/c"), "cabde"},
        {"abcde", QStringLiteral("/d/a"), "abcde"},
        // Another spelling of one file is that file: the absolute clean path.
        {"abcde", QStringLiteral("//d/./a"), "abcde"},
        {"abcde", QStringLiteral("/d/x/../b"), "bacde"},
        {"abcdefghij", QStringLiteral("/d/k"), "kabcdefghi"},
        {"", QStringLiteral("/d/A"), "A"},
    };
    for (const auto& c : cases) {
        RecentFiles* r = RecentFiles::GetInstance();
        r->Clear();
        // AddFile inserts at the front, so the letters go in from last to first: for "abcde" the a
        // is added last and leads the list.
        for (int i = static_cast<int>(std::strlen(c.start)) - 1; i >= 0; --i)
            r->AddFile(QStringLiteral("/d/") + QLatin1Char(c.start[i]));
        QStringList emitted;
        // Connected only now, so that the adds building the start list are not recorded.
        auto connection = QObject::connect(r, &RecentFiles::FileAdded, [&](const QString& p) { emitted << p; });
        r->AddFile(c.added);
        // The list object lives on into the next case, while emitted ends with this one.
        QObject::disconnect(connection);
        QStringList expected = Names(c.result);
        if (c.result[0] == 'X') expected[0] = c.added;
        EXPECT_EQ(r->GetFiles(), expected) << c.start << " + " << c.added.toStdString();
        // One signal is due even when the order does not change (a added to abcde), and it carries
        // the clean path: //d/./a is told as /d/a.
        EXPECT_EQ(emitted, QStringList{QDir::cleanPath(c.added)});
    }
}

TEST_F(RecentFilesTest, ClearAlwaysSignals)
{
    int cleared = 0;
    QObject::connect(RecentFiles::GetInstance(), &RecentFiles::Cleared, [&] { ++cleared; });
    // The list is still empty here and must signal all the same; this call and the one after the
    // add make the two.
    RecentFiles::GetInstance()->Clear();
    RecentFiles::GetInstance()->AddFile(QStringLiteral("/x"));
    RecentFiles::GetInstance()->Clear();
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(RecentFiles::GetInstance()->GetCount(), 0);
}

TEST_F(RecentFilesTest, LoadDropsGoneFilesQuietlyAndKeepsTheOrder)
{
    QStringList stored;
    for (const char* name : {"first.pdf", "gone.pdf", "third.pdf", "Third.pdf"}) {
        const QString path = Q(env.Root() / "home" / name);
        if (std::strcmp(name, "gone.pdf") != 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        stored.append(path);
    }
    Corvane::Qira::MainUIOptions::GetInstance()->SetRecentFiles(stored);
    RecentFiles* r = RecentFiles::GetInstance();
    int told = 0;
    // Connected before Load, so that a signal for a loaded entry would be counted.
    QObject::connect(r, &RecentFiles::FileAdded, [&] { ++told; });
    QObject::connect(r, &RecentFiles::Cleared, [&] { ++told; });
    r->Load();
    // Names that differ only in case are two files.
    EXPECT_EQ(r->GetFiles(), (QStringList{stored[0], stored[2], stored[3]}));
    EXPECT_EQ(told, 0);
    r->Save();
    EXPECT_EQ(Corvane::Qira::MainUIOptions::GetInstance()->GetRecentFiles(), r->GetFiles());
}

TEST_F(RecentFilesTest, ALongerLoadedListShrinksByOneEntryPerNewFile)
{
    QStringList stored;
    for (int i = 0; i < 12; ++i) {
        const QString path = Q(env.Root() / "home" / ("f" + std::to_string(i) + ".pdf"));
        QFile file(path);
        // Opening for writing creates the file; Load would drop a path without one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        stored.append(path);
    }
    Corvane::Qira::MainUIOptions::GetInstance()->SetRecentFiles(stored);
    RecentFiles* r = RecentFiles::GetInstance();
    r->Load();
    // Load keeps all twelve, although adding an eleventh file to a list of ten pushes out the
    // oldest.
    ASSERT_EQ(r->GetCount(), 12);
    r->AddFile(QStringLiteral("/d/new"));
    EXPECT_EQ(r->GetCount(), 12);
    EXPECT_EQ(r->GetFiles().first(), QStringLiteral("/d/new"));
    // f11 made room for the new entry, so f10 is now the last.
    EXPECT_EQ(r->GetFiles().last(), stored[10]);
    // A file already listed moves to the front and nothing is dropped.
    r->AddFile(stored[5]);
    EXPECT_EQ(r->GetCount(), 12);
    EXPECT_EQ(r->GetFiles().first(), stored[5]);
}

}  // namespace
}  // namespace Tavro::Test
