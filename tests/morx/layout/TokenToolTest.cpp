// tavro-tool tokens over a glyph table (the page drawing frame, the
// collector, the tokenizer and the passes as for drawn pages) and tavro-tool
// textdiff: the word measures of two extractions, with the normalisation,
// the order, the box pairing and the row agreement.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TestUtil.h"
#include "tests/TestCommand.h"

namespace {

// Single quotes keep the shell from splitting a path at spaces or expanding it. A single quote
// inside s would end the quoting early, so only strings without one may be passed.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Binary mode keeps "\n" and "\f" as written on platforms that translate line ends. The stream is
// a temporary, closed when the statement ends, so the file is complete before a command reads it.
// An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One word row in the column order of kTsvHeader: level 5, page 1, and a box fixed at 20 by 10, so
// cases differ only in line, word, position and text. The text goes in unescaped and must hold no
// tab or newline.
std::string TsvRow(int line, int word, double left, double top, const std::string& text)
{
    return "5\t1\t0\t0\t" + std::to_string(line) + "\t" + std::to_string(word) + "\t" + std::to_string(left) + "\t" +
           std::to_string(top) + "\t20\t10\t100\t" + text + "\n";
}

const char* const kTsvHeader = "level\tpage_num\tpar_num\tblock_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";

}  // namespace

TEST(TokenTool, TextDiffMeasures)
{
    Tavro::Test::TempDir dir;
    struct Case {
        const char* name;
        std::string ours, theirs, mode, limits;
        std::string expected;  // lines the output holds
        int status;
    };
    const std::string header = kTsvHeader;
    const Case cases[] = {
        {"normalised alike", "\xef\xac\x81ne \xef\xbc\xa1\xe2\x80\x93 x\xe2\x88\x92y  end\n", "fine A- x-y\nend\f",
         "plain", "--min-recall 1 --min-order 1", "words: 4/4\nrecall: 1.0000\nprecision: 1.0000\norder-ratio: 1.0000\n", 0},
        {"line-end hyphens and leaders", "hy-\nphen-\n\nated e-\fmail Contents....... 3\n", "hyphenated e- mail\nContents 3",
         "plain", "--min-recall 1 --min-order 1", "words: 5/5\nrecall: 1.0000\n", 0},
        {"missing and extra words", "a b c extra\n", "a b c d e\n", "plain", "--min-recall 0.5",
         "words: 4/5\nrecall: 0.6000\nprecision: 0.7500\n", 0},
        {"recall below the limit", "a b\n", "a b c d\n", "plain", "--min-recall 0.9", "recall: 0.5000\n", 1},
        {"order", "c d a b e f\n", "a b c d e f\n", "plain", "--min-order 0.6", "order-ratio: 0.6667\n", 0},
        {"order below the limit", "f e d c b a\n", "a b c d e f\n", "plain", "--min-order 0.5",
         "order-ratio: 0.1667\n", 1},
        {"layout lines", "a  b\n c\nd e\n", "a b\nc\nd  x\n\n", "layout", "--min-recall 0.6",
         "lines: 2/3\nlines-identical: 0.6667\n", 0},
        {"boxes", header + TsvRow(1, 1, 10, 10, "one") + TsvRow(1, 2, 41.5, 10, "two") + TsvRow(1, 3, 80, 10, "three"),
         header + TsvRow(1, 1, 10, 10, "one") + TsvRow(1, 2, 40, 10, "two") + TsvRow(1, 3, 70, 10, "three"), "tsv",
         "--min-recall 0.6", "box-ok: 0.6667 (2/3)\n", 0},
        {"a wider tolerance", header + TsvRow(1, 1, 10, 10, "one") + TsvRow(1, 2, 80, 10, "three"),
         header + TsvRow(1, 1, 10, 10, "one") + TsvRow(1, 2, 70, 10, "three"), "tsv", "--box-tol 10 --min-recall 1",
         "box-ok: 1.0000 (2/2)\n", 0},
        {"a leader's words have no box", header + TsvRow(1, 1, 10, 10, "a") + TsvRow(1, 2, 300, 10, "3") +
             TsvRow(2, 1, 10, 40, "b"),
         header + TsvRow(1, 1, 10, 10, "a.........3") + TsvRow(2, 1, 10, 40, "b"), "tsv", "--min-recall 1",
         "words: 3/3\nbox-ok: 1.0000 (1/1)\n", 0},
        {"rows of their lines",
         header + TsvRow(1, 1, 10, 10, "a") + TsvRow(1, 2, 40, 10, "b") + TsvRow(2, 1, 70, 10, "c") +
             TsvRow(3, 1, 10, 40, "d") + TsvRow(3, 2, 40, 40, "e"),
         "<doc><page width=\"612\" height=\"792\"><flow><block><line xMin=\"0\">"
         "<word xMin=\"10\" yMin=\"10\" xMax=\"30\" yMax=\"20\">a</word>"
         "<word xMin=\"40\" yMin=\"10\" xMax=\"60\" yMax=\"20\">b</word>"
         "<word xMin=\"70\" yMin=\"10\" xMax=\"90\" yMax=\"20\">c</word></line><line>"
         "<word xMin=\"10\" yMin=\"40\" xMax=\"30\" yMax=\"50\">d</word>"
         "<word xMin=\"40\" yMin=\"40\" xMax=\"60\" yMax=\"50\">&#101;</word></line></block></flow></page></doc>",
         "bbox", "--min-recall 1 --min-order 0.9", "box-ok: 1.0000 (5/5)\nrow-ok: 0.8000 (5 words in lines)\n", 1},
    };
    for (const Case& c : cases) {
        // Both paths are the same for each case; WriteText overwrites what the case before left
        // there.
        const std::string ours = (dir / "ours").string(), theirs = (dir / "theirs").string();
        WriteText(ours, c.ours);
        WriteText(theirs, c.theirs);
        // The limits go in unquoted, so that the shell splits them into separate options and
        // values.
        const auto out = TestCommand::Run(Quoted(TAVRO_TOOL) + " textdiff " + Quoted(ours) + " " + Quoted(theirs) +
                                          " --mode " + c.mode + " " + c.limits);
        EXPECT_EQ(out.status, c.status) << c.name << "\n" << out.text;
        std::size_t from = 0;
        // Looks up each expected line on its own, so other output may stand between them and their
        // order is not checked. The newline is part of the search, which stops "words: 4/5" from
        // matching "words: 4/50". An expected string must end in "\n", or its last piece is
        // skipped.
        for (std::size_t nl; (nl = c.expected.find('\n', from)) != std::string::npos; from = nl + 1) {
            const std::string line = c.expected.substr(from, nl - from + 1);
            EXPECT_NE(out.text.find(line), std::string::npos) << c.name << ": no " << line << "in\n" << out.text;
        }
    }
    // An unknown mode gives status 2, distinct from the 1 of a missed limit.
    const auto usage = TestCommand::Run(Quoted(TAVRO_TOOL) + " textdiff a b --mode words");
    EXPECT_EQ(usage.status, 2);
}

