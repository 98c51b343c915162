// The spreadsheet layout by the page's column lines: in spreadsheet mode a
// page with a band layout gives each text token the column between the
// column lines of its band, and the ordered chain is built cell by cell,
// with text crossing a column line split there as the layout's split mode
// says.

#include <algorithm>
#include <cmath>
#include <exception>

#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

bool BandCellText(const Token* t) { return t && t->type == textToken && t->use; }

// The rotation counted the other way round and brought into 0 to 359: 90 gives 270, 0 gives 360
// and so 0, and 450 gives -90 and so 270. A result of 0 means the text is not turned.
int BandReversedRotation(const Token& t)
{
    int a = 360 - t.rotation;
    if (a >= 360 || a < 0) a = ((a % 360) + 360) % 360;
    return a;
}

double BandLineX(const std::vector<ColumnLine>& lines, std::size_t i, double shift) { return shift + lines[i].x; }

// The point a token starts at for the column move: for two characters the
// middle between x1 and the second character, for more the point 5/6 of the
// way there; a single character by its middle.
double BandMoveStartPoint(const Token& t)
{
    const TextToken& tt = t.AsText();
    const std::vector<float>& xs = tt.GetXPoses();
    // With x1 at 10 and the second character at 16, two characters start at 13 and three or more
    // at 15. The index 1 needs at least two positions, so shorter lists fall through to the middle
    // of the token.
    if (xs.size() == 2) return (double(t.x1) + xs[1]) / 2;
    if (xs.size() >= 3) return t.x1 + (double(xs[1]) - t.x1) * 5.0 / 6.0;
    return (double(t.x1) + t.x2) / 2;
}

}  // namespace

// The null test comes before the line count, so a missing page simply takes the path without
// column lines.
bool Tokenizer::UsesColumnLines(const std::shared_ptr<Page>& p) const
{
    return drawSettings.spreadsheetMode && p && p->GetVertLinesMaxNum() != 0;
}

// Returns the zero-based index of the column line the token belongs to, or -1 without a page or a
// band. A band that has no lines raises an inconsistency instead. A token left of the first line
// still gets 0.
int Tokenizer::GetClosestLineIndexExcel(const Token& token, const Page* p) const
{
    static const char* const fn = "Corvane::Morx::Tokenizer::GetClosestLineIndexExcel";
    if (!p) return -1;
    const auto [l, right] = RotatedExtent(token, false);
    // Token and line positions are both cut to whole units before the comparison, so a token at
    // 100.2 counts as having reached a line at 100.7.
    const double left = std::trunc(l);
    const int band = Page::GetTokenHorLineIndex(p, token, true);
    if (band < 0) return -1;
    const std::vector<ColumnLine>* lines = p->BandColumnLines(band);
    if (!lines || lines->empty()) CORVANE_THROW(inconsistency, fn);
    const double shift = p->ColumnLineShift();
    const int tolerance = ColumnTolerance(int(GetTokenTextSize(&token)), left, right);
    std::size_t result = 0;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const double pos = std::trunc(BandLineX(*lines, i, shift));
        if (left < pos) {
            if (pos - left < tolerance) result = i;
            break;
        }
        result = i;
    }
    const std::size_t m = result;
    // The token reaches past the next line, so its column is open to question. Text in the header
    // or footer zone, and all text under split mode 0, keeps the line found above.
    if (m + 1 < lines->size() && right > BandLineX(*lines, m + 1, shift)) {
        const PageBandLayout& layout = *p->GetBandLayout();
        const bool keep = (layout.useHeader && token.rowValue <= layout.headerPos - 30) ||
                          (layout.useFooter && token.rowValue >= layout.footerPos) || layout.splitMode == 0;
        if (!keep && ShouldMoveToNextColumn(token, SaturatedInt(BandLineX(*lines, m, shift)),
                                            SaturatedInt(BandLineX(*lines, m + 1, shift))))
            result = m + 1;
    }
    return int(result);
}

