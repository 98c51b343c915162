// The watermark template and the signing options file: what saving writes,
// in order; what loading takes from a hostile or foreign template; saves
// that fail keeping the old file.

#include <QByteArray>

#include <regex>

#include "FileSizeLimit.h"
#include "Qira/Options/SignatureOptions.h"
#include "Qira/Options/WatermarkOptions.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// The element names of an XML text in document order, closing tags left out.
std::vector<std::string> Elements(const std::string& xml)
{
    std::vector<std::string> names;
    // The name must start with a letter, so "<?xml" and closing tags do not match, and the
    // character after it must end the name. "<Text><String/></Text>" gives Text, String.
    const std::regex tag("<([A-Za-z][A-Za-z0-9]*)[ >/]");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// The text of the first element of that name.
std::string Value(const std::string& xml, const std::string& name)
{
    // The text comes back as it stands in the file, with character references left undecoded. The
    // name goes into the pattern unescaped, so it must hold no regex characters.
    std::smatch m;
    if (std::regex_search(xml, m, std::regex("<" + name + ">([^<]*)</" + name + ">"))) return m[1];
    // Both spellings of an empty element, "<Path></Path>" and "<Path/>", give an empty string, so
    // a test need not know which one the writer uses.
    if (std::regex_search(xml, m, std::regex("<" + name + "/>"))) return "";
    // Element text read above can hold no "<", so this answer cannot be mistaken for a real value.
    return "<missing>";
}

// Fixture for the template tests. They share one default file name under the root folder of the
// environment, so each write or save replaces the one before it unless a test passes another name.
class WatermarkTemplateTest : public QiraTest {
protected:
    fs::path File(const char* name = "t.wmkt") const { return env.Root() / name; }
    QString Write(const std::string& body, const char* name = "t.wmkt") const
    {
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // returns a QString does not allow.
        EXPECT_TRUE(WriteFile(File(name), body));
        return Q(File(name));
    }
    // A version 2.0 template with these elements inside "Watermark".
    static std::string Template(const std::string& inside, const std::string& version = "2.0",
                                const std::string& root = "Qira")
    {
        // The inner text goes in unescaped, so the caller supplies its own markup. Version and
        // root can be exchanged to build a template that must be refused.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xml:lang=\"en-CA\"><Watermark><Version>" +
               version + "</Version>" + inside + "</Watermark></" + root + ">";
    }
    // A template that differs from the defaults in every field.
    static WatermarkOptions Changed()
    {
        // The values set here are all within the accepted ranges and unlike the defaults, for
        // example opacity 55 against 20 and angle -30 against 45. A field that a load left alone
        // or failed to restore therefore shows at once.
        WatermarkOptions o;
        o.SetText(QStringLiteral("Copy"));
        o.SetTextAlignment(Qt::AlignRight);
        o.SetLineSpacing(2.5);
        o.SetFontName(QStringLiteral("Serif"));
        o.SetFontSize(30);
        o.SetTextColor(QColor(10, 20, 30));
        o.SetOpacity(55);
        o.SetAngle(-30);
        o.SetMarginRatio(5);
        o.SetAnchor(2);
        return o;
    }
};

TEST_F(WatermarkTemplateTest, SavingTheDefaultsWritesTheElementsInOrder)
{
    WatermarkOptions o;
    ASSERT_TRUE(o.Save(Q(File())));
    const std::string xml = ReadFile(File());
    // Comparing whole lists catches a missing, an additional and a misplaced element alike. A text
    // watermark has the Text group and no Image group.
    EXPECT_EQ(Elements(xml), (std::vector<std::string>{"Qira", "Watermark", "Version", "Text", "String", "Alignment",
                                                         "LineSpacing", "FontName", "FontSize", "Color", "Opacity",
                                                         "AngleDegsCCW", "MarginRatio", "Anchor"}));
    EXPECT_NE(xml.find("xml:lang=\"en-CA\""), std::string::npos);
    // These are the built-in defaults in their written form, and the load tests below fall back to
    // the same numbers. Alignment 4 is the value of Qt::AlignHCenter, and a colour is written as
    // #rrggbb.
    const std::pair<const char*, const char*> values[] = {
        {"Version", "2.0"},   {"String", ""},       {"Alignment", "4"}, {"LineSpacing", "1.15"},
        {"FontName", ""},     {"FontSize", "72"},   {"Color", "#0000ff"}, {"Opacity", "20"},
        {"AngleDegsCCW", "45"}, {"MarginRatio", "10"}, {"Anchor", "4"},
    };
    for (const auto& [name, value] : values) EXPECT_EQ(Value(xml, name), value) << name;

    // The same object now saves as an image over the same file. The Image group takes the place of
    // the Text group, and the four elements from Opacity on are common to both kinds.
    o.SetType(WatermarkOptions::kImage);
    o.SetImagePath(QStringLiteral("/tmp/a b.png"));
    o.SetImageScale(250);
    ASSERT_TRUE(o.Save(Q(File())));
    const std::string image = ReadFile(File());
    EXPECT_EQ(Elements(image), (std::vector<std::string>{"Qira", "Watermark", "Version", "Image", "Path", "Scale",
                                                           "Opacity", "AngleDegsCCW", "MarginRatio", "Anchor"}));
    EXPECT_EQ(Value(image, "Path"), "/tmp/a b.png");
    EXPECT_EQ(Value(image, "Scale"), "250");
}

TEST_F(WatermarkTemplateTest, SaveAndLoadRoundTrip)
{
    const WatermarkOptions saved = Changed();
    ASSERT_TRUE(saved.Save(Q(File())));
    WatermarkOptions loaded;
    // The target starts from the defaults, and the saved values below differ from those, so they
    // can only have come from the file.
    loaded.Load(Q(File()));
    EXPECT_EQ(loaded.GetType(), WatermarkOptions::kText);
    EXPECT_EQ(loaded.GetText(), "Copy");
    EXPECT_EQ(loaded.GetTextAlignment(), int(Qt::AlignRight));
    EXPECT_DOUBLE_EQ(loaded.GetLineSpacing(), 2.5);
    EXPECT_EQ(loaded.GetFontName(), "Serif");
    EXPECT_DOUBLE_EQ(loaded.GetFontSize(), 30);
    EXPECT_EQ(loaded.GetTextColor(), QColor(10, 20, 30));
    EXPECT_EQ(loaded.GetOpacity(), 55);
    EXPECT_EQ(loaded.GetAngle(), -30);
    EXPECT_EQ(loaded.GetMarginRatio(), 5);
    EXPECT_EQ(loaded.GetAnchor(), 2);
}

TEST_F(WatermarkTemplateTest, LoadTakesOnlySaneValues)
{
    struct Case {
        const char* name;
        std::string body;
        // Each case brings its own check, because some files are refused whole while others lose
        // just the bad field.
        std::function<void(const WatermarkOptions&)> check;
    };
    // The reference for a refused file. The lambda below holds it by reference, so it must be
    // declared first and outlive the cases.
    const WatermarkOptions d;
    auto defaults = [&d](const WatermarkOptions& o) {
        EXPECT_EQ(o.GetType(), d.GetType());
        EXPECT_EQ(o.GetText(), d.GetText());
        EXPECT_EQ(o.GetOpacity(), d.GetOpacity());
        EXPECT_EQ(o.GetAnchor(), d.GetAnchor());
        EXPECT_DOUBLE_EQ(o.GetLineSpacing(), d.GetLineSpacing());
        EXPECT_EQ(o.GetTextColor(), d.GetTextColor());
    };
    // The first four files are refused whole: old version, foreign root, no version, cut off.
    // Their opacity of 50 must not get through either. In the others a bad field falls back alone.
    // An anchor of 9 or -1 gives the default 4, but "abc" gives 0, as text that is not a number
    // reads as 0, which is a valid anchor.
    const Case cases[] = {
        {"version 1.0", Template("<Text><String>x</String></Text><Opacity>50</Opacity>", "1.0"), defaults},
        {"foreign root", Template("<Text><String>x</String></Text><Opacity>50</Opacity>", "2.0", "Other"), defaults},
        {"no version", "<Qira><Watermark><Opacity>50</Opacity></Watermark></Qira>", defaults},
        {"not XML", "<Qira><Watermark><Opacity>50", defaults},
        {"alignment 3", Template("<Text><Alignment>3</Alignment></Text>"),
         [](const WatermarkOptions& o) { EXPECT_EQ(o.GetTextAlignment(), 4); }},
        {"alignment 1", Template("<Text><Alignment>1</Alignment></Text>"),
         [](const WatermarkOptions& o) { EXPECT_EQ(o.GetTextAlignment(), 1); }},
        {"anchor 9", Template("<Anchor>9</Anchor>"), [](const WatermarkOptions& o) { EXPECT_EQ(o.GetAnchor(), 4); }},
        {"anchor -1", Template("<Anchor>-1</Anchor>"), [](const WatermarkOptions& o) { EXPECT_EQ(o.GetAnchor(), 4); }},
        {"anchor abc", Template("<Anchor>abc</Anchor>"), [](const WatermarkOptions& o) { EXPECT_EQ(o.GetAnchor(), 0); }},
        {"spacing nan, size 1e9, opacity 250",
         Template("<Text><LineSpacing>nan</LineSpacing><FontSize>1e9</FontSize></Text><Opacity>250</Opacity>"),
         [](const WatermarkOptions& o) {
             // A value outside its range gives the default and not the nearest limit: opacity 250
             // ends as 20, not 100. NaN needs its own care in the loader, as every ordered
             // comparison with it is false.
             EXPECT_DOUBLE_EQ(o.GetLineSpacing(), 1.15);
             EXPECT_DOUBLE_EQ(o.GetFontSize(), 72);
             EXPECT_EQ(o.GetOpacity(), 20);
         }},
        {"out of range and infinite",
         Template("<Image><Scale>1</Scale></Image><Text><LineSpacing>inf</LineSpacing><FontSize>0</FontSize></Text>"
                  "<AngleDegsCCW>181</AngleDegsCCW><MarginRatio>41</MarginRatio>"),
         [](const WatermarkOptions& o) {
             // Angle 181 and margin 41 lie one step past the values that the next case accepts, so
             // together the two cases fix the upper margin limit at 40.
             EXPECT_EQ(o.GetImageScale(), 100);
             EXPECT_DOUBLE_EQ(o.GetLineSpacing(), 1.15);
             EXPECT_DOUBLE_EQ(o.GetFontSize(), 72);
             EXPECT_EQ(o.GetAngle(), 45);
             EXPECT_EQ(o.GetMarginRatio(), 10);
         }},
        {"in range", Template("<AngleDegsCCW>-180</AngleDegsCCW><MarginRatio>40</MarginRatio><Opacity>0</Opacity>"),
         [](const WatermarkOptions& o) {
             // Accepted values are kept unchanged. Opacity 0 is a real setting and must not be
             // taken for a missing one.
             EXPECT_EQ(o.GetAngle(), -180);
             EXPECT_EQ(o.GetMarginRatio(), 40);
             EXPECT_EQ(o.GetOpacity(), 0);
         }},
        {"invalid colour", Template("<Text><Color>#zz0000</Color></Text>"),
         [](const WatermarkOptions& o) { EXPECT_EQ(o.GetTextColor(), QColor(Qt::blue)); }},
        {"half-transparent colour", Template("<Text><Color>#80ff0000</Color></Text>"),
         [](const WatermarkOptions& o) { EXPECT_EQ(o.GetTextColor(), QColor(255, 0, 0)); }},
        {"both kinds", Template("<Image><Path>p.png</Path><Scale>300</Scale></Image><Text><String>t</String></Text>"),
         [](const WatermarkOptions& o) {
             // With both groups present the type ends as text, although the image group comes
             // first in the file. The image fields are still read, so nothing in the template is
             // lost.
             EXPECT_EQ(o.GetType(), WatermarkOptions::kText);
             EXPECT_EQ(o.GetImagePath(), "p.png");
             EXPECT_EQ(o.GetImageScale(), 300);
             EXPECT_EQ(o.GetText(), "t");
         }},
    };
    for (const Case& c : cases) {
        // The cases all write the same file, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        // Earlier values never survive a load of an existing file.
        WatermarkOptions o = Changed();
        // The object holds the changed values before the load, so a default seen afterwards proves
        // a reset and not merely an untouched field.
        o.Load(Write(c.body));
        c.check(o);
    }
}

TEST_F(WatermarkTemplateTest, HugeAndMissingFiles)
{
    std::string huge = Template("<Text><String>");
    huge += std::string(2 << 20, 'x') + "</String></Text><Opacity>50</Opacity></Watermark></Qira>";
    WatermarkOptions o = Changed();
    o.Load(Write(huge));
    EXPECT_EQ(o.GetText(), "");
    EXPECT_EQ(o.GetOpacity(), 20);

    // A missing file and an empty path behave unlike an existing file that is refused: they leave
    // the object as it was. The object is not refilled between the two loads, so anchor 2 at the
    // end covers both.
    o = Changed();
    o.Load(Q(File("missing.wmkt")));
    EXPECT_EQ(o.GetText(), "Copy");
    EXPECT_EQ(o.GetOpacity(), 55);
    o.Load(QString());
    EXPECT_EQ(o.GetAnchor(), 2);
}

TEST_F(WatermarkTemplateTest, FailedSaveKeepsTheOldFile)
{
    ASSERT_TRUE(Changed().Save(Q(File())));
    const std::string before = ReadFile(File());
    WatermarkOptions other;
    // With 400 characters of text the new template is far longer than the 64 bytes allowed below,
    // so the write has to fail.
    other.SetText(QString(400, QLatin1Char('y')));
    {
        // The limit holds for the whole process. The inner scope lifts it again before anything
        // else is written.
        FileSizeLimit limit(64);
        EXPECT_FALSE(other.Save(Q(File())));
    }
    EXPECT_EQ(ReadFile(File()), before);
    // The folder may hold the old file and subfolders but no other file, so a temporary file left
    // by the failed save would show here.
    for (const auto& entry : fs::directory_iterator(env.Root()))
        EXPECT_TRUE(entry.path() == File() || entry.is_directory()) << entry.path();
}

class SigningOptionsFileTest : public QiraTest {
protected:
    void SetUp() override { options = SignatureOptions(); }
    fs::path File() const { return env.Root() / "Options.PDFSigning.Signature.xml"; }
    // Both names contain "Tavro", which the test of the second save searches for to prove that
    // they are gone.
    static CertificateInfo Certificate()
    {
        CertificateInfo c;
        // The id is raw bytes. The file shows it as lowercase hex with two digits a byte, so these
        // two become "01a2".
        c.id = std::string("\x01\xA2", 2);
        c.issuedTo = L"Tavro Signer";
        c.issuedBy = L"Tavro CA";
        return c;
    }
    SignatureOptions options;
};

TEST_F(SigningOptionsFileTest, TypesAndValues)
{
    struct Case {
        int type;
        const char* word;
        const char* issuedTo;
        const char* serial;
    };
    // Types 0 and 1 write the certificate. Type 2 leaves its fields empty although a certificate
    // is set, and 7, which is no known type, is written just like 2.
    const Case cases[] = {{0, "DigSigOnly", "Tavro Signer", "01a2"}, {1, "Both", "Tavro Signer", "01a2"},
                          {2, "None", "", ""},                       {7, "None", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh object for each case, so that nothing set for the previous type can carry over.
        options = SignatureOptions();
        options.SetCertificate(Certificate());
        options.SetSigningType(c.type);
        ASSERT_TRUE(options.Save(Q(File())));
        const std::string xml = ReadFile(File());
        // The list is the same for every type: without a certificate its elements are written
        // empty, not left out.
        EXPECT_EQ(Elements(xml), (std::vector<std::string>{"Qira", "Options", "PDFEditing", "Signing", "Signature",
                                                             "ImagePath", "SigningType", "IssuedTo", "IssuedBy",
                                                             "SerialNo"}));
        EXPECT_EQ(Value(xml, "SigningType"), c.word);
        EXPECT_EQ(Value(xml, "IssuedTo"), c.issuedTo);
        EXPECT_EQ(Value(xml, "SerialNo"), c.serial);
        EXPECT_EQ(Value(xml, "ImagePath"), "");
    }
}

// Certificate names of any script are written as they are.
TEST_F(SigningOptionsFileTest, NamesOfOtherScriptsAreWrittenAsTheyAre)
{
    CertificateInfo c = Certificate();
    // The escapes keep the test independent of the encoding of this source file. Together the two
    // names mix left-to-right and right-to-left scripts with combining marks.
    c.issuedTo = L"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432 \u5f20\u4f1f";
    c.issuedBy = L"\u05d0\u05d1 CA \u0645\u0631\u0643\u0632 \u0915\u0947\u0902\u0926\u094d\u0930";
    options.SetCertificate(c);
    options.SetSigningType(0);
    ASSERT_TRUE(options.Save(Q(File())));
    const std::string xml = ReadFile(File());
    // Value() does not decode references, so equality with the UTF-8 text shows that the letters
    // themselves are in the file, not numeric references to them.
    EXPECT_EQ(Value(xml, "IssuedTo"), QString::fromStdWString(c.issuedTo).toStdString());
    EXPECT_EQ(Value(xml, "IssuedBy"), QString::fromStdWString(c.issuedBy).toStdString());
}

TEST_F(SigningOptionsFileTest, TheSecondSaveReplacesTheFirst)
{
    options.SetCertificate(Certificate());
    options.SetSigningType(0);
    ASSERT_TRUE(options.Save(Q(File())));
    // The certificate stays set and only the type changes, so the empty fields below must follow
    // from the type.
    options.SetSigningType(2);
    ASSERT_TRUE(options.Save(Q(File())));
    const std::string xml = ReadFile(File());
    EXPECT_EQ(Value(xml, "SigningType"), "None");
    EXPECT_EQ(Value(xml, "SerialNo"), "");
    // One search covers issuer and holder, and also any tail of the longer first file that a save
    // in place could leave behind.
    EXPECT_EQ(xml.find("Tavro"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(env.Root()))
        EXPECT_TRUE(entry.path() == File() || entry.is_directory()) << entry.path();
}

}  // namespace
}  // namespace Tavro::Test
