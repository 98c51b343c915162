// tavro-qt's document commands against the reference tools: page counts and
// sizes against pdfinfo, outline and information against tavro-tool,
// signatures against pdfsig, saves checked by qpdf and cut short by the
// file-size limit, and the opening's password and format answers.
#include "Wrappers/DocumentTestUtil.h"

#include <QImage>

#include <regex>
#include <sstream>

#include "TestCommand.h"
#include "varn/cos/Document.h"
#include "varn/cos/SignatureFields.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace {

using Tavro::Test::TestPage;
namespace fs = std::filesystem;
namespace Bast = Corvane::Bast;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;

// Runs the tavro-qt program as a child process and judges it by its exit status and printed text,
// compared with what a reference tool says of the same file or with fixed text. In the fixture, Qt
// builds the command line, Lines splits the output, and Pdfinfo and ExpectOpenMatches turn both
// sides into page sizes that can be compared. Commands are plain strings, so file names are
// wrapped in single quotes and must hold none themselves. A test whose reference tool is not
// installed is skipped.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The shell's own lookup ends with status 0 only when it finds the tool; its output is dropped so
// that the test log stays readable.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0; }

class TavroQtDocumentsTest : public Tavro::Test::DocumentFixture {
protected:
    // The arguments join the command line as they are, so callers quote file names and passwords
    // first.
    TestCommand::Output Qt(const std::string& args) { return TestCommand::Run(std::string(TAVRO_QT_TOOL) + " " + args); }

    // A final newline adds no empty line: "a\nb\n" gives two entries. The line count in
    // ExpectOpenMatches relies on this. Empty text gives an empty list.
    std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Page count, then rotation and crop-box size per page, as pdfinfo
    // gives them.
    struct PageInfo {
        // Kept as pdfinfo prints it, a negative value included; ExpectOpenMatches brings it into 0
        // to 359.
        int rotation = 0;
        double width = 0, height = 0;
    };
    // Takes two runs: the first only gives the page count, which the second needs to ask for the
    // boxes of pages 1 to n. Without a "Pages:" line, as when the file cannot be opened, the list
    // is empty and the caller's assertion stops there.
    std::vector<PageInfo> Pdfinfo(const std::string& file, const std::string& password = "")
    {
        const std::string pw = password.empty() ? "" : " -upw " + Quote(password);
        const auto pages = TestCommand::Run("pdfinfo" + pw + " " + Quote(file), TestCommand::Errors::Drop);
        std::smatch m;
        if (!std::regex_search(pages.text, m, std::regex("Pages:\\s+(\\d+)"))) return {};
        const int n = std::stoi(m[1]);
        const auto box = TestCommand::Run("pdfinfo -box -f 1 -l " + std::to_string(n) + pw + " " + Quote(file),
                                          TestCommand::Errors::Drop);
        std::vector<PageInfo> out(n);
        const std::regex rot("Page\\s+(\\d+) rot:\\s+(-?\\d+)");
        const std::regex crop("Page\\s+(\\d+) CropBox:\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)");
        for (const std::string& line : Lines(box.text)) {
            // Page numbers start at 1 and the list at 0. at() throws on a page outside the count
            // rather than writing past the end.
            if (std::regex_search(line, m, rot)) out.at(std::stoi(m[1]) - 1).rotation = std::stoi(m[2]);
            if (std::regex_search(line, m, crop)) {
                PageInfo& p = out.at(std::stoi(m[1]) - 1);
                // The four figures are left, bottom, right and top, so a crop box of 10 10 300 400
                // gives 290 by 390. Rotation is not applied yet.
                p.width = std::stod(m[4]) - std::stod(m[2]);
                p.height = std::stod(m[5]) - std::stod(m[3]);
            }
        }
        return out;
    }

