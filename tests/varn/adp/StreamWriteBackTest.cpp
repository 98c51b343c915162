// Typed streams through write-back: unchanged data keep their encoded bytes
// and filters (checked with qpdf and pdfimages on images of every coding),
// replaced data are encoded anew without loss, and nothing is decoded before
// the data are asked for.
#include "tests/TestCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "bast/Strings.h"
#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/JBIG2.h"
#include "varn/io/File.h"

namespace {

using namespace Corvane;
namespace fs = std::filesystem;
namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;

// An image class of the kind the typed model holds: the stream plus one
// modelled key.
class Image : public ADP::StreamBase {
public:
    Image() = default;
    Image(ADP::Document& doc, const COS::ObjectPtr& object) : StreamBase(doc, object) {}
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        // The base runs first, since the next line needs an object in out whose dictionary can
        // take the key.
        StreamBase::SaveSerialize(out);
        if (interpolate) out->GetDictionary().Set("Interpolate", COS::NewObject(*interpolate));
    }
    // Empty means that SaveSerialize sets no key. The constructor does not read the key from the
    // source object, so this holds only what a test assigns.
    std::optional<bool> interpolate;

    static constexpr ADP::ReferencePolicy referencePolicy = ADP::ReferencePolicy::NeverChecked;
    // Accepts a stream of whatever Subtype; the flag is ignored.
    static bool Accepts(const COS::Object& o, bool) { return o.IsStream(); }
};
using ImagePtr = ADP::Memory::SwapablePtr<Image>;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A non-zero exit status fails the test but does not end it, so the caller still gets the text
// that was printed and later comparisons run too.
std::string Qpdf(const std::string& args, const fs::path& file)
{
    const auto out = TestCommand::Run("qpdf " + args + " " + Quote(file), TestCommand::Errors::Drop);
    EXPECT_EQ(out.status, 0) << args;
    return out.text;
}

// The raw form gives the bytes as stored, with no filter undone, while Decoded below lets qpdf
// undo the filters. The first shows that the coding was left alone, the second that the samples
// are right.
std::string RawData(const fs::path& file, int n) { return Qpdf("--show-object=" + std::to_string(n) + " --raw-stream-data", file); }
std::string Decoded(const fs::path& file, int n)
{
    return Qpdf("--show-object=" + std::to_string(n) + " --filtered-stream-data", file);
}
std::string Dictionary(const fs::path& file, int n) { return Qpdf("--show-object=" + std::to_string(n), file); }

// pdfimages' listing, one line per image, with the interpolation column
// (the one thing the edit changes) cut out and returned apart.
struct Listing {
    // Both lists grow by one entry per image row, so equal indexes mean the same image.
    std::vector<std::string> lines;
    std::vector<std::string> interpolate;
};
Listing ListImages(const fs::path& file)
{
    const auto out = TestCommand::Run("pdfimages -list " + Quote(file), TestCommand::Errors::Drop);
    EXPECT_EQ(out.status, 0);
    Listing l;
    std::istringstream in(out.text);
    std::string line;
    // The first two lines are the column heads and the dashes under them, not images.
    for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {
    }
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Index 9 is read and erased below, so a row needs at least ten words.
        if (w.size() < 10) continue;
        l.interpolate.push_back(w[9]);
        // The columns run page, num, type, width, height, color, comp, bpc, enc, interp, which
        // puts interp at index 9. The object number, resolution and size columns after it stay in
        // the compared text.
        w.erase(w.begin() + 9);
        std::string joined;
        // Joining the words with single spaces keeps a change in column padding from counting as a
        // difference.
        for (const auto& s : w) joined += s + " ";
        l.lines.push_back(joined);
    }
    return l;
}

bool HaveTools()
{
    return TestCommand::HaveQpdf() && TestCommand::Run("pdfimages -v").status == 0;
}

// Gives each test its own temporary directory and a running library. Documents must be destroyed
// before the test body ends, because TearDown stops the library and then deletes the files.
class StreamWriteBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavro-streams-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so dir can be set from pattern
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directory(dir / "lib");
        const Bast::Errors e =
            ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, Bast::U8ToU16((dir / "lib").string()), nullptr);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        // Reached only when the assertions above passed, as a failed ASSERT returns from SetUp.
        // TearDown uses it to stop the library only if it was started.
        started = true;
    }
    void TearDown() override
    {
        if (started) {
            EXPECT_TRUE(ADP::UnInitialize().empty());
        }
        // With an error code remove_all reports a failed deletion there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Overwriting lets a test take the same fixture repeatedly: images.pdf is copied anew for each
    // of its three samples, so an earlier edit does not reach the next one.
    fs::path Copy(const std::string& name)
    {
        const fs::path target = dir / name;
        fs::copy_file(fs::path(TAVRO_TEST_DATA) / "adp" / name, target, fs::copy_options::overwrite_existing);
        return target;
    }
    static std::unique_ptr<ADP::Document> Open(const fs::path& p)
    {
        return std::make_unique<ADP::Document>(std::make_shared<IO::File>(Bast::U8ToU16(p.string()), false, false),
                                               nullptr, 10, nullptr);
    }

    fs::path dir;
    bool started = false;
};

