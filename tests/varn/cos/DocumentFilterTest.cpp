// The filter chain of the file container: decoding whole chains, applying one
// filter, choosing a stream's compression.
#include "tests/varn/cos/DocumentTestUtil.h"

#include "varn/cos/filters/Filter.h"

using namespace DocumentTest;
namespace Filter = Corvane::Varn::COS::Filter;

namespace {

// In-memory setup for the filter tests: documents write to strings held in files, and streams are
// built by hand, so no fixture file is read.
class DocumentFilter : public DocumentFixture {
protected:
    // version is the minor number, so 7 stands for PDF 1.7. The null handler makes an unencrypted
    // document, which is why the Crypt filter is refused on it later on.
    std::shared_ptr<COS::Document> NewDoc(int version, bool strict = false)
    {
        // Each document gets a string of its own, so several documents can be alive in one test
        // without writing to the same buffer.
        files.emplace_back();
        return std::make_shared<COS::Document>(std::make_shared<IO::StringBuffer>(files.back()), strict,
                                               COS::VersionInfo{version, false, false}, nullptr, 0, COS::ObjID(),
                                               COS::ObjID(), "", "", COS::DocumentOptions{});
    }

    // A stream with data and dictionary entries given as "key", object pairs.
    static COS::Object Stream(const std::string& data, std::initializer_list<std::pair<const char*, COS::ObjectPtr>> keys)
    {
        COS::Object s;
        s.MakeStream(data);
        for (const auto& [k, v] : keys) s.GetDictionary().Set(k, v);
        return s;
    }

    // A null pointer in the list becomes a PDF null object, so the other elements keep their
    // positions.
    static COS::ObjectPtr Names(std::initializer_list<const char*> names)
    {
        auto a = COS::NewArray();
        for (auto n : names) a->GetArray().PushBack(n ? COS::NewName(n) : COS::NewNull());
        return a;
    }

