// The order of the layout passes: finishing the chain at the end of a page,
// selecting the tokens of the areas to convert, and the one entry that runs
// the row, table and column passes.

#include "morx/layout/LayoutPasses.h"

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

namespace {

// An underline or strike-through run drawn over the page's last token is
// merged into the text it marks by the text-run builder's underline
// operation. True means the run was consumed: unlinked from the chain and
// deleted.
bool ConsumeTrailingUnderlineRun(Tokenizer& t, Token* run, Token* text) { return t.ApplyUnderlineRun(run, text); }

bool IsLineText(const Token* t) { return t && t->type == textToken && !t->AsText().GetText().empty(); }

// Whether two neighbours of the chain lie on one line and may trade places.
bool SameLine(const Token* a, const Token* b)
{
    return IsLineText(a) && IsLineText(b) && std::fabs(a->y1 - b->y1) < 1 &&
           std::fabs(a->AsText().fontSize - b->AsText().fontSize) < 1;
}

// Each run of neighbours on one line sorted by x1 at once (equal ones keep
// their order; the first token of the chain stays where it is); a link that
// led to the chain predecessor leads to the new predecessor. This is how a
// line is ordered when its swaps would take too long.
void SortSameLineRuns(Token* first, Token*& last)
{
    std::vector<Token*> run;
    std::vector<bool> linkedBack;
    Token* t = first ? first->next : nullptr;
    while (t) {
        if (!SameLine(t, t->next)) {
            t = t->next;
            continue;
        }
        Token* const before = t->previous;
        run.clear();
        linkedBack.clear();
        for (Token* u = t; u; u = u->next) {
            run.push_back(u);
            if (!SameLine(u, u->next)) break;
        }
        Token* const after = run.back()->next;
        bool sorted = true;
        for (std::size_t k = 1; k < run.size() && sorted; ++k) sorted = !(run[k]->x1 < run[k - 1]->x1);
        if (sorted) {
            t = after;
            continue;
        }
        for (Token* u : run) linkedBack.push_back(u->link == u->previous);
        const bool afterLinked = after && after->link == run.back();
        std::vector<std::size_t> order(run.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return run[x]->x1 < run[y]->x1; });
        Token* prev = before;
        for (std::size_t k : order) {
            Token* const u = run[k];
            u->previous = prev;
            if (prev) prev->next = u;
            if (linkedBack[k]) u->link = prev;
            prev = u;
        }
        prev->next = after;
        if (after) {
            after->previous = prev;
            if (afterLinked) after->link = prev;
        } else {
            last = prev;
        }
        t = after;
    }
}

}  // namespace

unsigned GetTokenTextSize(const Token* token)
{
    if (!token) CORVANE_THROW(wrongParam, "Corvane::Morx::GetTokenTextSize");
    return token->type == textToken ? unsigned(token->AsText().GetText().size()) : 0;
}

void Tokenizer::FinishTokenChain()
{
    // A mark still waiting has no letter after it.
    pendingMarks.clear();
    if (lastToken) {
        const bool complete = !(spreadsheetNoFloating && drawSettings.spreadsheetMode);
        if (lastToken->type == textToken && !tokenizationDone) {
            if (leaderRun.count >= 6 && leaderRun.count <= 999) leaderRun.active = true;
            TextToken& text = lastToken->AsText();
            const std::shared_ptr<FontTrackers> fonts = fontTrackers;
            text.Finish(&leaderRun, options, drawSettings.dropLeaders, complete, fonts.get());
            RepairSpaces(text);
            // The last token of the content gets the second look every
            // earlier one got when the next began: a word put apart by a
            // gap its line's other words were joined across goes back.
            Token* const cut = lastToken;
            if (secondRememberedX != SaturatedInt(cut->x1) && RejoinsCutToken(cut, double(cut->y1) - cut->y2)) {
                JoinTokens(cut->link, cut, false, -1.0f);
                DeleteToken(cut);
            }
        }
        if (lastToken->hasOverlap && ConsumeTrailingUnderlineRun(*this, lastToken, lastToken->overlapToken)) {
            // The run was taken out of the chain (with whatever else the
            // merge removed): the chain ends at the last token left.
            lastToken = firstToken;
            while (lastToken && lastToken->next) lastToken = lastToken->next;
        }
    }
    MarkDuplicateTokens();
    if (!drawSettings.keepChainOrder) OrderLineTokensByX();
    tokenizationDone = true;
}

