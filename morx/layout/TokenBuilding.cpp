// The text-run builder: each character the text collector hands over is
// dropped, merged into a token already placed, joined to the token being
// built or starts a new token. Look-backs over the page's earlier tokens go
// through the builder's indexes (or, for checks, along `link` and the chain).

#include <algorithm>
#include <cmath>
#include <cwctype>


#include "morx/BandLayout.h"
#include "morx/layout/TextCollector.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/UnicodeText.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

// Longest plain walk along `link` or the chain.
constexpr int kMaxBuilderWalk = 1000000;
// Most spaces one gap between two characters stands for.
constexpr int kMaxGapSpaces = 200;
constexpr std::size_t kMaxOverstrikeChars = 1000;
constexpr std::size_t kMaxLeaderScan = 4096;
constexpr double kMaxCoordinate = 1e15;

int BuilderReduced(int degrees)
{
    if (degrees >= 0 && degrees < 360) return degrees;
    return (degrees % 360 + 360) % 360;
}

int BuilderDirectionDiff(int a, int b)
{
    const int d = BuilderReduced(BuilderReduced(a) - BuilderReduced(b));
    return std::min(d, 360 - d);
}

int BuilderAngle(int rotation) { return BuilderReduced(360 - BuilderReduced(rotation)); }

bool BuilderIsLetter(wchar_t c)
{
    // Only A-Z and a-z among ASCII; the letters of every other script by
    // their Unicode class, the same in the reader and the tools whatever
    // the process locale is.
    if (c >= 0 && c < 0x80) return unsigned((c | 0x20) - L'a') < 26u;
    return IsUnicodeLetter(c);
}
bool BuilderIsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

TextToken* BuilderText(Token* t) { return t && t->type == textToken ? &t->AsText() : nullptr; }

[[gnu::always_inline]] inline const TextToken* BuilderNonEmptyText(const Token* t)
{
    return t && t->type == textToken && !t->AsText().GetText().empty() ? &t->AsText() : nullptr;
}

[[gnu::always_inline]] inline std::size_t BuilderCount(const Token* t)
{
    return t && t->type == textToken ? t->AsText().GetText().size() : 0;
}

// The most marks that wait together for one letter.
constexpr std::size_t kMaxPendingMarks = 8;

double BuilderFontSize(const Token* t) { return t && t->type == textToken ? t->AsText().fontSize : 0.0; }

// Tokenizer::EstimateSpaceWidth and Tokenizer::IsWordBreak, which the
// builder asks for every joined character: here, so that they are inlined.
// The ...Of forms take the last token, a text token whose arrays the caller
// has checked in the same step (the word break's with characters).
[[gnu::always_inline]] inline double SpaceWidthOf(const TextToken* t, double gap)
{
    double w = t ? t->avgCharWidth : 0.0;
    const double whole = TruncOf(gap);
    if (whole > 0.8 * w && 5 * w > whole) w = 0.6 * gap;
    const std::wstring* text = t ? &t->TextInStep() : nullptr;
    if (text && text->size() > 1 && text->back() == L' ') {
        const double spaceX = t->XPosesInStep().back();
        if (spaceX > t->x1 && t->rightEdge - 0.2 * w > spaceX && w > t->rightEdge - spaceX) return t->rightEdge - spaceX;
    }
    return w;
}

[[gnu::always_inline]] inline double SpaceWidthFor(const Tokenizer& k, double gap)
{
    const Token* last = k.lastToken;
    const TextToken* t = last && last->type == textToken ? &last->AsText() : nullptr;
    if (t) t->CheckArrays("Corvane::Morx::TextToken::GetText");
    return SpaceWidthOf(t, gap);
}

[[gnu::always_inline]] inline bool WordBreakOf(const Tokenizer& k, const TextToken& t, wchar_t ch, bool flag,
                                               double lowerBound, double unit, double factor, double x)
{
    const bool comma = k.options.DecimalComma;
    // The cheap tests first. Reading the token stops at a leading letter,
    // which most tokens have, so it goes before the reading of the single
    // character (both only read).
    if (flag && !k.options.SplitNumbersAtGaps && x <= t.finalRightEdge + 0.8 * unit &&
        Tokenizer::ReadsAsNumber(t.TextInStep(), comma) && IsNumber(std::wstring(1, ch), false, 0, comma))
        return false;
    return x > std::max(lowerBound, t.finalRightEdge + unit * factor);
}

[[gnu::always_inline]] inline bool WordBreakFor(const Tokenizer& k, wchar_t ch, bool flag, double lowerBound,
                                                double unit, double factor, double x)
{
    const TextToken* t = BuilderNonEmptyText(k.lastToken);
    return t && WordBreakOf(k, *t, ch, flag, lowerBound, unit, factor, x);
}

// The average character width of a token of `count` characters whose last
// one, `width` wide, was just added to those averaging `average`. A width
// equal to the average leaves it as it is, without the division: for a
// float average a and fewer than 2^29 characters, (count - 1) * a and
// count * a take at most 53 bits and are exact, and so is count * a / count.
[[gnu::always_inline]] inline float GrownAverage(float average, double width, std::size_t count)
{
    const double a = average, c = double(count);
    if (a == std::fabs(width) && a > 0 && c < 0x1p29) return average;
    return float(((c - 1) * a + std::fabs(width)) / c);
}

// The raised-part half of JoinsWord, asked only for a centre off the
// token's height: out of line, so that the usual character neither runs
// nor prepares it (as a closure it had its captures stored each time).
[[gnu::noinline]] bool JoinsAsScript(const TextToken& t, const Options& opt, double x, double y, double w, double h)
{
    const double g = t.runFontSize;
    return opt.DetectSuperscripts && t.rightEdge - 0.5 * w < x && x < t.rightEdge + 1.3 * w &&
           (t.y1 < y && y < t.y1 + 0.44 * g && 0.5 * g < h && h < 0.93 * g);
}

// The join test of the word path for a character at x (w wide, h high, on
// baseline y) after token t: inside the join limits and centred on the
// token's height, or raised as a superscript right after it.
[[gnu::always_inline]] inline bool JoinsWord(const TextToken& t, const Options& opt, double x, double y, double w,
                                             double h, double joinAt, double leftAt)
{
    const double centre = y - h / 2;
    return x < joinAt && leftAt < x &&
           ((double(t.y2) < centre && centre < double(t.y1)) || JoinsAsScript(t, opt, x, y, w, h));
}

