// The layout analysis from outside: a glyph table replayed through the page
// drawing frame into tokens, rows and the cell grid, and the comparison of
// such extractions with a peer tool's (plain text, layout text, word boxes).

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bast/Strings.h"
#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"
#include "tools/ConversionSession.h"
#include "tools/ReplayDrawer.h"
#include "tools/TokenText.h"
#include "tools/Tool.h"
#include "varn/ErrorText.h"

namespace {

using Tavro::Replay::ReplayDocument;
using Tavro::Replay::ReplayDrawer;
using Tavro::Replay::ReplayFont;
using Tavro::Replay::TableGlyph;
using Tavro::Replay::TablePage;

using Tavro::Tool::ParseReal;
using namespace Tavro::TokenText;
namespace Morx = Corvane::Morx;

// --- normalised words

// NFKC, the dashes U+2010..U+2015 and the minus sign as '-'.
std::u32string NormaliseText(const std::string& utf8)
{
    // ICU calls do nothing once a status holds an error, so the steps below share this one. If the
    // NFKC data cannot be had, the text goes on as it was decoded from UTF-8, and only the dash
    // and leader rules apply.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    if (U_SUCCESS(status) && nfkc != nullptr) {
        icu::UnicodeString normal = nfkc->normalize(text, status);
        if (U_SUCCESS(status)) text = normal;
    }
    // One slot per code point, not per UTF-16 unit: a surrogate pair counts once. The buffer is
    // exactly filled with no room for a terminator, which ICU reports as a warning that still
    // passes U_SUCCESS.
    std::u32string out(std::size_t(text.countChar32()), U'\0');
    UErrorCode convert = U_ZERO_ERROR;
    const std::int32_t n = text.toUTF32(reinterpret_cast<UChar32*>(out.data()), std::int32_t(out.size()), convert);
    // A failed conversion gives an empty text, hence no words, rather than a half-filled buffer.
    out.resize(U_SUCCESS(convert) ? std::size_t(std::max(0, n)) : 0);
    for (char32_t& c : out)
        if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) c = U'-';
    // Leaders (four or more dots) count as white space.
    for (std::size_t k = 0; k < out.size();) {
        // Since NFKC has already turned the ellipsis character into three dots, two of them in a
        // row make six dots and count as a leader. "Intro.....7" becomes the words "Intro" and
        // "7", while "wait..." keeps its three dots.
        std::size_t end = k;
        while (end < out.size() && out[end] == U'.') ++end;
        if (end - k >= 4) std::fill(out.begin() + long(k), out.begin() + long(end), U' ');
        // Past the whole run if there was one, otherwise one character on, so that the loop moves
        // forward in either case.
        k = end > k ? end : k + 1;
    }
    return out;
}

// NFKC already turns the no-break, wide and most of the U+2000 spaces into plain ones; listing
// them here keeps the splitting the same when normalising failed. U+200B has no such mapping and
// separates words only because of this range.
bool IsBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0xA0 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x3000;
}

