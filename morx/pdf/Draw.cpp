/*
 * Interprets a page's content operator by operator against a graphics state, yielding tokens,
 * collected characters, clips and warnings. DrawThePage sets up the pass and loops over
 * DrawTurnWithContent, which walks the content with RunOperators or, in pass type 2, leaves the
 * walk to ImagePass and is called back through OnOperator. Both walks go through CountAndFilter
 * and then Dispatch, which updates the state, path and text matrices or calls a painting handler.
 * The tokenizer outlives a pass, so a later pass finds the earlier one's tokens, while options and
 * settings are borrowed for one call.
 */
#include "morx/pdf/Draw.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "bast/Numbers.h"
#include "morx/Document.h"
#include "morx/Errors.h"
#include "morx/Progress.h"
#include "morx/layout/TextCollector.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/Page.h"
#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Font.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Core.h"

namespace Corvane::Morx::PDF {

namespace {

namespace Code = Varn::ADP::Content::Code;
namespace C = Varn::ADP::Content;

constexpr const char* kDrawPageFn = "Corvane::Morx::PDF::Draw::DrawThePage";
constexpr const char* kDrawOperatorFn = "Corvane::Morx::PDF::Draw::DrawOperator";

// A cancel by the user and exhausted memory end the page; everything else
// an operator raises is a fault of the content.
bool EndsThePage(const Bast::Errors& e)
{
    // The whole chain of records is searched, not just the latest, so a cancel still counts after
    // outer layers have added records of their own. Codes are compared by name because three
    // libraries each have their own.
    for (const Bast::Error& r : e)
        if (r.code == Bast::GetErrorCodeName(Bast::aborted) || r.code == Bast::GetErrorCodeName(Bast::notEnoughMemory) ||
            r.code == Morx::GetErrorCodeName(Morx::aborted) || r.code == Morx::GetErrorCodeName(Morx::notEnoughMemory) ||
            r.code == Varn::GetErrorCodeName(Varn::ERR_NOT_ENOUGH_MEMORY))
            return true;
    return false;
}

// The cast is unchecked: the caller must have matched op.GetType() to T first, as the cases of
// Dispatch do.
template <class T>
const T& As(const C::Operator& op)
{
    return static_cast<const T&>(op);
}

// Relies on the painting operators being numbered without a gap from S to n.
bool IsPaintCode(std::int32_t c) { return c >= Code::S && c <= Code::n; }

// The rectangle a path is when it is one axis-aligned rectangle under m:
// x0, y0, x1, y1.
bool PathRectangle(const agg::path_storage& p, const agg::trans_affine& m, double r[4])
{
    // Four corners, or five when the path returns to its start by a line; closing commands are not
    // vertices and are passed over. Comparisons are exact, so a rectangle that m turns slightly
    // off the axes fails and takes the polygon route.
    double xs[5], ys[5];
    unsigned n = 0, figures = 0;
    for (unsigned i = 0; i < p.total_vertices(); ++i) {
        double x, y;
        const unsigned cmd = p.vertex(i, &x, &y);
        if (agg::is_move_to(cmd)) ++figures;
        if (!agg::is_vertex(cmd)) continue;
        if (n == 5) return false;
        m.transform(&x, &y);
        xs[n] = x, ys[n] = y, ++n;
    }
    if (figures != 1 || n < 4) return false;
    if (n == 5 && (xs[4] != xs[0] || ys[4] != ys[0])) return false;
    const double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned j = (i + 1) % 4;
        // Each side runs along x or along y.
        if (xs[i] != xs[j] && ys[i] != ys[j]) return false;
        // Corners must also lie on the extremes: (0,0), (5,0), (10,0), (3,0) has every side along
        // x, yet 5 and 3 are neither 0 nor 10, so it is refused. A rectangle of zero width or
        // height passes.
        if ((xs[i] != x0 && xs[i] != x1) || (ys[i] != y0 && ys[i] != y1)) return false;
    }
    // Infinities equal themselves and so get through the side tests; this stops them. r is written
    // only on success, which lets ApplyClip pass the state's own clipRect.
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
    r[0] = x0, r[1] = y0, r[2] = x1, r[3] = y1;
    return true;
}

void RectanglePath(agg::path_storage& p, const double r[4])
{
    p.remove_all();
    p.move_to(r[0], r[1]);
    p.line_to(r[2], r[1]);
    p.line_to(r[2], r[3]);
    p.line_to(r[0], r[3]);
    p.close_polygon();
}

}  // namespace

