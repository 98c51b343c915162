// Strict and tolerant decoding of damaged data: strict runs raise and leave
// the data alone, tolerant runs keep the good part with one warning.

#include <zlib.h>

#include <functional>

#include "tests/varn/cos/filters/FilterTestUtil.h"
#include "varn/cos/filters/DCT.h"

using namespace FilterTest;
using namespace Corvane::Varn;

namespace {

using TolerantDecode = FilterTest::Codec;

std::string SampleText(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i) s += "BT /F1 12 Tf (line " + std::to_string(i) + ") Tj ET\n";
    s.resize(n);
    return s;
}

// zlib data of first, flushed to a byte boundary, then of rest to the end.
// cut receives where the flushed part ends.
std::string FlushedStream(const std::string& first, const std::string& rest, std::size_t& cut)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(first.size() + rest.size())) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(first.data()));
    z.avail_in = static_cast<uInt>(first.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    cut = z.total_out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
    z.avail_in = static_cast<uInt>(rest.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Case {
    const char* what;
    const char* filter;  // the name the warning carries
    std::function<void(std::string&, const Filter::DecodeOptions&)> decode;
    std::string damaged;
    std::string good;  // what a tolerant run keeps
    bool strictRaises;
};

std::vector<Case> Cases()
{
    const std::string part = SampleText(3000), rest = SampleText(5000).substr(1000);
    std::size_t cut = 0;
    const std::string flushed = FlushedStream(part, rest, cut);
    std::string badSum = flushed;
    badSum.back() = static_cast<char>(badSum.back() ^ 0x55);
    // After the flush point: a final block of the reserved type 3.
    const std::string badCode = flushed.substr(0, cut) + "\x07" + flushed.substr(cut + 1);

    auto flate = [](std::string& d, const Filter::DecodeOptions& o) { Filter::FlateDecode(d, o); };
    auto hex = [](std::string& d, const Filter::DecodeOptions& o) { Filter::ASCIIHexDecode(d, o); };
    auto a85 = [](std::string& d, const Filter::DecodeOptions& o) { Filter::ASCII85Decode(d, o); };
    auto rl = [](std::string& d, const Filter::DecodeOptions& o) { Filter::RunLengthDecode(d, o); };
    std::string a85Text = "abcdefgh";
    Filter::ASCII85Encode(a85Text);  // "@:E_WAS,RgBkhF"..., two groups and "~>"
    return {
        {"flate bad checksum", "FlateDecode", flate, badSum, part + rest, false},
        {"flate bad block after good data", "FlateDecode", flate, badCode, part, true},
        {"flate cut short", "FlateDecode", flate, flushed.substr(0, cut), part, false},
        {"hex foreign byte", "ASCIIHexDecode", hex, "61 62 63x64 65>", "abc", true},
        {"hex foreign byte first", "ASCIIHexDecode", hex, "?6162>", "", true},
        {"a85 foreign byte", "ASCII85Decode", a85, a85Text.substr(0, 5) + "v" + a85Text.substr(5), "abcd", true},
        {"a85 z inside a group", "ASCII85Decode", a85, a85Text.substr(0, 7) + "z~>", "abcd", true},
        {"rl literal past the end", "RunLengthDecode", rl, Bytes("02 41 42 43 05 44"), "ABC", true},
    };
}

TEST_F(TolerantDecode, StrictRaisesTolerantKeepsTheGoodPartWithOneWarning)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::string strict = c.damaged;
        Errors none;
        bool raised = false;
        try {
            c.decode(strict, Filter::DecodeOptions{COS::DecodeMode::Strict, &none});
        } catch (const Errors& e) {
            raised = true;
            EXPECT_EQ(e.LastCode(), GetErrorCodeName(ERR_PDF_STREAM_CORRUPTED)) << Describe(e);
        }
        EXPECT_EQ(raised, c.strictRaises);
        EXPECT_EQ(strict, c.strictRaises ? c.damaged : c.good);
        EXPECT_TRUE(none.empty()) << Describe(none);

        std::string tolerant = c.damaged;
        Errors warnings;
        c.decode(tolerant, Filter::DecodeOptions{COS::DecodeMode::Tolerant, &warnings});
        EXPECT_EQ(tolerant.size(), c.good.size());
        EXPECT_TRUE(tolerant == c.good);
        ASSERT_EQ(warnings.size(), 1u) << Describe(warnings);
        EXPECT_EQ(warnings[0].code, GetErrorCodeName(ERR_PDF_STREAM_CORRUPTED));
        EXPECT_EQ(warnings[0].Data1, Corvane::Bast::StrToWStr(c.filter));
        EXPECT_EQ(warnings[0].Data2, std::to_wstring(c.good.size()));
        EXPECT_FALSE(warnings[0].Data3.empty());  // what the damage was

        // Without a list the good part is kept all the same.
        std::string silent = c.damaged;
        c.decode(silent, Filter::DecodeOptions{COS::DecodeMode::Tolerant, nullptr});
        EXPECT_TRUE(silent == c.good);
    }
}

