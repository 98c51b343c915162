#pragma once
// The conversion's content interpreter for PDF pages: walks a page's
// content (and the forms it draws) with the PDF graphics state and hands
// what the page shows to the drawing frame: every shown character to the
// pass's text collector, images, links and form-field widgets to the page's
// tokenizer. It is also the renderer's monitor for the image pass.
//
// Hostile content never loses the page: each operator runs on its own, and
// a library or standard-library failure in it (other than the user's cancel
// or exhausted memory) is kept as a warning and the walk goes on. Forms
// that draw themselves or nest deeper than kMaxFormDepth are skipped with a
// warning; a page runs at most kMaxOperators operators, forms included, and
// walks at most kMaxFormWalks forms.
// Page-space coordinates are clamped to +/-kMaxCoordinate and characters at
// non-finite places are dropped.
//
// The operator handlers are split by family: DrawText.cpp (text state and
// showing), DrawXObjects.cpp (colours, images, forms), DrawAnnots.cpp
// (links and form fields); Draw.cpp holds the page routine, the dispatch,
// the graphics state and the path construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <agg_path_storage.h>
#include <agg_trans_affine.h>

#include "bast/Error.h"
#include "morx/Draw.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/UnicodeText.h"
#include "morx/pdf/ClipPolygons.h"
#include "morx/pdf/DrawerColors.h"
#include "morx/pdf/MCStack.h"
#include "varn/adp/Memory.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {
class Core;
}
namespace Corvane::Varn::ADP {
class Dictionary_Font;
class Dictionary_Resource;
class Dictionary_InteractiveForm_Field;
class Stream_XObject_Form;
class Stream_XObject_Image;
namespace Content {
class Operators;
class Operator_BI_ID_EI;
}  // namespace Content
}  // namespace Corvane::Varn::ADP

namespace Corvane::Morx {
class Font;
class Image;
class ImageConverter;
class ProgressReporter;
}  // namespace Corvane::Morx

namespace Corvane::Morx::PDF {

class Document;
class Font;
class Page;

// The interpreter's graphics state; q saves a copy.
struct GraphicsState {
    std::shared_ptr<Varn::DAL::Core> core;
    agg::trans_affine ctm;        // user space to page space
    // The clip: one axis-aligned rectangle x0, y0, x1, y1 (the page's, or a
    // rectangle clip of it) while clipIsRect, else the polygons of
    // clipPath (page space), shared by the saved states until replaced.
    bool clipIsRect = true;
    double clipRect[4] = {0, 0, 0, 0};
    std::shared_ptr<const agg::path_storage> clipPath;
    // clipPath read once for the intersections with it (set with it).
    std::shared_ptr<const PreparedClip> clipPolygons;
    // The box of clipPath's vertices (x0, y0, x1, y1), worked out when it
    // is set; clipPathBoxed is false for a path without vertices.
    double clipPathBox[4] = {0, 0, 0, 0};
    bool clipPathBoxed = false;
    int clipRule = 1;  // 1 non-zero, 0 even-odd
    DrawerColorState colors;
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScaling = 1.0;
    double leading = 0;
    std::shared_ptr<Font> font;
    double fontSize = 0;
    int renderMode = 0;
    double rise = 0;
    double lineWidth = 1.0;
    // The blend mode is Normal (or Compatible): painted boxes hide what
    // lies under them only then.
    bool normalBlend = true;
};

class Draw final : public Morx::Draw, public Varn::DAL::Rendering::Renderer::Monitor {
public:
    using ResourcesHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource>;
    using FormHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form>;
    using Operator = Varn::ADP::Content::Operator;

