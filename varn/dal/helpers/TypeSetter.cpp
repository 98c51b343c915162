#include "varn/dal/helpers/TypeSetter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/TextFallback.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

constexpr const char* kTypeSetterCheckName = "Corvane::Varn::DAL::Helpers::TypeSetter::Options::CheckArguments";
constexpr const char* kTypeSetterOpsName = "Corvane::Varn::DAL::Helpers::TypeSetter::GenerateOps";
constexpr const char* kTypeSetterBoxesName = "Corvane::Varn::DAL::Helpers::TypeSetter::GetLineBoxes";

constexpr std::uint8_t kTypeSetterHorizontalMask = 0x03, kTypeSetterVerticalMask = 0x0C,
                       kTypeSetterMultilineBit = 0x10;
constexpr int kTypeSetterVerticalShift = 2;

bool TypeSetterInRange(double value)
{
    return std::isfinite(value) && std::fabs(value) <= TypeSetter::maxCoordinate;
}

bool TypeSetterIsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// Control characters, which show nothing when the font has no code for them.
bool TypeSetterIsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

char32_t TypeSetterCodePoint(wchar_t c) { return static_cast<char32_t>(static_cast<std::uint32_t>(c)); }

// One character as the font shows it: its codes and its advance per unit of
// font size.
struct TypeSetterGlyph {
    std::string codes;
    double width = 0;
};

// Characters to codes through the font, remembered per code point: the ones
// the font cannot encode in a bit table (so that no character raises twice),
// the others in a map of bounded size (beyond it they are encoded each time).
class TypeSetterEncoder {
public:
    static constexpr std::size_t kMaxKnown = 4096;
    static constexpr char32_t kCodePoints = 0x110000;

    explicit TypeSetterEncoder(BasicFont& font) : font(font) {}
    TypeSetterEncoder(const TypeSetterEncoder&) = delete;
    TypeSetterEncoder& operator=(const TypeSetterEncoder&) = delete;

    // What c is set as: its own codes; for a tab without any, a space's; for
    // another control character without any, nothing; for any other
    // character without any, a "?" (nothing when the font has none). Valid
    // until the next call.
    const TypeSetterGlyph& Glyph(char32_t c)
    {
        if (const TypeSetterGlyph* g = Plain(c)) return *g;
        const TypeSetterGlyph* fallback = nullptr;
        if (c == U'\t')
            fallback = Plain(U' ');
        else if (!TypeSetterIsControl(c))
            fallback = Plain(U'?');
        return fallback != nullptr ? *fallback : none;
    }