TEST_F(TolerantDecode, SoundDataGiveNoWarning)
{
    std::string z = SampleText(4000);
    Filter::FlateEncode(z);
    Errors warnings;
    Filter::FlateDecode(z, Filter::DecodeOptions{COS::DecodeMode::Tolerant, &warnings});
    EXPECT_EQ(z, SampleText(4000));
    EXPECT_TRUE(warnings.empty()) << Describe(warnings);
}

// The decode limit is no damage: a tolerant run raises it too, data unchanged.
TEST_F(TolerantDecode, DecodeLimitRaisesInBothModes)
{
    DecodeLimit limit(1000);
    std::string z = SampleText(4000);
    Filter::FlateEncode(z);
    for (auto mode : {COS::DecodeMode::Strict, COS::DecodeMode::Tolerant}) {
        std::string data = z;
        Errors warnings;
        EXPECT_TRUE(Raises([&] { Filter::FlateDecode(data, Filter::DecodeOptions{mode, &warnings}); },
                           ERR_PDF_STREAM_CORRUPTED, "Corvane::Varn::COS::Filter::FlateDecode", L"decode limit"));
        EXPECT_EQ(data, z);
        EXPECT_TRUE(warnings.empty());
    }
}

// A JPEG cut short: the strict run keeps libjpeg's made-up rows; the tolerant
// one keeps the rows decoded before the end and zeroes the rest.
TEST_F(TolerantDecode, DCTCutShortPadsTheMissingRows)
{
    const std::string jpeg = Fixture("dct-rgb.jpg");
    ASSERT_FALSE(jpeg.empty());
    auto image = COS::NewObject();
    image->MakeStream("");
    image->GetDictionary().Set("Width", COS::NewObject(std::int64_t{37}));
    image->GetDictionary().Set("Height", COS::NewObject(std::int64_t{23}));
    image->GetDictionary().Set("BitsPerComponent", COS::NewObject(std::int64_t{8}));
    const std::size_t rowBytes = 37 * 3, total = rowBytes * 23;

    auto decode = [&](std::string data, COS::DecodeMode mode, Errors* warnings) {
        Filter::DCTDecode({}, data, *image, {}, Filter::DecodeOptions{mode, warnings});
        return data;
    };
    Errors none;
    const std::string whole = decode(jpeg, COS::DecodeMode::Tolerant, &none);
    EXPECT_TRUE(none.empty()) << Describe(none);

    const std::string cut = jpeg.substr(0, jpeg.size() - 20);  // into the last row of blocks
    Errors strictWarnings;
    const std::string strict = decode(cut, COS::DecodeMode::Strict, &strictWarnings);
    EXPECT_EQ(strict.size(), total);
    EXPECT_TRUE(strictWarnings.empty());

    Errors warnings;
    const std::string tolerant = decode(cut, COS::DecodeMode::Tolerant, &warnings);
    ASSERT_EQ(tolerant.size(), total);
    ASSERT_EQ(warnings.size(), 1u) << Describe(warnings);
    EXPECT_EQ(warnings[0].Data1, L"DCTDecode");
    const std::size_t kept = std::stoul(Corvane::Bast::WStrToStr(warnings[0].Data2));
    EXPECT_EQ(kept % rowBytes, 0u);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, total);
    // The kept rows are the sound file's rows; the rest are zero.
    std::size_t firstDiff = 0;
    while (firstDiff < kept && tolerant[firstDiff] == whole[firstDiff]) ++firstDiff;
    EXPECT_EQ(firstDiff, kept) << "row " << firstDiff / rowBytes;
    EXPECT_EQ(tolerant.find_first_not_of('\0', kept), std::string::npos);
}

}  // namespace