void Tokenizer::OrderLineTokensByX()
{
    // A walk that swaps neighbours of one line into x1 order (equal ones
    // keep their order; the chain's first token stays where it is). Where
    // the predecessor's link led to the token before it, the links move
    // with the tokens and the walk goes back, so that a line ends ordered
    // as by an insertion sort; otherwise the one swap is all.
    //
    // A stretch of one line that no token of it can leave towards the front
    // and whose tokens all lie on one line with each other is ordered by
    // one stable sort, which gives what the swaps would. The checks for it
    // are budgeted, so that the walk stays linear beside its swaps; so are
    // the swaps themselves: a long line whose baseline creeps, drawn
    // backwards, would take a number of swaps that grows with the square of
    // its length, and past the budget its runs are sorted at once instead.
    std::vector<Token*> run;
    std::size_t budget = 0;
    for (const Token* u = firstToken; u; u = u->next) budget += 8;
    std::size_t swapsLeft = budget * 8 + 4096;
    const Token* blockedUntil = nullptr;
    bool blockedToEnd = false;
    Token* t = firstToken;
    while (t) {
        if (t == blockedUntil) blockedUntil = nullptr;
        Token* const n = t->next;
        Token* const p = t->previous;
        if (t == firstToken || !n || !p || !SameLine(t, n) || !(t->x1 > n->x1)) {
            t = n;
            continue;
        }
        if (!blockedToEnd && !blockedUntil && budget > 0) {
            run.clear();
            bool sortable = t->link == p;
            float top = t->y1, bottom = t->y1;
            double smallest = t->AsText().fontSize, largest = smallest;
            for (Token* u = t; u; u = u->next) {
                run.push_back(u);
                if (budget > 0) --budget;
                top = std::min(top, u->y1);
                bottom = std::max(bottom, u->y1);
                smallest = std::min(smallest, u->AsText().fontSize);
                largest = std::max(largest, u->AsText().fontSize);
                if (u != t && u->link != u->previous) sortable = false;
                // A token that would pass the predecessor leaves the stretch.
                if (p != firstToken && SameLine(p, u) && p->x1 > u->x1) sortable = false;
                if (!SameLine(u, u->next)) break;
            }
            sortable = sortable && bottom - top < 1 && largest - smallest < 1;
            Token* const after = run.back()->next;
            if (!sortable) {
                if (after) blockedUntil = after;
                else blockedToEnd = true;
            } else {
                Token* const oldLast = run.back();
                std::stable_sort(run.begin(), run.end(), [](const Token* a, const Token* b) { return a->x1 < b->x1; });
                Token* prev = p;
                for (Token* u : run) {
                    prev->next = u;
                    u->previous = prev;
                    u->link = prev;
                    prev = u;
                }
                prev->next = after;
                if (after) {
                    after->previous = prev;
                    // The last swap of the stretch leads the next token's
                    // link to the stretch's new last token.
                    if (prev != oldLast) after->link = prev;
                } else {
                    lastToken = prev;
                }
                t = prev;
                continue;
            }
        }
        if (swapsLeft == 0) {
            SortSameLineRuns(firstToken, lastToken);
            break;
        }
        --swapsLeft;
        const bool linked = t->link == p;
        Token* const after = n->next;
        p->next = n;
        n->previous = p;
        n->next = t;
        t->previous = n;
        t->next = after;
        if (after) after->previous = t;
        else lastToken = t;
        if (linked) {
            n->link = p;
            t->link = n;
            if (after) after->link = t;
        }
        if (!linked) t = after;
        else if (std::fabs(p->y1 - n->y1) < 1) t = p;
        // else: t again, now after n.
    }
    JoinAdjacentRuns(firstToken);
}

void Tokenizer::SelectTokensInAreas(const std::vector<ConversionArea>& areas)
{
    std::vector<Bast::Rect<Space>> rects;
    rects.reserve(areas.size());
    if (!areas.empty()) {
        const auto m = page->GetUnrotatedToSpaceMatrix();
        for (const ConversionArea& a : areas) {
            if (!m.IsAxisAligned())
                CORVANE_THROW(Bast::inconsistency,
                              "Corvane::Bast::SimpleMatrix<class Corvane::Morx::UnrotatedSpace,class "
                              "Corvane::Morx::Space>::Transform",
                              Bast::ToWStr(m.a), Bast::ToWStr(m.b), Bast::ToWStr(m.c), Bast::ToWStr(m.d));
            const auto p = m.Transform({a.x0, a.y0});
            const auto q = m.Transform({a.x1, a.y1});
            rects.emplace_back(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
        }
    }
    for (Token* t = firstToken; t; t = t->next) {
        t->use = false;
        if (rects.empty() || t->excluded) continue;
        const double left = std::min(t->x1, t->x2), right = std::max(t->x1, t->x2);
        const double top = std::min(t->y1, t->y2), bottom = std::max(t->y1, t->y2);
        if (!(left < right) || !(top < bottom)) continue;
        t->use = std::any_of(rects.begin(), rects.end(), [&](const Bast::Rect<Space>& r) {
            return r.x0 < r.x1 && r.y0 < r.y1 && r.x1 > left && r.y1 > top && right > r.x0 && bottom > r.y0;
        });
    }
    selectedAreas = std::move(rects);
}

void Tokenizer::RunLayoutPasses(int wideSpacing, int rowToleranceOption, int outputKind)
{
    if (alignmentSorters.empty()) alignmentSorters.emplace_back();
    for (auto& table : alignmentSorters) {
        if (!table) continue;
        table->right.reset();
        table->centre.reset();
        table->left.reset();
        table.reset();
    }
    rowSorter.reset();

    PopulateAndClusterHorizontalLines(wideSpacing, rowToleranceOption);
    InitialParagraphAndTokenLineAssignment();
    // The line passes take the selected text tokens from the records (an
    // empty chain gives none, and no line to change); for the
    // word-processing output the demotions look at them too.
    const auto demote = [&](std::uint8_t pass) {
        if (outputKind == 1) rowSorter->DemoteEnclosedParagraphLines(pass, passRecords);
        else rowSorter->DemoteEnclosedParagraphLines(pass, nullptr);
    };
    demote(0);
    rowSorter->NumberGroups();
    rowSorter->PromoteDenseLines();
    rowSorter->NumberGroups();
    demote(1);
    rowSorter->NumberGroups();
    rowSorter->PromoteDenseLines();
    rowSorter->PromoteParagraphStarts(passRecords);
    rowSorter->NumberGroups();
    AssignParagraphTableAndSection(outputKind);
    AssignTableColumnAlignment(wideSpacing);
    PopulateVerticalLines(wideSpacing);
    ClusterTablesToMaximumWithoutConflicts(wideSpacing);
    std::vector<LayoutPassRecord>().swap(passRecords);
}

}  // namespace Corvane::Morx