// Runs of blanks separate words and no empty word is ever returned, so blank text gives an empty
// list. Callers rely on that count to tell whether a piece stayed one word.
std::vector<std::u32string> SplitWords(const std::u32string& text)
{
    std::vector<std::u32string> words;
    std::u32string word;
    for (const char32_t c : text) {
        if (IsBlank(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no specified contents, so it must be cleared before the next
            // word is gathered in it.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A word of an extraction: its page, box and row (tsv and bbox inputs).
struct DiffWord {
    std::u32string text;
    // Pages count from 1 in every reader, so that the two sides of a comparison agree.
    int page = 1;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Only an identity: RowAgreement tests which words share a value and never compares the
    // numbers of one extraction with those of the other. Plain text leaves it at -1.
    long row = -1;
    // True when the source's box belongs to this word alone. PairBoxes leaves out those of their
    // words without it, and they are not counted in box-ok either.
    bool boxed = false;
};

// The common form that all readers produce and all measures take. The words stand in the order of
// the input, on which the order ratio depends; the lines are filled by ReadPlain alone.
struct Extraction {
    std::vector<DiffWord> words;
    // Non-empty lines with white space collapsed, per page (layout mode).
    std::vector<std::pair<int, std::u32string>> lines;
};

// Binary mode keeps the bytes as they are, form feeds and byte-order mark included. A path that
// cannot be opened gives false and leaves out untouched.
bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // For an empty file this sets the fail bit of s, as nothing was inserted, but str() is still
    // the empty string and the file counts as read.
    s << in.rdbuf();
    out = s.str();
    return true;
}

// A word that ends a line with a hyphen after a letter takes the first word
// of the next line, as reading-order extractions join them.
void JoinHyphenated(std::vector<DiffWord>& words, const std::vector<std::size_t>& lineEnds)
{
    // One flag per word, so that the pass below can ask in constant time whether a word closes its
    // line. The indexes refer to words before any joining.
    std::vector<bool> ends(words.size(), false);
    for (const std::size_t k : lineEnds)
        if (k < words.size()) ends[k] = true;
    std::vector<DiffWord> out;
    out.reserve(words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        DiffWord w = std::move(words[k]);
        // A loop, since the word taken may itself end its line with a hyphen: "inter-", "na-",
        // "tional" on three lines become "international". The step of k makes ends[k] speak of the
        // last piece taken. A lone "-" and a closing "--" stay as they are, and nothing is joined
        // across a page break.
        while (ends[k] && k + 1 < words.size() && words[k + 1].page == w.page && w.text.size() >= 2 &&
               w.text.back() == U'-' && w.text[w.text.size() - 2] != U'-') {
            w.text.pop_back();
            w.text += words[k + 1].text;
            ++k;
        }
        out.push_back(std::move(w));
    }
    words = std::move(out);
}

// Plain text, pages separated by form feeds; joinHyphens: words broken at
// a line's end are joined.
Extraction ReadPlain(const std::string& data, bool joinHyphens)
{
    Extraction e;
    // Index into e.words of each non-blank line's last word, as JoinHyphenated wants it.
    std::vector<std::size_t> lineEnds;
    int page = 1;
    // Adds one line to both forms of the extraction: its words singly, and the same words joined
    // by single spaces for the line comparison.
    const auto addLine = [&](const std::string& text) {
        std::u32string joined;
        for (auto& w : SplitWords(NormaliseText(text))) {
            // The text is copied into joined before the next statement moves it out of w; the two
            // must not change places.
            joined += (joined.empty() ? U"" : U" ") + w;
            e.words.push_back({std::move(w), page});
        }
        // A blank line adds nothing. Without this return it would mark the last word of an earlier
        // line as a line end again, or compute 0 - 1 when there are no words yet.
        if (joined.empty()) return;
        e.lines.emplace_back(page, joined);
        lineEnds.push_back(e.words.size() - 1);
    };
    std::size_t start = 0;
    // The test includes data.size(), so that a last line without a newline, or an empty file,
    // still takes its turn. When no newline is left, end + 1 passes the size and the loop ends.
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        // A form feed ends the line and the page at once: in "a\fb" the word a is on page 1 and b
        // on page 2. Several in one line each raise the page, so empty pages keep their number.
        for (std::size_t ff; (ff = line.find('\f')) != std::string::npos; ++page) {
            addLine(line.substr(0, ff));
            line.erase(0, ff + 1);
        }
        addLine(line);
        start = end + 1;
    }
    // The joining touches the words only; e.lines keeps the lines as they were read.
    if (joinHyphens) JoinHyphenated(e.words, lineEnds);
    return e;
}

// pdftotext -tsv: level page par block line word left top width height
// conf text; the words are level 5, their row is (page, block, par, line).
Extraction ReadTsv(const std::string& data)
{
    Extraction e;
    std::istringstream in(data);
    std::string row;
    while (std::getline(in, row)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        // Cuts eleven cells at tabs and leaves the remainder of the row as the twelfth, the text.
        // A text that holds a tab itself is thus kept whole.
        for (int k = 0; k < 11; ++k) {
            const std::size_t tab = row.find('\t', start);
            if (tab == std::string::npos) break;
            cells.push_back(row.substr(start, tab - start));
            start = tab + 1;
        }
        // Drops the heading row, the rows of pages, blocks and lines, and rows with too few tabs.
        if (cells.size() != 11 || cells[0] != "5") continue;
        cells.push_back(row.substr(start));
        // Indexed by column, so v[1] is the page and v[6] to v[9] are left, top, width and height.
        // The conf column is not parsed, and one bad number drops the row.
        double v[10] = {};
        bool ok = true;
        for (int k = 1; k < 10 && ok; ++k) ok = ParseReal(cells[std::size_t(k)], v[k]);
        if (!ok) continue;
        // A word that normalises into several (leaders) has no box of its own.
        std::vector<std::u32string> split = SplitWords(NormaliseText(cells[11]));
        const bool boxed = split.size() == 1;
        for (auto& w : split) {
            // The table gives a size where DiffWord wants the far corner: left 72 and width 30
            // make x1 102.
            DiffWord d{std::move(w), int(v[1]), v[6], v[7], v[6] + v[8], v[7] + v[9], 0, boxed};
            d.row = ((long(v[1]) * 4096 + long(v[3])) * 4096 + long(v[2])) * 4096 + long(v[4]);
            e.words.push_back(std::move(d));
        }
    }
    return e;
}

// Resolves the five named entities and numeric references in one pass from left to right. What was
// resolved is not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
std::string XmlUnescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // The semicolon may lie far off and belong to something else: in "A&B x;" the name read is
        // "B x", which resolves to nothing, and the '&' is kept as an ordinary character.
        const std::size_t semi = s.find(';', i);
        if (semi == std::string::npos) {
            out += s[i];
            continue;
        }
        const std::string name = s.substr(i + 1, semi - i - 1);
        // Zero stands for not resolved, whether the name is unknown or the number unusable.
        std::uint32_t cp = 0;
        // Numeric references choose their base by the character after '#': "&#65;" is read as
        // decimal and "&#x41;" as hexadecimal, both giving 'A'.
        if (name == "amp") cp = '&';
        else if (name == "lt") cp = '<';
        else if (name == "gt") cp = '>';
        else if (name == "quot") cp = '"';
        else if (name == "apos") cp = '\'';
        else if (name.size() > 1 && name[0] == '#')
            cp = std::uint32_t(std::strtoul(name.c_str() + (name[1] == 'x' ? 2 : 1), nullptr, name[1] == 'x' ? 16 : 10));
        // Only the '&' is written here; the following turns copy the rest of the reference
        // literally, so nothing of the input is lost.
        if (cp == 0 || cp > 0x10FFFF) {
            out += s[i];
            continue;
        }
        const icu::UnicodeString u{UChar32(cp)};
        std::string utf8;
        u.toUTF8String(utf8);
        out += utf8;
        // On the semicolon, which the loop's own increment then steps over.
        i = semi;
    }
    return out;
}

