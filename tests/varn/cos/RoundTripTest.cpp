// Every object of real files read, written and read again, and the objects
// rewritten as a new file that qpdf must accept.

#include <gtest/gtest.h>

#include "tests/TestCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;

namespace {

// Finds an object by its header line, as a damaged-file scan would, so that
// indirect stream Lengths resolve before any cross-reference table is known.
class HeaderSource : public ObjectSource {
public:
    explicit HeaderSource(IO::InputStreamPtr stream) : stream_(std::move(stream)) {}

    ObjectPtr GetObject(const ObjID& id) override
    {
        const std::string header = "\n" + std::to_string(id.number) + " " + std::to_string(id.generation) + " obj";
        const std::int64_t at = stream_->FindString(header, 0, -1, IO::InputStream::kForward);
        if (at < 0) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "HeaderSource::GetObject");
        Reader reader(this, 7, true, stream_);
        reader.SetCurrentObject(id);
        reader.SetStreamPos(at + static_cast<std::int64_t>(header.size()));
        return reader.Read(false, true);
    }

private:
    IO::InputStreamPtr stream_;
};

struct Scanned {
    std::string header;  // the "%PDF-x.y" line
    std::map<ObjID, ObjectPtr> objects;
    ObjectPtr trailer;
};

// Reads the file token by token; "N G obj" is followed by the object and "endobj".
Scanned Scan(const std::string& path)
{
    auto file = std::make_shared<IO::File>(Bast::StrToWStr(path), false, true);
    HeaderSource source(file);
    Reader reader(&source, 7, true, file);
    Scanned s;
    file->GetChars(0, 8, s.header);
    ObjectPtr prev1, prev2;
    while (ObjectPtr token = reader.TryRead()) {
        if (token->IsKeyword("obj") && prev1 && prev2 && prev1->IsNumber() && prev2->IsNumber()) {
            const ObjID id(static_cast<std::uint64_t>(prev2->ToInt()), static_cast<std::uint16_t>(prev1->ToInt()));
            reader.SetCurrentObject(id);
            s.objects[id] = reader.Read(false, true);
            reader.SetCurrentObject(ObjID());
            EXPECT_TRUE(reader.Read()->IsKeyword("endobj")) << "object " << id.number;
            token = nullptr;
        } else if (token->IsKeyword("trailer")) {
            s.trailer = reader.Read();
            token = nullptr;
        }
        prev2 = std::move(prev1);
        prev1 = std::move(token);
    }
    return s;
}

std::string Serialise(const Object& o)
{
    std::string out;
    Writer(7, std::make_shared<IO::StringBuffer>(out)).Write(o);
    return out;
}

// What the object must read back as: the writer puts the true data length in
// place of a stream's (possibly indirect) Length.
Object Expected(const Object& o)
{
    Object e(o);
    if (e.IsStream()) e.GetDictionary().Set("Length", NewObject(static_cast<std::int64_t>(e.Text().size())));
    return e;
}

// Objects, then a classic cross-reference table and a trailer; every line ends CR LF.
std::string Rebuild(const Scanned& s)
{
    std::string out = s.header + "\r\n%\xE2\xE3\xCF\xD3\r\n";
    auto buffer = std::make_shared<IO::StringBuffer>(out);
    Writer writer(7, buffer);
    const std::int64_t size = s.trailer->GetDictionary().Get("Size")->ToInt();
    std::map<std::uint64_t, std::pair<std::int64_t, std::uint16_t>> offsets;
    for (const auto& [id, object] : s.objects) {
        offsets[id.number] = {static_cast<std::int64_t>(out.size()), id.generation};
        out += std::to_string(id.number) + " " + std::to_string(id.generation) + " obj\r\n";
        writer.SetStreamPos(static_cast<std::int64_t>(out.size()));
        writer.Write(*object);
        out += "\r\nendobj\r\n";
    }
    const std::size_t xref = out.size();
    out += "xref\r\n0 " + std::to_string(size) + "\r\n";
    char line[32];
    for (std::int64_t n = 0; n < size; ++n) {
        const auto it = offsets.find(static_cast<std::uint64_t>(n));
        if (it == offsets.end())
            std::snprintf(line, sizeof line, "0000000000 %05u f\r\n", n == 0 ? 65535u : 0u);
        else
            std::snprintf(line, sizeof line, "%010lld %05u n\r\n", static_cast<long long>(it->second.first),
                          static_cast<unsigned>(it->second.second));
        out += line;
    }
    ObjectPtr trailer = NewDictionary();
    for (const char* key : {"Size", "Root", "Info"}) {
        if (ObjectPtr v = s.trailer->GetDictionary().Get(key)) trailer->GetDictionary().Set(key, v);
    }
    out += "trailer\r\n";
    writer.SetStreamPos(static_cast<std::int64_t>(out.size()));
    writer.Write(*trailer);
    out += "\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
    return out;
}

class RoundTrip : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(RoundTrip, ObjectsSurviveAndTheRewrittenFilePassesQpdf)
{
    const std::string path = std::string(TAVRO_TEST_DATA) + "/" + GetParam();
    const Scanned s = Scan(path);
    ASSERT_GT(s.objects.size(), 5u);
    ASSERT_TRUE(s.trailer && s.trailer->GetDictionary().Get("Root"));

    int streams = 0;
    for (const auto& [id, object] : s.objects) {
        SCOPED_TRACE("object " + std::to_string(id.number));
        const std::string written = Serialise(*object);
        // Something always follows an object in a file; the reader relies on
        // it for a name escape or a reference at the very end.
        const std::string framed = written + "endobj";
        Reader reader(nullptr, 7, true, std::make_shared<IO::ConstStringBuffer>(framed));
        const ObjectPtr back = reader.Read(false, true);
        EXPECT_TRUE(*back == Expected(*object)) << written.substr(0, 200);
        EXPECT_EQ(reader.GetStreamPos(), static_cast<std::int64_t>(written.size()) - 1);  // before the last space
        EXPECT_EQ(Serialise(*back), written);
        streams += object->IsStream();
    }
    EXPECT_GT(streams, 0);

    TAVRO_REQUIRE_TOOL("qpdf");
    const Tavro::Test::TempDir dir("varn-roundtrip");
    const std::filesystem::path out = dir / "rebuilt.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(out, Rebuild(s)));
    const std::string command = "qpdf --check '" + out.string() + "'";
    const auto [status, report] = TestCommand::Run(command);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("No syntax or stream encoding errors"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip,
                         testing::Values("qdf-pdftex-basic.pdf", "qdf-reportlab-basic.pdf", "qdf-cairo-vector.pdf",
                                         "qdf-ghostscript-basic.pdf", "qdf-reportlab-form.pdf"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(4, name.size() - 8);  // without "qdf-" and ".pdf"
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });
