// Office automation: the stand-in refuses every call, the writers' automation
// modes fail with it, and a recording driver sees the calls of the tab-stop,
// paragraph-format and text-run routines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/Options.h"
#include "morx/layout/TextToken.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/Automation.h"
#include "morx/writers/DocumentConversion.h"
#include "tools/ReplayDrawer.h"

namespace automation_test {

namespace Morx = Corvane::Morx;
using Tavro::Test::CodeOf;

// Renders one argument as a type tag and its value; the expected strings in the tests below are
// written in this form. %g drops trailing zeros, so a real 10.0 prints as "r8:10" and 14.5 as
// "r8:14.5". A type without a case here, such as a dispatch value, prints as "?".
std::string Value(const Morx::AutomationValue& v)
{
    char buf[64];
    switch (v.type) {
    case Morx::VariantType::i4: return "i4:" + std::to_string(v.integer);
    case Morx::VariantType::r4: std::snprintf(buf, sizeof buf, "r4:%g", v.real); return buf;
    case Morx::VariantType::r8: std::snprintf(buf, sizeof buf, "r8:%g", v.real); return buf;
    case Morx::VariantType::bstr: return "s:" + Corvane::Bast::U16ToU8(v.text);
    default: return "?";
    }
}

// Every call of every object it hands out, as "OBJECT KIND ID ARGS" with
// the objects named by the path of calls that made them. Answers come from
// answer (objects for dispatch results are made here).
struct Log {
    // One list for a whole family of objects, so it keeps the order of calls across objects as
    // well as within one.
    std::vector<std::string> calls;
    // May stay unset: the driver then returns a default value. It is not asked when the caller
    // wants an object back.
    std::function<Morx::AutomationValue(const std::string& object, std::int32_t id, Morx::InvokeKind kind,
                                        const std::vector<Morx::AutomationValue>& args)>
        answer;
    // Member names that GetIDsOfNames can resolve, with their ids; a name missing here counts as
    // unknown.
    std::map<std::wstring, std::int32_t> names;
    // The calls on one object of the given kind.
    std::vector<std::string> On(const std::string& object, const std::string& kind) const
    {
        std::vector<std::string> out;
        // The space after the object's name keeps its children out: "ppt call " is no prefix of
        // "ppt/2013 call 9". The head is cut off the results, so "shapes call 19 i4:1" is returned
        // as "19 i4:1".
        const std::string head = object + " " + kind + " ";
        for (const std::string& c : calls)
            if (c.rfind(head, 0) == 0) out.push_back(c.substr(head.size()));
        return out;
    }
};

// Driver that writes each Invoke to the shared log under its own path name. Objects it creates get
// the same log and a longer path, so a chain of calls can be checked from the log alone. The path
// holds member ids but no arguments: two items fetched through the same member share one name.
class RecordingDriver final : public Morx::DispatchDriver {
public:
    RecordingDriver(std::shared_ptr<Log> log, std::string name) : log(std::move(log)), name(std::move(name)) {}
    std::int32_t GetIDsOfNames(const std::wstring& member, std::int32_t& id) override
    {
        const auto found = log->names.find(member);
        // An unknown name leaves id as it was and, like a successful lookup, adds nothing to the
        // log.
        if (found == log->names.end()) return Morx::automationUnknownName;
        id = found->second;
        return Morx::automationOk;
    }
    Morx::AutomationValue Invoke(std::int32_t id, Morx::InvokeKind kind, Morx::VariantType result,
                                 const std::vector<Morx::AutomationValue>& args) override
    {
        // Whatever is neither a method call nor a property read is logged as "put".
        const char* k = kind == Morx::InvokeKind::method ? "call" : kind == Morx::InvokeKind::propertyGet ? "get" : "put";
        std::string line = name + " " + k + " " + std::to_string(id);
        for (const auto& a : args) line += " " + Value(a);
        // Logged before the answer is asked for, so a call whose answer throws is still on record;
        // the test of the failing put relies on this.
        log->calls.push_back(line);
        if (result == Morx::VariantType::dispatch) {
            Morx::AutomationValue v;
            v.type = Morx::VariantType::dispatch;
            // A call of 19 on "shapes" yields "shapes/19", and reading 121 on that yields
            // "shapes/19/121".
            v.object = std::make_shared<RecordingDriver>(log, name + "/" + std::to_string(id));
            return v;
        }
        return log->answer ? log->answer(name, id, kind, args) : Morx::AutomationValue();
    }

private:
    std::shared_ptr<Log> log;
    std::string name;
};

// Wraps a recording driver as the root of a path; name is the first part of the object names in
// the log.
Morx::OfficeAutomationWrapper Recorded(const std::shared_ptr<Log>& log, const std::string& name)
{
    return Morx::OfficeAutomationWrapper(std::make_shared<RecordingDriver>(log, name));
}

// Builds a token 100 wide (72 to 172) and 12 high (88 to 100), with characters 6 apart from x =
// 72. ids gives the font of each character and must be at least as long as text, since it is
// indexed by the same i.
std::unique_ptr<Morx::TextToken> Token(const std::wstring& text, const std::vector<int>& ids)
{
    auto t = std::make_unique<Morx::TextToken>(72, 172, 100, 88, false);
    for (std::size_t i = 0; i < text.size(); ++i) t->AddCharBack(text[i], ids[i], float(72 + 6 * i), {}, false);
    t->fontSize = 12;
    t->fontScale = 1.0;
    t->use = true;
    t->excluded = false;
    return t;
}

TEST(MorxAutomation, TheStandInRefusesEveryCall)
{
    Morx::UnavailableDispatchDriver driver;
    // A value other than zero, so that the check below can tell an untouched id from one that was
    // cleared.
    std::int32_t id = 7;
    EXPECT_EQ(driver.GetIDsOfNames(L"SpaceBefore", id), Morx::automationUnknownName);
    EXPECT_EQ(id, 7);
    // Setting by name reports the refusal as a return code, whereas the wrapper calls further down
    // throw.
    EXPECT_EQ(Morx::SetDispatchProperty(&driver, L"SpaceBefore", Morx::AutomationValue::I4(0)),
              Morx::automationUnknownName);
    const Morx::OfficeAutomationWrapper object(std::make_shared<Morx::UnavailableDispatchDriver>());
    EXPECT_EQ(CodeOf([&] { object.Get3(); }), "Morx::operationNotAvailable");
    EXPECT_EQ(CodeOf([&] { object.Put2009Zero(); }), "Morx::operationNotAvailable");
    EXPECT_EQ(CodeOf([&] { Morx::OfficeAutomationWrapper().Call4(); }), "Morx::operationNotAvailable");
}

TEST(MorxAutomation, PublicationAndPresentationOutputFail)
{
    Morx::Options options;
    auto fonts = std::make_shared<Morx::FontTrackers>();
    auto item = Token(L"word", {0, 0, 0, 0});
    item->groupId = 0;
    const auto standIn = [] { return Morx::OfficeAutomationWrapper(std::make_shared<Morx::UnavailableDispatchDriver>()); };
    // Mode 0 asks for publication output and mode 1 for presentation output. Both data holders are
    // filled in either mode, so the failure comes from the refusing objects and not from an absent
    // holder.
    for (const int mode : {0, 1}) {
        Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
        writer.lastPlainItemY = 0;
        writer.pubData = std::make_shared<Morx::PDF2Document::MSPubData>();
        writer.pptData = std::make_shared<Morx::PDF2Document::MSPPTData>();
        writer.pubData->shapes = standIn();
        writer.pptData->shapes = standIn();
        const int publication = mode == 0 ? 2 : 0, presentation = mode == 1 ? 2 : 0;
        EXPECT_EQ(CodeOf([&] { writer.WritePositionedText(item.get(), false, publication, presentation, false); }),
                  "Morx::operationNotAvailable")
            << mode;
        // Without any objects as well.
        writer.pubData.reset();
        writer.pptData.reset();
        EXPECT_EQ(CodeOf([&] { writer.WritePositionedText(item.get(), false, publication, presentation, false); }),
                  "Morx::operationNotAvailable")
            << mode;
    }
}

// For the token's 100 by 12 box the frame is 12 * 1.5 = 18 high and 100 + 18 = 118 wide, placed at
// 72, 88. The text is then put at the end of a chain of objects that starts from the frame, which
// the path names in the expectations spell out.
TEST(MorxAutomation, PresentationFramesGetTheItemsText)
{
    Morx::Options options;
    auto fonts = std::make_shared<Morx::FontTrackers>();
    auto item = Token(L"word", {0, 0, 0, 0});
    item->groupId = 0;
    auto log = std::make_shared<Log>();
    Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
    writer.lastPlainItemY = 0;
    writer.pptData = std::make_shared<Morx::PDF2Document::MSPPTData>();
    writer.pptData->shapes = Recorded(log, "shapes");
    writer.WritePositionedText(item.get(), false, 0, 2, false);
    // The box at the item's place: one and a half times its height, as wide
    // as the item plus that height.
    EXPECT_EQ(log->On("shapes", "call"), std::vector<std::string>{"19 i4:1 i4:72 i4:88 i4:118 i4:18"});
    EXPECT_EQ(log->On("shapes/19/121", "put"),
              (std::vector<std::string>{"103 r4:0", "100 r4:0", "101 r4:0", "102 r4:0", "2009 i4:0"}));
    EXPECT_EQ(log->On("shapes/19/121/2004/2013", "put"), std::vector<std::string>{"0 s:word"});
}

TEST(MorxAutomation, PublicationLinesAreParagraphsOfTheHeldRange)
{
    Morx::Options options;
    auto fonts = std::make_shared<Morx::FontTrackers>();
    std::vector<std::unique_ptr<Morx::TextToken>> items;
    for (const auto& [text, x, row] : std::vector<std::tuple<std::wstring, float, int>>{
             {L"one", 72, 0}, {L"two", 200, 0}, {L"three", 72, 1}}) {
        auto t = Token(text, std::vector<int>(text.size(), 0));
        // Replaces the box set by Token: words 40 wide, rows 14 apart. "one" and "two" share row
        // 0, and "three" stands on row 1.
        t->x1 = x;
        t->x2 = x + 40;
        t->y1 = 100.0f + 14 * row;
        t->y2 = 88.0f + 14 * row;
        t->row = row;
        t->groupId = 0;
        // Links the words both ways by plain pointers. The vector owns the tokens, and moving a
        // unique_ptr into it does not move the token, so the pointers stay valid. The writer gets
        // just the first word and reaches the others through these links.
        if (!items.empty()) {
            items.back()->next = t.get();
            t->previous = items.back().get();
        }
        items.push_back(std::move(t));
    }
    auto log = std::make_shared<Log>();
    Morx::PDF2Document writer(options, fonts, Morx::DocumentOutputKind::exactRtf);
    writer.lastPlainItemY = 0;
    // The left edge of the block. "one" and "three" start at 72 and come out without a tab; "two"
    // at 200 gets one.
    writer.groupLeft = 72;
    writer.pubData = std::make_shared<Morx::PDF2Document::MSPubData>();
    writer.pubData->storedRange = Recorded(log, "stored");
    writer.WritePositionedText(items.front().get(), false, 3, 0, false);
    // Empty lines down to the block's first line (each a paragraph mark of
    // its own), then the words, a carriage return ending each line.
    std::vector<std::string> pieces(5, "0 s:\r");
    pieces.insert(pieces.end(), {"0 s:one", "0 s:\ttwo\r", "0 s:three\r"});
    EXPECT_EQ(log->On("stored/26/9", "put"), pieces);
    EXPECT_EQ(writer.pubData->paragraphCounter, 5);
    // The second word's tab stop, at its place in points.
    EXPECT_EQ(log->On("stored/26/17/12", "call"), (std::vector<std::string>{"4", "5 i4:200 i4:0 i4:0", "4"}));
    // In this mode the words go to the held range and must not turn up in the RTF body too.
    EXPECT_TRUE(writer.GetRTFBodyStream().text.find("one") == std::string::npos);
    writer.pubData.reset();
    EXPECT_EQ(CodeOf([&] { writer.WritePositionedText(items.front().get(), false, 3, 0, false); }),
              "Morx::operationNotAvailable");
}

TEST(MorxAutomation, TextRunsSetFontSizeBoldItalicAndColour)
{
    Morx::Options options;
    auto fonts = std::make_shared<Morx::FontTrackers>();
    auto add = [&](const std::wstring& name, double size, std::uint32_t colour) {
        return fonts->Add(colour, false, std::make_shared<Tavro::Replay::ReplayFont>(name), size);
    };
    // The styles are part of the font names, which is where the bold and italic flags expected
    // below come from. 10.2 is no half point, so the two sides write it differently: 10.3 for the
    // presentation, 10 for the publication.
    const int a = add(L"Arial Bold", 10.2, 0x102030), b = add(L"Times Italic", 12, 0),
              c = add(L"Serif Bold Italic", 14, 0x0000FF);
    // Two characters per font, which gives three runs.
    auto token = Token(L"aabbcc", {a, a, b, b, c, c});
    auto log = std::make_shared<Log>();
    // The length stays 5 however much text is put in, so all three runs ask for the insertion
    // point after it: position 6, length 0.
    log->answer = [](const std::string&, std::int32_t id, Morx::InvokeKind kind, const auto&) {
        // The presentation range's length.
        return kind == Morx::InvokeKind::propertyGet && id == 2005 ? Morx::AutomationValue::I4(5)
                                                                    : Morx::AutomationValue();
    };
    const auto presentation = Recorded(log, "ppt"), publication = Recorded(log, "pub");
    int currentFont = 0;
    // Both ranges are filled by one call. currentFont is passed by reference and ends as the font
    // of the last run. The publication scaling is recorded as 60 and not 95, because with a
    // presentation range the item's scale of 1.0 is used and then raised to the minimum.
    Morx::InsertAutomationText(options, token.get(), fonts, &publication, &presentation, currentFont, 95, false, 0,
                               false, false, true);
    EXPECT_EQ(currentFont, c);
    // Three pieces, the last ending its line.
    EXPECT_EQ(log->On("ppt", "call"), (std::vector<std::string>{"2013 i4:6 i4:0", "2013 i4:6 i4:0", "2013 i4:6 i4:0"}));
    // The carriage return is part of the last run's text rather than a put of its own.
    EXPECT_EQ(log->On("ppt/2013", "put"), (std::vector<std::string>{"0 s:aa", "0 s:bb", "0 s:cc\r"}));
    EXPECT_EQ(log->On("pub/9", "put"), (std::vector<std::string>{"0 s:aa", "0 s:bb", "0 s:cc\r"}));
    // Presentation fonts: size (at the item's scale), italic, bold, the name
    // without its style words; colours red in the low byte.
    EXPECT_EQ(log->On("ppt/2013/2022", "put"),
              (std::vector<std::string>{"2014 r4:10.3", "2005 i4:0", "2004 i4:-1", "2015 s:Arial",
                                        "2014 r4:12.1", "2005 i4:-1", "2004 i4:0", "2015 s:Times",
                                        "2014 r4:14.1", "2005 i4:-1", "2004 i4:-1", "2015 s:Serif"}));
    // 0x102030 has red 16, green 32 and blue 48, and is written with blue in the high byte as
    // 3153936; the pure blue 0x0000FF becomes 16711680.
    EXPECT_EQ(log->On("ppt/2013/2022/2003", "put"),
              (std::vector<std::string>{"0 i4:" + std::to_string(48 * 65536 + 32 * 256 + 16), "0 i4:0",
                                        "0 i4:" + std::to_string(0xFF0000)}));
    // Publication fonts: sizes in half points, and the scaling (the item's
    // scale with a presentation range, at least 60).
    EXPECT_EQ(log->On("pub/9/3", "put"),
              (std::vector<std::string>{"5 r8:10", "10 i4:0", "3 i4:-1", "0 s:Arial", "19 i4:60",
                                        "5 r8:12", "10 i4:-1", "3 i4:0", "0 s:Times", "19 i4:60",
                                        "5 r8:14", "10 i4:-1", "3 i4:-1", "0 s:Serif", "19 i4:60"}));
}

// A character above 255 goes in as a symbol of its own: the publication
// side inserts it in "Symbol", the presentation side in the run's font
// without its style words; the characters around it form runs, and the
// line break, tabs and end of line stay where they belong.
TEST(MorxAutomation, WideCharactersAreInsertedAsSymbols)
{
    // The trackers are shared by all the cases, since the tables below hold the font ids a and b
    // handed out here.
    auto fonts = std::make_shared<Morx::FontTrackers>();
    const int a = fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Arial Bold"), 10);
    const int b = fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(L"Times"), 10);
    // The symbol goes in as a number: 0x416 is written as "i4:1046".
    const std::string zhe = "i4:" + std::to_string(0x416);
    // One line of text with its font ids, one per character, and what each side should receive:
    // the puts of plain runs, and the separate calls that insert the symbol.
    struct Case {
        const char* what;
        std::wstring text;
        std::vector<int> ids;
        bool lineBreakBefore;
        int tabs;
        std::vector<std::string> pubPuts, pptPuts;
        std::vector<std::string> pubSymbols, pptSymbols;
    };
    const Case cases[] = {
        {"inside", L"a\u0416b", {a, a, a}, false, 0, {"0 s:a", "0 s:b\r"}, {"0 s:a", "0 s:b\r"},
         {"24 s:Symbol " + zhe}, {"2021 s:Arial " + zhe + " i4:-1"}},
        // The last run is empty and carries the end of the line.
        {"last", L"ab\u0416", {a, a, a}, false, 0, {"0 s:ab", "0 s:\r"}, {"0 s:ab", "0 s:\r"},
         {"24 s:Symbol " + zhe}, {"2021 s:Arial " + zhe + " i4:-1"}},
        // First: the line break and the tab go in before it, on both sides.
        {"first", L"\u0416a", {b, b}, true, 1, {"0 s:\n\t", "0 s:a\r"}, {"0 s:\v\t", "0 s:a\r"},
         {"24 s:Symbol " + zhe}, {"2021 s:Times " + zhe + " i4:-1"}},
        // In another font than the glyph before it: the presentation side
        // puts a space in that font first; the publication side does not.
        {"new font", L"a\u0416", {a, b}, false, 0, {"0 s:a", "0 s:\r"}, {"0 s:a", "0 s: ", "0 s:\r"},
         {"24 s:Symbol " + zhe}, {"2021 s:Times " + zhe + " i4:-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Morx::Options options;
        auto token = Token(c.text, c.ids);
        auto log = std::make_shared<Log>();
        log->answer = [](const std::string&, std::int32_t id, Morx::InvokeKind kind, const auto&) {
            return kind == Morx::InvokeKind::propertyGet && id == 2005 ? Morx::AutomationValue::I4(5)
                                                                        : Morx::AutomationValue();
        };
        const auto presentation = Recorded(log, "ppt"), publication = Recorded(log, "pub");
        int currentFont = 0;
        Morx::InsertAutomationText(options, token.get(), fonts, &publication, &presentation, currentFont, 95,
                                   c.lineBreakBefore, c.tabs, false, false, true);
        EXPECT_EQ(log->On("pub/9", "put"), c.pubPuts);
        EXPECT_EQ(log->On("ppt/2013", "put"), c.pptPuts);
        EXPECT_EQ(log->On("pub/9", "call"), c.pubSymbols);
        EXPECT_EQ(log->On("ppt/2013", "call"), c.pptSymbols);
        // Each symbol is one character at the end of the publication range.
        EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "pub call 9 i4:1 i4:1"), 1);
        // The symbol's font counts too: in the "new font" case the last glyph is the symbol, and
        // currentFont must end as its font although the run after it is empty.
        EXPECT_EQ(currentFont, c.ids.back());
    }
}

