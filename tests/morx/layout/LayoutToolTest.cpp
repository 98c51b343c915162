// tavro-tool layout-util: the classifiers and the line sorter from outside.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "tests/TestCommand.h"
#include "varn/cos/DocumentTestUtil.h"

namespace {

// Single quotes keep a POSIX shell from splitting or expanding the text, which words such as
// "($5)" or "- 4 -" need. Nothing inside is escaped, so the text must hold no single quote itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Returns the tool's whole output, echoed word and line end included, so callers compare full
// lines. The status check is an EXPECT because gtest's ASSERT macros return without a value and so
// fit only void functions.
std::string Classify(const std::string& word)
{
    const auto out = TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util classify " + Quote(word));
    EXPECT_EQ(out.status, 0) << out.text;
    return out.text;
}

TEST(LayoutTool, Classify)
{
    const std::pair<const char*, const char*> cases[] = {
        {"-12", "number"},
        {"(1,234)", "number"},
        {"1,234,567.25", "number"},
        {"1,23,456", "plain"},
        {"12/31/2020", "date"},
        {"31/12/2020", "date"},
        {"2/30/2020", "plain"},
        {"$5", "number currency"},
        {"($5)", "number currency"},
        {"5\u20AC", "currency"},
        {"17", "number pagenumber"},
        {"xiv", "plain"},
        {"IX", "pagenumber"},
        {"Page 3 of 10", "pagenumber"},
        {"- 4 -", "pagenumber"},
        {"www.a.com, www.b.com and http://c.com", "url http://www.a.com/ url http://www.b.com/"},
        {"Www.Example.com/Doc.PDF", "url http://Www.Example.com/Doc.PDF"},
        {"https://x.org/a?q=1", "url https://x.org/a?q=1"},
        {"\u05E9\u05DC\u05D5\u05DD", "rtl"},
        {"hello", "plain"},
    };
    for (const auto& [word, kinds] : cases) EXPECT_EQ(Classify(word), std::string(word) + ": " + kinds + "\n");
}

TEST(LayoutTool, Lines)
{
    const std::string path = ::testing::TempDir() + "layout-lines.tsv";
    {
        // The inner block closes the stream, and so flushes the file, before the tool is started
        // on it.
        std::ofstream tsv(path);
        tsv << "level\tpage_num\tpar_num\tblock_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
        // Word centres 10, 12, 14 and 40: the first two cluster, 14 and 40 stay.
        const double rows[][2] = {{10, 10}, {12, 10}, {14, 10}, {40, 8}};
        int k = 0;
        for (const auto& r : rows) {
            ++k;
            // Each row holds a word's vertical centre and its height, while the file wants the top
            // edge: centre 40 with height 8 gives top 36. The last word being shorter shows that
            // centres, not tops, are compared.
            tsv << "5\t1\t0\t0\t0\t" << k << "\t" << 10 * k << "\t" << r[0] - r[1] / 2 << "\t9\t" << r[1]
                << "\t95\tw\n";
        }
        // A single word on page 2, top 95 and height 10, so its centre is 100. It checks that line
        // numbers start again at 1 on a new page.
        tsv << "5\t2\t0\t0\t0\t0\t10\t95\t9\t10\t95\tw\n";
    }
    auto out = TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path));
    EXPECT_EQ(out.status, 0);
    // Each output line gives the mean centre and the number of words: 10 and 12 make "11 2". The
    // word at 14 is as far from 12 as 12 is from 10, so a rule looking only at the gap to the
    // previous word could not keep it apart; from the mean, 11, it is 3 away.
    EXPECT_EQ(out.text, "page 1 line 1: 11 2\npage 1 line 2: 14 1\npage 1 line 3: 40 1\npage 2 line 1: 100 1\n");
    // With the wider tolerance 14 joins as well, and the mean becomes (10 + 12 + 14) / 3 = 12 over
    // 3 words. The word at 40 still stands alone.
    out = TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path) + " --tolerance 5");
    EXPECT_EQ(out.text, "page 1 line 1: 12 3\npage 1 line 2: 40 1\npage 2 line 1: 100 1\n");
    // An input that cannot be opened ends with status 1, a malformed option value with status 2;
    // the two must stay distinct.
    EXPECT_EQ(TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path + ".missing")).status, 1);
    EXPECT_EQ(TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path) + " --tolerance x").status, 2);
    std::remove(path.c_str());
}