// Bases are initialised before members, so the frame gets its copy of page before the member
// initialiser moves it away.
Draw::Draw(Document* document, std::shared_ptr<Page> page)
    : Morx::Draw(document, page), pdfDocument(document), pdfPage(std::move(page))
{
    if (pdfPage == nullptr) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Draw::Draw");
    core = pdfDocument->GetCore();
    auto lock = pdfDocument->LockPDF();
}

Draw::~Draw()
{
    if (pdfDocument == nullptr) return;
    // Typed handles go under the document's lock, the fonts the collected
    // characters and the tokens share among them.
    auto lock = pdfDocument->LockPDF();
    // Member destructors run after this body, when the local lock is already released; what is
    // emptied here goes while the lock is still held.
    ReleaseCollected();
    pendingCode.reset();
    scratchCode.font.reset();
    fonts.clear();
    fontsByName.clear();
    fontNamesOf = {};
    defaultFont.reset();
    markedContent.Clear();
    state.reset();
    stateStack.clear();
    resourceStack.clear();
    enteredForms.clear();
    resources = {};
    path.remove_all();
    progress.reset();
}

// Without a tokenizer there is nothing to add to, which counts as done.
bool Draw::TokenizationDone() const { return !tokenizer || tokenizer->IsTokenizationDone(); }

void Draw::Warn(const Bast::Errors& e)
{
    // Counted even when not kept: 250 warnings leave 100 records and a count of 250. Only the last
    // record of a chain is stored.
    ++warningCount;
    if (warnings.size() < kMaxWarnings && !e.empty()) warnings.push_back(e.back());
}

void Draw::Warn(const char* function, const std::wstring& what)
{
    // The line recorded is this one for every caller, so function and what have to tell where the
    // warning arose.
    Warn(Bast::Errors(Morx::ToErrorInfo(Morx::pdfStructure), function, __LINE__, what));
}

// True when step ran to its end, false when its failure became a warning; whatever step changed
// before failing stays changed. Exceptions of types not caught here pass through to DrawThePage.
bool Draw::Guarded(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const Bast::Errors& e) {
        if (EndsThePage(e)) throw;
        Warn(e);
    } catch (const std::bad_alloc&) {
        // This clause has to stand before the one for std::exception, the base of bad_alloc, or
        // exhausted memory would be kept as a mere warning.
        throw;
    } catch (const std::exception& e) {
        Warn(Bast::Errors(Bast::ErrorInfo::FromStdException(e), kDrawOperatorFn, __LINE__));
    }
    return false;
}

// Runs before each turn, so a second turn after a rotation starts as the first did. The warnings
// and rotationsDone are left alone: they count over the whole page routine.
void Draw::ResetWalkState()
{
    stateStack.clear();
    stateFloor = 0;
    refusedSaves = 0;
    markedContent.Clear();
    spanText.clear();
    spanLeft.clear();
    pendingCode.reset();
    path.remove_all();
    clipPending = false;
    fillRule = clipRule = 1;
    lastImageOrder = -1;
    resourceStack.clear();
    enteredForms.clear();
    openForms.clear();
    renderedForms.clear();
    textMatrix.reset();
    lineMatrix.reset();
    budgetWarned = false;
    stackWarned = false;
    formWalks = 0;
}