TEST(TokenTool, TokensReplayAGlyphTable)
{
    // Two lines of 6-point cells, the second drawn first, the first drawn
    // from its end.
    std::string table = "page\tcode\tulx\tuly\turx\tury\tllx\tlly\tlrx\tlry\tx\ty\tfont\tsize\tcolour\trotation\n"
                        "# page 1 612 792\n";
    // Appends one row per character to table, with y as the baseline and a cell from y - 8 to y +
    // 2. Drawing backwards changes only the order of the rows: for "Hello world" the first has i =
    // 10 and x = 132, where the "d" belongs.
    const auto line = [&table](const std::string& text, double y, bool backwards) {
        for (std::size_t k = 0; k < text.size(); ++k) {
            const std::size_t i = backwards ? text.size() - 1 - k : k;
            const double x = 72 + 6.0 * double(i);
            char row[256];
            std::snprintf(row, sizeof row, "1\t%d\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\tHelvetica\t10\t#000000\t0\n",
                          text[i], x, y - 8, x + 6, y - 8, x, y + 2, x + 6, y + 2, x, y);
            table += row;
        }
    };
    line("second line", 114, false);
    line("Hello world", 100, true);
    Tavro::Test::TempDir dir;
    const std::string glyphs = (dir / "glyphs.tsv").string();
    WriteText(glyphs, table);
    const std::string tokens = Quoted(TAVRO_TOOL) + " tokens --glyphs " + Quoted(glyphs);

    const auto raw = TestCommand::Run(tokens);
    EXPECT_EQ(raw.status, 0) << raw.text;
    // Raw tokens stay in drawing order, so the lower line comes first, yet the line drawn from its
    // end reads forwards. Eleven cells of 6 from 72 end at 138.
    EXPECT_EQ(raw.text, "text 72.00 114.00 138.00 104.00 0 0 0 - second line\n"
                        "text 72.00 100.00 138.00 90.00 0 0 0 - Hello world\n");
    const auto grid = TestCommand::Run(tokens + " --text");
    // The text grid goes by position instead: baseline 100 comes before 114.
    EXPECT_EQ(grid.text, "Hello world\nsecond line\n\f");
    const auto passes = TestCommand::Run(tokens + " --passes");
    EXPECT_NE(passes.text.find(" row=1 col=1 "), std::string::npos) << passes.text;
    const auto tsv = TestCommand::Run(tokens + " --tsv");
    // "world" starts at the seventh cell, 72 + 6 * 6 = 108, with its top at 100 - 8 = 92 and a
    // width of 5 * 6 = 30.
    EXPECT_NE(tsv.text.find("5\t1\t0\t0\t0\t1\t108.00\t92.00\t30.00\t10.00\t100\tworld\n"), std::string::npos)
        << tsv.text;
    // Line rows carry six decimals where word rows carry two, so the two expected strings can't
    // share a format.
    EXPECT_NE(tsv.text.find("4\t1\t0\t0\t1\t0\t72.000000\t106.000000\t66.000000\t10.000000\t-1\t###LINE###\n"),
              std::string::npos)
        << tsv.text;

    // The table holds page 1 only. A page it lacks ends with status 1, an unknown option with 2.
    EXPECT_EQ(TestCommand::Run(tokens + " --page 2").status, 1);
    EXPECT_EQ(TestCommand::Run(tokens + " --set unknownOption=1").status, 2);
    // A row cut off after three of the sixteen fields must fail the run, even though the rows
    // before it are well formed.
    WriteText(glyphs, table + "1\t65\tx\n");
    EXPECT_EQ(TestCommand::Run(tokens).status, 1);
}

