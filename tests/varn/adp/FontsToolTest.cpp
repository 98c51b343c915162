// "tavro-tool fonts" against poppler's pdffonts: the same fonts, in the same
// order, with the same object numbers, names and embedding, on the sample
// corpus, on qpdf's rewrites of it and on a fixture with a Type 3 font, a
// composite font and a font used through a form and the page tree (and
// the same with cycles in the page tree and a form).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// "NUM GEN NAME emb" per font, from either tool.
std::vector<std::string> FromPdffonts(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    for (int header = 0; header < 2 && std::getline(lines, line); ++header) {
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() < 7) continue;
        const std::size_t n = w.size();
        out.push_back(w[n - 2] + " " + w[n - 1] + " " + w[0] + " " + w[n - 5]);
    }
    return out;
}

std::vector<std::string> FromTool(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string num, gen, subtype, name, emb;
    while (lines >> num >> gen >> subtype >> name >> emb)
        out.push_back(num + " " + gen + " " + name + " " + (emb == "emb=yes" ? "yes" : "no"));
    return out;
}

void Compare(const fs::path& file, const std::string& password)
{
    SCOPED_TRACE(file.string());
    const std::string pw = password.empty() ? "" : " --password " + password;
    const auto tool = TestCommand::Run(Quoted(TAVRO_TOOL) + " fonts" + pw + " " + Quoted(file.string()),
                                       TestCommand::Errors::Drop);
    ASSERT_EQ(tool.status, 0) << tool.text;
    const auto poppler = TestCommand::Run("pdffonts" + (password.empty() ? "" : " -upw " + password) + " " +
                                              Quoted(file.string()),
                                          TestCommand::Errors::Drop);
    ASSERT_EQ(poppler.status, 0);
    EXPECT_EQ(FromTool(tool.text), FromPdffonts(poppler.text)) << tool.text << poppler.text;
}

}  // namespace

TEST(FontsTool, MatchesPdffonts)
{
    if (!Tavro::Test::HaveTool("pdffonts")) GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    // The second fixture's page tree holds itself and a page twice; a form draws itself.
    std::vector<std::pair<fs::path, std::string>> files = {{Tavro::Test::DataPath("fonts/fonts-mixed.pdf"), ""},
                                                           {Tavro::Test::DataPath("fonts/fonts-cycles.pdf"), ""}};
    if (!Tavro::Test::CorpusMissing()) {
        for (const auto& e : fs::directory_iterator(Tavro::Test::CorpusDir())) {
            if (e.path().extension() != ".pdf") continue;
            const std::string name = e.path().filename().string();
            files.emplace_back(e.path(), name.find("pw-dev") != std::string::npos ? "dev" : "");
        }
    }
    const fs::path dir = fs::path(::testing::TempDir()) / ("fonts-tool-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const bool qpdf = TestCommand::HaveQpdf();
    for (const auto& [file, password] : files) {
        Compare(file, password);
        // qpdf refuses the page tree that holds itself.
        if (!qpdf || !password.empty() || file.filename() == "fonts-cycles.pdf") continue;
        for (const char* option : {"--qdf", "--object-streams=generate"}) {
            const fs::path out = dir / (file.stem().string() + (option[2] == 'q' ? "-qdf.pdf" : "-objstm.pdf"));
            const auto made = TestCommand::Run("qpdf " + std::string(option) + " " + Quoted(file.string()) + " " +
                                               Quoted(out.string()));
            ASSERT_TRUE(made.status == 0 || made.status == 3) << made.text;  // 3: warnings
            Compare(out, "");
        }
    }
    fs::remove_all(dir);
    if (!qpdf) GTEST_SKIP() << "qpdf is not installed: its rewrites were not compared";
    if (Tavro::Test::CorpusMissing()) GTEST_SKIP() << *Tavro::Test::CorpusMissing();
}
