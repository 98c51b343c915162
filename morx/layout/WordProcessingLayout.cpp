// The word-processing layout of a page: rows, columns and the ordered chain
// the document writers walk, the running headers and footers, and the
// alignment of each paragraph block.

#include <cmath>
#include <unordered_map>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// The passes below ask this before calling AsText or reading text fields. A token whose `use` has
// been cleared, as MarkHeadersAndFooters does, fails it and so drops out of the passes that
// follow.
bool IsWpText(const Token* t) { return t->type == textToken && t->use; }

// Rows longer than this keep the column numbers the column pass gave them:
// the pairwise exchange is quadratic in the row's length.
constexpr std::size_t kMaxExchangeRow = 2000;

// The match is by substring: "3" is found in the entry "13", and an empty text is found in any
// entry. An empty list never matches.
bool TextInList(const std::wstring& text, const std::vector<std::wstring>& list)
{
    for (const std::wstring& entry : list)
        if (entry.find(text) != std::wstring::npos) return true;
    return false;
}

bool IsBulletChar(wchar_t c)
{
    switch (c) {
    case L'-': case L'*': case 0x00B7: case 0x2013: case 0x2022: case 0x2023: case 0x2043: case 0x25A0:
    case 0x25AA: case 0x25CF: case 0x25E6: case 0x2794: case 0x27A2: case 0xF0A7: case 0xF0B7:
        return true;
    default:
        return false;
    }
}

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Whether the text opens with an item label: "3.", "12)", "b)", "(iv)",
// standing alone or followed by a space.
bool StartsWithItemLabel(const std::wstring& s)
{
    const std::size_t n = s.size();
    // A label must end at the end of the text or at a blank, so "3.5" is refused: after the point
    // comes a digit.
    auto endsAt = [&](std::size_t i) { return i == n || s[i] == L' ' || s[i] == L'\t'; };
    std::size_t i = 0;
    const bool open = n > 0 && s[0] == L'(';
    if (open) ++i;
    const std::size_t start = i;
    while (i < n && i - start < 3 && IsAsciiDigit(s[i])) ++i;
    // No digit was read, so letters are tried. A single letter of any kind will do, but two to
    // four must all be i, v or x: "iv." passes and "etc." does not.
    if (i == start) {
        // Letters: one, or a short roman numeral.
        while (i < n && i - start < 4 && IsUnicodeLetter(s[i])) ++i;
        const std::size_t len = i - start;
        if (len == 0) return false;
        if (len > 1)
            for (std::size_t k = start; k < i; ++k)
                if (std::wstring(L"ivxIVX").find(s[k]) == std::wstring::npos) return false;
    }
    // A bare number or letter with nothing after it is no label. This also keeps s[i] below within
    // the text.
    if (i >= n) return false;
    // An opening parenthesis must be closed: "(3)" is a label, "(3." is not.
    if (open) return s[i] == L')' && endsAt(i + 1);
    return (s[i] == L')' || s[i] == L'.') && endsAt(i + 1);
}

// A number (digits, with spaces, points or commas between them) and then
// the closing parenthesis that ends the text.
bool IsNumberBeforeParen(const std::wstring& text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == L' ') --n;
    // The length is tested first, so that text[0] and text[n - 2] exist. "1,234.5)" passes; "(12)"
    // fails on its first character and "12 )" on the blank before the parenthesis.
    if (n < 2 || text[n - 1] != L')' || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[n - 2])) return false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const wchar_t c = text[i];
        if (!IsAsciiDigit(c) && c != L' ' && c != L'.' && c != L',') return false;
    }
    return true;
}

// The first test that holds decides, so the order matters: "3." is an item label even when the
// token is flagged as a number. A bullet character counts only when alone or before a blank, so
// "-5" is not a bullet.
int ClassifyText(const TextToken& t)
{
    const std::wstring& s = t.GetText();
    if (s.empty()) return plainText;
    if (t.dateValue > 0) return dateText;
    if (StartsWithItemLabel(s)) return itemLabel;
    if (t.isNumber) return numberText;
    if (IsBulletChar(s[0]) && (s.size() == 1 || s[1] == L' ' || s[1] == L'\t')) return bulletMarker;
    return plainText;
}

}  // namespace

// Must run after MarkHeadersAndFooters: `previous` moves only over text still in use, so the first
// body text after a header starts a line whatever row the header had. The marker is cleared on
// every token of the chain, also those that get no class.
void Tokenizer::MarkLineStartsAndTextClasses()
{
    const Token* previous = nullptr;
    for (Token* t = firstOrderedToken; t; t = t->next) {
        t->lineStartMarker = 0;
        if (!IsWpText(t)) continue;
        if (!previous || previous->row != t->row || previous->tableIndex != t->tableIndex) t->lineStartMarker = 1;
        previous = t;
        TextToken& text = t->AsText();
        text.textClass = ClassifyText(text);
        text.numberedMarker = IsNumberBeforeParen(text.GetText());
    }
}