// A page set in two columns of 24 lines under a title across both: copy as
// text (the plain text of convert) and search read it column by column, in
// the order pdftotext reads it; the second column's lines start at the
// line's start, not padded to where the column stands.
TEST(LayoutTool, TwoColumnPageReadsColumnByColumn)
{
    std::string content = "BT /F1 16 Tf 72 750 Td (Two Column Report) Tj ET";
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    for (int col = 0; col < 2; ++col)
        for (int i = 0; i < 24; ++i) {
            // The tag, such as left0, occurs once on the page and so marks its line, while
            // "marker" occurs on each column line and gives the search something to hit
            // everywhere. For i = 0 on the right the line is "alpha right0 delta marker foxtrot",
            // the text looked for below.
            std::ostringstream line;
            line << " BT /F1 10 Tf " << (col == 0 ? 72 : 320) << " " << 720 - i * 14 << " Td (" << words[i % 8]
                 << " " << (col == 0 ? "left" : "right") << i << " " << words[(i + 3) % 8] << " marker "
                 << words[(i + 5) % 8] << ") Tj ET";
            content += line.str();
        }
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 "
               "0 R >> >> >>");
    // Length counts the content bytes alone; the line break before endstream is not part of it.
    // Changing the content needs no other edit, as the size is taken from the string.
    pdf.Add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // Helvetica is one of the standard PDF fonts, so the page needs neither an embedded font file
    // nor a width table.
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "two-columns.pdf", text = dir + "two-columns.txt";
    ASSERT_TRUE(Tavro::Test::WriteFile(file, pdf.Build()));

    // The file names are fixed, and a test that returns early does not reach its clean-up, so the
    // output may already exist from a previous run.
    auto out = TestCommand::Run(Quote(TAVRO_TOOL) + " convert " + Quote(file) + " " + Quote(text) + " --replace");
    ASSERT_EQ(out.status, 0) << out.text;
    std::ifstream in(text, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading row by row would give left0, right0, left1 and so on, with right0 well before
    // left23. The last left tag before the first right one therefore rules out any such mixing.
    const std::size_t lastLeft = copied.find("left23"), firstRight = copied.find("right0");
    ASSERT_NE(lastLeft, std::string::npos);
    ASSERT_NE(firstRight, std::string::npos);
    EXPECT_LT(lastLeft, firstRight);
    EXPECT_NE(copied.find("\nalpha right0 delta marker foxtrot"), std::string::npos) << copied;

    // The hits of a word on every line: the whole left column first.
    out = TestCommand::Run(Quote(TAVRO_TOOL) + " search " + Quote(file) + " marker");
    ASSERT_EQ(out.status, 0) << out.text;
    std::istringstream hits(out.text);
    std::vector<double> lefts;
    // Stops at the first line that does not begin with "page", such as the closing count of hits.
    for (std::string page, x; hits >> page && page == "page";) {
        // The first read takes the page number and the second overwrites it with the left edge,
        // the only value kept.
        hits >> x >> x;
        lefts.push_back(std::stod(x));
        hits.ignore(1000, '\n');
    }
    // Two columns of 24 lines with one "marker" each make 48 hits. The check must be fatal, since
    // the loop after it takes the index as the column.
    ASSERT_EQ(lefts.size(), 48u) << out.text;
    // 300 lies between the columns, which start at 72 and 320. Comparing the two conditions checks
    // both halves at once: hits 0 to 23 must lie left of it and hits 24 to 47 right of it.
    for (std::size_t k = 0; k < lefts.size(); ++k) EXPECT_EQ(lefts[k] > 300, k >= 24) << k;

    // Skipping returns from the test, so this comes after all the checks that do not need
    // pdftotext.
    if (!Tavro::Test::HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    const std::string theirs = dir + "two-columns-pdftotext.txt";
    ASSERT_EQ(TestCommand::Run("pdftotext " + Quote(file) + " " + Quote(theirs)).status, 0);
    out = TestCommand::Run(Quote(TAVRO_TOOL) + " textdiff " + Quote(text) + " " + Quote(theirs) +
                           " --mode plain --min-recall 1 --min-order 0.99");
    EXPECT_EQ(out.status, 0) << out.text;
    for (const std::string& f : {file, text, theirs}) std::remove(f.c_str());
}

// A paper's first page: a title and centred author lines across the page,
// then two columns whose lines stand on baselines of their own (the left
// column 4 points lower, its heading on the right column's first baseline),
// and below them rows the two columns share. The copied text (convert to
// .txt) and text --columns read the left column whole, then the right one,
// as pdftotext does.
TEST(LayoutTool, StaggeredColumnsUnderAPageWideHeadReadColumnByColumn)
{
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    // The tag opens the line and the six offsets differ modulo 8, so no word repeats within a
    // line. For i = 0 the words are alpha, delta, foxtrot, bravo, golf and charlie.
    const auto line = [&](int x, int y, const std::string& tag, int i) {
        std::ostringstream s;
        s << " BT /F1 10 Tf " << x << " " << y << " Td (" << tag << i;
        for (int k : {0, 3, 5, 1, 6, 2}) s << " " << words[(i + k) % 8];
        s << ") Tj ET";
        return s.str();
    };
    std::string content = "BT /F1 16 Tf 170 740 Td (Notes on Columns Set Apart) Tj ET";
    const char* head[] = {"Ann Author, Bo Writer", "Harbor Institute", "{ann,bo}@harbor.example", "Meadow College",
                          "{cy}@meadow.example"};
    // Centres each line roughly on x = 306, half the page width, by taking 5 points per character
    // at size 10. "Harbor Institute" has 16 characters, so it starts at 306 - 40 = 266.
    for (int k = 0; k < 5; ++k)
        content += " BT /F1 10 Tf " + std::to_string(306 - 5 * int(std::strlen(head[k])) / 2) + " " +
                   std::to_string(710 - 14 * k) + " Td (" + head[k] + ") Tj ET";
    content += " BT /F1 12 Tf 54 600 Td (Abstract) Tj ET";
    // Right lines stand at 600, 590, 580 and left ones at 586, 576, so left0 lies 4 points below
    // right1. The right line is also written first in each pair, so the order of the content
    // stream cannot yield the expected text.
    for (int i = 0; i < 12; ++i) content += line(317, 600 - 10 * i, "right", i) + line(54, 586 - 10 * i, "left", i);
    for (int i = 12; i < 24; ++i)
        content += line(54, 456 - 10 * (i - 12), "left", i) + line(317, 456 - 10 * (i - 12), "right", i);
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 "
               "0 R >> >> >>");
    pdf.Add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "staggered-columns.pdf", text = dir + "staggered-columns.txt";
    ASSERT_TRUE(Tavro::Test::WriteFile(file, pdf.Build()));

    std::string expected = "Abstract";
    for (const char* tag : {"left", "right"})
        for (int i = 0; i < 24; ++i) expected += std::string(" ") + tag + std::to_string(i);
    // The tags of the column lines in the order the text gives them.
    const auto order = [](const std::string& s) {
        // Splitting at white space makes the comparison blind to padding and line breaks, so one
        // expected string serves both commands. No word of the title, the author lines or the word
        // list begins with "left" or "right", so only the tags and the heading pass.
        std::string tags;
        std::istringstream in(s);
        for (std::string w; in >> w;)
            if (w == "Abstract" || w.rfind("left", 0) == 0 || w.rfind("right", 0) == 0)
                tags += (tags.empty() ? "" : " ") + w;
        return tags;
    };
    auto out = TestCommand::Run(Quote(TAVRO_TOOL) + " convert " + Quote(file) + " " + Quote(text) + " --replace");
    ASSERT_EQ(out.status, 0) << out.text;
    std::ifstream in(text, std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(order(copied), expected) << copied;
    // A missing title fails too, because npos is larger than any position. That "Abstract" is
    // present follows from the check before.
    EXPECT_LT(copied.find("Notes on Columns"), copied.find("Abstract")) << copied;
    out = TestCommand::Run(Quote(TAVRO_TOOL) + " text " + Quote(file) + " --columns");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(order(out.text), expected) << out.text;
    for (const std::string& f : {file, text}) std::remove(f.c_str());
}

// Words set with horizontal scaling stay words: at 200 % a wide W or Q no
// longer splits its word, so search finds it, and the gap TJ leaves between
// words is one space, as pdftotext reads them.
TEST(LayoutTool, StretchedWordsAreFound)
{
    // At size 12 and 200 % scaling, -250 moves the next word right by 0.25 * 12 * 2 = 6 points;
    // the strings hold no space, so the gap alone must yield one. Tz outlives ET, so the second
    // line has to set it back to 100.
    const std::string content = "BT /F1 12 Tf 200 Tz 72 700 Td [(Will) -250 (Quick) -250 (Mill)] TJ ET "
                                "BT /F1 12 Tf 100 Tz 72 650 Td (Plain Quick) Tj ET";
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 "
               "0 R >> >> >>");
    pdf.Add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string file = ::testing::TempDir() + "stretched-words.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(file, pdf.Build()));
    const auto text = TestCommand::Run(Quote(TAVRO_TOOL) + " text " + Quote(file));
    ASSERT_EQ(text.status, 0) << text.text;
    EXPECT_NE(text.text.find("Will Quick Mill\n"), std::string::npos) << text.text;
    // These two words occur only on the stretched line, so a single hit proves that line was
    // matched. The line break in "hits: 1\n" keeps a count such as 10 from passing.
    for (const char* word : {"Will", "Mill"}) {
        const auto hits = TestCommand::Run(Quote(TAVRO_TOOL) + " search " + Quote(file) + " " + word);
        EXPECT_NE(hits.text.find("hits: 1\n"), std::string::npos) << word << "\n" << hits.text;
    }
    // "Quick" stands once stretched and once at normal width, so two hits mean that both settings
    // are found.
    const auto quick = TestCommand::Run(Quote(TAVRO_TOOL) + " search " + Quote(file) + " Quick");
    EXPECT_NE(quick.text.find("hits: 2\n"), std::string::npos) << quick.text;
    std::remove(file.c_str());
}

}  // namespace