    // Whether the font has codes of its own for c.
    bool Has(char32_t c) { return Plain(c) != nullptr; }
    // Whether those codes draw a glyph: a font program of the file (often a
    // subset) may lack the glyph its encoding names; others are taken to
    // have it.
    bool Draws(char32_t c)
    {
        const TypeSetterGlyph* g = Plain(c);
        if (g == nullptr) return false;
        if (!font.FaceFromEmbeddedProgram() || std::string_view(font.Kind()) == "Type3") return true;
        try {
            std::string_view rest(g->codes);
            while (!rest.empty()) {
                const std::size_t n = std::clamp<std::size_t>(font.GetCharCodeSize(rest), 1, rest.size());
                if (font.GetGID(rest.substr(0, n)) == 0 && !font.DrawsGlyphZero(rest.substr(0, n))) return false;
                rest.remove_prefix(n);
            }
        } catch (const Bast::Errors&) {
            return false;
        }
        return true;
    }

private:
    // c's own codes; null when the font has none.
    const TypeSetterGlyph* Plain(char32_t c)
    {
        if (const auto it = known.find(c); it != known.end()) return &it->second;
        if (c >= kCodePoints || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;
        if (!failed.empty() && failed[c]) return nullptr;
        if (!Encode(c, scratch)) {
            if (failed.empty()) failed.resize(kCodePoints);
            failed[c] = true;
            return nullptr;
        }
        if (known.size() < kMaxKnown) return &known.emplace(c, scratch).first->second;
        return &scratch;
    }

    bool Encode(char32_t c, TypeSetterGlyph& out)
    {
        std::u16string units;
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        try {
            out.codes = font.EncodeString(units);
            out.width = 0;
            std::string_view rest(out.codes);
            while (!rest.empty()) {
                const std::size_t n = std::clamp<std::size_t>(font.GetCharCodeSize(rest), 1, rest.size());
                const double w = font.GetWidth(rest.substr(0, n));
                // A damaged width must not move the text out of any box.
                if (std::isfinite(w) && w > 0) out.width += std::min(w, TypeSetter::maxCodeWidth);
                rest.remove_prefix(n);
            }
        } catch (const Bast::Errors&) {
            // The font has no code for c (or cannot say what it is).
            return false;
        }
        return !out.codes.empty();
    }

    BasicFont& font;
    std::unordered_map<char32_t, TypeSetterGlyph> known;
    std::vector<bool> failed;  // by code point, made at the first failure
    TypeSetterGlyph scratch, none;
};

// A token of the text: a line feed, a run of spaces and tabs, or a word (any
// other run), with its codes and its width in points, and the units it may
// be broken into: single characters, or runs shaped together.
struct TypeSetterToken {
    enum Kind { lineFeed, blank, word } kind = word;
    std::string bytes;
    double width = 0;
    std::vector<TypeSetter::Piece> units;
};

// Appends a piece to a line, joined to the last one when both are in the
// same font at the same even level.
void TypeSetterAppendPiece(TypeSetter::Line& line, const TypeSetter::Piece& piece)
{
    line.text += piece.codes;
    line.width += piece.width;
    if (!line.pieces.empty()) {
        TypeSetter::Piece& last = line.pieces.back();
        if (last.font == piece.font && last.level == piece.level && piece.level % 2 == 0 && last.actualText.empty() &&
            piece.actualText.empty()) {
            for (const auto& [at, v] : piece.adjustments) last.adjustments.emplace_back(last.codes.size() + at, v);
            last.codes += piece.codes;
            last.width += piece.width;
            return;
        }
    }
    line.pieces.push_back(piece);
}

std::u16string TypeSetterUtf16(const std::u32string& text)
{
    std::u16string out;
    for (const char32_t c : text) {
        if (c >= 0x10000 && c < 0x110000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// The pieces of a line in the order they are drawn: from the highest level
// down to the lowest odd one, every run of pieces at that level or above is
// reversed.
std::vector<const TypeSetter::Piece*> TypeSetterVisualOrder(const TypeSetter::Line& line)
{
    std::vector<const TypeSetter::Piece*> order;
    std::uint8_t highest = 0, lowestOdd = 0xFF;
    for (const TypeSetter::Piece& p : line.pieces) {
        order.push_back(&p);
        highest = std::max(highest, p.level);
        if (p.level % 2) lowestOdd = std::min(lowestOdd, p.level);
    }
    for (std::uint8_t level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (order[i]->level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && order[j]->level >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

}  // namespace

// ---- options

TypeSetter::Options::Options() : flags(kTypeSetterMultilineBit) {}

TypeSetter::Options& TypeSetter::Options::SetBox(const Box& value)
{
    box = value;
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetInsets(const Insets& value)
{
    insets = value;
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetFont(std::shared_ptr<BasicFont> value)
{
    font = std::move(value);
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetFontName(std::string value)
{
    fontName = std::move(value);
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetFontSize(double value)
{
    fontSize = value;
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetColor(std::vector<double> value)
{
    color = std::move(value);
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetText(std::wstring value)
{
    text = std::move(value);
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetFallback(std::shared_ptr<FallbackFonts> value)
{
    fallback = std::move(value);
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetHorizontalAlignment(std::int32_t value)
{
    if (value >= alignLeft && value <= alignRight)
        flags = std::uint8_t((flags & ~kTypeSetterHorizontalMask) | value);
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetVerticalAlignment(std::int32_t value)
{
    if (value >= alignTop && value <= alignBottom)
        flags = std::uint8_t((flags & ~kTypeSetterVerticalMask) | (value << kTypeSetterVerticalShift));
    return *this;
}

TypeSetter::Options& TypeSetter::Options::SetMultiline(bool value)
{
    if (columnCount == 1) flags = std::uint8_t(value ? flags | kTypeSetterMultilineBit : flags & ~kTypeSetterMultilineBit);
    return *this;
}

std::int32_t TypeSetter::Options::GetHorizontalAlignment() const noexcept { return flags & kTypeSetterHorizontalMask; }

std::int32_t TypeSetter::Options::GetVerticalAlignment() const noexcept
{
    return (flags & kTypeSetterVerticalMask) >> kTypeSetterVerticalShift;
}

bool TypeSetter::Options::GetMultiline() const noexcept { return (flags & kTypeSetterMultilineBit) != 0; }

void TypeSetter::Options::CheckArguments() const
{
    constexpr const char* fn = kTypeSetterCheckName;
    if (!TypeSetterInRange(box.x0) || !TypeSetterInRange(box.y0) || !TypeSetterInRange(box.x1) ||
        !TypeSetterInRange(box.y1) || box.x0 >= box.x1 || box.y0 >= box.y1)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const double width = box.x1 - box.x0;
    if (!TypeSetterInRange(insets.left) || !TypeSetterInRange(insets.right) || insets.left < 0 || insets.right > 0 ||
        insets.left - insets.right >= width)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(insets.left), Bast::ToWStr(insets.right), Bast::ToWStr(width));
    if (!TypeSetterInRange(insets.bottom) || !TypeSetterInRange(insets.top))
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(insets.bottom), Bast::ToWStr(insets.top));
    if (columnCount < 1) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!TypeSetterInRange(columnGap) || columnGap >= (width - (insets.left - insets.right)) / double(columnCount))
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!font) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!TypeSetterInRange(fontSize) || fontSize <= 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(fontSize));
    if (GetVerticalAlignment() > alignBottom) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (GetHorizontalAlignment() > alignRight) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (columnCount != 1 && !GetMultiline())
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(columnCount), Bast::ToWStr(GetMultiline() ? 1 : 0));
}

// ---- layout

TypeSetter::TypeSetter(const Options& o) : options(o)
{
    options.CheckArguments();
    Layout();
}

void TypeSetter::Layout()
{
    const Options& o = options;
    // The inner rectangle; an inverted one is empty (all zeros).
    Box inner(o.box.x0 + o.insets.left, o.box.y0 + o.insets.bottom, o.box.x1 + o.insets.right,
              o.box.y1 + o.insets.top);
    if (inner.x0 > inner.x1 || inner.y0 > inner.y1) inner = Box();
    innerHeight = inner.Height();
    const double count = double(o.columnCount);
    columnWidth = (inner.Width() - (count - 1) * o.columnGap) / count;

    // Columns are made as the text reaches them.
    columns.clear();
    unshown.clear();
    columns.push_back(Column{o.insets.left, o.insets.left + columnWidth, {}});

    const double size = o.fontSize, pitch = linePitch * size;
    const bool multiline = o.GetMultiline();
    // The width words must stay within, a hair over the column: a box made
    // as wide as its measured text (widths summed in another order) keeps
    // every word on the line it was measured on.
    const double fits = columnWidth + 1e-9 * std::max(1.0, std::fabs(columnWidth));
    Line line;
    double used = 0;

    // A line break while wrapping: false when the last column is full (the
    // line and everything after it are dropped).
    const auto lineBreak = [&]() {
        if (used + pitch > innerHeight) {
            if (columns.size() >= o.columnCount) return false;
            const double left = columns.back().left + columnWidth + o.columnGap;
            columns.push_back(Column{left, left + columnWidth, {}});
            used = 0;
        }
        columns.back().lines.push_back(std::move(line));
        line = Line();
        used += pitch;
        return true;
    };
    const auto appendAll = [&](const TypeSetterToken& t) {
        for (const Piece& unit : t.units) TypeSetterAppendPiece(line, unit);
    };
    // Sets one token; false ends the layout.
    const auto set = [&](const TypeSetterToken& t) {
        if (!multiline) {
            if (t.kind == TypeSetterToken::lineFeed) {
                columns.front().lines.push_back(std::move(line));
                line = Line();
            } else {
                appendAll(t);
            }
            return true;
        }
        switch (t.kind) {
            case TypeSetterToken::lineFeed:
                return lineBreak();
            case TypeSetterToken::blank:
                // No blanks at the start of a line, none that fill a line.
                if (line.width == 0 || t.width >= columnWidth) return true;
                if (t.width + line.width >= columnWidth) return lineBreak();
                appendAll(t);
                return true;
            case TypeSetterToken::word:
                break;
        }
        if (t.width < fits) {
            if (t.width + line.width > fits && !lineBreak()) return false;
            appendAll(t);
            return true;
        }
        // Wider than the column: broken between characters (a shaped run
        // stays whole). A unit wider than the column on its own stands
        // alone on its line.
        for (const Piece& unit : t.units) {
            if (unit.width + line.width > fits && !line.text.empty() && !lineBreak()) return false;
            TypeSetterAppendPiece(line, unit);
        }
        return true;
    };

    TypeSetterEncoder encoder(*o.font);
    FallbackFonts* fallback = o.fallback.get();
    const std::wstring& text = o.text;
    // The bidirectional level of every character, paragraph by paragraph.
    std::vector<std::uint8_t> levels(text.size(), 0);
    if (fallback != nullptr) {
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            std::u32string paragraph;
            for (std::size_t k = start; k < end; ++k) paragraph += TypeSetterCodePoint(text[k]);
            const std::vector<std::uint8_t> got = FallbackFonts::BidiLevels(paragraph);
            std::copy(got.begin(), got.end(), levels.begin() + static_cast<std::ptrdiff_t>(start));
            start = end + 1;
        }
    }
    // The face a character is set in: -1 for the options' font.
    const auto faceOf = [&](char32_t c) -> int {
        if (fallback == nullptr || TypeSetterIsControl(c)) return -1;
        // A space the program lacks still moves on: only visible characters
        // go to the fallback for a missing glyph.
        if (!FallbackFonts::ShapedInRuns(c) && encoder.Has(c) && (c == U' ' || encoder.Draws(c))) return -1;
        return fallback->FaceFor(c);
    };
    TypeSetterToken token;
    bool any = false, ended = false;
    for (std::size_t i = 0; i < text.size() && !ended;) {
        token.bytes.clear();
        token.units.clear();
        token.width = 0;
        const char32_t first = TypeSetterCodePoint(text[i]);
        if (first == U'\n') {
            token.kind = TypeSetterToken::lineFeed;
            ++i;
        } else {
            const bool blank = TypeSetterIsBlank(first);
            token.kind = blank ? TypeSetterToken::blank : TypeSetterToken::word;
            std::size_t end = i;
            while (end < text.size()) {
                const char32_t c = TypeSetterCodePoint(text[end]);
                if (c == U'\n' || TypeSetterIsBlank(c) != blank) break;
                ++end;
            }
            while (i < end) {
                const char32_t c = TypeSetterCodePoint(text[i]);
                const int face = blank ? -1 : faceOf(c);
                Piece unit;
                unit.font = face;
                unit.level = levels[i];
                if (face < 0) {
                    if (!TypeSetterIsControl(c) && !encoder.Has(c) && unshown.find(c) == std::u32string::npos &&
                        unshown.size() < 256)
                        unshown += c;
                    // Mirrored where it is drawn right to left.
                    const TypeSetterGlyph& g = encoder.Glyph(unit.level % 2 ? FallbackFonts::Mirrored(c) : c);
                    unit.codes = g.codes;
                    unit.width = g.width * size;
                    ++i;
                } else {
                    // The run in one face at one level, shaped together when
                    // its script joins or reorders, else a character at a time.
                    std::size_t runEnd = i + 1;
                    bool joined = FallbackFonts::ShapedInRuns(c);
                    while (runEnd < end && levels[runEnd] == unit.level &&
                           faceOf(TypeSetterCodePoint(text[runEnd])) == face) {
                        joined = joined || FallbackFonts::ShapedInRuns(TypeSetterCodePoint(text[runEnd]));
                        ++runEnd;
                    }
                    if (!joined) runEnd = i + 1;
                    std::u32string run;
                    for (std::size_t k = i; k < runEnd; ++k) run += TypeSetterCodePoint(text[k]);
                    FallbackFonts::Glyphs glyphs;
                    fallback->Shape(face, run, unit.level % 2 != 0, glyphs);
                    unit.codes = std::move(glyphs.codes);
                    unit.adjustments = std::move(glyphs.adjustments);
                    if (glyphs.needsActualText) unit.actualText = run;
                    unit.width = std::min(glyphs.width, TypeSetter::maxCodeWidth * double(run.size())) * size;
                    i = runEnd;
                }
                token.bytes += unit.codes;
                token.width += unit.width;
                token.units.push_back(std::move(unit));
            }
        }
        ended = !set(token);
        any = true;
    }
    if (multiline) {
        // The open line stands without the height test, even when empty.
        if (!ended) columns.back().lines.push_back(std::move(line));
    } else if (any && token.kind != TypeSetterToken::lineFeed) {
        columns.front().lines.push_back(std::move(line));
    }
}

double TypeSetter::Baseline(const Column& column, std::size_t index) const
{
    const Options& o = options;
    const double size = o.fontSize, pitch = linePitch * size;
    const double lines = double(column.lines.size());
    double first = 0;
    switch (o.GetVerticalAlignment()) {
        case alignTop:
            first = (o.box.y1 - o.box.y0) + o.insets.top - size;
            break;
        case alignMiddle:
            first = o.insets.bottom + innerHeight / 2 + lines * pitch / 2 - size;
            break;
        default:
            first = o.insets.bottom + lines * pitch - size;
            break;
    }
    return first - double(index) * pitch;
}

std::vector<TypeSetter::Box> TypeSetter::GetLineBoxes() const
{
    if (options.GetVerticalAlignment() > alignBottom) CORVANE_THROW(ERR_WRONG_PARAM, kTypeSetterBoxesName);
    std::vector<Box> boxes;
    for (const Column& column : columns) {
        for (std::size_t k = 0; k < column.lines.size(); ++k) {
            const double baseline = Baseline(column, k);
            boxes.push_back(Box(column.left, baseline, column.right, baseline + options.fontSize).Normalized());
        }
    }
    return boxes;
}

void TypeSetter::AppendLineOps(ADP::Content::Operators& ops, const Line& line, std::int32_t& font) const
{
    namespace C = ADP::Content;
    const Options& o = options;
    if (line.pieces.empty()) {
        ops.push_back(std::make_unique<C::Operator_TJ>(std::vector<C::Operator_TJ::Item>{C::Operator_TJ::Item::Text(line.text)}));
        return;
    }
    for (const Piece* piece : TypeSetterVisualOrder(line)) {
        if (piece->font != font) {
            font = piece->font;
            ops.push_back(std::make_unique<C::Operator_Tf>(
                font < 0 || !o.fallback ? o.fontName : o.fallback->ResourceName(font), o.fontSize));
        }
        std::vector<C::Operator_TJ::Item> items;
        std::size_t at = 0;
        for (const auto& [offset, value] : piece->adjustments) {
            const std::size_t cut = std::clamp(offset, at, piece->codes.size());
            if (cut > at) items.push_back(C::Operator_TJ::Item::Text(piece->codes.substr(at, cut - at)));
            at = cut;
            if (std::isfinite(value) && value != 0) items.push_back(C::Operator_TJ::Item::Adjustment(-value / 1000));
        }
        if (at < piece->codes.size() || items.empty()) items.push_back(C::Operator_TJ::Item::Text(piece->codes.substr(at)));
        const bool marked = !piece->actualText.empty();
        if (marked) {
            // The span read from its own text: a UTF-16 string with its mark.
            std::string hex = "FEFF";
            for (const char16_t u : TypeSetterUtf16(piece->actualText)) {
                static const char digits[] = "0123456789ABCDEF";
                for (int shift = 12; shift >= 0; shift -= 4) hex += digits[(u >> shift) & 0xF];
            }
            C::Operators span = C::ReadOperators("/Span <</ActualText <" + hex + ">>> BDC", 7, false);
            for (auto& op : span) ops.push_back(std::move(op));
        }
        ops.push_back(std::make_unique<C::Operator_TJ>(std::move(items)));
        if (marked) ops.push_back(std::make_unique<C::Operator_EMC>());
    }
}

void TypeSetter::GenerateOps(ADP::Content::Operators& ops) const
{
    namespace C = ADP::Content;
    constexpr const char* fn = kTypeSetterOpsName;
    const Options& o = options;
    ops.push_back(std::make_unique<C::Operator_BMC>("Tx"));
    ops.push_back(std::make_unique<C::Operator_BT>());
    ops.push_back(std::make_unique<C::Operator_Tf>(o.fontName, o.fontSize));
    const std::vector<double>& color = o.color;
    for (std::size_t k = 0; k < color.size(); ++k)
        if (!std::isfinite(color[k])) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(k)));
    switch (color.size()) {
        case 1:
            ops.push_back(std::make_unique<C::Operator_g>(std::array<double, 1>{color[0]}));
            break;
        case 3:
            ops.push_back(std::make_unique<C::Operator_rg>(std::array<double, 3>{color[0], color[1], color[2]}));
            break;
        case 4:
            ops.push_back(
                std::make_unique<C::Operator_k>(std::array<double, 4>{color[0], color[1], color[2], color[3]}));
            break;
        default:
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(color.size())));
    }
    ops.push_back(std::make_unique<C::Operator_TL>(std::array<double, 1>{linePitch * o.fontSize}));
    const std::int32_t horizontal = o.GetHorizontalAlignment(), vertical = o.GetVerticalAlignment();
    std::int32_t font = -1;
    if (horizontal > alignRight) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(horizontal));
    if (vertical > alignBottom) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(vertical));
    for (const Column& column : columns) {
        for (std::size_t k = 0; k < column.lines.size(); ++k) {
            const Line& line = column.lines[k];
            double x = column.left;
            if (horizontal == alignCenter)
                x += (columnWidth - line.width) / 2;
            else if (horizontal == alignRight)
                x += columnWidth - line.width;
            ops.push_back(std::make_unique<C::Operator_Tm>(std::array<double, 6>{1, 0, 0, 1, x, Baseline(column, k)}));
            AppendLineOps(ops, line, font);
        }
    }
    ops.push_back(std::make_unique<C::Operator_ET>());
    ops.push_back(std::make_unique<C::Operator_EMC>());
}

}  // namespace Corvane::Varn::DAL::Helpers
