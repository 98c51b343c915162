// The page drawing frame: the passes around a drawer's page routine and the
// closing step that turns the collected characters into text tokens.

#include "morx/Draw.h"

#include <algorithm>

#include "bast/Numbers.h"
#include "morx/Document.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

DrawPassFlags::DrawPassFlags(const Options& options)
    : skipFlag(false), recordRegions(options.RecordContentRegions), passFlag(true)
{
}

// Built from drawing settings instead of options; Draw2ndPass and DrawShapesPass use this form,
// and their settings give false, false, true.
DrawPassFlags::DrawPassFlags(const DrawSettings& settings)
    : skipFlag(settings.convertText), recordRegions(settings.imagesToRaster), passFlag(settings.convertVectors)
{
}

Draw::Draw(Document* document_, std::shared_ptr<Page> page_) : document(document_), page(std::move(page_))
{
    if (document == nullptr) {
        page.reset();
        CORVANE_THROW(wrongParam, "Corvane::Morx::Draw::Draw");
    }
}

Draw::~Draw()
{
    tokenizer.reset();
    page.reset();
    collector.reset();
}

// The image the pass may produce is dropped; the result is the tokenizer member, which the caller
// then shares with this drawer. Keeping chain order selects plainPass, for which CloseTokenization
// marks no column gutters.
std::shared_ptr<Tokenizer> Draw::DrawPage(const Options& options, std::shared_ptr<FontTrackers> fontTrackers,
                                          const DrawSettings& settings, ProgressMonitor* monitor)
{
    std::shared_ptr<ImageConverter> image;
    DrawThePage(image, settings.keepChainOrder ? plainPass : tokenizingPass, options, std::move(fontTrackers),
                settings, DrawPassFlags(options), monitor);
    return tokenizer;
}

std::shared_ptr<Tokenizer> Draw::DrawPage(const Options& options, const DrawSettings& settings,
                                          ProgressMonitor* monitor)
{
    std::shared_ptr<ImageConverter> image;
    DrawThePage(image, plainPass, options, std::make_shared<FontTrackers>(), settings, DrawPassFlags(options),
                monitor);
    return tokenizer;
}

// Needs the tokenizer of an earlier DrawPage. Null means that the pass made no image or that the
// margins gave no crop.
std::shared_ptr<ImageConverter> Draw::Draw2ndPass(const DrawSettings& settings, double left, double right,
                                                  double top, double bottom, ProgressMonitor* monitor)
{
    if (!tokenizer) CORVANE_THROW(inconsistency, "Corvane::Morx::Draw::Draw2ndPass");
    // A negative resolution is raised to 0 first; cast directly, -1 would become 4294967295.
    const Bast::SPI scale(unsigned(std::max(0, tokenizer->options.GetImageResolution())));
    // A reference, so the four changes below stay in the tokenizer after this call, unlike in
    // DrawShapesPass. The caller's settings choose the pass and go to the page routine, while the
    // flags come from these.
    DrawSettings& own = tokenizer->drawSettings;
    own.convertText = false;
    own.imagesToRaster = false;
    own.convertVectors = true;
    own.formFieldMode = 0;
    // Copies: the page routine may replace the tokenizer's members.
    const Options options = tokenizer->options;
    const DrawPassFlags flags(own);
    std::shared_ptr<ImageConverter> image;
    DrawThePage(image, settings.convertVectors ? secondPass : tokenizingPass, options, tokenizer->fontTrackers,
                settings, flags, monitor);
    if (!image) return nullptr;
    // Written as negated equalities so that a NaN margin counts as a margin and goes on to the
    // crop computation.
    const bool anyMargin = !(left == 0) || !(right == 0) || !(top == 0) || !(bottom == 0);
    if (!anyMargin) return image;
    const Bast::Size<Space> size = page->GetSize();
    const std::uint32_t width = image->Width(), height = image->Height();
    CropRect crop;
    if (!ComputeMarginCrop(scale, size.width, size.height, left, right, top, bottom, width, height, crop))
        return nullptr;
    // A crop that covers the whole image needs no new one.
    if (crop.x == 0 && crop.y == 0 && crop.width == width && crop.height == height) return image;
    return CropPageImage(*image, crop);
}

