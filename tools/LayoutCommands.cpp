// The layout analysis' building blocks from outside: the line sorter over
// word rows of a text extraction, and the text classifiers.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "morx/Options.h"
#include "morx/layout/LineSorter.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/UnicodeText.h"
#include "morx/Draw.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/FontTrackers.h"
#include "tools/ConversionSession.h"
#include "tools/Tool.h"
#include "varn/ErrorText.h"

namespace {

namespace Morx = Corvane::Morx;
using Corvane::Bast::U16ToU8;
using Corvane::Bast::U8ToU16;
using Tavro::Tool::ParseReal;

bool ParseInt(const std::string& text, int& out)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return true;
}

// The row tolerance the layout passes use for these options.
int RowTolerance(const Morx::Options& options)
{
    return options.GetLayoutSettings().layoutPassMode == 1 ? 5 : 3;
}

// lines TSV [--tolerance T]: word rows (level 5) of a tab-separated text
// extraction: level page par block line word left top width height conf text.
int LinesCommand(const std::vector<std::string>& args)
{
    if (args.empty()) return Tavro::Tool::Usage();
    int tolerance = RowTolerance(Morx::Options());
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--tolerance" && i + 1 < args.size() && ParseInt(args[i + 1], tolerance)) ++i;
        else return Tavro::Tool::Usage();
    }
    std::ifstream in(args[0]);
    if (!in) {
        std::cerr << "cannot read " << args[0] << "\n";
        return 1;
    }
    std::map<int, std::unique_ptr<Morx::LineSorter>> pages;
    std::string row;
    std::size_t rowNumber = 0;
    while (std::getline(in, row)) {
        ++rowNumber;
        std::vector<std::string> cells;
        std::stringstream cellStream(row);
        std::string cell;
        while (std::getline(cellStream, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 11 || cells[0] != "5") continue;
        int page = 0;
        double left = 0, top = 0, width = 0, height = 0;
        if (!ParseInt(cells[1], page) || !ParseReal(cells[6], left) || !ParseReal(cells[7], top) ||
            !ParseReal(cells[8], width) || !ParseReal(cells[9], height)) {
            std::cerr << "row " << rowNumber << ": not a word row\n";
            return 1;
        }
        auto& sorter = pages[page];
        if (!sorter) sorter = std::make_unique<Morx::LineSorter>(false);
        sorter->Add(Morx::SaturatedInt(top + height / 2), 1, Morx::SaturatedInt(width), Morx::SaturatedInt(left),
                    Morx::SaturatedInt(left + width), false, 0, height);
    }
    for (auto& [page, sorter] : pages) {
        sorter->Cluster(tolerance);
        int k = 0;
        for (const Morx::Line& l : *sorter->GetLines())
            std::cout << "page " << page << " line " << ++k << ": " << l.value << " " << l.count << "\n";
    }
    return 0;
}

// classify WORD...: what each word reads as.
int ClassifyCommand(const std::vector<std::string>& args)
{
    if (args.empty()) return Tavro::Tool::Usage();
    for (const std::string& arg : args) {
        const std::wstring w = U8ToU16(arg);
        std::string kinds;
        auto add = [&kinds](const std::string& k) { kinds += (kinds.empty() ? "" : " ") + k; };
        if (Morx::IsNumber(w)) add("number");
        if (Morx::DateValue(int(w.size()), w.c_str(), 0) >= 0 || Morx::DateValue(int(w.size()), w.c_str(), 1) >= 0)
            add("date");
        // A currency sign before or after a number.
        const bool hasSign = std::any_of(w.begin(), w.end(), [](wchar_t c) { return Morx::IsCurrency(c); });
        if (hasSign && (Morx::IsNumber(w) || (w.size() > 1 && Morx::IsCurrency(w.back()) &&
                                              Morx::IsNumber(w.substr(0, w.size() - 1)))))
            add("currency");
        // The whole word, or a number after a word such as "Page" or "Chapter".
        const int pageAt = Morx::PageNumberPosition(w);
        const bool labelled = pageAt > 0 && std::any_of(w.begin(), w.begin() + pageAt, [](wchar_t c) {
            return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        });
        if (pageAt == 0 || labelled || Morx::RomanValue(w) > 0) add("pagenumber");
        std::vector<Morx::HyperlinkRun> runs;
        Morx::FindHyperlinks(w, runs);
        for (const Morx::HyperlinkRun& r : runs) add("url " + U16ToU8(r.uri));
        for (wchar_t c : w)
            if (Morx::IsRTLChar(c)) {
                add("rtl");
                break;
            }
        if (kinds.empty()) kinds = "plain";
        std::cout << arg << ": " << kinds << "\n";
    }
    return 0;
}

