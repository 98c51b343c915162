#pragma once
// One annotation of a page, as the document access layer shows it: a view
// over the typed annotation dictionary that reads every value again on each
// call and keeps nothing of its own but three handles (the dictionary, its
// page and the document core). Every setter follows one protocol: compare,
// mark the dictionary modified (the undo backup), write, then stamp M.
//
// Annotation::Create wraps a dictionary in the class of its subtype; the
// subtypes without a class of their own yet are wrapped as Annotation or
// MarkupAnnotation.
//
// No operation takes the document lock: callers hold it around every call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bast/Geometry.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/PageTree.h"
#include "varn/dal/Date.h"

namespace Corvane::Varn::ADP {
class Stream_XObject_Form;
namespace Content {
class Operators;
}
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::DAL {

class Core;
class Document;
class Page;
namespace Rendering {
class Renderer;
}

using AnnotRect = Bast::Rect<UserSpace>;
using AnnotPoint = Bast::Point<UserSpace>;
using AnnotRotation = Bast::RightAngles<Bast::RightAnglesDegsCS>;

// The bits of F.
enum class AnnotationFlag : std::uint32_t {
    Invisible = 1,
    Hidden = 2,
    Print = 4,
    NoZoom = 8,
    NoRotate = 16,
    NoView = 32,
    ReadOnly = 64,
    Locked = 128,
    ToggleNoView = 256,
    LockedContents = 512,
};

// Dash and gap lengths and a phase.
struct DashPattern {
    std::vector<double> array;
    double phase = 0;
    bool operator==(const DashPattern&) const = default;
};

// The options record every annotation drawing hands to the renderer.
const void* AnnotRenderOptions();

class Annotation {
public:
    using AnnotHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Annotation>;
    using PageHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Page>;
    using FormHandle = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;

    // An annotation colour: a no-colour flag and red, green, blue bytes.
    struct ColorRGB {
        std::uint8_t noColor = 0, red = 0, green = 0, blue = 0;
        ColorRGB() = default;
        ColorRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) : red(r), green(g), blue(b) {}
        // 0 numbers: no colour; 1 gray; 3 RGB; 4 CMYK. A number outside 0..1
        // (or not finite) raises ERR_WRONG_PARAM with the first four numbers,
        // another count ERR_WRONG_PARAM with the count.
        explicit ColorRGB(const std::vector<double>& components);
        static ColorRGB None()
        {
            ColorRGB c;
            c.noColor = 1;
            return c;
        }
        // Empty for no colour, one number for a gray, else three.
        std::vector<double> GetComponents() const;
        bool operator==(const ColorRGB& other) const;
    };

    // Wraps an existing indirect dictionary. ERR_WRONG_PARAM for an empty
    // annotation or page handle or a direct dictionary, ERR_INCONSISTENCY
    // for an empty core.
    Annotation(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // Fills a new dictionary (registered, with P, in the page's Annots):
    // Subtype, Rect, NM (a random UUID when name is empty), M, F Print and C.
    // ERR_WRONG_PARAM also for an empty or inverted rectangle, a rectangle
    // that is not finite and a name used by another annotation of the page.
    Annotation(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, ADP::AnnotationSubtype type,
               const AnnotRect& rect, const std::wstring& name);
    virtual ~Annotation();
    Annotation(const Annotation&) = default;
    Annotation& operator=(const Annotation&) = delete;

    // The class of the dictionary's subtype. ERR_WRONG_PARAM for an empty
    // argument; ERR_NOT_IMPLEMENTED for PrinterMark, TrapNet and 3D;
    // ERR_INCONSISTENCY for a subtype outside the table (type as data).
    static std::shared_ptr<Annotation> Create(const std::shared_ptr<Core>& core, const PageHandle& page,
                                              const AnnotHandle& annot);

    ADP::AnnotationSubtype GetType() const;
    bool IsMarkupAnnotation() const;
    bool IsRoot() const;
    bool IsReply() const;
    bool IsMarkupPopup() const;
    bool IsGroupSubordinate() const;
    // Both views over the same stored object.
    bool operator==(const Annotation& other) const;
    std::shared_ptr<Page> GetPage() const;

    virtual AnnotRect GetRect() const;
    // Empty when Rect is four numbers in order within the coordinates a page
    // can have; otherwise what is wrong with it (GetRect still answers a
    // rectangle: all zero, normalised or as far as it reaches).
    std::string GetRectFault() const;
    virtual void SetRect(const AnnotRect& rect);
    virtual std::wstring GetContents() const;
    // Text that PDF text cannot hold (ERR_WRONG_PARAM) is refused first.
    virtual void SetContents(const std::wstring& text);
    std::wstring GetName() const;
    void SetName(const std::wstring& name);
    // The date when M holds one (text empty), else M's text with the unset
    // date; ERR_OBJECT_NOT_FOUND without M.
    virtual void GetModificationDate(Date& date, std::wstring& text) const;
    void SetModificationDate();
    virtual std::uint32_t GetFlags() const;
    virtual void SetFlags(std::uint32_t flags);
    bool GetFlag(AnnotationFlag flag) const;
    void SetFlag(AnnotationFlag flag, bool on);
    double GetBorderLineWidth() const;
    virtual void SetBorderLineWidth(double width);
    DashPattern GetBorderDashPattern() const;
    virtual void SetBorderDashPattern(const DashPattern& pattern);
    ADP::BorderStyleKind GetBorderStyle() const;
    void SetBorderStyle(ADP::BorderStyleKind style);
    // C as a colour; numbers of the file outside 0..1 are clamped (not
    // finite: 0), a count other than 1, 3 or 4 reads as no colour.
    virtual ColorRGB GetColor() const;
    virtual void SetColor(const ColorRGB& color);

    // ---- appearance and drawing
    // Draws the annotation for the appearance kind (0 N, 1 R, 2 D) into the
    // buffer, which shows area (user space) turned by rotation: its
    // appearance stream mapped onto the rectangle, else its own drawing,
    // else the buffer cleared; highlights, underlines and squiggles get the
    // page content drawn over them. shown, when given, is the part of user
    // space the whole buffer covers (area lies within it): a buffer placed
    // on whole device pixels then still gets the annotation at its exact
    // place, between pixels too.
    virtual void Render(std::int32_t kind, void* buffer, std::uint32_t width, std::uint32_t height,
                        std::int32_t pixelKind, const std::vector<double>& background, bool alpha, std::int32_t stride,
                        const AnnotRect* area, const AnnotRotation* rotation, const AnnotRect* shown = nullptr);
    // True for the subtypes whose picture Render covers with the page's
    // content (highlight, underline, squiggly), so that the text stays
    // legible over the mark.
    bool DrawsPageContentOver() const;
    // Render without the page's content over the picture, for a caller that
    // lays the content over it itself (drawn once for all the annotations of
    // a page, with RenderPageContent).
    void RenderWithoutPageContent(std::int32_t kind, void* buffer, std::uint32_t width, std::uint32_t height,
                                  std::int32_t pixelKind, const std::vector<double>& background, bool alpha,
                                  std::int32_t stride, const AnnotRect* area, const AnnotRotation* rotation,
                                  const AnnotRect* shown = nullptr);
    // Draws the annotation's page content alone as Render lays it over the
    // picture: within area, into the buffer cleared to the background (with
    // the alpha flag: alpha 0), which shows shown (area when null) turned by
    // rotation. Laid over RenderWithoutPageContent's picture it gives
    // Render's.
    void RenderPageContent(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                           const std::vector<double>& background, bool alpha, std::int32_t stride,
                           const AnnotRect* area, const AnnotRotation* rotation, const AnnotRect* shown = nullptr) const;
    // Draws the normal appearance stream (by AS) of an annotation dictionary
    // no object wraps (one held directly in Annots) as Render would, read
    // only: nothing of it is changed. Without a stream the buffer gets blank
    // pixels. Arguments as for Render; area is required.
    static void RenderStoredAppearance(const std::shared_ptr<Core>& core, const AnnotHandle& annot, void* buffer,
                                       std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                                       const std::vector<double>& background, bool alpha, std::int32_t stride,
                                       const AnnotRect* area, const AnnotRotation* rotation,
                                       const AnnotRect* shown = nullptr);
    // The same for a widget read as a field dictionary (one that no form
    // field object draws, having no field type anywhere).
    static void RenderStoredAppearance(const std::shared_ptr<Core>& core,
                                       const ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm_Field>& widget,
                                       void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                                       const std::vector<double>& background, bool alpha, std::int32_t stride,
                                       const AnnotRect* area, const AnnotRotation* rotation,
                                       const AnnotRect* shown = nullptr);
    // Draws the annotation from its entries; false when it cannot.
    virtual bool RenderMissing(Rendering::Renderer& renderer, std::int32_t kind, const AnnotRect* area,
                               const AnnotRotation* rotation);
    // Draws a form mapped onto the annotation's rectangle.
    void RenderExisting(Rendering::Renderer& renderer, const FormHandle& form, const AnnotRect* area,
                        const AnnotRotation* rotation);
    // The stream of the appearance kind (R and D fall back to N); empty
    // without AP. ERR_PDF_STRUCTURE for an unusable N or a state not found.
    FormHandle GetAppStmADP(std::int32_t kind) const;
    // True when the appearance of kind (0 normal, 1 rollover, 2 down) is
    // the normal appearance's own stream, so that it draws the same picture.
    bool SharesNormalAppearance(std::int32_t kind) const;
    // The innermost form of a normal appearance that nests forms (the first
    // form resource of each, by name); a form met again ends the descent.
    FormHandle FindActiveAppearanceStream() const;
    // The icon document "Annots/<Subtype>-<icon>-<N|R|D>.pdf" of the data
    // folders; R and D fall back to N.
    static std::shared_ptr<Document> GetExtPDFResDoc(ADP::AnnotationSubtype type, const std::string& icon,
                                                     std::int32_t kind);
    static void GetExtPDFResContent(ADP::AnnotationSubtype type, const std::string& icon, std::int32_t kind,
                                    ADP::Content::Operators& out, AnnotRect& mediaBox);

    // ---- replies, groups and states
    enum StateMarked : std::int32_t { Marked = 0, Unmarked = 1 };
    enum StateReview : std::int32_t { Accepted = 0, Rejected = 1, Cancelled = 2, Completed = 3, None = 4 };

    // The replies in Annots order, each in the class of its subtype.
    // ERR_OBJ_NOT_SUPPORTED_OPERATION unless the annotation is a root or a
    // reply; ERR_OBJECT_NOT_FOUND without page or Annots.
    std::vector<std::shared_ptr<Annotation>> GetReplies() const;
    // Makes reply (IRT this, RT R) a reply to this annotation.
    void AddReply(const AnnotHandle& reply);
    // A new sticky note on the page (Page::AddRootStickyNote: F 28, CA 1, no popup) replying to
    // this one. ERR_WRONG_PARAM for an empty, inverted or infinite
    // rectangle or a name used on the page, before anything changes.
    std::shared_ptr<Annotation> AddReplyStickyNote(const AnnotRect& rect, const std::wstring& name);
    // Deletes the annotation with its popup, replies and state replies.
    void Delete();
    std::vector<std::shared_ptr<Annotation>> GetGroupSubordinates() const;
    // The current states (Unmarked and None without state replies).
    StateMarked GetStateMarked() const;
    StateReview GetStateReview() const;
    // Marked rewrites the one Marked-model state reply or adds it (hidden,
    // with a popup); every review change adds a state reply under the
    // latest one. A value outside the enumeration raises ERR_WRONG_PARAM
    // before anything changes; author is checked as PDF text.
    void SetStateMarked(StateMarked state, const std::wstring& author);
    void SetStateReview(StateReview state, const std::wstring& author);
    // The applicable state reply under annot (on this page), or empty. A
    // chain of state replies resolves to its latest link, followed at most
    // kMaxAnnotationChain steps deep; a state reply met again on the way
    // ends that branch. ERR_WRONG_PARAM for an empty handle.
    AnnotHandle GetMarkedStateAnnotADP(const AnnotHandle& annot) const;
    AnnotHandle GetReviewStateAnnotADP(const AnnotHandle& annot) const;
    AnnotHandle GetLatestStateAnnotADP(const AnnotHandle& annot) const;

    const AnnotHandle& GetHandle() const noexcept { return annot; }
    const PageHandle& GetPageHandle() const noexcept { return page; }
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }

private:
    void RenderPicture(std::int32_t kind, void* buffer, std::uint32_t width, std::uint32_t height,
                       std::int32_t pixelKind, const std::vector<double>& background, bool alpha, std::int32_t stride,
                       const AnnotRect* area, const AnnotRotation* rotation, const AnnotRect* shown, bool pageContent);
    void DrawPageContent(Rendering::Renderer& renderer, const AnnotRect& area, const AnnotRotation* rotation) const;

protected:
    // ERR_OBJECT_NOT_FOUND under fn for an empty annotation handle.
    void RequireAnnot(const char* fn) const;
    // The first two steps of the change protocol's write: mark modified.
    void Touch() const;
    // Root or reply, else ERR_OBJ_NOT_SUPPORTED_OPERATION under fn.
    void RequireThreadMember(const char* fn) const;
    // A new state reply of the model with the state text, replying to irt.
    void AddStateReply(const std::wstring& model, const std::wstring& state, const std::wstring& author,
                       const AnnotHandle& irt);

    AnnotHandle annot;
    PageHandle page;
    std::shared_ptr<Core> core;
};

// The PDF subtype name of a type ("Text" to "3D"); empty outside them.
std::string AnnotSubtypeName(ADP::AnnotationSubtype type);
// A random version 4 UUID in its 36-character lower-case form.
std::wstring NewAnnotName();
// Text that can be written as a PDF text string; else ERR_WRONG_PARAM
// under fn.
void RequirePdfText(const std::wstring& text, const char* fn);

}  // namespace Corvane::Varn::DAL