// The precomposed Latin-1 letter of a vowel and an accent drawn over it; 0
// when there is none.
wchar_t ComposeVowelAccent(wchar_t vowel, wchar_t accent)
{
    static const wchar_t vowels[] = L"AEIOUaeiou";
    static const wchar_t grave[] = {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
    static const wchar_t acute[] = {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xE1, 0xE9, 0xED, 0xF3, 0xFA};
    static const wchar_t circumflex[] = {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
    const wchar_t* table = accent == 0x60 ? grave : accent == 0xB4 ? acute
                                                   : accent == 0x5E || accent == 0x2C6 ? circumflex
                                                                                       : nullptr;
    if (!table) return 0;
    for (int k = 0; k < 10; ++k)
        if (vowels[k] == vowel) return table[k];
    return 0;
}

// The first of the positions i..n-1 within tolerance of x; n when none.
std::size_t NextNearX(const std::vector<float>& xs, std::size_t i, std::size_t n, double x, double tolerance)
{
    // Blocks without an early exit first, which the compiler can vectorize.
    constexpr std::size_t kBlock = 8;
    for (; i + kBlock <= n; i += kBlock) {
        bool any = false;
        for (std::size_t k = 0; k < kBlock; ++k) any |= std::fabs(x - double(xs[i + k])) <= tolerance;
        if (any) break;
    }
    for (; i < n; ++i)
        if (std::fabs(x - double(xs[i])) <= tolerance) return i;
    return n;
}

// One call of the builder: the character, its derived values and the
// decisions taken on the way.
class TokenBuildingCall {
public:
    // The character's fields as the caller holds them; the glyph box is
    // read where it lies.
    TokenBuildingCall(Tokenizer& tokenizer, wchar_t character, double x, double y, double width, double height,
                      int rotation, const GlyphGeometry& geometry, int drawValue, std::uint32_t colour,
                      const std::shared_ptr<Morx::Font>& font, wchar_t nextChar, wchar_t nextNonSpaceChar,
                      bool gutterLeft, double stretch)
        : tz(tokenizer), opt(tokenizer.options), set(tokenizer.textRunSettings), ch(character), x(x), y(y), w(width),
          h(height), stretch(std::isfinite(stretch) && stretch > 0 ? stretch : 1.0), rotation(BuilderReduced(rotation)),
          drawValue(drawValue), colour(colour), font(font),
          nextChar(nextChar), nextNonSpace(nextNonSpaceChar), gutterLeft(gutterLeft), geometry(geometry),
          fontName(&noFontName), partner(tokenizer.builderHeld[0]), hits(tokenizer.builderHits)
    {
        partner = nullptr;
        upright = BuilderAngle(this->rotation) == 0;
    }

    void Run();

private:
    void RunSteps();
    // Puts the marks that waited for this glyph into its token.
    void AttachMarks(const std::vector<Tokenizer::PendingMark>& marks, const Token* before, std::size_t countBefore);
    // Puts this glyph, a combining mark, into token c with its letter at i.
    void AttachMarkAt(TextToken& c, std::size_t i);
    // --- the steps for one character
    bool Bookkeeping();
    void Font();
    bool Repeats();
    void DotLeaders();
    bool Hidden();
    // Hidden past its test of the usual character.
    [[gnu::noinline]] bool HiddenUnderLaterDrawing();
    void AfterNonText();
    enum class Overstrike { none, consumed, start };
    Overstrike OverstrikeUpright();
    Overstrike OverstrikeRotated();
    void GapUnits();
    bool StartRules();
    bool JoinTest(const TextToken& t);
    void Start();
    // inStep: the last token's arrays were checked in this step already.
    void JoinOrAppend(bool joined, bool inStep = false) { JoinOrAppendAs<false>(joined, inStep); }
    // word: the call of the word path (ContinueWord), joined and in step,
    // with what that path has made sure of taken as known: the token being
    // built is an upright text token, not excluded, of five characters or
    // more without raised or lowered ones, its first a Latin letter; the
    // character is upright, a Latin letter or a space, not hanging, and no
    // overlap partner was found. The tests those answer are left out.
    template <bool word>
    void JoinOrAppendAs(bool joined, bool inStep);
    // The usual letter continuing a word of the token being built: the
    // overstrike, gap and start steps answered for it at once (they would
    // find nothing to do) and the letter appended. False, with nothing
    // changed that the general steps would not change alike, when the
    // character is not such a letter.
    bool ContinueWord();

    // --- look-ups
    const std::vector<Token*>& OverstrikeCandidates();
    bool HasInterveningToken(const TextToken& t);
    Token* FindPendingJoin(double size);
    void SyncNonTextTokens();
    void SyncAreas();
    void DropSkippedTokens(Token* from, const Token* to);

    double CharSize(int id, double fallback) const
    {
        if (tz.fontTrackers)
            if (const Tokenizer::FontRecord* record = tz.GetFontRecord(id)) return record->size;
        return fallback;
    }
    double LastCharSize(const TextToken& t) const
    {
        const std::vector<int>& ids = t.GetFontIDs();
        return ids.empty() ? t.fontSize : CharSize(ids.back(), t.fontSize);
    }
    bool InScriptAtEnd(const TextToken& t) const
    {
        return !t.scriptRanges.empty() && t.scriptRanges.back().last >= int(t.GetText().size()) - 1;
    }
    TextToken* NewToken(Token* link);
    GlyphGeometry SpaceGeometry(double at, double width) const;

    Tokenizer& tz;
    const Options& opt;
    const Tokenizer::TextRunSettings& set;
    wchar_t ch;
    double x, y, w, h;
    // The glyph's stretch along its line (CollectedGlyph::stretch): widths
    // and gaps are judged against sizes stretched by it.
    double stretch;
    int rotation;
    int drawValue;
    std::uint32_t colour;
    const std::shared_ptr<Morx::Font>& font;
    wchar_t nextChar, nextNonSpace;
    bool gutterLeft;
    const GlyphGeometry& geometry;
    bool upright;

    int fontId{0};
    double fontSize{0};
    const std::wstring* fontName;
    // The record fontName is the name of, when there is one.
    const Tokenizer::FontRecord* fontRecord{nullptr};
    // The overlap partner and the pending join token are held by the
    // tokenizer, which forgets them when they are deleted.
    Token*& partner;
    bool partnerFound{false};
    double factor{1.25};
    double scale{3.5};
    bool limits{false};
    double joinLimit{0}, leftLimit{0}, longLimit{0}, unitA{0};
    // Turned text: the character's place along the current token's line,
    // measured as the join test measures it (the x of upright text).
    double along{0};
    bool hanging{false};
    bool scriptPart{false};
    bool bulletAdjusted{false};
    bool leaderDot{false};
    // A combining mark of no advance that sits on the token before it: it
    // is joined to that token, with no gap read before it.
    bool zeroAdvanceMark{false};
    // The last token as the bookkeeping step read it, when a text token:
    // its arrays were checked in this step then.
    const Token* checkedLast{nullptr};
    std::vector<Token*>& hits;
    static const std::wstring noFontName;
};

const std::wstring TokenBuildingCall::noFontName;

TextToken* TokenBuildingCall::NewToken(Token* link)
{
    auto* t = new TextToken(float(x), float(x), float(y), float(y - h), tz.drawSettings.keepGlyphGeometry);
    t->drawOrder = drawValue;
    t->rotation = rotation;
    t->link = link;
    return t;
}

GlyphGeometry TokenBuildingCall::SpaceGeometry(double at, double width) const
{
    if (!upright) return geometry;
    return {{at, y}, {at + width, y}, {at, y - h}};
}

void TokenBuildingCall::Run()
{
    if (tz.pendingMarks.empty()) {
        RunSteps();
        return;
    }
    std::vector<Tokenizer::PendingMark> marks;
    marks.swap(tz.pendingMarks);
    const Token* const before = tz.lastToken;
    const std::size_t countBefore = BuilderCount(before);
    RunSteps();
    if (!tz.pendingMarks.empty()) {
        // Another mark ahead of the same letter: they wait together.
        if (marks.size() + tz.pendingMarks.size() <= kMaxPendingMarks)
            tz.pendingMarks.insert(tz.pendingMarks.begin(), marks.begin(), marks.end());
        return;
    }
    AttachMarks(marks, before, countBefore);
}

void TokenBuildingCall::RunSteps()
{
    // Positions and sizes beyond any page are dropped with the non-finite
    // ones (the one test fails for NaN and the infinities too): the tokens
    // keep single-precision edges.
    auto onSomePage = [](double v) { return std::fabs(v) < kMaxCoordinate; };
    const bool asLeft = tz.feedingCharacters && tz.builderSkipsKnownUpdate && tz.lastToken &&
                        tz.indexedAsLeft == tz.lastToken;
    tz.indexedAsLeft = nullptr;
    tz.wordStreak.token = nullptr;
    if (!onSomePage(x) || !onSomePage(y) || !onSomePage(w) || !onSomePage(h)) return;
    tz.previousCut = -1;
    if (asLeft) ++tz.knownUpdatesSkipped;
    else if (tz.lastToken) tz.textIndex.Update(tz.lastToken);
    if (tz.builderUsesIndex) SyncNonTextTokens();
    if (!Bookkeeping()) return;
    Font();
    if (!Repeats()) return;
    if (upright) DotLeaders();
    if (Hidden()) return;
    Token* T = tz.lastToken;
    bool start = false;
    if (T && T->type != textToken) {
        AfterNonText();
        start = true;
    }
    if (!start && tz.builderWordPath && ContinueWord()) return;
    if (!start && tz.lastToken && set.handleOverstrike) {
        const Overstrike o = upright ? OverstrikeUpright() : OverstrikeRotated();
        if (o == Overstrike::consumed) return;
        if (o == Overstrike::start) start = true;
    }
    if (ch >= 0xAD && (ch == 0x2010 || ch == 0x2012 || ch == 0x2013 || ch == 0xAD || ch == 0x2212)) ch = L'-';
    else if (ch == 0) ch = L' ';
    if (!start && zeroAdvanceMark && tz.lastToken && tz.lastToken->type == textToken) {
        // The mark belongs to the glyph it is drawn on (a Devanagari vowel
        // sign after its consonant, whatever the pen did in between): no
        // gap before it starts a word or stands for a space.
        JoinOrAppend(true);
        return;
    }
    if (!start) {
        GapUnits();
        start = StartRules();
        if (leaderDot) {
            tz.textIndex.Update(tz.lastToken);
            return;
        }
    }
    if (start) Start();
    else JoinOrAppend(true);
}

// --- bookkeeping and early discards
bool TokenBuildingCall::Bookkeeping()
{
    Token* T = tz.lastToken;
    const std::size_t n = BuilderCount(T);
    if (T && T->type == textToken) checkedLast = T;
    if (!(n >= 1 && SaturatedInt(x) != tz.firstRememberedX)) tz.firstRememberedX = -1;
    if (T && n == 0) tz.runGapMin = tz.runGapMax = -1.0f;
    if (T && n < 2) {
        tz.firstGap = -1.0;
        tz.firstGapSet = false;
    }
    if (h < 1.0 && !tz.drawSettings.keepChainOrder) return false;
    if (opt.IgnoreUnderscores && ch == L'_') return false;
    if (w > 0) return true;
    // A glyph of no advance (a combining mark: a Thai vowel or tone, an
    // Arabic kasra) is text all the same when it sits on the token before
    // it, upright on its line: it joins that token. Elsewhere it goes.
    const TextToken* t = BuilderNonEmptyText(T);
    if (!(w == 0) || !upright || IsBlank(ch)) return false;
    if (t && !T->excluded && BuilderAngle(T->rotation) == 0)
        zeroAdvanceMark = std::fabs(y - t->y1) < 0.5 * h && x >= t->x1 - 0.5 * h && x <= t->finalRightEdge + 0.3 * h;
    // A combining mark on no token before it is drawn ahead of its letter
    // (the mark of a right-to-left word's last letter, which comes first
    // when the word begins its line): it waits for the glyph drawn next.
    if (!zeroAdvanceMark && IsCombiningMark(ch) && tz.pendingMarks.size() < kMaxPendingMarks)
        tz.pendingMarks.push_back({ch, x, y, colour, font, h, geometry});
    return zeroAdvanceMark;
}

void TokenBuildingCall::AttachMarks(const std::vector<Tokenizer::PendingMark>& marks, const Token* before,
                                    std::size_t countBefore)
{
    // The glyph must have gone to the back of the last token, and each mark
    // must sit on it.
    Token* const last = tz.lastToken;
    if (!last || last->type != textToken || last->excluded) return;
    TextToken& t = last->AsText();
    const std::size_t n = t.GetText().size();
    if (n == 0 || (last == before && n <= countBefore) || t.GetXPoses().back() != float(x)) return;
    const wchar_t base = t.GetText().back();
    // A right-to-left letter is stored in drawing order, which is reversed
    // for reading: its mark goes in front of it, so that it follows it when
    // read. A mark drawn ahead of a letter of any other script follows it.
    const bool rightToLeft = IsStrongRightToLeft(base);
    for (const Tokenizer::PendingMark& m : marks) {
        if (!(std::fabs(m.y - y) < 0.5 * h) || !(m.x >= x - 0.5 * h) || !(m.x <= x + w + 0.3 * h)) continue;
        const std::size_t count = t.GetText().size();
        const std::size_t at = rightToLeft ? count - 1 : count;
        const float gx = t.GetXPoses()[count - 1];
        // Positions stay increasing: the mark just before or after its letter.
        const float mx = rightToLeft ? std::min(float(m.x), gx - 0.01f) : std::max(float(m.x), gx + 0.01f);
        const int id = m.font && tz.fontTrackers ? tz.AddFont(m.colour, IsExtendedScriptCharacter(m.character), m.font,
                                                              m.height)
                                                 : t.GetFontIDs()[count - 1];
        t.AddChar(int(at), m.character, id, mx, t.hasGlyphGeometry ? m.geometry : GlyphGeometry{});
        if (mx < t.x1) t.x1 = mx;
        if (count + 1 < tz.charX.size() && count + 1 < tz.charAdvance.size()) {
            if (rightToLeft) {
                tz.charX[count] = tz.charX[count - 1];
                tz.charAdvance[count] = tz.charAdvance[count - 1];
            }
            tz.charX[at] = mx;
            tz.charAdvance[at] = 0;
        }
    }
    tz.textIndex.Update(&t);
}

void TokenBuildingCall::AttachMarkAt(TextToken& c, std::size_t i)
{
    const std::vector<float>& xs = c.GetXPoses();
    const std::size_t count = xs.size();
    if (i >= count) return;
    // A right-to-left letter is stored in drawing order, which is reversed
    // for reading: its mark goes in front of it, so that it follows it when
    // read. Positions stay increasing.
    const bool rightToLeft = IsStrongRightToLeft(c.GetText()[i]);
    const std::size_t at = rightToLeft ? i : i + 1;
    float mx;
    if (rightToLeft) {
        mx = std::min(float(x), xs[i] - 0.01f);
        if (i > 0 && !(mx > xs[i - 1])) mx = xs[i - 1] + 0.5f * (xs[i] - xs[i - 1]);
    } else {
        mx = std::max(float(x), xs[i] + 0.01f);
        if (i + 1 < count && !(mx < xs[i + 1])) mx = xs[i] + 0.5f * (xs[i + 1] - xs[i]);
    }
    c.AddChar(int(at), ch, fontId, mx, c.hasGlyphGeometry ? geometry : GlyphGeometry{});
    if (mx < c.x1) c.x1 = mx;
    if (&c == tz.lastToken && count + 1 < tz.charX.size() && count + 1 < tz.charAdvance.size()) {
        std::copy_backward(tz.charX.begin() + std::ptrdiff_t(at), tz.charX.begin() + std::ptrdiff_t(count),
                           tz.charX.begin() + std::ptrdiff_t(count + 1));
        std::copy_backward(tz.charAdvance.begin() + std::ptrdiff_t(at), tz.charAdvance.begin() + std::ptrdiff_t(count),
                           tz.charAdvance.begin() + std::ptrdiff_t(count + 1));
        tz.charX[at] = mx;
        tz.charAdvance[at] = 0;
    }
    tz.textIndex.Update(&c);
}

// --- the font
void TokenBuildingCall::Font()
{
    // The size by the glyph's height, or by its font's record.
    if (!font || !tz.fontTrackers) {
        fontSize = TruncOf(h + 0.07);
        return;
    }
    // No code point below U+076E is of an extended script, and only the two
    // double quotes are substituted by a font: the usual characters skip
    // both calls.
    fontId = tz.AddFont(colour, std::uint32_t(ch) >= 0x76E && IsExtendedScriptCharacter(ch), font, h);
    const Tokenizer::FontRecord* record = tz.GetFontRecord(fontId);
    if (!record) {
        fontSize = TruncOf(h + 0.07);
        return;
    }
    fontSize = record->characterSize;
    fontName = &record->name;
    fontRecord = record;
    if (ch == 0x201C || ch == 0x201D) ch = SubstituteFontCharacter(ch, *fontName);
}

// --- repeats, widths, the gutter
bool TokenBuildingCall::Repeats()
{
    if (ch == L'_' && ch == tz.previousChar && tz.underscoreRepeat) return false;
    tz.previousChar = ch;
    tz.underscoreRepeat = false;
    if (ch == 0xB7 && w > 0.9 * h) w = 0.4 * h;
    if ((ch == L'%' || ch == L')') && w < 0.1 * h) w = 0.3 * h;
    if (opt.AnalysisFlagN) gutterLeft = false;
    return true;
}

// --- dot leaders
void TokenBuildingCall::DotLeaders()
{
    LeaderState& run = tz.leaderRun;
    if (ch == L' ') return;
    if (ch == L'.' && (run.count == 0 || (x - run.x > 0 && x - run.x < 2 * w && std::fabs(y - run.y) < 2.0))) {
        ++run.count;
        run.x = x;
        run.y = y;
        return;
    }
    const int minimum = tz.drawSettings.dropLeaders ? 2 : 6;
    if (run.count < minimum) run = LeaderState{0, 0, 0, false, run.starRun};
    else run.active = true;
}

// --- text hidden under later drawing
void TokenBuildingCall::SyncAreas()
{
    if (tz.boxAreas.size() < tz.indexedAreas.size() || tz.boxOutlines.size() < tz.indexedOutlineCount) {
        tz.areaGrid.Clear();
        tz.indexedAreas.clear();
        tz.outlinesByDrawOrder.clear();
        tz.indexedOutlineCount = 0;
        tz.maxAreaDrawOrder = 0;
    }
    // The lists only grow while the page is drawn: go on after the last
    // element taken.
    if (tz.boxAreas.size() > tz.indexedAreas.size()) {
        auto it = tz.indexedAreas.empty() ? tz.boxAreas.cbegin() : std::next(tz.lastIndexedArea);
        for (; it != tz.boxAreas.cend(); ++it) {
            tz.areaGrid.Add(std::uint32_t(tz.indexedAreas.size()), it->minX, it->minY, it->maxX, it->maxY);
            tz.indexedAreas.push_back(*it);
            tz.maxAreaDrawOrder = std::max(tz.maxAreaDrawOrder, it->drawOrder);
            tz.lastIndexedArea = it;
        }
    }
    if (tz.boxOutlines.size() > tz.indexedOutlineCount) {
        auto it = tz.indexedOutlineCount == 0 ? tz.boxOutlines.cbegin() : std::next(tz.lastIndexedOutline);
        for (; it != tz.boxOutlines.cend(); ++it) {
            tz.outlinesByDrawOrder[it->drawOrder].push_back(&*it);
            ++tz.indexedOutlineCount;
            tz.lastIndexedOutline = it;
        }
    }
}

void TokenBuildingCall::SyncNonTextTokens()
{
    // Non-text tokens are appended at the chain's end: those not yet seen
    // are the run of non-text tokens ending at the last token (none after
    // a text token, the usual case).
    if (!tz.lastToken || tz.lastToken->type == textToken) return;
    const Token* known = tz.nonTextTokens.empty() ? nullptr : tz.nonTextTokens.back();
    std::vector<Token*> fresh;
    for (Token* t = tz.lastToken; t && t->type != textToken && t != known; t = t->previous) fresh.push_back(t);
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        Token* t = *it;
        const TokenBox box = t->GetBoundingRect();
        tz.nonTextGrid.Add(std::uint32_t(tz.nonTextTokens.size()), std::min(box.x0, box.x1),
                           std::min(box.y0, box.y1), std::max(box.x0, box.x1), std::max(box.y0, box.y1));
        tz.nonTextTokens.push_back(t);
        tz.maxNonTextDrawOrder = std::max(tz.maxNonTextDrawOrder, t->drawOrder);
    }
}

bool TokenBuildingCall::Hidden()
{
    if (!set.removeHiddenText || drawValue <= 0) return false;
    // The usual character: no area or outline came since the last one (the
    // look-up lists stay as they are), and nothing indexed was drawn after it.
    if (tz.builderUsesIndex && tz.boxAreas.size() == tz.indexedAreas.size() &&
        tz.boxOutlines.size() == tz.indexedOutlineCount && drawValue >= tz.maxAreaDrawOrder &&
        drawValue >= tz.maxNonTextDrawOrder)
        return false;
    return HiddenUnderLaterDrawing();
}

bool TokenBuildingCall::HiddenUnderLaterDrawing()
{
    const LayoutPoint centre{x + w / 2, y - h / 2};
    auto hitsOutline = [&](int order) {
        const auto it = tz.outlinesByDrawOrder.find(order);
        if (it == tz.outlinesByDrawOrder.end()) return false;
        for (const BoxOutline* o : it->second)
            if (!o->points.empty() &&
                HitTestPolyline(int(o->points.size()), true, 2.0, centre, o->points.data()) != 0)
                return true;
        return false;
    };
    auto inside = [&](double x0, double y0, double x1, double y1) {
        return std::min(x0, x1) <= centre.x && centre.x <= std::max(x0, x1) && std::min(y0, y1) <= centre.y &&
               centre.y <= std::max(y0, y1);
    };
    if (tz.builderUsesIndex) {
        SyncAreas();
        if (drawValue < tz.maxAreaDrawOrder) {
            std::vector<std::uint32_t> ids;
            tz.areaGrid.Query(centre.x, centre.y, ids);
            for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
                const BoxArea& a = tz.indexedAreas[*id];
                if (a.drawOrder > drawValue && inside(a.minX, a.minY, a.maxX, a.maxY) && hitsOutline(a.drawOrder))
                    return true;
            }
        }
    } else {
        int maxOrder = 0;
        for (const BoxArea& a : tz.boxAreas) maxOrder = std::max(maxOrder, a.drawOrder);
        if (drawValue < maxOrder)
            for (auto a = tz.boxAreas.rbegin(); a != tz.boxAreas.rend() && a->drawOrder > drawValue; ++a)
                if (inside(a->minX, a->minY, a->maxX, a->maxY)) {
                    for (const BoxOutline& o : tz.boxOutlines)
                        if (o.drawOrder == a->drawOrder && !o.points.empty() &&
                            HitTestPolyline(int(o.points.size()), true, 2.0, centre, o.points.data()) != 0)
                            return true;
                }
    }
    auto hides = [&](const Token* t) {
        if (t->type == textToken || t->drawOrder <= drawValue) return false;
        const TokenBox box = t->GetBoundingRect();
        if (!inside(box.x0, box.y0, box.x1, box.y1)) return false;
        if (t->type == controlToken) return true;
        if (t->type == bitmapToken) {
            const BitmapToken& b = t->AsBitmap();
            return ((unsigned(b.extra) >> 24) & 0xFFu) != 0 && b.extraFlag == 0;
        }
        return false;
    };
    if (tz.builderUsesIndex) {
        if (drawValue < tz.maxNonTextDrawOrder) {
            std::vector<std::uint32_t> ids;
            tz.nonTextGrid.Query(centre.x, centre.y, ids);
            for (std::uint32_t id : ids)
                if (hides(tz.nonTextTokens[id])) return true;
        }
    } else {
        int steps = 0;
        for (Token* t = tz.firstToken; t && steps < kMaxBuilderWalk; t = t->next, ++steps) {
            if (hides(t)) return true;
            if (t == tz.lastToken) break;
        }
    }
    return false;
}

