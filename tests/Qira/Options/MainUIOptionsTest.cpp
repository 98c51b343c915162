// The main options file: every field round-trips (also through tavro-qt in
// a process of its own), lists load whole, damaged files give the defaults,
// and a failed save keeps the old file.

#include <QFile>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/MainUIOptions.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Fixture for tests on process-wide state: the options object, the recent-files object and the
// common unit. Some tests read the saved file back in this process, others through the
// command-line tool, which shares no memory with the test.
class MainUIOptionsTest : public QiraTest {
protected:
    void TearDown() override
    {
        // Without these resets the next test would start with the values of this one. The unit is
        // a global outside both objects, so it is put back on its own, to the 1 that the defaults
        // test expects. The base class cleans up last.
        MainUIOptions::ReleaseInstance();
        RecentFiles::DestroyInstance();
        SetConversionOptionsCommonUnit(1);
        QiraTest::TearDown();
    }
    fs::path File() const { return env.Root() / "Options.UI.Main.xml"; }
    // tavro-qt options on the file, with the extra argument when given.
    std::string Options(const char* extra = "") const
    {
        std::string command = TAVRO_QT_TOOL;
        // The quotes let a path with spaces through the shell, but a path that itself holds a
        // single quote would break the command. The extra argument is appended as it is, so it
        // must begin with a space, as " --raw" does.
        command += " options '";
        command += File().string();
        command += "'";
        command += extra;
        return Run(command);
    }
    static std::string Run(const std::string& command)
    {
        // Only standard output is collected. A command that cannot start gives the same empty text
        // as one that prints nothing, and the exit status is dropped, so callers must judge by the
        // text.
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        if (p == nullptr) return out;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
        return out;
    }
    // A settings file with the given recent-file entries (index, path).
    void WriteRecent(int size, const std::vector<std::pair<int, std::string>>& entries)
    {
        // The size is given apart from the entries, so a test can claim more entries than it
        // writes. Paths are not escaped and must hold no "&" or "<".
        std::string text = "<QiraSettings><RecentFiles><size>" + std::to_string(size) + "</size>";
        for (const auto& [i, p] : entries)
            text += "<_number_" + std::to_string(i) + "><FilePath><_type_>10</_type_><_value_>" + p +
                    "</_value_></FilePath></_number_" + std::to_string(i) + ">";
        text += "</RecentFiles></QiraSettings>";
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the old file.
        ASSERT_TRUE(WriteFile(File(), text));
    }
};

TEST_F(MainUIOptionsTest, EveryFieldRoundTripsAcrossProcesses)
{
    MainUIOptions* o = MainUIOptions::GetInstance();
    o->SetShowConversionOptionsCSVDialog(false);
    // Geometry and state are binary, so the samples contain zero bytes and bytes above 7F, which
    // text handling could cut short or alter.
    o->SetMainWindowGeometry(QByteArray::fromHex("01d9d0cb0003"));
    o->SetMainWindowState(QByteArray::fromHex("000000ff00"));
    o->SetMainWindowSize(QSize(1200, 800));
    // The "&" here and the angle brackets in the searches must be escaped in the XML and come back
    // as plain characters.
    o->SetRecentFiles({QStringLiteral("/a/one.pdf"), QStringLiteral("/b/two & three.pdf")});
    o->SetRecentSearches({QStringLiteral("needle"), QStringLiteral("<hay>")});
    o->SetPNIDToIgnore(QStringLiteral("pn-7"));
    o->SetReadApplyDocViewerPreferences(true);
    o->SetUseViewerPreferencesForAllDocs(false);
    o->SetViewerPreferencesPageLayout(QStringLiteral("Two Page"));
    o->SetViewerPreferencesZoom(QStringLiteral("150%"));
    // The unit is not a field of the options object, yet Save takes it from the global and stores
    // it in the same file.
    SetConversionOptionsCommonUnit(4);
    ASSERT_TRUE(o->Save(Q(File())));

    // The tool prints one line a key in a fixed order: the size as two keys, byte arrays in hex,
    // lists joined by "|".
    const std::string expected =
        "ShowConversionOptionsCSVDialog: false\n"
        "MainWindow/Geometry: 01d9d0cb0003\n"
        "MainWindow/State: 000000ff00\n"
        "MainWindow/Width: 1200\n"
        "MainWindow/Height: 800\n"
        "RecentFiles: [/a/one.pdf|/b/two & three.pdf]\n"
        "RecentSearches: [needle|<hay>]\n"
        "Conversion/OptionsCommonUnit: 4\n"
        "PNIDToIgnore: pn-7\n"
        "ReadApplyDocViewerPreferences: true\n"
        "UseViewerPreferencesForAllDocs: false\n"
        "ViewerPreferencesPageLayout: Two Page\n"
        "ViewerPreferencesZoom: 150%\n";
    EXPECT_EQ(Options(), expected);
    // The check runs only where xmllint is installed. "ok" is printed only if it exits with
    // success, and any message would join the output and spoil the comparison.
    if (HaveTool("xmllint")) {
        EXPECT_EQ(Run("xmllint --noout '" + File().string() + "' 2>&1 && echo ok"), "ok\n");
    }

    // Releasing the object and resetting the unit clears what is in memory, so that the values
    // below must come from the file.
    MainUIOptions::ReleaseInstance();
    SetConversionOptionsCommonUnit(1);
    MainUIOptions::GetInstance()->Load(Q(File()));
    // The pointer is fetched anew, because the one from before the release must not be used any
    // more.
    o = MainUIOptions::GetInstance();
    EXPECT_EQ(o->GetRecentSearches(), (QStringList{QStringLiteral("needle"), QStringLiteral("<hay>")}));
    EXPECT_EQ(o->GetMainWindowSize(), QSize(1200, 800));
    EXPECT_EQ(GetConversionOptionsCommonUnit(), 4);
}