// The number in an attribute of one tag, found by plain text search for the name followed by an
// equals sign and a double quote. An absent attribute counts as 0.
double XmlNumber(const std::string& tag, const char* attribute)
{
    const std::string key = std::string(attribute) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos) return 0;
    double v = 0;
    ParseReal(tag.substr(at + key.size(), tag.find('"', at + key.size()) - at - key.size()), v);
    return v;
}

// pdftotext -bbox-layout: pages, blocks, lines and words with their boxes;
// a word's row is its line.
Extraction ReadBbox(const std::string& data)
{
    Extraction e;
    // Raised by each page tag, so the first page is 1. Words met before any page tag are put on
    // page 1 by the std::max below.
    int page = 0;
    long line = 0;
    // Goes from one '<' to the next without tracking nesting; closing tags and unknown ones match
    // no branch and are passed over.
    for (std::size_t at = data.find('<'); at != std::string::npos; at = data.find('<', at + 1)) {
        const std::size_t close = data.find('>', at);
        if (close == std::string::npos) break;
        const std::string tag = data.substr(at, close - at + 1);
        // The character after the name is tested too, so that a longer tag name with the same
        // beginning is not taken for a page.
        if (tag.rfind("<page", 0) == 0 && (tag.size() == 5 || tag[5] == ' ' || tag[5] == '>')) {
            ++page;
        } else if (tag.rfind("<line", 0) == 0 && (tag[5] == ' ' || tag[5] == '>')) {
            // Not reset at a new page or block, so the number names one line in the whole document
            // and can serve as the row.
            ++line;
        } else if (tag.rfind("<word", 0) == 0 && (tag[5] == ' ' || tag[5] == '>')) {
            // The text runs to the closing tag; when that is missing, reading stops and the words
            // found so far are returned.
            const std::size_t end = data.find("</word>", close);
            if (end == std::string::npos) break;
            const std::string text = XmlUnescape(data.substr(close + 1, end - close - 1));
            std::vector<std::u32string> split = SplitWords(NormaliseText(text));
            const bool boxed = split.size() == 1;
            for (auto& w : split)
                e.words.push_back({std::move(w), std::max(page, 1), XmlNumber(tag, "xMin"), XmlNumber(tag, "yMin"),
                                   XmlNumber(tag, "xMax"), XmlNumber(tag, "yMax"), line, boxed});
            at = end;
        }
    }
    return e;
}

// --- measures

// Length of the longest common subsequence of two id sequences (bit-parallel
// over b, one pass over a).
std::size_t CommonSubsequence(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Number of 64-bit blocks needed for one bit per element of b, rounded up: 70 elements take 2.
    const std::size_t words = (b.size() + 63) / 64;
    if (words == 0 || a.empty()) return 0;
    // The places of each id in b, from which the match mask of an element of a is built without
    // scanning b again.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> where;
    for (std::size_t k = 0; k < b.size(); ++k) where[b[k]].push_back(std::uint32_t(k));
    // Bit k of v belongs to b[k], and a zero bit marks a place where the common length grows by
    // one. With b = 2 1 2 and a = 1 2 the low three bits, highest first, go 111, 101, 010: two
    // zeros, so the length is 2.
    std::vector<std::uint64_t> v(words, ~std::uint64_t(0)), u(words, 0);
    for (const std::uint32_t id : a) {
        const auto found = where.find(id);
        // An id that b lacks has an empty mask, and the formula would give v back unchanged.
        if (found == where.end()) continue;
        std::fill(u.begin(), u.end(), 0);
        // Place 70 is bit 6 of block 1.
        for (const std::uint32_t k : found->second) u[k / 64] |= std::uint64_t(1) << (k % 64);
        // v = (v + (v & u)) | (v & ~u), the addition carried across words.
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t m = v[w] & u[w];
            const std::uint64_t partial = v[w] + m;
            const std::uint64_t sum = partial + carry;
            // Unsigned sums wrap, so a result smaller than an operand means an overflow. The two
            // additions cannot both overflow, which keeps the carry at 0 or 1. The carry out of
            // the last block is dropped.
            carry = (partial < v[w] || sum < partial) ? 1 : 0;
            v[w] = sum | (v[w] & ~m);
        }
    }
    std::size_t ones = 0;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = v[w];
        // The last block's bits beyond b's end are counted as ones, so that the subtraction below
        // sees only b's own places. For 70 elements these are the bits from 6 up in block 1.
        if (w + 1 == words && b.size() % 64 != 0) bits |= ~std::uint64_t(0) << (b.size() % 64);
        ones += std::size_t(__builtin_popcountll(bits));
    }
    return words * 64 - ones;
}

// Results of a word comparison. Since a common subsequence uses each word once on both sides,
// common is at most matched, which is at most the smaller of ours and theirs, so the three ratios
// stay within 0 and 1.
struct WordCounts {
    std::size_t ours = 0, theirs = 0, matched = 0, common = 0;
    // An empty reference counts as fully found, which also avoids a division by zero; the other
    // ratios treat an empty denominator alike.
    double Recall() const { return theirs ? double(matched) / double(theirs) : 1.0; }
    double Precision() const { return ours ? double(matched) / double(ours) : 1.0; }
    // Of the words both have, the share that comes in the same order.
    double OrderRatio() const { return matched ? double(common) / double(matched) : 1.0; }
};