// --- after a non-text token
void TokenBuildingCall::DropSkippedTokens(Token* from, const Token* to)
{
    // Text tokens between the new token and its link target are out of
    // reach of every later look-back along `link`.
    // A text token already out of the index ends the walk: the ones
    // before it went earlier.
    for (Token* t = from; t && t != to; t = t->previous) {
        if (t->type != textToken) continue;
        if (!tz.textIndex.Contains(t)) break;
        tz.textIndex.Remove(t);
    }
}

void TokenBuildingCall::AfterNonText()
{
    Token* T = tz.lastToken;
    TextToken* e = NewToken(tz.linkToken);
    e->excluded = true;
    T->next = e;
    e->previous = T;
    tz.lastToken = e;
    DropSkippedTokens(T, tz.linkToken);
    tz.textIndex.Append(e);
}

// --- overstrike
const std::vector<Token*>& TokenBuildingCall::OverstrikeCandidates()
{
    std::vector<Token*>& out = tz.builderCandidates;
    out.clear();
    Token* T = tz.lastToken;
    if (tz.builderUsesIndex) {
        const double low = y - 0.85 * h - 1.0, high = y + tz.textIndex.MaxHeight() + 1.0;
        // The usual character: its line holds only the token being built.
        if (tz.textIndex.OnlyTokenInBands(low, high, T)) {
            out.push_back(T);
            return out;
        }
        tz.textIndex.Query(low, high, x, x + 0.5 * w, false, out);
        // The token being built always comes first.
        out.erase(std::remove(out.begin(), out.end(), T), out.end());
        out.insert(out.begin(), T);
    } else {
        int steps = 0;
        for (Token* c = T; c && steps < kMaxBuilderWalk; c = c->link, ++steps) out.push_back(c);
    }
    return out;
}

