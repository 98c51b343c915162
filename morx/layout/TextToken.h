#pragma once
// A run of text on a page: its characters (code points) with, per character,
// the font id, the start x and optionally the glyph box. The arrays always
// stay in step; every read and edit checks that first.

#include <string>
#include <vector>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokens.h"

namespace Corvane::Morx {

class Options;
class FontTrackers;

// The kinds of text the word-processing layout tells apart. Text, a number
// and a date are the plain kinds; a bullet and an item label mark list items.
enum TextClass : int { plainText = 0, numberText = 1, bulletMarker = 2, itemLabel = 3, dateText = 4 };

inline bool IsPlainTextClass(int textClass)
{
    return textClass == plainText || textClass == numberText || textClass == dateText;
}

// Characters drawn raised (kind != 0) or lowered, 0-based and inclusive.
struct ScriptRange {
    int first{0};
    int last{0};
    std::uint8_t kind{0};
};

// A glyph's box by three corners: the start of the baseline, the corner
// along the baseline and the corner along the upright side.
struct GlyphGeometry {
    LayoutPoint origin;
    LayoutPoint along;
    LayoutPoint up;
};

// The union of the glyph boxes of [first, end); all 0 for an empty run.
TokenBox GetGlyphsBoundingRect(std::vector<GlyphGeometry>::const_iterator first,
                               std::vector<GlyphGeometry>::const_iterator end);

// The tokenizer's record of a dot leader seen on the current line and of a
// preceding run of three stars.
struct LeaderState {
    double x{0};
    double y{0};
    int count{0};
    bool active{false};
    bool starRun{false};
};

class TextToken : public Token {
public:
    TextToken(float x1, float x2, float y1, float y2, bool hasGlyphGeometry);
    TextToken(const TextToken& other);
    // Hands its character arrays to the next token this thread makes.
    ~TextToken() override;
    TextToken& operator=(const TextToken&) = delete;

    void Reset(float x1, float x2, float y1, float y2, int drawOrder, int rotation);

    [[gnu::always_inline]] const std::wstring& GetText() const
    {
        CheckArrays("Corvane::Morx::TextToken::GetText");
        return text;
    }
    [[gnu::always_inline]] const std::vector<int>& GetFontIDs() const
    {
        CheckArrays("Corvane::Morx::TextToken::GetFontIDs");
        return fontIds;
    }
    [[gnu::always_inline]] const std::vector<float>& GetXPoses() const
    {
        CheckArrays("Corvane::Morx::TextToken::GetXPoses");
        return xPositions;
    }
    const std::vector<GlyphGeometry>& GetGlyphGeometries() const;
    // The same arrays unchecked, for a caller that has checked them (by
    // CheckArrays or a read above) in the same step: the arrays change only
    // by the calls below, each of which leaves them in step or throws out of
    // that step. The builder reads its token so within one character.
    [[gnu::always_inline]] const std::wstring& TextInStep() const { return text; }
    [[gnu::always_inline]] const std::vector<int>& FontIDsInStep() const { return fontIds; }
    [[gnu::always_inline]] const std::vector<float>& XPosesInStep() const { return xPositions; }

    void AddChar(int position, wchar_t c, int fontId, float x, const GlyphGeometry& geometry);
    // Inline: the builder appends nearly every character here.
    [[gnu::always_inline]] void AddCharBack(wchar_t c, int fontId, float x, const GlyphGeometry& geometry,
                                            bool updateRanges)
    {
        CheckArrays("Corvane::Morx::TextToken::AddCharBack");
        AddCharBackInStep(c, fontId, x, geometry, updateRanges);
    }
    // AddCharBack for a caller that has checked the arrays in the same step.
    [[gnu::always_inline]] void AddCharBackInStep(wchar_t c, int fontId, float x, const GlyphGeometry& geometry,
                                                  bool updateRanges)
    {
        AppendInStep(c, fontId, x, geometry);
        if (updateRanges) RangesInserted(int(text.size()) - 1);
    }
    void RemoveChar(int index);
    void RemoveCharFront();
    void RemoveCharBack();
    wchar_t SetCharCode(int index, wchar_t c);
    void SetCharCodeFront(wchar_t c);
    void SetFontID(int index, int id);
    void SetFontIDFront(int id);
    void SetXPos(int index, float x);
    void SetXPosFront(float x);

