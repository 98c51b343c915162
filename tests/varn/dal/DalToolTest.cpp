// The commands that go through the document access layer, checked against
// poppler and qpdf (skipped when they are missing).
#include <cmath>
#include <regex>
#include <sstream>

#include "tests/TestCommand.h"
#include "tests/varn/dal/DalTestUtil.h"

namespace {

using namespace DalTest;
namespace fs = std::filesystem;

std::string Tool() { return std::string(TAVRO_TOOL); }
// Single quotes keep spaces and shell characters in a path as one argument. Nothing escapes a
// quote inside the path, so callers must pass paths without one.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

struct BoxLine {
    double media[4], crop[4];
    int rotate;
};

// Runs the tool's pages command and keeps the lines that parse in full, in output order. A failed
// run therefore gives a short or empty vector, not an error; pass status when the exit code
// matters.
std::vector<BoxLine> ToolPages(const fs::path& file, int* status = nullptr)
{
    const auto out = TestCommand::Run(Tool() + " pages " + Q(file), TestCommand::Errors::Drop);
    if (status) *status = out.status;
    std::vector<BoxLine> lines;
    std::istringstream in(out.text);
    std::string line;
    while (std::getline(in, line)) {
        BoxLine b{};
        // The page number is read with %*u, which sscanf does not count, so a whole line gives 4 +
        // 4 + 1 = 9 conversions. A line that breaks off earlier is dropped.
        if (std::sscanf(line.c_str(), "%*u media %lf %lf %lf %lf crop %lf %lf %lf %lf rotate %d", &b.media[0],
                        &b.media[1], &b.media[2], &b.media[3], &b.crop[0], &b.crop[1], &b.crop[2], &b.crop[3],
                        &b.rotate) == 9)
            lines.push_back(b);
    }
    return lines;
}

std::vector<BoxLine> PopplerPages(const fs::path& file)
{
    // The huge last page makes pdfinfo print boxes for the whole document, each line with its page
    // number; without a range it describes only the first page.
    const auto out = TestCommand::Run("pdfinfo -box -f 1 -l 100000 " + Q(file), TestCommand::Errors::Drop);
    // One page is spread over several output lines, so its parts are gathered under its number.
    // The ordered map then yields the pages in page order.
    std::map<int, BoxLine> pages;
    std::istringstream in(out.text);
    std::string line;
    const std::regex box(R"(Page\s+(\d+)\s+(MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
    const std::regex rot(R"(Page\s+(\d+)\s+rot:\s+(\d+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, box)) {
            // operator[] creates a zeroed entry on first sight of a page, so a box that poppler
            // does not print stays at 0 and shows up as a mismatch.
            double* target = m[2] == "MediaBox" ? pages[std::stoi(m[1])].media : pages[std::stoi(m[1])].crop;
            // Groups 1 and 2 hold the page number and box name, so the four coordinates are groups
            // 3 to 6.
            for (int i = 0; i < 4; ++i) target[i] = std::stod(m[3 + i]);
        } else if (std::regex_search(line, m, rot)) {
            pages[std::stoi(m[1])].rotate = std::stoi(m[2]);
        }
    }
    std::vector<BoxLine> lines;
    for (const auto& [n, b] : pages) lines.push_back(b);
    return lines;
}

// Compares the tool with poppler page by page. A failed ASSERT leaves only this helper, so the
// calling test goes on with its next check.
void ExpectSamePages(const fs::path& file)
{
    const auto ours = ToolPages(file);
    const auto theirs = PopplerPages(file);
    // Equal counts must be settled first, because the loop indexes both vectors with the same i.
    ASSERT_EQ(ours.size(), theirs.size()) << file;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            // The tolerance absorbs the rounding of pdfinfo, which prints coordinates with two
            // decimals.
            EXPECT_NEAR(ours[i].media[k], theirs[i].media[k], 0.01) << file << " page " << i + 1;
            EXPECT_NEAR(ours[i].crop[k], theirs[i].crop[k], 0.01) << file << " page " << i + 1;
        }
        EXPECT_EQ(ours[i].rotate, theirs[i].rotate) << file << " page " << i + 1;
    }
}

// Builds a one-page PDF whose content is cut at half its length into two streams. PDF readers
// treat the join as white space, so the cut must not fall inside a token. The 49 characters used
// below are cut at 24, just after the first fill; the 33 of the reference are cut at 16, between
// two operands of re.
std::string RectsPage(const std::string& content, bool withInfo)
{
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] >>"},
        {4, StreamObject(content.substr(0, content.size() / 2))},
        {5, StreamObject(content.substr(content.size() / 2))},
    };
    std::string trailer = "/Root 1 0 R";
    if (withInfo) {
        objects[6] = "<< /Title (rects) /ModDate (D:20000101000000Z) >>";
        trailer += " /Info 6 0 R";
    }
    return BuildPdf(objects, trailer);
}