// Here a and b are the lines left and right of the token's present column. Text moves when its
// part before b is shorter than both its distance from a and its part after b. With a = 0, b = 100
// and text from 80 to 130, 20 is less than 80 and 30, so it moves; ending at 115 it stays.
bool Tokenizer::ShouldMoveToNextColumn(const Token& token, int a, int b) const
{
    const auto [g, e] = RotatedExtent(token, false);
    if (b >= e) return false;
    if (token.type == textToken) {
        const TextToken& t = token.AsText();
        // A number of two or more characters is judged by its overhang alone: at font size 10 it
        // moves once more than 10 units lie past b. A single digit goes through the general test
        // below.
        if (t.GetText().size() >= 2 && ClassifyNumber(t.GetText(), options.AllowTrailingMinus, 0, options.DecimalComma) == 1)
            return t.fontSize < e - b;
    }
    return b - g < g - a && b - g < e - b;
}

// True when x lies strictly inside a text token between the header and footer zones. The footer
// test uses the point 80 percent of the way from y1 to y2, so a token from 100 to 110 is measured
// at 108.
bool Tokenizer::StraddlesColumnLine(int x, const Token& token, const Page* p) const
{
    if (token.type != textToken || !(token.x1 < x) || !(x < token.x2) || !p || !p->GetBandLayout()) return false;
    const PageBandLayout& layout = *p->GetBandLayout();
    if (layout.useHeader && !(token.y1 > layout.headerPos)) return false;
    if (layout.useFooter && !(0.8 * token.y2 + 0.2 * token.y1 < layout.footerPos)) return false;
    // A token that follows another of its own cell in the chain is not reported, so the answer
    // depends on the chain's current links and columns.
    const Token* before = token.previous;
    return !(before && before->row == token.row && before->column == token.column);
}

// Takes a token out of the ordered chain and frees it, so the caller must have joined or copied
// its text first and must not use the pointer afterwards. The successor, if there is one, inherits
// the link field.
void Tokenizer::UnlinkOrderedToken(Token* t)
{
    Token* const prev = t->previous;
    Token* const next = t->next;
    if (prev) prev->next = next;
    if (firstOrderedToken == t) firstOrderedToken = next;
    if (next) {
        next->previous = prev;
        next->link = t->link;
    }
    delete t;
}

