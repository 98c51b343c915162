// tavro-tool morx-fonts against fontconfig's own tools, on this machine's
// fonts and under a configuration that names one font.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "tests/TestCommand.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line tool as a child process and compares what it prints with fontconfig's
// answers, first for the machine's own fonts and then under configurations written to a temporary
// folder. Fonts() runs the listing, cuts it up with Lines and Split and returns status, slots and
// records together. A configuration is chosen by an environment assignment put in front of the
// command, so it reaches that child alone. Tests that lean on an installed tool, a system font or
// a data file skip when it is absent.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline gives no extra entry for a final line break: "a\nb\n" makes two lines, so sizes can
    // be compared with the number of printed lines.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Keeps empty fields so that positions stay fixed: "a||b" cut at "|" gives "a", "" and "b". Text
// without the separator comes back as one field, and so does empty text. The separator must not be
// empty, or the search would never move forward.
std::vector<std::string> Split(const std::string& line, const std::string& sep)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = line.find(sep, start)) != std::string::npos; start = at + sep.size())
        out.push_back(line.substr(start, at - start));
    out.push_back(line.substr(start));
    return out;
}

// Keeps the shell from splitting or expanding the text. The text must not hold a single quote
// itself, as that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// One run of the listing, with its lines sorted by kind. The status stays at -1 until a command
// has run.
struct Catalogue {
    int status = -1;
    std::vector<std::vector<std::string>> records;  // FULL, FAMILY, WEIGHT, ITALIC, FORMAT, FILE#INDEX
    std::map<int, std::string> slots;               // key -> FULL
};

Catalogue Fonts(const std::string& env = "")
{
    // The environment text is joined directly to the command, so it has to be empty or end in a
    // space. Error output is dropped because its lines would otherwise be parsed as records.
    const auto out = TestCommand::Run(env + Quote(TAVRO_TOOL) + " morx-fonts", TestCommand::Errors::Drop);
    Catalogue c;
    c.status = out.status;
    for (const std::string& line : Lines(out.text)) {
        if (line.rfind("slot ", 0) == 0) {
            // For "slot 3: ... -> DejaVu Sans" the key is the text from position 5 up to the
            // colon, "3", and the name begins four characters after the start of " -> ". A slot
            // line without either mark is not stored and shows up as a missing slot in the size
            // checks.
            const std::size_t colon = line.find(':'), arrow = line.find(" -> ");
            if (colon != std::string::npos && arrow != std::string::npos)
                c.slots[std::stoi(line.substr(5, colon - 5))] = line.substr(arrow + 4);
        } else {
            c.records.push_back(Split(line, " | "));
        }
    }
    return c;
}

TEST(MorxFontsTool, RecordsAgreeWithFontconfig)
{
    if (!Tavro::Test::HaveTool("fc-query")) GTEST_SKIP() << "fc-query is not installed";
    const Catalogue c = Fonts();
    ASSERT_EQ(c.status, 0);
    // Checked after the status, so a failing command is a failure and just a successful but empty
    // listing is a skip.
    if (c.records.empty()) GTEST_SKIP() << "no scalable font installed";
    EXPECT_EQ(c.slots.size(), 21u);
    for (const auto& [key, full] : c.slots) EXPECT_FALSE(full.empty()) << key;
    // A sample spread over the list keeps the test short on large font sets.
    const std::size_t step = c.records.size() / 40 + 1;
    // With 100 records the step is 100 / 40 + 1 = 3, which visits 34 of them (0, 3, ... 99). Below
    // 40 records the step is 1 and all are visited; the count never goes above 40.
    for (std::size_t i = 0; i < c.records.size(); i += step) {
        const auto& r = c.records[i];
        ASSERT_EQ(r.size(), 6u);
        // Searched from the end, because the path itself may contain a "#" while the index follows
        // the last one.
        const std::size_t hash = r[5].rfind('#');
        ASSERT_NE(hash, std::string::npos);
        const std::string file = r[5].substr(0, hash), index = r[5].substr(hash + 1);
        // The format stands in single quotes so that the shell does not take its bars for pipes.
        const auto q = TestCommand::Run("fc-query -i " + index + " --format '%{family}|%{weight}|%{slant}' " +
                                            Quote(file),
                                        TestCommand::Errors::Drop);
        const auto fields = Split(q.text, "|");
        ASSERT_EQ(fields.size(), 3u) << q.text;
        // fontconfig may list several family names for one face, separated by commas; the record
        // has to match one of them.
        const auto families = Split(fields[0], ",");
        EXPECT_NE(std::find(families.begin(), families.end(), r[1]), families.end()) << r[1] << " vs " << fields[0];
        // fontconfig's medium (100) is OpenType's 500.
        EXPECT_EQ(std::stoi(r[2]) > 500, std::stod(fields[1]) > 100) << r[0] << " " << fields[1];
        // fontconfig's slant is 0 for upright faces and has separate nonzero values for italic and
        // oblique, so both count as italic here.
        EXPECT_EQ(r[3] == "1", std::stoi(fields[2]) != 0) << r[0];
    }
}