// With no output name pdftoppm writes the image to standard output, and at 72 dpi one point is one
// pixel. Failure gives an empty string, so two failed renderings would compare equal; check for
// empty before trusting a match.
std::string Render(const fs::path& file)
{
    const auto out = TestCommand::Run("pdftoppm -r 72 " + Q(file), TestCommand::Errors::Drop);
    return out.status == 0 ? out.text : std::string();
}

TEST(DalTool, PagesMatchPoppler)
{
    if (!Tavro::Test::HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    Tavro::Test::TempDir dir;
    const fs::path tree = dir / "tree.pdf";
    // The tree mixes inherited and overridden attributes: the first page has its own Rotate and
    // CropBox, the second takes its CropBox from the inner node and its MediaBox from the root,
    // and the third gives its MediaBox corners in reverse order.
    ASSERT_TRUE(Tavro::Test::WriteFile(tree, BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 400 500] /Rotate 90 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Rotate -90 /CropBox [10 20 300 400] >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [0 0 200 200] >>"},
        {5, "<< /Type /Page /Parent 4 0 R /Rotate 450 >>"},
        {6, "<< /Type /Page /Parent 4 0 R /MediaBox [612 792 0 0] >>"},
    })));
    ExpectSamePages(tree);
    const auto lines = ToolPages(tree);
    ASSERT_EQ(lines.size(), 3u);
    // Rotation is normalised to 0 to 359: -90 + 360 = 270, and 450 - 360 = 90 for the next page.
    EXPECT_EQ(lines[0].rotate, 270);
    EXPECT_EQ(lines[1].rotate, 90);

    // A null Kids entry (which poppler refuses) is skipped.
    const fs::path nullKid = dir / "null-kid.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(nullKid, BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [null 3 0 R] /Count 2 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
    })));
    // Count says 2 here, so the expected 1 shows that pages are counted by walking Kids.
    EXPECT_EQ(ToolPages(nullKid).size(), 1u);

    // A page tree that holds itself: the pages found, never a crash.
    const fs::path cycle = dir / "cycle.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(cycle, BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
    })));
    // Starts at a value the check below rejects, so the test passes only if ToolPages stores a
    // real exit code.
    int status = -1;
    EXPECT_EQ(ToolPages(cycle, &status).size(), 1u);
    EXPECT_TRUE(status == 0 || status == 1) << status;

    // A plain return, not a skip, so the checks already made still count when the corpus is
    // absent.
    if (Tavro::Test::CorpusMissing()) return;
    for (const auto& entry : fs::directory_iterator(Tavro::Test::CorpusDir())) {
        if (entry.path().extension() != ".pdf" || entry.path().filename().string().find("encrypted") == 0) continue;
        ExpectSamePages(entry.path());
    }
}

// The decoded data of page 1's content streams, as qpdf gives them.
std::string QpdfPageContent(const fs::path& file)
{
    const auto pages = TestCommand::Run("qpdf --show-pages " + Q(file), TestCommand::Errors::Drop);
    std::string data;
    // Matches only indented lines that hold nothing but a reference, which leaves out the "page 1:
    // 3 0 R" line.
    const std::regex ref(R"(^\s+(\d+) 0 R$)");
    std::istringstream in(pages.text);
    std::string line;
    // Once set, the flag is never cleared, so a file with more pages would add their streams too.
    // The callers pass one-page files.
    bool content = false;
    while (std::getline(in, line)) {
        if (line.find("content:") != std::string::npos) {
            content = true;
            continue;
        }
        std::smatch m;
        if (content && std::regex_search(line, m, ref))
            data += TestCommand::Run("qpdf --show-object=" + m[1].str() + " --filtered-stream-data " + Q(file),
                                     TestCommand::Errors::Drop).text + "\n";
    }
    return data;
}