    // The parameter is taken by value because the encoder works in place; the caller's text stays
    // as it was.
    static std::string Flate(std::string s)
    {
        Filter::FlateEncode(s);
        return s;
    }
    static std::string Hex(std::string s)
    {
        Filter::ASCIIHexEncode(s);
        return s;
    }
};

TEST_F(DocumentFilter, ChainsAreUndoneInOrder)
{
    auto doc = NewDoc(7);
    // Filter lists the decoders in the order they run. Flate was applied first and hex last, so
    // ASCIIHexDecode has to stand in front.
    auto s = Stream(Hex(Flate("hello, world")), {{"Filter", Names({"ASCIIHexDecode", "FlateDecode"})}});
    EXPECT_TRUE(doc->DecodeIndirectObject(s));
    EXPECT_EQ(s.Text(), "hello, world");
    // The entry has to go together with the encoding; if it stayed, a later decode would run on
    // data that are already plain.
    EXPECT_FALSE(s.GetDictionary().Get("Filter"));

    // PNG predictor (Up) through the misspelled key.
    auto parms = COS::NewDictionary();
    // With two columns of one byte, each row is a tag byte and two data bytes. Tag 2 (Up) adds the
    // row above: 01 02 over an assumed zero row stays 01 02, and 01 01 over that gives 02 03.
    parms->GetDictionary().Set("Predictor", COS::NewObject(std::int64_t{12}));
    parms->GetDictionary().Set("Columns", COS::NewObject(std::int64_t{2}));
    const std::string rows = std::string("\x02\x01\x02\x02\x01\x01", 6);
    auto p = Stream(Flate(rows), {{"Filter", COS::NewName("FlateDecode")}, {"DecodeParams", parms}});
    EXPECT_TRUE(doc->DecodeIndirectObject(p));
    EXPECT_EQ(p.Text(), std::string("\x01\x02\x02\x03", 4));
    EXPECT_FALSE(p.GetDictionary().Get("DecodeParams"));

    // Empty data and a missing Filter change nothing.
    auto empty = Stream("", {{"Filter", COS::NewName("FlateDecode")}});
    // The result false means that nothing was decoded, so Filter stays as well. An object that is
    // no stream is an error instead, as the last check shows.
    EXPECT_FALSE(doc->DecodeIndirectObject(empty));
    EXPECT_TRUE(empty.GetDictionary().Get("Filter"));
    auto plain = Stream("abc", {});
    EXPECT_FALSE(doc->DecodeIndirectObject(plain));
    COS::Object notStream(std::int64_t{1});
    EXPECT_EQ(LastCode(Catch([&] { doc->DecodeIndirectObject(notStream); })),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
}

// Decoding is all or nothing: whichever stage refuses, the data and the Filter entry must be those
// from before the call, so that the stream still describes itself correctly.
TEST_F(DocumentFilter, FailuresLeaveTheStreamAsItWas)
{
    struct Case {
        const char* name;
        COS::ObjectPtr filter;
        COS::ObjectPtr parms;
        bool strict;
        const char* code;
    };
    // The dictionary is empty on purpose: a single dictionary beside an array of two filters is
    // refused for its shape, whatever it holds.
    auto oneDict = COS::NewDictionary();
    const Case cases[] = {
        // Hex decodes, then the damaged Flate data fail: nothing half-decoded stays.
        {"damaged second filter", Names({"ASCIIHexDecode", "FlateDecode"}), nullptr, false,
         "Varn::ERR_PDF_STREAM_CORRUPTED"},
        {"parameter count", Names({"ASCIIHexDecode", "FlateDecode"}), oneDict, false, "Varn::ERR_PDF_SYNTAX"},
        {"abbreviation when strict", COS::NewName("AHx"), nullptr, true, "Varn::ERR_PDF_SYNTAX"},
        {"unknown name", COS::NewName("FooDecode"), nullptr, false, "Varn::ERR_PDF_SYNTAX"},
        {"crypt left over", COS::NewName("Crypt"), nullptr, false, "Varn::ERR_INCONSISTENCY"},
        {"damaged image data", Names({"ASCIIHexDecode", "DCTDecode"}), nullptr, false, "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"filter not a name", COS::NewObject(std::int64_t{3}), nullptr, false, "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewDoc(7, c.strict);
        // The data are valid hex around bytes that are neither Flate nor JPEG data. In the
        // two-filter rows the first stage therefore succeeds and the second is the one that fails.
        const std::string data = Hex("not flate data");
        auto s = Stream(data, {{"Filter", c.filter}});
        if (c.parms) s.GetDictionary().Set("DecodeParms", c.parms);
        EXPECT_EQ(LastCode(Catch([&] { doc->DecodeIndirectObject(s); })), c.code);
        // Comparing with the hex text catches a decoder that writes the result of its first stage
        // back into the stream before the second has succeeded.
        EXPECT_EQ(s.Text(), data);
        EXPECT_TRUE(s.GetDictionary().Get("Filter"));
    }
    // Abbreviations are fine while tolerant.
    auto doc = NewDoc(7);
    // This is the abbreviation the strict row above refuses, now with intact data.
    auto s = Stream(Hex("abc"), {{"Filter", COS::NewName("AHx")}});
    EXPECT_TRUE(doc->DecodeIndirectObject(s));
    EXPECT_EQ(s.Text(), "abc");
}

// A filter applied to an already filtered stream becomes the outermost layer, so its name must
// come first in Filter for decoding to undo it first.
TEST_F(DocumentFilter, OneFilterGoesInFront)
{
    auto doc = NewDoc(7);
    auto s = Stream("image bytes", {{"Filter", COS::NewName("DCTDecode")}});
    EXPECT_TRUE(EncodeOne(*doc, s, COS::Document::Flate));
    const auto& d = s.GetDictionary();
    ASSERT_TRUE(d.Get("Filter")->IsArray());
    EXPECT_EQ(d.Get("Filter")->GetArray().Get(0)->Text(), "FlateDecode");
    EXPECT_EQ(d.Get("Filter")->GetArray().Get(1)->Text(), "DCTDecode");
    // DecodeParms is filled with a null for each filter, since a parameter count that differs from
    // the filter count is refused when decoding.
    EXPECT_TRUE(d.Get("DecodeParms")->GetArray().Get(0)->IsNull());
    EXPECT_TRUE(d.Get("DecodeParms")->GetArray().Get(1)->IsNull());

    auto plain = Stream("text text text", {});
    // Flate and then ASCII85 give [ASCII85Decode FlateDecode]; one decode call undoes both layers.
    EXPECT_TRUE(EncodeOne(*doc, plain, COS::Document::Flate));
    EXPECT_TRUE(EncodeOne(*doc, plain, COS::Document::ASCII85));
    EXPECT_EQ(plain.GetDictionary().Get("Filter")->GetArray().Get(0)->Text(), "ASCII85Decode");
    EXPECT_TRUE(doc->DecodeIndirectObject(plain));
    EXPECT_EQ(plain.Text(), "text text text");

    // FlateDecode came with PDF 1.2, so a 1.1 document must not be given it, not even when it is
    // asked for explicitly.
    auto old = NewDoc(1);
    auto t = Stream("abc", {});
    EXPECT_EQ(LastCode(Catch([&] { EncodeOne(*old, t, COS::Document::Flate); })),
              "Varn::ERR_INCONSISTENCY");
    auto bad = Stream("abc", {{"Filter", COS::NewObject(std::int64_t{1})}});
    EXPECT_EQ(LastCode(Catch([&] { EncodeOne(*doc, bad, COS::Document::Flate); })),
              "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_EQ(bad.Text(), "abc");
}

TEST_F(DocumentFilter, CompressionIsChosenByKind)
{
    auto doc = NewDoc(7);
    // Without a Type or Subtype the stream counts as ordinary content and gets a lossless filter.
    auto content = Stream("q 1 0 0 1 0 0 cm Q", {});
    EXPECT_TRUE(doc->EncodeIndirectObject(content, nullptr));
    EXPECT_EQ(content.GetDictionary().Get("Filter")->Text(), "FlateDecode");
    // A stream that has a Filter is left alone and false is returned, so calling this twice does
    // not compress twice.
    EXPECT_FALSE(doc->EncodeIndirectObject(content, nullptr));  // already filtered

    // Twelve bytes are exactly 2 x 2 pixels of three 8-bit components, so the size fits DeviceRGB.
    // The other colour spaces used here would need a different amount, but they end in Flate or in
    // a refusal.
    auto image = [&](const char* cs, std::int64_t bpc) {
        return Stream(std::string(12, '\x80'), {{"Type", COS::NewName("XObject")},
                                                {"Subtype", COS::NewName("Image")},
                                                {"Width", COS::NewObject(std::int64_t{2})},
                                                {"Height", COS::NewObject(std::int64_t{2})},
                                                {"BitsPerComponent", COS::NewObject(bpc)},
                                                {"ColorSpace", COS::NewName(cs)}});
    };
    // Indexed samples are palette positions, not colours; a lossy codec that changed one slightly
    // would pick an unrelated colour.
    auto indexed = image("Indexed", 8);
    EXPECT_TRUE(doc->EncodeIndirectObject(indexed, nullptr));
    EXPECT_EQ(indexed.GetDictionary().Get("Filter")->Text(), "FlateDecode");
    struct Case {
        const char* cs;
        std::int64_t bpc;
        int version;
        const char* code;
    };
    // In turn: a colour space that images cannot have, a depth other than 1, 2, 4, 8 or 16, and
    // 16-bit samples in a 1.4 document, which need 1.5.
    const Case refused[] = {
        {"Pattern", 8, 7, "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"DeviceGray", 3, 7, "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"DeviceGray", 16, 4, "Varn::ERR_PDF_UNSUPPORTED_FEATURE"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.cs);
        auto d = NewDoc(c.version);
        auto s = image(c.cs, c.bpc);
        EXPECT_EQ(LastCode(Catch([&] { d->EncodeIndirectObject(s, nullptr); })), c.code);
    }
    // 8-bit colour images take the lossy codecs: JPX from 1.5, DCT before.
    for (const auto& [version, filter] : {std::pair{7, "JPXDecode"}, std::pair{4, "DCTDecode"}}) {
        auto d = NewDoc(version);
        auto s = image("DeviceRGB", 8);
        EXPECT_TRUE(d->EncodeIndirectObject(s, nullptr));
        EXPECT_EQ(s.GetDictionary().Get("Filter")->Text(), filter);
        EXPECT_TRUE(d->DecodeIndirectObject(s));
        // Only the length is compared, because a lossy codec may alter the sample values.
        EXPECT_EQ(s.Text().size(), 12u);
    }
    auto mask = image("DeviceRGB", 1);
    mask.GetDictionary().Set("ImageMask", COS::NewObject(true));
    EXPECT_EQ(LastCode(Catch([&] { doc->EncodeIndirectObject(mask, nullptr); })), "Varn::ERR_PDF_OBJECT_DAMAGED");
}

}  // namespace

namespace {

// The choice for 1-bit images, masks, old versions and the armour: which
// filters the stream ends with, and that decoding gives the samples back.
TEST_F(DocumentFilter, BilevelImagesMasksOldVersionsAndArmour)
{
    // Eight pixels of one bit make one byte a row, so four rows take four bytes.
    const std::string samples = std::string("\xA0\x50\x0F\xF0", 4);
    auto image = [&](std::initializer_list<std::pair<const char*, COS::ObjectPtr>> more) {
        auto s = Stream(samples, {{"Type", COS::NewName("XObject")},
                                  {"Subtype", COS::NewName("Image")},
                                  {"Width", COS::NewObject(std::int64_t{8})},
                                  {"Height", COS::NewObject(std::int64_t{4})}});
        // The extra entries are set last and so win over the defaults. The 8-bit row relies on
        // this: Width 1 replaces 8, and 1 x 4 pixels of one byte match the four sample bytes.
        for (const auto& [k, v] : more) s.GetDictionary().Set(k, v);
        return s;
    };
    const auto gray = COS::NewName("DeviceGray");
    const auto one = COS::NewObject(std::int64_t{1});
    auto indexed = COS::NewArray();
    indexed->GetArray().PushBack(COS::NewName("Indexed"));
    indexed->GetArray().PushBack(COS::NewName("DeviceRGB"));
    auto numbered = COS::NewArray();
    numbered->GetArray().PushBack(COS::NewObject(std::int64_t{5}));
    struct Case {
        const char* what;
        int version;
        bool armour;
        COS::Object stream;
        std::vector<std::string> filters;  // newest first
        // Only the CCITT row expects parameters: a fax decoder assumes 1728 columns unless told
        // otherwise, which does not suit an image 8 pixels wide.
        bool parms;                        // the first filter carries parameters
    };
    // The table is not const because the loop encodes and decodes the streams in place, and the
    // checks after it look at what became of them. IM, BPC, CS and G are the short forms of the
    // image keys and of DeviceGray, and the choice has to understand them too.
    Case cases[] = {
        {"1-bit gray from 1.4", 4, false, image({{"BitsPerComponent", one}, {"ColorSpace", gray}}), {"JBIG2Decode"}, false},
        {"1-bit gray before 1.4", 3, false, image({{"BitsPerComponent", one}, {"ColorSpace", COS::NewName("G")}}),
         {"CCITTFaxDecode"}, true},
        {"gray mask", 7, false, image({{"ImageMask", COS::NewObject(true)}, {"ColorSpace", gray}}), {"JBIG2Decode"}, false},
        {"mask without colour space", 7, false, image({{"IM", COS::NewObject(true)}}), {"FlateDecode"}, false},
        {"2-bit gray", 7, false, image({{"BPC", COS::NewObject(std::int64_t{2})}, {"CS", gray}}), {"FlateDecode"}, false},
        {"indexed array", 7, false, image({{"BitsPerComponent", one}, {"ColorSpace", indexed}}), {"FlateDecode"}, false},
        {"2-bit gray in 1.1", 1, false, image({{"BitsPerComponent", COS::NewObject(std::int64_t{2})}, {"ColorSpace", gray}}),
         {"LZWDecode"}, false},
        {"content in 1.1", 1, false, Stream("q Q q Q", {}), {"LZWDecode"}, false},
        {"content armoured", 7, true, Stream("q Q q Q", {}), {"ASCII85Decode", "FlateDecode"}, false},
        // The armour keeps 8-bit colour images from JPX.
        {"8-bit gray armoured", 7, true,
         image({{"BitsPerComponent", COS::NewObject(std::int64_t{8})}, {"ColorSpace", gray}, {"Width", one}}),
         {"ASCII85Decode", "DCTDecode"}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = NewDoc(c.version);
        // The armour has to be set before encoding, which is when the ASCII85 layer is added.
        COS::DocumentTestAccess::SetAsciiArmour(*doc, c.armour);
        const std::string original = c.stream.Text();
        EXPECT_TRUE(doc->EncodeIndirectObject(c.stream, nullptr));
        const auto& d = c.stream.GetDictionary();
        const COS::ObjectPtr filter = d.Get("Filter");
        ASSERT_TRUE(filter);
        std::vector<std::string> names;
        // A single filter is stored as a plain name and several as an array, so both forms are
        // brought into one list for the comparison.
        if (filter->IsName()) names.push_back(filter->Text());
        else
            for (const auto& f : filter->GetArray()) names.push_back(f->Text());
        EXPECT_EQ(names, c.filters);
        const COS::ObjectPtr parms = d.Get("DecodeParms");
        // The parameters may be absent, a lone dictionary, or an array holding null for the first
        // filter. Only a dictionary counts as carrying parameters.
        const COS::ObjectPtr first = parms && parms->IsArray() ? parms->GetArray().Get(0) : parms;
        EXPECT_EQ(first && first->IsDictionary(), c.parms);
        // The last name is the filter applied first, so this finds DCT under the armour as well.
        if (c.filters.back() == "DCTDecode") continue;  // lossy
        EXPECT_TRUE(doc->DecodeIndirectObject(c.stream));
        EXPECT_EQ(c.stream.Text(), original);
    }
    // Rows are addressed by position, so new ones belong at the end of the table. The loop has
    // already decoded this stream, which shows that decoding does not put the colour space back.
    EXPECT_FALSE(cases[2].stream.GetDictionary().Get("ColorSpace")) << "a mask's gray space is taken out";
    EXPECT_TRUE(cases[0].stream.GetDictionary().Get("ColorSpace"));
    // Refused: a mask with a colour space while strict, a colour space
    // array whose first element is no name.
    auto strict = NewDoc(7, true);
    // The tolerant document above accepted this same mask and dropped its colour space; strict
    // mode refuses it instead.
    auto mask = image({{"ImageMask", COS::NewObject(true)}, {"ColorSpace", gray}});
    EXPECT_EQ(LastCode(Catch([&] { strict->EncodeIndirectObject(mask, nullptr); })), "Varn::ERR_PDF_OBJECT_DAMAGED");
    auto doc = NewDoc(7);
    auto odd = image({{"BitsPerComponent", one}, {"ColorSpace", numbered}});
    EXPECT_EQ(LastCode(Catch([&] { doc->EncodeIndirectObject(odd, nullptr); })), "Varn::ERR_PDF_OBJECT_DAMAGED");
    EXPECT_FALSE(odd.GetDictionary().Get("Filter"));

    // A crypt filter needs crypt filters in force; strict documents refuse
    // a filter newer than their version before decoding.
    auto plain = Stream("abc", {});
    EXPECT_EQ(LastCode(Catch([&] { EncodeOne(*doc, plain, COS::Document::Crypt); })), "Varn::ERR_INCONSISTENCY");
    auto old = NewDoc(1, true);
    // The same stream goes to both 1.1 documents. The tolerant decode works only because the
    // strict refusal before it left data and Filter untouched, so the order matters.
    auto flate = Stream(Flate("abc"), {{"Filter", COS::NewName("FlateDecode")}});
    EXPECT_EQ(LastCode(Catch([&] { old->DecodeIndirectObject(flate); })), "Varn::ERR_PDF_OBJECT_DAMAGED");
    auto tolerant = NewDoc(1);
    EXPECT_TRUE(tolerant->DecodeIndirectObject(flate));
    EXPECT_EQ(flate.Text(), "abc");
}

}  // namespace