TokenBuildingCall::Overstrike TokenBuildingCall::OverstrikeUpright()
{
    Token* T = tz.lastToken;
    for (Token* cand : OverstrikeCandidates()) {
        TextToken* c = BuilderText(cand);
        if (!c || c->excluded || c->GetText().empty() || c->GetText().size() >= kMaxOverstrikeChars ||
            !c->IsUpright() || !(c->x1 <= x + 0.5 * w))
            continue;
        if (!(c->finalRightEdge > x + 0.8 * std::min(w, double(c->avgCharWidth)))) continue;
        if (c != T && !(c->fontSize > 2.0 && c->fontSize < 1000.0)) continue;
        const int mark = ClassifyRunMark(c, y, h, ch);
        if (!(mark == 1 || (mark == 2 && c != T))) continue;
        if (ch == L' ' && !(x + w >= c->finalRightEdge - 0.2 * c->avgCharWidth ||
                            (set.keepOverstruckSpaces && T && c == T->overlapToken)))
            return Overstrike::consumed;
        if (w > 100.0) return Overstrike::consumed;

        const std::wstring& text = c->GetText();
        const std::size_t last = text.size() - 1;
        if (opt.AccentsOverVowels && x >= c->GetXPoses()[last] && x + w <= c->rightEdge) {
            const wchar_t composed = ComposeVowelAccent(text[last], ch);
            if (composed) {
                c->SetCharCode(int(last), composed);
                return Overstrike::consumed;
            }
        }
        const double narrow = (ch == L'I' || ch == L'i' || ch == L'l') ? 0.49 : 0.45;
        const double tolerance = std::max(0.35 * w, std::min(0.2 * h, narrow * w));
        bool consumed = false;
        bool nextCandidate = false;
        for (std::size_t i = 0; (i = NextNearX(c->GetXPoses(), i, c->GetText().size(), x, tolerance)) <
                                c->GetText().size();
             ++i) {
            const wchar_t other = c->GetText()[i];
            const double dx = x - c->GetXPoses()[i];
            const int otherFont = c->GetFontIDs()[i];
            const double otherSize = CharSize(otherFont, c->fontSize);
            const bool isLast = i + 1 == c->GetText().size();
            if (isLast && other == L'.' && fontSize < 0.7 * otherSize && y < c->y1 - 0.2 * otherSize)
                return Overstrike::consumed;
            if (ch == 0xA4 && other == 0xA4 && set.markUnprintableCharacters) return Overstrike::consumed;
            if (other == ch) {
                if (fontSize <= otherSize + 2 && !set.excludeOverdrawnText) {
                    c->SetFontID(int(i), fontId);
                    return Overstrike::consumed;
                }
                c->excluded = true;
                c->floating = set.excludeOverdrawnText;
                c->use = false;
                return Overstrike::start;
            }
            if (!(std::fabs(dx) < 0.2 * w)) continue;
            if (other == L' ' && ch != L' ' && c->rightEdge + 0.2 * w < c->finalRightEdge)
                c->rightEdge = c->finalRightEdge;
            if (other == L' ' && isLast && std::fabs(fontSize - otherSize) > 2 && dx > -0.1 * w &&
                c->GetText().size() > 1) {
                c->RemoveCharBack();
                tz.textIndex.Update(c);
                nextCandidate = true;
                break;
            }
            wchar_t composed = 0;
            std::int32_t composedFont = 0;
            if (ComposeCharacterPair(ch, fontId, other, otherFont, composed, composedFont)) {
                c->SetCharCode(int(i), composed);
                c->SetFontID(int(i), composedFont);
            } else if (IsCombiningMark(ch) && !IsCombiningMark(other) && !IsBlank(other)) {
                // A mark with an advance of its own drawn on a letter (a
                // fatha from a monospaced face): it goes with that letter,
                // which stays.
                AttachMarkAt(*c, i);
                return Overstrike::consumed;
            } else if (otherSize + 2 <= fontSize || fontSize > 49) {
                if (ch == L'_') {
                    tz.RemoveAbuttingLeaderRuns(c, ch, x, y);
                    tz.underscoreRepeat = true;
                } else {
                    c->excluded = c->floating = true;
                    c->use = false;
                    return Overstrike::start;
                }
            } else if (ch == L'_' || other == L'_') {
                const int base = other == L'_' ? fontId : otherFont;
                c->SetFontID(int(i), tz.fontTrackers ? tz.fontTrackers->GetOrAddVariant(base, FontTrackers::underline)
                                                     : base);
            } else {
                c->SetCharCode(int(i), ch);
                c->SetFontID(int(i), fontId);
            }
            if (i + 1 == c->GetText().size() && c->rightEdge < x + w) c->finalRightEdge = c->rightEdge = float(x + w);
            tz.textIndex.Update(c);
            consumed = true;
            break;
        }
        if (consumed) return Overstrike::consumed;
        if (nextCandidate) continue;
        const int cSize = int(std::clamp(c->fontSize, 0.0, 1000.0));
        if ((cSize >= 71 && cSize <= 999 && fontSize < cSize - 2) || mark == 2) {
            c->excluded = c->floating = true;
            c->use = false;
            continue;
        }
        const bool isPartner = T && c == T->overlapToken;
        if (set.keepOverstruckSpaces &&
            double(std::max(c->x2, c->rightEdge)) - x > (isPartner ? 0.1 : 1.2) * c->avgCharWidth) {
            // A run of '_' that is dropped as a leader is no partner: the
            // text drawn over it would go into the dropped run.
            if (tz.drawSettings.dropLeaders && c->ConsistsOf(L'_')) {
                c->excluded = true;
                c->use = false;
                break;
            }
            if (!partnerFound) {
                partner = c;
                partnerFound = true;
            }
        }
    }
    return Overstrike::none;
}

TokenBuildingCall::Overstrike TokenBuildingCall::OverstrikeRotated()
{
    Token* T = tz.lastToken;
    const double a = DegToRad(BuilderAngle(rotation));
    std::vector<Token*>& candidates = tz.builderCandidates;
    candidates.clear();
    if (tz.builderUsesIndex) {
        tz.textIndex.QueryAlong({rotation - 1, rotation, rotation + 1}, BuilderAngle(rotation), x, y,
                                0.1 * (h + 1.0), candidates);
        candidates.erase(std::remove(candidates.begin(), candidates.end(), T), candidates.end());
        candidates.insert(candidates.begin(), T);
    } else {
        int steps = 0;
        for (Token* cand = T; cand && steps < kMaxBuilderWalk; cand = cand->link, ++steps) candidates.push_back(cand);
    }
    for (Token* cand : candidates) {
        TextToken* c = BuilderText(cand);
        if (!c || (c != T && !(c->excluded && c->floating))) continue;
        const std::size_t n = c->GetText().size();
        const double height = double(c->y1) - c->y2;
        if (BuilderDirectionDiff(c->rotation, rotation) > 1 || !(std::fabs(height - h) < 1.0) || n < 1 || n > 999)
            continue;
        // The drawn place of each character: its first corner when the
        // token keeps its glyphs' corners (the x positions of turned text
        // are no distances along its line), else measured along from x1.
        static const std::vector<GlyphGeometry> noCorners;
        const auto& corners = c->hasGlyphGeometry ? c->GetGlyphGeometries() : noCorners;
        const bool byCorners = corners.size() == n;
        for (std::size_t i = 0; i < n; ++i) {
            if (c->GetText()[i] != ch) continue;
            double px, py, qx = x, qy = y;
            if (byCorners) {
                px = corners[i].origin.x, py = corners[i].origin.y;
                qx = geometry.origin.x, qy = geometry.origin.y;
            } else {
                const double d = double(c->GetXPoses()[i]) - c->x1;
                px = c->x1 + d * std::cos(a), py = c->y1 - d * std::sin(a);
            }
            if (std::fabs(px - qx) < 0.1 * height && std::fabs(py - qy) < 0.1 * height) {
                c->SetFontID(int(i), fontId);
                return Overstrike::consumed;
            }
        }
    }
    return Overstrike::none;
}

// --- gap units
void TokenBuildingCall::GapUnits()
{
    factor = opt.AnalysisPercent / 100.0;
    scale = opt.AnalysisValueA;
    const TextToken* t = BuilderText(tz.lastToken);
    if (!t || t->GetText().empty() || !(BuilderDirectionDiff(t->rotation, rotation) < 2)) return;
    const std::wstring& text = t->GetText();
    const wchar_t last = text.back();
    // A short token ending in a digit, or one that reads as a number, keeps
    // the plain units (the test of the digit first: reading walks the text).
    if (!(BuilderIsDigit(last) && text.size() < 9) && !Tokenizer::ReadsAsNumber(text, opt.DecimalComma)) {
        if (!BuilderIsLetter(ch) && ch != L'&' && ch != L'"' && ch != L'\'' && ch != L' ') {
            const bool widen = (ch == L'(' && BuilderIsLetter(nextChar)) ||
                               (IsCurrency(ch) && (BuilderIsLetter(nextChar) ||
                                                   (!BuilderIsDigit(nextChar) && BuilderIsLetter(nextNonSpace)))) ||
                               (ch == L'.' && (nextChar == L'.' || nextChar == L' ' || last == L'.'));
            if (widen) {
                factor *= 2.8;
                if (fontRecord && fontRecord->courier && t->GetFontIDs().back() == fontId) {
                    factor *= 0.7;
                    scale *= 0.7;
                }
            }
        }
    }
    unitA = t->avgCharWidth * factor;
    joinLimit = t->rightEdge + unitA;
    leftLimit = t->x1 + 0.1 * unitA;
    longLimit = t->rightEdge + (double(t->y1) - t->y2) * 0.45 * factor * 2.8 * 0.45;
    if (ch == L'.' && t->rightEdge < t->finalRightEdge)
        joinLimit = std::min({double(t->rightEdge) + t->avgCharWidth, double(t->finalRightEdge), x}) + unitA;
    limits = true;
}

// --- start rules
bool TokenBuildingCall::HasInterveningToken(const TextToken& t)
{
    const double top = 0.9 * t.y2 + 0.1 * t.y1;
    const double low = std::min(top, double(t.y1)), high = std::max(top, double(t.y1));
    const double xLow = std::min(double(t.x1), x), xHigh = std::max(double(t.x1), x);
    auto intervenes = [&](Token* cand) {
        const TextToken* c = BuilderText(cand);
        if (!c || c->excluded || c == &t || c == t.overlapToken || partnerFound) return false;
        const double middle = (double(c->y1) + c->y2) / 2;
        return c->x1 > xLow && c->x1 < xHigh && middle > low && middle < high;
    };
    if (tz.builderUsesIndex) {
        const double from = low - 1.0, to = high + tz.textIndex.MaxHeight() / 2 + 1.0;
        // Only t itself could answer, and t never intervenes.
        if (tz.textIndex.OnlyTokenInBands(from, to, &t)) {
            hits.clear();
            return false;
        }
        tz.textIndex.Query(from, to, xLow, xHigh, true, hits);
        return std::any_of(hits.begin(), hits.end(), intervenes);
    }
    int steps = 0;
    for (Token* c = t.link; c && steps < kMaxBuilderWalk; c = c->link, ++steps)
        if (intervenes(c)) return true;
    return false;
}

Token* TokenBuildingCall::FindPendingJoin(double size)
{
    Token* T = tz.lastToken;
    auto near = [&](Token* p) { return p != T && p->type == textToken && tz.IsNearPrevious(size, p); };
    if (tz.builderUsesIndex) {
        const double m = 0.1 * std::fabs(size);
        tz.textIndex.Query(T->y1 - m - 1.0, T->y1 + m + 1.0, T->x1 - m, T->x1 + m, false, hits);
        // Only tokens a walk along `link` reaches count.
        for (Token* p : hits)
            if (near(p)) return p;
        return nullptr;
    }
    int steps = 0;
    for (Token* p = T->link; p && steps < kMaxBuilderWalk; p = p->link, ++steps)
        if (near(p)) return p;
    return nullptr;
}