void Draw::DrawThePage(std::shared_ptr<ImageConverter>& result, int type, const Options& opts,
                       std::shared_ptr<FontTrackers> trackers, const DrawSettings& drawSettings,
                       const DrawPassFlags& flags, ProgressMonitor* progressMonitor)
{
    result.reset();
    auto lock = pdfDocument->LockPDF();
    passType = type;
    const Bast::SPI scale(static_cast<unsigned>(std::max(0, opts.ImageResolution)));
    (void)scale;
    passFlags = flags;
    // Borrowed from the caller for this call; cleanUp sets the pointers back to null on every way
    // out.
    options = &opts;
    settings = &drawSettings;
    fontTrackers = std::move(trackers);
    monitor = progressMonitor;
    rotationsDone = 0;
    warnings.clear();
    warningCount = 0;
    // Runs after success and failure alike, leaving the drawer ready for another pass. The
    // tokenizer is deliberately not among what is dropped, since later passes go on with it.
    auto cleanUp = [&] {
        path.remove_all();
        clipPending = false;
        stateStack.clear();
        stateFloor = 0;
    refusedSaves = 0;
        markedContent.Clear();
        pendingCode.reset();
        scratchCode.font.reset();
        resourceStack.clear();
        enteredForms.clear();
        openForms.clear();
        progress.reset();
        topLevelOps = 0;
        options = nullptr;
        settings = nullptr;
        monitor = nullptr;
    };
    try {
        // Two turns at most: after a rotation the page is drawn again, and TryAutoRotation refuses
        // a second one through rotationsDone.
        for (;;) {
            ResetWalkState();
            // Made on the first pass or after a rotation; otherwise the one from an earlier pass
            // is taken up again.
            if (!tokenizer) tokenizer = std::make_shared<Tokenizer>(page, opts, fontTrackers, drawSettings);
            result = DrawTurnWithContent(opts);
            if (!TryAutoRotation()) break;
            // Tokens and characters hold places on the page as it lay before the rotation, so both
            // are made afresh.
            tokenizer.reset();
            collector.reset();
        }
        tokenizer->SetPageSize(page->GetSize());
        if (passType != 2) CollectFormFields();
        if (collectedSink && collector) collectedSink(*collector);
        CompletePageTokenizationProcess(passType);
        // Marks the page as settled even when no rotation was needed, so that TryAutoRotation
        // leaves it alone in later passes.
        if (opts.AutoRotationPercent > 0 && page->CanAutoRotate() && !page->IsAutoRotated() &&
            tokenizer->drawSettings.convertText)
            page->SetAutoRotated(true);
    } catch (const Bast::Errors&) {
        cleanUp();
        throw;
    } catch (const std::bad_alloc&) {
        cleanUp();
        CORVANE_THROW(Morx::notEnoughMemory, kDrawPageFn);
    } catch (const std::exception& e) {
        cleanUp();
        throw Bast::Errors(Bast::ErrorInfo::FromStdException(e), kDrawPageFn, __LINE__);
    } catch (...) {
        cleanUp();
        CORVANE_THROW(Morx::unknown, kDrawPageFn);
    }
    cleanUp();
}

std::shared_ptr<ImageConverter> Draw::DrawTurnWithContent(const Options& opts)
{
    resources = pdfPage->GetResourcesADP();
    NewPageState();
    glyphText = GlyphTextSettingsOf(tokenizer->options);
    // Read once at the start: when an earlier pass finished the tokens, the collector, counts and
    // statistics it left must not be started again.
    const bool done = tokenizer->IsTokenizationDone();
    if (!done) collector = std::make_unique<TextCollector>();
    noShapesYet = tokenizer->pathPointCount == 0;
    noBitmapsYet = tokenizer->bitmapCounter == 0;
    if (!done) {
        tokenizer->directionCounts = {};
        tokenizer->rotatedCharCount = 0;
        // The statistics do not belong to the tokenizer, so a new tokenizer after a rotation would
        // not empty them.
        statistics.Clear();
        tokenizer->drawnMinX = tokenizer->drawnMaxX = tokenizer->drawnMinY = tokenizer->drawnMaxY = -1;
        tokenizer->contentRegions.clear();
    }
    if (passType == 1 && opts.ConvertHyperlinks && tokenizer->linkAreas.empty()) CollectLinks();

    // Declared before content and therefore destroyed after it: the content handle goes first. ops
    // refers into content, which has to stay alive for the whole walk.
    Varn::DAL::Core::AutoContentRelease release(core);
    const std::shared_ptr<Varn::DAL::Content> content = core->GetContent(pdfPage->GetHandle());
    const C::Operators& ops = content->GetOperators();
    drawOrder = 0;
    topLevelOps = 0;
    pageOps = 0;
    progress = std::make_unique<Morx::ProgressReporter>(monitor, ops.size(), passType == 2 ? 3 : 4);
    std::shared_ptr<ImageConverter> result;
    if (passType == 2) {
        result = ImagePass();
    } else {
        RunOperators(ops);
        // The appearances start from the page's own state.
        stateStack.clear();
        stateFloor = 0;
    refusedSaves = 0;
        markedContent.Clear();
        // Ends a span the page content left open, so that the text of the appearances is not taken
        // into it.
        SyncActualText();
        NewPageState();
        DrawAnnotationAppearances();
    }
    // Brings the progress to its end even when the operator budget stopped the walk early.
    progress->SetProgress(std::int64_t(ops.size()));
    noShapesYet = false;
    // An ActualText span left open at the end of the page ends here.
    markedContent.Clear();
    SyncActualText();
    return result;
}