    void CopyFrom(const Token& other) override;
    TokenBox GetBoundingRect() const override;
    TokenBox GetCoreRect() const;
    // The height a line's tokens are compared at: between the two vertical
    // references, nearer the second.
    double GetWeightedY() const noexcept { return 0.8 * double(y2) + 0.2 * double(y1); }

    // Classifies, trims and measures the finished run and decides whether
    // it takes part in the layout.
    void Finish(LeaderState* leaders, const Options& options, bool dropLeaders, bool detectFloating,
                const FontTrackers* fonts);
    void DetectHyperlinks();
    bool ConsistsOf(wchar_t c) const;
    bool RemoveFirstChar();
    bool RotateLastCharToFront();
    int FindFirstCurrency() const;

    // Throws when the per-character arrays are out of step. Always inlined:
    // the builder asks several times per character, and the checks of one
    // token then share their loads.
    [[gnu::always_inline]] void CheckArrays(const char* function) const
    {
        // By the arrays' lengths in bytes, in one test: every read asks.
        const std::size_t n = text.size();
        const std::size_t geometries = hasGlyphGeometry ? n * sizeof(GlyphGeometry) : 0;
        if (((BytesOf(fontIds) ^ n * sizeof(int)) | (BytesOf(xPositions) ^ n * sizeof(float)) |
             (BytesOf(glyphGeometries) ^ geometries)) != 0) [[unlikely]]
            ArraysOutOfStep(function);
    }

    // Read by the passes for every text token: next to the common fields,
    // and the character arrays' own records right after them.
    bool hasGlyphGeometry;
    bool isNumber{false};
    int fontId{0};
    int columnAlignment{0};
    double fontSize{0};

private:
    std::wstring text;
    std::vector<int> fontIds;
    std::vector<float> xPositions;
    std::vector<GlyphGeometry> glyphGeometries;

public:
    int dateValue{-1};
    double fontScale{0};
    float avgCharWidth{0};
    float runFontSize{0};
    bool inLink{false};
    std::vector<HyperlinkRun> hyperlinks;
    std::vector<ScriptRange> scriptRanges;
    // The width the document writers estimate for the text in its output
    // fonts (points); 0 until measured.
    double outputWidth{0};
    int paragraphAlignment{0};
    // What the text is, as the word-processing layout classifies it (see
    // TextClass); the document writers treat the plain kinds alike.
    int textClass{0};
    // A number set off before a closing parenthesis: "3)" as the label of a
    // numbered item.
    bool numberedMarker{false};

private:
    [[noreturn]] static void ArraysOutOfStep(const char* function);
    template <class T>
    static std::size_t BytesOf(const std::vector<T>& v)
    {
        return std::size_t(reinterpret_cast<const char*>(v.data() + v.size()) -
                           reinterpret_cast<const char*>(v.data()));
    }
    // The appends of AddCharBackInStep in one call, with the arrays' own
    // appends inlined (flattened): the builder's every character comes here,
    // and the library's appends, left as they are, would be a call each.
    [[gnu::noinline, gnu::flatten]] void AppendInStep(wchar_t c, int id, float x, const GlyphGeometry& geometry)
    {
        text.push_back(c);
        fontIds.push_back(id);
        xPositions.push_back(x);
        if (hasGlyphGeometry) {
            glyphGeometries.push_back(geometry);
            ClearBoxes();
        }
    }
    void InsertAt(int position, wchar_t c, int fontId, float x, const GlyphGeometry& geometry, const char* function);
    void EraseAt(int index, const char* function);
    void ClearBoxes() const
    {
        boundingRect = TokenBox();
        coreRect = TokenBox();
    }
    void RangesInserted(int p);
    void RangesRemoved(int p);

    mutable TokenBox coreRect;
};

inline TextToken& Token::AsText()
{
    if (type != textToken) [[unlikely]]
        WrongKind("Corvane::Morx::Token::AsText");
    return static_cast<TextToken&>(*this);
}

inline const TextToken& Token::AsText() const
{
    if (type != textToken) [[unlikely]]
        WrongKind("Corvane::Morx::Token::AsText");
    return static_cast<const TextToken&>(*this);
}

}  // namespace Corvane::Morx
