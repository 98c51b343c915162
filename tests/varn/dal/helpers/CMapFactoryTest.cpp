// The CMap factory over fonts of a typed store: caching by stream object,
// predefined encodings, UseCMap chains and the CID-to-Unicode choice.

#include "tests/varn/adp/StoreTestUtil.h"
#include "tests/varn/dal/helpers/CMapTestUtil.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Font.h"
#include "varn/dal/helpers/CMaps.h"

using namespace CMapTest;
using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// Puts small fonts and CMap streams into a TestStore under object numbers, reaches them again by
// reference through FontAt, and checks which map or error the CMaps factory gives for each.
// Sharing is checked by comparing the returned pointers, so two equal but separate maps would
// fail. Each test fills its own store before it asks its own factory, so cached maps and warnings
// do not pass from one test to another. Damage in a font is expected to give no map, a substitute
// or a warning, while a missing argument or a missing required entry gives an error code.
class CMapFactory : public CMapEnvironment {};

// Length is the byte count of the text, so the stream's dictionary agrees with its data. The keys
// carry what the factory reads beside the text, such as Type and UseCMap.
COS::ObjectPtr CMapStreamObject(const std::string& text, std::initializer_list<std::pair<const char*, COS::ObjectPtr>> keys = {})
{
    COS::ObjectPtr s = StreamOf(text, keys);
    s->GetDictionary().Set("Length", COS::NewObject(static_cast<std::int64_t>(text.size())));
    return s;
}

ADP::Memory::SwapablePtr<ADP::Dictionary_Font> FontAt(ADP::Document& doc, std::uint64_t n)
{
    return ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Ref(n));
}

const std::string kOneChar = Wrap("1 beginbfchar <01> <0041> endbfchar");

