#pragma once
// The interpreter state of one Render and the operator handlers. Internal to
// the renderer: each RendererX.cpp that handles a family of operators
// includes it and defines its handlers out of line.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <agg_bounding_rect.h>
#include <agg_curves.h>

#include "bast/Progress.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Core.h"
#include "varn/dal/OptionalContentView.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/render/GlyphCache.h"
#include "varn/dal/render/GlyphEngine.h"
#include "varn/dal/render/GroupCompositing.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering {

struct ImagePixelFormat;
struct GroupTarget;
struct SoftMaskValues;

namespace Code = ADP::Content::Code;
using ADP::Memory::SwapablePtr;

// What the interpreter keeps of the graphics state besides what painting
// reads (Renderer::GraphicsState), and the state of one Render.
struct Renderer::ContentState {
    struct Extra {
        ColorSpacePtr strokeSpace, fillSpace;
        std::size_t strokeSpaceId = 0, fillSpaceId = 0;
        bool strokePattern = false, fillPattern = false;
        std::vector<double> strokeComponents, fillComponents;  // in their space
        double charSpacing = 0, wordSpacing = 0, horizontalScaling = 1, leading = 0;
        SwapablePtr<ADP::Dictionary_Font> font;
        double fontSize = 0;
        std::int32_t textMode = 0;
        double rise = 0;
        std::int32_t intent = 1;
        double flatness = 1;
        bool overprintStroke = false, overprintFill = false;
        std::int32_t overprintMode = 0;
        std::int32_t blendMode = 1;
        FunctionPtr blackGeneration, undercolorRemoval;
        // The pattern of a Pattern space (by resource name) and the space
        // of an uncoloured pattern's components.
        std::string strokePatternName, fillPatternName;
        // The resources the names were given in: a pattern chosen on the
        // page still paints inside a Type 3 glyph or a form.
        Renderer::ResourcesHandle strokePatternResources, fillPatternResources;
        ColorSpacePtr strokePatternBase, fillPatternBase;
        // The soft mask: its values over its group's box, one value outside.
        std::shared_ptr<const SoftMaskValues> softMask;
    };
    struct Saved {
        GraphicsState paint;
        Extra extra;
    };

    std::vector<Saved> stack;
    std::size_t baseDepth = 0;
    // q past kMaxSavedStates saved states is refused (each costs a whole
    // graphics state, and a small stream can hold millions); the Q operators
    // that answer refused ones restore nothing. Counted per content level.
    static constexpr std::size_t kMaxSavedStates = 4096;
    std::size_t refusedSaves = 0;
    bool savesRefused = false;  // warned once
    Extra x;
    bool pathOpen = false, clipPending = false, clipEvenOdd = false, inText = false;
    // W or W* met with no current path (or left pending at the end of a
    // form): the next path-painting operator clips with its path.
    bool clipWaiting = false;
    bool formLeftClip = false;  // the form just drawn ended with a clip pending
    agg::trans_affine textMatrix, lineMatrix, baseMatrix;
    // The colour spaces met during one Render; a space's position is its
    // part of a cache key, so two spaces never share a key even when their
    // resource names are alike.
    std::vector<ColorSpacePtr> spaces;
    // The position of each space above by its object, for a look-up that
    // stays quick however many spaces the resources name.
    std::unordered_map<const void*, std::size_t> spaceIds;
    ColorSpacePtr deviceSpaces[3];  // gray, RGB, CMYK as the resources define them
    Renderer::ResourcesHandle deviceSpacesOf;  // the resources deviceSpaces were found in
    ColorSpacePtr plainSpaces[3];   // gray, RGB, CMYK themselves, for colours of the wrong count
    std::map<std::pair<std::size_t, std::vector<double>>, std::vector<double>> colorCache;
    std::uint64_t conversions = 0;
    std::uint64_t imageReductions = 0;  // images averaged into blocks in this Render
    std::shared_ptr<Core> core;
    const ResourcesHandle* resources = nullptr;
    const RenderOptions* options = nullptr;
    bool warnedDo = false, warnedImage = false, warnedShading = false, warnedPattern = false;
    bool warnedNoFont = false;
    bool textClipUsed = false;  // a string of a clipping mode was shown in this text object

    // The glyph coverages this Render drew, found in the glyph cache (the
    // options' or the process's) or rendered by FreeType and given to it.
    // Holding them here keeps them alive while the page is drawn and asks
    // the shared cache once per glyph and Render; past kMaxGlyphBitmapBytes
    // the list is emptied (the shared cache keeps what its budget allows).
    using GlyphBitmap = Rendering::GlyphBitmap;
    std::unordered_map<GlyphKey, std::shared_ptr<const GlyphBitmap>, GlyphKeyHash> glyphBitmaps;
    GlyphCache* glyphCache = nullptr;
    // The last entry met at each slot (a multiplicative hash of glyph index
    // times 16 plus phase), in front of the list: most glyphs of a page are
    // found here without hashing the key. Emptied with the list. The size
    // is a power of two.
    struct RecentGlyph {
        GlyphKey key;
        const GlyphBitmap* bitmap = nullptr;
    };
    static constexpr std::size_t kRecentGlyphs = 1024;
    std::vector<RecentGlyph> recentGlyphs;
    std::size_t glyphBitmapBytes = 0;
    std::uint64_t glyphRenders = 0;
    // The ink-and-coverage pixels of the glyph being drawn (kept for its
    // capacity).
    std::vector<unsigned char> glyphBlock;
    static constexpr std::size_t kMaxGlyphBitmapBytes = std::size_t(16) << 20;
    // Type 3 glyph procedures run in this Render: past the budget the
    // glyphs only advance, so that fonts showing one another cannot
    // multiply the work without end.
    std::uint64_t glyphProcedures = 0;
    bool warnedGlyphBudget = false;
    static constexpr std::uint64_t kMaxGlyphProcedures = 100000;
    // The colour tables of axial and radial shadings drawn in this Render,
    // by their functions, colour space, target colour kind and Domain: a
    // page that paints one shading many times evaluates it once.
    struct GradientTable {
        std::vector<FunctionPtr> functions;
        ColorSpacePtr space;
        int kind = 0;
        double t0 = 0, t1 = 0;
        std::vector<double> table;
    };
    std::vector<GradientTable> gradientTables;
    static constexpr std::size_t kMaxGradientTables = 64;
    // Curves flattened inside nested content (Type 3 glyphs, forms,
    // pattern cells, soft masks), by their points and approximation scale:
    // a tiling pattern runs its cell once per tile and a glyph procedure
    // once per glyph shown, each time with the same curves in its own space
    // at the same scale, which flatten to the same vertices. Emptied past
    // the budgets.
    struct CurveKey {
        double v[9];
        bool operator==(const CurveKey& o) const noexcept { return std::memcmp(v, o.v, sizeof v) == 0; }
    };
    struct CurveKeyHash {
        std::size_t operator()(const CurveKey& k) const noexcept
        {
            std::uint64_t h = 0xcbf29ce484222325ull;
            for (double d : k.v) {
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                h = (h ^ bits) * 0x100000001b3ull;
                h ^= h >> 29;
            }
            return static_cast<std::size_t>(h);
        }
    };
    std::unordered_map<CurveKey, std::pair<std::uint32_t, std::uint32_t>, CurveKeyHash> flattenedCurves;
    std::vector<double> flattenedPoints;  // x, y of each curve's vertices after its start, curve after curve
    static constexpr std::size_t kMaxFlattenedCurves = 16384;
    static constexpr std::size_t kMaxFlattenedCoordinates = std::size_t(1) << 19;
    // Standard fonts made by the Tf fallback, by resource name.
    std::map<std::string, SwapablePtr<ADP::Dictionary_Font>> fallbackFonts;