// Paths, searches and the notification id in other scripts come back as
// they were written, also when the options file itself sits in a folder
// named in another script.
TEST_F(MainUIOptionsTest, TextOfEveryScriptRoundTrips)
{
    // The list covers right-to-left scripts, combining marks and characters that take two UTF-16
    // units each, where a conversion by single units would break them.
    const QStringList texts = {
        QStringLiteral("Привет, мир"),       QStringLiteral("Ελληνικά"),     QStringLiteral("مرحبا بالعالم"),
        QStringLiteral("שלום עולם"),         QStringLiteral("日本語の文書"), QStringLiteral("नमस्ते दुनिया"),
        QString::fromUtf8("\xF0\x9D\x84\x9E \xF0\xA0\x80\x80"),  // outside the basic plane
    };
    const fs::path folder = env.Root() / "Папка 文件";
    fs::create_directories(folder);
    const QString path = Q(folder / "Options.UI.Main.xml");
    QStringList files;
    // None of these files is created. The options keep paths without looking for them; dropping
    // missing files is left to RecentFiles::Load.
    for (const QString& t : texts) files << Q(folder) + QLatin1Char('/') + t + QStringLiteral(".pdf");
    MainUIOptions* o = MainUIOptions::GetInstance();
    o->SetRecentFiles(files);
    o->SetRecentSearches(texts);
    o->SetPNIDToIgnore(texts[4]);
    ASSERT_TRUE(o->Save(path));
    // Paths and searches are the user's own: no one else reads them.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
    // The object still holds what was just saved. Without this reset a load that did nothing would
    // pass.
    o->ResetToDefaults();
    o->Load(path);
    EXPECT_EQ(o->GetRecentFiles(), files);
    EXPECT_EQ(o->GetRecentSearches(), texts);
    EXPECT_EQ(o->GetPNIDToIgnore(), texts[4]);
}

TEST_F(MainUIOptionsTest, DamagedAndForeignFilesGiveDefaults)
{
    // This is what an existing file without usable keys gives. The zoom is then empty, not
    // "Automatic" as it is when there is no file.
    const std::string defaults =
        "ShowConversionOptionsCSVDialog: true\n"
        "MainWindow/Geometry: \n"
        "MainWindow/State: \n"
        "MainWindow/Width: -1\n"
        "MainWindow/Height: -1\n"
        "RecentFiles: []\n"
        "RecentSearches: []\n"
        "Conversion/OptionsCommonUnit: 1\n"
        "PNIDToIgnore: \n"
        "ReadApplyDocViewerPreferences: false\n"
        "UseViewerPreferencesForAllDocs: false\n"
        "ViewerPreferencesPageLayout: \n"
        "ViewerPreferencesZoom: \n";
    // The last text is sound XML with bad values: the width "wide" is not a number and gives -1,
    // and unit 5 is refused and gives 1, while the round trip above accepts 4.
    for (const char* text : {"", "garbage", "<Foreign><x>1</x></Foreign>",
                             "<QiraSettings><MainWindow><Width><_type_>2</_type_><_value_>wide</_value_></Width>"
                             "</MainWindow><Conversion><OptionsCommonUnit><_type_>2</_type_><_value_>5</_value_>"
                             "</OptionsCommonUnit></Conversion></QiraSettings>"}) {
        ASSERT_TRUE(WriteFile(File(), text));
        EXPECT_EQ(Options(), defaults) << text;
    }
    // No file at all keeps the built-in defaults.
    fs::remove(File());
    const std::string out = Options();
    EXPECT_NE(out.find("ViewerPreferencesZoom: Automatic\n"), std::string::npos) << out;
}