TEST(TokenTool, AWordPutApartGoesBackAtTheEndOfTheContentToo)
{
    // Words of 5-point glyphs 6.6 points apart: wider than the join limit
    // but near enough for the second look that puts a word back onto the
    // one before it. The last word of the content got no such look (the
    // look came with the next token), so a line's last word stood apart
    // exactly when nothing was drawn after it: a Devanagari line of
    // LibreOffice's, drawn from pieces, copied with a run of spaces before
    // its last word.
    std::string table = "page\tcode\tulx\tuly\turx\tury\tllx\tlly\tlrx\tlry\tx\ty\tfont\tsize\tcolour\trotation\n"
                        "# page 1 612 792\n";
    // Appends the word's glyphs to table and returns where the next word starts, 6.6 past the end
    // of this one.
    const auto word = [&table](const std::string& text, double x, double y) {
        for (char c : text) {
            char row[256];
            std::snprintf(row, sizeof row, "1\t%d\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\t%g\tHelvetica\t10\t#000000\t0\n",
                          c, x, y - 8, x + 5, y - 8, x, y + 2, x + 5, y + 2, x, y);
            table += row;
            x += 5;
        }
        return x + 6.6;
    };
    // The innermost call runs first, so the rows are in reading order. "abc" covers 72 to 87,
    // "def" 93.6 to 108.6 and "ghi" 115.2 to 130.2, the right edge expected below.
    word("ghi", word("def", word("abc", 72, 100), 100), 100);
    Tavro::Test::TempDir dir;
    const std::string glyphs = (dir / "glyphs.tsv").string();
    const std::string line = "text 72.00 100.00 130.20 90.00 0 0 0 - abc def ghi\n";
    for (const bool more : {false, true}) {
        std::string content = table;
        if (more) {
            // Another line drawn after: the look was always taken then.
            const std::string before = table;
            // The lambda can write only to table, so the extra line is added there, copied to
            // content and then taken back out.
            word("xyz", 72, 130);
            content = table;
            table = before;
        }
        WriteText(glyphs, content);
        const auto raw = TestCommand::Run(Quoted(TAVRO_TOOL) + " tokens --glyphs " + Quoted(glyphs));
        EXPECT_EQ(raw.status, 0) << raw.text;
        // Compares only the start of the output, since the "followed" round prints a token for
        // "xyz" as well.
        EXPECT_EQ(raw.text.substr(0, line.size()), line) << (more ? "followed" : "last") << "\n" << raw.text;
    }
}