    static constexpr std::size_t kMaxFormDepth = 32;
    static constexpr std::uint64_t kMaxOperators = 10000000;
    // Form walks a page makes at most (forms drawing each other twice over
    // grow their count without end long before their operators do).
    static constexpr std::uint64_t kMaxFormWalks = 100000;
    static constexpr std::size_t kMaxParentDepth = 64;
    // States saved by q at most; a q beyond saves nothing.
    static constexpr std::size_t kMaxSavedStates = 1 << 16;
    static constexpr double kMaxCoordinate = 1e7;
    // Warnings kept per page; the rest are counted.
    static constexpr std::size_t kMaxWarnings = 100;

    // wrongParam for a null document or page (the frame's check).
    Draw(Document* document, std::shared_ptr<Page> page);
    ~Draw() override;

    void DrawThePage(std::shared_ptr<ImageConverter>& image, int passType, const Options& options,
                     std::shared_ptr<FontTrackers> fontTrackers, const DrawSettings& settings,
                     const DrawPassFlags& flags, ProgressMonitor* monitor) override;

    // The operand of CS or cs (or an inline image's colour space name) as a
    // colour space, resolved against the resources in force, as the light
    // drawer resolves it.
    ColorSpaceHandle GetColorSpace(const std::string& name) const;

    // The renderer's monitor (the image pass).
    bool OnOperator(const Operator& op) override;
    void EnteringXObjectForm(const std::string& name) override;
    void ExitingXObjectForm(const std::string& name) override;

    // What the last page routine stepped over: the first kMaxWarnings
    // records and how many there were.
    const Bast::Errors& Warnings() const noexcept { return warnings; }
    std::size_t WarningCount() const noexcept { return warningCount; }
    // How many times the last page routine rotated the page (0 or 1).
    int RotationsDone() const noexcept { return rotationsDone; }
    // Shown the pass's characters, in drawing order, before they go to the
    // tokenizer (a listing of what the page shows; empty: none).
    void SetCollectedGlyphsSink(std::function<void(const TextCollector&)> sink) { collectedSink = std::move(sink); }
    // Off: every shown code works its placement out in full rather than
    // taking what the operator's first code found, and its page bounds
    // with every finiteness test and clamp (for checks that the two agree).
    void SetPlacementReuse(bool on) noexcept { placementReuse = on; }

private:
    // ---- Draw.cpp
    std::shared_ptr<ImageConverter> DrawTurnWithContent(const Options& options);
    void RunOperators(const Varn::ADP::Content::Operators& ops);
    void DrawOperator(const Operator& op);
    // The shared steps of both walks; false when the operator is filtered out.
    bool CountAndFilter(const Operator& op, bool& answer);
    bool Dispatch(const Operator& op);
    bool TryAutoRotation();
    void ResetWalkState();
    // False when the saved states are at their cap (nothing saved).
    bool Save();
    void Restore();
    // The state a page starts from: no saved states, the page's matrix and clip.
    void NewPageState();
    void SetClipToPage();
    void BuildPath(const Operator& op);
    bool PaintPath(std::int32_t code);
    void ApplyClip();
    void GetObjectNamedExtGState(const Varn::ADP::Content::Operator_gs& op);
    void Warn(const Bast::Errors& e);
    void Warn(const char* function, const std::wstring& what);
    // Runs step, keeping its failure as a warning unless it is a cancel or
    // an exhaustion of memory.
    bool Guarded(const std::function<void()>& step);
    bool IsTextCode(std::int32_t code) const;
    bool TokenizationDone() const;

