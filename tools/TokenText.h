#pragma once
// What the layout commands print of a page's tokens: the text of a token,
// the rows of the ordered chain, their lines of text and the columns of
// pdftotext -tsv (words with their glyph boxes, rows as lines).

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/Tokens.h"

namespace Tavro::TokenText {

namespace Morx = Corvane::Morx;

inline std::string TokenText(const Morx::Token& t)
{
    if (t.type != Morx::textToken) return {};
    std::string out = Corvane::Bast::U16ToU8(t.AsText().GetText());
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') c = ' ';
    return out;
}

// The ordered chain's text tokens with text.
inline std::vector<const Morx::Token*> OrderedTextTokens(const Morx::Token* head)
{
    std::vector<const Morx::Token*> out;
    for (const Morx::Token* t = head; t != nullptr; t = t->next)
        if (t->type == Morx::textToken && !t->AsText().GetText().empty()) out.push_back(t);
    return out;
}

// Rows of the chain: a new row where the row number changes (chain), or
// the tokens by (row, column, x) (grid).
inline std::vector<std::vector<const Morx::Token*>> Rows(std::vector<const Morx::Token*> tokens, bool grid)
{
    if (grid)
        std::stable_sort(tokens.begin(), tokens.end(), [](const Morx::Token* a, const Morx::Token* b) {
            if (a->row != b->row) return a->row < b->row;
            if (a->column != b->column) return a->column < b->column;
            return a->x1 < b->x1;
        });
    std::vector<std::vector<const Morx::Token*>> rows;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (k == 0 || tokens[k]->row != tokens[k - 1]->row) rows.emplace_back();
        rows.back().push_back(tokens[k]);
    }
    return rows;
}

inline std::string Trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

inline void PrintRowsText(const std::vector<std::vector<const Morx::Token*>>& rows)
{
    for (const auto& row : rows) {
        std::string line;
        for (const Morx::Token* t : row) {
            const std::string text = Trimmed(TokenText(*t));
            if (text.empty()) continue;
            line += (line.empty() ? "" : " ") + text;
        }
        std::cout << line << "\n";
    }
    std::cout << "\f";
}

struct WordBox {
    std::wstring text;
    double x0, y0, x1, y1;
};

// A text token's words (split at spaces) with the union of their glyph
// boxes, or of their share of the token's box without glyph boxes.
inline std::vector<WordBox> TokenWords(const Morx::TextToken& t)
{
    const std::wstring& text = t.GetText();
    const auto& geometry = t.GetGlyphGeometries();
    const auto& xs = t.GetXPoses();
    std::vector<WordBox> out;
    for (std::size_t k = 0; k < text.size();) {
        if (text[k] == L' ') {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < text.size() && text[end] != L' ') ++end;
        WordBox w{text.substr(k, end - k), t.x1, std::min(t.y1, t.y2), t.x2, std::max(t.y1, t.y2)};
        if (geometry.size() == text.size()) {
            const Morx::TokenBox b = Morx::GetGlyphsBoundingRect(geometry.begin() + long(k), geometry.begin() + long(end));
            w.x0 = b.x0, w.y0 = b.y0, w.x1 = b.x1, w.y1 = b.y1;
        } else if (xs.size() == text.size()) {
            w.x0 = xs[k];
            w.x1 = end < xs.size() ? xs[end] : t.x2;
        }
        out.push_back(std::move(w));
        k = end;
    }
    return out;
}

// place, when given, moves a word box from the tokens' space onto the page
// as it is shown.
inline void PrintTsvPage(int page, double width, double height, const std::vector<std::vector<const Morx::Token*>>& rows,
                         const std::function<void(WordBox&)>& place = nullptr)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "1\t%d\t0\t0\t0\t0\t0\t0\t%.6f\t%.6f\t-1\t###PAGE###\n", page, width, height);
    std::cout << buffer;
    int line = 0;
    for (const auto& row : rows) {
        std::vector<WordBox> words;
        for (const Morx::Token* t : row)
            for (WordBox& w : TokenWords(t->AsText())) {
                if (place) place(w);
                words.push_back(std::move(w));
            }
        if (words.empty()) continue;
        WordBox all = words.front();
        for (const WordBox& w : words) {
            all.x0 = std::min(all.x0, w.x0), all.y0 = std::min(all.y0, w.y0);
            all.x1 = std::max(all.x1, w.x1), all.y1 = std::max(all.y1, w.y1);
        }
        std::snprintf(buffer, sizeof buffer, "4\t%d\t0\t0\t%d\t0\t%.6f\t%.6f\t%.6f\t%.6f\t-1\t###LINE###\n", page, line,
                      all.x0, all.y0, all.x1 - all.x0, all.y1 - all.y0);
        std::cout << buffer;
        int number = 0;
        for (const WordBox& w : words) {
            std::snprintf(buffer, sizeof buffer, "5\t%d\t0\t0\t%d\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t100\t", page, line,
                          number++, w.x0, w.y0, w.x1 - w.x0, w.y1 - w.y0);
            std::cout << buffer << Corvane::Bast::U16ToU8(w.text) << "\n";
        }
        ++line;
    }
}


}  // namespace Tavro::TokenText