bool Draw::TryAutoRotation()
{
    // One rotation per page routine: the drawing after it is final.
    if (rotationsDone > 0) return false;
    if (!tokenizer->drawSettings.convertText || tokenizer->IsTokenizationDone()) return false;
    const double threshold = options->AutoRotationPercent;
    if (!(threshold > 0) || !page->CanAutoRotate() || page->IsAutoRotated()) return false;
    const auto& d = tokenizer->directionCounts;
    const double n = double(d[0]) + d[1] + d[2] + d[3];
    // The percentage is the share of upright text below which the page may turn. With 60 and
    // counts 30, 60, 5, 5, n is 100 and 60 > 30 goes on; with 60 upright, 60 > 60 fails and the
    // page stays. A page without counted text gives 0 > 0 and stays too.
    if (!(threshold / 100.0 * n > d[0])) return false;
    // The page turns against the text's direction, so that the text comes
    // out upright.
    int turn = 0;
    // One direction must strictly lead the other two: counts 30, 60, 5, 5 turn the page by 270,
    // while 10, 40, 40, 10 have a tie and leave it as it is.
    if (d[1] > std::max(d[3], d[2])) turn = 270;
    else if (d[3] > std::max(d[1], d[2])) turn = 90;
    else if (d[2] > std::max(d[1], d[3])) turn = 180;
    else return false;
    page->Rotate(Rotation(static_cast<std::int16_t>(turn), true));
    ++rotationsDone;
    return true;
}

void Draw::RunOperators(const C::Operators& ops)
{
    for (const C::Operator::Ptr& op : ops) {
        // pageOps is shared by all levels of the walk, so once the budget is gone each enclosing
        // level stops at its next operator too, with a single warning per turn.
        if (pageOps >= kMaxOperators) {
            if (!budgetWarned) Warn(kDrawOperatorFn, L"operator budget of the page used up");
            budgetWarned = true;
            return;
        }
        if (!op) continue;
        ++pageOps;
        Guarded([&] { DrawOperator(*op); });
    }
}

bool Draw::IsTextCode(std::int32_t c) const
{
    // Assumes that every code numbered from Tc to TJ is a text operator; a new code placed between
    // them would be filtered as one.
    return c == Code::BT || c == Code::ET || (c >= Code::Tc && c <= Code::TJ) || c == Code::d0 || c == Code::d1;
}

bool Draw::CountAndFilter(const Operator& op, bool& answer)
{
    // Counted before the filters, so a filtered operator does not shift the order numbers of those
    // after it.
    ++drawOrder;
    // The progress total is the page's own operator count, so operators inside a form must not
    // advance it.
    if (resourceStack.empty() && progress) {
        ++topLevelOps;
        progress->SetProgress(std::int64_t(topLevelOps));
    }
    const std::int32_t code = op.GetType();
    const DrawSettings& s = tokenizer->drawSettings;
    if (!s.convertText && !options->ConvertRotatedText && IsTextCode(code)) {
        answer = false;
        return false;
    }
    // A pass that neither converts vectors nor rasters images still hands
    // the painted paths to the box search when that is on. Otherwise its
    // painting operators, n included, only let their path go: no clip such
    // a pass could set is ever looked at.
    if (!s.imagesToRaster && !s.convertVectors && !options->FindBoxes && tokenizer->IsTokenizationDone() &&
        IsPaintCode(code)) {
        // The path has to go as the painting operator would have let it go, or its points would
        // run on into the next path.
        path.remove_all();
        answer = false;
        return false;
    }
    return true;
}

void Draw::DrawOperator(const Operator& op)
{
    bool answer = true;
    if (!CountAndFilter(op, answer)) return;
    Dispatch(op);
}