    // ---- DrawPaths.cpp
    // The painted path in page space as rule-analysis points: clipped to the
    // clip region for fills.
    struct PagePath;
    // The current path in page space (clipped: cut by the clip); nothing
    // for a path of more than limit points. areas: a clipped path of
    // several figures is always cut by the clip, so that what its fill rule
    // paints comes out as outlines and holes.
    void MakePagePath(bool clipped, PagePath& out, std::size_t limit, bool areas = false);
    bool StrokePath();
    bool FillPath();
    void AddHorizontalRules(std::uint32_t color, bool isFill, const PagePath& points);
    void AddVerticalRules(std::uint32_t color, bool isFill, const PagePath& points);
    // Whether the path lies on a rule the conversion already shows otherwise.
    bool MatchesRecordedRule();
    // 0 not recorded, 1 recorded at a place, 2 recorded as a decoration.
    int RecordedRuleStatus(bool strokeRule);
    double DeviceLineWidth() const;
    // The clip region as a path (page space).
    void ClipRegionPath(agg::path_storage& out) const;
    // The current path (under the CTM, with rule) cut to the clip region.
    void IntersectWithClip(int rule, agg::path_storage& result);
    // The path clipped, as a vector-picture token.
    void AddVectorPicture(std::uint32_t strokeColor, std::uint32_t fillColor);
    // The path's extent, points or box for the frame's shape analysis.
    // Hands a painted path to the frame's shape analysis (Draw::AddPath)
    // with the request's switches and colour (0xAARRGGBB).
    void AddPathShape(const PagePath& page, bool fill, bool findBoxes, bool countPoints, bool record,
                      std::uint32_t colour = 0xFF000000u);
    // The drawn width of a stroked segment between two page points: the
    // line width across it in user space, measured on the page.
    double SegmentStrokeWidth(const PathPoint& from, const PathPoint& to) const;
    // Clip paths of more vertices reach the shapes as their box.
    static constexpr unsigned kMaxShapeClipVertices = 4096;
    void CountPaintedPath(bool fill, bool stroke);