bool TokenBuildingCall::StartRules()
{
    Token* T = tz.lastToken;
    if (!T) return true;
    if (BuilderDirectionDiff(T->rotation, rotation) > 1) return true;
    TextToken& t = T->AsText();
    const bool raw = opt.AnalysisFlagN;
    const bool dropLeaders = tz.drawSettings.dropLeaders;
    const std::wstring& text = t.GetText();
    const std::size_t n = text.size();
    const double height = double(t.y1) - t.y2;
    if (upright && HasInterveningToken(t) && !(dropLeaders && t.ConsistsOf(L'_'))) return true;
    if (!raw && IsCurrency(ch) && n > 0 && !BuilderIsLetter(nextChar) &&
        (BuilderIsDigit(nextChar) || !BuilderIsLetter(nextNonSpace)) && x - t.rightEdge > 0.1 * w) {
        std::size_t e = n;
        int spaces = 0;
        while (e > 0 && text[e - 1] == L' ' && spaces < 5) {
            --e;
            ++spaces;
        }
        if (spaces <= 4 && e > 0 && IsDigitOrCloseParen(text[e - 1]) && text.size() <= 256 &&
            ClassifyNumber(text, opt.AllowTrailingMinus, 0, opt.DecimalComma) == 1)
            return true;
    }
    if (ch == L' ' && n > 0) {
        const wchar_t first = text.front();
        const bool rule =
            (first == L'=' && opt.JoinEqualsSignRuns) || ((first == L'-' || first == L'_') && dropLeaders);
        if (rule && EndsWithRepeatedChar(first, &t)) {
            const TextToken* l = BuilderText(t.link);
            if (n >= 2 || (l && SaturatedInt(l->y1) == SaturatedInt(t.y1) && l->GetText().size() >= 2 &&
                           l->ConsistsOf(first)))
                return true;
        }
    }
    // A glyph much wider than it is tall, or a token of such glyphs, stands
    // apart (drawn rules, wide symbols), unless the glyph is about as wide as
    // the token's characters: under horizontal scaling every glyph of a run
    // is stretched alike.
    const double wide = 1.5 * stretch;
    if (w > wide * h || (t.avgCharWidth > wide * height && !dropLeaders)) {
        const bool stretchedLikeRun =
            n > 0 && t.avgCharWidth > 0 && w < 2.0 * t.avgCharWidth && w > 0.4 * t.avgCharWidth;
        if (!stretchedLikeRun) return true;
    }
    bool smaller = false;
    const Tokenizer::FontRecord* lastRecord =
        upright && n > 0 && tz.fontTrackers ? tz.GetFontRecord(t.GetFontIDs().back()) : nullptr;
    if (lastRecord) {
        // The size LastCharSize reads, from the record at hand.
        const double lastSize = lastRecord->size;
        // From half the last size on none of the three holds (a size of at
        // least 0 halves exactly, and a third or 1/2.5 of it is no more):
        // the divisions are left out for the usual character.
        if (!(lastSize >= 0) || fontSize < lastSize * 0.5)
            smaller = (fontSize < lastSize / 3 && fontSize > 3) || (fontSize < lastSize / 2.5 && fontSize > 7) ||
                      (fontSize < lastSize / 2 && fontSize > 9);
        if (dropLeaders && t.ConsistsOf(L'_') && (!smaller || t.hasOverlap)) t.ruleChars = 2;
        if (smaller) return true;
    }
    // Raised and lowered characters.
    const double g = InScriptAtEnd(t) ? height : t.runFontSize;
    // The length tests first: most tokens are longer.
    hanging = (n <= 4 && y > t.y1 + 0.3 * g && 0.87 * h > g && y - h < t.y1) ||
              (n <= 2 && std::fabs(g - h) < 1.0 && t.y1 > y - 0.8 * h && t.y1 < y - 0.25 * h &&
               x > t.finalRightEdge - 1.0 && x < t.finalRightEdge + 0.5 * t.avgCharWidth);
    if (ch == L'*' && h > 1.5 * g) hanging = false;
    scriptPart = opt.DetectSuperscripts && t.rightEdge - 0.5 * w < x && x < t.rightEdge + 1.3 * w &&
                 ((t.y1 < y && y < t.y1 + 0.44 * g && 0.5 * g < h && h < 0.93 * g) || (hanging && upright));
    if (gutterLeft && upright && !hanging) {
        const bool exempt = t.avgCharWidth > 0 && std::fabs(y - t.y1) < 1.0 &&
                            x - t.rightEdge < 0.99999 * t.avgCharWidth && n > 0 && !BuilderIsDigit(text.back()) &&
                            !BuilderIsDigit(ch);
        if (!exempt) {
            t.handled = true;
            return true;
        }
    }
    if (!raw && ch == L'.' && n > 0 && upright && opt.RecordLeaders && t.leaderEndX >= 0 && text.back() != L'.' &&
        x >= t.rightEdge && x <= t.leaderEndX + 2 * w && std::fabs(y - t.y1) < 2.0) {
        // The leader cut off this token goes on.
        t.leaderEndX = std::max(t.leaderEndX, float(x + w));
        leaderDot = true;
        return false;
    }
    if (!raw && ch == L'.' && n > 0) {
        std::size_t b = n, dots = 1;
        // A run longer than the cap is taken as the whole token.
        while (b > 0 && (text[b - 1] == L'.' || text[b - 1] == L' ')) {
            if (n - b >= kMaxLeaderScan) {
                b = 0;
                break;
            }
            if (text[b - 1] == L'.') ++dots;
            --b;
        }
        // The run: characters b..n-1 and this dot.
        if (dots >= (dropLeaders ? 2u : 4u) && b > 0 && b < n &&
            t.finalRightEdge + w - t.GetXPoses()[b] > height) {
            if (!opt.RecordLeaders || !upright) return true;
            if (t.leaderEndX < 0) t.leaderEndX = t.rightEdge;
            t.leaderEndX = std::max(t.leaderEndX, float(x + w));
            t.rightEdge = t.finalRightEdge = t.GetXPoses()[b];
            while (t.GetText().size() > b) t.RemoveCharBack();
            // The dot belongs to the leader, not to the text.
            leaderDot = true;
            return false;
        }
    }
    if (dropLeaders && ch != L' ' && t.GetText().size() > 3 && t.GetText()[t.GetText().size() - 1] == L' ' &&
        t.GetText()[t.GetText().size() - 2] == L' ' && t.y1 - y > 0.5 * std::max(height, h))
        return true;
    if (!raw && upright && !tz.verticalRules.empty() && !t.GetText().empty()) {
        // In spreadsheet mode a layout that splits text at every column
        // line asks for the rule as one between tokens, as a wide row does.
        const PageBandLayout* band = tz.page ? tz.page->GetBandLayout() : nullptr;
        const bool wide = tz.drawSettings.wideRowMerge ||
                          (tz.drawSettings.spreadsheetMode && band && band->splitMode == 1) || ch == L' ' ||
                          t.finalRightEdge - t.rightEdge > 1.0;
        int result = 0;
        bool inside = false;
        if (!tz.drawSettings.splitAtRules && wide) {
            result = tz.RuleBetween(&t, x, y - h / 2);
        } else if (std::fabs(t.y1 - y) < 0.3 * std::min(height, h) && x > t.GetXPoses().back()) {
            inside = x < t.rightEdge - 0.3 * t.avgCharWidth;
            result = tz.RuleBetween(&t, x, y - h / 2);
        } else if (tz.drawSettings.splitAtRules) {
            result = tz.RuleBetween(&t, x, y - h / 2);
        }
        if (result == 1 && !inside) return true;
        if (result == 2) {
            t.RemoveCharBack();
            if (inside) return true;
        }
    }
    if (!JoinTest(t)) return true;
    // A raised character of the full size.
    const double fullH = double(t.y1) - t.y2;
    // Turned text climbs or falls along its line; only upright text has a
    // baseline to be raised from.
    if (upright && fontSize >= 0.93 * fullH && fontSize <= 1.01 * fullH && std::fabs(x - t.finalRightEdge) >= 0.5 * w &&
        t.y1 - y > 0.2 * fullH && !hanging)
        return true;
    return false;
}

bool TokenBuildingCall::JoinTest(const TextToken& t)
{
    Token* T = tz.lastToken;
    const double centre = y - h / 2;
    if (!limits) {
        // An empty token: only a trailing run may continue it.
        if (upright && !tz.pendingJoinToken) {
            const double size = std::min(double(t.y1) - t.y2, h);
            if (tz.ContinuesTrailingRun(t.y2, centre, size, x, leftLimit, t.y1))
                if (Token* p = FindPendingJoin(size)) {
                    tz.pendingJoinToken = p;
                    return true;
                }
        }
        return false;
    }
    bool join;
    if (upright) {
        join = x < joinLimit && InRangeAbove(centre, scriptPart, x, leftLimit, t.y1, t.y2);
    } else {
        const double a = DegToRad(BuilderAngle(rotation));
        const double dx = x - t.x1, dy = y - t.y1;
        along = t.x1 + dx * std::cos(a) - dy * std::sin(a);
        const double across = std::fabs(dx * std::sin(a) + dy * std::cos(a));
        join = along > leftLimit && along < joinLimit && across < 0.5 * (double(t.y1) - t.y2);
    }
    if (!join && !t.GetText().empty() && x < longLimit && InRangeAbove(centre, false, x, leftLimit, t.y1, t.y2)) {
        if (tz.firstRememberedX == SaturatedInt(t.x1)) tz.previousCut = tz.firstRememberedX;
        tz.firstRememberedX = SaturatedInt(x);
    }
    if (!join && hanging && upright && x > leftLimit && 1.2 * std::fabs(unitA) < h && h < 1.5 * std::fabs(unitA) &&
        x < t.rightEdge + 1.3 * factor * std::max(double(t.avgCharWidth), 0.35 * unitA))
        join = true;
    const double size = std::min(double(t.y1) - t.y2, h);
    if (!join && upright && !tz.pendingJoinToken &&
        tz.ContinuesTrailingRun(t.y2, centre, size, x, leftLimit, t.y1)) {
        if (Token* p = FindPendingJoin(size)) {
            tz.pendingJoinToken = p;
            join = true;
        }
    }
    if (tz.pendingJoinToken && !tz.IsNearPrevious(size, tz.pendingJoinToken)) tz.pendingJoinToken = nullptr;
    (void)T;
    return join;
}