// The images of the fixtures: file, object, the coding pdfimages names.
struct Sample {
    const char* file;
    int object;
    // Searched for in qpdf's text of the dictionary, hence the leading slash.
    const char* filter;
};
const Sample kImages[] = {
    {"images.pdf", 5, "/FlateDecode"},
    {"images.pdf", 6, "/DCTDecode"},
    {"images.pdf", 7, "/JPXDecode"},  // with its opacity channel (SMaskInData)
    {"image16-13.pdf", 5, "/FlateDecode"},  // 16 bits in a PDF 1.3 file
};

// Takes the encoded bytes and the listing before the edit, changes one key of each image through
// its typed handle, saves in place and compares. Only the interpolation column may differ
// afterwards.
TEST_F(StreamWriteBack, ChangedKeyKeepsTheEncodedBytesOfEveryImage)
{
    if (!HaveTools()) GTEST_SKIP() << "qpdf or pdfimages is not installed";
    for (const char* name : {"images.pdf", "image16-13.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path path = Copy(name);
        std::map<int, std::string> raw;
        for (const Sample& s : kImages)
            if (std::string(s.file) == name) raw[s.object] = RawData(path, s.object);
        const Listing before = ListImages(path);
        // Also proves that the table names as many images as pdfimages finds, so an image added to
        // a fixture cannot go unchecked.
        ASSERT_EQ(before.lines.size(), raw.size());
        {
            auto store = Open(path);
            std::vector<ImagePtr> images;
            for (const auto& [n, bytes] : raw) {
                ImagePtr image(store->GetObjectPtr(COS::ObjID(n, 0)));
                // Reaching the dictionary decodes nothing; only the encoded bytes are held.
                EXPECT_FALSE(image->IsDecoded());
                // The capacity of the encoded string is the whole count, so a decoded copy held
                // beside it would show here.
                EXPECT_EQ(image->GetMemorySize(), image->GetSource()->Text().capacity());
                image.SetModified();
                image->interpolate = true;
                // The handles are kept so that the same objects can be asked after the save
                // whether it decoded them.
                images.push_back(image);
            }
            store->Save(nullptr);
            EXPECT_FALSE(store->IsModified());
            for (const ImagePtr& image : images) EXPECT_FALSE(image->IsDecoded()) << "the save decoded the data";
        }
        const auto check = TestCommand::Run("qpdf --check " + Quote(path));
        EXPECT_EQ(check.status, 0) << check.text;
        for (const Sample& s : kImages) {
            if (std::string(s.file) != name) continue;
            SCOPED_TRACE(s.object);
            EXPECT_EQ(RawData(path, s.object), raw[s.object]);
            const std::string dict = Dictionary(path, s.object);
            EXPECT_NE(dict.find("/Interpolate true"), std::string::npos) << dict;
            EXPECT_NE(dict.find(s.filter), std::string::npos) << dict;
            if (std::string(s.filter) == "/JPXDecode") {
                // The key tells a reader to take the opacity from the JPEG 2000 data, so it has to
                // stay as long as those data do.
                EXPECT_NE(dict.find("/SMaskInData 1"), std::string::npos);
            }
        }
        const Listing after = ListImages(path);
        EXPECT_EQ(after.lines, before.lines);
        // The column is compared with "yes" for each image, not with its earlier value, because
        // the edit set the key on all of them.
        EXPECT_EQ(after.interpolate, std::vector<std::string>(before.lines.size(), "yes"));
    }
}

TEST_F(StreamWriteBack, ReplacedSamplesAreWrittenLosslessly)
{
    if (!HaveTools()) GTEST_SKIP() << "qpdf or pdfimages is not installed";
    for (const Sample& s : kImages) {
        SCOPED_TRACE(std::string(s.file) + " " + std::to_string(s.object));
        const fs::path path = Copy(s.file);
        std::string samples;
        {
            auto store = Open(path);
            ImagePtr image(store->GetObjectPtr(COS::ObjID(s.object, 0)));
            // Measured before GetData, which adds the decoded bytes to the count.
            const std::uint64_t encoded = image->GetMemorySize();
            samples = image->GetData();
            ASSERT_FALSE(samples.empty());
            EXPECT_TRUE(image->IsDecoded());
            EXPECT_FALSE(image->IsDataChanged());
            // Both the encoded and the decoded bytes are held now. The test is "at least" because
            // the count may include spare string capacity.
            EXPECT_GE(image->GetMemorySize(), encoded + samples.size()) << "the decoded bytes are not counted";
            // A pattern no lossy coding keeps exactly.
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<char>(samples[i] ^ static_cast<char>(i * 37 % 251));
            image.SetModified();
            // The XOR changes bytes in place, so the new data have the old length and still fit
            // the image's dimensions. Byte 0 is XORed with 0 and stays, byte 1 with 37, byte 7
            // with 259 % 251 = 8.
            image->SetData(samples);
            EXPECT_TRUE(image->IsDataChanged());
            store->Save(nullptr);
        }
        const auto check = TestCommand::Run("qpdf --check " + Quote(path));
        EXPECT_EQ(check.status, 0) << check.text;
        // qpdf does the decoding here, so the check does not depend on the library reading back
        // its own output.
        EXPECT_EQ(Decoded(path, s.object), samples);
        const std::string dict = Dictionary(path, s.object);
        EXPECT_NE(dict.find("/Filter /FlateDecode"), std::string::npos) << dict;
        for (const char* gone : {"DCTDecode", "JPXDecode", "SMaskInData", "/DL"})
            EXPECT_EQ(dict.find(gone), std::string::npos) << dict;
        // Decoded samples carry the size the codec gave them.
        EXPECT_NE(dict.find("/BitsPerComponent"), std::string::npos) << dict;
        EXPECT_NE(dict.find("/ColorSpace"), std::string::npos) << dict;
        const Listing l = ListImages(path);
        // The three images of images.pdf must still be three: opacity split off into a soft mask
        // image of its own would add a row.
        ASSERT_EQ(l.lines.size(), std::string(s.file) == "images.pdf" ? 3u : 1u);
    }
}

// 1-bit images read through a fax or JBIG2 filter keep that coding when
// their rows are replaced; rows that do not fit the image fall back to Flate.
TEST(StreamWriteBackInMemory, ReplacedRowsKeepTheDocumentsCoding)
{
    constexpr int kWidth = 40, kHeight = 12;
    // Rows are padded to whole bytes: (40 + 7) / 8 = 5, so twelve rows take 60 bytes.
    const std::size_t rowBytes = (kWidth + 7) / 8;
    std::string rows(rowBytes * kHeight, '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>(i * 29 % 256);
    std::string other = rows;
    // Inverting each bit makes every byte differ from the original, so stale rows cannot pass for
    // the replacement.
    for (char& c : other) c = static_cast<char>(~c);

    struct Case {
        const char* filter;
        // Only the data get shorter; the Height entry stays at kHeight, which makes the mismatch
        // of the third case.
        std::size_t replacementRows;
        const char* written;
    };
    const Case cases[] = {
        {"CCITTFaxDecode", kHeight, "CCITTFaxDecode"},
        {"JBIG2Decode", kHeight, "JBIG2Decode"},
        {"CCITTFaxDecode", kHeight - 2, "FlateDecode"},  // too few rows for the fax coder
        {"FlateDecode", kHeight, "FlateDecode"},
    };
    // One store serves all cases, and its file is built at the first Doc() call, so this loop must
    // put every image before the next loop opens one. The images get numbers 1 to 4 and the
    // catalog 5.
    AdpTest::TestStore store;
    std::uint64_t n = 1;
    for (const Case& c : cases) {
        std::string coded = rows;
        COS::ObjectPtr parms;
        if (std::string(c.filter) == "CCITTFaxDecode") {
            // The fax coder hands back its decoding parameters in parms, and they must go into the
            // dictionary for the rows to be readable. For the other codings parms stays null and
            // no DecodeParms is written.
            COS::Filter::CCITTFaxEncode(parms, coded, kWidth, kHeight, 1);
        } else if (std::string(c.filter) == "JBIG2Decode") {
            COS::Filter::JBIG2Encode(coded, kWidth, kHeight, 1);
        } else {
            COS::Filter::FlateEncode(coded);
        }
        auto image = COS::NewObject();
        image->MakeStream(coded);
        COS::Dictionary& d = image->GetDictionary();
        d.Set("Type", COS::NewName("XObject"));
        d.Set("Subtype", COS::NewName("Image"));
        d.Set("Width", COS::NewObject(std::int64_t{kWidth}));
        d.Set("Height", COS::NewObject(std::int64_t{kHeight}));
        d.Set("ColorSpace", COS::NewName("DeviceGray"));
        d.Set("BitsPerComponent", COS::NewObject(std::int64_t{1}));
        d.Set("Filter", COS::NewName(c.filter));
        if (parms) d.Set("DecodeParms", parms);
        store.Put(n++, image);
    }
    // Counting restarts so that each case meets the object it was stored under.
    n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " -> " + c.written);
        ImagePtr image(store.Doc().GetObjectPtr(COS::ObjID(n++, 0)));
        EXPECT_FALSE(image->IsDecoded());
        ASSERT_EQ(image->GetData(), rows);
        // The short case takes 5 * 10 = 50 of the 60 bytes.
        const std::string replacement = other.substr(0, rowBytes * c.replacementRows);
        image->SetData(replacement);
        // Serialize is called directly and nothing is saved, so the handle need not be marked as
        // modified.
        const COS::ObjectPtr out = image->Serialize();
        const COS::ObjectPtr filter = out->GetDictionary().Get("Filter");
        ASSERT_TRUE(filter && filter->IsName());
        EXPECT_EQ(filter->Text(), c.written);
        // Decoding follows the written dictionary, so filter, parameters and data have to agree
        // with each other, not just the filter name.
        EXPECT_EQ(store.Doc().DecodeStream(*out)->Text(), replacement);
    }
}