    // ---- DrawText.cpp
    void SetFont(const Varn::ADP::Content::Operator_Tf& op);
    std::shared_ptr<Font> FontByName(const std::string& name);
    std::shared_ptr<Font> FontOfDictionary(const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font>& dict);
    bool DrawOperator_TJ(const Varn::ADP::Content::Operator_TJ& op);
    // The text direction of the text-to-page matrix m at the font size.
    void DirectionOf(const agg::trans_affine& m, double fontSize, bool snap, int& rot, bool& rotated);
    struct DirectionMemo {
        bool known = false, snap = false, rotated = false;
        int rot = 0;
        double sx = 0, shy = 0, shx = 0, d = 0;
    };
    // One shown code as it will reach the collector: its text (code points) and
    // where it sits, in page space.
    struct ShownCode {
        std::wstring text;  // only while held back for its span
        agg::trans_affine glyphToPage;
        bool horizontal = true;
        // The code's box in glyph space: x0..x1 across, y0..y1 up; the units
        // of the text share it along the writing direction.
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        double baseline = 0;
        double advance = 0;  // along the writing direction, page space
        double across = 0;   // the other way, page space
        int rot = 0;
        int drawValue = 0;
        std::uint32_t colour = 0xFF000000u;
        // The drawer's scratch record takes a new font only when the
        // graphics state's changes. Held as the collector takes it, so that
        // handing it over makes no converted copy per character.
        std::shared_ptr<Morx::Font> font;
        const std::shared_ptr<Morx::Font>& FontOf() const { return font; }
    };
    // What ShowUsualItems works out of one code from its width alone, for
    // the values of the runs it was worked out for (PlacedCodes): the
    // corners before the glyph's shift, the box's size and the text
    // matrix's step.
    // Left unset until stamped (PlacedCodes).
    struct PlacedCode {
        const void* code;  // the font's entry it was made from
        std::uint64_t widthBits;
        std::uint32_t stamp;
        bool shown;   // it has a text
        bool finite;  // its advance and size across are finite
        alignas(16) double o[2], c1[2], c2[2], c3[2], step[2];
        double width, height;
    };
    // The placements of one font's codes by byte, for the run values in
    // key (compared bit for bit); an entry counts when its stamp is stamp.
    struct PlacedCodes {
        const void* font = nullptr;
        double key[17]{};
        bool type3 = false;
        std::uint32_t stamp = 0;
        std::uint64_t lastUse = 0;
        PlacedCode codes[256];
        PlacedCodes()
        {
            for (PlacedCode& code : codes) code.stamp = 0;
        }
    };
    static constexpr std::size_t kPlacedSets = 6;
    // What the codes of one text-showing operator share: the glyph matrix
    // (before the text matrix; glyphToPage the latest code's), the text
    // matrix's scale and the font's box across the line.
    struct ShowRun {
        bool ready = false;
        bool reusable = false;  // the later codes take it (see PlaceCode)
        bool convertible = false;  // the codes with a text go to the collector
        // The text matrix's linear part is finite: moving the matrix by an
        // advance keeps it so (and a part that is not stays not).
        bool linearFinite = false;
        // Convertible, horizontal writing, placements reused, a collector
        // and a clip that is a rectangle (or not applied): EmitUsualCode
        // takes the codes of one unit.
        bool usual = false;
        agg::trans_affine glyph;
        agg::trans_affine glyphToPage;
        double det = 0, low = 0, high = 0, height = 0, baseline = 0;
        float stretch = 1.0f;  // StretchOf the glyph matrix
        // The placements of this run's font and values (ShowUsualItems
        // finds them once per placement; null until then).
        PlacedCodes* placed = nullptr;
    };
    void PlaceCode(ShowRun& run, Font& font, bool horizontal);
    // Shows the first code of bytes in font at size fs and scaling th, with
    // the spacings and matrix given, and returns its length (at least 1).
    std::size_t ShowCode(std::string_view bytes, Font& font, double fs, double th, double charSpacing,
                         double wordSpacing, const agg::trans_affine& ctm, bool horizontal, bool type3, ShowRun& run);
    // Hands the code's text (shown's own when held back) to the collector.
    void EmitCode(const ShownCode& shown, const std::wstring& text);
    // EmitCode for the usual code c of the run, inline; false (nothing done)
    // for the others.
    bool EmitUsualCode(const ShowRun& run, double x0, double x1, double advance, double across, wchar_t c);
    // Shows the usual codes of a text-showing operator's items, and moves by
    // the adjustments between them, from byte at of item i on in one loop;
    // i and at are left where it stopped: past the items, or at a code
    // ShowCode takes.
    void ShowUsualItems(const std::vector<Varn::ADP::Content::Operator_TJ::Item>& items, std::size_t& i,
                        std::size_t& at, Font& font, bool type3, ShowRun& run);
    // EmitCode for a usual code of more units; false (nothing done) for one
    // EmitCode clamps or leaves out.
    bool ShowUsualUnits(const std::wstring& text, double width, double tx, double ty, bool type3, const ShowRun& run);
    // The placed entry of a usual code: its font's entry, width and
    // whether it has a text.
    [[gnu::noinline]] void PlaceUsualCode(PlacedCode& placed, const void* code, double width, bool shown,
                                          unsigned char byte, std::uint32_t stamp, bool type3, const ShowRun& run);
    // Whether enough of the box x0, y0, x1, y1 lies inside the clip.
    bool BoxVisible(const double box[4]) const;
    // Marked content changed: an ActualText span that ended gives its
    // remaining text to its last character.
    void SyncActualText();
    void FlushPendingCode();
    void CountDirection(wchar_t c, int rot);

