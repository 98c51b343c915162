/*
 * Tests an XML document class by loading text and files, walking and changing nodes, saving to a
 * temporary folder and reading back what was written. The constructor arguments decide what
 * happens: a narrow string is parsed as XML text, a single wide string is the path of a file to
 * load, and a wide string with a language makes a new document with that root name. Nodes keep
 * their tree alive independently of the document object. Failures arrive as Bast errors, which
 * Catch hands back as a list and CodeOf as a code.
 */
#include "bast/XML.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bast/Error.h"
#include "tests/TestUtil.h"

namespace Bast = Corvane::Bast;
namespace XML = Corvane::Bast::XML;
namespace fs = std::filesystem;

namespace {

using Tavro::Test::Catch;
using Tavro::Test::CodeOf;
using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;

// A new fixture object is made for each test, so the files of one test do not appear in the
// Entries of another.
class XmlTest : public ::testing::Test {
protected:
    // Must stay declared before dir, whose initializer reads it: members are initialized in the
    // order of their declaration.
    Tavro::Test::TempDir tmp{"xmltest"};
    fs::path dir = tmp.Path();

    std::wstring Path(const std::string& name) const { return (dir / name).wstring(); }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to make them
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(XmlTest, NewDocumentSavesDeclarationAndLanguageWithCrLf)
{
    // Looks at each LF in turn and demands a CR right before it; the test for i > 0 keeps the
    // index valid when the file begins with a LF.
    auto expectCrLf = [](const std::string& bytes) {
        for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i << " in " << bytes;
    };
    XML::Doc doc(L"Options", "en");
    EXPECT_EQ(doc.GetRootNode().GetName(), L"Options");
    doc.Save(Path("Options.UI.xml"));
    const std::string bytes = ReadFile(dir / "Options.UI.xml");
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("<Options xml:lang=\"en\"/>"), std::string::npos) << bytes;
    expectCrLf(bytes);

    // Line ends inside values and whitespace kept from a loaded file come out as
    // CR LF too, read back as LF, and a load-save cycle does not change the file.
    XML::Node group = doc.GetRootNode().Add(L"Group");
    // The LF is written as CR LF, and an XML parser turns CR LF back into LF, so the value
    // survives although the bytes differ.
    group.Add(L"Text").SetValue(L"line 1\nline 2");
    group.Add(L"Zoom").SetValue(L"100");
    doc.Save(Path("Options.UI.xml"));
    const std::string first = ReadFile(dir / "Options.UI.xml");
    expectCrLf(first);
    XML::Doc again(Path("Options.UI.xml"));
    EXPECT_EQ(again.GetRootNode().Get(L"Group").Get(L"Text").GetValue(), L"line 1\nline 2");
    // A CR of a value is kept, alone or before a LF.
    for (const std::wstring value : {L"a\rb", L"a\r\nb", L"\r", L"x\r\r\ny\n"}) {
        // A parser reads a raw CR, alone or with a LF, as one LF, so a CR that belongs to the
        // value has to be stored in another way to come back. The LF of the value still needs its
        // own CR in the file.
        XML::Doc withCr(L"Options", "");
        withCr.GetRootNode().Add(L"Text").SetValue(value);
        withCr.Save(Path("cr.xml"));
        expectCrLf(ReadFile(dir / "cr.xml"));
        EXPECT_EQ(XML::Doc(Path("cr.xml")).GetRootNode().Get(L"Text").GetValue(), value);
    }
    // Saves the tree that was read from the file, which also holds the white space between the
    // elements; if that were added again, the file would grow with each cycle.
    again.Save(Path("Options.UI.xml"));
    EXPECT_EQ(ReadFile(dir / "Options.UI.xml"), first);