// Numbers the distinct words of both sides and then works on the numbers. Matching takes no notice
// of place or page, only of how often a word occurs; place in the sequence matters only for
// common.
WordCounts CountWords(const std::vector<DiffWord>& ours, const std::vector<DiffWord>& theirs)
{
    // One map for both sides, so equal texts get equal ids. The ids run from 0 without gaps, which
    // lets balance be a plain vector.
    std::map<std::u32string, std::uint32_t> ids;
    const auto idsOf = [&ids](const std::vector<DiffWord>& words) {
        std::vector<std::uint32_t> out;
        out.reserve(words.size());
        // The map's size is taken before the insertion, so a new word gets the next free id; for a
        // known word emplace changes nothing and returns the old entry.
        for (const DiffWord& w : words) out.push_back(ids.emplace(w.text, std::uint32_t(ids.size())).first->second);
        return out;
    };
    const std::vector<std::uint32_t> a = idsOf(ours), b = idsOf(theirs);
    // How many of their copies of a word are still unclaimed. If they have "the" twice and we have
    // it three times, two match and the third lowers the precision.
    std::vector<long> balance(ids.size(), 0);
    for (const std::uint32_t id : b) ++balance[id];
    WordCounts c;
    c.ours = a.size();
    c.theirs = b.size();
    for (const std::uint32_t id : a)
        if (balance[id] > 0) {
            --balance[id];
            ++c.matched;
        }
    c.common = CommonSubsequence(a, b);
    return c;
}

// Their words paired with ours of the same text on the same page whose box
// centre lies within tolerance (each of ours used once); -1 when unpaired.
std::vector<long> PairBoxes(const std::vector<DiffWord>& ours, const std::vector<DiffWord>& theirs, double tolerance)
{
    std::map<std::pair<int, std::u32string>, std::vector<std::size_t>> byText;
    // Keyed by page and text together, so that only real candidates are measured.
    for (std::size_t k = 0; k < ours.size(); ++k) byText[{ours[k].page, ours[k].text}].push_back(k);
    std::vector<bool> used(ours.size(), false);
    std::vector<long> pairs(theirs.size(), -1);
    for (std::size_t t = 0; t < theirs.size(); ++t) {
        const DiffWord& w = theirs[t];
        if (!w.boxed) continue;
        const auto found = byText.find({w.page, w.text});
        if (found == byText.end()) continue;
        const double cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
        // Starts at the tolerance and shrinks to the nearest candidate so far. A distance of
        // exactly the tolerance still pairs, and of two equally near words the later one wins.
        double best = tolerance;
        for (const std::size_t k : found->second) {
            if (used[k]) continue;
            // The larger of the two offsets, so the tolerance spans a square round the centre:
            // with 2, offsets of 1.5 and 1.9 pair, though the straight distance is about 2.4.
            const double d = std::max(std::fabs((ours[k].x0 + ours[k].x1) / 2 - cx),
                                      std::fabs((ours[k].y0 + ours[k].y1) / 2 - cy));
            if (d <= best) {
                best = d;
                pairs[t] = long(k);
            }
        }
        // Marked only after all candidates were compared. Their words choose in order, and a
        // choice is not taken back for a later word that lies nearer.
        if (pairs[t] >= 0) used[std::size_t(pairs[t])] = true;
    }
    return pairs;
}

// Of their lines' paired words, the share in the row of ours that holds most
// of the line.
double RowAgreement(const std::vector<DiffWord>& ours, const std::vector<DiffWord>& theirs,
                    const std::vector<long>& pairs, std::size_t& considered)
{
    // For each of their lines, how many of its paired words fell into each of our rows.
    std::map<long, std::map<long, std::size_t>> rowsOfLine;
    for (std::size_t t = 0; t < theirs.size(); ++t)
        if (pairs[t] >= 0) ++rowsOfLine[theirs[t].row][ours[std::size_t(pairs[t])].row];
    std::size_t total = 0, agreeing = 0;
    for (const auto& [line, rows] : rowsOfLine) {
        std::size_t sum = 0, most = 0;
        for (const auto& [row, n] : rows) {
            sum += n;
            most = std::max(most, n);
        }
        // One paired word is trivially in a single row and says nothing about how words were
        // grouped. Of a line with five paired words, four in one row of ours and one in another, 5
        // go into total and 4 into agreeing.
        if (sum < 2) continue;
        total += sum;
        agreeing += most;
    }
    // Tells the caller how many words the ratio rests on; at 0 the returned 1.0 means there was
    // nothing to judge.
    considered = total;
    return total ? double(agreeing) / double(total) : 1.0;
}

// The share of their lines that we have with the same page and collapsed text. The order of the
// lines plays no part, and lines that only we have do not lower the result.
double LineAgreement(const Extraction& ours, const Extraction& theirs, std::size_t& identical)
{
    std::map<std::pair<int, std::u32string>, long> balance;
    for (const auto& l : ours.lines) ++balance[l];
    identical = 0;
    for (const auto& l : theirs.lines) {
        auto found = balance.find(l);
        // Each of our lines can be claimed once: a line they have twice needs two copies on our
        // side to count twice.
        if (found != balance.end() && found->second > 0) {
            --found->second;
            ++identical;
        }
    }
    return theirs.lines.empty() ? 1.0 : double(identical) / double(theirs.lines.size());
}