    // ---- DrawXObjects.cpp
    void SetColorOperator(const Operator& op);
    bool DoXObject(const std::string& name);
    bool DrawForm(const FormHandle& form);
    static bool IsReferenceForm(const Varn::ADP::Stream_XObject_Form& form);
    bool WalkForm(const void* key, const std::array<double, 6>& matrix, const ResourcesHandle& formResources,
                  const std::function<void()>& run);
    bool DrawInlineImage(const Varn::ADP::Content::Operator_BI_ID_EI& op);
    // makeImage gives the image a bitmap token takes (null: no token); it
    // is called only when a token is made.
    bool DrawImage(std::int64_t width, std::int64_t height, bool imageMask,
                   const std::function<std::shared_ptr<Morx::Image>()>& makeImage);
    void AddImageToken(const std::function<std::shared_ptr<Morx::Image>()>& makeImage);
    // The clip in force cut to a picture's box (page space) as a new set of
    // the tokenizer's clip-point list; -1 when the clip leaves the box whole
    // or its polygons are beyond the limits (the picture is then clipped to
    // its box alone).
    int RecordImageClip(double left, double top, double right, double bottom);
    static constexpr std::size_t kMaxClipPointsPerImage = 4096;
    static constexpr std::size_t kMaxClipPoints = 1 << 20;
    // The bounds of the clip in force (left, top, right, bottom); false
    // when it has none.
    bool ClipBounds(double out[4]) const;
    // A drawn box (left, top, right, bottom, page space) into the page
    // statistics, cut to the page.
    void AddStatisticsBox(const double box[4], int order, bool image);
    // The conversion image of an image XObject, made once per stream.
    std::shared_ptr<Morx::Image> ImageOfStream(const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Image>& stream);
    // The conversion image of the image XObject the resources in force
    // name; null for an empty name, no resources, a name they do not hold
    // or an image that cannot be made.
    std::shared_ptr<Morx::Image> GetImage(const std::string& name);
    FormHandle GetForm(const std::string& name);
    std::shared_ptr<ImageConverter> ImagePass();

    // ---- DrawAnnots.cpp
    void CollectLinks();
    // The text of the annotations' normal appearances, drawn where they
    // show on the page (widgets only while they make no control token).
    void DrawAnnotationAppearances();
    void DrawAppearance(const FormHandle& form, const std::array<double, 4>& rect, const ResourcesHandle& fallback);
    // A text or choice widget whose stored look may not show its value
    // (the form's NeedAppearances set, no look stored, a look without a
    // box) shows the look built from its value; false for other widgets.
    using FieldHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_InteractiveForm_Field>;
    bool DrawBuiltFieldLook(const FieldHandle& widget, const FormHandle& normal, bool needAppearances);
    // The terminal field a widget of the page shows, or null.
    const FieldHandle* TerminalFieldOf(const FieldHandle& widget);
    // The largest widget picture, in pixels.
    static constexpr double kMaxWidgetPixels = 16.0 * 1024 * 1024;
    // The widget pictures of one page together, in pixels: beyond it a
    // widget gets no picture (its look's text stays in the page's text).
    static constexpr double kMaxPageWidgetPixels = 4 * kMaxWidgetPixels;
    void AddWidgetPicture(const FieldHandle& widget, const TokenBox& area, int widgetRotation);
    void CollectFormFields();

    std::shared_ptr<Varn::DAL::Core> core;
    Document* pdfDocument;
    std::shared_ptr<Page> pdfPage;
    const Options* options = nullptr;
    const DrawSettings* settings = nullptr;
    std::shared_ptr<FontTrackers> fontTrackers;
    ProgressMonitor* monitor = nullptr;
    std::unique_ptr<Morx::ProgressReporter> progress;
    std::uint64_t topLevelOps = 0;
    std::uint64_t pageOps = 0;  // every operator of this turn, forms included
    bool budgetWarned = false;
    std::uint64_t formWalks = 0;
    bool stackWarned = false;

    agg::path_storage path;  // user space
    int fillRule = 1;
    bool clipPending = false;
    int clipRule = 1;  // the rule of the pending clip (W or W*)
    int drawOrder = 0;
    int lastImageOrder = -1;
    // The images of the image XObjects drawn, by stream.
    std::unordered_map<const void*, std::shared_ptr<Morx::Image>> images;
    bool noShapesYet = true;
    bool noBitmapsYet = true;

