// A PDF's text as the conversion library reads it: each page converted on
// its own (reading order, the padded grid, the raw drawing order or the
// word boxes of pdftotext -tsv), and find-next over the whole document.

#if defined(__linux__)
#include <sched.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "morx/AsyncDraw.h"
#include "morx/Draw.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/TextConversion.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "tools/ConversionSession.h"
#include "tools/TokenText.h"
#include "tools/Tool.h"
#include "varn/ErrorText.h"

namespace {

namespace Morx = Corvane::Morx;

// Whether this process may run on one processor only. The pages' drawer on
// a worker thread would then only take turns with the layout on that one
// processor, each turn pushing the other's page out of the caches: the
// pages are drawn as they are asked for instead.
bool OnOneProcessor()
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) == 1;
#else
    return false;
#endif
}

// The raw chain's text in drawing order: a new line where a token leaves
// the line of the one before. Each turned line is a line of its own,
// written before the first line whose top lies below the turned line's
// top, the rest after the last line.
std::wstring RawChainText(const Morx::Tokenizer& tokenizer, const std::vector<Morx::TurnedLine>& turned)
{
    std::wstring out;
    std::size_t next = 0;
    auto turnedAbove = [&](const Morx::Token* t) {
        const double top = t ? std::min(t->y1, t->y2) : 0;
        for (; next < turned.size() && (!t || turned[next].top < top); ++next) {
            const std::wstring text = turned[next].Text();
            if (text.empty()) continue;
            out += text;
            out += L'\n';
        }
    };
    const Morx::Token* before = nullptr;
    for (const Morx::Token* t = tokenizer.firstToken; t; t = t->next) {
        if (t->type != Morx::textToken || t->excluded || t->AsText().GetText().empty()) continue;
        if (before) {
            const double size = std::max(1.0, std::min(t->AsText().fontSize, before->AsText().fontSize));
            if (t->rotation != before->rotation || std::fabs(t->y1 - before->y1) > 0.5 * size) {
                out += L'\n';
                turnedAbove(t);
            } else if (out.back() != L' ' && t->AsText().GetText().front() != L' ') {
                out += L' ';
            }
        } else {
            turnedAbove(t);
        }
        out += t->AsText().GetText();
        before = t;
    }
    if (before) out += L'\n';
    turnedAbove(nullptr);
    return out;
}

// The rows with each turned line a row of its own, placed as in the
// plain text: before the first row whose top lies below the line's top,
// the rest after the last row.
std::vector<std::vector<const Morx::Token*>> WithTurnedLines(std::vector<std::vector<const Morx::Token*>> rows,
                                                             const std::vector<Morx::TurnedLine>& turned)
{
    if (turned.empty()) return rows;
    std::vector<std::vector<const Morx::Token*>> out;
    std::size_t next = 0;
    auto turnedAbove = [&](const Morx::Token* t) {
        const double top = t ? std::min(t->y1, t->y2) : 0;
        for (; next < turned.size() && (!t || turned[next].top < top); ++next)
            out.emplace_back(turned[next].tokens.begin(), turned[next].tokens.end());
    };
    for (auto& row : rows) {
        if (!row.empty()) turnedAbove(row.front());
        out.push_back(std::move(row));
    }
    turnedAbove(nullptr);
    return out;
}

