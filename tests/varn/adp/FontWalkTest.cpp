// What the typed walk reaches below fonts, and that reaching it decodes no
// font program, CMap, ToUnicode or glyph procedure.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/varn/adp/StoreTestUtil.h"
#include "varn/adp/Font.h"
#include "varn/adp/Walk.h"
#include "varn/cos/filters/Filter.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace {

// A Flate stream: decoding it would show in IsDecoded.
COS::ObjectPtr Packed(std::string data, std::initializer_list<std::pair<const char*, COS::ObjectPtr>> entries = {})
{
    // The by-value parameter is encoded in place, so MakeStream takes over the packed bytes. The
    // Filter entry set below has to name the same encoding, as it is what tells a reader that the
    // bytes are packed.
    COS::Filter::FlateEncode(data);
    COS::ObjectPtr s = COS::NewObject();
    s->MakeStream(std::move(data));
    s->GetDictionary().Set("Filter", Nm("FlateDecode"));
    for (const auto& [k, v] : entries) s->GetDictionary().Set(k, v);
    return s;
}

// Keyed by object number alone. That loses nothing while the fixtures use generation 0 throughout.
// The tests compare the whole map, so an object reached without being expected fails as surely as
// one that was missed.
std::map<std::uint64_t, std::string> Listing(const ADP::TypedWalk& walk)
{
    std::map<std::uint64_t, std::string> out;
    for (const auto& [id, entry] : walk.Reached()) out[id.number] = entry.className;
    return out;
}

// Asks the stored object for its state without reading its content. The callers name as T the
// class that the listing gives for the same object, for example Stream_CMap for an encoding and
// Stream for a glyph procedure.
template <class T>
bool Decoded(ADP::Document& doc, std::uint64_t number)
{
    return ADP::Memory::SwapablePtr<T>(doc.GetObjectPtr(COS::ObjID(number, 0)))->IsDecoded();
}

}  // namespace

TEST(FontWalk, Type3FontWithItsOwnResourcesAndCharProcs)
{
    TestStore doc;
    // FontMatrix, Widths and Resources are references and so show up in the listing as objects 6,
    // 7 and 4. CharProcs and Encoding are direct dictionaries without a number of their own: only
    // what they refer to can be listed. The FontBBox corners are given upper right first, and the
    // typed rectangle is expected to put them in order.
    doc.Put(1, Dict({{"Type", Nm("Font")},
                     {"Subtype", Nm("Type3")},
                     {"FontBBox", Arr({Num("750"), Num("750"), Num("0"), Num("0")})},
                     {"FontMatrix", Ref(6)},
                     {"CharProcs", Dict({{"a", Ref(2)}, {"b", Ref(3)}, {"bad", Num("1")}})},
                     {"Encoding", Dict({{"Differences", Arr({Num("97"), Nm("a"), Nm("b")})}})},
                     {"Widths", Ref(7)},
                     {"FirstChar", Num("97")},
                     {"LastChar", Num("98")},
                     {"Resources", Ref(4)}}));
    doc.Put(2, Packed("750 0 0 0 750 750 d1 0 0 750 750 re f"));
    // This glyph shows text with the font F. The walk still gets to that font, object 5, by way of
    // Resources, so it has no need to read the glyph.
    doc.Put(3, Packed("750 0 d0 BT /F 10 Tf (x) Tj ET"));
    doc.Put(4, Dict({{"Font", Dict({{"F", Ref(5)}})}}));
    doc.Put(5, Dict({{"Type", Nm("Font")}, {"Subtype", Nm("Type1")}, {"BaseFont", Nm("Courier")}}));
    doc.Put(6, Arr({Num("0.001"), Num("0"), Num("0"), Num("0.001"), Num("0"), Num("0")}));
    // Two widths for the codes 97 to 98: LastChar - FirstChar + 1 = 2, which is why CheckWidths
    // has nothing to report.
    doc.Put(7, Arr({Num("750"), Num("750")}));

    const auto font = ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Ref(1));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Subtype, ADP::FontSubtype::Type3);
    EXPECT_EQ(font->FontMatrix, (std::vector<double>{0.001, 0, 0, 0.001, 0, 0}));
    EXPECT_EQ(font->FontBBox->llx.GetValue(), 0);
    EXPECT_EQ(font->FontBBox->urx.GetValue(), 750);
    ASSERT_TRUE(font->CharProcs);
    EXPECT_EQ(font->CharProcs->entries.size(), 2u) << "a value that is no stream is not a glyph";
    EXPECT_TRUE(font->Resources);
    ASSERT_TRUE(font->EncodingDictionary);
    // In Differences a number sets the code and each name after it takes the next one: 97 is a, 98
    // is b.
    EXPECT_EQ(font->EncodingDictionary->Differences->map.at(98), "b");
    // There is no FontDescriptor and no font file here: a Type 3 font counts as embedded because
    // its glyphs are part of the font itself.
    EXPECT_TRUE(font->IsEmbedded());
    EXPECT_TRUE(font->CheckWidths().empty());

    ADP::TypedWalk walk(doc);
    // Reach hands the walk its starting point and Run follows the references from there, so a
    // Reach has to come before Run.
    walk.Reach(font);
    walk.Run();
    EXPECT_FALSE(walk.Failed());
    const std::map<std::uint64_t, std::string> expected = {
        {1, "Dictionary_Font"}, {2, "Stream"}, {3, "Stream"}, {4, "Dictionary_Resource"},
        {5, "Dictionary_Font"}, {6, "Dictionary_Font::FontMatrix"}, {7, "Dictionary_Font::Widths"}};
    EXPECT_EQ(Listing(walk), expected);
    // The listing has shown that both glyph streams were reached, so a false here means they were
    // reached and left packed.
    EXPECT_FALSE(Decoded<ADP::Stream>(doc, 2));
    EXPECT_FALSE(Decoded<ADP::Stream>(doc, 3));

    // The glyphs survive a change of the font as they were.
    font.SetModified();
    // The name is changed only to make the font differ from what was read. CharProcs is then
    // compared as text, so the order of its keys and the form of its values count too.
    font->Name = "T3";
    const COS::ObjectPtr out = font->Serialize();
    EXPECT_EQ(ToText(*out->GetDictionary().Get("CharProcs")), ToText(*doc.Doc().GetCOSObject(COS::ObjID(1, 0))
                                                                            ->GetDictionary()
                                                                            .Get("CharProcs")));
}