    ResourcesHandle resources;
    std::vector<ResourcesHandle> resourceStack;
    std::vector<std::shared_ptr<GraphicsState>> stateStack;
    std::size_t stateFloor = 0;
    // The q operators refused at the cap since the level began: their Q
    // operators restore nothing.
    std::size_t refusedSaves = 0;
    // Each form the renderer entered: whether it saved a state, the refused
    // saves and the floor of the level around it.
    struct EnteredForm {
        bool saved;
        std::size_t refusedOutside;
        std::size_t floorOutside;
    };
    std::vector<EnteredForm> enteredForms;
    std::shared_ptr<GraphicsState> state;
    MCStack markedContent;
    agg::trans_affine textMatrix, lineMatrix;
    std::shared_ptr<Font> defaultFont;
    // Fonts made so far, by their dictionary's store record (held, so that
    // the record stays its own), empty for a dictionary that gave no font.
    struct MadeFont {
        Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font> dictionary;
        std::shared_ptr<Font> font;
    };
    std::unordered_map<const void*, MadeFont> fonts;
    // What FontByName found so far for the resources in fontNamesOf (held,
    // so that the record stays its own), by font resource name; another
    // resources dictionary starts them again.
    ResourcesHandle fontNamesOf;
    std::unordered_map<std::string, std::shared_ptr<Font>> fontsByName;
    // The forms being walked, outermost first, by their store record.
    std::vector<const void*> openForms;
    // The page's widgets (by object) and their terminal fields, read once
    // when a widget first needs its built look.
    bool fieldPairsRead = false;
    std::vector<std::pair<const void*, Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_InteractiveForm_Field>>>
        fieldPairs;
    double widgetPicturePixels = 0;  // of the page's widget pictures so far
    // Forms the renderer entered in the image pass (EnteringXObjectForm).
    std::vector<bool> renderedForms;

    // The ActualText span in force: its text, the code points not yet
    // given to a code, and the span's latest character, held back until the
    // next one (or the span's end) so that what is left can join it.
    std::wstring spanText;
    std::wstring spanLeft;
    // The collector's first record of the span in force.
    std::size_t spanFirstRecord{0};
    std::unique_ptr<ShownCode> pendingCode;
    // The code being shown, reused from code to code, and its text when
    // the font does not give it ready.
    ShownCode scratchCode;
    std::wstring shownText;
    // The cleaning of shown text the tokenizer's options ask for, taken
    // once per content walk.
    GlyphTextSettings glyphText;
    // The points and clip of the path AddPathShape hands on, reused from
    // path to path.
    std::vector<PathPoint> shapePoints, shapeClip;
    std::vector<int> shapeCommands, shapeClipCommands;

    // The last text-showing operator's direction (DirectionOf).
    DirectionMemo lastDirection;
    // The usual codes' placements of the latest fonts and run values, at
    // most kPlacedSets of them, given back for the next drawer when this
    // one goes.
    struct PlacedSetList : std::vector<std::unique_ptr<PlacedCodes>> {
        PlacedSetList() = default;
        PlacedSetList(const PlacedSetList&) = delete;
        PlacedSetList& operator=(const PlacedSetList&) = delete;
        ~PlacedSetList() { GiveBackPlacedCodes(*this); }
    };
    PlacedSetList placedSets;
    std::uint64_t placedUses = 0;
    PlacedCodes& PlacedCodesOf(const Font& font, const double (&key)[17], bool type3);
    // A set that a finished drawer gave back (its entries restamped before
    // use, so they count for nothing), or a new one; and the giving back:
    // every page's drawer would otherwise make and clear its sets afresh.
    static std::unique_ptr<PlacedCodes> TakePlacedCodes();
    static void GiveBackPlacedCodes(std::vector<std::unique_ptr<PlacedCodes>>& sets);
    struct SparePlacedCodes;
    static SparePlacedCodes& SparePlaced();
    int rotationsDone = 0;
    bool placementReuse = true;
    std::function<void(const TextCollector&)> collectedSink;
    Bast::Errors warnings;
    std::size_t warningCount = 0;
};

}  // namespace Corvane::Morx::PDF
