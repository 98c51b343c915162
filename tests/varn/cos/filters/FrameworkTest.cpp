// The codec framework: the document handle, the decoder lookup by filter
// name, the Flate-and-predictor step and codecs running on several threads.

#include <functional>
#include <iterator>
#include <thread>

#include "tests/varn/cos/filters/FilterTestUtil.h"
#include "varn/cos/filters/LZW.h"

using namespace FilterTest;
using namespace Corvane::Varn;

namespace {

using Framework = FilterTest::Codec;

// The handle is followed only for references. An empty one therefore resolves direct objects and
// null, and raises only when an object has to be fetched by id.
TEST(DocPtr, EmptyHandleRaisesWhenUsed)
{
    const Filter::DocPtr none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(Raises([&] { none->GetObject({1, 0}); }, ERR_PDF_SYNTAX,
                       "Corvane::Varn::COS::Filter::DocPtr::operator ->"));
    // Direct values need no document.
    const auto direct = COS::NewObject(5);
    // The result is compared with the handle that went in, so a direct object has to come back as
    // the same object and not as an equal one.
    EXPECT_EQ(none.Resolve(direct), direct);
    EXPECT_EQ(none.Resolve(nullptr), nullptr);
    EXPECT_TRUE(Raises([&] { none.Resolve(COS::NewObject(COS::ObjID(3, 0))); }, ERR_PDF_SYNTAX,
                       "Corvane::Varn::COS::Filter::DocPtr::operator ->"));

    MapSource doc;
    doc.objects[{3, 0}] = direct;
    const Filter::DocPtr some(&doc);
    EXPECT_TRUE(some);
    EXPECT_EQ(some.Resolve(COS::NewObject(COS::ObjID(3, 0))), direct);
    // The document's own errors pass unchanged.
    EXPECT_TRUE(Raises([&] { some.Resolve(COS::NewObject(COS::ObjID(4, 0))); }, ERR_OBJECT_NOT_FOUND,
                       "FilterTest::MapSource::GetObject"));
}

// GetParam looks up one key and follows a reference through the document: Columns is stored as 9 0
// R and comes back as 4. A missing key, null parameters and a PDF null object in their place all
// give nullptr, so callers have one case to test for "not given".
TEST(DocPtr, GetParam)
{
    MapSource doc;
    doc.objects[{9, 0}] = COS::NewObject(4);
    auto params = COS::NewDictionary();
    params->GetDictionary().Set("Columns", COS::NewObject(COS::ObjID(9, 0)));
    params->GetDictionary().Set("Colors", COS::NewObject(3));
    EXPECT_EQ(Filter::GetParam(params, "Columns", &doc)->ToInt(), 4);
    // The empty handle is enough here because Colors is stored directly.
    EXPECT_EQ(Filter::GetParam(params, "Colors", {})->ToInt(), 3);
    EXPECT_EQ(Filter::GetParam(params, "Predictor", &doc), nullptr);
    EXPECT_EQ(Filter::GetParam(nullptr, "Colors", &doc), nullptr);
    EXPECT_EQ(Filter::GetParam(COS::NewNull(), "Colors", &doc), nullptr);
}

TEST(FindDecoder, NamesAndAbbreviations)
{
    for (const char* name : {"FlateDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode"}) {
        EXPECT_NE(Filter::FindDecoder(name, false), nullptr) << name;
        EXPECT_EQ(Filter::FindDecoder(name, false), Filter::FindDecoder(name, true)) << name;
    }
    EXPECT_EQ(Filter::FindDecoder("Fl", true), Filter::FindDecoder("FlateDecode", false));
    EXPECT_EQ(Filter::FindDecoder("A85", true), Filter::FindDecoder("ASCII85Decode", false));
    EXPECT_EQ(Filter::FindDecoder("AHx", true), Filter::FindDecoder("ASCIIHexDecode", false));
    EXPECT_EQ(Filter::FindDecoder("RL", true), Filter::FindDecoder("RunLengthDecode", false));
    // Short forms count only when the flag asks for them; without it they are as unknown as a
    // misspelt name.
    for (const char* name : {"Fl", "A85", "AHx", "RL"}) EXPECT_EQ(Filter::FindDecoder(name, false), nullptr) << name;
    // LZWDecode, DCTDecode and Crypt have rows in the filter name table, yet this lookup returns
    // no decoder for them. A known name therefore doesn't imply a decoder, and callers must handle
    // nullptr. Matching is case-sensitive.
    for (const char* name : {"LZWDecode", "DCTDecode", "Crypt", "flatedecode", ""})
        EXPECT_EQ(Filter::FindDecoder(name, true), nullptr) << name;
}

// The one table of filter names: full names always, short forms only when
// asked for, the version a filter came with and whether it is for images.
TEST(FilterNames, OneRowPerFilter)
{
    using K = Filter::Kind;
    struct Row {
        K kind;
        const char* name;
        // nullptr marks a filter without a short form; the abbreviation checks are then skipped.
        const char* abbreviation;
        int since;
        bool image;
    } rows[] = {
        {K::ASCIIHex, "ASCIIHexDecode", "AHx", 0, false}, {K::ASCII85, "ASCII85Decode", "A85", 0, false},
        {K::LZW, "LZWDecode", "LZW", 0, false},           {K::Flate, "FlateDecode", "Fl", 2, false},
        {K::RunLength, "RunLengthDecode", "RL", 0, false}, {K::CCITTFax, "CCITTFaxDecode", "CCF", 0, true},
        {K::JBIG2, "JBIG2Decode", nullptr, 4, true},      {K::DCT, "DCTDecode", "DCT", 0, true},
        {K::JPX, "JPXDecode", nullptr, 5, true},          {K::Crypt, "Crypt", nullptr, 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Held by reference because the lookups below are compared by address: each must return
        // this very row, not a copy with equal fields.
        const Filter::FilterName& row = Filter::GetFilterName(r.kind);
        EXPECT_EQ(row.name, r.name);
        EXPECT_EQ(row.sinceVersion, r.since);
        EXPECT_EQ(row.imageOnly, r.image);
        EXPECT_EQ(Filter::FindFilterName(r.name, false), &row);
        EXPECT_EQ(Filter::FindFilterName(r.name, true), &row);
        if (r.abbreviation != nullptr) {
            EXPECT_EQ(Filter::FindFilterName(r.abbreviation, true), &row);
            EXPECT_EQ(Filter::FindFilterName(r.abbreviation, false), nullptr);
        }
        EXPECT_TRUE(Filter::IsFilterName(r.name, r.kind, false));
    }
    // JBIG2 and JPX are tried because those filters have no short form. The trailing space in the
    // last name shows that names are matched whole, without trimming.
    for (const char* name : {"", "flatedecode", "JBIG2", "JPX", "Identity", "FlateDecode "})
        EXPECT_EQ(Filter::FindFilterName(name, true), nullptr) << name;
}

// Sets only the two entries the tests vary; Colors and BitsPerComponent keep their PDF defaults of
// 1 and 8, so a row is as many bytes as columns. It also serves for predictor 2, the TIFF one.
COS::ObjectPtr PngParams(int predictor, int columns)
{
    auto d = COS::NewDictionary();
    d->GetDictionary().Set("Predictor", COS::NewObject(predictor));
    d->GetDictionary().Set("Columns", COS::NewObject(columns));
    return d;
}

// The Flate step undoes the predictor too, and when either part fails the data
// stay compressed, as they were.
TEST_F(Framework, FlateStepIsAllOrNothing)
{
    const Filter::Decoder flate = Filter::FindDecoder("FlateDecode", false);
    // Two rows of type 2 (Up), each a type byte and three data bytes. The first adds to an
    // imaginary row of zeros and gives 01 02 03; the second adds 01 01 01 to that and gives 02 03
    // 04.
    std::string z = Bytes("02 01 02 03 02 01 01 01");
    Filter::FlateEncode(z);

    std::string data = z;
    flate(data, {}, PngParams(12, 3));
    EXPECT_EQ(Hex(data), "01 02 03 02 03 04");

    data = z;
    flate(data, {}, nullptr);  // no parameters: Flate alone
    EXPECT_EQ(Hex(data), "02 01 02 03 02 01 01 01");

    data = z;
    // The Flate data are good here and only the predictor fails, so the inflated bytes must not
    // have replaced the input by then.
    EXPECT_TRUE(Raises([&] { flate(data, {}, PngParams(12, 0)); }, ERR_PDF_STREAM_CORRUPTED,
                       "Corvane::Varn::COS::Filter::PredictorDecode", L"Columns"));
    EXPECT_EQ(data, z);

    // The second row starts with 09, which is no PNG row type (0 to 4). The first row is valid, so
    // the failure comes when part of the output could already have been made.
    std::string badRows = Bytes("02 01 02 03 09 01 01 01");
    Filter::FlateEncode(badRows);
    data = badRows;
    EXPECT_TRUE(Raises([&] { flate(data, {}, PngParams(15, 3)); }, ERR_PDF_STREAM_CORRUPTED,
                       "Corvane::Varn::COS::Filter::PredictorDecode", L"row type"));
    EXPECT_EQ(data, badRows);

    data = "not zlib data";
    // The error names FlateDecode, not PredictorDecode: inflating comes first and its failure ends
    // the step.
    EXPECT_TRUE(Raises([&] { flate(data, {}, PngParams(12, 3)); }, ERR_PDF_STREAM_CORRUPTED,
                       "Corvane::Varn::COS::Filter::FlateDecode"));
}

// An output cap gives the first bytes of the whole output, the predictor
// undone on whole rows as without the cap; a decoder stops there, so data
// decoding past the decode limit give their first bytes without an error.
TEST_F(Framework, OutputCapGivesTheFirstBytes)
{
    // Rows of a type byte (0 to 4) and 16 bytes, for the PNG predictors; the
    // TIFF predictor takes them as rows of 16 samples.
    std::string predicted;
    // Every 17th byte is a row type that cycles through 0 to 4. The 5000 bytes make 294 full rows
    // (4998 bytes) and 2 bytes of another, so the PNG predictors also meet an incomplete last row.
    for (int i = 0; predicted.size() < 5000; ++i)
        predicted.push_back(static_cast<char>(i % 17 == 0 ? i / 17 % 5 : (i * 37 + i / 7) & 0xFF));
    using Step = std::function<void(std::string&, const COS::ObjectPtr&, const Filter::DecodeOptions&)>;
    const struct {
        const char* name;
        const char* function;
        void (*encode)(std::string&);
        Step decode;
    } filters[] = {
        {"Flate", "Corvane::Varn::COS::Filter::FlateDecode", Filter::FlateEncode,
         [](std::string& d, const COS::ObjectPtr& p, const Filter::DecodeOptions& o) {
             Filter::RunDecoder(Filter::Kind::Flate, d, {}, p, o);
         }},
        {"LZW", "Corvane::Varn::COS::Filter::LZWDecode", Filter::LZWEncode,
         [](std::string& d, const COS::ObjectPtr& p, const Filter::DecodeOptions& o) {
             // LZW is called through its own step, since FindDecoder has no entry for it.
             Filter::LZWDecodeStep(d, {}, p, o);
         }},
        {"RunLength", "Corvane::Varn::COS::Filter::RunLengthDecode", Filter::RunLengthEncode,
         [](std::string& d, const COS::ObjectPtr& p, const Filter::DecodeOptions& o) {
             Filter::RunDecoder(Filter::Kind::RunLength, d, {}, p, o);
         }},
    };
    const COS::ObjectPtr params[] = {nullptr, PngParams(2, 16), PngParams(12, 16), PngParams(15, 16)};
    for (const auto& f : filters) {
        std::string encoded = predicted;
        f.encode(encoded);
        for (std::size_t k = 0; k < std::size(params); ++k) {
            // RunLength has no predictor.
            if (k != 0 && std::string(f.name) == "RunLength") continue;
            // The uncapped result is the reference; each capped run below starts again from the
            // encoded bytes because decoding works in place.
            std::string whole = encoded;
            f.decode(whole, params[k], {});
            // A cap of 0 is a real cap and gives empty output, unlike an unset one. With 16-byte
            // rows, 100 ends 4 bytes into the seventh row, while 4096 ends exactly on a row.
            // 100000 exceeds the output, and the whole of it is expected.
            for (const std::uint64_t cap : {0ull, 1ull, 100ull, 4096ull, 4999ull, 100000ull}) {
                std::string data = encoded;
                Filter::DecodeOptions options;
                options.outputCap = cap;
                f.decode(data, params[k], options);
                EXPECT_EQ(data, whole.substr(0, cap)) << f.name << " params " << k << " cap " << cap;
            }
        }
        // Past the decode limit only without a cap.
        std::string zeros(100000, '\0');
        f.encode(zeros);
        // Set only after the comparisons above, whose uncapped output reaches 5000 bytes and would
        // pass this limit. It is local to the loop body, as the next filter's comparisons need the
        // same room.
        const DecodeLimit limit(4096);
        std::string data = zeros;
        EXPECT_TRUE(Raises([&] { f.decode(data, nullptr, {}); }, ERR_PDF_STREAM_CORRUPTED, f.function, L"decode limit"))
            << f.name;
        Filter::DecodeOptions options;
        options.outputCap = 1000;
        // Reuses the data of the failed run, which works only if that failure left them
        // compressed. The cap of 1000 lies below the limit of 4096, so decoding stops before the
        // limit matters.
        f.decode(data, nullptr, options);
        EXPECT_EQ(data, std::string(1000, '\0')) << f.name;
    }
}

// Codecs on several threads take turns on the one work buffer.
TEST_F(Framework, ThreadsShareTheWorkBuffer)
{
    std::vector<std::thread> threads;
    // One slot per thread: each thread writes only its own element, so the counts need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i) {
                // Length and letter depend on the thread: thread 0 uses 1000 to 1049 bytes of 'a',
                // thread 1 uses 1100 to 1149 of 'b'. Output mixed up between threads can't pass
                // for the right one.
                const std::string plain(1000 + 100 * t + i, static_cast<char>('a' + t));
                std::string data = plain;
                Filter::FlateEncode(data);
                Filter::ASCII85Encode(data);
                // The decoders run in the reverse order of the encoders, each on the same string
                // in place.
                Filter::ASCII85Decode(data);
                Filter::FlateDecode(data);
                if (data != plain) ++failures[t];
            }
        });
    // All threads must be joined before the counts are read, and before the vector they hold by
    // reference goes away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
