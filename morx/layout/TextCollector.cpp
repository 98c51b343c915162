// The text collector: characters of one drawing pass in drawing order, put
// into reading order, rasterised for the column gutters and fed to the
// tokenizer.

#include "morx/layout/TextCollector.h"

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"

namespace Corvane::Morx {

TextCollector::~TextCollector() = default;

int TextCollector::ReverseAngle(int a)
{
    const long long r = (360LL - a) % 360;
    return int(r < 0 ? r + 360 : r);
}

std::size_t TextCollector::AddGlyph(wchar_t character, const CollectedBox& box, int rotation,
                                    const GlyphGeometry& corners, int drawValue, std::uint32_t colour,
                                    std::shared_ptr<Font> font)
{
    const auto index = std::uint32_t(glyphs.size());
    glyphs.push_back({character, box, rotation, corners, drawValue, colour, std::move(font)});
    nextOf.push_back(none);
    prevOf.push_back(tail);
    if (tail != none) nextOf[tail] = index;
    else head = index;
    tail = index;
    return index;
}

std::vector<const CollectedGlyph*> TextCollector::Ordered() const
{
    std::vector<const CollectedGlyph*> out;
    out.reserve(glyphs.size());
    for (std::uint32_t i = head; i != none; i = nextOf[i]) out.push_back(&glyphs[i]);
    return out;
}

void TextCollector::OrderGlyphs()
{
    FixInLineOrder();
    FixLineOrder();
}

void TextCollector::FixInLineOrder() {}

void TextCollector::FixLineOrder() {}

void TextCollector::MarkColumnGutters(const Options&, const Bast::Rect<Space>&, bool) {}

void TextCollector::ForEachFed(const std::function<void(const FedGlyph&)>& sink) const
{
    for (std::uint32_t i = head; i != none; i = nextOf[i]) {
        FedGlyph fed;
        fed.glyph = &glyphs[i];
        sink(fed);
    }
}

void TextCollector::FeedTokenizer(Tokenizer&) {}

}  // namespace Corvane::Morx