    static constexpr std::size_t kMaxCachedColors = 10000;

    // The Type 3 fonts, forms, patterns and soft-mask groups being drawn,
    // outermost first, each by its store record: content that draws itself
    // again, or nests deeper than kMaxNesting, is skipped with a warning.
    std::vector<const void*> drawing;
    static constexpr std::size_t kMaxNesting = 32;

    // The work budget: operators run (nested content counts each entry as
    // kNestedCost operators besides its own) and the pixels painting may
    // reach; once spent, every operator list stops where it is.
    std::uint64_t operatorsRun = 0;
    double paintBudget = 0;
    bool budgetSpent = false;
    static constexpr std::uint64_t kNestedCost = 64;

    Renderer::Monitor* monitor = nullptr;
    // The Render's progress monitor: nested operator lists ask it too
    // whether the drawing is cancelled.
    Bast::ProgressMonitor* progress = nullptr;
    bool warnedGroup = false;
    // Non-isolated groups under a blend mode other than Normal being drawn
    // (each is drawn twice, alone and over its backdrop): past
    // kMaxRedrawnGroups of them nested, a group is drawn once, as an
    // isolated one, so that nesting costs no more than 2^kMaxRedrawnGroups
    // drawings of the innermost content.
    unsigned redrawnGroups = 0;
    static constexpr unsigned kMaxRedrawnGroups = 3;
    // Soft-mask groups being drawn, one inside another: past
    // kMaxNestedSoftMasks a further mask is left out (with a warning), so
    // that such a chain holds no more than that many group rasters.
    unsigned softMaskDepth = 0;
    static constexpr unsigned kMaxNestedSoftMasks = 8;
    bool knockout = false;         // drawing inside a knockout group
    // The knockout group drawn into: its raster, and the pixels of its box
    // as the group started (empty for an isolated group, which starts from
    // nothing). Each object painted there replaces, by its shape, what the
    // group's earlier objects left, over these pixels.
    struct KnockoutStart {
        const void* target = nullptr;
        std::vector<std::uint8_t> pixels;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        unsigned pixelBytes = 0;
    };
    std::shared_ptr<const KnockoutStart> knockoutStart;
    // Drawing a luminosity soft mask: device colours convert by the plain
    // device formulas, so that the mask's black and white stay black and
    // white whatever a profile makes of them.
    bool plainDevice = false;
    // Optional content: the document's view of it (made on first use), the
    // open marked-content sequences (true: one that hides) and how many of
    // them hide. While one hides, nothing paints; the state, clips
    // included, still changes.
    std::unique_ptr<OptionalContentView> optionalContent;
    std::vector<bool> marked;
    std::size_t hiddenMarks = 0;
    std::size_t patternDepth = 0;  // tiling patterns being drawn
    static constexpr std::size_t kMaxPatternDepth = 8;
    static constexpr double kMaxPatternCells = 1e5;
    // The converted pixels of the last image drawn whole, by its store
    // record, colour space, Decode and reduction.
    std::shared_ptr<ImageCache> lastImage;
    const void* lastImageKey = nullptr;
    std::size_t lastImageSpace = 0;
    std::vector<double> lastImageDecode;
    std::uint32_t lastImageReduction = 1;
    std::int64_t lastImageBlocks[2] = {1, 1};  // the box reduction of its pixels (1 x 1: none)
    // The pixel kind it was converted to and whether it reads in column
    // bands: a soft mask or group may draw the same image in another kind,
    // and a turned drawing reads it the other way.
    int lastImageKind = -1;
    bool lastImageColumns = false;
    // The samples of the last JPEG decoded at a reduced scale, by its store
    // record and the reduction the drawing asked for, for the same image
    // drawn again the same size; reducedScale is the reduction they have
    // (less than the one asked for where a JPEG 2000 codestream has fewer
    // levels).
    std::shared_ptr<const std::string> reducedSamples;
    const void* reducedKey = nullptr;
    std::uint32_t reducedScale = 0;
    std::uint32_t reducedWanted = 0;
    // The rasters of ended groups, for the next ones.
    GroupBuffers groupBuffers;
};

namespace Detail {

inline constexpr const char* kProcessFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperators";
inline constexpr const char* kGsFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_gs";
inline constexpr const char* kColorFn = "Corvane::Varn::DAL::Rendering::Renderer::SetColor";
inline constexpr const char* kSpaceFn = "Corvane::Varn::DAL::Rendering::Renderer::ResolveColorSpace";
// The colour operators' own names, stroke first: CS and cs, and the common
// step of SC, SCN and the device colours, and of their fill twins.
inline constexpr const char* kStrokeSpaceFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_CS";
inline constexpr const char* kFillSpaceFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_cs";
inline constexpr const char* kStrokeColorFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_SC_Common";
inline constexpr const char* kFillColorFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_sc_Common";

// Errors the loop must not contain: the user's cancel and exhaustion.
inline bool IsFatal(const Bast::Errors& e)
{
    for (const Bast::Error& r : e)
        if (r.code == Bast::GetErrorCodeName(Bast::aborted) || r.code == Bast::GetErrorCodeName(Bast::notEnoughMemory) ||
            r.code == GetErrorCodeName(ERR_NOT_ENOUGH_MEMORY))
            return true;
    return false;
}

inline bool IsTextCode(std::int32_t c)
{
    return c == Code::BT || c == Code::ET || (c >= Code::Tc && c <= Code::TJ) || c == Code::d0 || c == Code::d1;
}

inline bool IsPathCode(std::int32_t c) { return c >= Code::m && c <= Code::W_star; }

template <class T>
inline const T& As(const ADP::Content::Operator& op)
{
    return static_cast<const T&>(op);
}

inline double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

inline double RoundClip(double v, std::int32_t mode, bool low)
{
    switch (mode) {
    case 1: return low ? std::ceil(v) : std::floor(v);
    case 2: return low ? std::floor(v) : std::ceil(v);
    case 3: return RoundHalfAway(v);
    default: return v;
    }
}

}  // namespace Detail

using namespace Detail;

// The operator handlers, a friend of the Renderer so that Renderer.h stays
// free of the content and colour types.
struct ContentRunner {
    Renderer& r;
    Renderer::ContentState& c;

    Renderer::GraphicsState& gs() { return r.gs; }

    // Holds one entry of the chain of nested drawings while it lives; false
    // (after one warning naming what) when the object is in the chain
    // already or the chain is full.
    class Nesting {
    public:
        Nesting(ContentRunner& run, const void* object, const char* what) : chain(run.c.drawing)
        {
            static constexpr const char* fn = "Corvane::Varn::DAL::Rendering::Renderer::EnterNested";
            const bool again = object && std::find(chain.begin(), chain.end(), object) != chain.end();
            if (again || chain.size() >= Renderer::ContentState::kMaxNesting) {
                run.Warn(Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__, Bast::StrToWStr(what)));
                return;
            }
            chain.push_back(object);
            entered = true;
            run.c.operatorsRun += Renderer::ContentState::kNestedCost;
        }
        ~Nesting()
        {
            if (entered) chain.pop_back();
        }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        explicit operator bool() const noexcept { return entered; }