TEST_F(MainUIOptionsTest, RawPrintsTheSettingsMap)
{
    // The size says 3 but there is one entry. The raw listing repairs nothing: it shows the keys
    // as stored, sorted, with "_number_1" read as "1" and nested elements joined by slashes.
    WriteRecent(3, {{1, "/x.pdf"}});
    EXPECT_EQ(Options(" --raw"),
              "RecentFiles/1/FilePath/_type_=10\nRecentFiles/1/FilePath/_value_=/x.pdf\nRecentFiles/size=3\n");
}

// A damaged file is copied aside before the save at the end of the run can
// write over it, the user is told where the copy is, and an earlier copy is
// never overwritten; a sound or empty file makes no copy.
TEST_F(MainUIOptionsTest, DamagedFileIsKeptBeforeASaveWritesOverIt)
{
    // The closing tag of RecentFiles is left out on purpose, so that each case can end the list
    // properly or break off inside it. The path has Cyrillic letters as UTF-8 bytes.
    const std::string entry =
        "<RecentFiles><size>2</size><_number_1><FilePath><_type_>10</_type_><_value_>/\xd0\x9a\xd0\xbd\xd0\xb8"
        "\xd0\xb3\xd0\xb0.pdf</_value_></FilePath></_number_1>";
    const std::string sound = "<QiraSettings>" + entry + "</RecentFiles></QiraSettings>";
    struct Case {
        const char* name;
        std::string text;
        bool damaged;
    };
    // The 70 nested elements are well-formed XML. The file counts as damaged only because the
    // reader does not go that deep and would lose the value on the next save.
    const std::string deep = "<QiraSettings>" + [] {
        std::string open, close;
        for (int i = 0; i < 70; ++i) open += "<a>", close += "</a>";
        return open + "x" + close;
    }() + "</QiraSettings>";
    // The byte 01 is not allowed in XML 1.0 even inside a correct tree. The two undamaged cases
    // come last, so they also show that the notice of an earlier damaged load is cleared.
    const std::vector<Case> cases = {
        {"truncated", "<QiraSettings>" + entry + "<_number_2><FilePath><_type_>10</_ty", true},
        {"bad byte", "<QiraSettings>" + entry + "</RecentFiles>\x01<PNIDToIgnore/></QiraSettings>", true},
        {"not xml", "garbage", true},
        {"too deep", deep, true},
        {"sound", sound, false},
        {"empty", "", false},
    };
    MainUIOptions* o = MainUIOptions::GetInstance();
    const fs::path copy1 = env.Root() / "Options.UI.Main.xml.damaged";
    const fs::path copy2 = env.Root() / "Options.UI.Main.xml.damaged (2)";
    for (const Case& c : cases) {
        // Copies of the case before are removed, so a copy found after the load was made by that
        // load.
        fs::remove(copy1);
        fs::remove(copy2);
        ASSERT_TRUE(WriteFile(File(), c.text)) << c.name;
        // Load itself makes the copy. Waiting until Save would be too late to compare, as memory
        // then holds only what could be read.
        o->Load(Q(File()));
        EXPECT_EQ(fs::exists(copy1), c.damaged) << c.name;
        EXPECT_EQ(o->GetLoadNotice().isEmpty(), !c.damaged) << c.name;
        if (!c.damaged) continue;
        EXPECT_NE(o->GetLoadNotice().indexOf(Q(copy1)), -1) << c.name;
        ASSERT_TRUE(o->Save(Q(File())));
        // The copy must equal the damaged text byte for byte, since it is all the user has left
        // after the save.
        EXPECT_EQ(ReadFile(copy1), c.text) << c.name;
        // A second damaged start keeps the first copy and makes another.
        ASSERT_TRUE(WriteFile(File(), c.text + "<"));
        // The added "<" keeps the file damaged and makes it differ from the first copy, so the two
        // checks below can tell which text went where.
        o->Load(Q(File()));
        EXPECT_EQ(ReadFile(copy1), c.text) << c.name;
        EXPECT_EQ(ReadFile(copy2), c.text + "<") << c.name;
    }
}

