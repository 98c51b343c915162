// Option-file values: number texts in both directions and missing elements.

#include <cmath>
#include <limits>

#include <QTemporaryDir>

#include "Qira/Common/XmlValues.h"
#include "QiraTestUtil.h"
#include "bast/XML.h"

namespace Tavro::Test {
namespace {

namespace QX = Corvane::Qira::XML;
using Corvane::Bast::XML::Doc;

// Builds small documents under a Qira root, either by adding values with AddVar or by parsing
// literal markup, then checks what GetVar returns and what it leaves in its output argument. Two
// kinds of false are kept apart: a missing element leaves the output as it was, while an element
// whose text is no valid number sets it to 0. Every test makes its own Doc objects, so nothing
// passes from one test to the next.
TEST(XmlValues, WritesNumbersInTheirShortForm)
{
    // The expected texts keep six significant digits, so writing a double can lose precision:
    // 1234567 is stored as 1.23457e+06 and would read back as 1234570.
    struct {
        double value;
        const char* text;
    } doubles[] = {{1.5, "1.5"}, {2, "2"}, {1.2133333, "1.21333"}, {1234567, "1.23457e+06"},
                   {0.1, "0.1"}, {1e-7, "1e-07"}, {-0.5, "-0.5"}};
    for (const auto& c : doubles) {
        Doc doc(L"Qira", "");
        auto root = doc.GetRootNode();
        QX::AddVar(root, QStringLiteral("v"), c.value);
        EXPECT_EQ(root.Get(L"v").GetValue(), Corvane::Bast::U8ToU16(c.text)) << c.value;
    }
    Doc doc(L"Qira", "");
    auto root = doc.GetRootNode();
    QX::AddVar(root, QStringLiteral("i"), -12);
    EXPECT_EQ(root.Get(L"i").GetValue(), L"-12");
}

TEST(XmlValues, ReadsNumbersAndRefusesMalformedOnes)
{
    // The words nan and inf are refused although the C library's strtod accepts them, so a double
    // read this way is finite.
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"1e3", true, 1000}, {"2.5", true, 2.5}, {"x", false, 0}, {"", false, 0},
                 {"nan", false, 0},   {"inf", false, 0},  {"-inf", false, 0}, {"1e9", true, 1e9}};
    for (const auto& c : cases) {
        Doc doc(std::string("<Qira><v>") + c.text + "</v></Qira>");
        // 99 is in none of the rows, so a refused text must be seen to overwrite the output with
        // 0.
        double v = 99;
        EXPECT_EQ(QX::GetVar(doc.GetRootNode(), QStringLiteral("v"), v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // The whole text must be a number: 12abc gives false and 0, not the leading 12.
    struct {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"12", true, 12}, {"-3", true, -3}, {"12abc", false, 0}, {"", false, 0}};
    for (const auto& c : ints) {
        Doc doc(std::string("<Qira><v>") + c.text + "</v></Qira>");
        int v = 99;
        EXPECT_EQ(QX::GetVar(doc.GetRootNode(), QStringLiteral("v"), v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(XmlValues, MissingElementKeepsTheOutputAndFirstElementWins)
{
    Doc doc(L"Qira", "");
    auto root = doc.GetRootNode();
    // AddVar appends a second element of the same name; if it replaced the first, the read below
    // would give "two".
    QX::AddVar(root, QStringLiteral("s"), QStringLiteral("one"));
    QX::AddVar(root, QStringLiteral("s"), QStringLiteral("two"));
    QString s;
    EXPECT_TRUE(QX::GetVar(root, QStringLiteral("s"), s));
    EXPECT_EQ(s, QStringLiteral("one"));
    int i = 7;
    EXPECT_FALSE(QX::GetVar(root, QStringLiteral("absent"), i));
    EXPECT_EQ(i, 7);
    // An element without text is there: an empty string.
    Doc empty(std::string("<Qira><e/></Qira>"));
    // The preset text shows that reading an empty element does write to the output.
    QString text = QStringLiteral("preset");
    EXPECT_TRUE(QX::GetVar(empty.GetRootNode(), QStringLiteral("e"), text));
    EXPECT_TRUE(text.isEmpty());
}

// Texts of every script, and a character beyond the 16-bit plane, come back
// as written, through the file's bytes too.
TEST(XmlValues, TextsOfOtherScriptsComeBackAsWritten)
{
    const QString texts[] = {QStringLiteral(u"Пример"), QStringLiteral(u"Ελληνικά"), QStringLiteral(u"مرحبا"),
                             QStringLiteral(u"שלום"),   QStringLiteral(u"中文テキスト"), QStringLiteral(u"हिन्दी"),
                             QString::fromUcs4(U"\U0001F600 a<b&c")};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& text : texts) {
        Doc doc(L"Qira", "");
        auto root = doc.GetRootNode();
        QX::AddVar(root, QStringLiteral(u"Имя"), text);
        const std::wstring path = (dir.path() + QStringLiteral("/v.xml")).toStdWString();
        doc.Save(path);
        // A wide string alone is a path to load, while the narrow strings in the other tests are
        // parsed as markup.
        Doc again(path);
        QString read;
        EXPECT_TRUE(QX::GetVar(again.GetRootNode(), QStringLiteral(u"Имя"), read)) << text.toStdString();
        EXPECT_EQ(read, text) << text.toStdString();
    }
}

TEST(XmlValues, EmptyNameIsAWrongParameter)
{
    Doc doc(L"Qira", "");
    auto root = doc.GetRootNode();
    const auto e = ErrorOf([&] { QX::AddVar(root, QString(), 1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->LastCode(), "Qira::ERR_WRONG_PARAM");
    int v = 0;
    // An empty name throws on reading too, instead of returning false as an absent element does.
    const auto g = ErrorOf([&] { QX::GetVar(root, QString(), v); });
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->back().function, "Corvane::Qira::XML::GetVar");
}

}  // namespace
}  // namespace Tavro::Test
