// The container's decode entry point: the document's cumulative decode budget
// and tolerant chains.
#include "tests/varn/cos/DocumentTestUtil.h"

#include <zlib.h>

#include "varn/cos/filters/DCT.h"
#include "varn/cos/filters/Filter.h"

using namespace DocumentTest;
namespace Filter = Corvane::Varn::COS::Filter;

namespace {

class FilterChain : public DocumentFixture {};

std::string Flate(std::string s)
{
    Filter::FlateEncode(s);
    return s;
}

// zlib data of s flushed to a byte boundary, then a final block of the
// reserved type 3: damage after all of s.
std::string FlateThenBadBlock(const std::string& s)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(s.size())) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out + "\x07";
}

std::string StreamBody(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A catalog, an empty page tree and count Flate streams of size zero bytes each.
std::string Bombs(int count, std::size_t size)
{
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string bomb = Flate(std::string(size, '\0'));
    for (int i = 0; i < count; ++i) b.Add(3 + static_cast<std::uint64_t>(i), StreamBody("/Filter /FlateDecode", bomb));
    return b.Build();
}

// 200 streams of 4 MiB zeros against a budget of 64 MiB: sixteen decode, every
// later one fails with the budget error, and the process stays small.
TEST_F(FilterChain, DocumentDecodeBudgetStopsManyBombs)
{
    constexpr int kStreams = 200;
    constexpr std::size_t kBomb = std::size_t{4} << 20;
    const std::string file = Bombs(kStreams, kBomb);
    ASSERT_LT(file.size(), std::size_t{2} << 20);

    const auto use = Tavro::Test::RunLimited([&] {
        COS::DocumentOptions options;
        options.decodeBudget = std::uint64_t{64} << 20;
        auto doc = Open(file, false, nullptr, options);
        int decoded = 0, refused = 0;
        for (int i = 0; i < kStreams; ++i) {
            auto object = doc->ReadIndirectObjectOrDefault(COS::ObjID(3 + static_cast<std::uint64_t>(i), 0));
            const Bast::Errors e = Catch([&] { doc->DecodeIndirectObject(*object); });
            if (e.empty()) {
                if (object->Text().size() != kBomb) return 10;
                ++decoded;
            } else {
                if (e.front().code != Varn::GetErrorCodeName(Varn::ERR_PDF_STREAM_CORRUPTED) ||
                    e.front().Data1 != L"document decode budget" || e.front().Data2 != L"67108864")
                    return 11;
                if (!object->GetDictionary().Get("Filter")) return 12;  // left as it was
                ++refused;
            }
        }
        return decoded == 16 && refused == kStreams - 16 ? 0 : 13;
    });
    EXPECT_EQ(use.exitCode, 0) << use.Describe();
    // What the child added: it starts with the RSS of the test process.
    EXPECT_LT(use.maxRssKiB - use.inheritedRssKiB, 512 * 1024) << use.Describe();
    EXPECT_TRUE(use.WithinCpu({})) << use.Describe();
}

// Budget 0 is no budget; every document counts for itself.
TEST_F(FilterChain, BudgetZeroIsUnlimitedAndBudgetsArePerDocument)
{
    const std::string file = Bombs(3, std::size_t{1} << 20);
    COS::DocumentOptions unlimited;
    unlimited.decodeBudget = 0;
    COS::DocumentOptions small;
    small.decodeBudget = (std::uint64_t{3} << 20) - 1;
    auto a = Open(file, false, nullptr, unlimited);
    auto b = Open(file, false, nullptr, small);
    auto c = Open(file, false, nullptr, small);
    for (std::uint64_t n = 3; n <= 5; ++n) {
        EXPECT_TRUE(a->DecodeIndirectObject(*a->ReadIndirectObjectOrDefault(COS::ObjID(n, 0))));
        const Bast::Errors e = Catch([&] { b->DecodeIndirectObject(*b->ReadIndirectObjectOrDefault(COS::ObjID(n, 0))); });
        EXPECT_EQ(e.empty(), n < 5) << n;
    }
    EXPECT_EQ(a->GetDecodedBytes(), std::uint64_t{3} << 20);
    EXPECT_EQ(c->GetDecodedBytes(), 0u);
    EXPECT_TRUE(c->DecodeIndirectObject(*c->ReadIndirectObjectOrDefault(COS::ObjID(3, 0))));
}

// An image decoder that knows its output size before it starts checks it
// against what the budget still allows: a small JPEG declaring 8000 x 8000
// samples is refused in a document with 16 MiB left before any sample is
// made, behind a Flate step that used part of the budget.
TEST_F(FilterChain, JpegDeclaringMoreThanTheBudgetLeftIsRefusedUpFront)
{
    std::string jpeg(16 * 16, '\x80');
    Filter::DCTEncode(jpeg, 16, 16, 8, "DeviceGray", 75);
    const std::size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    for (std::size_t k : {sof + 5, sof + 7}) {
        jpeg[k] = static_cast<char>(8000 >> 8);
        jpeg[k + 1] = static_cast<char>(8000 & 0xff);
    }
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Add(3, StreamBody("/Type /XObject /Subtype /Image /Width 8000 /Height 8000 /BitsPerComponent 8 "
                        "/ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode]",
                        Flate(jpeg)));
    const std::string file = b.Build();
    for (const COS::DecodeMode mode : {COS::DecodeMode::Strict, COS::DecodeMode::Tolerant}) {
        const auto use = Tavro::Test::RunLimited(
            [&] {
                COS::DocumentOptions options;
                options.decodeBudget = std::uint64_t{16} << 20;
                auto doc = Open(file, false, nullptr, options);
                auto image = doc->ReadIndirectObjectOrDefault(COS::ObjID(3, 0));
                Bast::Errors warnings;
                const Bast::Errors e = Catch([&] { doc->DecodeIndirectObject(*image, mode, &warnings); });
                if (e.empty() || e.front().Data1 != L"document decode budget" || e.front().Data2 != L"16777216") return 1;
                return image->GetDictionary().Get("Filter") && warnings.empty() ? 0 : 2;
            },
            {std::uint64_t{48} << 20, 10});
        // The address-space limit bounds the work (its peak RSS would count the
        // parent's own memory too): exit 0 means it kept within it.
        EXPECT_EQ(use.exitCode, 0) << use.Describe();
    }
}

// A chain whose last filter meets damage: strict raises and leaves the stream
// whole; tolerant keeps what was decoded, drops the filter keys and reports
// one warning. A chain that fails outright hands over no warning.
TEST_F(FilterChain, TolerantChainsKeepTheGoodPart)
{
    const std::string text(5000, 'x');
    const std::string z = FlateThenBadBlock(text);
    std::string hexOfZ = z;
    Filter::ASCIIHexEncode(hexOfZ);

    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Add(3, StreamBody("/Filter [/ASCIIHexDecode /FlateDecode]", hexOfZ));
    b.Add(4, StreamBody("/Filter [/FlateDecode /NoSuchDecode]", z));
    auto doc = Open(b.Build());

    auto damaged = doc->ReadIndirectObjectOrDefault(COS::ObjID(3, 0));
    Bast::Errors warnings;
    const Bast::Errors e = Catch([&] { doc->DecodeIndirectObject(*damaged, COS::DecodeMode::Strict, &warnings); });
    EXPECT_EQ(LastCode(e), Varn::GetErrorCodeName(Varn::ERR_PDF_STREAM_CORRUPTED));
    EXPECT_EQ(damaged->Text(), hexOfZ);
    EXPECT_TRUE(damaged->GetDictionary().Get("Filter"));
    EXPECT_TRUE(warnings.empty());

    EXPECT_TRUE(doc->DecodeIndirectObject(*damaged, COS::DecodeMode::Tolerant, &warnings));
    EXPECT_EQ(damaged->Text(), text);
    EXPECT_FALSE(damaged->GetDictionary().Get("Filter"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Data1, L"FlateDecode");

    auto unknown = doc->ReadIndirectObjectOrDefault(COS::ObjID(4, 0));
    Bast::Errors none;
    const Bast::Errors f = Catch([&] { doc->DecodeIndirectObject(*unknown, COS::DecodeMode::Tolerant, &none); });
    EXPECT_EQ(LastCode(f), Varn::GetErrorCodeName(Varn::ERR_PDF_SYNTAX));
    EXPECT_EQ(unknown->Text(), z);
    EXPECT_TRUE(none.empty());
}

}  // namespace