bool Draw::OnOperator(const Operator& op)
{
    bool answer = true;
    if (!CountAndFilter(op, answer)) return answer;
    bool painted = true;
    // The renderer makes this call, so failures are caught here rather than thrown through it.
    // painted stays true when the handler fails.
    Guarded([&] { painted = Dispatch(op); });
    const std::int32_t c = op.GetType();
    // Only these operators pass on Dispatch's answer; the others that get past the filter answer
    // true.
    if (IsPaintCode(c) || c == Code::TJ || c == Code::BI_ID_EI || c == Code::Do) return painted;
    return true;
}

bool Draw::Save()
{
    if (stateStack.size() >= kMaxSavedStates) {
        if (!stackWarned) Warn("Corvane::Morx::PDF::Draw::Save", L"too many saved graphics states");
        stackWarned = true;
        return false;
    }
    // The copy goes on the stack and the current object stays in use. Clip polygons and font are
    // shared pointers, so a save does not copy their data.
    stateStack.push_back(std::make_shared<GraphicsState>(*state));
    return true;
}

void Draw::Restore()
{
    // States below the floor belong to the level outside: with a floor of 2 and two saved states,
    // a surplus Q in a form does nothing.
    if (stateStack.size() <= stateFloor) return;
    state = std::move(stateStack.back());
    stateStack.pop_back();
}

void Draw::NewPageState()
{
    // Saved states are not touched here; callers empty the stack beforehand. The matrix below is
    // read anew each time, so the turn after a rotation gets the page's new one.
    state = std::make_shared<GraphicsState>();
    state->core = core;
    // Colours are converted into the conversion's colour kind.
    if (options) state->colors.format = options->ImageColorFormat;
    const auto m = pdfPage->GetUserToMorxMatrix();
    state->ctm = agg::trans_affine(m.a, m.b, m.c, m.d, m.e, m.f);
    SetClipToPage();
}

void Draw::SetClipToPage()
{
    const Bast::Size<Space> size = page->GetSize();
    state->clipRect[0] = 0, state->clipRect[1] = 0;
    state->clipRect[2] = size.width, state->clipRect[3] = size.height;
    state->clipPath.reset();
    state->clipPolygons.reset();
    state->clipRule = 1;
    state->clipIsRect = true;
}

