// Adding to the recent-file list.

#include <QDir>
#include <QStringList>

#include <cstring>

#include "Qira/Main/RecentFiles.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::RecentFiles;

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
        for (int i = static_cast<int>(std::strlen(c.start)) - 1; i >= 0; --i)
            r->AddFile(QStringLiteral("/d/") + QLatin1Char(c.start[i]));
        QStringList emitted;
        auto connection = QObject::connect(r, &RecentFiles::FileAdded, [&](const QString& p) { emitted << p; });
        r->AddFile(c.added);
        QObject::disconnect(connection);
        QStringList expected = Names(c.result);
        if (c.result[0] == 'X') expected[0] = c.added;
        EXPECT_EQ(r->GetFiles(), expected) << c.start << " + " << c.added.toStdString();
        EXPECT_EQ(emitted, QStringList{QDir::cleanPath(c.added)});
    }
}

TEST_F(RecentFilesTest, ClearAlwaysSignals)
{
    int cleared = 0;
    QObject::connect(RecentFiles::GetInstance(), &RecentFiles::Cleared, [&] { ++cleared; });
    RecentFiles::GetInstance()->Clear();
    RecentFiles::GetInstance()->AddFile(QStringLiteral("/x"));
    RecentFiles::GetInstance()->Clear();
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(RecentFiles::GetInstance()->GetCount(), 0);
}

}  // namespace
}  // namespace Tavro::Test