// textdiff OURS THEIRS --mode plain|layout|tsv|bbox [--min-recall R]
// [--min-order R] [--box-tol PT]
int TextDiffCommand(const std::vector<std::string>& args, const std::optional<std::string>&)
{
    if (args.size() < 2) return Tavro::Tool::Usage();
    std::string mode;
    // A negative limit means that none was set and the result cannot fail on it.
    double minRecall = -1, minOrder = -1, tolerance = 2.0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--mode" && hasValue) mode = args[++i];
        else if (args[i] == "--min-recall" && hasValue && ParseReal(args[i + 1], minRecall)) ++i;
        else if (args[i] == "--min-order" && hasValue && ParseReal(args[i + 1], minOrder)) ++i;
        else if (args[i] == "--box-tol" && hasValue && ParseReal(args[i + 1], tolerance) && tolerance >= 0) ++i;
        else return Tavro::Tool::Usage();
    }
    // Catches a missing --mode as well, since the empty string is none of the four.
    if (mode != "plain" && mode != "layout" && mode != "tsv" && mode != "bbox") return Tavro::Tool::Usage();
    std::string oursData, theirsData;
    for (const auto& [path, data] : {std::pair{&args[0], &oursData}, std::pair{&args[1], &theirsData}})
        if (!ReadFile(*path, *data)) {
            std::cerr << "cannot read " << *path << "\n";
            return 1;
        }
    // Word processors write text files with a byte-order mark; it is no word.
    for (std::string* data : {&oursData, &theirsData})
        if (data->starts_with("\xEF\xBB\xBF")) data->erase(0, 3);
    const bool boxes = mode == "tsv" || mode == "bbox";
    const bool joinHyphens = mode == "plain";
    // In bbox mode our side is still read as a tsv table; only their file is in the bbox form.
    const Extraction ours = boxes ? ReadTsv(oursData) : ReadPlain(oursData, joinHyphens);
    const Extraction theirs = mode == "tsv"    ? ReadTsv(theirsData)
                              : mode == "bbox" ? ReadBbox(theirsData)
                                               : ReadPlain(theirsData, joinHyphens);
    const WordCounts counts = CountWords(ours.words, theirs.words);
    std::printf("words: %zu/%zu\n", counts.ours, counts.theirs);
    std::printf("recall: %.4f\nprecision: %.4f\norder-ratio: %.4f\n", counts.Recall(), counts.Precision(),
                counts.OrderRatio());
    bool failed = false;
    // What --min-order is held against. Bbox mode replaces it with the row agreement further down,
    // so the limit is tested only after the mode's own branch.
    double order = counts.OrderRatio();
    if (mode == "plain") {
        failed = minRecall >= 0 && (counts.Recall() < minRecall || counts.Precision() < minRecall);
    } else if (mode == "layout") {
        std::size_t identical = 0;
        const double lines = LineAgreement(ours, theirs, identical);
        std::printf("lines: %zu/%zu\nlines-identical: %.4f\n", identical, theirs.lines.size(), lines);
        failed = minRecall >= 0 && lines < minRecall;
    } else {
        const std::vector<long> pairs = PairBoxes(ours.words, theirs.words, tolerance);
        const auto paired = std::size_t(std::count_if(pairs.begin(), pairs.end(), [](long p) { return p >= 0; }));
        const auto boxed = std::size_t(
            std::count_if(theirs.words.begin(), theirs.words.end(), [](const DiffWord& w) { return w.boxed; }));
        // Measured against their words with a box of their own, since PairBoxes cannot pair the
        // others.
        const double boxOk = boxed == 0 ? 1.0 : double(paired) / double(boxed);
        std::printf("box-ok: %.4f (%zu/%zu)\n", boxOk, paired, boxed);
        failed = minRecall >= 0 && boxOk < minRecall;
        if (mode == "bbox") {
            std::size_t considered = 0;
            order = RowAgreement(ours.words, theirs.words, pairs, considered);
            std::printf("row-ok: %.4f (%zu words in lines)\n", order, considered);
        }
    }
    if (minOrder >= 0 && order < minOrder) failed = true;
    return failed ? 1 : 0;
}

// --- replaying a glyph table

bool ParseColour(const std::string& text, std::uint32_t& out)
{
    if (text.size() != 7 || text[0] != '#') return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
    // The parse must have used up all six characters: "#12g456" stops at the g and is refused.
    if (end != text.c_str() + 7) return false;
    // The table's colours are opaque: "#ff8000" becomes 0xffff8000.
    out = 0xff000000u | std::uint32_t(v);
    return true;
}