    // The unit is the page's UserUnit, by which pdfinfo's box figures are multiplied before they
    // are compared. A failed ASSERT leaves only this helper, so a caller going through several
    // files still reaches the next one; the trace names the file that failed.
    void ExpectOpenMatches(const std::string& file, double unit = 1, const std::string& password = "")
    {
        SCOPED_TRACE(file);
        const auto expected = Pdfinfo(file, password);
        ASSERT_FALSE(expected.empty());
        const auto out = Qt("open " + Quote(file) + (password.empty() ? "" : " --password " + Quote(password)));
        ASSERT_EQ(out.status, 0) << out.text;
        const auto lines = Lines(out.text);
        // One "opened" line and then one line per page. This has to stop the helper on a mismatch,
        // because the loop below reads lines[k + 1] unchecked.
        ASSERT_EQ(lines.size(), expected.size() + 1) << out.text;
        EXPECT_EQ(lines[0], "opened: " + std::to_string(expected.size()));
        const std::regex page("page (\\d+): rot (\\d+) size (\\S+) (\\S+)");
        for (std::size_t k = 0; k < expected.size(); ++k) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[k + 1], m, page)) << lines[k + 1];
            const PageInfo& p = expected[k];
            // The % operator keeps the sign in C++, hence the added turn: -90 stays -90, becomes
            // 270, and the last % leaves it so; 450 gives 90.
            const int rot = ((p.rotation % 360) + 360) % 360;
            EXPECT_EQ(std::stoi(m[2]), rot);
            // The tool prints the size of the page as displayed, so a quarter turn swaps the
            // sides: 612 by 792 with rotation 90 is expected as 792 by 612.
            const bool swap = rot == 90 || rot == 270;
            EXPECT_NEAR(std::stod(m[3]), (swap ? p.height : p.width) * unit, 0.01) << lines[k + 1];
            EXPECT_NEAR(std::stod(m[4]), (swap ? p.width : p.height) * unit, 0.01) << lines[k + 1];
        }
    }
};