    // An empty language leaves the attribute out altogether rather than writing an empty one.
    XML::Doc plain(L"Root", "");
    plain.Save(Path("plain.xml"));
    EXPECT_EQ(ReadFile(dir / "plain.xml").find("xml:lang"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat((dir / "Options.UI.xml").c_str(), &st), 0);
    // The mode also holds the file type, so it is masked down to the permission bits: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(XmlTest, OptionsRoundTripKeepsNonAsciiTextAsUtf8)
{
    // Mixes characters of two, three and four UTF-8 bytes with the markup characters that must be
    // escaped on saving.
    const std::wstring value = L"Gr\u00fc\u00dfe \u20ac \U0001D11E <&> \"q\"";
    {
        XML::Doc doc(L"Options", "en");
        XML::Node root = doc.GetRootNode();
        root.Add(L"Zoom").SetValue(L"125");
        root.Add(L"T\u00eftel").SetValue(value);
        // Left without a value, to show below that an element without text reads as an empty
        // string and not as an error.
        root.Add(L"Empty");
        doc.Save(Path("o.xml"));
    }
    // The literal is split before the "e" because that letter is a hex digit and would be taken
    // into the escape.
    EXPECT_NE(ReadFile(dir / "o.xml").find("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e"), std::string::npos);

    XML::Doc doc(Path("o.xml"));
    XML::Node root = doc.GetRootNode();
    EXPECT_EQ(root.Get(L"Zoom").GetValue(), L"125");
    EXPECT_EQ(root.Get(L"T\u00eftel").GetValue(), value);
    EXPECT_EQ(root.Get(L"Empty").GetValue(), L"");
}

// Element names and values in other scripts are stored as UTF-8 and come
// back unchanged, marks and characters beyond 16 bits included.
TEST_F(XmlTest, NamesAndValuesInOtherScriptsRoundTrip)
{
    const std::vector<std::wstring> names = {
        L"\u041F\u0440\u0438\u0432\u0435\u0442",     // Cyrillic
        L"\u0393\u03B5\u03B9\u03AC",                 // Greek
        L"\u0645\u0631\u062D\u0628\u0627",           // Arabic
        L"\u05E9\u05DC\u05D5\u05DD",                 // Hebrew
        L"\u4F60\u597D\u6F22\u5B57",               // CJK
        L"\u0928\u092E\u0938\u094D\u0924\u0947",     // Devanagari, with a virama and a vowel sign
    };
    auto valueOf = [](const std::wstring& name) { return name + L" \u2013 \u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0435 \u503C \U00020BB7"; };
    {
        XML::Doc doc(L"Options", "ru");
        XML::Node root = doc.GetRootNode();
        // The name itself is part of the value, so a value that came back under the wrong element
        // would be noticed.
        for (const std::wstring& name : names) root.Add(name).SetValue(valueOf(name));
        doc.Save(Path("scripts.xml"));
    }
    // Raw UTF-8 in the file, not character references.
    const std::string bytes = ReadFile(dir / "scripts.xml");
    EXPECT_NE(bytes.find("<\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82>"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("&#"), std::string::npos) << bytes;

    XML::Doc doc(Path("scripts.xml"));
    XML::Node root = doc.GetRootNode();
    std::vector<XML::Node> all;
    // An empty name matches all direct children, and they come in document order, which the
    // comparison by index below relies on.
    root.Enumerate(all, L"");
    ASSERT_EQ(all.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(all[i].GetName(), names[i]);
        EXPECT_EQ(root.Get(names[i]).GetValue(), valueOf(names[i]));
    }
}

TEST_F(XmlTest, GetValueTakesTheFirstTextChildOnly)
{
    XML::Doc doc(std::string("<r>"
                             "<none/>"
                             "<ws>\n  <child/></ws>"
                             "<split>one<!--c-->two</split>"
                             "<cdata><![CDATA[hidden]]>shown</cdata>"
                             "<commented><!--c--><?pi x?>text</commented>"
                             "<entity>a&amp;b&#x20AC;</entity>"
                             "</r>"));
    XML::Node root = doc.GetRootNode();
    EXPECT_EQ(root.Get(L"none").GetValue(), L"");
    // White space in front of a child element is text like any other and is not trimmed.
    EXPECT_EQ(root.Get(L"ws").GetValue(), L"\n  ");
    // The comment ends the first piece of text, and the second piece is not joined to it.
    EXPECT_EQ(root.Get(L"split").GetValue(), L"one");
    // A CDATA section does not count as text here: it is passed over and the plain text after it
    // is taken.
    EXPECT_EQ(root.Get(L"cdata").GetValue(), L"shown");
    EXPECT_EQ(root.Get(L"commented").GetValue(), L"text");
    // References do not split the text: the escaped ampersand, the numeric reference and the
    // letters around them come back as one value.
    EXPECT_EQ(root.Get(L"entity").GetValue(), L"a&b\u20ac");
}

TEST_F(XmlTest, SetValueReplacesTheFirstTextChildAndLeavesElementsAlone)
{
    XML::Doc doc(std::string("<r><a/><b>old<c/></b></r>"));
    XML::Node root = doc.GetRootNode();
    XML::Node a = root.Get(L"a");
    a.SetValue(L"first");
    // If this added a second text instead of replacing the first, reading would still give
    // "first", and the file would contain both.
    a.SetValue(L"second");
    EXPECT_EQ(a.GetValue(), L"second");
    // The text and the element c are both children of b; only the text may change.
    root.Get(L"b").SetValue(L"new");
    EXPECT_TRUE(root.Get(L"b").Has(L"c"));

    doc.Save(Path("v.xml"));
    const std::string bytes = ReadFile(dir / "v.xml");
    EXPECT_EQ(bytes.find("first"), std::string::npos);
    EXPECT_EQ(bytes.find("old"), std::string::npos);
    EXPECT_NE(bytes.find("second"), std::string::npos);

    // Values XML cannot carry would make the saved file unreadable.
    for (const std::wstring& bad : {std::wstring(L"a\x01" L"b"), std::wstring(1, L'\0'), std::wstring(L"\xFFFE")})
        EXPECT_EQ(CodeOf([&] { a.SetValue(bad); }), "Bast::wrongParam");
    // A refused value is checked before the node is touched, so the previous one is still there.
    EXPECT_EQ(a.GetValue(), L"second");
}

TEST_F(XmlTest, LookupsAreOneLevelExactAndAddNeverMerges)
{
    XML::Doc doc(L"Root", "");
    XML::Node root = doc.GetRootNode();
    XML::Node first = root.Add(L"Item");
    first.SetValue(L"1");
    root.Add(L"Other");
    // Add makes a second element of the same name; it does not reuse the first, as the counts
    // below confirm.
    root.Add(L"Item").SetValue(L"2");
    first.Add(L"Deep");

    // Of two elements with the same name, Get gives the first in document order.
    EXPECT_EQ(root.Get(L"Item").GetValue(), L"1");
    std::vector<XML::Node> items{root};  // cleared first
    root.Enumerate(items, L"Item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].GetValue(), L"2");
    // Here an empty name selects all three children, whereas Has, Get and Add refuse it further
    // down.
    root.Enumerate(items, L"");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].GetName(), L"Other");

    EXPECT_TRUE(root.Has(L"Item"));
    EXPECT_FALSE(root.Has(L"item"));
    EXPECT_FALSE(root.Has(L"Deep"));  // grandchildren are not looked at

    const Bast::Errors missing = Catch([&] { root.Get(L"item"); });
    // Must stop the test on failure, since the next lines index into the list.
    ASSERT_EQ(missing.LastCode(), "Bast::itemNotFound");
    EXPECT_EQ(missing[0].Data1, L"item");
    EXPECT_STREQ(missing[0].function, "Corvane::Bast::XML::Node::Get");

    EXPECT_EQ(CodeOf([&] { root.Has(L""); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([&] { root.Get(L""); }), "Bast::wrongParam");
    EXPECT_EQ(CodeOf([&] { root.Add(L""); }), "Bast::wrongParam");
    // Names that would break the markup on the next load.
    for (const wchar_t* bad : {L"two words", L"1st", L"a<b", L"a&b", L"x/"})
        EXPECT_EQ(CodeOf([&] { root.Add(bad); }), "Bast::wrongParam") << bad;
    EXPECT_EQ(CodeOf([] { XML::Doc(L"bad name", "en"); }), "Bast::wrongParam");
    // Names that XML 1.0 allows but the parser does not read back (an
    // ideograph of an extension block, a character beyond 16 bits, Glagolitic,
    // a Tibetan sign, a presentation form): refused rather than saved into a
    // file that could not be loaded again.
    for (const wchar_t* bad : {L"\u3400x", L"\u4F60\U00020BB7", L"\u2C00", L"\u0F00", L"\uFDF0"}) {
        EXPECT_EQ(CodeOf([&] { root.Add(bad); }), "Bast::wrongParam");
        EXPECT_EQ(CodeOf([&] { XML::Doc d(bad, "en"); }), "Bast::wrongParam");
    }
    // The refused additions must leave nothing behind in the tree, so the document can still be
    // saved and loaded.
    doc.Save(Path("names.xml"));
    EXPECT_NO_THROW(XML::Doc(Path("names.xml")));
    EXPECT_EQ(CodeOf([] { XML::Doc(L"", "en"); }), "Bast::wrongParam");
}

TEST_F(XmlTest, PrefixedNamesIncludeThePrefix)
{
    XML::Doc doc(std::string("<p:root xmlns:p=\"urn:x\"><p:item>v</p:item><item>w</item></p:root>"));
    XML::Node root = doc.GetRootNode();
    EXPECT_EQ(root.GetName(), L"p:root");
    // The lookup compares the name as written, prefix included, so p:item and item are two
    // different names.
    EXPECT_EQ(root.Get(L"p:item").GetValue(), L"v");
    EXPECT_EQ(root.Get(L"item").GetValue(), L"w");

    // A prefix is added only where it is declared: the file is read with
    // namespaces, and an undeclared prefix would make it unreadable.
    root.Add(L"p:added").SetValue(L"x");
    // The prefix xml is bound by the standard and needs no declaration in the document.
    root.Add(L"xml:space");
    // In order: an undeclared prefix, the reserved xmlns, an empty prefix, an empty local name,
    // and a second colon.
    for (const wchar_t* bad : {L"q:item", L"xmlns:item", L":item", L"p:", L"p:a:b"})
        EXPECT_EQ(CodeOf([&] { root.Add(bad); }), "Bast::wrongParam") << bad;
    doc.Save(Path("prefixed.xml"));
    EXPECT_EQ(XML::Doc(Path("prefixed.xml")).GetRootNode().Get(L"p:added").GetValue(), L"x");
    XML::Doc plain(L"Options", "en");
    // Unlike p:added above, this fails because a new document declares no prefix p.
    EXPECT_EQ(CodeOf([&] { plain.GetRootNode().Add(L"p:item"); }), "Bast::wrongParam");
}

TEST_F(XmlTest, NodesKeepTheirDocumentAlive)
{
    std::vector<XML::Node> kept;
    {
        XML::Doc doc(std::string("<r><a>1</a></r>"));
        kept.push_back(doc.GetRootNode().Get(L"a"));
        doc.Load(std::string("<s/>"));  // the old tree lives on through the node
        EXPECT_EQ(doc.GetRootNode().GetName(), L"s");
    }
    // By now the tree has been replaced by a second Load and the document destroyed, so the node
    // alone holds what it reads and writes.
    EXPECT_EQ(kept[0].GetValue(), L"1");
    kept[0].SetValue(L"2");
    EXPECT_EQ(kept[0].GetValue(), L"2");
}

TEST_F(XmlTest, EmptyHoldersAndNodesAreRefused)
{
    // An empty holder raises when it is used rather than giving out a null pointer.
    const Bast::Errors e = Catch([] { XML::DocumentPtr empty; (void)empty.operator->(); });
    ASSERT_EQ(e.LastCode(), "Bast::inconsistency");
    EXPECT_STREQ(e[0].function, "Corvane::Bast::XML::PocoAutoPtr<class Poco::XML::Document>::operator ->");

    EXPECT_EQ(CodeOf([] { XML::Node(XML::DocumentPtr(), nullptr); }), "Bast::wrongParam");

    XML::Doc doc(std::string("<r/>"));
    XML::Doc moved(std::move(doc));
    EXPECT_EQ(moved.GetRootNode().GetName(), L"r");
    // Moving leaves the source with an empty holder, so its use ends in the same error as above
    // instead of undefined behaviour.
    EXPECT_EQ(CodeOf([&] { doc.GetRootNode(); }), "Bast::inconsistency");  // NOLINT: use after move
}

TEST_F(XmlTest, RootIsTheFirstElementAfterProlog)
{
    // The declaration, white space, a comment, an instruction and the document type all precede
    // the root and must be skipped.
    XML::Doc doc(std::string("<?xml version=\"1.0\"?>\n<!-- c --><?pi?><!DOCTYPE top><top/>"));
    EXPECT_EQ(doc.GetRootNode().GetName(), L"top");
}

// Damaged or hostile text gives a Bast error, never a crash, a hang or a read of another file.
TEST_F(XmlTest, DamagedAndHostileTextIsRefusedCleanly)
{
    const std::string secretPath = (dir / "secret.txt").string();
    WriteFile(dir / "secret.txt", "TOPSECRET");
    // Each entity refers to the one below it ten times.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a0 \"hahahahahahahahahahaha\">";
    // Each level multiplies by ten, so a11 would expand to 10^11 copies of a0: the text is small,
    // but no machine could hold the result.
    for (int i = 1; i < 12; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><l>&a11;</l>";

    std::string deep;
    // Deep enough that recursing once per level could use up the stack. The elements are also left
    // open, so the text is malformed whatever the depth.
    for (int i = 0; i < 200000; ++i) deep += "<a>";

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"syntax", "<r><a></r>"},
        {"not xml", "just text"},
        {"bad utf-8", "<r>\xff\xfe</r>"},
        {"unbound prefix", "<p:r/>"},
        {"undefined entity", "<r>&nope;</r>"},
        {"two roots", "<a/><b/>"},
        {"truncated", "<r><a>text"},
        {"nul byte", std::string("<r>\0</r>", 8)},
        {"entity expansion", laughs},
        {"deep nesting", deep},
    };
    for (const auto& [name, text] : cases) {
        // The name and text are structured bindings, which a C++17 lambda cannot capture directly,
        // so the capture makes a reference of its own.
        const Bast::Errors e = Catch([&text = text] { XML::Doc doc(text); });
        EXPECT_EQ(e.LastCode(), "Bast::wrongFormat") << name;
        // The check above does not stop the test, so a case that was wrongly accepted must not
        // lead to indexing an empty list.
        if (!e.empty()) {
            EXPECT_STREQ(e[0].function, "Corvane::Bast::XML::Doc::Load") << name;
            EXPECT_FALSE(e[0].Data1.empty()) << name;  // the parser's message
        }
    }
    // Braces are needed: with parentheses around std::string() the line would declare a function
    // and construct nothing.
    EXPECT_EQ(CodeOf([] { XML::Doc doc{std::string()}; }), "Bast::wrongParam");

    // External entities and DTDs are never fetched: either refused or left unexpanded.
    const std::vector<std::string> external = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretPath + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secretPath + "\"> %p;]><r>x</r>",
        "<!DOCTYPE r SYSTEM \"file://" + secretPath + "\"><r>x</r>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/x.dtd\"><r>x</r>",
    };
    for (const std::string& text : external) {
        try {
            XML::Doc doc(text);
            // The value alone is not enough to look at, because fetched text could sit elsewhere
            // in the tree; the saved file shows all of it.
            doc.Save(Path("ext.xml"));
            EXPECT_EQ(ReadFile(dir / "ext.xml").find("TOPSECRET"), std::string::npos) << text;
            EXPECT_EQ(doc.GetRootNode().GetValue().find(L"TOPSECRET"), std::wstring::npos) << text;
        } catch (const Bast::Errors& e) {
            // A refusal is as good as a load without the marker, but it must be reported as a
            // wrong format.
            EXPECT_EQ(e.LastCode(), "Bast::wrongFormat") << text;
        }
    }
}

TEST_F(XmlTest, LoadingFilesReportsClearErrors)
{
    EXPECT_EQ(CodeOf([] { XML::Doc doc{std::wstring()}; }), "Bast::wrongParam");
    const Bast::Errors missing = Catch([&] { XML::Doc doc(Path("missing.xml")); });
    ASSERT_EQ(missing.LastCode(), "Bast::wrongParam");
    // For a file that cannot be found, the path is in Data1. When a file was read but does not
    // parse, the path is in Data2, as the broken file below shows.
    EXPECT_EQ(missing[0].Data1, Path("missing.xml"));
    EXPECT_EQ(CodeOf([&] { XML::Doc doc(Path("missing/sub.xml")); }), "Bast::wrongParam");

    fs::create_directory(dir / "folder");
    const Bast::Errors folder = Catch([&] { XML::Doc doc(Path("folder")); });
    // A folder gets the system's own error with its number and name, not one of the Bast codes.
    EXPECT_EQ(folder.LastCode(), "STD::21:EISDIR");

    WriteFile(dir / "empty.xml", "");
    // An empty file is a wrong format, whereas an empty string passed as text is a wrong
    // parameter.
    EXPECT_EQ(CodeOf([&] { XML::Doc doc(Path("empty.xml")); }), "Bast::wrongFormat");

    WriteFile(dir / "broken.xml", "<Options><Zoom>1</Options>");
    const Bast::Errors broken = Catch([&] { XML::Doc doc(Path("broken.xml")); });
    ASSERT_EQ(broken.LastCode(), "Bast::wrongFormat");
    EXPECT_EQ(broken[0].Data2, Path("broken.xml"));

    // Opening a pipe for reading normally waits for a writer, and there is none here, so loading
    // has to refuse it without blocking or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(CodeOf([&] { XML::Doc doc(Path("fifo")); }), "Bast::wrongParam");
}

TEST_F(XmlTest, SaveReplacesAnExistingFileWholeAndLeavesNoTemporaryFile)
{
    WriteFile(dir / "o.xml", "<Old/>");
    XML::Doc doc(L"New", "en");
    doc.Save(Path("o.xml"));
    EXPECT_EQ(XML::Doc(Path("o.xml")).GetRootNode().GetName(), L"New");
    // The saved file is the sole entry, so whatever was written on the way has been renamed or
    // removed.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"o.xml"}));

    EXPECT_EQ(CodeOf([&] { doc.Save(std::wstring()); }), "Bast::wrongParam");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(CodeOf([&] { doc.Save(Path("folder")); }), "Bast::wrongParam");
    // The refused save must not have replaced or removed the folder that bears the target's name.
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // A missing parent folder is not created; the system's error is passed on.
    EXPECT_EQ(CodeOf([&] { doc.Save(Path("nowhere/o.xml")); }), "STD::2:ENOENT");
}

TEST_F(XmlTest, FailedSaveKeepsTheOldFile)
{
    const std::string old = "<Options><Zoom>100</Zoom></Options>";
    WriteFile(dir / "o.xml", old);
    XML::Doc doc(L"Options", "en");
    XML::Node root = doc.GetRootNode();
    // 200 values of 37 characters come to 7400 bytes without the markup, well over the limit of
    // 1024 set below.
    for (int i = 0; i < 200; ++i) root.Add(L"Item").SetValue(L"a value long enough to pass the limit");

    // Make every write beyond 1 KiB fail (works for root too).
    struct sigaction ignore {}, previous {};
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write fail with an error that the code under test can handle.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Catch keeps the error from leaving the test here, so the limit and the signal handling are
    // restored before a check can return early.
    const Bast::Errors e = Catch([&] { doc.Save(Path("o.xml")); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    ASSERT_FALSE(e.empty());
    EXPECT_STREQ(e[0].function, "Corvane::Bast::FileReplaceContent");
    EXPECT_EQ(e[0].code, "Bast::fileSystem");
    // The old content is intact to the last byte, so the failed write did not go to the file
    // itself.
    EXPECT_EQ(ReadFile(dir / "o.xml"), old);
    // The partly written file is gone too, although the save ended in an error.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"o.xml"}));
}

}  // namespace
