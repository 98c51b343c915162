// The file container against qpdf: the same objects in use and the same
// decoded stream bytes, for the sample corpus, qpdf's variants of it and
// damaged copies (tests/data/document, made by make-fixtures.py).
#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/File.h"

using namespace DocumentTest;

namespace {

using TestCommand::HaveQpdf;

// Compares what the container reads with what the qpdf command prints for the same files. Samples
// picks the files and their passwords, OpenFile opens one in the container, and QpdfArgs hands
// qpdf the same password, so both sides see the same decrypted data. The first test checks the
// object lists and then the stream bytes; the second runs no command and holds a truncated file
// against an intact one. Commands run with their error output dropped, so that warnings do not mix
// with the bytes compared.
TestCommand::Output RunCommand(const std::string& command)
{
    return TestCommand::Run(command, TestCommand::Errors::Drop);
}

struct Sample {
    std::string path;
    std::string password;  // empty: none
};

// The file name decides the password: names that hold pw-dev, names that begin with rc4- and
// aes-128.pdf get "dev", the rest get none. A directory that does not exist is passed over.
std::vector<Sample> Samples()
{
    std::vector<Sample> out;
    for (const char* dir : {TAVRO_CORPUS, TAVRO_TEST_DATA "/document"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // The truncated file has its own test below, because here qpdf's answer is the
            // expected one.
            if (e.path().extension() != ".pdf" || name == "aes-256.pdf" || name == "damaged-objstm-truncated.pdf")
                continue;
            const bool pw = name.find("pw-dev") != std::string::npos || name.rfind("rc4-", 0) == 0 ||
                            name == "aes-128.pdf";
            out.push_back({e.path().string(), pw ? "dev" : ""});
        }
    }
    // directory_iterator promises no order, so the sort keeps the order of runs the same
    // everywhere.
    std::sort(out.begin(), out.end(), [](const Sample& a, const Sample& b) { return a.path < b.path; });
    return out;
}

class DocumentQpdf : public DocumentFixture {
protected:
    std::shared_ptr<COS::Document> OpenFile(const Sample& s)
    {
        auto file = std::make_shared<IO::File>(Bast::U8ToU16(s.path), false, true);
        std::shared_ptr<COS::SecurityHandler> handler;
        // A path with empty-user in it gets a handler although its password is empty: the handler
        // is what opens an encrypted file, with or without a password to type.
        if (!s.password.empty() || s.path.find("empty-user") != std::string::npos)
            handler = std::make_shared<COS::StandardSecurityHandler>(Bast::U8ToU16(s.password));
        return std::make_shared<COS::Document>(file, false, handler, 0, COS::DocumentOptions{}, nullptr);
    }
    static std::string QpdfArgs(const Sample& s)
    {
        return s.password.empty() ? "" : " --password=" + s.password;
    }
};

TEST_F(DocumentQpdf, SameObjectsAndStreamBytes)
{
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    TAVRO_REQUIRE_CORPUS();
    const auto samples = Samples();
    ASSERT_GE(samples.size(), 20u);
    std::size_t streamsCompared = 0;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.path);
        auto doc = OpenFile(s);
        const auto xref = RunCommand("qpdf" + QpdfArgs(s) + " --show-xref '" + s.path + "'");
        // qpdf ends with 3 when it had warnings but still did its work, so 3 counts as an answer
        // like 0.
        ASSERT_TRUE(xref.status == 0 || xref.status == 3);
        const std::set<std::pair<std::uint64_t, unsigned>> expected = TestCommand::QpdfXrefObjects(xref.text);
        std::set<std::pair<std::uint64_t, unsigned>> actual;
        for (const auto& e : doc->ListStoredObjects()) actual.insert({e.number, e.generation});
        EXPECT_EQ(actual, expected);

        for (const auto& [n, g] : actual) {
            COS::ObjectPtr object;
            try {
                // The list also holds structural objects such as object streams, which GetObject
                // refuses, hence the internal read.
                object = doc->ReadIndirectObjectInternal(COS::ObjID(n, static_cast<std::uint16_t>(g)), true, false,
                                                         true);
                if (!object->IsStream()) continue;
                doc->DecodeIndirectObject(*object);
            } catch (const Bast::Errors& e) {
                // Image codecs come later; everything else must decode.
                EXPECT_EQ(e.LastCode(), "Varn::ERR_PDF_UNSUPPORTED_FEATURE") << n;
                continue;
            }
            const auto q = RunCommand("qpdf" + QpdfArgs(s) + " --show-object=" + std::to_string(n) +
                               " --filtered-stream-data '" + s.path + "'");
            // What qpdf cannot decode leaves nothing to compare; the count checked at the end
            // keeps the test from passing on skips alone.
            if (q.status != 0 && q.status != 3) continue;
            EXPECT_EQ(object->Text(), q.text) << "object " << n;
            ++streamsCompared;
        }
    }
    EXPECT_GT(streamsCompared, 50u);
}

TEST_F(DocumentQpdf, RepairsWhatQpdfCannot)
{
    // Only object streams and a cross-reference stream, with the tail lost:
    // the catalog and the compressed objects are still found.
    auto damaged = OpenFile({TAVRO_TEST_DATA "/document/damaged-objstm-truncated.pdf", ""});
    auto intact = OpenFile({TAVRO_TEST_DATA "/document/objstm.pdf", ""});
    EXPECT_TRUE(damaged->WasRebuilt());
    EXPECT_EQ(damaged->GetRootID(), intact->GetRootID());
    std::vector<COS::ObjID> a, b;
    damaged->ListIndirectObjects(a);
    intact->ListIndirectObjects(b);
    for (const auto& id : b) {
        // An Info number is listed even when the file has no Info, so there is no stored object
        // behind it to compare.
        if (id == intact->GetInfoID() && !intact->HasInfo()) continue;
        SCOPED_TRACE(id.number);
        auto x = intact->GetObject(id);
        auto y = damaged->GetObject(id);
        if (x->IsStream()) {
            intact->DecodeIndirectObject(*x);
            damaged->DecodeIndirectObject(*y);
        }
        EXPECT_TRUE(*x == *y);
    }
}

}  // namespace
