#pragma once
// One page of an open document: a light handle over the page dictionary
// that reads it again on every call (boxes, rotation and the user unit,
// inherited through the page tree where PDF says so). It holds the
// document core, so the document stays open while the page lives; use and
// release it under the document lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "bast/Geometry.h"
#include "varn/adp/PageTree.h"
#include "varn/dal/FormFields.h"

namespace Corvane::Bast {
class ProgressMonitor;
}

namespace Corvane::Varn::DAL {

class Core;
class ContentEditor;
class Action;
class Annotation;
class Caret;
class Destination;
class FileAttachment;
class Font;
class FormField;
struct FormFieldPair;
class FreeText;
class Highlight;
class Image;
class Link;
class RotationAngle;
class Squiggly;
class Stamp;
class StickyNote;
class StrikeOut;
class Underline;
class Watermark;

using PageRect = Bast::Rect<UserSpace>;
using PageRotation = Bast::RightAngles<Bast::RightAnglesDegsCS>;
using FitMatrix = Bast::SimpleMatrix<ContentSpace, ContentSpace>;

class Page {
public:
    using PageHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Page>;

    // A null core or an empty page raises ERR_WRONG_PARAM.
    Page(std::shared_ptr<Core> core, PageHandle page);
    virtual ~Page();

    // The same page dictionary.
    bool operator==(const Page& other) const;
    bool operator!=(const Page& other) const { return !(*this == other); }

    // 1-based; a page no longer in the document's page list raises
    // ERR_INCONSISTENCY (object and generation numbers as data).
    std::uint32_t GetPageNo() const;
    // The page's own UserUnit (not inherited), 1 when absent.
    double GetUserUnit() const;
    // The media box in force, corners ordered; [0 0 612 792] when none.
    PageRect GetMediaBox() const;
    // The crop box in force, corners ordered (not clipped to the media
    // box); the media box when none.
    PageRect GetCropBox() const;
    // The part of the page a reader shows: the crop box clipped to the media
    // box, the media box when the two do not overlap.
    PageRect GetShownBox() const;
    // That clipping of two boxes with ordered corners.
    static PageRect ShownBoxOf(const PageRect& crop, const PageRect& media);
    // The Rotate in force, clockwise; a value that is no multiple of 90
    // counts as the nearest one (the file's entry stays as it is).
    PageRotation GetRotation() const;
    // GetCropBox, GetUserUnit and GetRotation, asked in that order, with the
    // page's entries read once for the three (the values and the first
    // error are those of the three calls).
    struct Geometry {
        PageRect cropBox;
        PageRect shownBox;  // the crop box clipped to the media box (GetShownBox)
        double userUnit = 1;
        PageRotation rotation;
    };
    Geometry GetGeometry() const;

    // What a rendering stepped over: the first records and how many.
    struct RenderWarnings {
        Bast::Errors records;
        std::size_t count = 0;
    };

    // Draws the page content into a raster: a renderer over buffer (width x
    // height pixels of the colour kind, background, flag: with alpha,
    // stride) showing pageBox, drawing area turned by rotation, with the
    // device clip rounded by mode (1 in, 2 out, 3 nearest). options points
    // to a Rendering::Renderer::RenderOptions (null: the defaults); monitor
    // to a Rendering::Renderer::Monitor or null. value is kept for the
    // callers that pass it and not read. The operators the renderer skipped
    // go to warnings when given. progress (null: none) is asked every 100
    // operators, in forms, patterns and glyph procedures too, whether the
    // drawing is cancelled (Bast::aborted then ends it). Renderer errors
    // pass through.
    void Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                const std::vector<double>& background, bool flag, std::int64_t stride, const PageRect& pageBox,
                const PageRect& area, PageRotation rotation, std::int32_t mode, const void* options,
                std::int32_t value, void* monitor, RenderWarnings* warnings = nullptr,
                Bast::ProgressMonitor* progress = nullptr) const;

    // A new editor over the page's content (created once and cached by the core).
    std::shared_ptr<ContentEditor> GetContentEditor() const;

    // The quadrilaterals of the text under r (page user space, not empty,
    // else ERR_WRONG_PARAM), four points each in the text's own order: start
    // and end of the baseline, end and start of the top edge. Glyphs (text
    // blocks) or text tokens overlapping r, as the core's text-block mode
    // says, joined per text direction where they share a line; r itself when
    // nothing is found or useText is false. extents: the font box's bottom
    // and top (text space, size 1) per quadrilateral of text. The second
    // form adds the boxes of the images under r, unjoined. A token or block
    // that cannot be measured is passed over.
    using QuadPoint = Bast::Point<UserSpace>;
    using QuadExtent = std::pair<double, double>;
    void GetAnnotQuadPoints(const PageRect& r, bool useText, std::vector<QuadPoint>& points,
                            std::vector<QuadExtent>& extents) const;
    void GetAnnotQuadPoints(const PageRect& r, bool useText, std::vector<QuadPoint>& points) const;

    // ---- annotations
    using AnnotHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Annotation>;

    // The top-level annotations (not replies, not popups of markup
    // annotations) in Annots order, each once, in the class of its subtype;
    // one no class takes (PrinterMark, TrapNet, 3D, an unknown subtype) as a
    // plain Annotation. An entry that cannot be read is left out and, when
    // problems is given, its error added there.
    std::vector<std::shared_ptr<Annotation>> GetRootAnnotations(Bast::Errors* problems = nullptr) const;
    // A new empty annotation dictionary of the page: P set, registered,
    // appended to Annots.
    AnnotHandle NewAnnotDictionary() const;