// --- start a new token
void TokenBuildingCall::Start()
{
    Tokenizer& k = tz;
    Token* C = k.lastToken;
    if (!C) {
        TextToken* n = NewToken(k.linkToken);
        k.firstToken = k.lastToken = n;
        k.pendingJoinToken = nullptr;
        k.textIndex.Append(n);
        JoinOrAppend(false);
        return;
    }
    if (C->excluded && !C->floating) {
        C->x1 = float(x);
        if (C->IsUpright()) {
            C->x2 = std::max(C->x2, C->x1);
            C->rightEdge = std::max(C->rightEdge, C->x2);
            C->finalRightEdge = std::max(C->finalRightEdge, C->rightEdge);
        }
        k.pendingJoinToken = nullptr;
        k.textIndex.Update(C);
        JoinOrAppend(false);
        return;
    }
    const bool S = k.secondRememberedX == SaturatedInt(C->x1);
    k.secondRememberedX = gutterLeft ? SaturatedInt(x) : -100;
    if (C->type == textToken) {
        TextToken& c = C->AsText();
        c.Finish(&k.leaderRun, opt, k.drawSettings.dropLeaders,
                 !(k.spreadsheetNoFloating && k.drawSettings.spreadsheetMode), k.fontTrackers.get());
        k.RepairSpaces(c);
        k.runGapMin = k.runGapMax = -1.0f;
        k.textIndex.Update(C);
    }
    // Underscores typed at the end of a word.
    if (C->type == textToken && !(partnerFound && (C->overlapToken || partner == C))) {
        TextToken& c = C->AsText();
        const std::wstring& text = c.GetText();
        std::size_t u = text.size();
        while (u > 0 && text[u - 1] == L'_') --u;
        if (text.size() - u >= 3 && u > 0) {
            const float cut = c.GetXPoses()[u];
            if ((opt.DetectFillerRuns && !opt.KeepSeparatorRuns) ||
                (k.drawSettings.dropLeaders && opt.KeepSeparatorRuns)) {
                TrimTokenAt(cut, C);
                k.textIndex.Update(C);
            } else if (k.SplitTokenAt(cut, C, false)) {
                k.linkToken = C;
                C = C->next;
                k.pendingJoinToken = nullptr;
            }
        }
    }
    Token*& p = k.builderHeld[1];
    p = k.pendingJoinToken;
    k.pendingJoinToken = nullptr;
    k.lastToken = C;
    const bool due = p && p != C && k.IsNearPrevious(BuilderFontSize(C), p);
    TextToken* N = NewToken(nullptr);
    auto linkAtEnd = [&]() {
        // After C went: N follows the chain's last token and links to
        // `linkToken`.
        Token* tail = k.lastToken;
        DropSkippedTokens(tail, k.linkToken);
        N->link = k.linkToken;
        N->previous = tail;
        if (tail) tail->next = N;
        else k.firstToken = N;
        k.lastToken = N;
        k.textIndex.Append(N);
    };
    bool deleted = false;
    if (C->hasOverlap && C->overlapToken) {
        Token* P = C->overlapToken;
        const TextToken* c = BuilderText(C);
        if (c && c->fontSize > 4.0 && BuilderFontSize(P) > 2 * c->fontSize) {
            P->excluded = P->floating = true;
        } else if (k.drawSettings.dropLeaders && c && c->ConsistsOf(L'_')) {
            k.DeleteToken(C);
            deleted = true;
        } else if (!k.drawSettings.keepChainOrder && k.ApplyPairedRun(C)) {
            deleted = true;
        }
    }
    if (!deleted && due && p) {
        k.JoinTokens(p, C, false, -1.0f);
        k.DeleteToken(C);
        deleted = true;
    }
    if (deleted) {
        linkAtEnd();
        JoinOrAppend(false);
        return;
    }
    if (!S && (!partnerFound || (!C->overlapToken && partner != C)) && k.RejoinsCutToken(C, h)) {
        k.JoinTokens(C->link, C, false, -1.0f);
        k.DeleteToken(C);
        linkAtEnd();
        JoinOrAppend(false);
        return;
    }
    C->next = N;
    N->previous = N->link = C;
    k.linkToken = C;
    k.lastToken = N;
    k.textIndex.Append(N);
    if (!opt.AnalysisFlagN && upright && C->type == textToken) {
        // Two numbers separated by spaces.
        const TextToken& c = C->AsText();
        const std::wstring& text = c.GetText();
        const std::size_t len = text.size();
        std::size_t first = std::wstring::npos;
        // A number holds no letter: a text starting with a Latin one has no
        // number in front (the test below would copy it first).
        const bool letterFirst =
            len > 0 && ((text[0] >= L'a' && text[0] <= L'z') || (text[0] >= L'A' && text[0] <= L'Z'));
        for (std::size_t i = 2; !letterFirst && i + 2 < len; ++i)
            if (text[i] == L' ') {
                first = i;
                break;
            }
        if (first != std::wstring::npos) {
            std::size_t lastSpace = first;
            while (lastSpace + 1 + 2 < len && text[lastSpace + 1] == L' ') ++lastSpace;
            const std::wstring head = text.substr(0, first);
            if (IsNumber(head, opt.AllowTrailingMinus, 0, opt.DecimalComma) &&
                HasSingleDecimalSeparator(head, opt.AllowTrailingMinus, 0, opt.DecimalComma) &&
                IsNumber(text, opt.AllowTrailingMinus, int(lastSpace), opt.DecimalComma) &&
                HasSingleDecimalSeparator(text, opt.AllowTrailingMinus, int(lastSpace), opt.DecimalComma)) {
                const float cut = c.GetXPoses()[first];
                if (k.SplitTokenAt(cut, C, false) && C->next != N) {
                    k.linkToken = C->next;
                    k.lastToken = N;
                }
            }
        }
    }
    if (!opt.AnalysisFlagN) {
        // A floating token just left of the last finished one.
        Token* Lt = k.linkToken;
        Token* M = Lt ? Lt->link : nullptr;
        TextToken* L = BuilderText(Lt);
        if (L && M && M->floating && M->excluded && L->fontSize > 2.0 && L->fontSize < 30.0 &&
            L->avgCharWidth < 15.0 && (BuilderCount(L) > 5 || BuilderCount(M) > 5) && L->IsUpright() &&
            M->IsUpright() && std::fabs(L->fontSize - BuilderFontSize(M)) < 2.0 &&
            std::fabs((double(L->y1) + L->y2) / 2 - (double(M->y1) + M->y2) / 2) < 0.2 * L->fontSize) {
            const double d = double(M->rightEdge) - L->x1;
            if (d > 0 && d < 0.5 * L->fontSize) {
                M->excluded = false;
                const float fd = float(d);
                L->x1 = M->rightEdge;
                L->x2 += fd;
                L->rightEdge += fd;
                L->finalRightEdge += fd;
                for (std::size_t i = 0; i < L->GetXPoses().size(); ++i)
                    L->SetXPos(int(i), L->GetXPoses()[i] + fd);
                if (k.JoinTokens(L, M, false, -1.0f)) {
                    L->link = M->link;
                    k.DeleteToken(M);
                }
                k.textIndex.Update(L);
            }
        }
    }
    JoinOrAppend(false);
}

// --- the usual letter
bool TokenBuildingCall::ContinueWord()
{
    // Each test below stands for a step of the general path that would take
    // no branch for this character; a failed test leaves the character to
    // that path. The index questions asked here are the ones the general
    // path asks first, with the same bounds: asked again, they give the kept
    // answer and change nothing.
    auto asciiLetter = [](wchar_t c) { return c >= 0 && c < 0x80 && BuilderIsLetter(c); };
    Token* T = tz.lastToken;
    if (!T || T->type != textToken || T->excluded || T->rotation != 0 || rotation != 0 || !tz.builderUsesIndex ||
        opt.AnalysisFlagN || gutterLeft || !tz.verticalRules.empty() || tz.pendingJoinToken)
        return false;
    TextToken& t = T->AsText();
    const std::wstring& text = T == checkedLast ? t.TextInStep() : t.GetText();
    const std::size_t n = text.size();
    // Five characters or more: neither hanging test applies. A letter or a
    // space here: no currency, leader or widened gap unit. A letter first:
    // the text reads as no number, and no rule of repeated characters
    // starts it. Two spaces before a letter: the leader rule of the start
    // step reads them.
    const bool space = ch == L' ';
    if (n < 5 || !t.scriptRanges.empty() || !(space || asciiLetter(ch)) || !asciiLetter(text.front()) ||
        (!space && text[n - 1] == L' ' && text[n - 2] == L' '))
        return false;
    // The band questions below asked with the inputs of the last character
    // that passed them: answered alike.
    Tokenizer::WordBands& asked = tz.wordBands;
    const double maxHeight = tz.textIndex.MaxHeight();
    const bool bandsKnown = asked.token == T && asked.y == y && asked.h == h && asked.y1 == t.y1 &&
                            asked.y2 == t.y2 && asked.maxHeight == maxHeight &&
                            asked.revision == tz.textIndex.EntriesRevision() &&
                            (asked.overstrike || !set.handleOverstrike);
    // Overstrike: the token being built, the only candidate, is passed over.
    if (set.handleOverstrike) {
        if (!(n >= kMaxOverstrikeChars || !(t.x1 <= x + 0.5 * w) ||
              !(t.finalRightEdge > x + 0.8 * std::min(w, double(t.avgCharWidth)))))
            return false;
        if (!bandsKnown && !tz.textIndex.OnlyTokenInBands(y - 0.85 * h - 1.0, y + maxHeight + 1.0, T)) return false;
    }
    // Gap units of a token that is no number, for a letter.
    const double unit = t.avgCharWidth * (opt.AnalysisPercent / 100.0);
    const double joinAt = t.rightEdge + unit;
    const double leftAt = t.x1 + 0.1 * unit;
    // Start rules: no intervening token, ...
    if (!bandsKnown) {
        const double top = 0.9 * t.y2 + 0.1 * t.y1;
        const double low = std::min(top, double(t.y1)), high = std::max(top, double(t.y1));
        if (!tz.textIndex.OnlyTokenInBands(low - 1.0, high + maxHeight / 2 + 1.0, &t)) return false;
        asked = {T, y, h, maxHeight, t.y1, t.y2, tz.textIndex.EntriesRevision(), set.handleOverstrike};
    }
    const double height = double(t.y1) - t.y2;
    // ... no wide glyph, ...
    if (w > 1.5 * stretch * h || (t.avgCharWidth > 1.5 * stretch * height && !tz.drawSettings.dropLeaders))
        return false;
    // ... not much smaller than the last character, ...
    // The last character's font is mostly this one's, whose record the font
    // step took already.
    const int lastId = t.FontIDsInStep().back();
    const Tokenizer::FontRecord* lastRecord =
        !tz.fontTrackers ? nullptr : fontRecord && lastId == fontId ? fontRecord : tz.GetFontRecord(lastId);
    if (lastRecord) {
        const double lastSize = lastRecord->size;
        if (!(lastSize >= 0) || fontSize < lastSize * 0.5) {
            if ((fontSize < lastSize / 3 && fontSize > 3) || (fontSize < lastSize / 2.5 && fontSize > 7) ||
                (fontSize < lastSize / 2 && fontSize > 9))
                return false;
        }
    }
    // ... joined by the join test (InRangeAbove, whose raised-part test
    // counts only for a centre off the token's height: asked only then),
    // and not raised (the test of the height first, which the usual
    // character on the token's baseline fails).
    if (!JoinsWord(t, opt, x, y, w, h, joinAt, leftAt)) return false;
    if (t.y1 - y > 0.2 * height && fontSize >= 0.93 * height && fontSize <= 1.01 * height &&
        std::fabs(x - t.finalRightEdge) >= 0.5 * w)
        return false;
    // What the general steps leave behind: the candidate list of the
    // overstrike step, the emptied answer of the intervening test.
    if (set.handleOverstrike) {
        std::vector<Token*>& candidates = tz.builderCandidates;
        if (candidates.size() != 1 || candidates[0] != T) {
            candidates.clear();
            candidates.push_back(T);
        }
    }
    hits.clear();
    // The gap units as the general steps leave them (but the long limit and
    // the raised part, which only the join test reads).
    factor = opt.AnalysisPercent / 100.0;
    scale = opt.AnalysisValueA;
    unitA = unit;
    joinLimit = joinAt;
    leftLimit = leftAt;
    limits = true;
    hanging = false;
    ++tz.wordPathTaken;
    JoinOrAppendAs<true>(true, true);
    return true;
}