std::string CodePoint(wchar_t c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// compose: one line per row of the composition table, in search order.
int ComposeCommand(const std::vector<std::string>& args)
{
    if (!args.empty()) return Tavro::Tool::Usage();
    for (const Morx::CompositionRow& r : Morx::CompositionRows())
        std::cout << CodePoint(r.base) << " " << CodePoint(r.accent) << " -> " << CodePoint(r.result) << "\n";
    return 0;
}

// decompose: one line per character that expands into several.
int DecomposeCommand(const std::vector<std::string>& args)
{
    if (!args.empty()) return Tavro::Tool::Usage();
    for (const Morx::LigatureRow& r : Morx::LigatureRows()) {
        std::cout << CodePoint(r.ligature) << " ->";
        for (const wchar_t* c = r.letters; *c; ++c) std::cout << " " << CodePoint(*c);
        std::cout << "\n";
    }
    return 0;
}

const char* AlignmentName(int alignment)
{
    switch (alignment) {
    case 2: return "centre";
    case 3: return "right";
    case 4: return "justified";
    default: return "left";
    }
}

// layout FILE PAGE: the word-processing chain of one page as the document
// writers walk it, one line per item, then the regions and ruled tables.
int LayoutCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    double page = 0;
    if (args.size() != 2 || !ParseReal(args[1], page) || page < 1 || page > 1e9 || page != std::floor(page))
        return Tavro::Tool::Usage();
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, Morx::Options());
        Morx::PDF::Document& doc = pdf.Doc();
        if (page > doc.GetPageCount()) throw Corvane::Varn::PageMissing("tavro-tool", page, doc.GetPageCount());
        const auto p = doc.GetPage(std::uint32_t(page));
        const Morx::Options& options = doc.GetOptions();
        Morx::DrawSettings settings(options);
        settings.imagesToRaster = false;
        settings.convertVectors = false;
        settings.drawingMode = 0;
        const std::shared_ptr<Morx::Tokenizer> tokenizer =
            p->CreateDrawer()->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        const auto whole = p->GetUnrotatedPageRect();
        tokenizer->MarkSelectedTokens({{whole.x0, whole.y0, whole.x1, whole.y1}});
        if (options.DetectRuledTables) tokenizer->DetectRuledTables(options.WriterFlagR, 0);
        tokenizer->RunLayoutPasses(0, options.GetLayoutSettings().layoutPassMode, 1);
        const bool marking = (options.WriteHeader || options.WriteFooter) && p->GetPageNo() > 1;
        for (const Morx::Token* t = tokenizer->PrepareWordProcessingLayout(marking, {}, {}); t; t = t->next) {
            if (t->type != Morx::textToken || (!t->use && t->headerFooter == 0)) continue;
            const char* band = t->headerFooter == 1 ? "header" : t->headerFooter == 2 ? "footer" : "body";
            const char* kind = t->ruledTableIndex >= 0 ? "table" : t->colParRegion > 0 ? "region"
                               : t->paragraph          ? "flowing"
                                                       : "plain";
            std::printf("%s %.1f %.1f %.1f %.1f table %d ruled %d region %d column %d paragraph %d align %s band %s %s\n",
                        kind, double(t->x1), double(std::min(t->y1, t->y2)), double(t->x2),
                        double(std::max(t->y1, t->y2)), t->tableIndex, t->ruledTableIndex, t->colParRegion,
                        t->colParColumn, int(t->paragraph), AlignmentName(t->AsText().paragraphAlignment), band,
                        U16ToU8(t->AsText().GetText()).c_str());
        }
        for (std::size_t region = 1; region < tokenizer->colParRegions.size(); ++region) {
            const int g = int(region), n = tokenizer->GetColParColNum(g);
            if (n == 0) continue;
            std::printf("region %d: columns %d, at", g, n);
            for (int c = 0; c < n; ++c) std::printf(" %d", tokenizer->GetColParColPos(g, c));
            std::printf(", widths");
            for (int c = 0; c < n; ++c) std::printf(" %d", tokenizer->GetColParColWidth(g, c));
            std::printf("\n");
        }
        for (std::size_t k = 0; k < tokenizer->ruledTables.size(); ++k) {
            const Morx::RuledTable& table = tokenizer->ruledTables[k];
            if (!table.valid || table.horizontalLinePositions.size() < 2 || table.verticalLinePositions.size() < 2)
                continue;
            std::printf("ruled table %u: rows %d columns %d box %d %d %d %d\n", unsigned(k),
                        int(table.horizontalLinePositions.size()) - 1, int(table.verticalLinePositions.size()) - 1,
                        table.verticalLinePositions.front(), table.horizontalLinePositions.front(),
                        table.verticalLinePositions.back(), table.horizontalLinePositions.back());
        }
        tokenizer->ReleaseTokens();
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

Tavro::Tool::CommandRegistration layoutReg(
    "layout", &LayoutCommand,
    "  layout FILE PAGE             the page's word-processing chain: per item 'KIND x1 y1 x2 y2 table T ruled R\n"
    "                               region G column C paragraph P align A band B TEXT', then 'region G: columns N,\n"
    "                               at X..., widths W...' (twips) and 'ruled table R: rows N columns M box ...'\n");

int LayoutUtilCommand(const std::vector<std::string>& args, const std::optional<std::string>&)
{
    if (args.empty()) return Tavro::Tool::Usage();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "lines") return LinesCommand(rest);
    if (args[0] == "classify") return ClassifyCommand(rest);
    if (args[0] == "compose") return ComposeCommand(rest);
    if (args[0] == "decompose") return DecomposeCommand(rest);
    return Tavro::Tool::Usage();
}

Tavro::Tool::CommandRegistration layoutUtilReg(
    "layout-util", &LayoutUtilCommand,
    "  layout-util lines TSV [--tolerance T]  the line sorter over the word rows of pdftotext -tsv: one\n"
    "                               'page N line K: Y COUNT' per clustered line\n"
    "  layout-util classify WORD...  per word: number | date | currency | pagenumber | url URI | rtl | plain\n"
    "  layout-util compose | decompose  the accent composition table ('U+BASE U+MARK -> U+RESULT') or the\n"
    "                               ligature expansions ('U+LIG -> U+... ')\n");

}  // namespace
