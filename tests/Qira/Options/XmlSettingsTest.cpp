// The XML settings format: keys as nested elements, "_number_" segments,
// typed values, and the caps on hostile files.

#include <QBuffer>
#include <QFile>

#include <string>

#include "Qira/Options/XmlSettings.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::ReadXmlSettings;
using Corvane::Qira::WriteXmlSettings;
using Corvane::Qira::XmlSettings;
using Map = QSettings::SettingsMap;

// Reads a text through an in-memory device. The reader must report success even for empty, broken
// or capped input, since tests below pass such texts through here and look only at the keys.
Map Read(const QByteArray& text)
{
    // The buffer works directly on the array it is given and needs one it may change, hence the
    // copy, which must outlive it.
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Map map;
    EXPECT_TRUE(ReadXmlSettings(buffer, map));
    return map;
}

QByteArray Write(const Map& map)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteXmlSettings(buffer, map));
    return out;
}

TEST(XmlSettingsFormat, KeysRoundTripThroughNestedElements)
{
    // Slashes become nesting. An XML name cannot start with a digit, so the segments "1" and
    // "12abc" get the "_number_" prefix, and the reader takes it off again.
    const Map map{{QStringLiteral("RecentFiles/1/FilePath/_type_"), QStringLiteral("10")},
                  {QStringLiteral("RecentFiles/1/FilePath/_value_"), QStringLiteral("/a b/c.pdf")},
                  {QStringLiteral("RecentFiles/size"), QStringLiteral("1")},
                  {QStringLiteral("A/12abc"), QStringLiteral("x < y & z")},
                  {QStringLiteral("Top"), QStringLiteral("t")}};
    const QByteArray text = Write(map);
    EXPECT_TRUE(text.contains("<_number_1>")) << text.constData();
    EXPECT_TRUE(text.contains("<_number_12abc>")) << text.constData();
    EXPECT_TRUE(text.startsWith("\n<QiraSettings>") || text.startsWith("<QiraSettings>")) << text.constData();
    EXPECT_EQ(Read(text), map);
    EXPECT_EQ(Read(text), Read(text));
}

// Keys and values in other scripts come back whole, combining marks and
// characters beyond the BMP included.
TEST(XmlSettingsFormat, KeysAndValuesOfOtherScriptsRoundTrip)
{
    const Map map{{QString::fromUtf8("Поиск/नाम"), QString::fromUtf8("शब्द")},
                  {QString::fromUtf8("עברית/שָׁלוֹם"), QString::fromUtf8("בְּרֵאשִׁית")},
                  {QStringLiteral("RecentSearches/1"), QString::fromUtf8("Ελληνικά 東京 العربية 😀")}};
    EXPECT_EQ(Read(Write(map)), map);
}