// The Times New Roman slots hold the file fontconfig itself picks.
TEST(MorxFontsTool, TimesSlotsAgreeWithFcMatch)
{
    if (!Tavro::Test::HaveTool("fc-match")) GTEST_SKIP() << "fc-match is not installed";
    const Catalogue c = Fonts();
    ASSERT_EQ(c.status, 0);
    if (c.records.empty()) GTEST_SKIP() << "no scalable font installed";
    const std::pair<int, const char*> slots[] = {{0, "Times New Roman"}, {1, "Times New Roman:bold"}};
    for (const auto& [key, pattern] : slots) {
        // fc-match adds no line break to a custom format, so the output can be used as a path
        // without trimming.
        const std::string file =
            TestCommand::Run(std::string("fc-match -f '%{file}' '") + pattern + "'", TestCommand::Errors::Drop).text;
        std::vector<std::string> names;
        // A collection file holds several faces, so the names of all its records are gathered. The
        // "#" closes the path, which keeps a file from matching a longer path that starts the same
        // way. The size is tested before r[5] is read.
        for (const auto& r : c.records)
            if (r.size() == 6 && r[5].rfind(file + "#", 0) == 0) names.push_back(r[0]);
        if (names.empty()) continue;  // fontconfig chose a face the catalogue does not list (a Type 1 file)
        EXPECT_NE(std::find(names.begin(), names.end(), c.slots.at(key)), names.end())
            << pattern << ": " << c.slots.at(key) << " vs " << file;
    }
}

// With one font configured every slot and every lookup still answers.
TEST(MorxFontsTool, OneFontConfiguration)
{
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(font)) GTEST_SKIP() << font << " is missing";
    Tavro::Test::TempDir temp("morx-fc");
    fs::create_directory(temp / "fonts");
    // A link to the one file keeps the rest of the system's font folder out of the configuration.
    fs::create_symlink(font, temp / "fonts" / "DejaVuSans.ttf");
    // The cache goes into the temporary folder as well, so the child neither reads nor fills the
    // user's font cache.
    ASSERT_TRUE(Tavro::Test::WriteFile(temp / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                                                  (temp / "fonts").string() + "</dir><cachedir>" +
                                                                  (temp / "cache").string() +
                                                                  "</cachedir></fontconfig>\n"));
    const std::string env = "FONTCONFIG_FILE=" + Quote((temp / "fonts.conf").string()) + " ";
    const Catalogue c = Fonts(env);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.records.size(), 1u);
    EXPECT_EQ(c.records[0][1], "DejaVu Sans");
    ASSERT_EQ(c.slots.size(), 21u);
    for (const auto& [key, full] : c.slots) EXPECT_EQ(full, "DejaVu Sans") << key;
    // Five names with three flag values make 15 runs; a name that matches no installed family must
    // still be answered with the one font.
    for (const char* name : {"Times-Roman", "Goudy", "Helvetica-Condensed-Black", "Symbol", "X"}) {
        for (const char* flags : {"0", "3", "8"}) {
            const auto out = TestCommand::Run(env + Quote(TAVRO_TOOL) + " morx-fonts --match " + Quote(name) +
                                                  " --flags " + flags,
                                              TestCommand::Errors::Drop);
            EXPECT_EQ(out.status, 0) << name;
            EXPECT_NE(out.text.find("DejaVu Sans"), std::string::npos) << name << ": " << out.text;
            // Stricter than the search before it: the family has to follow the word "unicode".
            EXPECT_NE(out.text.find("unicode DejaVu Sans"), std::string::npos) << name;
        }
    }
}

}  // namespace