    private:
        std::vector<const void*>& chain;
        bool entered = false;
    };

    // Content drawn inside the current content (a form, a soft mask's group,
    // a pattern cell): the state is saved and the base depth raised, so
    // that the nested content cannot restore its caller's states; at the
    // end the states it left are dropped, the saved one is restored, and so
    // are the base matrix, the resources and the path flags. Nested content
    // starts outside any text object (a pattern filling glyphs, a soft mask
    // set inside BT); the caller's text object comes back after it.
    class NestedState {
    public:
        NestedState(ContentRunner& run, bool clearColors)
            : run(run), depth(run.c.baseDepth), baseMatrix(run.c.baseMatrix), resources(run.c.resources),
              clearColors(clearColors), inText(run.c.inText), textClipUsed(run.c.textClipUsed),
              textMatrix(run.c.textMatrix), lineMatrix(run.c.lineMatrix), textClip(std::move(run.r.textClip)),
              marks(run.c.marked.size()), clipWaiting(run.c.clipWaiting), refused(run.c.refusedSaves)
        {
            run.c.clipWaiting = false;
            run.c.refusedSaves = 0;
            run.r.ProcessOperator_q();
            run.c.baseDepth = run.c.stack.size();
            if (clearColors) run.c.colorCache.clear();
            run.c.inText = run.c.textClipUsed = false;
            run.r.textClip.remove_all();
        }
        ~NestedState()
        {
            Renderer::ContentState& c = run.c;
            c.baseMatrix = baseMatrix;
            c.resources = resources;
            if (clearColors) c.colorCache.clear();
            c.pathOpen = c.clipPending = false;
            run.r.path.remove_all();
            while (c.stack.size() > c.baseDepth) run.r.ProcessOperator_Q();
            c.baseDepth = depth;
            run.r.ProcessOperator_Q();
            c.inText = inText, c.textClipUsed = textClipUsed;
            c.textMatrix = textMatrix, c.lineMatrix = lineMatrix;
            run.r.textClip = std::move(textClip);
            // Sequences the nested content left open end with it.
            while (c.marked.size() > marks) run.EndMarked();
            c.clipWaiting = clipWaiting;
            c.refusedSaves = refused;
        }
        NestedState(const NestedState&) = delete;
        NestedState& operator=(const NestedState&) = delete;

    private:
        ContentRunner& run;
        std::size_t depth;
        agg::trans_affine baseMatrix;
        const Renderer::ResourcesHandle* resources;
        bool clearColors;
        bool inText, textClipUsed;
        agg::trans_affine textMatrix, lineMatrix;
        agg::path_storage textClip;
        std::size_t marks;
        bool clipWaiting;
        std::size_t refused;
    };

    // Intersects the clip with the rectangle x0, y0, x1, y1 (user space).
    void ClipToBox(double x0, double y0, double x1, double y1)
    {
        agg::path_storage box;
        box.move_to(x0, y0);
        box.line_to(x1, y0);
        box.line_to(x1, y1);
        box.line_to(x0, y1);
        box.close_polygon();
        r.IntersectClip(box, false);
    }

    void Warn(const Bast::Errors& e)
    {
        ++r.warningCount;
        if (r.warnings.size() < Renderer::kMaxWarnings && !e.empty()) r.warnings.push_back(e.front());
    }
    // Counts one operator; false (after one warning) once the Render's
    // work budget is spent.
    bool Afford()
    {
        if (c.budgetSpent) return false;
        if (++c.operatorsRun <= Renderer::kMaxOperators && r.painted <= c.paintBudget) return true;
        c.budgetSpent = true;
        const Bast::Errors e(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kProcessFn, __LINE__, L"work budget");
        if (r.warnings.size() == Renderer::kMaxWarnings) r.warnings.pop_back();
        Warn(e);
        return false;
    }
    void WarnOnce(bool& flag, const char* what)
    {
        if (flag) return;
        flag = true;
        Warn(Bast::Errors(ToErrorInfo(ERR_NOT_IMPLEMENTED), kProcessFn, __LINE__, Bast::StrToWStr(what)));
    }

    // ---- colour

    std::size_t SpaceId(const ColorSpacePtr& space)
    {
        const auto [at, added] = c.spaceIds.try_emplace(space.GetRep(), c.spaces.size());
        if (added) c.spaces.push_back(space);
        return at->second;
    }

    const Renderer::ResourcesHandle& Resources()
    {
        static const Renderer::ResourcesHandle none;
        return c.resources ? *c.resources : none;
    }

    ColorSpacePtr DeviceSpace(int family)
    {
        // A form, pattern or glyph may name its own DefaultGray, DefaultRGB
        // or DefaultCMYK: the spaces found stand for one resource
        // dictionary only.
        if (!(c.deviceSpacesOf == Resources())) {
            for (ColorSpacePtr& s : c.deviceSpaces) s = {};
            c.deviceSpacesOf = Resources();
        }
        ColorSpacePtr& known = c.deviceSpaces[family == 1 ? 0 : family == 3 ? 1 : 2];
        if (!known) {
            switch (family) {
            case 1: known = FindDefaultGrayCS(Resources(), *c.core); break;
            case 3: known = FindDefaultRGBCS(Resources(), *c.core); break;
            default: known = FindDefaultCMYKCS(Resources(), *c.core); break;
            }
            // Without a default of its own the space is the device space
            // itself: one object for the whole drawing, so that switching
            // resources neither grows the list of spaces met nor misses the
            // colour cache.
            if (known && known->family == PlainDeviceSpace(family)->family) known = PlainDeviceSpace(family);
        }
        return known;
    }

    // The space a CS or cs operand names; empty for Pattern.
    ColorSpacePtr ResolveSpace(const std::string& name, bool& pattern, const char* fn = kSpaceFn)
    {
        pattern = false;
        if (name == "DeviceGray") return DeviceSpace(1);
        if (name == "DeviceRGB") return DeviceSpace(3);
        if (name == "DeviceCMYK" || name == "CalCMYK") return DeviceSpace(4);
        if (name == "Pattern") {
            pattern = true;
            return {};
        }
        const Renderer::ResourcesHandle& res = Resources();
        // The short names are resource names first; one the resources lack
        // still stands for its device space.
        const bool shortName = name == "G" || name == "RGB" || name == "CMYK";
        if (shortName && !(res && res->colorSpace && res->colorSpace->entries.count(name) != 0))
            return DeviceSpace(name == "G" ? 1 : name == "RGB" ? 3 : 4);
        if (!res) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::StrToWStr(name));
        const auto map = res->colorSpace;
        if (!map) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::StrToWStr(name));
        const auto it = map->entries.find(name);
        if (it == map->entries.end() || !it->second) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::StrToWStr(name));
        ColorSpacePtr space = it->second;
        if (space->family == ADP::ColorSpaceParams::Pattern) {
            pattern = true;
            return {};
        }
        return space;
    }

    // Components brought into the space's range. An ICC space's values
    // are left to the colour manager, which reads them in the profile
    // stream's Range (a Lab profile's L runs to 100) or, without a usable
    // profile, hands them to the alternate as they are; a value that is no
    // number becomes the low end of the Range.
    static void Clamp(const ColorSpacePtr& space, std::vector<double>& comps)
    {
        Clamp(space, comps.data(), comps.size());
    }
    static void Clamp(const ColorSpacePtr& space, double* comps, std::size_t count)
    {
        const auto family = space->family;
        if (family == ADP::ColorSpaceParams::ICCBased) {
            for (std::size_t i = 0; i < count; ++i) {
                if (std::isfinite(comps[i])) continue;
                double low = 0;
                if (space->profile) {
                    ADP::Memory::AutoLockPtr pin(space->profile);
                    const std::vector<double>& range = space->profile->range;
                    if (range.size() == 2 * count && std::isfinite(range[2 * i])) low = range[2 * i];
                }
                comps[i] = low;
            }
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            double lo = 0, hi = 1;
            if (family == ADP::ColorSpaceParams::Indexed) {
                hi = space->hival;
            } else if (family == ADP::ColorSpaceParams::Lab) {
                if (i == 0) hi = 100;
                else lo = space->range[(i - 1) * 2], hi = space->range[(i - 1) * 2 + 1];
            }
            comps[i] = std::isfinite(comps[i]) ? std::clamp(comps[i], lo, hi) : lo;
        }
    }

    // The colour converted into the target's model, through the cache.
    std::vector<double> Convert(const ColorSpacePtr& space, std::size_t spaceId, const std::vector<double>& comps)
    {
        auto key = std::make_pair(spaceId, comps);
        if (const auto it = c.colorCache.find(key); it != c.colorCache.end()) return it->second;
        std::vector<double> out;
        if (c.plainDevice && space->family <= ADP::ColorSpaceParams::DeviceCMYK &&
            comps.size() == std::size_t(space->family == ADP::ColorSpaceParams::DeviceGray  ? 1
                                        : space->family == ADP::ColorSpaceParams::DeviceRGB ? 3
                                                                                             : 4)) {
            out = PlainDeviceColor(comps, r.colorModel);
        } else if (!c.core->GetColors().ConvertColor(space, comps, r.colorKind, out, c.x.blackGeneration,
                                              c.x.undercolorRemoval))
            CORVANE_THROW(ERR_INCONSISTENCY, kColorFn, Bast::StrToWStr(ADP::ColorSpace::FamilyName(space->family)));
        for (double& v : out) v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        ++c.conversions;
        if (c.colorCache.size() > Renderer::ContentState::kMaxCachedColors) c.colorCache.clear();
        c.colorCache.emplace(std::move(key), out);
        return out;
    }

    // A device colour (1, 3 or 4 components) in model 20, 30 or 40 by the
    // plain device formulas.
    static std::vector<double> PlainDeviceColor(const std::vector<double>& in, int model)
    {
        double rgb[3];
        if (in.size() == 1) rgb[0] = rgb[1] = rgb[2] = in[0];
        else if (in.size() == 3) rgb[0] = in[0], rgb[1] = in[1], rgb[2] = in[2];
        else {
            if (model == 40) return in;
            if (model == 20) return {1 - std::min(1.0, 0.3 * in[0] + 0.59 * in[1] + 0.11 * in[2] + in[3])};
            for (int i = 0; i < 3; ++i) rgb[i] = 1 - std::min(1.0, in[std::size_t(i)] + in[3]);
        }
        if (model == 20) return {in.size() == 1 ? in[0] : 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]};
        if (model == 30) return {rgb[0], rgb[1], rgb[2]};
        const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
        return {1 - rgb[0] - k, 1 - rgb[1] - k, 1 - rgb[2] - k, k};
    }

    // Makes space (resolved) and comps the colour of one side.
    void SetColor(bool stroke, const ColorSpacePtr& space, std::vector<double> comps)
    {
        const std::uint32_t n = GetCompNum(space);
        if (n == 0 || comps.size() != n)
            CORVANE_THROW(ERR_PDF_SYNTAX, stroke ? kStrokeColorFn : kFillColorFn,
                          Bast::ToWStr(std::uint64_t(comps.size())), Bast::ToWStr(std::uint64_t(n)));
        Clamp(space, comps);
        const std::size_t id = SpaceId(space);
        std::vector<double> device = Convert(space, id, comps);
        if (stroke) {
            c.x.strokeSpace = space, c.x.strokeSpaceId = id, c.x.strokePattern = false;
            c.x.strokeComponents = std::move(comps);
            gs().strokeColor = std::move(device);
        } else {
            c.x.fillSpace = space, c.x.fillSpaceId = id, c.x.fillPattern = false;
            c.x.fillComponents = std::move(comps);
            gs().fillColor = std::move(device);
        }
    }

    void SetSpace(bool stroke, const std::string& name)
    {
        bool pattern = false;
        ColorSpacePtr space = ResolveSpace(name, pattern, stroke ? kStrokeSpaceFn : kFillSpaceFn);
        if (pattern) {
            ColorSpacePtr base;
            if (name != "Pattern") {
                const auto map = Resources()->colorSpace;
                if (const auto it = map->entries.find(name); it != map->entries.end() && it->second)
                    base = it->second->base;
            }
            (stroke ? c.x.strokePattern : c.x.fillPattern) = true;
            (stroke ? c.x.strokePatternName : c.x.fillPatternName).clear();
            (stroke ? c.x.strokePatternBase : c.x.fillPatternBase) = base;
            return;
        }
        std::vector<double> initial;
        Colors::GetDefaultColor(space, initial);
        SetColor(stroke, space, std::move(initial));
    }

    void SetComponents(bool stroke, std::vector<double> comps, const std::string& pattern)
    {
        const char* fn = stroke ? kStrokeColorFn : kFillColorFn;
        if (stroke ? c.x.strokePattern : c.x.fillPattern) {
            // A Pattern space takes a pattern the resources hold, tiling or
            // shading; the one chosen before stays when this one fails.
            if (pattern.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
            const Renderer::ResourcesHandle& res = Resources();
            if (!res) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::StrToWStr(pattern));
            if (!FindPattern(res, pattern)) CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::StrToWStr(pattern));
            // An uncoloured pattern's colour, in its space, as the side's
            // device colour.
            const ColorSpacePtr& base = stroke ? c.x.strokePatternBase : c.x.fillPatternBase;
            if (base && !comps.empty() && comps.size() == GetCompNum(base)) {
                Clamp(base, comps);
                (stroke ? gs().strokeColor : gs().fillColor) = Convert(base, SpaceId(base), comps);
            }
            (stroke ? c.x.strokePatternName : c.x.fillPatternName) = pattern;
            (stroke ? c.x.strokePatternResources : c.x.fillPatternResources) = Resources();
            return;
        }
        // Outside a Pattern space a pattern name is of no use: the numbers
        // before it are the colour.
        const ColorSpacePtr& space = stroke ? c.x.strokeSpace : c.x.fillSpace;
        if (!space) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        if (comps.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        // A colour of another count than its space's is read in the device
        // space of that count (0.5 sc in DeviceRGB is a gray); any other
        // count is read in the space itself, as other readers draw it: the
        // numbers given in order, the missing components 0 and numbers
        // past the space's count dropped (two numbers in a space of three
        // colourants still paint).
        if (const std::uint32_t n = GetCompNum(space); comps.size() != n) {
            if (comps.size() != 1 && comps.size() != 3 && comps.size() != 4) {
                if (n == 0) CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::ToWStr(std::uint64_t(comps.size())));
                comps.resize(n, 0.0);
                return SetColor(stroke, space, std::move(comps));
            }
            const ColorSpacePtr device = PlainDeviceSpace(int(comps.size()));
            return SetColor(stroke, device, std::move(comps));
        }
        SetColor(stroke, space, std::move(comps));
    }

    // DeviceGray, DeviceRGB or DeviceCMYK itself (1, 3 or 4 components),
    // whatever default space the resources give.
    ColorSpacePtr PlainDeviceSpace(int components)
    {
        const int i = components == 1 ? 0 : components == 3 ? 1 : 2;
        ColorSpacePtr& known = c.plainSpaces[i];
        if (!known) {
            static const std::uint32_t families[3] = {ADP::ColorSpace::DeviceGray, ADP::ColorSpace::DeviceRGB,
                                                      ADP::ColorSpace::DeviceCMYK};
            known = ColorSpacePtr::Make(std::make_unique<ADP::ColorSpace>(families[i]));
        }
        return known;
    }

    void SetDevice(bool stroke, int family, std::vector<double> comps)
    {
        SetColor(stroke, DeviceSpace(family), std::move(comps));
    }

    template <class T>
    static std::vector<double> Numbers(const T& op)
    {
        return std::vector<double>(op.Values().begin(), op.Values().end());
    }

    template <class T>
    static std::vector<double> Components(const T& op)
    {
        std::vector<double> v;
        for (std::size_t i = 0; i < op.Count(); ++i) v.push_back(op.Get(i));
        return v;
    }

    // ---- graphics state

    static bool Present(const COS::Dictionary* d, const char* key) { return d && d->Get(key); }

    void ExtGState(const std::string& name) { ApplyExtGState(MapGSNameToGS(Resources(), name)); }

    // The keys a graphics state parameter dictionary gives, each on its own.
    void ApplyExtGState(const SwapablePtr<ADP::Dictionary_GraphicsStateParameter>& ext)
    {
        const ADP::Dictionary_GraphicsStateParameter& p = *ext;
        const COS::Dictionary* d = nullptr;
        // A state made in memory (an appearance built or edited before any
        // save) has no source: the keys it holds are those its write-back
        // gives, so that it draws as it will be saved.
        COS::ObjectPtr look = p.GetSource();
        if (!look) p.PeekSerialize(look);
        if (look && look->IsDictionary()) d = &look->GetDictionary();
        // Each key on its own: a bad value is a warning and the other keys apply.
        auto key = [&](const char* k, auto&& apply) {
            if (!Present(d, k)) return;
            try {
                apply();
            } catch (const Bast::Errors& e) {
                if (IsFatal(e)) throw;
                Warn(e);
            }
        };
        auto bad = [&](const char* k) { CORVANE_THROW(ERR_PDF_SYNTAX, kGsFn, Bast::StrToWStr(k)); };
        key("LW", [&] {
            if (!std::isfinite(p.lineWidth) || p.lineWidth < 0) bad("LW");
            gs().lineWidth = p.lineWidth;
        });
        key("LC", [&] {
            if (p.lineCap < 0 || p.lineCap > 2) bad("LC");
            gs().lineCap = p.lineCap;
        });
        key("LJ", [&] {
            if (p.lineJoin < 0 || p.lineJoin > 2) bad("LJ");
            gs().lineJoin = p.lineJoin;
        });
        key("ML", [&] {
            if (!std::isfinite(p.miterLimit)) bad("ML");
            gs().miterLimit = p.miterLimit;
        });
        key("D", [&] {
            if (!p.dash) bad("D");
            gs().dashArray = p.dash->dashes;
            gs().dashPhase = p.dash->phase;
        });
        key("RI", [&] {
            static const char* const names[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                                "Perceptual"};
            for (int i = 0; i < 4; ++i)
                if (p.intent == names[i]) return void(c.x.intent = i);
            bad("RI");
        });
        key("OP", [&] { c.x.overprintStroke = c.x.overprintFill = p.overprintStroke; });
        key("op", [&] { c.x.overprintFill = p.overprintFill; });
        key("OPM", [&] {
            if (p.overprintMode < 0 || p.overprintMode > 1) bad("OPM");
            c.x.overprintMode = p.overprintMode;
        });
        auto function = [&](const char* k2, const ADP::OneOf<ADP::Function, ADP::NameForm>& v2, const char* k1,
                             const FunctionPtr& f1, FunctionPtr& target) {
            FunctionPtr next = target;
            const FunctionPtr f2 = v2.Get<ADP::Function>();
            const std::string* name2 = v2.Get<ADP::NameForm>();
            if (Present(d, k2) && f2) next = f2;
            else if (Present(d, k2) && name2 && !name2->empty()) {
                if (*name2 != "Default") CORVANE_THROW(ERR_PDF_SYNTAX, kGsFn, Bast::StrToWStr(*name2));
                next = {};
            } else if (Present(d, k1) && f1) next = f1;
            else return;
            if (!(next == target)) c.colorCache.clear();
            target = next;
        };
        if (Present(d, "BG2") || Present(d, "BG")) {
            key(Present(d, "BG2") ? "BG2" : "BG",
                [&] { function("BG2", p.bg2, "BG", p.bg, c.x.blackGeneration); });
        }
        if (Present(d, "UCR2") || Present(d, "UCR")) {
            key(Present(d, "UCR2") ? "UCR2" : "UCR",
                [&] { function("UCR2", p.ucr2, "UCR", p.ucr, c.x.undercolorRemoval); });
        }
        key("BM", [&] {
            static const std::pair<const char*, int> modes[] = {
                {"Normal", 1},      {"Compatible", 1},  {"Multiply", 14},   {"Screen", 15},
                {"Overlay", 16},    {"Darken", 17},     {"Lighten", 18},    {"ColorDodge", 19},
                {"ColorBurn", 20},  {"HardLight", 21},  {"SoftLight", 22},  {"Difference", 23},
                {"Exclusion", 24},  {"Hue", 25},        {"Saturation", 26}, {"Color", 27},
                {"Luminosity", 28}};
            std::vector<std::string> given;
            const COS::ObjectPtr v = d->Get("BM");
            if (v->IsName()) given.push_back(v->Text());
            else if (v->IsArray())
                for (std::size_t i = 0; i < v->GetArray().Count(); ++i)
                    if (const auto e = v->GetArray().Get(i); e->IsName()) given.push_back(e->Text());
            // The first mode of an array that is known.
            c.x.blendMode = 1;
            const auto known = [&](const std::string& name) {
                for (const auto& [mode, number] : modes)
                    if (name == mode) {
                        c.x.blendMode = number;
                        return true;
                    }
                return false;
            };
            for (const std::string& name : given)
                if (known(name)) break;
        });
        key("CA", [&] {
            if (!std::isfinite(p.strokeAlpha)) bad("CA");
            gs().strokeAlpha = std::clamp(p.strokeAlpha, 0.0, 1.0);
        });
        key("ca", [&] {
            if (!std::isfinite(p.fillAlpha)) bad("ca");
            gs().fillAlpha = std::clamp(p.fillAlpha, 0.0, 1.0);
        });
        key("Font", [&] { SetFontOfState(d->Get("Font")); });
        key("SMask", [&] { LoadSoftMask(p.sMask.Get<ADP::Dictionary_SoftMask>()); });
    }

    // ---- paths

    void CurrentPoint(double& x, double& y)
    {
        x = y = 0;
        if (r.path.total_vertices() == 0) return;
        r.path.last_vertex(&x, &y);
    }

    void Curve(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        for (double v : {x1, y1, x2, y2, x3, y3})
            if (!std::isfinite(v)) return;
        double x0, y0;
        CurrentPoint(x0, y0);
        // Flattened at the scale the curve is shown at, so curves under a
        // scaling cm stay round.
        const double scale = gs().ctm.scale();
        const double approximation = std::clamp(std::isfinite(scale) ? scale : 1.0, 1e-3, 1e4) * 1.5;
        const bool nested = !c.drawing.empty();
        Renderer::ContentState::CurveKey key{{x0, y0, x1, y1, x2, y2, x3, y3, approximation}};
        if (nested) {
            const auto found = c.flattenedCurves.find(key);
            if (found != c.flattenedCurves.end()) {
                const double* v = c.flattenedPoints.data() + found->second.first;
                for (std::uint32_t k = 0; k < found->second.second; ++k) r.path.line_to(v[2 * k], v[2 * k + 1]);
                return;
            }
        }
        agg::curve4_div curve;
        curve.approximation_scale(approximation);
        curve.angle_tolerance(0.4363323129985824);
        curve.cusp_limit(0);
        curve.init(x0, y0, x1, y1, x2, y2, x3, y3);
        curve.rewind(0);
        const std::size_t start = c.flattenedPoints.size();
        double x, y;
        bool first = true;
        for (unsigned cmd; !agg::is_stop(cmd = curve.vertex(&x, &y));) {
            if (first) {
                first = false;
                continue;
            }
            r.path.line_to(x, y);
            if (nested) {
                c.flattenedPoints.push_back(x);
                c.flattenedPoints.push_back(y);
            }
        }
        if (!nested) return;
        const std::size_t end = c.flattenedPoints.size();
        if (c.flattenedCurves.size() >= Renderer::ContentState::kMaxFlattenedCurves ||
            end > Renderer::ContentState::kMaxFlattenedCoordinates) {
            c.flattenedCurves.clear();
            c.flattenedPoints.clear();
            return;
        }
        c.flattenedCurves.emplace(key, std::make_pair(static_cast<std::uint32_t>(start),
                                                      static_cast<std::uint32_t>((end - start) / 2)));
    }

    void BeginPath()
    {
        if (!c.pathOpen) {
            r.path.remove_all();
            c.pathOpen = true;
        }
    }

    // The end of every painting operator: the pending clip, then a new path.
    void EndPath(bool paint)
    {
        if (c.clipPending && paint && c.options->applyClipping) r.IntersectClip(r.path, c.clipEvenOdd);
        r.path.remove_all();
        c.pathOpen = c.clipPending = false;
    }

    void PaintPath(std::int32_t code, bool paint)
    {
        if (c.clipWaiting) {
            c.clipWaiting = false;
            if (c.pathOpen) c.clipPending = true;
        }
        if (!c.pathOpen && !c.clipPending) return;
        const bool close = code == Code::s || code == Code::b || code == Code::b_star;
        if (close) r.path.close_polygon();
        if (paint && code != Code::n && c.hiddenMarks == 0) PaintCurrentPath(code);
        EndPath(paint);
    }

    // Paints the current path as the painting operator code does (S, s, f,
    // f*, B, B*, b, b*): the sides whose colour is a pattern through their
    // pattern, under the blend mode over the path's box. Glyph outlines are
    // painted here too.
    void PaintCurrentPath(std::int32_t code)
    {
        const std::array<double, 4> box = PathBox(code != Code::f && code != Code::f_star);
        if (c.x.fillPattern || c.x.strokePattern) {
            const bool fill = code != Code::S && code != Code::s;
            const bool stroke = code == Code::S || code == Code::s || code == Code::B || code == Code::B_star ||
                                code == Code::b || code == Code::b_star;
            const bool nonZero = code != Code::f_star && code != Code::B_star && code != Code::b_star;
            return Blended([&] { r.StrokeAndFillWithPattern(*c.options, fill, stroke, nonZero); }, &box);
        }
        Blended([&] {
            switch (code) {
            case Code::S:
            case Code::s: r.StrokePath(*c.options); break;
            case Code::f: r.FillPath(*c.options, true); break;
            case Code::f_star: r.FillPath(*c.options, false); break;
            case Code::B:
            case Code::b: r.StrokeAndFillPath(*c.options, true); break;
            case Code::B_star:
            case Code::b_star: r.StrokeAndFillPath(*c.options, false); break;
            default: break;
            }
        }, &box);
    }

    // ---- text (RendererText.cpp)

    void SetFont(const ADP::Content::Operator_Tf& tf);
    // The gs Font entry: a font reference and a size.
    void SetFontOfState(const COS::ObjectPtr& entry);

    void MoveLine(double tx, double ty)
    {
        c.lineMatrix.premultiply(agg::trans_affine_translation(tx, ty));
        c.textMatrix = c.lineMatrix;
    }

    void ShowString(Helpers::BasicFont& font, const std::string& bytes, bool paint);
    void ShowType3String(Helpers::BasicFont& font, const std::string& bytes, bool paint);
    void RunGlyphProcedure(Helpers::BasicFont& font, std::string_view code, const agg::trans_affine& glyphMatrix,
                           const Renderer::ResourcesHandle& resources);
    // FreeType's coverage of a glyph at size26 (26.6 pixels per em) and
    // for the rendering; null when FreeType cannot render it.
    // phase: the origin's offset from whole pixels in quarters (x times 4
    // plus y), along the bitmap's own axes.
    const GlyphBitmap* GlyphBitmapOf(FreeType::Face& face, int size26, unsigned gid, int phase);
    void DrawGlyphBitmap(const GlyphBitmap& bitmap, const agg::trans_affine& glyphMatrix);
    void ShowText(const ADP::Content::Operator_TJ& tj, bool paint);
    void EndText();

    // ---- XObjects and inline images (RendererImages.cpp)

    // Decoded stream data; data that fail part-way keep what decoded before
    // the damage (in holder), with a warning.
    std::string_view StreamData(const ADP::StreamBase& stream, std::string& holder);
    // DeviceGray, DeviceRGB and DeviceCMYK as the resources define them.
    ColorSpacePtr DefaultSpace(const ColorSpacePtr& space);
    void DoXObject(const std::string& name, bool paint);
    void InlineImage(const ADP::Content::Operator_BI_ID_EI& op, bool paint);
    // An image XObject: its colour space settled, reduced where it is far
    // larger than its footprint, with its SMask, Mask or colour key (or the
    // graphics state's soft mask) as its mask.
    void PrepareAndRenderImage(const SwapablePtr<ADP::Stream_XObject_Image>& image);
    void DrawFormXObject(const SwapablePtr<ADP::Stream_XObject_Form>& form, const std::string& name);
    // The form's content inside a state of its own, into the group's raster
    // when group is given (grouped tells whether it became the target).
    void DrawFormContent(const ADP::Stream_XObject_Form& form, const std::shared_ptr<Content>& content,
                         const std::string& name, const std::array<double, 6>& matrix,
                         const std::array<double, 4>* box, GroupTarget* group, bool& grouped,
                         bool fromBackdrop = false);
    void DrawStencil(const ImagePixelFormat& rows, bool oneBitPaints);
    // Reduces, converts and draws samples; key names the image object for
    // the converted-pixel slot (null: not kept), with the reduction its
    // samples were decoded at; owner, when given, holds the samples.
    void DrawSamples(const ImagePixelFormat& rows, const ColorSpacePtr& space, const std::vector<double>& decode,
                     bool raw, const MaskSource* mask, const void* key, std::uint32_t reduction = 1,
                     std::shared_ptr<const std::string> owner = {});

    // ---- transparency (RendererGroups.cpp)

    // Makes the graphics state's soft mask the one the dictionary draws
    // (empty: none) and the target's coverage mask with it.
    void LoadSoftMask(const SwapablePtr<ADP::Dictionary_SoftMask>& mask);
    // Writes the state's soft mask (or all 255) into the coverage mask.
    void ApplySoftMask();
    // Draws into a raster of its own over the device box (whole pixels)
    // until EndGroup; false (drawing goes on to the target) when the box is
    // empty or the raster would pass the caps, with a warning for the caps.
    // space (optional): the group's colour space; its best device kind, when
    // of another model, becomes the drawing kind until EndGroup.
    bool BeginGroup(GroupTarget& group, const double* box, const ColorSpacePtr& space = {});
    void EndGroup(GroupTarget& group);
    // Blends the group onto the target with the mode and the fill alpha,
    // through the target's coverage (soft) mask.
    void CompositeGroup(GroupTarget& group, int mode, double alpha);
    // Narrows the group's box to the pixels it painted (alpha not 0); false
    // when it painted none.
    bool ShrinkToPainted(GroupTarget& group);
    // Copies the backdrop under the group's box into the group's raster (a
    // non-isolated group); false (nothing done) for a group of another
    // colour model.
    bool StartFromBackdrop(GroupTarget& group);
    // The resources (their forms' and patterns' too) name a graphics state
    // with a blend mode: the page then draws as a group over a transparent
    // backdrop, composited onto the paper at the end.
    // The store is looked at as the file has it where nothing has changed
    // in memory: typed objects of every image, font and form the resources
    // name are then not made for the question.
    static bool UsesBlendModes(ADP::Document& store, const Renderer::ResourcesHandle& resources);
    // The device box of a user-space rectangle under the CTM, cut to the
    // render area and the clip path's box.
    void DeviceBox(const std::array<double, 4>& user, double* box);
    // Cuts a device box to the render area and the clip path's box, then
    // rounds it outwards to whole pixels.
    void ClipBox(double* box);
    // Paints through a group of its own when the blend mode is not Normal,
    // over the device box of user (a user-space box; null: the clip's).
    void Blended(const std::function<void()>& paint, const std::array<double, 4>* user = nullptr);
    // Paints into the knockout group being drawn (Blended's part there).
    void KnockedOut(const std::function<void()>& paint, double* box);
    // The user-space box of the current path, widened by what a stroke
    // reaches.
    std::array<double, 4> PathBox(bool stroke)
    {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        agg::bounding_rect_single(r.path, 0, &x1, &y1, &x2, &y2);
        const double w = stroke ? std::fabs(gs().lineWidth) * std::max(2.0, gs().miterLimit) + 1 : 0;
        if (!std::isfinite(w)) return {-1e30, -1e30, 1e30, 1e30};
        return {x1 - w, y1 - w, x2 + w, y2 + w};
    }

    // ---- patterns (RendererPatterns.cpp)

    // The pattern res names: its tiling pattern, else its shading pattern;
    // neither when res has no pattern of that name.
    struct NamedPattern {
        SwapablePtr<ADP::Stream_Pattern_Type1> tiling;
        SwapablePtr<ADP::Dictionary_Pattern_Type2> shading;
        explicit operator bool() const { return tiling || shading; }
    };
    static NamedPattern FindPattern(const Renderer::ResourcesHandle& res, const std::string& name);
    // Paints the pattern of one side over the area (user space, or device
    // space when deviceSpace is set; the rule).
    void PaintPatternArea(bool stroke, const agg::path_storage& area, bool nonZero, bool deviceSpace = false);
    // A tiling pattern's cell run once per step over the clip.
    void DrawPatternType1(const SwapablePtr<ADP::Stream_Pattern_Type1>& pattern);
    // A shading pattern over the clip: its matrix on the base matrix, the
    // alpha of the side, under the pattern's own graphics state (ExtGState).
    void PaintShadingPattern(const SwapablePtr<ADP::Dictionary_Pattern_Type2>& pattern, bool stroke);

    // ---- smooth shadings (RendererShadings.cpp)

    // sh: the named shading over the clip, through the blend mode.
    void PaintShadingOperator(const std::string& name);
    // Paints the shading over the clip (cut to its BBox) under the CTM,
    // weighed by alpha; the resources' default spaces stand for device
    // spaces when useDefaultColorSpaces.
    void DrawShading(const ADP::Shading& shading, bool useDefaultColorSpaces, double alpha);
    // Cuts the clip at the ends of an axial or radial shading that do not
    // extend, where the geometry allows, and marks them extended.
    void ClipGradientEnds(const ADP::Shading& shading, const agg::trans_affine& inverse, bool* extend);

    // ---- optional content

    bool ContentVisible(const COS::ObjectPtr& oc)
    {
        if (!oc) return true;
        if (!c.optionalContent) c.optionalContent = std::make_unique<OptionalContentView>(c.core);
        return c.optionalContent->IsVisible(oc);
    }

    // The OC entry of a typed object's dictionary (a stream's too).
    template <class Handle>
    bool ObjectVisible(const Handle& handle)
    {
        if (!handle) return true;
        ADP::Memory::AutoLockPtr pin(handle);
        const COS::ObjectPtr& src = handle->GetSource();
        if (!src || !(src->IsDictionary() || src->IsStream())) return true;
        return ContentVisible(src->GetDictionary().Get("OC"));
    }

    void BeginMarked(const ADP::Content::Operator_BDC* bdc)
    {
        bool hide = false;
        if (bdc && bdc->tag == "OC" && !bdc->listName.empty()) {
            const Renderer::ResourcesHandle& res = Resources();
            ADP::Memory::AutoLockPtr pin(res);
            if (res && res->properties) {
                const auto& map = *res->properties;
                if (const auto it = map.entries1.find(bdc->listName); it != map.entries1.end() && it->second)
                    hide = !(it->second.IsIndirect() ? ContentVisible(COS::NewObject(it->second.GetObjID())) : true);
                else if (const auto jt = map.entries2.find(bdc->listName); jt != map.entries2.end() && jt->second)
                    hide = !(jt->second.IsIndirect() ? ContentVisible(COS::NewObject(jt->second.GetObjID()))
                                                     : ObjectVisible(jt->second));
            }
        } else if (bdc && bdc->tag == "OC" && bdc->properties.Count() > 0) {
            // A membership dictionary (or group) written in place.
            const COS::ObjectPtr inlineList = COS::NewDictionary();
            inlineList->GetDictionary() = bdc->properties;
            hide = !ContentVisible(inlineList);
        }
        c.marked.push_back(hide);
        if (hide) ++c.hiddenMarks;
    }

    void EndMarked()
    {
        if (c.marked.empty()) return;
        if (c.marked.back()) --c.hiddenMarks;
        c.marked.pop_back();
    }

    // ---- the loop

    // Hands the operator to its handler (Renderer::ProcessOperator_X) where
    // its place allows it; the few operators without a handler of their own
    // are done here.
    void Dispatch(const ADP::Content::Operator& op, bool shown)
    {
        const std::int32_t code = op.GetType();
        // Painting inside hidden optional content is skipped (paths still
        // end, and clip, in PaintPath).
        const bool paint = shown && c.hiddenMarks == 0;
        const bool stateLocked = c.pathOpen || c.clipPending;
        // Colour operators between W and its painting operator, and inside
        // a glyph that takes its colour from the text, change nothing.
        const bool colorLocked = r.uncoloredGlyph || c.clipPending;
        switch (code) {
        case Code::q:
            if (stateLocked) break;
            if (c.stack.size() >= Renderer::ContentState::kMaxSavedStates) {
                ++c.refusedSaves;
                if (!c.savesRefused) {
                    c.savesRefused = true;
                    Warn(Bast::Errors(ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), kProcessFn, __LINE__,
                                      L"saved graphics states"));
                }
            } else {
                r.ProcessOperator_q();
            }
            break;
        case Code::Q:
            if (stateLocked) break;
            if (c.refusedSaves > 0) --c.refusedSaves;
            else r.ProcessOperator_Q();
            break;
        case Code::cm:
            if (!stateLocked) {
                const auto& v = As<ADP::Content::Operator_cm>(op).Values();
                r.ProcessOperator_cm(agg::trans_affine(v[0], v[1], v[2], v[3], v[4], v[5]));
            }
            break;
        case Code::w:
            if (!stateLocked) gs().lineWidth = As<ADP::Content::Operator_w>(op).Get(0);
            break;
        case Code::J:
            if (!stateLocked) gs().lineCap = As<ADP::Content::Operator_J>(op).Get();
            break;
        case Code::j:
            if (!stateLocked) gs().lineJoin = As<ADP::Content::Operator_j>(op).Get();
            break;
        case Code::M:
            if (!stateLocked) gs().miterLimit = As<ADP::Content::Operator_M>(op).Get(0);
            break;
        case Code::d:
            if (!stateLocked) {
                const auto& d = As<ADP::Content::Operator_d>(op);
                gs().dashArray = d.GetDashes();
                gs().dashPhase = d.GetPhase();
            }
            break;
        case Code::ri:
            if (!stateLocked) c.x.intent = As<ADP::Content::Operator_ri>(op).Get();
            break;
        case Code::i:
            if (!stateLocked) c.x.flatness = As<ADP::Content::Operator_i>(op).Get(0);
            break;
        case Code::gs:
            if (!stateLocked) r.ProcessOperator_gs(op);
            break;
        case Code::m:
            if (!c.clipPending) r.ProcessOperator_m(op);
            break;
        case Code::l:
            if (c.pathOpen) r.ProcessOperator_l(op);
            break;
        case Code::c:
            if (c.pathOpen) {
                const auto& v = As<ADP::Content::Operator_c>(op).Values();
                Curve(v[0], v[1], v[2], v[3], v[4], v[5]);
            }
            break;
        case Code::v:
            if (c.pathOpen) {
                const auto& v = As<ADP::Content::Operator_v>(op).Values();
                double x0, y0;
                CurrentPoint(x0, y0);
                Curve(x0, y0, v[0], v[1], v[2], v[3]);
            }
            break;
        case Code::y:
            if (c.pathOpen) {
                const auto& v = As<ADP::Content::Operator_y>(op).Values();
                Curve(v[0], v[1], v[2], v[3], v[2], v[3]);
            }
            break;
        case Code::h:
            if (c.pathOpen) r.path.close_polygon();
            break;
        case Code::re:
            if (!c.clipPending) r.ProcessOperator_re(op);
            break;
        // The painting operators end the path whatever its state (PaintPath).
        case Code::S: r.ProcessOperator_S(shown, false); break;
        case Code::s: r.ProcessOperator_S(shown, true); break;
        case Code::f: r.ProcessOperator_f(shown, true); break;
        case Code::f_star: r.ProcessOperator_f(shown, false); break;
        case Code::B: r.ProcessOperator_B(shown, true, false); break;
        case Code::B_star: r.ProcessOperator_B(shown, false, false); break;
        case Code::b: r.ProcessOperator_B(shown, true, true); break;
        case Code::b_star: r.ProcessOperator_B(shown, false, true); break;
        case Code::n: r.ProcessOperator_n(shown); break;
        case Code::W:
        case Code::W_star:
            if (c.pathOpen) {
                c.clipPending = true;
                c.clipEvenOdd = code == Code::W_star;
                c.pathOpen = false;
            } else if (!c.clipPending) {
                c.clipWaiting = true;
                c.clipEvenOdd = code == Code::W_star;
            }
            break;
        // Text objects and the text state work while a path is being built or
        // a clip waits for its painting operator (BT after m, re or W, as some
        // writers put it); other readers draw that text, and the path stays
        // for the operator that paints it (ShowText).
        case Code::BT:
            if (!c.inText) {
                c.inText = true;
                c.textMatrix.reset();
                c.lineMatrix.reset();
                r.textClip.remove_all();
                c.textClipUsed = false;
            }
            break;
        case Code::ET:
            if (c.inText) {
                c.inText = false;
                EndText();
            }
            break;
        case Code::Tc:
            c.x.charSpacing = As<ADP::Content::Operator_Tc>(op).Get(0);
            break;
        case Code::Tw:
            c.x.wordSpacing = As<ADP::Content::Operator_Tw>(op).Get(0);
            break;
        case Code::Tz:
            c.x.horizontalScaling = As<ADP::Content::Operator_Tz>(op).Get(0);
            break;
        case Code::TL:
            c.x.leading = As<ADP::Content::Operator_TL>(op).Get(0);
            break;
        case Code::Tr:
            c.x.textMode = As<ADP::Content::Operator_Tr>(op).Get();
            break;
        case Code::Ts:
            c.x.rise = As<ADP::Content::Operator_Ts>(op).Get(0);
            break;
        case Code::Tf: r.ProcessOperator_Tf(op); break;
        // Text positioned and shown outside BT and ET takes the text matrices
        // as they stand (identity before the first BT), as other readers draw it.
        case Code::Td: r.ProcessOperator_Td(op); break;
        case Code::Tm: r.ProcessOperator_Tm(op); break;
        case Code::T_star: r.ProcessOperator_T_star(); break;
        case Code::TJ: r.ProcessOperator_TJ(op, paint); break;
        case Code::CS:
            if (!colorLocked) r.ProcessOperator_CS(op);
            break;
        case Code::cs:
            if (!colorLocked) r.ProcessOperator_cs(op);
            break;
        case Code::SC:
            if (!colorLocked) r.ProcessOperator_SC(op);
            break;
        case Code::sc:
            if (!colorLocked) r.ProcessOperator_sc(op);
            break;
        case Code::SCN:
            if (!colorLocked) {
                const auto& o = As<ADP::Content::Operator_SCN>(op);
                r.ProcessOperator_SC_Common(o.Components(), o.pattern);
            }
            break;
        case Code::scn:
            if (!colorLocked) {
                const auto& o = As<ADP::Content::Operator_scn>(op);
                r.ProcessOperator_sc_Common(o.Components(), o.pattern);
            }
            break;
        case Code::G:
            if (!colorLocked) r.ProcessOperator_G(op);
            break;
        case Code::g:
            if (!colorLocked) r.ProcessOperator_g(op);
            break;
        case Code::RG:
            if (!colorLocked) r.ProcessOperator_RG(op);
            break;
        case Code::rg:
            if (!colorLocked) r.ProcessOperator_rg(op);
            break;
        case Code::K:
            if (!colorLocked) r.ProcessOperator_K(op);
            break;
        case Code::k:
            if (!colorLocked) r.ProcessOperator_k(op);
            break;
        case Code::sh:
            if (!c.pathOpen && !c.clipPending) r.ProcessOperator_sh(op, paint);
            break;
        case Code::BI_ID_EI: r.ProcessOperator_BI_ID_EI(op, paint); break;
        case Code::Do: r.ProcessOperator_Do(op, paint); break;
        case Code::BMC: BeginMarked(nullptr); break;
        case Code::BDC: BeginMarked(&As<ADP::Content::Operator_BDC>(op)); break;
        case Code::EMC: EndMarked(); break;
        default: break;  // text showing, compatibility
        }
    }

    void Process(const ADP::Content::Operators& operators, Renderer::Monitor* monitor, Bast::ProgressMonitor* progress)
    {
        const Renderer::RenderOptions& options = *c.options;
        // The list's monitor is the one forms drawn from it report to; the
        // list that called this one gets its own back when this one ends.
        struct Monitoring {
            Renderer::Monitor*& current;
            Renderer::Monitor* const outer;
            ~Monitoring() { current = outer; }
        } monitoring{c.monitor, c.monitor};
        c.monitor = monitor;
        Bast::ProgressReporter reporter(progress, 0, std::int64_t(operators.size()));
        std::int64_t n = 0;
        for (const auto& ptr : operators) {
            if (!Afford()) break;
            try {
                if (!ptr) CORVANE_THROW(ERR_INCONSISTENCY, kProcessFn);
                const std::int32_t code = ptr->GetType();
                const bool skip = (!options.drawText && IsTextCode(code)) ||
                                  (!options.drawImages && code == Code::BI_ID_EI) ||
                                  (!options.drawPaths && IsPathCode(code));
                if (!skip) {
                    const bool paint = monitor ? monitor->OnOperator(*ptr) : true;
                    Dispatch(*ptr, paint);
                }
            } catch (const Bast::Errors& e) {
                if (IsFatal(e)) throw;
                Warn(e);
            }
            ++n;
            if (n % 100 == 0) {
                reporter.SetProgress(n);
                if (!progress && c.progress && c.progress->IsAborted()) CORVANE_THROW(Bast::aborted, kProcessFn);
            }
        }
        reporter.SetProgress(n);
    }
};

}  // namespace Corvane::Varn::DAL::Rendering
