// Flate (whole streams through libdeflate, the rest through zlib): end of data,
// damage, the work buffer's growth and the decode limit; the encoder fed in
// pieces at a chosen level.

#include <zlib.h>

#include <random>

#include "tests/varn/cos/filters/FilterTestUtil.h"
#include "varn/cos/filters/Flate.h"

using namespace FilterTest;
using namespace Corvane::Varn;

namespace {

using Flate = FilterTest::Codec;
const char* const decodeName = "Corvane::Varn::COS::Filter::FlateDecode";

std::string Text(std::size_t n)
{
    std::mt19937 gen(3);
    static const char* const words[] = {"stream ", "endobj ", "0 0 612 792 re ", "BT /F1 12 Tf ", "(Hello) Tj ", "ET\n"};
    std::string s;
    while (s.size() < n) s += words[gen() % 6];
    s.resize(n);
    return s;
}

std::string Compressed(const std::string& plain)
{
    std::string z = plain;
    Filter::FlateEncode(z);
    return z;
}

TEST_F(Flate, EmptyData)
{
    std::string data;
    Filter::FlateDecode(data);
    EXPECT_TRUE(data.empty());

    Filter::FlateEncode(data);  // a complete zlib stream of nothing
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ(Hex(data.substr(0, 2)), "78 9C");  // zlib format, default level
    Filter::FlateDecode(data);
    EXPECT_TRUE(data.empty());
}

// A stream cut off before its end block keeps what it decoded; damaged files
// carry such streams and readers show what is there.
TEST_F(Flate, TruncatedStreamYieldsWhatItDecoded)
{
    const std::string plain = Text(200'000);
    const std::string z = Compressed(plain);
    for (std::size_t cut : {z.size() / 2, z.size() - 4 /* no checksum */, std::size_t{2} /* header only */}) {
        std::string data = z.substr(0, cut);
        Filter::FlateDecode(data);
        EXPECT_LE(data.size(), plain.size()) << cut;
        EXPECT_EQ(data, plain.substr(0, data.size())) << cut;
        if (cut > 2) {
            EXPECT_GT(data.size(), plain.size() / 4) << cut;
        }
    }
}

TEST_F(Flate, DataAfterTheEndBlockIsIgnored)
{
    std::string data = Compressed("abc") + "\r\nendstream garbage";
    Filter::FlateDecode(data);
    EXPECT_EQ(data, "abc");
}

// Output that does not fit the work buffer grows it, also when a call of
// inflate fills it exactly, and nothing is lost at the seams.
TEST_F(Flate, OutputBeyondTheWorkBuffer)
{
    for (std::size_t n : {COS::kWorkBufferSize, COS::kWorkBufferSize + 1, COS::kWorkBufferSize + 3'000'000}) {
        std::string plain(n, '\0');
        for (std::size_t i = 0; i < n; i += 4099) plain[i] = static_cast<char>(i / 4099);
        std::string data = Compressed(plain);
        Filter::FlateDecode(data);
        ASSERT_EQ(data.size(), n);
        EXPECT_TRUE(data == plain) << n;
    }
}

// Incompressible input larger than the work buffer: the encoder's output needs
// more room than the buffer has at first.
TEST_F(Flate, EncodeBeyondTheWorkBuffer)
{
    std::string plain(COS::kWorkBufferSize + 1000, '\0');
    std::mt19937 gen(5);
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        const std::uint32_t v = gen();
        std::memcpy(&plain[i], &v, std::min<std::size_t>(4, plain.size() - i));
    }
    std::string data = plain;
    Filter::FlateEncode(data);
    EXPECT_GT(data.size(), COS::kWorkBufferSize);
    Filter::FlateDecode(data);
    EXPECT_TRUE(data == plain);
}

// A few kilobytes that inflate to 64 MiB stop at the decode limit with a clear
// error and the data as they were; output of exactly the limit still passes.
TEST_F(Flate, ZipBombStopsAtTheDecodeLimit)
{
    const std::string bomb = Compressed(std::string(std::size_t{64} << 20, 'A'));
    ASSERT_LT(bomb.size(), 100'000u);
    {
        const DecodeLimit limit(std::size_t{8} << 20);
        std::string data = bomb;
        EXPECT_TRUE(Raises([&] { Filter::FlateDecode(data); }, ERR_PDF_STREAM_CORRUPTED, decodeName, L"decode limit"));
        EXPECT_EQ(data, bomb);
    }
    const std::string mib = Compressed(std::string(std::size_t{1} << 20, 'B'));
    {
        const DecodeLimit limit(std::size_t{1} << 20);
        std::string data = mib;
        Filter::FlateDecode(data);
        EXPECT_EQ(data.size(), std::size_t{1} << 20);
    }
    {
        const DecodeLimit limit((std::size_t{1} << 20) - 1);
        std::string data = mib;
        EXPECT_TRUE(Raises([&] { Filter::FlateDecode(data); }, ERR_PDF_STREAM_CORRUPTED, decodeName, L"decode limit"));
    }
}

// A stream that the work buffer's own ceiling would stop is refused by the
// default limit first, without growing the buffer that far.
TEST_F(Flate, DefaultLimitIsBelowTheWorkBufferCeiling)
{
    EXPECT_LT(Filter::kDefaultDecodeLimit, COS::kWorkBufferMaxSize);
    EXPECT_EQ(Filter::GetDecodeLimit(), Filter::kDefaultDecodeLimit);
}

// Streams of several compressed blocks, with flush points between them, as
// incremental writers produce.
TEST_F(Flate, FlushedBlocks)
{
    const std::string plain = Text(50'000);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    std::string out(compressBound(plain.size()) + 1000, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < plain.size(); at += 10'000) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + at));
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(10'000, plain.size() - at));
        ASSERT_EQ(deflate(&z, at + 10'000 >= plain.size() ? Z_FINISH : Z_FULL_FLUSH), at + 10'000 >= plain.size() ? Z_STREAM_END : Z_OK);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    Filter::FlateDecode(out);
    EXPECT_EQ(out, plain);
}

// The encoder fed in pieces gives the data back whatever the level and the
// piece size, past its output's first allocation too (incompressible bytes),
// with the level in the zlib header.
TEST_F(Flate, EncoderInPiecesAtEachLevel)
{
    std::string plain = Text(150'000);
    std::mt19937 gen(7);
    for (int i = 0; i < 50'000; ++i) plain.push_back(char(gen() & 0xFF));
    plain.append(200'000, '\xFF');  // a white image band
    const struct {
        int level;
        std::size_t piece;
        const char* header;
    } cases[] = {{1, 1, "78 01"}, {1, 7'650, "78 01"}, {6, 65'536, "78 9C"}, {9, plain.size(), "78 DA"}};
    for (const auto& c : cases) {
        COS::Filter::FlateEncoder encoder(c.level);
        const std::size_t end = c.piece == 1 ? 10'000 : plain.size();  // bytes one at a time: a short run
        for (std::size_t at = 0; at < end; at += c.piece) encoder.Add(plain.data() + at, std::min(c.piece, end - at));
        encoder.Add(nullptr, 0);
        std::string data = encoder.Finish();
        EXPECT_EQ(Hex(data.substr(0, 2)), c.header) << c.level;
        Filter::FlateDecode(data);
        EXPECT_TRUE(data == plain.substr(0, end)) << c.level << " " << c.piece;
    }
    COS::Filter::FlateEncoder empty(1);
    std::string data = empty.Finish();
    Filter::FlateDecode(data);
    EXPECT_TRUE(data.empty());
}

TEST_F(Flate, EncoderRefusesBadLevelsAndUseAfterFinish)
{
    for (int level : {0, -1, 10}) EXPECT_EQ(CodeOf([&] { COS::Filter::FlateEncoder e(level); }), "Varn::ERR_WRONG_PARAM") << level;
    COS::Filter::FlateEncoder encoder(1);
    encoder.Add("abc", 3);
    const std::string once = encoder.Finish();
    EXPECT_FALSE(once.empty());
    EXPECT_EQ(CodeOf([&] { encoder.Add("abc", 3); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(CodeOf([&] { encoder.Finish(); }), "Varn::ERR_INCONSISTENCY");
}

}  // namespace