TEST_F(MainUIOptionsTest, SaveWritesOnlyTheKeysOfThisSave)
{
    ASSERT_TRUE(WriteFile(File(), "<QiraSettings><Stale><_type_>2</_type_><_value_>1</_value_></Stale>"
                                  "<PNIDToIgnore><_type_>10</_type_><_value_>kept</_value_></PNIDToIgnore>"
                                  "</QiraSettings>"));
    MainUIOptions::GetInstance()->Load(Q(File()));
    EXPECT_EQ(MainUIOptions::GetInstance()->GetPNIDToIgnore(), QStringLiteral("kept"));
    ASSERT_TRUE(MainUIOptions::GetInstance()->Save(Q(File())));
    const std::string raw = Options(" --raw");
    // Save writes a fresh set of keys and does not merge with what the file held. A key the
    // program does not know is gone after one load and save.
    EXPECT_EQ(raw.find("Stale"), std::string::npos) << raw;
    EXPECT_NE(raw.find("PNIDToIgnore/_value_=kept\n"), std::string::npos) << raw;
}

// Every non-empty entry loads, in index order, also past the ten the
// program keeps itself: such a list shrinks only as new entries come in.
TEST_F(MainUIOptionsTest, RecentListsSkipGapsAndKeepEveryEntry)
{
    // Index 2 is missing although the size is 3. The gap is skipped and not turned into an empty
    // entry, so two paths remain.
    WriteRecent(3, {{1, "/one.pdf"}, {3, "/three.pdf"}});
    MainUIOptions::GetInstance()->Load(Q(File()));
    EXPECT_EQ(MainUIOptions::GetInstance()->GetRecentFiles(),
              (QStringList{QStringLiteral("/one.pdf"), QStringLiteral("/three.pdf")}));

    std::vector<std::pair<int, std::string>> fifty;
    for (int i = 1; i <= 50; ++i) fifty.push_back({i, "/f" + std::to_string(i) + ".pdf"});
    WriteRecent(50, fifty);
    MainUIOptions::GetInstance()->Load(Q(File()));
    const QStringList files = MainUIOptions::GetInstance()->GetRecentFiles();
    // This one must be fatal, because the lines below index into the list.
    ASSERT_EQ(files.size(), 50);
    EXPECT_EQ(files.first(), QStringLiteral("/f1.pdf"));
    // This tells number order from text order. Sorted as text the indices run 1, 10, 11 and so on
    // up to 18, and the tenth path would be /f18.pdf.
    EXPECT_EQ(files[9], QStringLiteral("/f10.pdf"));
    EXPECT_EQ(files.last(), QStringLiteral("/f50.pdf"));

    // A hostile size with no entries ends quickly.
    WriteRecent(2000000000, {});
    MainUIOptions::GetInstance()->Load(Q(File()));
    // The size alone creates no entries. A loader that tried every index up to two billion would
    // hang here.
    EXPECT_TRUE(MainUIOptions::GetInstance()->GetRecentFiles().isEmpty());
}

TEST_F(MainUIOptionsTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    MainUIOptions::GetInstance()->SetPNIDToIgnore(QStringLiteral("first"));
    ASSERT_TRUE(MainUIOptions::GetInstance()->Save(Q(File())));
    const std::string before = ReadFile(File());
    MainUIOptions::GetInstance()->SetPNIDToIgnore(QStringLiteral("second"));
    {
        // By default the signal for a write past the limit ends the process. Ignored, it lets the
        // write fail with an error that Save can report.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit l = previous;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        l.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &l);
        // The result is kept and checked after the limit is lifted, so that a failure message is
        // not itself cut off by it.
        const bool saved = MainUIOptions::GetInstance()->Save(Q(File()));
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(saved);
    }
    EXPECT_EQ(ReadFile(File()), before);
    for (const auto& entry : fs::directory_iterator(env.Root()))
        EXPECT_TRUE(entry.path() == File() || entry.is_directory()) << entry.path();
}

TEST_F(MainUIOptionsTest, RecentFilesDropMissingFilesOnLoad)
{
    ASSERT_TRUE(WriteFile(env.Root() / "a.pdf", "a"));
    ASSERT_TRUE(WriteFile(env.Root() / "c.pdf", "c"));
    // The list is set in memory and never saved: RecentFiles::Load takes it from the options
    // object, not from the file.
    MainUIOptions::GetInstance()->SetRecentFiles(
        {Q(env.Root() / "a.pdf"), Q(env.Root() / "gone.pdf"), Q(env.Root() / "c.pdf")});
    int emitted = 0;
    // The lambda refers to a local variable, and the connection lasts until TearDown destroys the
    // sender. Nothing may emit the signal between the end of this test and that point.
    QObject::connect(RecentFiles::GetInstance(), &RecentFiles::FileAdded, [&] { ++emitted; });
    RecentFiles::GetInstance()->Load();
    EXPECT_EQ(RecentFiles::GetInstance()->GetFiles(), (QStringList{Q(env.Root() / "a.pdf"), Q(env.Root() / "c.pdf")}));
    // Filling the list from the options is not adding a file, so listeners hear nothing.
    EXPECT_EQ(emitted, 0);
}

}  // namespace
}  // namespace Tavro::Test