    // New top-level annotations. Every one checks its rectangle (not empty,
    // finite) and its own arguments, then the name (unique on the page; an
    // empty one is generated), before anything changes (ERR_WRONG_PARAM, the
    // name as data for a taken one). One that fails later is taken out of
    // Annots and the store again. useText: the quadrilaterals of the text
    // under rect (the rectangle itself over no text).
    std::shared_ptr<StickyNote> AddRootStickyNote(const PageRect& rect, const std::wstring& name) const;
    std::shared_ptr<Link> AddRootLink(const PageRect& rect, bool useText, const std::shared_ptr<Action>& action,
                                      const std::shared_ptr<Destination>& destination,
                                      const std::wstring& name) const;
    std::shared_ptr<Highlight> AddRootHighlight(const PageRect& rect, bool useText, const std::wstring& name) const;
    std::shared_ptr<Underline> AddRootUnderline(const PageRect& rect, bool useText, const std::wstring& name) const;
    std::shared_ptr<Squiggly> AddRootSquiggly(const PageRect& rect, bool useText, const std::wstring& name) const;
    std::shared_ptr<StrikeOut> AddRootStrikeOut(const PageRect& rect, bool useText, const std::wstring& name) const;
    // ERR_WRONG_PARAM also for an empty path.
    std::shared_ptr<FileAttachment> AddRootFileAttachment(const PageRect& rect, const std::wstring& path,
                                                          const std::wstring& description,
                                                          const std::wstring& name) const;
    // DA "1 0 0 rg /Helv 7.92 Tf".
    std::shared_ptr<FreeText> AddRootFreeText(const PageRect& rect, const std::wstring& name) const;
    // icon: the stamp's name ("Approved", ...).
    std::shared_ptr<Stamp> AddRootStamp(const PageRect& rect, const std::string& icon, const std::wstring& name) const;
    // symbol 1: the paragraph symbol; 0 none.
    std::shared_ptr<Caret> AddRootCaret(const PageRect& rect, std::int32_t symbol, const std::wstring& name) const;
    std::shared_ptr<Watermark> AddRootWatermark(const PageRect& rect, const std::shared_ptr<Image>& image, double width,
                                                double height, const RotationAngle& angle,
                                                const std::wstring& name) const;
    // red, green, blue: the text's colour; alignment 0 left, 1 centre, 2 right.
    std::shared_ptr<Watermark> AddRootWatermark(const PageRect& rect, const std::wstring& text,
                                                const std::shared_ptr<Font>& font, double fontSize, std::uint8_t red,
                                                std::uint8_t green, std::uint8_t blue, std::int32_t alignment,
                                                double lineSpacing, const RotationAngle& angle,
                                                const std::wstring& name) const;

    // ---- form fields: the field widgets of Annots in array order, each
    // paired with the terminal field it shows (PageFormFields.h has the
    // rules; these are the same calls on this page).
    int GetFormFieldsNum() const;
    // ERR_OBJECT_NOT_FOUND without an interactive form, ERR_OUT_OF_RANGE
    // (the index) for an index not below GetFormFieldsNum.
    std::shared_ptr<FormField> GetFormField(int index) const;
    std::vector<std::shared_ptr<FormField>> EnumerateFormFields() const;
    void EnumTerminalFormFields(std::vector<FormFieldPair>& out) const;
    void GetWidgetFieldDicts(std::vector<FieldHandle>& out) const;

    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }
    const PageHandle& GetHandle() const noexcept { return page; }

private:
    void RequirePage(const char* function) const;

    std::shared_ptr<Core> core;
    PageHandle page;
};

// One page's Page::GetGeometry: its answer, or the errors it raised.
struct PageGeometryRead {
    Page::Geometry geometry;
    Bast::Errors errors;  // empty when geometry is the answer
};
// Page::GetGeometry of each page, in order, as if asked of each in turn. A
// plain unchanged page of the file is read from its dictionary's entries
// alone, its typed boxes not built, and what its parent hands down is
// found once for the pages that share it; anything else (and any error on
// the way) is read by GetGeometry itself.
std::vector<PageGeometryRead> ReadPageGeometries(const std::vector<ADP::Memory::SwapablePtr<ADP::Dictionary_Page>>& pages);

// A plain page's boxes and Rotate as found, own or else inherited, before
// GetGeometry combines them: the media box (Letter where no node gives one),
// the crop box and the Rotate value where the page or a node gives them.
struct PagePlainSizes {
    PageRect media;
    std::optional<PageRect> crop;
    std::optional<std::int64_t> rotate;
};
// PagePlainSizes of each page that ReadPageGeometries reads from its
// entries alone (its UserUnit is then 1), in order; empty for every other
// page, which is to be read through its typed dictionary.
std::vector<std::optional<PagePlainSizes>> ReadPlainPageSizes(
    const std::vector<ADP::Memory::SwapablePtr<ADP::Dictionary_Page>>& pages);

// The matrix that maps content drawn upright (x scaled by sx, y by sy)
// onto box turned clockwise by rotation, the box's lower-left corner at the
// origin. Only 0, 90, 180 and 270 (else ERR_INCONSISTENCY).
FitMatrix CreateScaleRotateFitMtx(const PageRect& box, PageRotation rotation, double sx, double sy);
// 360 - angle, brought below 360 (an angle above 360 stays negative).
// A non-finite angle raises ERR_WRONG_PARAM.
double InvertRotationAngle(double angle);
// angle (keep) or 360 - angle, brought into [0, 360). A non-finite angle
// raises ERR_WRONG_PARAM.
double NormalizeAngle(double angle, bool keep);

}  // namespace Corvane::Varn::DAL