// --- join or append
template <bool word>
void TokenBuildingCall::JoinOrAppendAs(bool joined_, bool inStep)
{
    const bool joined = word || joined_;
    // The word path's character is upright.
    const bool upright = word || this->upright;
    Tokenizer& k = tz;
    TextToken& t = k.lastToken->AsText();
    // The token's arrays are checked to be in step once, here (or by the
    // word path before): its own changes below keep them so (or throw out
    // of this call).
    const std::wstring& text = word || inStep ? t.TextInStep() : t.GetText();
    // The word path leaves the raw order to the general steps.
    const bool raw = !word && opt.AnalysisFlagN;
    // Whether the token holds characters now: the word path's does (and
    // only gains more here).
    const auto hasText = [&] { return word || !text.empty(); };
    const bool white = IsBlank(ch);
    bool added = false;
    if (joined && !raw && !zeroAdvanceMark && !(set.noSpacesInScriptRanges && !word && InScriptAtEnd(t))) {
        // Gaps of turned text are measured along its line.
        const double x = upright ? this->x : along;
        const double gap = std::max(x - t.rightEdge, 0.0);
        const double sw = SpaceWidthOf(&t, gap);
        double sc = scale;
        const std::size_t n = text.size();
        if (upright) {
            if ((!word && n < 3 && gap < 0.01) || std::fabs(k.firstGap) <= 0.01) sc /= 2;
            if (!word && k.firstGapSet && gap < k.firstGap && ((gap * 0.33 + 1.0) * sw * sc) / 12.5 < k.firstGap &&
                gap < 0.1 * sw && n == 2) {
                const std::vector<float>& xs = t.GetXPoses();
                const float at = k.charX.size() > 1 ? k.charX[0] + k.charAdvance[0] : xs[0];
                t.AddChar(1, L' ', t.GetFontIDs()[0], at, SpaceGeometry(at, 0));
                if (k.charX.size() > 2) {
                    k.charX[2] = k.charX[1];
                    k.charAdvance[2] = k.charAdvance[1];
                    k.charX[1] = at;
                    k.charAdvance[1] = 0;
                }
                const double distance = double(t.GetXPoses()[2]) - t.GetXPoses()[0];
                t.SetXPos(2, float(t.GetXPoses()[2] - std::min(0.8 * distance, k.firstGap)));
                k.firstGapSet = false;
            } else if (!word && n == 1) {
                k.firstGap = gap;
                k.firstGapSet = true;
            } else {
                k.firstGapSet = false;
            }
        }
        double p = t.finalRightEdge + sw * sc / 12.5;
        if (upright && !set.ignoreFirstGap && hasText() && k.firstGap > 0.1 * sw)
            p = t.finalRightEdge + (std::max(k.firstGap, 3 * sw) * 0.33 + sw) * sc / 12.5;
        if (hasText() && WordBreakOf(k, t, ch, upright, p, sw, 0.2, x)) {
            // A Latin letter first: the word path's token is no run of '_'.
            if (!word && k.drawSettings.dropLeaders && upright && t.ConsistsOf(L'_') && text.size() >= 2 &&
                WordBreakOf(k, t, ch, upright, p, sw, 0.25, x)) {
                Start();
                return;
            }
            // A space of the page's own parts the words already: the room a
            // justified line adds after it is no second space (only a gap
            // wide enough for further spaces, counted below, adds them).
            long count = hasText() && text.back() == L' ' ? 0 : 1;
            // Marks drawn on the token's last space since (those of a
            // right-to-left word's last letter, shown ahead of it): that
            // space parts the words already.
            std::size_t last = text.size();
            while (last > 1 && IsCombiningMark(text[last - 1]) && text.size() - last < kMaxPendingMarks) --last;
            if (last < text.size() && text[last - 1] == L' ') count = 0;
            if (sw > 1.0) {
                const double lastSize = LastCharSize(t);
                double more;
                if (fontRecord && fontRecord->consoleOrCourier)
                    more = std::trunc((x - p) / sw);
                else if (lastSize < 2)
                    more = std::trunc(1.25 * (x - p) / sw);
                else
                    more = std::max(0.0, std::trunc((x - p) / (0.3 * lastSize * stretch) + 0.5) - 1);
                if (std::isfinite(more) && more > 0) count += long(std::min(more, double(kMaxGapSpaces)));
            }
            count = std::min<long>(count, kMaxGapSpaces);
            const int spaceFont =
                font && k.fontTrackers ? k.AddFont(colour, false, font, h) : fontId;
            const double from = t.finalRightEdge;
            const double step = count > 0 ? (x - from) / double(count) : 0;
            for (long s = 0; s < count; ++s) {
                const double at = from + step * double(s);
                t.AddCharBack(L' ', spaceFont, float(at), SpaceGeometry(at, step), false);
            }
            added = count > 0;
        }
    }
    if (joined && !added && hasText() && text.back() != L' ' && ch != L' ') {
        const double gap = (upright ? x : along) - t.finalRightEdge;
        const float g = float(std::max(gap, 0.0));
        if (k.runGapMin < 0 || k.runGapMin > gap) k.runGapMin = g;
        if (k.runGapMax < gap) k.runGapMax = g;
    }
    if (joined) {
        if (!word && text.size() == 1 && text[0] == L'*' && t.runFontSize > 1.3 * fontSize) {
            t.y1 = float(y);
            t.y2 = float(y - h);
            bulletAdjusted = true;
        }
        const double H = double(t.y1) - t.y2;
        const int n = int(text.size());
        // Off the baseline first: most characters sit on it. A combining
        // mark stands above or below its letter where the font puts it: it
        // is no superscript or subscript.
        if (upright && !IsCombiningMark(ch) && (y - t.y1 > 1.0 || t.y1 - y > 0.2 * H) &&
            (fontSize < 0.93 * H || (fontSize < 1.01 * H && std::fabs(x - t.finalRightEdge) < 0.5 * w)) && !hanging) {
            if (t.scriptRanges.empty() || t.scriptRanges.back().last < n - 1) {
                t.scriptRanges.push_back({n, n, std::uint8_t(y - t.y1 <= 1.0 ? 1 : 0)});
            } else if (t.scriptRanges.back().last == n - 1 && std::fabs(fontSize - LastCharSize(t)) <= 2) {
                t.scriptRanges.back().last = n;
            }
        }
        t.x1 = std::min(t.x1, float(x));
        if (!white) {
            t.y2 = std::min(t.y2, float(y - h));
            // (Nor does a mark move the line's baseline.)
            if ((t.scriptRanges.empty() || t.scriptRanges.back().last != n) && !IsCombiningMark(ch))
                t.y1 = std::max(t.y1, float(y));
        }
    }
    if (!word && t.excluded && joined) {
        if (k.ContinuesTrailingRun(t.y2, y - h / 2, h, x, leftLimit, t.y1) && k.pendingJoinToken &&
            k.IsNearPrevious(fontSize, k.pendingJoinToken)) {
            k.AppendGlyph(L' ', double(t.finalRightEdge) - t.x1, h, colour, drawValue, rotation,
                          SpaceGeometry(t.x1, double(t.finalRightEdge) - t.x1), font, t.x1, y);
        } else {
            Token* const previous = t.previous;
            Token* const next = t.next;
            t.Reset(float(x), float(x + w), float(y), float(y - h), drawValue, rotation);
            t.previous = previous;
            t.next = next;
            t.excluded = false;
        }
        if (k.linkToken) t.link = k.linkToken;
    }
    if (joined) {
        const std::size_t n = text.size();
        t.AddCharBackInStep(ch, fontId, float(x), geometry, false);
        if (n < 999 && n < k.charX.size() && n < k.charAdvance.size()) {
            k.charX[n] = float(x);
            k.charAdvance[n] = float(w);
        }
        if (!word && bulletAdjusted) t.SetFontIDFront(fontId);
        t.avgCharWidth = GrownAverage(t.avgCharWidth, w, text.size());
    } else {
        if (text.empty() && white && !raw) {
            k.textIndex.Update(&t);
            return;
        }
        k.AppendGlyph(ch, w, h, colour, drawValue, rotation, geometry, font, x, y);
    }
    if (opt.ConvertHyperlinks && upright) {
        // Without link areas the look-up can only find none. The word path's
        // last token is the one it joined to.
        if (word && k.linkAreas.empty()) t.inLink = false;
        else if (k.linkAreas.empty() && k.lastToken && k.lastToken->type == textToken) k.lastToken->AsText().inLink = false;
        else k.AddHyperLink(x + w / 2, y - h / 2);
    }
    if (!joined) {
        t.finalRightEdge = float(x + w);
        t.rightEdge = white ? float(x) : float(x + w);
    } else {
        double reach = x + w;
        if (!word && !t.IsUpright()) reach = t.x1 + std::hypot(x - t.x1, y - t.y1) + w;
        t.finalRightEdge = float(std::max(double(t.rightEdge), reach));
        if (!(white && !raw)) t.rightEdge = t.finalRightEdge;
    }
    if (!word && partnerFound && partner && partner != &t) {
        t.hasOverlap = true;
        t.overlapToken = partner;
    }
    k.textIndex.UpdateInStep(t);
    // Every call of this step is the last of its character. A token with
    // characters has no NaN edge: an update that finds its edges as they
    // were does nothing.
    if (hasText()) k.indexedAsLeft = &t;
    // A streak goes on only from a token without raised or lowered parts,
    // whose font entry the next letter of the same font gets from the kept
    // call (the space font above asked with the same arguments).
    int keptId = 0;
    if (word && k.builderWordStreak && k.feedingCharacters && k.builderSkipsKnownUpdate && t.scriptRanges.empty() &&
        fontRecord && k.KeepsFontAdd(colour, false, font, h, keptId) && keptId == fontId)
        k.wordStreak = {&t, y, h, font.get(), colour, fontId, fontRecord, ch != L' ', opt.AnalysisPercent,
                        opt.AnalysisPercent / 100.0};
}