TEST_F(TavroQtDocumentsTest, OpenGivesPdfinfosPagesAndCropBoxes)
{
    if (!Have("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    // The second page tests crop box and rotation together: 290 by 390 turned by 270 is expected
    // as 390 by 290. The third, turned by 180, keeps 100 by 50.
    ExpectOpenMatches(Put("rotated.pdf", Tavro::Test::MakePdf({{"/MediaBox [0 0 612 792] /Rotate 90"},
                                                               {"/MediaBox [0 0 612 792] /CropBox [10 10 300 400] /Rotate 270"},
                                                               {"/MediaBox [0 0 100 50] /Rotate 180"}}))
                          .toStdString());
    // With a UserUnit of 2, the 100 by 200 box must be printed as 200 by 400.
    ExpectOpenMatches(Put("unit.pdf", Tavro::Test::MakePdf({{"/MediaBox [0 0 100 200] /UserUnit 2"}})).toStdString(), 2);
    // The files made above have been checked by now; a failure among them still counts, as a skip
    // does not hide it.
    if (!fs::is_directory(TAVRO_CORPUS)) GTEST_SKIP() << "the corpus is missing";
    for (const auto& entry : fs::directory_iterator(TAVRO_CORPUS)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".pdf") continue;
        // Corpus files with "pw-dev" in their name are opened with the password "dev", the others
        // with none.
        ExpectOpenMatches(entry.path().string(), 1, name.find("pw-dev") != std::string::npos ? "dev" : "");
    }
}

TEST_F(TavroQtDocumentsTest, OpenAnswersPasswordFormatAndCancel)
{
    const fs::path data = fs::path(TAVRO_TEST_DATA) / "document";
    // What follows "open" on the command line, the text the output must begin with, and the exit
    // status.
    struct Case {
        std::string args;
        std::string first;
        int status;
    };
    // A missing password and a wrong one get the same answer, while a file with an empty user
    // password opens without being given one. AES-256 is refused even when a password is supplied.
    const Case cases[] = {
        {Quote((data / "aes-128.pdf").string()), "password required", 1},
        {Quote((data / "aes-128.pdf").string()) + " --password wrong", "password required", 1},
        {Quote((data / "aes-128.pdf").string()) + " --password dev", "opened: 2", 0},
        {Quote((data / "aes-128-empty-user.pdf").string()), "opened: 2", 0},
        {Quote(Put("notes.txt", "plain text").toStdString()), "failed: notes.txt is not a PDF (no %PDF- header).\n"
                                                              "details: #0: Code: Qira::ERR_WRONG_FORMAT", 1},
        {Quote(Put("empty.pdf", "").toStdString()), "failed: empty.pdf is empty, not a PDF.\ndetails: ", 1},
        {Quote(Put("notpdf.pdf", "plain text").toStdString()), "failed: notpdf.pdf is not a PDF (no %PDF- header).", 1},
        {Quote((data / "aes-256.pdf").string()) + " --password dev",
         "failed: aes-256.pdf: This file uses AES-256 encryption, which Tavro cannot open.", 1},
    };
    for (const Case& c : cases) {
        const auto out = Qt("open " + c.args);
        EXPECT_EQ(out.status, c.status) << c.args;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test; page lines or details after the prefix are not compared.
        EXPECT_EQ(out.text.rfind(c.first, 0), 0u) << c.args << ": " << out.text;
    }
    // Cancelled while the page tree is read: the log still ends normally.
    const QString big = Put("big.pdf", Tavro::Test::MakePdf(std::vector<TestPage>(20000)));
    // Whether 1 ms is enough to cancel before 20000 pages are read depends on the machine, so a
    // finished opening is accepted too.
    const auto out = Qt("open " + Quote(big.toStdString()) + " --cancel-after-ms 1");
    EXPECT_TRUE(out.text == "cancelled\n" || out.text.rfind("opened: 20000", 0) == 0) << out.text;
    const std::string log = Tavro::Test::ReadFile(env.UserData() / "Main.log");
    EXPECT_NE(log.rfind("Logging finished"), std::string::npos);
}

TEST_F(TavroQtDocumentsTest, OutlineAndInfoAgreeWithTavroTool)
{
    // Two top entries, One and Web, with Deep below One. Between them they use a direct
    // destination, a web link and a GoTo action.
    std::vector<std::string> files = {
        Put("outline.pdf",
            Tavro::Test::MakePdf({TestPage{}, TestPage{}}, "/Outlines 100 0 R /PageLayout /TwoColumnLeft",
                                 "<< /Title (T) /Author (A) /Subject (S) /Keywords (K) >>",
                                 {{100, "<< /Type /Outlines /First 101 0 R /Last 102 0 R >>"},
                                  {101, "<< /Title (One) /Parent 100 0 R /Next 102 0 R /First 103 0 R /Last 103 0 R "
                                        "/Dest [12 0 R /Fit] >>"},
                                  {102, "<< /Title (Web) /Parent 100 0 R /Prev 101 0 R /A << /S /URI /URI (http://x.y) >> >>"},
                                  {103, "<< /Title (Deep) /Parent 101 0 R /A << /S /GoTo /D [10 0 R /Fit] >> >>"}}))
            .toStdString()};
    if (fs::is_directory(TAVRO_CORPUS)) {
        for (const char* name : {"reportlab-basic.pdf", "pdftex-basic.pdf", "ghostscript-basic.pdf"})
            if (fs::exists(fs::path(TAVRO_CORPUS) / name)) files.push_back((fs::path(TAVRO_CORPUS) / name).string());
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto mine = Qt("outline " + Quote(file));
        const auto theirs = TestCommand::Run(std::string(TAVRO_TOOL) + " outline " + Quote(file));
        EXPECT_EQ(mine.status, 0);
        EXPECT_EQ(mine.text, theirs.text);
        const auto info = Qt("info " + Quote(file));
        const auto tool = TestCommand::Run(std::string(TAVRO_TOOL) + " info " + Quote(file));
        // The check goes one way: lines only tavro-tool prints are ignored, and the three view
        // settings skipped here are checked below for the first file. The added newline ties the
        // match to the line's end, so "title: T" does not match "title: Two".
        for (const std::string& line : Lines(info.text)) {
            if (line.rfind("layout:", 0) == 0 || line.rfind("mode:", 0) == 0 || line.rfind("open:", 0) == 0) continue;
            EXPECT_NE(tool.text.find(line + "\n"), std::string::npos) << line;
        }
    }
    // The made file asks for TwoColumnLeft, expected as layout 2; it is given no page mode or
    // opening action, expected as 0 and none.
    const auto info = Qt("info " + Quote(files[0]));
    EXPECT_EQ(info.text, "title: T\nauthor: A\nsubject: S\nkeywords: K\nlayout: 2\nmode: 0\nopen: none\n");
}

TEST_F(TavroQtDocumentsTest, SaveIsCheckedByQpdfAndAFailedWriteLeavesTheTarget)
{
    if (!Have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    std::string big;
    for (int i = 0; i < 1000; ++i) big += "0 0 1 1 re f\n";
    // The extra stream is 1000 lines of 13 bytes, 13000 bytes in all, which is more than the write
    // limit used below.
    const QString file = Put("in.pdf", Tavro::Test::MakePdf(std::vector<TestPage>(20), "", "", {{100, DalTest::StreamObject(big)}}));
    const std::string in = file.toStdString(), out = (Files() / "out.pdf").string();

    auto saved = Qt("save " + Quote(in) + " " + Quote(out) + " --touch");
    ASSERT_EQ(saved.status, 0) << saved.text;
    // qpdf ends with a status other than 0 for warnings as well as errors, so both fail the test.
    EXPECT_EQ(TestCommand::Run("qpdf --check " + Quote(out)).status, 0);

    // An existing target whose write fails stays as it was.
    const std::string before = Tavro::Test::ReadFile(out);
    // bash counts the limit in blocks of 1024 bytes, so writing stops at 8 KiB. Ignoring XFSZ,
    // which exec passes on, makes the write return an error instead of killing the program. The
    // script is itself in single quotes, so the paths inside stand bare and must hold no spaces.
    const auto cut = TestCommand::Run("bash -c " +
                                      Quote("ulimit -f 8; trap \"\" XFSZ; exec " + std::string(TAVRO_QT_TOOL) + " save " +
                                            in + " " + out + " --touch"));
    EXPECT_EQ(cut.status, 1) << cut.text;
    EXPECT_EQ(Tavro::Test::ReadFile(out), before);

    // Onto itself: in place.
    saved = Qt("save " + Quote(in) + " " + Quote(in) + " --touch");
    EXPECT_EQ(saved.status, 0) << saved.text;
    EXPECT_EQ(TestCommand::Run("qpdf --check " + Quote(in)).status, 0);
}

TEST_F(TavroQtDocumentsTest, RenderWithoutRendererGivesWhitePagesOfTheRightSize)
{
    const QString file = Put("r.pdf", Tavro::Test::MakePdf({{"/MediaBox [0 0 144 72] /Rotate 90"}}));
    const std::string pattern = (Files() / "page%d.png").string();
    // At 144 dpi a point is two pixels: 144 by 72 points give 288 by 144, and the quarter turn
    // makes that 144 by 288. The two small areas must not shrink the image.
    const auto out = Qt("render " + Quote(file.toStdString()) + " -o " + Quote(pattern) + " --dpi 144 --area 0,0,10,10 --area 20,20,10,10");
    ASSERT_EQ(out.status, 0) << out.text;
    if (out.text != "renderer: none\n") GTEST_SKIP() << "the page renderer is present: compare with tavro-tool render";
    const QImage image(Q(Files() / "page1.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 144);
    EXPECT_EQ(image.height(), 288);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(143, 287), QColor(Qt::white));
}

TEST_F(TavroQtDocumentsTest, SignaturesAgreeWithPdfsig)
{
    if (!Have("pdfsig")) GTEST_SKIP() << "pdfsig is not installed";
    // The test certificate is trusted through the user's own trust folder.
    fs::create_directories(env.UserData() / "Certificates" / "Root");
    // The child finds this copy because it inherits the test's XDG_DATA_HOME.
    fs::copy_file(fs::path(TAVRO_TEST_DATA) / "sign/rsa-cert.pem", env.UserData() / "Certificates/Root/rsa-cert.pem");
    const QString plain = Put("plain.pdf", Tavro::Test::MakePdf({TestPage{}}));
    const fs::path signedFile = Files() / "signed.pdf";
    {
        auto file = std::make_shared<IO::File>(plain.toStdWString(), false, true);
        COS::Document doc(file, false, nullptr, 0, COS::DocumentOptions{}, nullptr);
        IO::SafeSave target(Bast::StrToWStr(signedFile.string()));
        // The output moves to the new file before the field is added, and Commit follows only once
        // Finalize has succeeded. The block ends the life of these objects before the signed file
        // is read back.
        doc.SwitchStream(target.GetStream(), nullptr);
        COS::SignParams params;
        params.file.path = Bast::StrToWStr(std::string(TAVRO_TEST_DATA) + "/sign/rsa.p12");
        params.file.password = Bast::StrToWStr("rsa-pass");
        COS::AddSignatureField(doc, L"Signature1", params);
        ASSERT_TRUE(doc.Finalize(nullptr));
        target.Commit();
    }
    std::string bytes = Tavro::Test::ReadFile(signedFile);
    const std::size_t at = bytes.find("1 1 1 1 re f");
    ASSERT_NE(at, std::string::npos);
    // One digit of the page content changes and the length stays the same, so all offsets still
    // hold and only the signed bytes differ.
    bytes[at] = '2';
    const QString tampered = Put("tampered.pdf", bytes);
    for (const std::string& file : {signedFile.string(), tampered.toStdString()}) {
        SCOPED_TRACE(file);
        const auto ref = TestCommand::Run("pdfsig " + Quote(file));
        // pdfsig decides which branch applies: 1 or 2 is accepted for a signature it calls valid,
        // and 3 is required otherwise.
        const bool valid = ref.text.find("Signature is Valid.") != std::string::npos;
        const auto out = Qt("signatures " + Quote(file));
        ASSERT_EQ(out.status, 0) << out.text;
        std::smatch m;
        // Kept in a named string because the match results point into it. at(0) throws when
        // nothing was printed.
        const std::string first = Lines(out.text).at(0);
        ASSERT_TRUE(std::regex_match(first, m, std::regex("Signature1: (\\d) signer: (.+) covers: (yes|no) time: (\\S+)")))
            << first;
        const int status = std::stoi(m[1]);
        if (valid) {
            EXPECT_TRUE(status == 1 || status == 2) << out.text;
        } else {
            EXPECT_EQ(status, 3) << out.text;
        }
        EXPECT_NE(m[2], "-");
        EXPECT_TRUE(std::regex_match(std::string(m[4]), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d")))
            << m[4];
    }
}

}  // namespace
