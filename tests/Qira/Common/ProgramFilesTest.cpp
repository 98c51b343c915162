// The one program check: files the desktop would run, install or show in
// a browser are told apart by their bare name and by their content, each
// on its own.

#include <sys/stat.h>

#include "Qira/Common/ProgramFiles.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::ProgramFileRefusal;
using Corvane::Qira::ProgramNameRefusal;

class ProgramFilesTest : public QiraTest {};

const std::string kElf("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
const std::string kPe = "MZ\x90\0" + std::string(60, '\0') + "PE\0\0";
const std::string kJar = std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + std::string(16, '\0') +
                         "META-INF/MANIFEST.MFManifest-Version: 1.0\nMain-Class: Evil\n";

TEST_F(ProgramFilesTest, NamesAndContentsThatRunAreRefused)
{
    const struct {
        const char* name;
        std::string content;
        const char* reason;  // "": may be opened
    } cases[] = {
        // Harmless files.
        {"notes.txt", "just some notes\n", ""},
        {"report.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n", ""},
        {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ""},
        {"data", "a,b,c\n1,2,3\n", ""},
        {"invoice.xml", "<?xml version=\"1.0\"?>\n<Invoice><Id>1</Id></Invoice>\n", ""},
        {"archive.zip", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "word/document.xml", ""},
        // Machine code, under any name.
        {"prog", kElf, "executable"},
        {"setup.txt", kPe, "executable"},
        {"tool.exe", "anything", "executable"},
        {"lib.so", "anything", "executable"},
        {"app.AppImage", "anything", "executable"},
        {"fat.bin", std::string("\xCA\xFE\xBA\xBE\0\0\0\x02", 8), "executable"},
        // Scripts.
        {"run.sh", "echo hi\n", "script"},
        {"run", "#!/bin/sh\necho hi\n", "script"},
        {"bom.txt", "\xEF\xBB\xBF#!/usr/bin/env python3\nprint(1)\n", "script"},
        {"evil.py", "print('hi')\n", "script"},
        {"EVIL.PY", "print('hi')\n", "script"},
        {"a.ps1", "Write-Host hi\n", "script"},
        {"x.bat", "@echo off\n", "script"},
        {"x.js", "alert(1)\n", "script"},
        // Desktop entries, with or without the suffix, after comments too.
        {"start.desktop", "anything", "desktop entry"},
        {"invoice", "[Desktop Entry]\nType=Application\nExec=sh -c id\n", "desktop entry"},
        {"readme.txt", "# a comment\n\n[Desktop Entry]\nExec=id\n", "desktop entry"},
        // Web pages a browser would run scripts in.
        {"page.html", "hello", "web page"},
        {"page.HTM", "hello", "web page"},
        {"image.svg", "<svg/>", "web page"},
        {"notes.txt", "  <!DOCTYPE html><script>alert(1)</script>", "web page"},
        {"notes", "<html><body onload=x()>", "web page"},
        {"pic.xml", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "web page"},
        // Other programs and installers.
        {"game.jar", "anything", "program"},
        {"game.zip", kJar, "program"},
        {"pkg.deb", "!<arch>\n", "program"},
        {"start.jnlp", "<jnlp/>", "program"},
        {"setup.msi", "anything", "program"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir = env.Root() / ("case" + std::to_string(n++));
        fs::create_directories(dir);
        const fs::path file = dir / c.name;
        ASSERT_TRUE(WriteFile(file, c.content));
        EXPECT_EQ(ProgramFileRefusal(Q(file)).toStdString(), c.reason) << c.name;
        // The same content under a harmless bare name: the content alone
        // decides; and under the name alone, the name alone.
        const fs::path plain = dir / "copy.dat";
        ASSERT_TRUE(WriteFile(plain, c.content));
        const std::string byName = ProgramNameRefusal(QString::fromUtf8(c.name)).toStdString();
        const std::string byContent = ProgramFileRefusal(Q(plain)).toStdString();
        EXPECT_TRUE(byName == c.reason || byContent == c.reason) << c.name;
        if (*c.reason == 0) {
            EXPECT_TRUE(byName.empty() && byContent.empty()) << c.name;
        }
        // A harmless copy shown under the case's name is judged by it.
        if (!byName.empty()) {
            EXPECT_EQ(ProgramFileRefusal(Q(plain), QString::fromUtf8(c.name)).toStdString(), byName);
        }
    }
}

TEST_F(ProgramFilesTest, ExecutableBitsAndTheWrittenNameCount)
{
    const fs::path file = env.Root() / "notes.txt";
    ASSERT_TRUE(WriteFile(file, "plain text\n"));
    EXPECT_TRUE(ProgramFileRefusal(Q(file)).isEmpty());
    ASSERT_EQ(::chmod(file.c_str(), 0700), 0);
    EXPECT_EQ(ProgramFileRefusal(Q(file)), QStringLiteral("executable"));
    // The file on disk is named like a program, whatever name it is shown under.
    const fs::path named = env.Root() / "notes.desktop";
    ASSERT_TRUE(WriteFile(named, "plain text\n"));
    EXPECT_EQ(ProgramFileRefusal(Q(named), QStringLiteral("notes.txt")), QStringLiteral("desktop entry"));
    // A file that is not there is judged on its name alone.
    EXPECT_TRUE(ProgramFileRefusal(Q(env.Root() / "missing.txt")).isEmpty());
    EXPECT_EQ(ProgramFileRefusal(Q(env.Root() / "missing.sh")), QStringLiteral("script"));
}

}  // namespace
}  // namespace Tavro::Test