// A Type0 font down to its program, and CMap chains closed into cycles: each
// object once, none decoded.
TEST(FontWalk, CompositeFontChainsReachEachObjectOnceWithoutDecoding)
{
    TestStore doc;
    // Object 9 is shared by the objects 2, 6 and 10, so it can be reached by three ways and must
    // still be listed once.
    doc.Put(1, Dict({{"Type", Nm("Font")},
                     {"Subtype", Nm("Type0")},
                     {"BaseFont", Nm("X-Identity")},
                     {"Encoding", Ref(2)},
                     {"ToUnicode", Ref(3)},
                     {"DescendantFonts", Ref(5)}}));
    // Objects 2 and 10 name each other in UseCMap. A walk that did not remember where it had been
    // would go round them without end.
    doc.Put(2, Packed("begincmap endcmap", {{"Type", Nm("CMap")},
                                            {"CMapName", Nm("Custom")},
                                            {"CIDSystemInfo", Ref(9)},
                                            {"UseCMap", Ref(10)}}));
    doc.Put(3, Packed("begincmap endcmap", {{"UseCMap", Ref(4)}}));
    // This stream has the Type of a CMap but is listed as Stream_Font_ToUnicode: the class comes
    // from the member that leads to the object, here ToUnicode and then UseCMap, and not from its
    // Type entry.
    doc.Put(4, Packed("begincmap endcmap", {{"Type", Nm("CMap")}, {"UseCMap", Ref(3)}}));
    // The array is an object of its own, so it gets an entry in the listing under the class of the
    // array, apart from the font it holds.
    doc.Put(5, Arr({Ref(6)}));
    doc.Put(6, Dict({{"Type", Nm("Font")},
                     {"Subtype", Nm("CIDFontType2")},
                     {"BaseFont", Nm("X")},
                     {"CIDSystemInfo", Ref(9)},
                     {"FontDescriptor", Ref(7)},
                     {"W", Ref(11)},
                     {"CIDToGIDMap", Ref(12)}}));
    doc.Put(7, Dict({{"Type", Nm("FontDescriptor")}, {"FontName", Nm("X")}, {"Flags", Num("4")},
                     {"FontFile2", Ref(8)}}));
    // Length1 is given by reference, so that even a plain number has to be reached as an object:
    // 13 is listed as Integer. Its value 7 is the length of the unpacked text.
    doc.Put(8, Packed("program", {{"Length1", Ref(13)}}));
    doc.Put(9, Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Identity")}, {"Supplement", Num("0")}}));
    doc.Put(10, Packed("begincmap endcmap", {{"Type", Nm("CMap")},
                                             {"CMapName", Nm("Base")},
                                             {"CIDSystemInfo", Ref(9)},
                                             {"UseCMap", Ref(2)}}));
    // CID 0 followed by an array with one width, 500: one entry in W.
    doc.Put(11, Arr({Num("0"), Arr({Num("500")})}));
    // The count constructor is needed for the two zero bytes, as a plain literal would end at the
    // first of them.
    doc.Put(12, Packed(std::string(2, '\0')));
    doc.Put(13, Num("7"));

    const auto font = ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Ref(1));
    ASSERT_TRUE(font->EncodingCMapStream);
    // Following UseCMap and reading the name takes only the stream dictionaries. The check on
    // object 2 after the walk covers this access as well.
    EXPECT_EQ(font->EncodingCMapStream->UseCMap->CMapName, "Base");
    ASSERT_TRUE(font->DescendantFont());
    // The Type0 dictionary holds no descriptor, so the answer has to come from the descendant: 6
    // leads to the descriptor 7 and that to the program 8.
    EXPECT_TRUE(font->IsEmbedded());
    EXPECT_EQ(font->DescendantFont()->W.size(), 1u);

    ADP::TypedWalk walk(doc);
    walk.Reach(font);
    walk.Run();
    EXPECT_FALSE(walk.Failed());
    const std::map<std::uint64_t, std::string> expected = {
        {1, "Dictionary_Font"},
        {2, "Stream_CMap"},
        {3, "Stream_Font_ToUnicode"},
        {4, "Stream_Font_ToUnicode"},
        {5, "Array<SwapablePtr<Dictionary_CID_Font> >"},
        {6, "Dictionary_CID_Font"},
        {7, "Dictionary_FontDescriptor"},
        {8, "Stream_FontFile"},
        {9, "Dictionary_CID_SystemInfo"},
        {10, "Stream_CMap"},
        {11, "Dictionary_CID_Font::W"},
        {12, "Stream"},
        {13, "Integer"},
    };
    EXPECT_EQ(Listing(walk), expected);
    EXPECT_FALSE(Decoded<ADP::Stream_CMap>(doc, 2));
    EXPECT_FALSE(Decoded<ADP::Stream_Font_ToUnicode>(doc, 3));
    EXPECT_FALSE(Decoded<ADP::Stream_FontFile>(doc, 8));
    EXPECT_FALSE(Decoded<ADP::Stream>(doc, 12));
}