bool Draw::Dispatch(const Operator& op)
{
    const std::int32_t code = op.GetType();
    switch (code) {
    case Code::q:
        if (!Save()) ++refusedSaves;
        break;
    case Code::Q:
        // A refused q pushed nothing, so its Q must pop nothing. After two refused saves the count
        // goes 2, 1, 0 over two Qs, and the third restores a real state.
        if (refusedSaves > 0)
            --refusedSaves;
        else
            Restore();
        break;
    case Code::cm: {
        const auto& v = As<C::Operator_cm>(op).Values();
        // The new matrix applies before the old one: under a scale of 2, a translation by 10 takes
        // x = 0 to 10 and then to 20.
        state->ctm.premultiply(agg::trans_affine(v[0], v[1], v[2], v[3], v[4], v[5]));
        break;
    }
    case Code::w: state->lineWidth = As<C::Operator_w>(op).Get(0); break;
    case Code::gs: GetObjectNamedExtGState(As<C::Operator_gs>(op)); break;
    case Code::m:
    case Code::l:
    case Code::c:
    case Code::v:
    case Code::y:
    case Code::h:
    case Code::re: BuildPath(op); break;
    case Code::S:
    case Code::s:
    case Code::f:
    case Code::f_star:
    case Code::B:
    case Code::B_star:
    case Code::b:
    case Code::b_star:
    case Code::n: return PaintPath(code);
    case Code::W:
        // W only marks the path; the clip stays as it is until ApplyClip runs on the finished
        // path.
        clipPending = true;
        fillRule = clipRule = 1;
        break;
    case Code::W_star:
        clipPending = true;
        fillRule = clipRule = 0;
        break;
    case Code::BT:
        textMatrix.reset();
        lineMatrix.reset();
        break;
    case Code::Tc: state->charSpacing = As<C::Operator_Tc>(op).Get(0); break;
    case Code::Tw: state->wordSpacing = As<C::Operator_Tw>(op).Get(0); break;
    case Code::Tz: state->horizontalScaling = As<C::Operator_Tz>(op).Get(0); break;
    case Code::TL: state->leading = As<C::Operator_TL>(op).Get(0); break;
    case Code::Tr: state->renderMode = As<C::Operator_Tr>(op).Get(); break;
    case Code::Ts: state->rise = As<C::Operator_Ts>(op).Get(0); break;
    case Code::Tf: SetFont(As<C::Operator_Tf>(op)); break;
    case Code::Td: {
        const auto& t = As<C::Operator_Td>(op);
        // Moves from the start of the line, not from where the last shown text ended, and in the
        // line matrix's units: under a Tm scale of 2, 10 moves by 20.
        lineMatrix.premultiply(agg::trans_affine_translation(t.Get(0), t.Get(1)));
        textMatrix = lineMatrix;
        break;
    }
    case Code::Tm: {
        const auto& v = As<C::Operator_Tm>(op).Values();
        // Replaces both matrices instead of adding to them, unlike Td and T*.
        lineMatrix = agg::trans_affine(v[0], v[1], v[2], v[3], v[4], v[5]);
        textMatrix = lineMatrix;
        break;
    }
    case Code::T_star:
        lineMatrix.premultiply(agg::trans_affine_translation(0, -state->leading));
        textMatrix = lineMatrix;
        break;
    case Code::TJ: return DrawOperator_TJ(As<C::Operator_TJ>(op));
    case Code::CS:
    case Code::cs:
    case Code::SC:
    case Code::SCN:
    case Code::sc:
    case Code::scn:
    case Code::G:
    case Code::g:
    case Code::RG:
    case Code::rg:
    case Code::K:
    case Code::k: SetColorOperator(op); break;
    case Code::sh:
        // A shading becomes no token of its own; it is noted while tokens are still being made. sh
        // paints the whole clip region, hence the clip's bounds as its box.
        if (!tokenizer->IsTokenizationDone()) {
            tokenizer->translucentOrShaded = tokenizer->shadingOrPattern = true;
            statistics.inexpressibleGraphics = statistics.patternRaster = true;
            double clip[4];
            if (ClipBounds(clip)) AddStatisticsBox(clip, drawOrder, false);
        }
        break;
    case Code::BI_ID_EI: return DrawInlineImage(As<C::Operator_BI_ID_EI>(op));
    case Code::Do: return DoXObject(As<C::Operator_Do>(op).name);
    case Code::BMC:
        markedContent.Push(As<C::Operator_BMC>(op).name);
        SyncActualText();
        break;
    case Code::BDC: {
        const auto& p = As<C::Operator_BDC>(op);
        markedContent.PushWithProperties(p.tag, p.listName, p.properties);
        SyncActualText();
        break;
    }
    case Code::EMC:
        markedContent.Pop();
        SyncActualText();
        break;
    default: break;  // J, j, M, d, ri, i, ET, d0, d1, MP, DP, BX, EX and unknown operators
    }
    return true;
}

// ---- paths

void Draw::BuildPath(const Operator& op)
{
    AppendPathOperator(path, op, state->ctm);
}