void Draw::DrawShapesPass(ProgressMonitor* monitor)
{
    // The text must be finished: CloseTokenization then skips its glyph steps, so a completion
    // during this pass cannot feed the chain a second time.
    if (!tokenizer || !tokenizer->IsTokenizationDone()) CORVANE_THROW(inconsistency, "Corvane::Morx::Draw::DrawShapesPass");
    tokenizer->ClearShapes();
    tokenizer->shapesTop = -1;
    // Every fill and stroke becomes shapes; text, images and fields are
    // left alone. The tokenizer's settings come back as they were.
    const DrawSettings kept = tokenizer->drawSettings;
    DrawSettings own = kept;
    own.convertText = false;
    own.imagesToRaster = false;
    own.convertVectors = true;
    own.makeVectorPictures = false;
    own.shapesInsteadOfRaster = true;
    own.formFieldMode = 0;
    tokenizer->drawSettings = own;
    // The filled boxes belong to the first pass, whose layout read them:
    // this pass leaves them as they are and does not look for boxes.
    Options options = tokenizer->options;
    options.FindBoxes = false;
    std::shared_ptr<ImageConverter> image;
    const bool hold = holdCompletion;
    // Holding is switched off for this pass, so a completion closes at once and does not overwrite
    // a held pass type.
    holdCompletion = false;
    // A second owner: restore must write to the tokenizer whose settings were copied, even if the
    // page routine replaces the member.
    const std::shared_ptr<Tokenizer> content = tokenizer;
    auto restore = [&] {
        holdCompletion = hold;
        content->drawSettings = kept;
    };
    try {
        DrawThePage(image, plainPass, options, content->fontTrackers, own, DrawPassFlags(own), monitor);
    } catch (...) {
        // The settings and the hold flag come back on failure too, before the error travels on.
        restore();
        throw;
    }
    restore();
}

// Draws the page with a drawer of its own and takes only the vector content. The returned list is
// shared, so it outlives the drawer and its tokenizer.
std::shared_ptr<std::list<Shape>> DrawPageShapes(Page& page, ProgressMonitor* monitor, std::size_t& leftOut)
{
    const std::shared_ptr<Draw> drawer = page.CreateDrawer();
    if (!drawer) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::DrawPageShapes");
    const Options options = drawer->GetDocument()->GetOptions();
    DrawSettings settings(options);
    settings.convertText = false;
    settings.imagesToRaster = false;
    settings.convertVectors = true;
    settings.makeVectorPictures = false;
    settings.shapesInsteadOfRaster = true;
    settings.formFieldMode = 0;
    const std::shared_ptr<Tokenizer> content = drawer->DrawPage(options, settings, monitor);
    // Set before the content check, so the caller has the count even when the next line throws.
    leftOut = drawer->ShapesLeftOut();
    if (!content) CORVANE_THROW(inconsistency, "Corvane::Morx::DrawPageShapes");
    return content->shapes;
}

void Draw::CompletePageTokenizationProcess(int type)
{
    if (!tokenizer) CORVANE_THROW(notInitialized, "Corvane::Morx::Draw::CompletePageTokenizationProcess");
    // While completion is held only the pass type is kept; a second completion before the release
    // replaces the first one's type.
    if (holdCompletion) {
        heldPassType = type;
        completionHeld = true;
        return;
    }
    CloseTokenization(type);
}

void Draw::CompleteHeldTokenization()
{
    if (!completionHeld) return;
    // Cleared before anything can throw, so a failed close is not tried again and a further call
    // does nothing.
    completionHeld = false;
    if (!tokenizer) CORVANE_THROW(notInitialized, "Corvane::Morx::Draw::CompleteHeldTokenization");
    CloseTokenization(heldPassType);
}

// Both callers have checked the tokenizer. The collector is used up here: glyphs are ordered,
// gutters marked, the characters fed to the tokenizer and the token chain finished.
void Draw::CloseTokenization(int type)
{
    if (!tokenizer->IsTokenizationDone()) {
        if (!collector) CORVANE_THROW(notInitialized, "Corvane::Morx::Draw::CompletePageTokenizationProcess");
        collector->OrderGlyphs();
        if (type == tokenizingPass || type == secondPass) {
            const Bast::Size<Space> size = page->GetSize();
            const Bast::Rect<Space> pageRect(0, 0, size.width, size.height);
            collector->MarkColumnGutters(tokenizer->options, pageRect, tokenizer->drawSettings.wideRowMerge);
        }
        // State left from earlier characters must not influence the first one fed now.
        tokenizer->previousChar = 0;
        tokenizer->underscoreRepeat = false;
        collector->FeedTokenizer(*tokenizer);
        // Holding is still on only when CompleteHeldTokenization leads here, since a direct
        // completion returns early. Either branch leaves collector empty.
        if (holdCompletion && keepHeldCollector) heldCollector = std::move(collector);
        else collector.reset();
        tokenizer->FinishTokenChain();
    }
    // Runs on every close, even when the chain was already finished. Excluded tokens stay linked
    // and only lose their use flag, which makes Page::GetTokenHorLineIndex answer -1 for them.
    for (Token* t = tokenizer->firstToken; t != nullptr; t = t->next)
        if (t->excluded) t->use = false;
}

}  // namespace Corvane::Morx