TEST(MorxAutomation, NarrowArialAndNameEndings)
{
    auto fonts = std::make_shared<Morx::FontTrackers>();
    auto add = [&](const std::wstring& name, double size) {
        return fonts->Add(0, false, std::make_shared<Tavro::Replay::ReplayFont>(name), size);
    };
    // scale is a factor on the font size; puts are the font properties in the order they are
    // written.
    struct Case {
        std::wstring name;
        double size, scale;
        std::vector<std::string> puts;
    };
    // At scale 0.8, size 11 gives 8.8, is written as 8.9 and keeps its name, while 10.5 switches
    // to the narrow font and a size of 9.13. In the last row just the final style word is taken
    // off: "Bold" sets bold, but the "Italic" before it stays in the name and the italic flag
    // stays 0. In "Serif Bold Italic", used above, both words count.
    const Case cases[] = {
        {L"Arial", 10.5, 0.8, {"2014 r4:9.13", "2005 i4:0", "2004 i4:0", "2015 s:Arial Narrow"}},
        {L"Arial", 11, 0.8, {"2014 r4:8.9", "2005 i4:0", "2004 i4:0", "2015 s:Arial"}},
        {L"Serif Italic Bold", 10, 1.0, {"2014 r4:10.1", "2005 i4:0", "2004 i4:-1", "2015 s:Serif Italic"}},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<Log>();
        const auto range = Recorded(log, "ppt");
        Morx::ApplyAutomationFont(nullptr, &range, fonts, add(c.name, c.size), c.scale);
        EXPECT_EQ(log->On("ppt/2022", "put"), c.puts) << Corvane::Bast::U16ToU8(c.name);
    }
    // Sizes to half points on the publication side; its scaling at least 60.
    for (const auto& [size, written] : std::vector<std::pair<double, std::string>>{{10.2, "5 r8:10"}, {10.4, "5 r8:10.5"}}) {
        auto log = std::make_shared<Log>();
        const auto range = Recorded(log, "pub");
        // Without a presentation range the last argument is written as the publication scaling,
        // here 120, and not multiplied into the size. The size goes to the nearest half point:
        // 10.2 becomes 10, and 10.4 becomes 10.5.
        Morx::ApplyAutomationFont(&range, nullptr, fonts, add(L"Sans", size), 120);
        const auto puts = log->On("pub/3", "put");
        // Must stop the test here, as front() and back() on an empty vector are undefined.
        ASSERT_FALSE(puts.empty());
        EXPECT_EQ(puts.front(), written);
        EXPECT_EQ(puts.back(), "19 i4:120");
    }
}

