// The navigation commands of the command-line driver on a small file made
// here: outline, labels, attachments, attachment and the Info lines of info.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/TestUtil.h"

namespace navigation_tool_test {

// A PDF with a classic cross-reference table from numbered object bodies.
std::string BuildPdf(const std::map<int, std::string>& objects, const std::string& trailer)
{
    std::string pdf = "%PDF-1.7\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [n, body] : objects) {
        // Taken before the object is appended, so it is the byte position of its number. The
        // header line is 9 bytes, so the first object is at offset 9.
        offsets[n] = pdf.size();
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The map is ordered, so its last key is the highest object number; the map must not be empty.
    // With 32 as the highest, the size is 33, since entry 0 counts too.
    const int size = objects.rbegin()->first + 1;
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
        char line[32];
        if (offsets.count(n)) {
            // A cross-reference entry is exactly 20 bytes, including the space before the newline;
            // readers may seek by that width.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        } else {
            // Numbers without a body, such as 8 or 13 to 19, still need an entry, as the table is
            // one unbroken section from 0.
            std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        }
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return pdf;
}

// Runs the tool through the shell and returns its standard output; error output is dropped. args
// goes in unescaped, so callers quote paths themselves. status becomes the exit code, or -1 if the
// tool did not exit normally, and is left untouched if popen fails.
std::string RunTool(const std::string& args, int* status = nullptr)
{
    std::string out;
    FILE* p = popen((std::string("'") + TAVRO_TOOL + "' " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

}  // namespace navigation_tool_test

using namespace navigation_tool_test;

TEST(NavigationTool, OutlineLabelsAttachmentsAndInfo)
{
    // 15 bytes, the size the attachments command must report below.
    const std::string data = "attached bytes\n";
    std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /Names << /Dests 9 0 R /EmbeddedFiles 30 0 R >> "
            "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 4 >>] >> >>"},
        {2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"},
        {10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {3, "<< /Type /Outlines /First 4 0 R /Last 6 0 R /Count 3 >>"},
        {4, "<< /Title (Start) /Parent 3 0 R /Next 5 0 R /First 7 0 R /Last 7 0 R /Count 1 "
            "/Dest [11 0 R /XYZ null null 0] >>"},
        {7, "<< /Title (Inner) /Parent 4 0 R /Dest (named) >>"},
        {5, "<< /Title (Web) /Parent 3 0 R /Prev 4 0 R /Next 6 0 R /A << /S /URI /URI (https://example.org/) >> >>"},
        // A Next back to an earlier item ends the list.
        {6, "<< /Title (Other file) /Parent 3 0 R /Prev 5 0 R /Next 4 0 R "
            "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>"},
        {9, "<< /Names [(named) << /D [12 0 R /Fit] >>] >>"},
        {20, "<< /Title <FEFF004B00F6006C006E> /Author (Ren\351) /Company (ACME) "
             "/CreationDate (D:20240301120000+01'00') >>"},
        {30, "<< /Names [(notes.txt) 31 0 R] >>"},
        {31, "<< /Type /Filespec /F (../../etc/notes.txt) /EF << /F 32 0 R >> >>"},
        {32, "<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                 "\nendstream"},
    };
    Tavro::Test::TempDir dir;
    const std::string path = (dir.Path() / "nav.pdf").string();
    ASSERT_TRUE(Tavro::Test::WriteFile(path, BuildPdf(objects, "/Root 1 0 R /Info 20 0 R")));
    const std::string file = "'" + path + "'";

    // Start points at object 11, the second of Kids, hence page 2. Inner goes by name through the
    // Dests tree to object 12, page 3, and is indented as a child.
    EXPECT_EQ(RunTool("outline " + file),
              "Start -> page 2\n  Inner -> page 3\nWeb -> uri https://example.org/\nOther file -> action GoToR\n");
    // Labels count pages from index 0: the first two are lower-case roman, and from index 2 the
    // prefix A- is followed by numbers starting at 4.
    EXPECT_EQ(RunTool("labels " + file), "1 i\n2 ii\n3 A-4\n");
    EXPECT_EQ(RunTool("attachments " + file), "notes.txt 15\n");
    // Starts at -1 so that a tool that never ran cannot pass for exit code 0.
    int status = -1;
    // The content goes to standard output byte for byte, without the newline that precedes
    // endstream in the file.
    EXPECT_EQ(RunTool("attachment " + file + " notes.txt", &status), data);
    EXPECT_EQ(status, 0);
    RunTool("attachment " + file + " missing", &status);
    EXPECT_EQ(status, 1);
    const std::string info = RunTool("info " + file);
    // The title is stored as UTF-16BE with a byte order mark, and 00F6 comes out as the UTF-8
    // bytes C3 B6.
    EXPECT_NE(info.find("title: K\xc3\xb6ln\n"), std::string::npos) << info;
    // Here the stored string is single-byte: octal 351 is E9, printed as C3 A9.
    EXPECT_NE(info.find("author: Ren\xc3\xa9\n"), std::string::npos) << info;
    // 12:00 at an offset of +01'00' is 11:00 in UTC.
    EXPECT_NE(info.find("created: Fri Mar  1 11:00:00 2024 UTC\n"), std::string::npos) << info;
    // The Info dictionary has no ModDate, so the line is left out rather than printed empty.
    EXPECT_EQ(info.find("modified:"), std::string::npos) << info;
    // Nothing was written under the name the document gives.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "notes.txt"));
}
