#pragma once
// A small PDF written to a private folder, walked with every typed object
// marked changed and saved under a new name, the way `tavro-tool rewrite`
// does; the saved file is then looked at with qpdf.

#include <map>
#include <string>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/io/File.h"

namespace AdpTest {

struct Rewritten {
    std::map<std::uint64_t, std::string> classes;  // object number -> class the walk gave it
    std::string walkErrors;                          // empty when every object loaded
    int checkStatus = -1;                            // of qpdf --check
    std::string checkText;
    std::string path;                                // the saved file
};

// objects: number -> body; the catalog is object 1. The store is opened with
// the given options.
inline Rewritten RewriteThroughWalk(const Tavro::Test::TempDir& dir, const std::map<std::uint64_t, std::string>& objects,
                                    const ADP::StoreOptions& store = {})
{
    Rewritten r;
    DocumentTest::PdfBuilder pdf;
    for (const auto& [n, body] : objects) pdf.Add(n, body);
    const std::string in = (dir / "in.pdf").string();
    r.path = (dir / "out.pdf").string();
    EXPECT_TRUE(Tavro::Test::WriteFile(in, pdf.Build()));
    EXPECT_TRUE(ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    {
        ADP::Document doc(std::make_shared<IO::File>(Bast::U8ToU16(in), false, true), nullptr, 0, nullptr, store);
        ADP::WalkOptions options;
        options.markChanged = true;
        const auto walk = ADP::WalkDocument(doc, options);
        for (const auto& [id, entry] : walk->Reached()) {
            r.classes[id.number] = entry.className;
            if (!entry.errors.empty())
                r.walkErrors += std::to_string(id.number) + ": " + Bast::U16ToU8(entry.errors.ToString(true)) + "\n";
        }
        doc.SaveAs(Bast::U8ToU16(r.path), nullptr);
    }
    ADP::UnInitialize();
    const auto check = TestCommand::Run("qpdf --check '" + r.path + "'");
    r.checkStatus = check.status;
    r.checkText = check.text;
    return r;
}

// One object of the saved file as qpdf shows it.
inline std::string ShowObject(const Rewritten& r, std::uint64_t n)
{
    return TestCommand::Run("qpdf --show-object=" + std::to_string(n) + " '" + r.path + "'", TestCommand::Errors::Drop)
        .text;
}

}  // namespace AdpTest