// The next letter or space of a streak (Tokenizer::WordStreak): the
// character fed right after one the word path took, on the same baseline at
// the same height, in the same font and colour. What that step left stays as
// it was: the token being built is the last one, an upright text token of
// five characters or more, not excluded, without raised or lowered parts,
// its first a Latin letter and its last in this font; the index took it as
// it is; no pending join; the overstrike step's candidates are that token
// alone, the intervening test's answer empty; the first gap is no longer
// taken, no cut remembered, no underscore repeat, no overlap partner; and
// the font's entry is the kept call's, whose record is at hand. With the
// same height the steps' tests of the height answer as they did, and a
// character in the font of the last one is never much smaller than it: its
// size trunc(s + 0.07) is at least s / 2 once it is more than 3. The tests
// left are those of the character's place and width, made as the steps make
// them; when one of them would take a branch of the general steps, the
// character goes there with nothing changed. Else it is appended as the word
// path appends it.
bool ContinueStreak(Tokenizer& tz, wchar_t ch, double x, double y, double w, double h, int rotation,
                    const GlyphGeometry& geometry, int drawValue, std::uint32_t colour,
                    const std::shared_ptr<Morx::Font>& font, bool gutterLeft)
{
    const Tokenizer::WordStreak& s = tz.wordStreak;
    Token* const T = tz.lastToken;
    if (!s.token || s.token != T || tz.indexedAsLeft != T || !tz.feedingCharacters || !tz.builderSkipsKnownUpdate)
        return false;
    if (!(y == s.y && h == s.h && colour == s.colour && font.get() == s.font && rotation == 0 && !gutterLeft))
        return false;
    // A Latin letter or a space: none of the characters the steps replace,
    // widen, substitute or read as leaders or rules.
    const bool space = ch == L' ';
    if (!space && !(ch >= 0 && ch < 0x80 && BuilderIsLetter(ch))) return false;
    if (!(std::fabs(x) < kMaxCoordinate) || !(std::fabs(w) < kMaxCoordinate) || !(w > 0)) return false;
    const Options& opt = tz.options;
    const Tokenizer::TextRunSettings& set = tz.textRunSettings;
    // The hidden-text test of the usual character.
    if (set.removeHiddenText && drawValue > 0 &&
        !(tz.builderUsesIndex && tz.boxAreas.size() == tz.indexedAreas.size() &&
          tz.boxOutlines.size() == tz.indexedOutlineCount && drawValue >= tz.maxAreaDrawOrder &&
          drawValue >= tz.maxNonTextDrawOrder))
        return false;
    if (!tz.verticalRules.empty() || tz.pendingJoinToken) return false;
    TextToken& t = T->AsText();
    t.CheckArrays("Corvane::Morx::TextToken::GetText");
    const std::wstring& text = t.TextInStep();
    const std::size_t n = text.size();
    if (!space && text[n - 1] == L' ' && text[n - 2] == L' ') return false;
    // The word path's tests.
    const Tokenizer::WordBands& asked = tz.wordBands;
    const double maxHeight = tz.textIndex.MaxHeight();
    if (!(asked.token == T && asked.y == y && asked.h == h && asked.y1 == t.y1 && asked.y2 == t.y2 &&
          asked.maxHeight == maxHeight && asked.revision == tz.textIndex.EntriesRevision() &&
          (asked.overstrike || !set.handleOverstrike)))
        return false;
    if (set.handleOverstrike && !(n >= kMaxOverstrikeChars || !(t.x1 <= x + 0.5 * w) ||
                                  !(t.finalRightEdge > x + 0.8 * std::min(w, double(t.avgCharWidth)))))
        return false;
    const double percent = opt.AnalysisPercent;
    const double unit = t.avgCharWidth * (percent == s.unitPercent ? s.unitScale : percent / 100.0);
    const double joinAt = t.rightEdge + unit;
    const double leftAt = t.x1 + 0.1 * unit;
    const double height = double(t.y1) - t.y2;
    if (w > 1.5 * h || (t.avgCharWidth > 1.5 * height && !tz.drawSettings.dropLeaders)) return false;
    if (!JoinsWord(t, opt, x, y, w, h, joinAt, leftAt)) return false;
    const double fontSize = s.record->characterSize;
    if (t.y1 - y > 0.2 * height && fontSize >= 0.93 * height && fontSize <= 1.01 * height &&
        std::fabs(x - t.finalRightEdge) >= 0.5 * w)
        return false;
    // The joining step's gap: no word break (its number reading stops at
    // the token's first letter).
    const double gap = std::max(x - t.rightEdge, 0.0);
    const double sw = SpaceWidthOf(&t, gap);
    // The break test x > max(p, least): a letter at or before least
    // (most are, right at the last one's edge) passes whatever p is, NaN
    // included, so p and its divisions are made only past it.
    const double least = t.finalRightEdge + sw * 0.2;
    if (!(x <= least)) {
        double sc = opt.AnalysisValueA;
        if (std::fabs(tz.firstGap) <= 0.01) sc /= 2;
        double p = t.finalRightEdge + sw * sc / 12.5;
        if (!set.ignoreFirstGap && tz.firstGap > 0.1 * sw)
            p = t.finalRightEdge + (std::max(tz.firstGap, 3 * sw) * 0.33 + sw) * sc / 12.5;
        if (x > std::max(p, least)) return false;
    }
    // Off the baseline: a raised or lowered part starts.
    const double H = height;
    if ((y - t.y1 > 1.0 || t.y1 - y > 0.2 * H) &&
        (fontSize < 0.93 * H || (fontSize < 1.01 * H && std::fabs(x - t.finalRightEdge) < 0.5 * w)))
        return false;

    // The letter is taken: the steps' changes, in their order.
    ++tz.knownUpdatesSkipped;
    if (tz.firstRememberedX != -1 && SaturatedInt(x) == tz.firstRememberedX) tz.firstRememberedX = -1;
    tz.previousChar = ch;
    // A space leaves the leader run as it is, and so does a letter after a
    // letter: the first one cleared it (a run too short) or kept it active.
    LeaderState& run = tz.leaderRun;
    if (!space && !s.afterLetter) {
        if (run.count < (tz.drawSettings.dropLeaders ? 2 : 6)) run = LeaderState{0, 0, 0, false, run.starRun};
        else run.active = true;
    }
    tz.wordStreak.afterLetter = !space;
    ++tz.wordPathTaken;
    ++tz.wordStreakTaken;
    if (!space && text.back() != L' ') {
        const double runGap = x - t.finalRightEdge;
        const float rg = float(std::max(runGap, 0.0));
        if (tz.runGapMin < 0 || tz.runGapMin > runGap) tz.runGapMin = rg;
        if (tz.runGapMax < runGap) tz.runGapMax = rg;
    }
    t.x1 = std::min(t.x1, float(x));
    if (!space) {
        t.y2 = std::min(t.y2, float(y - h));
        t.y1 = std::max(t.y1, float(y));
    }
    t.AddCharBackInStep(ch, s.fontId, float(x), geometry, false);
    if (n < 999 && n < tz.charX.size() && n < tz.charAdvance.size()) {
        tz.charX[n] = float(x);
        tz.charAdvance[n] = float(w);
    }
    t.avgCharWidth = GrownAverage(t.avgCharWidth, w, text.size());
    if (opt.ConvertHyperlinks) {
        if (tz.linkAreas.empty()) t.inLink = false;
        else tz.AddHyperLink(x + w / 2, y - h / 2);
    }
    t.finalRightEdge = float(std::max(double(t.rightEdge), x + w));
    if (!space) t.rightEdge = t.finalRightEdge;
    tz.textIndex.GrowInStreak(t);
    tz.indexedAsLeft = &t;
    return true;
}

}  // namespace

double Tokenizer::EstimateSpaceWidth(double gap) const { return SpaceWidthFor(*this, gap); }

bool Tokenizer::IsWordBreak(wchar_t ch, bool flag, double lowerBound, double unit, double factor, double x) const
{
    return WordBreakFor(*this, ch, flag, lowerBound, unit, factor, x);
}

void Tokenizer::AddCharacter(const GlyphInput& glyph, wchar_t nextChar, wchar_t nextNonSpaceChar, bool gutterLeft)
{
    const std::array<double, 6>& c = glyph.corners;
    const GlyphGeometry geometry{{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}};
    // The streak's tests take glyphs drawn alike both ways.
    if (wordStreak.token && glyph.stretch == 1.0 &&
        ContinueStreak(*this, glyph.character, glyph.x, glyph.y, glyph.width, glyph.height,
                                           glyph.rotation, geometry, glyph.drawValue, glyph.colour, glyph.font,
                                           gutterLeft))
        return;
    TokenBuildingCall(*this, glyph.character, glyph.x, glyph.y, glyph.width, glyph.height, glyph.rotation, geometry,
                      glyph.drawValue, glyph.colour, glyph.font, nextChar, nextNonSpaceChar, gutterLeft, glyph.stretch)
        .Run();
}

void Tokenizer::AddCollectedCharacter(const CollectedGlyph& glyph, wchar_t nextChar, wchar_t nextNonSpaceChar,
                                      bool gutterLeft)
{
    const CollectedBox& box = glyph.box;
    if (wordStreak.token && glyph.stretch == 1.0f &&
        ContinueStreak(*this, glyph.character, box.x, box.y, box.width, box.height, glyph.rotation,
                                           glyph.corners, glyph.drawValue, glyph.colour, *glyph.font, gutterLeft))
        return;
    AddCollectedCharacterInSteps(glyph, nextChar, nextNonSpaceChar, gutterLeft);
}

void Tokenizer::AddCollectedCharacterInSteps(const CollectedGlyph& glyph, wchar_t nextChar, wchar_t nextNonSpaceChar,
                                             bool gutterLeft)
{
    const CollectedBox& box = glyph.box;
    TokenBuildingCall(*this, glyph.character, box.x, box.y, box.width, box.height, glyph.rotation, glyph.corners,
                      glyph.drawValue, glyph.colour, *glyph.font, nextChar, nextNonSpaceChar, gutterLeft,
                      glyph.stretch)
        .Run();
}

const Tokenizer::FontRecord* Tokenizer::FetchFontRecord(int id)
{
    if (id < 0) return nullptr;
    const std::size_t k = std::size_t(id);
    if (k < fontRecords.size() && fontRecords[k]) return fontRecords[k].get();
    if (!fontTrackers) return nullptr;
    const std::shared_ptr<FontTracker> record = fontTrackers->Get(id);
    if (!record) return nullptr;
    if (fontRecords.size() <= k) fontRecords.resize(k + 1);
    auto made = std::make_unique<FontRecord>(FontRecord{record->GetSize(), record->GetName()});
    made->courier = made->name.find(L"Courier") != std::wstring::npos;
    made->consoleOrCourier = made->courier || made->name.find(L"Console") != std::wstring::npos;
    made->characterSize = TruncOf(made->size + 0.07);
    fontRecords[k] = std::move(made);
    return fontRecords[k].get();
}

int Tokenizer::AddFontToRegistry(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font,
                                 double size)
{
    FontAdd& last = lastFontAdd;
    const int id = fontTrackers->Add(colour, useUnicode, font, size);
    if (font && font->sized && size >= 1) last = {fontTrackers.get(), font, colour, useUnicode, size, id};
    else last.font.reset();
    return id;
}

void Tokenizer::ResetBuilderIndex()
{
    wordStreak.token = nullptr;
    textIndex.Clear();
    nonTextGrid.Clear();
    nonTextTokens.clear();
    maxNonTextDrawOrder = 0;
    areaGrid.Clear();
    indexedAreas.clear();
    indexedOutlineCount = 0;
    outlinesByDrawOrder.clear();
    maxAreaDrawOrder = 0;
}

}  // namespace Corvane::Morx
