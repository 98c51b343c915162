/*
 * Runs the command-line tool named by TAVRO_TOOL and checks its exit status, its printed text and
 * the files it writes. One test saves a small PDF made in memory to the temporary folder and has
 * the tool evaluate the function in it. The other has the tool write one ICC file per kind, which
 * Little CMS then opens and identifies.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <fstream>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"

namespace {

// A file holding function object 1 and a catalogue.
std::string ColorToolFunctionFile(const std::string& body)
{
    // Each offset is taken just before its object is appended, because the xref table stores byte
    // positions: the header is 9 bytes long, so object 1 starts at 9.
    std::string out = "%PDF-1.7\n";
    const std::size_t first = out.size();
    out += "1 0 obj\n" + body + "\nendobj\n";
    const std::size_t second = out.size();
    out += "2 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t xref = out.size();
    char lines[64];
    std::snprintf(lines, sizeof lines, "%010zu 00000 n \n%010zu 00000 n \n", first, second);
    out += std::string("xref\n0 3\n0000000000 65535 f \n") + lines;
    out += "trailer\n<< /Size 3 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

TEST(DalColorTool, FunctionPrintsOneLinePerTuple)
{
    const std::string path = ::testing::TempDir() + "/colour-tool-function.pdf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it. The function gives x and 1 - x: 0.25 prints "0.25 0.75", and 2 is clamped to
    // the Domain's 1 and prints "1 0".
    std::ofstream(path, std::ios::binary) << ColorToolFunctionFile(
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0] /N 1 >>");
    const auto out = TestCommand::Run(std::string(TAVRO_TOOL) + " function " + path + " 1 0.25 0.5 2");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, "0.25 0.75\n0.5 0.5\n1 0\n");
    EXPECT_EQ(TestCommand::Run(std::string(TAVRO_TOOL) + " function " + path + " 1 x").status, 2);
}

TEST(DalColorTool, ProfileWritesEachKind)
{
    for (int kind = 1; kind <= 6; ++kind) {
        const std::string path = ::testing::TempDir() + "/colour-tool-kind" + std::to_string(kind) + ".icc";
        const auto out = TestCommand::Run(std::string(TAVRO_TOOL) + " profile " + std::to_string(kind) + " " + path,
                                          TestCommand::Errors::Drop);
        ASSERT_EQ(out.status, 0) << kind;
        cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(p, nullptr) << kind;
        const cmsColorSpaceSignature expected = kind <= 2 ? cmsSigGrayData : kind <= 5 ? cmsSigRgbData : cmsSigCmykData;
        EXPECT_EQ(cmsGetColorSpace(p), expected) << kind;
        cmsCloseProfile(p);
    }
    EXPECT_EQ(TestCommand::Run(std::string(TAVRO_TOOL) + " profile 7 /dev/null").status, 2);
}
