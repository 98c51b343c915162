#pragma once
// What the document tests share: the libraries started around each test
// (application object, common library, private folders, document access
// layer), small PDF files written into the test's folder and waiting on a
// condition while the event loop runs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <functional>
#include <string>
#include <vector>

#include "QiraTestUtil.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "varn/dal/DalTestUtil.h"
#include "varn/dal/Library.h"

namespace Tavro::Test {

// One page of a generated file: its dictionary entries besides Type, Parent
// and Contents.
struct TestPage {
    std::string entries = "/MediaBox [0 0 612 792]";
};

// A file of pages; catalogExtra goes into the catalog, info (when set)
// becomes the Info dictionary, extra objects are added as they are (from
// number 100 on by convention).
inline std::string MakePdf(const std::vector<TestPage>& pages, const std::string& catalogExtra = "",
                           const std::string& info = "", const std::map<std::uint64_t, std::string>& extra = {})
{
    std::map<std::uint64_t, std::string> objects = extra;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::uint64_t n = 10 + 2 * i;
        kids += std::to_string(n) + " 0 R ";
        objects[n] = "<< /Type /Page /Parent 2 0 R " + pages[i].entries + " /Contents " + std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = DalTest::StreamObject("0 0 1 1 re f 1 1 1 1 re f 2 2 1 1 re f 3 3 1 1 re f");
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string trailer = "/Root 1 0 R";
    if (!info.empty()) {
        objects[3] = info;
        trailer += " /Info 3 0 R";
    }
    return DalTest::BuildPdf(objects, trailer);
}

class DocumentFixture : public QiraTest {
protected:
    // The log's lines holding needle so far.
    static int LogLines(const QString& needle)
    {
        using Corvane::Qira::MessagesLogger;
        if (FILE* f = MessagesLogger::GetInstance()->GetFile()) std::fflush(f);
        QFile log(MessagesLogger::GetPath());
        if (!log.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (QString::fromUtf8(line).contains(needle)) ++count;
        return count;
    }
    void SetUp() override
    {
        App();
        ASSERT_TRUE(Corvane::Bast::Initialize().empty());
        Corvane::Qira::InitFileSystem();
        const Corvane::Bast::Errors e = Corvane::Varn::DAL::Initialize(
            {Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty()) << Corvane::Bast::U16ToU8(e.ToString(true));
        started = true;
        fs::create_directories(Files());
    }
    void TearDown() override
    {
        if (started) {
            Corvane::Varn::DAL::UnInitialize();
            Corvane::Qira::UnInitFileSystem();
            Corvane::Bast::UnInitialize();
        }
        QiraTest::TearDown();
    }

    fs::path Files() const { return env.Root() / "files"; }
    QString Put(const std::string& name, const std::string& bytes)
    {
        const fs::path p = Files() / name;
        EXPECT_TRUE(WriteFile(p, bytes));
        return Q(p);
    }
    QString Copy(const fs::path& from, const std::string& name)
    {
        const fs::path p = Files() / name;
        fs::copy_file(from, p, fs::copy_options::overwrite_existing);
        return Q(p);
    }
    static std::string Bytes(const QString& path) { return ReadFile(fs::path(path.toStdString())); }

    // Runs the event loop until done() holds; false after a minute.
    static bool WaitFor(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    bool started = false;
};

}  // namespace Tavro::Test