TEST_F(CMapFactory, ToUnicodeMapsAreSharedAndDamageIsTolerated)
{
    TestStore store;
    // Fonts 1 and 2 differ in Subtype but name the same stream, 3. Equal pointers for them show
    // that the map is shared by stream and not kept per font.
    store.Put(1, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"ToUnicode", Ref(3)}}));
    store.Put(2, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("TrueType")}, {"ToUnicode", Ref(3)}}));
    store.Put(3, CMapStreamObject(kOneChar));
    store.Put(4, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"ToUnicode", Ref(5)}}));
    store.Put(5, CMapStreamObject("no mappings here"));
    store.Put(6, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"ToUnicode", Nm("Identity-H")}}));
    CMaps factory;
    const auto a = factory.CreateToUnicodeCMaps(FontAt(store, 1));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, factory.CreateToUnicodeCMaps(FontAt(store, 2)));
    // A stream without mappings and a name in place of a stream both give a null map and no
    // exception. Only the empty font pointer below is an error.
    EXPECT_FALSE(factory.CreateToUnicodeCMaps(FontAt(store, 4)));
    EXPECT_FALSE(factory.CreateToUnicodeCMaps(FontAt(store, 6)));
    EXPECT_EQ(Tavro::Test::CodeOf([&] { factory.CreateToUnicodeCMaps({}); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(CMapFactory, UseCMapChainsStopAtLoopsAndDepth)
{
    // 100 ToUnicode streams, each using the next; the last uses the first.
    TestStore store;
    store.Put(1, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"ToUnicode", Ref(10)}}));
    // The streams are objects 10 to 109. For i = 98 the link is 11 + 98 = 109, the last stream,
    // and for i = 99 it goes back to 10, so the chain is both deep and closed.
    for (int i = 0; i < 100; ++i)
        store.Put(10 + i, CMapStreamObject(kOneChar, {{"UseCMap", Ref(i < 99 ? 11 + i : 10)}}));
    // Two encoding CMaps using each other.
    store.Put(2, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type0")}, {"BaseFont", Nm("F")}, {"Encoding", Ref(200)}}));
    const std::string enc = Wrap("1 begincidrange <00> <FF> 1 endcidrange");
    store.Put(200, CMapStreamObject(enc, {{"Type", Nm("CMap")}, {"UseCMap", Ref(201)}}));
    store.Put(201, CMapStreamObject(enc, {{"Type", Nm("CMap")}, {"UseCMap", Ref(200)}}));
    CMaps factory;
    const auto map = factory.CreateToUnicodeCMaps(FontAt(store, 1));
    ASSERT_TRUE(map);
    int depth = 0;
    // The cap of 1000 ends the walk even if the parents form a loop, so such a fault shows as a
    // failed depth check and not as a hang.
    for (const ToUnicodeCMap* m = map.get(); m != nullptr && depth < 1000; m = m->Parent().get()) ++depth;
    // The one added is the first map itself, which is counted along with its parents.
    EXPECT_LE(depth, kMaxCMapChainDepth + 1);
    const auto encoding = factory.CreateEncodingCMaps(FontAt(store, 2));
    ASSERT_TRUE(encoding);
    ASSERT_TRUE(encoding->Parent());
    EXPECT_FALSE(encoding->Parent()->Parent()) << "the link that closes the loop is not made";
    // Both requests above have to cut a chain short, and the factory gathers the warnings of both.
    EXPECT_GE(factory.Warnings().size(), 2u);
}

TEST_F(CMapFactory, EncodingsAndTheirFallbacks)
{
    TestStore store;
    auto type0 = [](COS::ObjectPtr encoding) {
        auto d = Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type0")}, {"BaseFont", Nm("F")}});
        // A null encoding leaves the key out altogether, which is the case of font 5.
        if (encoding) d->GetDictionary().Set("Encoding", encoding);
        return d;
    };
    store.Put(1, type0(Nm("Identity-H")));
    store.Put(2, type0(Ref(3)));
    // Maps only code <41> itself, so any other code has to come from the Identity-H parent.
    store.Put(3, CMapStreamObject(Wrap("1 begincidchar <41> 7 endcidchar"), {{"Type", Nm("CMap")}, {"UseCMap", Nm("Identity-H")}}));
    store.Put(4, type0(Nm("No-Such-Map-V")));
    store.Put(5, type0(nullptr));
    CMaps factory;
    const auto identity = factory.CreateEncodingCMaps(FontAt(store, 1));
    ASSERT_TRUE(identity);
    // Asking through a font and asking by name must give one shared object. The parent of the
    // embedded map below is that same object.
    EXPECT_EQ(identity, factory.CreateEncodingCMap("Identity-H"));
    const auto embedded = factory.CreateEncodingCMaps(FontAt(store, 2));
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->Parent(), identity);
    std::uint32_t len = 0, cid = 0;
    // The bytes 01 02 are not the embedded map's own code, so the parent answers with 0x0102 =
    // 258.
    embedded->CharCode2CID(std::string("\x01\x02", 2), len, cid);
    EXPECT_EQ(cid, 258u);
    // An unknown name still gives a map, with a warning. The name ends in -V, and the substitute
    // must keep the vertical direction.
    const auto fallback = factory.CreateEncodingCMaps(FontAt(store, 4));
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(fallback->IsHorizontal());
    EXPECT_FALSE(factory.Warnings().empty());
    // Unlike an unknown name, an Encoding that is absent has no fallback and is refused.
    EXPECT_EQ(Tavro::Test::CodeOf([&] { factory.CreateEncodingCMaps(FontAt(store, 5)); }),
              "Varn::ERR_PDF_RESOURCE_DAMAGED");
}

