// The predefined CMaps of the build's data folder (poppler-data): every file
// loads as its class with its usecmap parents, and two independently written
// files of each large collection agree.

#include <fstream>
#include <sstream>

#include "tests/varn/dal/helpers/CMapTestUtil.h"

using namespace CMapTest;

namespace {

// Loads the CMap files of the predefined folder by their file names and checks the maps against
// facts taken from the raw text, against a second reader and against each other. SetUp finds the
// folder before each test, and the tests are skipped when there is none. Two tests walk the whole
// directory and trace each file name, so a failure tells which file it belongs to. The last one
// takes three named Unicode encodings and turns their CIDs back into text through the collection
// maps.
class CMapPredefined : public CMapEnvironment {
protected:
    void SetUp() override
    {
        CMapEnvironment::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before going on.
        if (IsSkipped()) return;
        folder = PredefinedFolder();
        if (folder.empty()) GTEST_SKIP() << "no predefined CMaps in " << TAVRO_DATA_DIR << " (poppler-data)";
    }
    fs::path folder;
};

std::string ReadText(const fs::path& p)
{
    // Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(CMapPredefined, EveryFileLoadsAsItsClass)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string text = ReadText(entry.path());
        const bool usesParent = text.find("usecmap") != std::string::npos;
        // The section words in the text choose the class: any CID section means an encoding, only
        // bf sections a Unicode map, split by the Adobe- prefix. A file with neither, such as one
        // that only uses a parent, is loaded as an encoding.
        const bool cid = text.find("begincidrange") != std::string::npos ||
                         text.find("begincidchar") != std::string::npos ||
                         text.find("beginnotdefrange") != std::string::npos;
        const bool bf = text.find("beginbfchar") != std::string::npos || text.find("beginbfrange") != std::string::npos;
        ++files;
        SCOPED_TRACE(name);
        // An error is caught per file, so one bad file is reported and the loop goes on.
        const auto e = Tavro::Test::ErrorOf([&] {
            if (!cid && bf && name.rfind("Adobe-", 0) == 0) {
                CIDToUnicodeCMap map;
                map.LoadStandard(name);
                EXPECT_EQ(static_cast<bool>(map.Parent()), usesParent);
                EXPECT_GT(map.EntryCount(), 0u);
            } else if (!cid && bf) {
                ToUnicodeCMap map;
                map.LoadStandard(name);
                EXPECT_EQ(static_cast<bool>(map.Parent()), usesParent);
            } else {
                EncodingCMap map;
                map.LoadStandard(name);
                EXPECT_EQ(static_cast<bool>(map.Parent()), usesParent);
                EXPECT_EQ(map.SkippedEntries(), 0u);
                EXPECT_EQ(map.IsHorizontal(), text.find("/WMode 1") == std::string::npos);
            }
        });
        // The message is built only when the check fails, so the empty result of a good load is
        // never dereferenced.
        EXPECT_FALSE(e) << Tavro::Test::Describe(*e);
    }
    EXPECT_GE(files, 200);
}

// The dedicated scanner reads every predefined file, parents included, into
// the very lists the general object reader gives.
TEST_F(CMapPredefined, ScannerAndObjectReaderGiveTheSameMaps)
{
    // The first load runs before the ObjectReaderOnly guard exists. The second runs while it is
    // alive, since the returned pair is built before the guard is destroyed.
    auto both = [](auto load) {
        const std::string fast = load();
        ObjectReaderOnly general;
        return std::make_pair(fast, load());
    };
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string text = ReadText(entry.path());
        SCOPED_TRACE(name);
        const bool cid = text.find("begincid") != std::string::npos || text.find("beginnotdefrange") != std::string::npos;
        std::pair<std::string, std::string> dumps;
        if (cid || text.find("beginbf") == std::string::npos)
            dumps = both([&] {
                EncodingCMap m;
                m.LoadStandard(name);
                return Dump(m);
            });
        else
            dumps = both([&] {
                CIDToUnicodeCMap m;
                m.LoadStandard(name);
                return Dump(m);
            });
        // Keeps two nearly empty dumps from passing as agreement.
        EXPECT_GT(dumps.first.size(), 40u);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both dumps in full.
        EXPECT_TRUE(dumps.first == dumps.second);
        ++files;
    }
    EXPECT_GE(files, 200);
}

TEST_F(CMapPredefined, UnicodeEncodingsAgreeWithTheCollectionMaps)
{
    const std::pair<const char*, const char*> collections[] = {
        {"Japan1", "UniJIS-UTF16-H"}, {"GB1", "UniGB-UTF16-H"}, {"Korea1", "UniKS-UTF16-H"}};
    for (const auto& [ordering, encodingName] : collections) {
        SCOPED_TRACE(encodingName);
        EncodingCMap encoding;
        encoding.LoadStandard(encodingName);
        CIDToUnicodeCMap ucs;
        ucs.LoadStandard("Adobe", ordering);
        int total = 0, same = 0;
        for (std::uint32_t v = 0; v < 0x10000; ++v) {
            // A lone surrogate is no character in UTF-16, so these values are not tried as
            // two-byte codes.
            if (v >= 0xD800 && v < 0xE000) continue;
            const char code[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
            std::uint32_t len = 0, cid = 0;
            bool mapped = false;
            encoding.CharCode2CID(std::string_view(code, 2), len, cid, mapped);
            if (!mapped || len != 2 || cid == 0) continue;
            ++total;
            std::u16string text;
            try {
                ucs.CID2Unicode(cid, text);
            } catch (const Bast::Errors&) {
                // A CID without text stays counted in total but not in same, so it lowers the
                // share.
                continue;
            }
            if (text.size() == 1 && text[0] == v) ++same;
        }
        EXPECT_GT(total, 1000);
        // Whole-number form of at least 95 percent: a total of 10000 needs 9500. Full agreement
        // cannot be asked for, because when several codes share a CID its one text can match only
        // one of them.
        EXPECT_GE(same * 100, total * 95) << same << " of " << total;
    }
}

}  // namespace