namespace {

// A fontconfig file in temp that knows one empty font folder (fonts.conf).
bool WriteEmptyFontConfig(const Tavro::Test::TempDir& temp)
{
    // The file names folders inside temp, so temp must live as long as commands are run with it.
    // The result tells whether the file was written.
    fs::create_directory(temp / "fonts");
    return Tavro::Test::WriteFile(temp / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                                           (temp / "fonts").string() + "</dir><cachedir>" +
                                                           (temp / "cache").string() + "</cachedir></fontconfig>\n");
}

// Without any scalable font the catalogue cannot be listed, and says why.
TEST(MorxFontsTool, NoFontConfiguration)
{
    Tavro::Test::TempDir temp("morx-fc-none");
    ASSERT_TRUE(WriteEmptyFontConfig(temp));
    // Error output is kept here, unlike in Fonts(), because the error code is looked for in the
    // text.
    const auto out = TestCommand::Run("FONTCONFIG_FILE=" + Quote((temp / "fonts.conf").string()) + " " +
                                      Quote(TAVRO_TOOL) + " morx-fonts");
    EXPECT_NE(out.status, 0);
    EXPECT_NE(out.text.find("Morx::externalResourceNotFound"), std::string::npos) << out.text;
}

// Without any scalable font the library still starts and reads documents;
// what needs an installed font (the fonts the file does not carry) reports
// the missing fonts, page by page.
TEST(MorxFontsTool, NoFontConfigurationStillReadsPages)
{
    const fs::path pdf = Tavro::Test::DataPath("qdf-reportlab-basic.pdf");
    if (!fs::exists(pdf)) GTEST_SKIP() << pdf << " is missing";
    Tavro::Test::TempDir temp("morx-fc-pages");
    ASSERT_TRUE(WriteEmptyFontConfig(temp));
    const std::string env = "FONTCONFIG_FILE=" + Quote((temp / "fonts.conf").string()) + " ";
    const auto pages = TestCommand::Run(env + Quote(TAVRO_TOOL) + " morx-pages " + Quote(pdf.string()),
                                        TestCommand::Errors::Drop);
    EXPECT_EQ(pages.status, 0) << pages.text;
    // One line for each of the two pages.
    EXPECT_EQ(Lines(pages.text).size(), 2u) << pages.text;
    // Its three standard fonts on each of its two pages, none embedded.
    const auto fonts = TestCommand::Run(env + Quote(TAVRO_TOOL) + " morx-fonts " + Quote(pdf.string()),
                                        TestCommand::Errors::Drop);
    // The failure shows in the status, yet both pages are still reported: one failing font does
    // not end the run.
    EXPECT_NE(fonts.status, 0);
    const std::vector<std::string> lines = Lines(fonts.text);
    ASSERT_EQ(lines.size(), 6u) << fonts.text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "page " + std::to_string(1 + i / 3) + " error Varn::ERR_MISSING_RESOURCE");

    // Fonts the file carries need no installed font: the text is the same.
    const fs::path embedded = Tavro::Test::DataPath("qdf-pdftex-basic.pdf");
    if (!fs::exists(embedded)) GTEST_SKIP() << embedded << " is missing";
    // The same command runs twice, under the machine's fonts and under the empty configuration, so
    // the two texts can be compared directly.
    const auto usual = TestCommand::Run(Quote(TAVRO_TOOL) + " text " + Quote(embedded.string()), TestCommand::Errors::Drop);
    const auto bare = TestCommand::Run(env + Quote(TAVRO_TOOL) + " text " + Quote(embedded.string()),
                                       TestCommand::Errors::Drop);
    EXPECT_EQ(usual.status, 0) << usual.text;
    // Guards the comparison below: two outputs of nothing but white space would also be equal.
    EXPECT_NE(usual.text.find_first_not_of(" \n\f"), std::string::npos);
    EXPECT_EQ(bare.text, usual.text);
}

}  // namespace