TEST(DalTool, EditOpsEditsAroundRecordsKeptVerbatim)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir;
    const struct {
        const char* name;
        std::string content, kept;  // kept: what must come back unchanged; empty when the page is read-only
    } cases[] = {
        {"operator with the wrong operands", "0 0 10 10 re 1 Tf f", "1 Tf"},
        {"undocumented operator", "0 0 10 10 re 7 foo f", "7 foo"},
        {"inline image that does not decode", "BI /W 2 /H 2 /BPC 8 /CS /G /F /DCT ID abcd EI", "abcd"},
        {"unterminated string", "1 0 0 RG (abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
        // Every case reuses the same output path; a file left by an earlier case would spoil the
        // check that a refused edit writes nothing.
        fs::remove(out);
        ASSERT_TRUE(Tavro::Test::WriteFile(in, BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
            {4, StreamObject(c.content)},
        })));
        const auto run = TestCommand::Run(Tool() + " edit-ops " + Q(in) + " " + Q(out) + " --page 1 --insert 1 '0.5 g'");
        if (c.kept.empty()) {
            EXPECT_EQ(run.status, 1) << run.text;
            EXPECT_NE(run.text.find("read-only content"), std::string::npos) << run.text;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.text;
        EXPECT_EQ(TestCommand::Run("qpdf --check " + Q(out)).status, 0);
        const std::string data = QpdfPageContent(out);
        // rfind with position 0 tests for a prefix: the operator inserted at 1 must come before
        // everything else.
        EXPECT_EQ(data.rfind("0.5 g ", 0), 0u) << data;
        EXPECT_NE(data.find(c.kept), std::string::npos) << data;
    }
}

TEST(DalTool, EditOpsSavesACheckedFile)
{
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
        if (!Tavro::Test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    Tavro::Test::TempDir dir;
    // ops: 1 rg, 2 re, 3 f, 4 rg, 5 re, 6 f (the second fill split across two streams' join).
    const std::string content = "1 0 0 rg 0 0 50 50 re f 0 0 1 rg 60 60 30 30 re f";
    for (const bool withInfo : {false, true}) {
        const fs::path in = dir / (withInfo ? "info.pdf" : "noinfo.pdf");
        const fs::path out = dir / "out.pdf";
        const fs::path ref = dir / "ref.pdf";
        ASSERT_TRUE(Tavro::Test::WriteFile(in, RectsPage(content, withInfo)));
        ASSERT_TRUE(Tavro::Test::WriteFile(ref, RectsPage("1 0 0 rg 0 0 50 50 re f 0 0 1 rg ", withInfo)));
        // Operator 6 is the last f. Its rectangle stays in the content as an unpainted path, which
        // draws nothing, so the page must look like the reference that lacks both.
        auto run = TestCommand::Run(Tool() + " edit-ops " + Q(in) + " " + Q(out) + " --page 1 --delete 6");
        ASSERT_EQ(run.status, 0) << run.text;
        const auto check = TestCommand::Run("qpdf --check " + Q(out));
        EXPECT_EQ(check.status, 0) << check.text;
        // One Contents stream, a fresh ModDate.
        const auto pages = TestCommand::Run("qpdf --show-pages " + Q(out));
        // Each reference ends in R: one for the page and one for its single content stream. Two
        // streams, as in the input, would give 3.
        EXPECT_EQ(std::count(pages.text.begin(), pages.text.end(), 'R'), 2) << pages.text;
        const auto info = TestCommand::Run("pdfinfo " + Q(out));
        // Also required when the input had no Info dictionary, so saving has to create one.
        EXPECT_NE(info.text.find("ModDate:"), std::string::npos) << info.text;
        EXPECT_EQ(info.text.find("2000"), std::string::npos) << info.text;
        // Exactly the second square is gone.
        const std::string rendered = Render(out);
        ASSERT_FALSE(rendered.empty());
        EXPECT_TRUE(rendered == Render(ref)) << "the rendering differs from the reference";
        // Guards against an edit that changes nothing visible.
        EXPECT_FALSE(rendered == Render(in)) << "the shape is still drawn";

        // With six operators, inserting at 7 appends, so Q closes the q put in front. The
        // half-size scaling would alter the picture if it survived the undo.
        run = TestCommand::Run(Tool() + " edit-ops " + Q(in) + " " + Q(out) +
                               " --page 1 --insert 1 'q 0.5 0 0 0.5 0 0 cm' --insert 7 Q --delete 3 --undo");
        ASSERT_EQ(run.status, 0) << run.text;
        EXPECT_EQ(TestCommand::Run("qpdf --check " + Q(out)).status, 0);
        EXPECT_TRUE(Render(out) == Render(in)) << "undo did not restore the page";

        // A bad operator number is refused; the output is not written.
        fs::remove(out);
        run = TestCommand::Run(Tool() + " edit-ops " + Q(in) + " " + Q(out) + " --page 1 --delete 99");
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