TEST(XmlSettingsFormat, ReaderTakesAnyRootAndIgnoresTheRest)
{
    // The root name is not part of the key. The prefix goes even when no digit follows it, so
    // "_number_x" gives "x". Attributes, comments and blank text make no key, the last of two
    // equal elements wins, and a file that breaks off keeps the keys read so far.
    struct {
        const char* text;
        Map map;
    } cases[] = {
        {"<Other><a><b>1</b></a></Other>", {{QStringLiteral("a/b"), QStringLiteral("1")}}},
        {"<R><_number_x>v</_number_x></R>", {{QStringLiteral("x"), QStringLiteral("v")}}},
        {"<R><a k=\"attr\"><!-- c --><?pi x?>  </a></R>", {}},
        {"<R><a>1</a><a>2</a></R>", {{QStringLiteral("a"), QStringLiteral("2")}}},
        {"<R><a><![CDATA[<raw>]]></a></R>", {{QStringLiteral("a"), QStringLiteral("<raw>")}}},
        {"", {}},
        {"not xml", {}},
        {"<R><a>1</a><b>", {{QStringLiteral("a"), QStringLiteral("1")}}},
        // A prefixed name is the whole name, declared or not.
        {"<R><a:b>1</a:b></R>", {{QStringLiteral("a:b"), QStringLiteral("1")}}},
        {"<R xmlns:a=\"urn:x\"><a:b><_number_2>v</_number_2></a:b></R>", {{QStringLiteral("a:b/2"), QStringLiteral("v")}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.map) << c.text;
}

TEST(XmlSettingsFormat, ValuesThatAreNotTextAreWrittenEmpty)
{
    const Map map{{QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                  {QStringLiteral("n"), 5},
                  {QStringLiteral("bad"), QString(QChar(1)) + QStringLiteral("ok")}};
    const Map back = Read(Write(map));
    // A list of two has no single text form, so its element is empty, and an empty element gives
    // no key on reading.
    EXPECT_FALSE(back.contains(QStringLiteral("list")));
    EXPECT_EQ(back.value(QStringLiteral("n")), QStringLiteral("5"));
    // The control character cannot stand in XML 1.0. It is dropped, and the rest of the value
    // stays.
    EXPECT_EQ(back.value(QStringLiteral("bad")), QStringLiteral("ok"));
}

TEST(XmlSettingsFormat, HostileFilesAreCapped)
{
    // Each file is read in a child under memory and CPU limits; the child
    // gives back how many keys it read.
    auto keysRead = [](std::string text) {
        const Limits limits;
        // The child has its own memory, so the count must travel back as text. A crash or runaway
        // there does not take the test process along.
        const ChildResult r = RunLimitedText(
            [&] { return std::to_string(Read(QByteArray::fromStdString(text)).size()); }, limits);
        EXPECT_TRUE(r.WithinLimits(limits)) << r.Describe();
        return r.output;
    };
    // Nesting far beyond the cap (just within the size cap): the deep part
    // is skipped, the rest read.
    std::string deep = "<R><keep>k</keep>";
    // Each level takes 7 bytes for its two tags, so this makes about 3.5 million bytes. Reader
    // code that recursed once a level without a cap would run out of stack.
    for (int i = 0; i < 500000; ++i) deep += "<d>";
    deep += "x";
    for (int i = 0; i < 500000; ++i) deep += "</d>";
    deep += "<after>a</after></R>";
    EXPECT_EQ(keysRead(deep), "2");
    // A hundred levels are still past the cap. This one is read in the test process, so the keys
    // themselves can be compared and not just counted.
    std::string shallow = "<R><keep>k</keep>";
    for (int i = 0; i < 100; ++i) shallow += "<d>";
    shallow += "x";
    for (int i = 0; i < 100; ++i) shallow += "</d>";
    shallow += "<after>a</after></R>";
    EXPECT_EQ(Read(QByteArray::fromStdString(shallow)),
              (Map{{QStringLiteral("keep"), QStringLiteral("k")}, {QStringLiteral("after"), QStringLiteral("a")}}));

    // At the cap a key is still read.
    std::string atCap = "<R>";
    // The root counts as a level too. Starting from 1 adds one element fewer than the cap, and the
    // root makes up the full depth.
    for (int i = 1; i < Corvane::Qira::kXmlSettingsMaxDepth; ++i) atCap += "<d>";
    atCap += "x";
    for (int i = 1; i < Corvane::Qira::kXmlSettingsMaxDepth; ++i) atCap += "</d>";
    atCap += "</R>";
    EXPECT_EQ(Read(QByteArray::fromStdString(atCap)).size(), 1);

    std::string many = "<R>";
    for (int i = 0; i < Corvane::Qira::kXmlSettingsMaxKeys + 10; ++i)
        many += "<k" + std::to_string(i) + ">v</k" + std::to_string(i) + ">";
    many += "</R>";
    // The ten keys too many are dropped, while those up to the cap stay.
    EXPECT_EQ(keysRead(many), std::to_string(Corvane::Qira::kXmlSettingsMaxKeys));

    // Entities that expand a little text into very much.
    std::string bomb = "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\">";
    std::string prev = "a";
    // Each entity holds ten references to the one before. "a" has 10 characters, e1 has 100, and
    // e9, used in the value, would have ten billion.
    for (int i = 1; i < 10; ++i) {
        const std::string name = "e" + std::to_string(i);
        std::string body;
        for (int k = 0; k < 10; ++k) body += "&" + prev + ";";
        bomb += "<!ENTITY " + name + " \"" + body + "\">";
        prev = name;
    }
    bomb += "]><R><v>&" + prev + ";</v></R>";
    const std::string bombKeys = keysRead(bomb);
    // The value may be dropped or kept in some form; both are accepted. What counts is that the
    // child stayed within its limits.
    EXPECT_TRUE(bombKeys == "0" || bombKeys == "1") << bombKeys;

    QByteArray big = "<R><a>1</a>";
    // The blanks alone reach the size cap and the tags go past it. Here the whole file is refused,
    // even the key at its start, unlike with the caps on depth and number of keys.
    big += QByteArray(static_cast<int>(Corvane::Qira::kXmlSettingsMaxFileSize), ' ');
    big += "</R>";
    EXPECT_TRUE(Read(big).isEmpty());
}

class XmlSettingsTest : public QiraTest {
protected:
    QString File() const { return Q(env.Root() / "s.xml"); }
};

TEST_F(XmlSettingsTest, TypedValuesComeBackWithTheirType)
{
    {
        // The inner scope ends this object before the file is read, so its values have been
        // written out by then.
        XmlSettings s(File());
        s.SetValue(QStringLiteral("MainWindow/Width"), 1200);
        s.SetValue(QStringLiteral("d"), 1.5);
        s.SetValue(QStringLiteral("b"), true);
        // This goes past SetValue to store a value without its type, which the last check needs.
        s.Store().setValue(QStringLiteral("only/_value_"), QStringLiteral("7"));
    }
    const std::string text = ReadFile(env.Root() / "s.xml");
    EXPECT_NE(text.find("<_type_>2</_type_>"), std::string::npos) << text;
    EXPECT_NE(text.find("<_value_>1200</_value_>"), std::string::npos) << text;

    XmlSettings s(File());
    const QVariant w = s.Value(QStringLiteral("MainWindow/Width"));
    // The stored type is checked as well, since toInt would also succeed on the text "1200".
    EXPECT_EQ(w.userType(), QMetaType::Int);
    EXPECT_EQ(w.toInt(), 1200);
    const QVariant d = s.Value(QStringLiteral("d"));
    EXPECT_EQ(d.userType(), QMetaType::Double);
    EXPECT_EQ(d.toDouble(), 1.5);
    EXPECT_EQ(s.Value(QStringLiteral("b")).userType(), QMetaType::Bool);
    // The default is returned only if the key is wholly absent. The value without a type below
    // gives an invalid result and not the default.
    EXPECT_EQ(s.Value(QStringLiteral("never"), 42).toInt(), 42);
    EXPECT_FALSE(s.Value(QStringLiteral("only"), 42).isValid());
}

}  // namespace
}  // namespace Tavro::Test
