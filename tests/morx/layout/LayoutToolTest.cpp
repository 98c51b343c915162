// tavro-tool layout-util: the classifiers and the line sorter from outside.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/TestCommand.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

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
        std::ofstream tsv(path);
        tsv << "level\tpage_num\tpar_num\tblock_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
        // Word centres 10, 12, 14 and 40: the first two cluster, 14 and 40 stay.
        const double rows[][2] = {{10, 10}, {12, 10}, {14, 10}, {40, 8}};
        int k = 0;
        for (const auto& r : rows) {
            ++k;
            tsv << "5\t1\t0\t0\t0\t" << k << "\t" << 10 * k << "\t" << r[0] - r[1] / 2 << "\t9\t" << r[1]
                << "\t95\tw\n";
        }
        tsv << "5\t2\t0\t0\t0\t0\t10\t95\t9\t10\t95\tw\n";
    }
    auto out = TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path));
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.text, "page 1 line 1: 11 2\npage 1 line 2: 14 1\npage 1 line 3: 40 1\npage 2 line 1: 100 1\n");
    out = TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path) + " --tolerance 5");
    EXPECT_EQ(out.text, "page 1 line 1: 12 3\npage 1 line 2: 40 1\npage 2 line 1: 100 1\n");
    EXPECT_EQ(TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path + ".missing")).status, 1);
    EXPECT_EQ(TestCommand::Run(Quote(TAVRO_TOOL) + " layout-util lines " + Quote(path) + " --tolerance x").status, 2);
    std::remove(path.c_str());
}

}  // namespace