TEST(StreamWriteBackInMemory, StreamThatOutlivesItsStoreReportsIt)
{
    std::string coded = "kept";
    // Declared outside the block so that the handle lives on after the store has closed its
    // document and stopped the library.
    ImagePtr image;
    {
        AdpTest::TestStore store;
        COS::Filter::FlateEncode(coded);  // the codecs work while the library runs
        auto stream = COS::NewObject();
        stream->MakeStream(coded);
        stream->GetDictionary().Set("Filter", COS::NewName("FlateDecode"));
        // The stream is a direct object that was never put in the store, whose file holds nothing
        // but a catalog.
        image = ADP::GetSwapablePtr<Image>(store.Doc(), stream);
        ASSERT_TRUE(image);
    }
    // The data were not decoded while the library ran, so this call has to decode them now and
    // fails.
    EXPECT_EQ(AdpTest::CodeOf([&] { (void)image->GetData(); }), "Varn::ERR_NOT_INITIALIZED");
    // Its bytes are still there to be written.
    EXPECT_EQ(image->Serialize()->Text(), coded);
}

}  // namespace

namespace {

// The save itself encodes nothing: an image stored without filters (which
// the file container would otherwise compress, by its own choice even as
// JPEG) is written with its bytes as they are.
TEST(StreamWriteBackInMemory, SaveEncodesNothingOnItsOwn)
{
    // 16 by 8 pixels with three one-byte components make 384 bytes, the exact size the dictionary
    // below declares.
    std::string samples(16 * 8 * 3, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(i * 7 % 256);
    auto image = COS::NewObject();
    image->MakeStream(samples);
    COS::Dictionary& d = image->GetDictionary();
    d.Set("Type", COS::NewName("XObject"));
    d.Set("Subtype", COS::NewName("Image"));
    d.Set("Width", COS::NewObject(std::int64_t{16}));
    d.Set("Height", COS::NewObject(std::int64_t{8}));
    d.Set("ColorSpace", COS::NewName("DeviceRGB"));
    d.Set("BitsPerComponent", COS::NewObject(std::int64_t{8}));
    AdpTest::TestStore store;
    store.Put(1, image);
    // The first use of the store builds its file, with the image as object 1 and the catalog as
    // object 2.
    ImagePtr handle(store.Doc().GetObjectPtr(COS::ObjID(1, 0)));
    handle.SetModified();
    handle->interpolate = true;
    std::string saved;
    store.Doc().SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);

    // A second document over the saved bytes shows what was really written, not what the first one
    // still holds in memory.
    ADP::Document reread(std::make_shared<IO::ConstStringBuffer>(saved), nullptr, 0, nullptr);
    const COS::ObjectPtr written = reread.LoadCOSObject(COS::ObjID(1, 0), false);
    EXPECT_EQ(written->Text(), samples);
    EXPECT_FALSE(written->GetDictionary().Get("Filter"));
    // Shows that the image was written with its edit, so the unchanged bytes are not just those of
    // an object the save passed over.
    EXPECT_TRUE(written->GetDictionary().Get("Interpolate"));
}

}  // namespace
