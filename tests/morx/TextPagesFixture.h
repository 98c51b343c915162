#pragma once
// A conversion document of pages given as lines of text: each page draws
// its lines through the page drawing frame (6 x 10 pt characters, lines
// 20 pt apart) or a glyph table of its own, counts its drawings and may be
// made to fail.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "morx/Document.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "pdf/MorxStarted.h"
#include "tools/ReplayDrawer.h"

namespace Tavro::Test {

// Appends a line of glyphs (0.6 of the size wide, size high) whose lower
// edge lies at y.
inline void AddGlyphLine(Tavro::Replay::TablePage& table, const std::wstring& text, double x, double y, double size,
                         const std::shared_ptr<Corvane::Morx::Font>& font)
{
    const std::uint32_t fontIndex = table.FontIndex(font);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const double left = x + 0.6 * size * double(i);
        Tavro::Replay::TableGlyph g;
        g.character = text[i];
        g.box = {left, y, 0.6 * size, size};
        g.corners = {{left, y}, {left + 0.6 * size, y}, {left, y - size}};
        g.font = fontIndex;
        table.glyphs.push_back(g);
    }
}

class TextLinesPage final : public Corvane::Morx::Page {
public:
    TextLinesPage(Corvane::Morx::Document* d, int number, const std::vector<std::wstring>& lines) : Page(d, number)
    {
        table.width = 612;
        table.height = 792;
        const auto font = std::make_shared<Tavro::Replay::ReplayFont>(L"Helvetica");
        for (std::size_t k = 0; k < lines.size(); ++k) AddGlyphLine(table, lines[k], 72, 100 + 20.0 * double(k), 10, font);
    }
    TextLinesPage(Corvane::Morx::Document* d, int number, Tavro::Replay::TablePage glyphs)
        : Page(d, number), table(std::move(glyphs))
    {
    }
    std::shared_ptr<Corvane::Morx::Draw> CreateDrawer() override
    {
        ++draws;
        if (fails) CORVANE_THROW(Corvane::Morx::pdfSyntax, "TextLinesPage::CreateDrawer", Corvane::Bast::ToWStr(GetPageNo()));
        if (failsOutOfRange) throw std::out_of_range("page " + std::to_string(GetPageNo()));
        return std::make_shared<Tavro::Replay::ReplayDrawer>(&GetDocument(), self.lock(), table);
    }
    Corvane::Bast::Size<Corvane::Morx::Space> GetSize() const override { return {table.width, table.height}; }
    Corvane::Bast::Size<Corvane::Morx::UnrotatedSpace> GetUnrotatedSize() const override
    {
        return {table.width, table.height};
    }
    Corvane::Bast::Size<Corvane::Morx::OriginalSpace> GetOriginalSize() const override
    {
        return {table.width, table.height};
    }

    std::weak_ptr<Page> self;
    Tavro::Replay::TablePage table;
    std::atomic<int> draws{0};
    std::atomic<bool> fails{false};
    std::atomic<bool> failsOutOfRange{false};  // a standard exception instead
};

class TextLinesDocument final : public Corvane::Morx::Document {
public:
    TextLinesDocument(const std::vector<std::vector<std::wstring>>& pageLines,
                      const Corvane::Morx::Options& options = Corvane::Morx::Options())
        : Document(options)
    {
        AddPages(pageLines);
    }
    TextLinesDocument(const std::vector<Tavro::Replay::TablePage>& tables,
                      const Corvane::Morx::Options& options = Corvane::Morx::Options())
        : Document(options)
    {
        AddPages(tables);
    }
    TextLinesPage& Lines(std::uint32_t number) { return static_cast<TextLinesPage&>(*GetPage(number)); }
    int Draws(std::uint32_t number) { return Lines(number).draws.load(); }

private:
    // One page for each entry: its lines or its glyph table.
    template <class PageSource>
    void AddPages(const std::vector<PageSource>& sources)
    {
        for (std::size_t k = 0; k < sources.size(); ++k) {
            auto page = std::make_shared<TextLinesPage>(this, int(k + 1), sources[k]);
            page->self = page;
            pages.push_back(page);
        }
    }
};

}  // namespace Tavro::Test