// Pages of a glyph table; false with a message on a malformed line.
bool ReadGlyphTable(const std::string& path, std::vector<TablePage>& pages)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    // One font object per name for the whole table, shared by the pages that use it, while each
    // page keeps its own list and numbering.
    std::map<std::string, std::shared_ptr<Morx::Font>> fonts;
    // The current page's fonts by name, as indexes into its list.
    std::map<std::string, std::uint32_t> pageFonts;
    std::string row;
    // Counts every line read, empty ones too, so that messages give the place in the file. The
    // first line is passed over as the heading.
    for (std::size_t number = 1; std::getline(in, row); ++number) {
        if (row.empty() || number == 1) continue;
        if (row.rfind("# page ", 0) == 0) {
            std::istringstream fields(row.substr(7));
            std::string n, w, h;
            TablePage page;
            // The page number has to be there but is not used: pages are numbered by their place
            // in the file. The negated comparisons also refuse NaN.
            if (!(fields >> n >> w >> h) || !ParseReal(w, page.width) || !ParseReal(h, page.height) ||
                !(page.width >= 0) || !(page.height >= 0)) {
                std::cerr << path << ":" << number << ": not a page line\n";
                return false;
            }
            pages.push_back(std::move(page));
            // The indexes refer to the previous page's font list and would name wrong fonts on the
            // new page.
            pageFonts.clear();
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream fields(row);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        double v[16] = {};
        // A glyph line needs a page line before it, because its record goes to the last page; this
        // test guards the pages.back() calls below.
        bool ok = cells.size() == 16 && !pages.empty();
        for (int k = 0; k < 12 && ok; ++k) ok = ParseReal(cells[std::size_t(k)], v[k]);
        double size = 0;
        TableGlyph g;
        // The ranges are tested before the conversions to wchar_t and int below, where a value out
        // of range has no defined result. NaN fails these comparisons too.
        ok = ok && ParseReal(cells[13], size) && ParseColour(cells[14], g.colour) && ParseReal(cells[15], v[15]) &&
             v[1] >= 0 && v[1] <= 0x10FFFF && std::fabs(v[15]) <= 3600;
        if (!ok) {
            std::cerr << path << ":" << number << ": not a glyph line\n";
            return false;
        }
        // Corners: upper left, upper right, lower left, lower right; the
        // baseline origin; the advance along the upper edge.
        g.character = wchar_t(v[1]);
        g.rotation = int(v[15]);
        // Taken as a length between two corners, so it also holds for turned characters: from
        // (100, 200) to (106, 208) it is 10.
        const double advance = std::hypot(v[4] - v[2], v[5] - v[3]);
        // The box starts at the baseline origin rather than at a corner, and its height is the
        // font size.
        g.box = {v[10], v[11], advance, size};
        // Three points and not vectors: lower left as the origin, lower right as along, upper left
        // as up.
        g.corners = {{v[6], v[7]}, {v[8], v[9]}, {v[2], v[3]}};
        // The 0 is a placeholder that is replaced just below when the name is new to the page.
        // Looking names up here keeps FontIndex's scan of the list to one call per font and page.
        const auto [known, added] = pageFonts.try_emplace(cells[12], 0);
        if (added) {
            auto& font = fonts[cells[12]];
            if (!font) font = std::make_shared<ReplayFont>(Corvane::Bast::U8ToU16(cells[12]));
            known->second = pages.back().FontIndex(font);
        }
        g.font = known->second;
        pages.back().glyphs.push_back(g);
    }
    // The pages whose values all fit floats replay from the smaller
    // records; the characters handed over are the same.
    for (TablePage& page : pages) page.Pack();
    return true;
}

// --- what tokens prints

const char* KindName(int type)
{
    switch (type) {
    case Morx::textToken: return "text";
    case Morx::bitmapToken: return "image";
    case Morx::controlToken: return "control";
    default: return "vector";
    }
}

// Letters for the token's marks: f floating, p paragraph start, c centred,
// o overlapping run, l after a leader, r ends at a rule, h header or footer.
std::string TokenFlags(const Morx::Token& t)
{
    std::string f;
    if (t.floating) f += 'f';
    if (t.paragraph) f += 'p';
    if (t.centred) f += 'c';
    if (t.hasOverlap) f += 'o';
    if (t.afterLeader) f += 'l';
    if (t.endsAtRule) f += 'r';
    if (t.headerFooter != 0) f += 'h';
    // A dash when no mark is set, so that the flags column is never empty and the fields after it
    // keep their position.
    return f.empty() ? "-" : f;
}

