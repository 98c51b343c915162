// tavro-qt saveas: the view's Save As with an edit made through its undo
// stack gives a file qpdf finds clean, whose Title pdfinfo shows, and leaves
// the stack clean and the source as it was.
#include "Wrappers/DocumentTestUtil.h"

#include <regex>

#include "TestCommand.h"

namespace {

using Tavro::Test::TestPage;
namespace fs = std::filesystem;

// Drives the saveas command as a child process, once with an edit and a writable target and once
// with a target that cannot be created. The printed report is compared with the expected lines,
// and in the first case qpdf and pdfinfo then inspect the saved file independently. Names reach
// the shell in single quotes, so they must not contain one.
std::string ShellWord(const std::string& s) { return "'" + s + "'"; }
bool Installed(const char* tool) { return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0; }

class TavroQtSaveAsTest : public Tavro::Test::DocumentFixture {};

// The made file starts with the title "Before", so the title found at the end can only come from
// the edit.
TEST_F(TavroQtSaveAsTest, AnEditedDocumentSavedUnderANewNameIsCleanAndShowsTheEdit)
{
    if (!Installed("qpdf") || !Installed("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo is not installed";
    std::vector<std::string> sources = {
        Put("info.pdf", Tavro::Test::MakePdf(std::vector<TestPage>(2), "", "<< /Title (Before) /Producer (test) >>"))
            .toStdString()};
    const fs::path corpus = fs::path(TAVRO_CORPUS) / "pdftex-basic.pdf";
    if (fs::exists(corpus)) sources.push_back(corpus.string());
    int n = 0;
    for (const std::string& source : sources) {
        const std::string original = Tavro::Test::ReadFile(source);
        // The counter gives each source its own target, out0.pdf, then out1.pdf, so no run saves
        // over an earlier result.
        const std::string out = (Files() / ("out" + std::to_string(n++) + ".pdf")).string();
        const auto run = TestCommand::Run(std::string(TAVRO_QT_TOOL) + " saveas " + ShellWord(source) + " " + ShellWord(out) +
                                          " --edit");
        EXPECT_EQ(run.status, 0) << source << "\n" << run.text;
        // The three lines must follow one another directly, though other output may come before or
        // after them.
        EXPECT_NE(run.text.find("saved\npath: " + out + "\nclean: yes\n"), std::string::npos) << run.text;
        EXPECT_EQ(TestCommand::Run("qpdf --check " + ShellWord(out) + " > /dev/null").status, 0) << source;
        const auto info = TestCommand::Run("pdfinfo " + ShellWord(out), TestCommand::Errors::Drop);
        // The title must begin a line and end with it; the spaces pdfinfo pads with may vary in
        // number.
        EXPECT_TRUE(std::regex_search(info.text, std::regex("(^|\n)Title:\\s+Edited by tavro-qt\n"))) << info.text;
        EXPECT_EQ(Tavro::Test::ReadFile(source), original) << source;
    }
}

TEST_F(TavroQtSaveAsTest, AnUnwritableTargetIsReportedAndNothingIsSaved)
{
    const QString source = Put("a.pdf", Tavro::Test::MakePdf({TestPage{}}));
    // The folder is never made, so the file cannot be created in it.
    const std::string out = (Files() / "no-such-folder" / "out.pdf").string();
    const auto run =
        TestCommand::Run(std::string(TAVRO_QT_TOOL) + " saveas " + ShellWord(source.toStdString()) + " " + ShellWord(out));
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_NE(run.text.find("message: Failed to create specified file:"), std::string::npos) << run.text;
    // The path reported after the failure is still the source's, not the target's.
    EXPECT_NE(run.text.find("not saved\npath: " + source.toStdString() + "\n"), std::string::npos) << run.text;
}

}  // namespace
