#pragma once
// A drawer that replays a page's characters from a glyph table through the
// page drawing frame, as the content interpreter hands them over, so that
// the collector, the tokenizer and the layout passes run as for drawn
// pages. Used by tavro-tool tokens and the layout benchmarks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Page.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"

namespace Tavro::Replay {

namespace Morx = Corvane::Morx;

// One character of a glyph table (stext-glyphs.py). The two 4-byte fields
// side by side, so that no padding follows either: the replay reads the
// whole table once per drawing, and a big document's table lies far out of
// the caches.
struct TableGlyph {
    wchar_t character{0};
    int rotation{0};
    Morx::CollectedBox box;
    Morx::GlyphGeometry corners;
    std::uint32_t colour{0xff000000u};
    std::shared_ptr<Morx::Font> font;
};

struct TablePage {
    double width{0}, height{0};
    std::vector<TableGlyph> glyphs;
};

// The font of a glyph table: its name, matched to itself.
class ReplayFont final : public Morx::Font {
public:
    explicit ReplayFont(const std::wstring& fontName)
    {
        // Subset fonts carry a six-letter tag before a '+'.
        std::wstring plain = fontName;
        if (plain.size() > 7 && plain[6] == L'+') plain.erase(0, 7);
        name = plain;
        matchedFullName = matchedFaceName = plain;
        unicodeFullName = unicodeFaceName = plain;
        fixedPitch = plain.find(L"Mono") != std::wstring::npos || plain.find(L"Courier") != std::wstring::npos;
        italic = plain.find(L"Italic") != std::wstring::npos || plain.find(L"Oblique") != std::wstring::npos;
    }
};

class ReplayPage final : public Morx::Page {
public:
    ReplayPage(Morx::Document* d, int number, double w, double h) : Page(d, number), width(w), height(h) {}
    Corvane::Bast::Size<Morx::Space> GetSize() const override { return {width, height}; }
    Corvane::Bast::Size<Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {width, height}; }
    Corvane::Bast::Size<Morx::OriginalSpace> GetOriginalSize() const override { return {width, height}; }

private:
    double width, height;
};

class ReplayDocument final : public Morx::Document {
public:
    ReplayDocument(const Morx::Options& options, const std::vector<TablePage>& table) : Document(options)
    {
        for (std::size_t k = 0; k < table.size(); ++k)
            pages.push_back(std::make_shared<ReplayPage>(this, int(k + 1), table[k].width, table[k].height));
    }
};

// Hands a page's glyph table to the collector as the content interpreter
// hands it the characters it shows, one painting step each; its image pass
// has no image.
class ReplayDrawer final : public Morx::Draw {
public:
    ReplayDrawer(Morx::Document* d, std::shared_ptr<Morx::Page> p, const TablePage& table)
        : Draw(d, std::move(p)), glyphs(table.glyphs)
    {
    }

    void DrawThePage(std::shared_ptr<Morx::ImageConverter>& image, int type, const Morx::Options& options,
                     std::shared_ptr<Morx::FontTrackers> fontTrackers, const Morx::DrawSettings& settings,
                     const Morx::DrawPassFlags& flags, Morx::ProgressMonitor*) override
    {
        passType = type;
        passFlags = flags;
        image.reset();
        if (!tokenizer) {
            tokenizer = std::make_shared<Morx::Tokenizer>(page, options, std::move(fontTrackers), settings);
            tokenizer->SetPageSize(page->GetSize());
        }
        if (!tokenizer->IsTokenizationDone()) {
            collector = std::make_unique<Morx::TextCollector>();
            int drawOrder = 0;
            // Each record filled in where it goes, as the content
            // interpreter's glyph loop fills them.
            for (const TableGlyph& g : glyphs)
                collector->AddGlyphFilled(g.font, [&](Morx::CollectedGlyph& added) {
                    added.character = g.character;
                    added.box = g.box;
                    added.rotation = g.rotation;
                    added.corners = g.corners;
                    added.drawValue = ++drawOrder;
                    added.colour = g.colour;
                });
        }
        CompletePageTokenizationProcess(type);
    }

private:
    const std::vector<TableGlyph>& glyphs;
};

}  // namespace Tavro::Replay