// The steps build on each other: rows must exist before tokens are grouped by them, and headers
// are taken out of use before alignment and line starts are worked out. Returns the head of the
// ordered chain, null when the page has none.
Token* Tokenizer::PrepareWordProcessingLayout(bool markHeaders, const std::vector<std::wstring>& headerTexts,
                                              const std::vector<std::wstring>& footerTexts)
{
    AssignTokenRows();
    CalculateTokenPositions_Columns(nullptr);
    // Within a row (and table), column numbers follow x: of a pair in chain
    // order whose later member lies right but has the smaller column, the
    // numbers are exchanged.
    std::unordered_map<long long, std::vector<Token*>> rows;
    // The key holds the row in its upper half and the table index in its lower. The cast to
    // unsigned keeps a negative table index from spreading its sign bits into the row.
    for (Token* t = firstToken; t; t = t->next)
        if (IsWpText(t)) rows[(static_cast<long long>(t->row) << 32) ^ static_cast<unsigned>(t->tableIndex)].push_back(t);
    for (auto& [key, tokens] : rows) {
        if (tokens.size() > kMaxExchangeRow) continue;
        for (std::size_t i = 0; i < tokens.size(); ++i)
            for (std::size_t j = i + 1; j < tokens.size(); ++j) {
                Token* r = tokens[i];
                Token* s = tokens[j];
                // Tokens at x 10 and 50 with columns 3 and 1 come out with columns 1 and 3. Only
                // the two numbers change hands; the chain itself is not touched here, and tokens
                // at equal x keep theirs.
                if (s->x1 > r->x1 && s->column < r->column) std::swap(r->column, s->column);
            }
    }
    SortTokensForSequentialAccess(nullptr);
    if (firstOrderedToken) {
        if (markHeaders) MarkHeadersAndFooters(headerTexts, footerTexts);
        if (options.DetectRuledTables) AssignTokensToRuledTables();
        if (!options.SkipColumnParagraphs) DetectColumnParagraphs();
        for (Token* t = firstOrderedToken; t; t = t->next)
            if (IsWpText(t)) t->handled = t->centred = false;
        AssignParagraphAlignment();
        MarkLineStartsAndTextClasses();
    }
    lastToken = nullptr;
    linkToken = nullptr;
    if (freeAlignmentSorters)
        for (auto& table : alignmentSorters) table.reset();
    return firstOrderedToken;
}

void Tokenizer::MarkHeadersAndFooters(const std::vector<std::wstring>& headerTexts,
                                      const std::vector<std::wstring>& footerTexts)
{
    const bool headers = options.WriteHeader, footers = options.WriteFooter;
    const double headerZone = options.HeaderSize, footerZone = options.FooterSize;
    const double margin = options.HeaderFooterTolerance, maxSize = options.MaxHeaderFooterFontSize;
    // This lets through a page where only one kind has a zone, so each test below checks its own
    // switch and zone again. On this return, marks set earlier stay as they are.
    if (!(headers || footers) || !(headerZone > 0 || footerZone > 0)) return;
    for (Token* t = firstOrderedToken; t; t = t->next) t->headerFooter = 0;
    // The height is cut to a whole number: for 841.89, a footer zone of 50 and a margin of 5, text
    // with y2 above 786 stands in the footer zone.
    const double pageHeight = std::trunc(page ? page->GetHeight() : double(pageSize.height));
    auto size = [](const Token* t) { return t->AsText().fontSize; };
    // A header stands in its zone by its foot (y1), a footer in its own by
    // its head (y2): the whole line lies in the zone.
    auto headerEdge = [](const Token* t) { return t->y1; };
    auto footerEdge = [](const Token* t) { return t->y2; };

    // This scan is all or nothing. One candidate not found in the previous texts leaves the whole
    // page unmarked, headers and footers alike: "Page 3" against a kept "Page 2" is enough. It
    // runs before the marking loop so that no token is half processed when it gives up.
    if (!options.IgnoreRepetition && (options.RepeatedHeadersOnly || options.RepeatedFootersOnly)) {
        for (const Token* t = firstOrderedToken; t; t = t->next) {
            // Text at or above the size limit is no candidate, so a large title near the top
            // neither blocks the marking nor gets marked.
            if (!IsWpText(t) || !(size(t) < maxSize)) continue;
            const std::wstring& text = t->AsText().GetText();
            const bool headerCandidate = headers && options.RepeatedHeadersOnly && headerZone > 0 &&
                                         (headerEdge(t) < headerZone + margin || t->row <= 0);
            const bool footerCandidate = footers && options.RepeatedFootersOnly && footerZone > 0 &&
                                         (footerEdge(t) > pageHeight - footerZone - margin || t->row > 9999);
            // A candidate repeats when the previous page's texts hold it (a
            // header among the footers counts too); with none of its own kind
            // kept, nothing repeats.
            if (headerCandidate && (headerTexts.empty() || (!TextInList(text, headerTexts) && !TextInList(text, footerTexts))))
                return;
            if (footerCandidate && (footerTexts.empty() || (!TextInList(text, footerTexts) && !TextInList(text, headerTexts))))
                return;
        }
    }
    // The starting values match the row tests of the scan above: row 0 or less is a header, row
    // 10000 or more a footer, wherever it stands.
    int maxHeaderRow = 0, minFooterRow = 10000;
    for (Token* t = firstOrderedToken; t; t = t->next) {
        if (!IsWpText(t) || !(size(t) < maxSize)) continue;
        // A marked token raises maxHeaderRow, so later tokens of the chain in that row or above
        // follow it even outside the zone. With the limit at 55, a token of row 2 at y1 40 is
        // marked, and then one of row 2 at y1 62 as well. Tokens already passed are not looked at
        // again. Headers are tested first, so text in both zones becomes a header.
        if (headers && headerZone > 0 && (headerEdge(t) < margin + headerZone || t->row <= maxHeaderRow)) {
            t->headerFooter = 1;
            t->floating = true;
            t->use = false;
            headerFound = true;
            maxHeaderRow = std::max(maxHeaderRow, t->row);
        } else if (footers && footerZone > 0 &&
                   (footerEdge(t) > pageHeight - footerZone - margin || t->row >= minFooterRow)) {
            t->headerFooter = 2;
            t->floating = true;
            t->use = false;
            footerFound = true;
            minFooterRow = std::min(minFooterRow, t->row);
        }
    }
}

