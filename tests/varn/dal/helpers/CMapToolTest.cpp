// tavro-tool cmap: the built-in identity maps dump exactly as the published
// files do, and codes print in the command's formats.

#include <filesystem>

#include "tests/TestCommand.h"

namespace {

namespace fs = std::filesystem;

// A non-zero exit status is only an expectation, not a fatal stop: the text still goes back to the
// caller, and the failure names the arguments that caused it.
std::string CMapToolRun(const std::string& args)
{
    const auto out = TestCommand::Run(std::string(TAVRO_TOOL) + " cmap " + args, TestCommand::Errors::Drop);
    EXPECT_EQ(out.status, 0) << args;
    return out.text;
}

TEST(CMapTool, BuiltInIdentityMapsDumpAsTheirFiles)
{
    const fs::path folder = fs::path(TAVRO_DATA_DIR) / "CMaps";
    // Skipping here leaves out the checks at the end too, although those read no file.
    if (!fs::exists(folder / "Identity-H")) GTEST_SKIP() << "no predefined CMaps (poppler-data)";
    for (const char* name : {"Identity-H", "Identity-V"}) {
        SCOPED_TRACE(name);
        const std::string builtIn = CMapToolRun(std::string(name) + " --dump");
        EXPECT_EQ(builtIn, CMapToolRun("--file " + (folder / name).string() + " --dump"));
        // Index 9 is the last letter of both names, so V expects wmode 1 and H wmode 0.
        EXPECT_NE(builtIn.find(std::string("wmode ") + (name[9] == 'V' ? "1" : "0") + "\n"), std::string::npos);
        EXPECT_NE(builtIn.find("\nFFFF 2 65535\n"), std::string::npos);
    }
    // The codes are hex bytes: 0041 has two and gives 4 * 16 + 1 = 65, while 41 alone has one and
    // stays unmapped.
    EXPECT_EQ(CMapToolRun("Identity-H 0041 41"),
              "class EncodingCMap\nwmode 0\nregistry Adobe\nordering Identity\nsupplement 0\ncodespace 1\n"
              "entries 1\nparents 0\n0041 2 65\n41 unmapped 1\n");
    const std::string ucs = CMapToolRun("Adobe-Identity-UCS2 0041");
    EXPECT_NE(ucs.find("class CIDToUnicodeCMap\n"), std::string::npos);
    EXPECT_NE(ucs.find("\n0041 2 U+0041\n"), std::string::npos);
}

}  // namespace