std::string Fixed(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// One line per token in the order of the chain, excluded tokens included. The token's text stands
// last, after fields that hold no spaces themselves, so the fixed fields can be split off from the
// left.
void PrintRawChain(const Morx::Tokenizer& tokenizer, bool passes)
{
    for (const Morx::Token* t = tokenizer.firstToken; t != nullptr; t = t->next) {
        std::cout << KindName(t->type) << " " << Fixed(t->x1) << " " << Fixed(t->y1) << " " << Fixed(t->x2) << " "
                  << Fixed(t->y2) << " " << t->rotation << " " << int(t->excluded) << " " << int(t->use) << " "
                  << TokenFlags(*t);
        if (passes) {
            // Tokens of other kinds have no such text fields to read and print 0, which keeps the
            // columns equal for all kinds.
            const int alignment = t->type == Morx::textToken ? t->AsText().columnAlignment : 0;
            const int paragraphAlignment = t->type == Morx::textToken ? t->AsText().paragraphAlignment : 0;
            std::cout << " row=" << t->row << " col=" << t->column << " table=" << t->tableIndex
                      << " par=" << int(t->paragraph) << "/" << paragraphAlignment << " align=" << alignment;
        }
        std::cout << " " << TokenText(*t) << "\n";
    }
}

// OPTION=VALUE for the options and drawing settings the layout reads.
bool SetLayoutOption(const std::string& assignment, Morx::Options& o, Morx::DrawSettings& s)
{
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = assignment.substr(0, eq);
    double v = 0;
    // The bound keeps the conversion to int below within its range.
    if (!ParseReal(assignment.substr(eq + 1), v) || std::fabs(v) > 1e9) return false;
    // Each setter takes the form it needs: for 2.7 the integer is 2, and 0.5 counts as true
    // although its integer is 0.
    const int i = int(v);
    const bool b = v != 0;
    // The setters refer to the locals and parameters of this call, so the map is built anew each
    // time and must not outlive it. Only the one found is run; an unknown name changes nothing.
    const std::map<std::string, std::function<void()>> setters = {
        {"wordGapPercent", [&] { o.AnalysisPercent = v; }},
        {"spaceScale", [&] { o.AnalysisValueA = v; }},
        {"minColumnWidth", [&] { o.MiscValueH = v; }},
        {"narrowColumnWidth", [&] { o.MiscValueI = v; }},
        {"minAlignedRowCount", [&] { o.MiscIntC = i; }},
        {"gutterSpaceLevel", [&] { o.MiscIntD = i; }},
        {"columnTolerance", [&] { o.MiscIntE = i; }},
        {"rowToleranceOption", [&] { o.GetLayoutSettings().layoutPassMode = i; }},
        {"detectLeaders", [&] { o.DetectFillerRuns = b; }},
        {"composeAccents", [&] { o.AccentsOverVowels = b; }},
        {"markUnprintableCharacters", [&] { o.MarkUnprintableCharacters = b; }},
        {"expandLigatures", [&] { o.ExpandLigatures = b; }},
        {"resolution", [&] { o.ImageResolution = i; }},
        {"keepChainOrder", [&] { s.keepChainOrder = b; }},
        {"wideRowMerge", [&] { s.wideRowMerge = b; }},
        {"dropLeaders", [&] { s.dropLeaders = b; }},
        {"spreadsheetMode", [&] { s.spreadsheetMode = b; }},
        {"splitAtRules", [&] { s.splitAtRules = b; }},
        {"keepGlyphGeometry", [&] { s.keepGlyphGeometry = b; }},
    };
    const auto found = setters.find(name);
    if (found == setters.end()) return false;
    found->second();
    return true;
}

// The conversion library started for a command's lifetime.
class LayoutSession {
public:
    // When this throws, the object was never made and its destructor does not run, so UnInitialize
    // is only called after a successful start.
    LayoutSession()
    {
        if (Corvane::Bast::Errors e = Morx::Initialize({}, std::wstring(), nullptr); !e.empty()) throw e;
    }
    ~LayoutSession() { Morx::UnInitialize(); }
    // A copy would shut the library down a second time.
    LayoutSession(const LayoutSession&) = delete;
    LayoutSession& operator=(const LayoutSession&) = delete;
};

// tokens FILE PAGE [--passes]: the raw chain of a PDF page's drawing.
int PdfTokensCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    double page = 0;
    // The page is parsed as a real number, so fractions such as 2.5 have to be refused explicitly;
    // the upper bound lets the later cast to 32 bits hold it.
    if (args.size() < 2 || args.size() > 3 || !ParseReal(args[1], page) || page < 1 || page > 1e9 ||
        page != std::floor(page) || (args.size() == 3 && args[2] != "--passes"))
        return Tavro::Tool::Usage();
    const bool passes = args.size() == 3;
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, Morx::Options());
        Morx::PDF::Document& doc = pdf.Doc();
        if (page > doc.GetPageCount()) throw Corvane::Varn::PageMissing("tavro-tool", page, doc.GetPageCount());
        const auto p = doc.GetPage(std::uint32_t(page));
        const Morx::Options& options = doc.GetOptions();
        Morx::DrawSettings settings(options);
        const std::shared_ptr<Morx::Draw> drawer = p->CreateDrawer();
        const std::shared_ptr<Morx::Tokenizer> tokenizer =
            drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        if (passes) {
            const auto whole = p->GetUnrotatedPageRect();
            // The whole page is selected first, then the passes run, then the grid is built from
            // their result. The grid's returned head is not needed here, as PrintRawChain walks
            // from firstToken.
            tokenizer->MarkSelectedTokens({{whole.x0, whole.y0, whole.x1, whole.y1}});
            tokenizer->RunLayoutPasses(0, options.GetLayoutSettings().layoutPassMode, 0);
            tokenizer->BuildCellGrid(p, 1, 0);
        }
        PrintRawChain(*tokenizer, passes);
        tokenizer->ReleaseTokens();
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