TEST(MorxAutomation, PublicationAndPresentationTabStops)
{
    // Existing stops in ascending order, the position wanted, the index the routine should return
    // (counted from 1, with 0 for no stop), and whether it should add a stop.
    struct Case {
        std::vector<double> stops;
        double position;
        int index;
        bool added;
    };
    std::vector<double> twenty;
    for (int k = 1; k <= 20; ++k) twenty.push_back(10.0 * k);
    // 50 falls between 36 and 72 and becomes stop 2; 72 exists already as stop 2; 100 comes after
    // both and becomes stop 3. With twenty stops present none is added for 55, and the result is
    // the next one to the right, 60, which is the sixth. 0.9 is below 1 and gives 0.
    const Case cases[] = {
        {{36, 72}, 0.9, 0, false}, {{36, 72}, 50, 2, true}, {{36, 72}, 72, 2, false},
        {{36, 72}, 100, 3, true},  {twenty, 55, 6, false},
    };
    // The two applications keep their tab stops behind different members.
    struct Kind {
        const char* name;
        // Both routines have the same signature, so one loop can run all the cases against either.
        int (*ensure)(Morx::OfficeAutomationWrapper, double);
        std::string tabs;   // the tab-stop collection
        std::int32_t count; // its count property
        std::int32_t at;    // a tab stop's position property
        std::function<std::string(double)> add;  // the call that adds one
    };
    const Kind kinds[] = {
        {"publication", &Morx::EnsurePublicationTabStop, "range/17/12", 3, 3,
         [](double p) { return "5 i4:" + std::to_string(int(p)) + " i4:0 i4:0"; }},
        {"presentation", &Morx::EnsurePresentationTabStop, "range/2005/2003", 11, 2004,
         [](double p) { return "2004 i4:1 r4:" + std::to_string(int(p)); }},
    };
    for (const Kind& kind : kinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.name << " at " << c.position);
            auto log = std::make_shared<Log>();
            // Each tab stop answers its position; the tab objects are made
            // per call, so the position is looked up from the call's order.
            std::size_t asked = 0;
            // Captures by reference, which is sound because the log, and the answer with it, is
            // used within this one pass of the loop.
            log->answer = [&](const std::string& object, std::int32_t id, Morx::InvokeKind k,
                              const std::vector<Morx::AutomationValue>&) {
                if (object == kind.tabs && id == kind.count && k == Morx::InvokeKind::propertyGet)
                    return Morx::AutomationValue::I4(std::int32_t(c.stops.size()));
                // Stops are fetched through member 0, so they all carry the path ending in "/0"
                // and cannot be told apart by name. This needs the routine to ask for positions in
                // ascending order and once per stop; a second read of one stop would shift the
                // answers after it.
                if (object == kind.tabs + "/0" && id == kind.at) return Morx::AutomationValue::R4(float(c.stops[asked++]));
                return Morx::AutomationValue();
            };
            EXPECT_EQ(kind.ensure(Recorded(log, "range"), c.position), c.index);
            const auto added = log->On(kind.tabs, "call");
            const bool add = std::find(added.begin(), added.end(), kind.add(c.position)) != added.end();
            EXPECT_EQ(add, c.added);
            if (!c.added) {
                // Only the lookups of existing stops.
                for (const std::string& call : added) EXPECT_EQ(call.rfind("0 i4:", 0), 0u) << call;
            }
            // Below 1 the routine must return before it touches the range, without even reading
            // the count.
            if (c.position < 1) {
                EXPECT_TRUE(log->calls.empty());
            }
        }
}