TEST_F(CMapFactory, CollectionMapChoice)
{
    TestStore store;
    auto type0 = [](std::uint64_t descendant) {
        return Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type0")}, {"BaseFont", Nm("F")},
                     {"Encoding", Nm("Identity-H")}, {"DescendantFonts", Arr({Ref(descendant)})}});
    };
    auto cidFont = [](const char* registry, const char* ordering, COS::ObjectPtr descriptor) {
        auto d = Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("F")},
                       {"CIDSystemInfo", Dict({{"Registry", Str(registry)}, {"Ordering", Str(ordering)},
                                               {"Supplement", Num("0")}})}});
        if (descriptor) d->GetDictionary().Set("FontDescriptor", descriptor);
        return d;
    };
    // Each Type0 font is followed by its descendant. Font 2 names Adobe-Identity, font 7 a
    // collection without a map, and fonts 9 and 11 have no CIDSystemInfo. Descriptor 5, with its
    // Lang, is shared by fonts 4 and 9, so 11 is the one with neither source.
    store.Put(1, type0(2));
    store.Put(2, cidFont("Adobe", "Identity", nullptr));
    store.Put(3, type0(4));
    store.Put(4, cidFont("", "", Ref(5)));
    store.Put(5, Dict({{"Type", Nm("FontDescriptor")}, {"FontName", Nm("F")}, {"Flags", Num("4")}, {"Lang", Nm("ja")}}));
    store.Put(6, type0(7));
    store.Put(7, cidFont("Nobody", "Nothing", nullptr));
    store.Put(8, type0(9));
    store.Put(9, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("F")},
                       {"FontDescriptor", Ref(5)}}));
    store.Put(10, type0(11));
    store.Put(11, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("F")}}));
    CMaps factory;
    const auto identity = factory.CreateEncodingCMap("Identity-H");
    const auto builtIn = factory.CreateCIDToUnicodeCMaps(FontAt(store, 1), identity);
    ASSERT_TRUE(builtIn);
    std::u16string text;
    builtIn->CID2Unicode(0x41, text);
    EXPECT_EQ(text, u"A");
    // The Japan1 check needs the predefined folder. Without it this block is left out and the
    // other checks still run.
    if (!PredefinedFolder().empty()) {
        const auto japan = factory.CreateCIDToUnicodeCMaps(FontAt(store, 3), identity);
        ASSERT_TRUE(japan);
        // Lang ja leads to Adobe-Japan1, and the font gets the same object as a request for that
        // collection by name.
        EXPECT_EQ(japan, factory.CreateCIDToUnicodeCMap("Adobe", "Japan1"));
    }
    // No candidate: the encoding's own collection (Adobe-Identity) is the last one tried.
    EXPECT_EQ(factory.CreateCIDToUnicodeCMaps(FontAt(store, 6), identity), builtIn);
    // Never loaded, so it names no collection that could serve as the last candidate.
    EncodingCMap::Ptr bare = boost::make_shared<EncodingCMap>();
    // Nothing found and an encoding of no collection: the last attempt's error.
    EXPECT_EQ(Tavro::Test::CodeOf([&] { factory.CreateCIDToUnicodeCMaps(FontAt(store, 6), bare); }),
              "Varn::ERR_WRONG_PARAM");
    // A CID font that names no collection keeps what its language or its
    // encoding gives; with neither it is refused.
    EXPECT_EQ(Tavro::Test::CodeOf([&] { factory.CreateCIDToUnicodeCMaps(FontAt(store, 8), identity); }),
              Tavro::Test::kNone);
    // Font 11 lacks CIDSystemInfo, so the error is about the font's syntax. Font 7 names a
    // collection, and with the same bare encoding the error comes from the look-up instead.
    EXPECT_EQ(Tavro::Test::CodeOf([&] { factory.CreateCIDToUnicodeCMaps(FontAt(store, 10), bare); }),
              "Varn::ERR_PDF_SYNTAX");
}

}  // namespace

namespace {

// No map of any candidate collection: no CID-to-Unicode map and no error,
// and nothing is kept, so a later font of that collection looks again.
TEST_F(CMapFactory, NoCandidateMapGivesNoneAndIsNotKept)
{
    TestStore store;
    store.Put(1, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type0")}, {"BaseFont", Nm("F")},
                       {"Encoding", Nm("Identity-H")}, {"DescendantFonts", Arr({Ref(2)})}}));
    store.Put(2, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("CIDFontType2")}, {"BaseFont", Nm("F")},
                       {"CIDSystemInfo", Dict({{"Registry", Str("Nobody")}, {"Ordering", Str("Nothing")},
                                               {"Supplement", Num("0")}})}}));
    // The encoding names Nobody-Elsewhere and the font Nobody-Nothing, so neither the font's
    // collection nor the encoding's has a map.
    const auto encoding = Loaded<EncodingCMap>(
        Wrap("/CIDSystemInfo << /Registry (Nobody) /Ordering (Elsewhere) /Supplement 0 >> def\n"
             "1 begincidrange <00> <ff> 0 endcidrange"));
    // If the collection were not read from the text, the encoding would count as one of no
    // collection and the test would take the error path of the bare encoding above.
    ASSERT_EQ(encoding->Registry(), "Nobody");
    CMaps factory;
    // The second round asks the same factory again, so a failure remembered from the first would
    // show as a different result.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Tavro::Test::CodeOf([&] { EXPECT_FALSE(factory.CreateCIDToUnicodeCMaps(FontAt(store, 1), encoding)); }),
                  Tavro::Test::kNone)
            << round;
        // The same collection asked for by name is an error, while the request through the font
        // gives null.
        EXPECT_EQ(Tavro::Test::CodeOf([&] { factory.CreateCIDToUnicodeCMap("Nobody", "Nothing"); }),
                  "Varn::ERR_OBJECT_NOT_FOUND")
            << round;
    }
}

}  // namespace
