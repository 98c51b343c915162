#pragma once
// A drawer that replays a page's characters from a glyph table through the
// page drawing frame, as the content interpreter hands them over, so that
// the collector, the tokenizer and the layout passes run as for drawn
// pages. Used by tavro-tool tokens and the layout benchmarks.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Page.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"

namespace Tavro::Replay {

namespace Morx = Corvane::Morx;

// One character of a glyph table (stext-glyphs.py). The 4-byte fields in
// pairs, so that no padding follows any, and the font by its place in the
// page's list rather than as a pointer of its own: the replay reads the
// whole table once per drawing, and a big document's table lies far out of
// the caches, so each byte less a record is one less to wait for.
struct TableGlyph {
    // The font of no list.
    static constexpr std::uint32_t noFont = 0xffffffffu;
    wchar_t character{0};
    int rotation{0};
    Morx::CollectedBox box;
    Morx::GlyphGeometry corners;
    std::uint32_t colour{0xff000000u};
    // An index into the page's fonts; none (noFont, or any index past the
    // list's end) for a character without a font.
    std::uint32_t font{noFont};
};

// A glyph table's character whose every value is a float's exactly, in a
// record of about half the size (56 bytes): a table of such characters, as
// one made up of whole points and simple fractions, then streams through
// the replay in half the time.
struct PackedGlyph {
    wchar_t character{0};
    int rotation{0};
    // x, y, width, height.
    float box[4]{};
    // origin, along and up, x before y.
    float corners[6]{};
    std::uint32_t colour{0xff000000u};
    std::uint32_t font{TableGlyph::noFont};
};

struct TablePage {
    TablePage() = default;
    TablePage(double w, double h, std::vector<TableGlyph> g = {}) : width(w), height(h), glyphs(std::move(g)) {}

    double width{0}, height{0};
    // The characters in drawing order: those of packed first, then these.
    std::vector<TableGlyph> glyphs;
    std::vector<PackedGlyph> packed;
    // The fonts the glyphs name, each once.
    std::vector<std::shared_ptr<Morx::Font>> fonts;

    // Moves glyphs into packed when every value of every one of them is a
    // float's exactly (so that the replay hands over the very same
    // doubles) and packed is empty; whether it did.
    bool Pack()
    {
        const auto fits = [](double v) { return double(float(v)) == v; };
        if (!packed.empty()) return false;
        for (const TableGlyph& g : glyphs) {
            const Morx::GlyphGeometry& c = g.corners;
            for (const double v : {g.box.x, g.box.y, g.box.width, g.box.height, c.origin.x, c.origin.y, c.along.x,
                                   c.along.y, c.up.x, c.up.y})
                // False for NaN too: it is left as it is.
                if (!fits(v)) return false;
        }
        packed.reserve(glyphs.size());
        for (const TableGlyph& g : glyphs) {
            const Morx::GlyphGeometry& c = g.corners;
            packed.push_back({g.character,
                              g.rotation,
                              {float(g.box.x), float(g.box.y), float(g.box.width), float(g.box.height)},
                              {float(c.origin.x), float(c.origin.y), float(c.along.x), float(c.along.y),
                               float(c.up.x), float(c.up.y)},
                              g.colour,
                              g.font});
        }
        std::vector<TableGlyph>().swap(glyphs);
        return true;
    }

    // The index of font in fonts, added at the end when it is not there
    // yet; noFont for none.
    std::uint32_t FontIndex(const std::shared_ptr<Morx::Font>& font)
    {
        if (!font) return TableGlyph::noFont;
        for (std::size_t k = fonts.size(); k-- > 0;)
            if (fonts[k] == font) return std::uint32_t(k);
        fonts.push_back(font);
        return std::uint32_t(fonts.size() - 1);
    }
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
        : Draw(d, std::move(p)), table(table)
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
            Replay(table.packed, drawOrder, [](const PackedGlyph& g) {
                return std::pair<Morx::CollectedBox, Morx::GlyphGeometry>{
                    {g.box[0], g.box[1], g.box[2], g.box[3]},
                    {{g.corners[0], g.corners[1]}, {g.corners[2], g.corners[3]}, {g.corners[4], g.corners[5]}}};
            });
            Replay(table.glyphs, drawOrder, [](const TableGlyph& g) {
                return std::pair<const Morx::CollectedBox&, const Morx::GlyphGeometry&>{g.box, g.corners};
            });
        }
        CompletePageTokenizationProcess(type);
    }

private:
    // How far ahead of the record being read the table is asked for.
    static constexpr std::size_t kPrefetchBytes = 1536;

    // Each record made where it goes, as the content interpreter's glyph
    // loop makes them (place gives the record's box and corners). The
    // table streams in from memory: its records are asked for some way
    // ahead, both ends of each, so that they have come in when they are
    // read (the processor's own prefetching stops at every page of memory
    // and lags behind). Addresses past the table's end are only hinted at,
    // never read.
    template <class Record, class Place>
    [[gnu::always_inline]] void Replay(const std::vector<Record>& records, int& drawOrder, Place&& place)
    {
        const std::shared_ptr<Morx::Font>* const fonts = table.fonts.data();
        const std::size_t fontCount = table.fonts.size();
        const std::shared_ptr<Morx::Font> none;
        Morx::TextCollector& to = *collector;
        const Record* const first = records.data();
        const std::size_t count = records.size();
        for (std::size_t k = 0; k < count; ++k) {
            const auto ahead = reinterpret_cast<std::uintptr_t>(first + k) + kPrefetchBytes;
            __builtin_prefetch(reinterpret_cast<const void*>(ahead));
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + sizeof(Record) - 1));
            const Record& g = first[k];
            const auto [box, corners] = place(g);
            to.AddGlyphInPlace(g.character, box, g.rotation, corners, ++drawOrder, g.colour,
                               g.font < fontCount ? fonts[g.font] : none);
        }
    }

    const TablePage& table;
};

}  // namespace Tavro::Replay