TEST(MorxAutomation, PublicationParagraphFormat)
{
    auto log = std::make_shared<Log>();
    // 36 arrives as an integer and 14.5 as a real; 30 is not written as such. The checks fix the
    // order of the puts on the format object, but not whether the paragraph mark goes in before or
    // after them.
    Morx::SetPublicationParagraphFormat(Recorded(log, "range"), 36, 30, 14.5);
    EXPECT_EQ(log->On("range/17", "put"),
              (std::vector<std::string>{"9 r8:0", "8 r8:0", "11 i4:4", "10 r8:14.5", "6 i4:36", "7 i4:1"}));
    EXPECT_EQ(log->On("range", "call"), std::vector<std::string>{"9 i4:1 i4:1"});
    EXPECT_EQ(log->On("range/9", "put"), std::vector<std::string>{"0 s:\r"});
}

TEST(MorxAutomation, PropertiesByName)
{
    auto log = std::make_shared<Log>();
    // The one name that resolves. LineRuleWithin has no entry, so its lookup fails and no put
    // follows, which leaves a single call in the log.
    log->names[L"SpaceBefore"] = 42;
    RecordingDriver format(log, "format");
    EXPECT_EQ(Morx::SetDispatchProperty(&format, L"SpaceBefore", Morx::AutomationValue::I4(3)), Morx::automationOk);
    EXPECT_EQ(Morx::SetDispatchProperty(&format, L"LineRuleWithin", Morx::AutomationValue::I4(0)),
              Morx::automationUnknownName);
    EXPECT_EQ(log->calls, std::vector<std::string>{"format put 42 i4:3"});
}

TEST(MorxAutomation, AFailingPutByNameIsReportedNotThrown)
{
    auto log = std::make_shared<Log>();
    log->names[L"SpaceWithin"] = 7;
    // The return type has to be spelled out: a body that just throws would be deduced as void, and
    // the lambda would then not fit the type of answer.
    log->answer = [](const std::string&, std::int32_t, Morx::InvokeKind, const std::vector<Morx::AutomationValue>&)
        -> Morx::AutomationValue { CORVANE_THROW(Morx::operationNotAvailable, "automation_test::Put"); };
    RecordingDriver format(log, "format");
    // The exception from the put is turned into a return code, one different from that of an
    // unknown name, so a caller can tell the two failures apart.
    EXPECT_EQ(Morx::SetDispatchProperty(&format, L"SpaceWithin", Morx::AutomationValue::I4(14)),
              Morx::automationCallFailed);
    EXPECT_EQ(log->calls, std::vector<std::string>{"format put 7 i4:14"});
    // The stand-in refuses the lookup already.
    Morx::UnavailableDispatchDriver none;
    EXPECT_EQ(Morx::SetDispatchProperty(&none, L"SpaceWithin", Morx::AutomationValue::I4(0)),
              Morx::automationUnknownName);
}

}  // namespace automation_test