void Tokenizer::AssignParagraphAlignment() { AssignParagraphAlignment(OrderedTokens()); }

// Splits the list into runs of text that has a paragraph and shares one table index, then gives
// each run one alignment from the edges its members share: 1 for left, 2 for centre, 3 for right,
// 4 for both edges. The list must hold no null pointers.
void Tokenizer::AssignParagraphAlignment(const std::vector<Token*>& ordered)
{
    constexpr double kTolerance = 4.0;
    const std::size_t count = ordered.size();
    std::vector<Token*> block;
    std::size_t i = 0;
    while (i < count) {
        const Token* const t = ordered[i];
        if (!IsWpText(t) || !t->paragraph) {
            ++i;
            continue;
        }
        block.clear();
        const int table = t->tableIndex;
        // The token that opened the block passes this test, so `i` moves on by at least one and
        // the outer loop ends. The token that breaks the run is not consumed and may open the next
        // block.
        for (; i < count; ++i) {
            Token* const u = ordered[i];
            if (!IsWpText(u) || !u->paragraph || u->tableIndex != table) break;
            block.push_back(u);
        }
        auto left = [](const Token* u) { return double(u->x1); };
        auto right = [](const Token* u) { return double(u->rightEdge); };
        auto centre = [&](const Token* u) { return (left(u) + right(u)) * 0.5; };
        int alignment = 1;
        // One or two members are too few to compare, so such a block keeps the default of 1.
        if (block.size() > 2) {
            bool allLeft = true, allCentre = true, allRight = true, laterLeft = true, laterCentre = true;
            bool rightButLast = true, lastRight = true;
            for (std::size_t k = 1; k < block.size(); ++k) {
                // The second member is measured against the first, all later ones against the
                // second. The first may thus be indented without spoiling the `later` flags, and
                // small offsets cannot add up along the block.
                const Token* ref = block[k == 1 ? 0 : 1];
                const Token* u = block[k];
                const bool l = std::fabs(left(u) - left(ref)) <= kTolerance;
                const bool c = std::fabs(centre(u) - centre(ref)) <= kTolerance;
                const bool r = std::fabs(right(u) - right(ref)) <= kTolerance;
                allLeft = allLeft && l;
                allCentre = allCentre && c;
                allRight = allRight && r;
                if (k > 1) {
                    laterLeft = laterLeft && l;
                    laterCentre = laterCentre && c;
                }
                // The last member's right edge is kept apart, since a paragraph's last line often
                // ends short.
                if (k + 1 < block.size()) rightButLast = rightButLast && r;
                else lastRight = r;
            }
            // Strict tests over the whole block come first, then those that forgive the first left
            // edge or the last right edge. Left edges 30, 10, 10, 10 with right edges 200, 200,
            // 200, 120 fail the strict ones but give laterLeft and rightButLast, hence 4.
            const bool rightWithLast = rightButLast && lastRight;
            // Lines of nearly one length have close centres whichever edge
            // they share: lines that start (or end) together are not
            // centred.
            if (allLeft && rightWithLast) alignment = 4;
            else if (allCentre && !allLeft && !rightWithLast) alignment = 2;
            else if (rightWithLast) alignment = 3;
            else if (allLeft) alignment = 1;
            else if (laterLeft && rightButLast) alignment = 4;
            else if (laterCentre && !laterLeft && !rightButLast) alignment = 2;
            else if (rightButLast) alignment = 3;
            else if (laterLeft) alignment = 1;
            else alignment = 0;
        }
        // With 0 no pattern was found, and the tokens keep whatever alignment they had.
        for (Token* u : block)
            if (alignment != 0) u->AsText().paragraphAlignment = alignment;
    }
}

}  // namespace Corvane::Morx