// text FILE [--pages A-B] [--layout|--columns|--raw|--tsv] [--no-autorotate]
int TextCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.empty() || args[0].empty() || args[0][0] == '-') return Tavro::Tool::Usage();
    std::string range;
    std::string mode = "chain";
    bool autoRotate = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) {
            range = args[++i];
            unsigned long long from = 0, to = 0;
            if (!Tavro::Tool::ParsePagesArgument(range, from, to)) return Tavro::Tool::Usage();
        }
        else if ((args[i] == "--layout" || args[i] == "--columns" || args[i] == "--raw" || args[i] == "--tsv") &&
                 mode == "chain")
            mode = args[i].substr(2);
        else if (args[i] == "--no-autorotate") autoRotate = false;
        else return Tavro::Tool::Usage();
    }
    Morx::Options options;
    options.TextLineBreak = 1;
    if (!autoRotate) options.AutoRotationPercent = 0;
    if (OnOneProcessor()) options.DrawOnWorkerThread = false;
    // Plain text carries no links: the pages' link annotations are not read.
    options.ConvertHyperlinks = false;
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, options);
        Morx::PDF::Document& doc = pdf.Doc();
        const std::uint32_t count = doc.GetPageCount();
        std::uint32_t first = 1, last = count;
        if (!range.empty())
            if (const int status = Tavro::Tool::ParsePageRange(range, count, first, last); status != 0)
                return status == 2 ? Tavro::Tool::Usage() : status;
        if (count == 0) return 0;
        if (mode == "chain" || mode == "layout" || mode == "columns") {
            std::vector<Morx::PageSelection> list;
            for (std::uint32_t n = first; n <= last; ++n) {
                const auto page = doc.GetPage(n);
                list.push_back({page, {page->GetUnrotatedPageRect()}});
            }
            std::wstring text;
            const Morx::PDF2Text::Layout layout = mode == "layout"    ? Morx::PDF2Text::paddedGrid
                                                  : mode == "columns" ? Morx::PDF2Text::columnRows
                                                                      : Morx::PDF2Text::chainRows;
            Morx::PDF2Text(list, doc.GetOptions(), text, nullptr, layout, true);
            std::cout << Corvane::Bast::U16ToU8(text);
            return 0;
        }
        if (mode == "tsv")
            std::cout << "level\tpage_num\tpar_num\tblock_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
        Morx::DrawSettings settings(doc.GetOptions());
        settings.imagesToRaster = false;
        settings.convertVectors = false;
        settings.drawingMode = 0;
        // Text wants no pictures of form-field widgets (their values are text).
        settings.formFieldMode = 0;
        auto fonts = std::make_shared<Morx::FontTrackers>();
        for (std::uint32_t n = first; n <= last; ++n) {
            const auto page = doc.GetPage(n);
            const std::shared_ptr<Morx::Draw> drawer = page->CreateDrawer();
            const std::shared_ptr<Morx::Tokenizer> tokenizer = drawer->DrawPage(doc.GetOptions(), fonts, settings, nullptr);
            const auto whole = page->GetUnrotatedPageRect();
            if (mode == "raw") {
                // The selection only tells the turned lines where to look.
                tokenizer->MarkSelectedTokens({{whole.x0, whole.y0, whole.x1, whole.y1}});
                std::cout << Corvane::Bast::U16ToU8(RawChainText(*tokenizer, tokenizer->TurnedTextLines())) << "\f";
            } else {
                tokenizer->MarkSelectedTokens({{whole.x0, whole.y0, whole.x1, whole.y1}});
                tokenizer->RunLayoutPasses(0, doc.GetOptions().GetLayoutSettings().layoutPassMode, 0);
                const Morx::Token* head = tokenizer->BuildCellGrid(page, 0, 0);
                // Words as pdftotext gives them: on the page as shown, whatever
                // turn the analysis gave it.
                const auto size = page->GetOriginalSize();
                const auto toShown = page->GetSpaceToOriginalMatrix();
                Tavro::TokenText::PrintTsvPage(
                    int(n), size.width, size.height,
                    WithTurnedLines(Tavro::TokenText::Rows(Tavro::TokenText::OrderedTextTokens(head), false),
                                    tokenizer->TurnedTextLines()),
                    [&](Tavro::TokenText::WordBox& w) {
                        const auto r = toShown.TransformAlignedRect(Corvane::Bast::Rect<Morx::Space>(w.x0, w.y0, w.x1, w.y1));
                        w.x0 = r.x0, w.y0 = r.y0, w.x1 = r.x1, w.y1 = r.y1;
                    });
            }
            tokenizer->ReleaseTokens();
        }
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

// search FILE TEXT [--case] [--whole-words] [--start N]
int SearchCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 2 || args[0].empty() || args[0][0] == '-' || args[1].empty()) return Tavro::Tool::Usage();
    bool matchCase = false, wholeWords = false;
    double start = 1;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--case") matchCase = true;
        else if (args[i] == "--whole-words") wholeWords = true;
        else if (args[i] == "--start" && i + 1 < args.size() && Tavro::Tool::ParseReal(args[i + 1], start) &&
                 start >= 1 && start <= 1e9 && start == std::floor(start))
            ++i;
        else return Tavro::Tool::Usage();
    }
    const std::wstring text = Corvane::Bast::U8ToU16(args[1]);
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, Morx::Options());
        Morx::PDF::Document& doc = pdf.Doc();
        if (doc.GetPageCount() == 0) {
            std::cout << "hits: 0\n";
            return 0;
        }
        std::uint32_t page = std::uint32_t(start);
        if (page > doc.GetPageCount()) throw Corvane::Varn::PageMissing("tavro-tool search", page, doc.GetPageCount());
        std::uint64_t hits = 0;
        for (;;) {
            const auto r = doc.Search(page, text, matchCase, wholeWords, false, Morx::SearchCache::kDefaultSeparators,
                                      nullptr);
            if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0) break;
            // The hit on the page as shown, whatever turn the analysis gave it.
            const auto shown = doc.GetPage(page)->GetSpaceToOriginalMatrix().TransformAlignedRect(r);
            char line[160];
            std::snprintf(line, sizeof line, "page %u: %.2f %.2f %.2f %.2f\n", page, shown.x0, shown.y0, shown.x1,
                          shown.y1);
            std::cout << line;
            ++hits;
        }
        std::cout << "hits: " << hits << "\n";
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

Tavro::Tool::CommandRegistration textReg(
    "text", &TextCommand,
    "  text FILE [--pages A-B] [--layout|--columns|--raw|--tsv] [--no-autorotate]\n"
    "                               each page's text, UTF-8, a form feed after each page: the rows of the\n"
    "                               ordered chain one a line; --layout the cell grid padded to its columns\n"
    "                               across the whole page; --columns the rows with the page's multi-column\n"
    "                               regions read column by column, as copy-as-text reads them; --raw the\n"
    "                               drawing order; --tsv the columns of pdftotext -tsv\n");

Tavro::Tool::CommandRegistration searchReg(
    "search", &SearchCommand,
    "  search FILE TEXT [--case] [--whole-words] [--start N]\n"
    "                               every hit of TEXT from page N on, once round the document: 'page N:\n"
    "                               X0 Y0 X1 Y1' (points, top-left origin), then 'hits: K'\n");

}  // namespace
