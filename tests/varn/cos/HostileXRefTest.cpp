// Hostile cross-reference data and large object graphs, generated here:
// each file must open or fail with a clear error within a memory and CPU
// budget, measured in a child process.
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include "varn/cos/SignatureFields.h"
#include "varn/cos/filters/Filter.h"

using namespace DocumentTest;

namespace {

class HostileXRef : public DocumentFixture {};

const Tavro::Test::Limits kLimits;  // 512 MiB, 5 s of CPU

std::string Deflated(std::string data)
{
    COS::Filter::FlateEncode(data);
    return data;
}

PdfBuilder ThreeObjects()
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>").Add(3, "(three)");
    return b;
}

// The three objects and a compressed cross-reference stream (object 4) with
// the given keys and rows as the only section.
std::string WithXRefStream(const std::string& keys, const std::string& rows)
{
    auto b = ThreeObjects();
    std::string out = b.Body();
    const auto pos = out.size();
    const std::string data = Deflated(rows);
    out += "4 0 obj\n<< /Type /XRef " + keys + " /Root 1 0 R /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(pos) + "\n%%EOF\n";
    return out;
}

std::string Repeat(const std::string& row, std::size_t times)
{
    std::string out;
    out.reserve(row.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += row;
    return out;
}

// Many classic sections chained by Prev, every one naming the same
// cross-reference stream through XRefStm; the stream's data are large.
std::string HybridSectionsOnOneStream(int sections)
{
    auto b = ThreeObjects();
    std::string out = b.Body();
    const auto stm = out.size();
    const std::string rows = Field(1, 1) + Field(b.offsets[3], 2) + Field(0, 1) + std::string(std::size_t{16} << 20, '\0');
    const std::string data = Deflated(rows);
    out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Index [3 1] /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    std::int64_t prev = static_cast<std::int64_t>(out.size());
    out += "xref\n0 4\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) + " 00000 n\r\n" + Pad10(b.offsets[2]) +
           " 00000 n\r\n" + Pad10(b.offsets[3]) + " 00000 n\r\ntrailer\n<< /Size 6 /Root 1 0 R /XRefStm " +
           std::to_string(stm) + " >>\n";
    for (int i = 1; i < sections; ++i) {
        const auto at = static_cast<std::int64_t>(out.size());
        out += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(prev) +
               " /XRefStm " + std::to_string(stm) + " >>\n";
        prev = at;
    }
    out += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
    return out;
}

// Classic subsections announcing two billion entries each.
std::string ClassicHugeSubsections(int subsections)
{
    auto b = ThreeObjects();
    std::string out = b.Body();
    const auto xref = out.size();
    out += "xref\n0 2147483647\n0000000000 65535 f\r\n" + Pad10(b.offsets[1]) + " 00000 n\r\n" + Pad10(b.offsets[2]) +
           " 00000 n\r\n" + Pad10(b.offsets[3]) + " 00000 n\r\n";
    for (int i = 0; i < subsections; ++i) out += std::to_string(10 + i) + " 2147483647\n";
    out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// How a file opens (lenient, then strict): "rebuilt"/"loaded" and the text
// of object 3, or the error code.
std::string Outcome(const std::string& bytes, bool strict)
{
    try {
        COS::Document doc(std::make_shared<IO::ConstStringBuffer>(bytes), strict, nullptr, 0, {}, nullptr);
        auto three = doc.GetObject(COS::ObjID(3, 0));
        return std::string(doc.WasRebuilt() ? "rebuilt " : "loaded ") + (three->IsString() ? three->Text() : "?");
    } catch (const Bast::Errors& e) {
        return e.LastCode();
    }
}

void ExpectWithinLimits(const Tavro::Test::ChildResult& u)
{
    EXPECT_TRUE(u.Succeeded()) << u.Describe();
    EXPECT_TRUE(u.WithinMemory(kLimits)) << u.Describe();
    EXPECT_TRUE(u.WithinCpu(kLimits)) << u.Describe();
}

TEST_F(HostileXRef, CrossReferenceBombsOpenOrFailWithinLimits)
{
    const std::size_t rows = std::size_t{16} << 20;
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* expected;  // lenient | strict
    };
    const Case cases[] = {
        {"W [0 1 0] with Size 2^31-1: every byte an object in the file",
         [&] { return WithXRefStream("/Size 2147483647 /W [0 1 0]", std::string(rows, '\x07')); },
         "rebuilt three | Varn::ERR_PDF_STRUCTURE"},
        {"free rows of one byte",
         [&] { return WithXRefStream("/Size 2147483647 /W [1 0 0]", std::string(rows, '\0')); },
         "rebuilt three | Varn::ERR_PDF_STRUCTURE"},
        {"rows naming an object stream",
         [&] { return WithXRefStream("/Size 2147483647 /W [1 1 0]", Repeat("\x02\x09", rows / 2)); },
         "rebuilt three | Varn::ERR_PDF_STRUCTURE"},
        {"Index with huge counts, offsets beyond the file",
         [&] {
             return WithXRefStream("/Size 2147483647 /W [1 4 1] /Index [1 2000000000 3000000000 2000000000]",
                                   Repeat(Field(1, 1) + Field(0xFFFFFFF0u, 4) + Field(0, 1), rows / 6));
         },
         "rebuilt three | Varn::ERR_PDF_STRUCTURE"},
        {"2,000 hybrid sections naming one large stream", [] { return HybridSectionsOnOneStream(2000); },
         "loaded three | loaded three"},
        {"20,000 classic subsections of 2^31-1 entries", [] { return ClassicHugeSubsections(20000); },
         "loaded three | loaded three"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.make();
        ASSERT_LT(file.size(), std::size_t{1} << 20);  // small files, large claims
        const auto u = Tavro::Test::RunLimitedText([&] { return Outcome(file, false) + " | " + Outcome(file, true); }, kLimits);
        ExpectWithinLimits(u);
        EXPECT_EQ(u.output, c.expected);
    }
}

// Objects numbered so that consecutive numbers lie in different object
// streams: objects 10.. in streams 10000.., member i in stream i % streams.
std::string AlternatingObjectStreams(int streams, int perStream)
{
    const int count = streams * perStream;
    const std::uint64_t firstStream = 100000;
    std::string out = "%PDF-1.5\n";
    std::map<std::uint64_t, std::int64_t> offsets;
    auto add = [&](std::uint64_t n, const std::string& body) {
        offsets[n] = static_cast<std::int64_t>(out.size());
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string pad(2000, 'p');
    for (int s = 0; s < streams; ++s) {
        std::string index, objects;
        for (int k = 0; k < perStream; ++k) {
            const int member = k * streams + s;
            index += std::to_string(10 + member) + " " + std::to_string(objects.size()) + " ";
            objects += "<< /Member " + std::to_string(member) + " /Pad (" + pad + ") >>\n";
        }
        const std::string data = Deflated(index + objects);
        add(firstStream + static_cast<std::uint64_t>(s),
            "<< /Type /ObjStm /N " + std::to_string(perStream) + " /First " + std::to_string(index.size()) +
                " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream");
    }
    const std::uint64_t xrefNumber = firstStream + static_cast<std::uint64_t>(streams);
    std::string rows;
    std::string indexText;
    auto row = [&](int type, std::uint64_t f2, std::uint64_t f3) { rows += Field(type, 1) + Field(f2, 4) + Field(f3, 2); };
    indexText += "0 3 ";
    row(0, 0, 65535);
    row(1, static_cast<std::uint64_t>(offsets[1]), 0);
    row(1, static_cast<std::uint64_t>(offsets[2]), 0);
    indexText += "10 " + std::to_string(count) + " ";
    for (int member = 0; member < count; ++member)
        row(2, firstStream + static_cast<std::uint64_t>(member % streams), static_cast<std::uint64_t>(member / streams));
    indexText += std::to_string(firstStream) + " " + std::to_string(streams + 1);
    for (int s = 0; s < streams; ++s) row(1, static_cast<std::uint64_t>(offsets[firstStream + s]), 0);
    const auto xref = out.size();
    row(1, xref, 0);
    const std::string data = Deflated(rows);
    out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) +
           " /W [1 4 2] /Index [" + indexText + "] /Root 1 0 R /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Reads the first limit objects in table order; "N read" or the first mismatch or error.
std::string ReadInTableOrder(const std::string& bytes, const COS::DocumentOptions& options, std::size_t limit)
{
    try {
        COS::Document doc(std::make_shared<IO::ConstStringBuffer>(bytes), false, nullptr, 0, options, nullptr);
        std::vector<COS::ObjID> ids;
        doc.ListIndirectObjects(ids);
        std::size_t read = 0;
        for (const auto& id : ids) {
            if (read == limit) break;
            auto o = doc.GetObject(id);
            if (id.number >= 10 && id.number < 100000) {
                auto member = o->IsDictionary() ? o->GetDictionary().Get("Member") : nullptr;
                if (!member || member->ToInt() != static_cast<std::int64_t>(id.number - 10))
                    return "object " + std::to_string(id.number) + " differs";
            }
            ++read;
        }
        return std::to_string(read) + " read";
    } catch (const Bast::Errors& e) {
        return e.LastCode();
    }
}

TEST_F(HostileXRef, ObjectsAlternatingOverManyObjectStreamsAreReadWithinLimits)
{
    const std::string file = AlternatingObjectStreams(50, 200);
    // 10,000 members, catalog, page tree and the Info number reserved at
    // opening; each stream's decoded data hold about 400 KB, so that decoding
    // a stream for every object read would take far more than the CPU budget.
    const auto u = Tavro::Test::RunLimitedText([&] { return ReadInTableOrder(file, {}, SIZE_MAX); }, kLimits);
    ExpectWithinLimits(u);
    EXPECT_EQ(u.output, "10003 read");

    // Every cache setting reads the same objects (a budget smaller than one
    // stream keeps just the newest; no cache decodes for every object).
    COS::DocumentOptions tiny;
    tiny.objectStreamCacheBytes = 1;
    COS::DocumentOptions none;
    none.cacheObjectStreams = false;
    for (const auto* options : {&tiny, &none}) {
        EXPECT_EQ(ReadInTableOrder(file, *options, 300), "300 read");
    }
}

// A form of fields kids under one parent, every tenth a signed signature field.
std::string LargeFieldTree(int fields)
{
    PdfBuilder b;
    b.sparse = true;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>");
    b.Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Add(4, "<< /Type /Sig /Filter /Adobe.PPKLite >>");
    std::string kids;
    kids.reserve(static_cast<std::size_t>(fields) * 10);
    for (int i = 0; i < fields; ++i) {
        const int n = 10 + i;
        kids += std::to_string(n) + " 0 R ";
        b.Add(static_cast<std::uint64_t>(n), i % 10 == 0 ? "<< /T (s" + std::to_string(i) + ") /FT /Sig /V 4 0 R /Parent 3 0 R >>"
                                                          : "<< /T (f" + std::to_string(i) + ") /FT /Tx /Parent 3 0 R >>");
    }
    // Each kid is listed twice: the second visit must be recognised.
    b.Add(3, "<< /T (form) /Kids [" + kids + kids + "] >>");
    return b.Build();
}

TEST_F(HostileXRef, LargeSignatureFieldTreeIsWalkedWithinLimits)
{
    const int fields = 100000;
    const std::string file = LargeFieldTree(fields);
    const auto u = Tavro::Test::RunLimitedText([&]() -> std::string {
        try {
            COS::Document doc(std::make_shared<IO::ConstStringBuffer>(file), false, nullptr, 0, {}, nullptr);
            const auto found = COS::ListSignatureFields(doc);
            return std::to_string(found.size()) + " " + (found.empty() ? "" : Bast::WStrToStr(found.back().name));
        } catch (const Bast::Errors& e) {
            return e.LastCode();
        }
    }, kLimits);
    ExpectWithinLimits(u);
    EXPECT_EQ(u.output, std::to_string(fields / 10) + " form.s" + std::to_string(fields - 10));
}

// An object whose dictionary and nested array each hold many references to
// objects that do not exist: reading it drops them all in linear time, the
// live entries keeping their order.
TEST_F(HostileXRef, ManyDanglingReferencesAreDroppedWithinLimits)
{
    const int dangling = 200000;
    std::string body = "<< /First 2 0 R /A [2 0 R ";
    for (int i = 0; i < dangling; ++i) body += "99 0 R ";
    body += "1 0 R] ";
    for (int i = 0; i < dangling; ++i) body += "/K" + std::to_string(i) + " 99 0 R ";
    body += "/Last 1 0 R >>";
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>").Add(3, body);
    const std::string file = b.Build();
    const auto u = Tavro::Test::RunLimitedText([&]() -> std::string {
        try {
            COS::Document doc(std::make_shared<IO::ConstStringBuffer>(file), false, nullptr, 0, {}, nullptr);
            const auto three = doc.GetObject(COS::ObjID(3, 0));
            std::string keys;
            for (const auto& e : three->GetDictionary()) keys += e.key + " ";
            const COS::Array& a = three->GetDictionary().Get("A")->GetArray();
            std::size_t nulls = 0;
            for (const auto& e : a) nulls += e->IsNull() ? 1 : 0;
            return keys + std::to_string(a.Count()) + " " + std::to_string(nulls) + " " +
                   std::to_string(a.Get(0)->GetID().number) + " " + std::to_string(a.Get(a.Count() - 1)->GetID().number);
        } catch (const Bast::Errors& e) {
            return e.LastCode();
        }
    }, kLimits);
    ExpectWithinLimits(u);
    EXPECT_EQ(u.output, "First A Last " + std::to_string(dangling + 2) + " " + std::to_string(dangling) + " 2 1");
}

}  // namespace