// The clip keeps the rule of its W or W*, whatever the painting operator.
void Draw::ApplyClip()
{
    if (!clipPending) return;
    clipPending = false;
    double r[4];
    if (state->clipIsRect && PathRectangle(path, state->ctm, r)) {
        for (double& v : r) v = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
        const double* c = state->clipRect;
        // Two rectangles meet in a rectangle, so no polygon work is needed: a clip of 0, 0, 612,
        // 792 and a path of 100, -50, 700, 300 give 100, 0, 612, 300.
        double out[4] = {std::max(r[0], c[0]), std::max(r[1], c[1]), std::min(r[2], c[2]), std::min(r[3], c[3])};
        // Rectangles that do not meet come out inverted and are closed to zero size: x from 0 to
        // 100 against 200 to 300 gives 200 and 100, then 200 and 200.
        if (out[2] < out[0]) out[2] = out[0];
        if (out[3] < out[1]) out[3] = out[1];
        std::copy(out, out + 4, state->clipRect);
        return;
    }
    agg::path_storage clip, result;
    const agg::trans_affine identity;
    if (!state->clipIsRect && state->clipPath && state->clipPolygons) {
        Intersect(path, state->ctm, clipRule, *state->clipPolygons, state->clipRule, result);
    } else {
        if (state->clipIsRect) RectanglePath(clip, state->clipRect);
        else if (state->clipPath) clip = *state->clipPath;
        // The path is in user space and needs the CTM, while the clip is already in page space,
        // hence the identity.
        Intersect(path, state->ctm, clipRule, clip, identity, state->clipRule, result);
    }
    // A cut can come out as a plain rectangle again, which returns later clips to the cheap route
    // above.
    state->clipIsRect = PathRectangle(result, identity, state->clipRect);
    if (!state->clipIsRect && result.total_vertices() == 0) {
        // Nothing is left visible: an empty rectangle says so at once.
        state->clipIsRect = true;
        std::fill(state->clipRect, state->clipRect + 4, 0.0);
    }
    if (state->clipIsRect) {
        state->clipPath.reset();
        state->clipPolygons.reset();
        return;
    }
    // The box is taken before result is moved from below; the first vertex seeds it, so it does
    // not start from 0, 0.
    state->clipPathBoxed = false;
    for (unsigned i = 0; i < result.total_vertices(); ++i) {
        double x, y;
        if (!agg::is_vertex(result.vertex(i, &x, &y))) continue;
        double* b = state->clipPathBox;
        if (!state->clipPathBoxed) b[0] = b[2] = x, b[1] = b[3] = y;
        b[0] = std::min(b[0], x), b[1] = std::min(b[1], y), b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
        state->clipPathBoxed = true;
    }
    // A new object rather than a change to the old one, which saved states may still share.
    state->clipPath = std::make_shared<const agg::path_storage>(std::move(result));
    state->clipPolygons = PrepareClip(*state->clipPath);
}

// ---- graphics state parameters

void Draw::GetObjectNamedExtGState(const C::Operator_gs& op)
{
    if (op.name.empty() || !resources) return;
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_GraphicsStateParameter> entry;
    {
        Varn::ADP::Memory::AutoLockPtr pin(resources);
        const auto& map = resources->extGState;
        if (!map) return;
        const auto it = map->entries.find(op.name);
        if (it == map->entries.end() || !it->second) return;
        // The handle is copied out because map and it refer into the resources, which pin holds
        // only for this block.
        entry = it->second;
    }
    const Varn::ADP::Dictionary_GraphicsStateParameter& p = *entry;
    const Varn::COS::ObjectPtr& source = p.GetSource();
    // p holds an alpha whether or not the dictionary has one, so the source is asked which keys
    // are present. A gs with only CA then leaves the fill alpha and blend mode as they were.
    const Varn::COS::Dictionary* dict = source && source->IsDictionary() ? &source->GetDictionary() : nullptr;
    // Font: [font size]; an array of another shape counts as absent.
    if (dict != nullptr) {
        if (const Varn::COS::ObjectPtr f = dict->Get("Font"); f && f->IsArray() && f->GetArray().Count() >= 2) {
            const Varn::COS::ObjectPtr size = f->GetArray().Get(1);
            if (size && size->IsNumber() && std::isfinite(size->ToDouble())) {
                const auto fontDict =
                    Varn::ADP::GetSwapablePtr<Varn::ADP::Dictionary_Font>(core->GetStore(), f->GetArray().Get(0));
                // A missing font dictionary falls back to the default font but still takes the
                // size; without a finite number as size, the entry changes neither.
                state->font = fontDict ? FontOfDictionary(fontDict) : defaultFont;
                state->fontSize = size->ToDouble();
            }
        }
        if (dict->Get("ca")) {
            // A non-finite alpha counts as opaque, and 1.7 becomes 1. The colour in force carries
            // its alpha with it, so it is rebuilt at once rather than at the next colour operator.
            state->colors.fillAlpha = std::clamp(std::isfinite(p.fillAlpha) ? p.fillAlpha : 1.0, 0.0, 1.0);
            state->colors.fillColor = WithAlpha(state->colors.fillColor, state->colors.fillAlpha);
        }
        if (dict->Get("BM")) {
            const std::string mode = p.BlendModeName();
            state->normalBlend = mode == "Normal" || mode == "Compatible";
        }
        if (dict->Get("CA")) {
            state->colors.strokeAlpha = std::clamp(std::isfinite(p.strokeAlpha) ? p.strokeAlpha : 1.0, 0.0, 1.0);
            state->colors.strokeColor = WithAlpha(state->colors.strokeColor, state->colors.strokeAlpha);
        }
    }
}

}  // namespace Corvane::Morx::PDF