// Rebuilds the ordered chain from the raw one, which keeps its own tokens. Rows and columns must
// already be assigned, since they decide which cell a token joins.
void Tokenizer::SortTokensForSequentialAccessVLines(const std::shared_ptr<Page>& page_)
{
    static const char* const fn = "Corvane::Morx::Tokenizer::SortTokensForSequentialAccessVLines";
    try {
        DeleteChain(firstOrderedToken);
        // Cleared at once, because append sets the head only for the first clone; a page that
        // yields no clones, or a failure before the first, must not leave a pointer to freed
        // tokens.
        firstOrderedToken = nullptr;
        Token* tail = nullptr;
        auto append = [&](Token* clone) {
            clone->previous = tail;
            clone->next = nullptr;
            if (tail) tail->next = clone;
            else firstOrderedToken = clone;
            tail = clone;
        };
        for (Token* t = firstToken; t; t = t->next)
            if (t->use && (t->type == bitmapToken || t->type == controlToken || t->type == vgPictureToken))
                append(t->Clone().release());

        // The cells' tokens in chain order, then by cell.
        const int rowLines = rowSorter && rowSorter->GetLines() ? int(rowSorter->GetLines()->size()) : 0;
        const int columnLines = page_->GetVertLinesMaxNum();
        std::vector<CellKey> keys;
        for (Token* t = firstToken; t; t = t->next) {
            if (!BandCellText(t) || t->row < 1 || t->column < 1 || t->row > maxRow || t->column > maxColumn) continue;
            // Without a row sorter or its lines rowLines is 0, and no text token enters the chain.
            if (t->row > rowLines || t->column > columnLines) continue;
            if (t->excluded && !(useRotation && !t->IsUpright())) continue;
            keys.push_back({t->row, t->column, t->x1, t});
        }
        // Horizontal position is left out of this order on purpose of the next step: within a cell
        // the first key is still the token met first in the chain, which firstMet relies on.
        std::stable_sort(keys.begin(), keys.end(), [](const CellKey& a, const CellKey& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        Token* lastText = nullptr;
        for (std::size_t i = 0; i < keys.size();) {
            std::size_t j = i + 1;
            while (j < keys.size() && keys[j].row == keys[i].row && keys[j].column == keys[i].column) ++j;
            const int row = keys[i].row, column = keys[i].column;
            try {
                std::vector<Token*> cell;
                for (std::size_t k = i; k < j; ++k) cell.push_back(keys[k].token);
                Token* const firstMet = cell.front();
                std::stable_sort(cell.begin(), cell.end(), [](const Token* a, const Token* b) { return a->x1 < b->x1; });
                // Text continuing across the cell boundary from the cell
                // before joins that cell's clone.
                if (cell.front() != firstMet && lastText) {
                    const Token* s = cell.front();
                    const double size = s->AsText().fontSize;
                    // The rows are not compared by number; closeness of y1 stands in for that. At
                    // font size 10 the tops must differ by less than 1, and the clone must end
                    // between 0 and 1 units past the token's start.
                    if (std::fabs(lastText->y1 - s->y1) < 0.1 * size && lastText->x2 >= s->x1 &&
                        lastText->x2 <= s->x1 + 0.1 * size) {
                        JoinTokens(lastText, cell.front(), false, -1);
                        cell.erase(cell.begin());
                    }
                }
                if (cell.empty()) {
                    i = j;
                    continue;
                }
                Token* clone = cell.front()->Clone().release();
                append(clone);
                // Turned text takes its horizontal extent from the rotated box. This is set before
                // the joins, so that they start from the corrected edges.
                if (useRotation && BandReversedRotation(*clone) != 0) {
                    const auto [left, right] = RotatedExtent(*cell.front(), false);
                    clone->x1 = float(left);
                    clone->x2 = clone->rightEdge = float(right);
                }
                for (std::size_t k = 1; k < cell.size(); ++k) JoinTokens(clone, cell[k], false, -1);
                // A turned cell's text ends in a line break, added after the last join so that it
                // does not land in the middle of the text.
                if (useRotation && BandReversedRotation(*clone) != 0) {
                    TextToken& ct = clone->AsText();
                    if (!ct.GetText().empty())
                        ct.AddCharBack(L'\n', ct.GetFontIDs().empty() ? 0 : ct.GetFontIDs().back(), 0, GlyphGeometry(), false);
                }
                lastText = clone;
            } catch (const Bast::Errors&) {
                throw;  // the failure as raised, not hidden behind the cell
            } catch (const std::exception& e) {
                CORVANE_THROW(Bast::ErrorInfo::FromStdException(e), fn, Bast::ToWStr(row), Bast::ToWStr(column));
            } catch (...) {
                CORVANE_THROW(unknown, fn, Bast::ToWStr(row), Bast::ToWStr(column));
            }
            i = j;
        }
        // Runs once all cells are in the chain, because a split part may have to join the cell
        // before or after it.
        SplitAtColumnLines(page_.get());
    } catch (const Bast::Errors&) {
        throw;
    } catch (const std::exception& e) {
        CORVANE_THROW(Bast::ErrorInfo::FromStdException(e), fn);
    } catch (...) {
        CORVANE_THROW(unknown, fn);
    }
}

void Tokenizer::SplitAtColumnLines(const Page* p)
{
    const PageBandLayout* layout = p ? p->GetBandLayout() : nullptr;
    if (!layout || layout->splitMode == 0) return;
    const int mode = layout->splitMode;
    const double shift = p->ColumnLineShift();
    // The following token of the same row, passing over what is no cell text.
    auto nextInRow = [](Token* t) {
        for (Token* n = t->next; n; n = n->next) {
            if (!BandCellText(n)) continue;
            return n->row == t->row ? n : nullptr;
        }
        return static_cast<Token*>(nullptr);
    };
    // Gives null as soon as the nearest earlier cell text is of another row, so no join reaches
    // across rows.
    auto previousInRow = [](Token* t) {
        for (Token* n = t->previous; n; n = n->previous) {
            if (!BandCellText(n)) continue;
            return n->row == t->row ? n : nullptr;
        }
        return static_cast<Token*>(nullptr);
    };
    Token* t = firstOrderedToken;
    while (t) {
        if (!BandCellText(t)) {
            t = t->next;
            continue;
        }
        const std::vector<ColumnLine>* lines = p->BandColumnLines(Page::GetTokenHorLineIndex(p, *t, true));
        if (!lines) {
            t = t->next;
            continue;
        }
        Token* current = t;
        for (std::size_t li = 0; li < lines->size(); ++li) {
            const int x = SaturatedInt(std::trunc(BandLineX(*lines, li, shift)));
            const int line = int(li);
            // The lines go from left to right: none further on meets the token.
            if (x >= current->x2) break;
            bool split = StraddlesColumnLine(x, *current, p);
            // Mode 1 splits at any straddled line. Modes 2, 3 and 4 also need a space run result
            // of at least 1, 2 and 3 in size, and any higher mode does not split.
            if (split && mode != 1) {
                int at = x;
                split = mode >= 2 && mode <= 4 && std::abs(SnapToSpaceRun(current->AsText(), at)) >= mode - 1;
            }
            // Read before the split, to tell below whether the whole token had been placed right
            // of this line.
            const int column = current->column;
            if (split && SplitTokenAt(float(x), current, true)) {
                Token* right = current->next;
                if (right->excluded) {
                    // Nothing of the token lay right of the line.
                    UnlinkOrderedToken(right);
                    break;
                }
                // The right part lies right of the line, the left part left
                // of it, whatever column the whole token had been moved to.
                right->column = line + 1;
                // Column n begins at line index n - 1, hence line + 1 above. With lines at 0, 50
                // and 100 and a split at 50, a right part starting at 52 gets column 2, while one
                // at 99.6 passes the half-unit slack and gets column 3.
                for (std::size_t lj = li + 1; lj < lines->size() && BandLineX(*lines, lj, shift) <= right->x1 + 0.5;
                     ++lj)
                    ++right->column;
                Token* before = previousInRow(current);
                // For a split at line index 2 of a token in column 3, the left part belongs to
                // column 2: it joins an earlier cell of the row in column 2 or beyond, or else
                // becomes column 2 itself.
                if (column > line) {
                    if (before && before->column >= line) {
                        // The left part joins the cell before it, and the
                        // token goes on with the right part's text.
                        JoinTokens(before, current, false, -1);
                        UnlinkOrderedToken(current);
                        // The old token has just been freed, and the walk continues from current,
                        // so current must be moved on here.
                        current = right;
                    } else {
                        current->column = std::max(line, 1);
                    }
                }
                // The right part may have landed in a column that already holds a cell; joining
                // the two keeps one token per cell.
                Token* following = nextInRow(right);
                if (following && following->column == right->column) {
                    JoinTokens(right, following, false, -1);
                    UnlinkOrderedToken(following);
                }
                break;
            }
            // Not split there: a token whose right column line lies in its
            // left half may belong to the next column.
            if (line == current->column && x < (double(current->x1) + current->x2) / 2 && x > current->x1) {
                const TextToken& ct = current->AsText();
                const bool number =
                    ClassifyNumber(ct.GetText(), options.AllowTrailingMinus, 0, options.DecimalComma) == 1;
                if (BandMoveStartPoint(*current) > x || number) {
                    ++current->column;
                    Token* following = nextInRow(current);
                    if (following && following->column == current->column) {
                        JoinTokens(current, following, false, -1);
                        UnlinkOrderedToken(following);
                    }
                }
                break;
            }
        }
        // After a plain split this is the right part, which is then tested against the lines
        // further on. Where the left part joined the cell before, current is already the right
        // part and the walk passes it.
        t = current->next;
    }
}

}  // namespace Corvane::Morx