// tokens --glyphs G.tsv [--page N] [--passes] [--set OPTION=VALUE ...]
//        [--text [--order grid|chain] | --tsv]
int TokensCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    // A first argument that is not an option is a PDF file and belongs to the other form of the
    // command.
    if (!args.empty() && !args[0].empty() && args[0][0] != '-') return PdfTokensCommand(args, password);
    std::string glyphPath, order = "grid";
    int onlyPage = 0;
    bool passes = false, text = false, tsv = false;
    Morx::Options options;
    std::vector<std::string> assignments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        double v = 0;
        if (args[i] == "--glyphs" && hasValue) glyphPath = args[++i];
        else if (args[i] == "--page" && hasValue && ParseReal(args[i + 1], v) && v >= 1 && v <= 1e6) onlyPage = int(v), ++i;
        else if (args[i] == "--passes") passes = true;
        else if (args[i] == "--text") text = true;
        else if (args[i] == "--tsv") tsv = true;
        else if (args[i] == "--order" && hasValue && (args[i + 1] == "grid" || args[i + 1] == "chain")) order = args[++i];
        else if (args[i] == "--set" && hasValue) assignments.push_back(args[++i]);
        else return Tavro::Tool::Usage();
    }
    if (glyphPath.empty() || (text && tsv)) return Tavro::Tool::Usage();
    // Made before the assignments are applied, because SetLayoutOption writes into the settings as
    // well as the options.
    Morx::DrawSettings settings(options);
    for (const std::string& a : assignments)
        if (!SetLayoutOption(a, options, settings)) {
            std::cerr << "unknown option or value: " << a << "\n";
            return 2;
        }
    // Declared outside the try block and left unchanged from here on: each drawer keeps a
    // reference to its page in this vector.
    std::vector<TablePage> table;
    if (!ReadGlyphTable(glyphPath, table)) return 1;
    if (onlyPage > int(table.size())) {
        std::cerr << "no page " << onlyPage << "\n";
        return 1;
    }
    try {
        // Declared first and so destroyed last: the document, the trackers and the drawers are
        // gone before the library is shut down, also when an exception leaves the block.
        LayoutSession session;
        ReplayDocument doc(options, table);
        auto fonts = std::make_shared<Morx::FontTrackers>();
        if (tsv)
            std::cout << "level\tpage_num\tpar_num\tblock_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
        for (std::size_t k = 0; k < table.size(); ++k) {
            if (onlyPage != 0 && int(k + 1) != onlyPage) continue;
            const auto page = doc.GetPage(std::uint32_t(k + 1));
            ReplayDrawer drawer(&doc, page, table[k]);
            const std::shared_ptr<Morx::Tokenizer> tokenizer = drawer.DrawPage(options, fonts, settings, nullptr);
            const bool grid = passes || text || tsv;
            // Stays null only when neither rows nor tsv are asked for, and then nothing below
            // reads it.
            const Morx::Token* head = nullptr;
            if (grid) {
                tokenizer->MarkSelectedTokens({{0, 0, table[k].width, table[k].height}});
                tokenizer->RunLayoutPasses(0, options.GetLayoutSettings().layoutPassMode, 0);
                head = tokenizer->BuildCellGrid(page, 1, 0);
            }
            if (text) PrintRowsText(Rows(OrderedTextTokens(head), order == "grid"));
            else if (tsv) PrintTsvPage(int(k + 1), table[k].width, table[k].height, Rows(OrderedTextTokens(head), false));
            else PrintRawChain(*tokenizer, passes);
            // Only after printing, since head and the rows made from it point at the tokenizer's
            // tokens.
            tokenizer->ReleaseTokens();
        }
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

// Nothing else here refers to TokensCommand; constructing this object at program start is what
// hands over its name, function and help text.
Tavro::Tool::CommandRegistration tokensReg(
    "tokens", &TokensCommand,
    "  tokens FILE PAGE [--passes]  the raw chain of a PDF page's drawing, as below\n"
    "  tokens --glyphs G.tsv [--page N] [--passes] [--set OPTION=VALUE ...]\n"
    "                               replays a glyph table (stext-glyphs.py) through the page drawing frame:\n"
    "                               per token of the raw chain 'KIND x1 y1 x2 y2 ROT excluded use flags\n"
    "                               TEXT'; --passes runs the layout passes and adds row, col, table,\n"
    "                               par and align\n"
    "  tokens --glyphs G.tsv [--set ...] --text [--order grid|chain] | --tsv\n"
    "                               per page the cell grid's rows (tokens joined by one space) or the\n"
    "                               ordered chain one row a line, then a form feed; --tsv: the columns\n"
    "                               of pdftotext -tsv (words with their glyph boxes, rows as lines)\n");

// The help repeats values set in the code, the four dots of NormaliseText and the tolerance of 2
// in TextDiffCommand; they have to be changed together.
Tavro::Tool::CommandRegistration textDiffReg(
    "textdiff", &TextDiffCommand,
    "  textdiff OURS THEIRS --mode plain|layout|tsv|bbox [--min-recall R] [--min-order R] [--box-tol PT]\n"
    "                               compares two extractions word by word after NFKC, dashes as '-',\n"
    "                               leaders (4 or more dots) and white space collapsed, and (plain) words\n"
    "                               broken by a hyphen at a line's end joined: 'words: OURS/THEIRS',\n"
    "                               recall, precision and\n"
    "                               order-ratio (common subsequence of the shared words); layout adds\n"
    "                               'lines-identical', tsv (both pdftotext -tsv) and bbox (THEIRS from\n"
    "                               pdftotext -bbox-layout) 'box-ok', words of the same text with centres\n"
    "                               within PT (2) among their words that stay one word, and bbox\n"
    "                               'row-ok', paired words of one of their lines\n"
    "                               in one of our rows. Exit 1 below a limit: --min-recall bounds recall\n"
    "                               and precision (plain), lines-identical (layout) or box-ok (tsv, bbox);\n"
    "                               --min-order bounds order-ratio, or row-ok (bbox)\n");

}  // namespace
