#pragma once
// Annotations of every subtype but the widget (a widget is a form field's
// view, see FormField.h). One class holds them all: the entries every
// annotation has, those of markup annotations, and one group of entries per
// subtype family, read and written only for the annotation's own subtype.
// A subtype outside the known ones (Redact, RichMedia, Projection, any
// other) reads as Other and keeps its dictionary as read; unusual values
// (an intent another subtype uses, a name outside a set) stay in the file
// as they are, and the accessors give their normal form.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Action.h"
#include "varn/adp/AnnotsBase.h"
#include "varn/adp/Date.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class Dictionary_3D_Activation;
class Dictionary_3D_AnnotationsMarkupExternalData;
class Dictionary_3D_Reference;
class Dictionary_3D_View;
class Dictionary_AdditionalActions;
class Dictionary_Annotation;
class Dictionary_Appearance;
class Dictionary_AppearanceCharacteristics;
class Dictionary_BorderEffect;
class Dictionary_BorderStyle;
class Dictionary_FixedPrint;
class Dictionary_Measure;
class Dictionary_Movie;
class Dictionary_MovieActivation;
class Dictionary_OC_Group;
class Dictionary_OC_Membership;
class Stream_Sound;
class Dictionary_Font;
class Dictionary_Page;
class Stream;
class TypedWalk;

namespace Names {
inline constexpr NameChoice annotationSubtype[] = {{"Text", 0}, {"Link", 1}, {"FreeText", 2}, {"Line", 3},
    {"Square", 4}, {"Circle", 5}, {"Polygon", 6}, {"PolyLine", 7}, {"Highlight", 8}, {"Underline", 9},
    {"Squiggly", 10}, {"StrikeOut", 11}, {"Stamp", 12}, {"Caret", 13}, {"Ink", 14}, {"Popup", 15},
    {"FileAttachment", 16}, {"Sound", 17}, {"Movie", 18}, {"Screen", 19}, {"PrinterMark", 20}, {"TrapNet", 21},
    {"Watermark", 22}, {"3D", 23}};
inline constexpr NameChoice replyType[] = {{"R", 0}, {"Group", 1}};
// A link's highlighting modes (a widget's toggle, T, is no link's).
inline constexpr NameChoice highlightingMode[] = {{"N", 0}, {"I", 1}, {"O", 2}, {"P", 3}};
}  // namespace Names

enum AnnotationSubtype : std::int32_t {
    Text, Link, FreeText, Line, Square, Circle, Polygon, PolyLine, Highlight, Underline, Squiggly, StrikeOut,
    Stamp, Caret, Ink, Popup, FileAttachment, Sound, Movie, Screen, PrinterMark, TrapNet, Watermark, ThreeD,
    Other  // a subtype outside the ones above, kept as read
};

using AnnotationType = AnnotationSubtype;

// Whether a subtype is a markup annotation (has author, replies, popup).
bool IsMarkupSubtype(AnnotationSubtype subtype) noexcept;

// A line ending by name: Square, Circle, Diamond, OpenArrow, ClosedArrow,
// None, Butt, ROpenArrow, RClosedArrow, Slash.
enum LineEndingStyle : std::int32_t {
    LineEndSquare, LineEndCircle, LineEndDiamond, LineEndOpenArrow, LineEndClosedArrow, LineEndNone, LineEndButt,
    LineEndROpenArrow, LineEndRClosedArrow, LineEndSlash
};
// The style a name stands for; None for any other name.
LineEndingStyle LineEndingOf(const std::string& name) noexcept;

// The keys of one subtype family, read from and written into the
// annotation's dictionary alongside its own keys. G lists them in G::keys.
template <class G>
class AnnotationKeyGroup : protected KeyedSource {
public:
    void ReadGroup(Document& doc, const COS::ObjectPtr& source)
    {
        KeepSource(source);
        ReadKeys(doc, static_cast<G*>(this), G::keys, false);
    }
    void WriteGroup(COS::Dictionary& dict) const { WriteKeys(dict, static_cast<const G*>(this), G::keys); }
    // Reaches the group's keys (the typed walk).
    void WalkGroup(TypedWalk& walk) const { Detail::ReachKeys(walk, static_cast<const G*>(this), G::keys); }
};

template <class T>
using AnnotHandle = Memory::SwapablePtr<T>;

struct AnnotationTextKeys : AnnotationKeyGroup<AnnotationTextKeys> {
    bool open = false;
    std::string icon = "Note";
    std::wstring state, stateModel;
    using G = AnnotationTextKeys;
    static const KeyDef keys[4];
};

struct AnnotationLinkKeys : AnnotationKeyGroup<AnnotationLinkKeys> {
    AnnotHandle<Dictionary_Action> action;
    // Dest: a destination, or a named destination (a name or a string).
    OneOf<Destination, NameForm, StringForm> destination;
    std::int32_t highlight = 1;     // N, I, O, P
    AnnotHandle<Dictionary_Action> uriAction;  // PA
    std::vector<double> quadPoints;
    using G = AnnotationLinkKeys;
    static const KeyDef keys[5];
};

struct AnnotationFreeTextKeys : AnnotationKeyGroup<AnnotationFreeTextKeys> {
    std::string defaultAppearance;  // DA, bytes as stored
    std::int32_t quadding = 0;
    std::wstring defaultStyle;      // DS
    std::vector<double> callout;    // CL
    AnnotHandle<Dictionary_BorderEffect> borderEffect;
    AnnotHandle<RectangleDiff> rectDiff;
    std::string lineEnding = "None";  // LE
    using G = AnnotationFreeTextKeys;
    static const KeyDef keys[7];
    // A Q outside 0 (left), 1 (centred) and 2 (right) reads as left; the
    // value stays in the file as it was.
    void ForgetOddQuadding()
    {
        if (quadding < 0 || quadding > 2) ForgetMember(keys, this, &quadding);
    }
};

struct AnnotationLineKeys : AnnotationKeyGroup<AnnotationLineKeys> {
    std::vector<double> line;              // L: x1 y1 x2 y2
    std::vector<std::string> lineEndings;  // LE: start and end
    std::vector<double> interiorColor;     // IC
    double leaderLength = 0, leaderExtension = 0, leaderOffset = 0;  // LL, LLE, LLO
    bool caption = false;
    std::string captionPosition = "Inline";  // CP
    AnnotHandle<Dictionary_Measure> measure;
    std::vector<double> captionOffset;  // CO
    using G = AnnotationLineKeys;
    static const KeyDef keys[10];
};

// Square and Circle.
struct AnnotationShapeKeys : AnnotationKeyGroup<AnnotationShapeKeys> {
    std::vector<double> interiorColor;
    AnnotHandle<Dictionary_BorderEffect> borderEffect;
    AnnotHandle<RectangleDiff> rectDiff;
    using G = AnnotationShapeKeys;
    static const KeyDef keys[3];
};

// Polygon and PolyLine.
struct AnnotationPolyKeys : AnnotationKeyGroup<AnnotationPolyKeys> {
    std::vector<double> vertices;
    std::vector<std::string> lineEndings;
    std::vector<double> interiorColor;
    AnnotHandle<Dictionary_BorderEffect> borderEffect;
    AnnotHandle<Dictionary_Measure> measure;
    using G = AnnotationPolyKeys;
    static const KeyDef keys[5];
};

// Highlight, Underline, Squiggly and StrikeOut.
struct AnnotationTextMarkupKeys : AnnotationKeyGroup<AnnotationTextMarkupKeys> {
    std::vector<double> quadPoints;
    static const KeyDef keys[1];
};

struct AnnotationStampKeys : AnnotationKeyGroup<AnnotationStampKeys> {
    std::string icon = "Draft";
    double rotate = 0;
    using G = AnnotationStampKeys;
    static const KeyDef keys[2];
};

struct AnnotationCaretKeys : AnnotationKeyGroup<AnnotationCaretKeys> {
    AnnotHandle<RectangleDiff> rectDiff;
    std::string symbol = "None";
    using G = AnnotationCaretKeys;
    static const KeyDef keys[2];
};

struct AnnotationPopupKeys : AnnotationKeyGroup<AnnotationPopupKeys> {
    AnnotHandle<Dictionary_Annotation> parent;
    bool open = false;
    using G = AnnotationPopupKeys;
    static const KeyDef keys[2];
};

struct AnnotationFileAttachmentKeys : AnnotationKeyGroup<AnnotationFileAttachmentKeys> {
    OneOf<Dictionary_FileSpecification, StringForm> file;  // FS: a file specification or its string form
    std::string icon = "PushPin";
    using G = AnnotationFileAttachmentKeys;
    static const KeyDef keys[2];
};

struct AnnotationSoundKeys : AnnotationKeyGroup<AnnotationSoundKeys> {
    AnnotHandle<Stream_Sound> sound;
    std::string icon = "Speaker";
    using G = AnnotationSoundKeys;
    static const KeyDef keys[2];
};

struct AnnotationMovieKeys : AnnotationKeyGroup<AnnotationMovieKeys> {
    AnnotHandle<Dictionary_Movie> movie;
    // A: whether the movie plays (none held: it does), or how.
    OneOf<BoolForm, Dictionary_MovieActivation> activation;
    using G = AnnotationMovieKeys;
    static const KeyDef keys[2];
};

struct AnnotationScreenKeys : AnnotationKeyGroup<AnnotationScreenKeys> {
    AnnotHandle<Dictionary_AppearanceCharacteristics> characteristics;
    AnnotHandle<Dictionary_Action> action;
    AnnotHandle<Dictionary_AdditionalActions> additionalActions;
    using G = AnnotationScreenKeys;
    static const KeyDef keys[3];
};

struct AnnotationPrinterMarkKeys : AnnotationKeyGroup<AnnotationPrinterMarkKeys> {
    std::string markName;  // MN
    static const KeyDef keys[1];
};

struct AnnotationTrapNetKeys : AnnotationKeyGroup<AnnotationTrapNetKeys> {
    AnnotHandle<Date> lastModified;
    std::vector<std::string> annotStates;  // names
    AnnotHandle<Array<AnnotHandle<Dictionary_Font>>> fontFauxing;
    using G = AnnotationTrapNetKeys;
    static const KeyDef keys[3];
};

struct AnnotationWatermarkKeys : AnnotationKeyGroup<AnnotationWatermarkKeys> {
    AnnotHandle<Dictionary_FixedPrint> fixedPrint;
    double rotate = 0;  // counter-clockwise degrees, written when not 0
    static const KeyDef keys[2];
};

struct AnnotationThreeDKeys : AnnotationKeyGroup<AnnotationThreeDKeys> {
    // 3DD: the 3D stream, or a reference dictionary naming one.
    OneOf<Stream, Dictionary_3D_Reference> stream;
    // 3DV: an index, a view's name (a string), a name (F, L, D) or a view.
    OneOf<IntegerForm, TextForm, NameForm, Dictionary_3D_View> view;
    AnnotHandle<Dictionary_3D_Activation> activation;
    bool interactive = true;  // 3DI
    AnnotHandle<Rectangle> viewBox;  // 3DB
    using G = AnnotationThreeDKeys;
    static const KeyDef keys[5];
};

class Dictionary_Annotation final : public AnnotsDictionary<Dictionary_Annotation> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;

    // A new Text annotation.
    Dictionary_Annotation();
    // Subtype absent or Widget (a form field's widget) raise ERR_PDF_SYNTAX.
    Dictionary_Annotation(Document& doc, const COS::ObjectPtr& object);
    void Walk(TypedWalk& walk) const;

    // The Subtype name: the known one of the code, or the name as read.
    std::string SubtypeName() const;
    bool IsMarkup() const noexcept { return IsMarkupSubtype(subtype); }
    // Rect with its corners in order (left, bottom, right, top); zeros when
    // there is no usable Rect.
    std::array<double, 4> NormalizedRect() const;
    // Empty when Rect is four numbers in order within 1e7; otherwise what
    // is wrong with it.
    std::string RectFault() const;
    // IT, empty when it names the annotation's own subtype; a FreeText's
    // FreeTextTypewriter reads as FreeTextTypeWriter.
    std::string Intent() const;
    // Border as read: corner radii, width and dash as the drawing code takes
    // them (0 0 1 and no dash when absent or unusable). The array, each of
    // its numbers, the dash array and each dash may be given by reference.
    struct BorderValues {
        double horizontalRadius = 0, verticalRadius = 0, width = 1;
        std::vector<double> dash;
    };
    BorderValues Border() const { return borderAsRead; }

    AnnotationSubtype subtype;
    H<Rectangle> rect;
    std::wstring contents;
    bool contentsHeld = false;  // Contents set by its user: written even when empty
    H<Dictionary_Page> page;  // P
    std::wstring name;        // NM
    OneOf<Date, TextForm> modified;  // M: a date, or any other text
    std::uint32_t flags;
    H<Dictionary_Appearance> appearance;
    std::string appearanceState;  // AS
    std::vector<double> border;   // Border as numbers (a dash array in it stays as read)
    // The dash array written into Border after border's three numbers (when
    // both are set): a dash given to Border, not taken from the file (the
    // file's stays in Border as read and in Border()).
    std::vector<double> borderDash;
    H<Dictionary_BorderStyle> borderStyle;
    std::vector<double> color;  // C
    std::int32_t structParent;
    OneOf<Dictionary_OC_Group, Dictionary_OC_Membership> oc;  // OC: a group or a membership
    // Markup annotations (read for every subtype, written back as read).
    std::wstring title;  // T
    H<Dictionary_Annotation> popup;
    double opacity;       // CA
    OneOf<TextForm, TextStream> richText;  // RC: a string or a stream
    H<Date> creationDate;
    H<Dictionary_Annotation> inReplyTo;  // IRT
    std::wstring subject;
    std::int32_t replyType;  // R, Group
    std::string intent;      // IT as read
    H<Dictionary_3D_AnnotationsMarkupExternalData> externalData;
    // The subtype families: only the annotation's own one is read.
    AnnotationTextKeys text;
    AnnotationLinkKeys link;
    AnnotationFreeTextKeys freeText;
    AnnotationLineKeys line;
    AnnotationShapeKeys square, circle;
    AnnotationPolyKeys polygon, polyLine;
    AnnotationTextMarkupKeys textMarkup;
    AnnotationStampKeys stamp;
    AnnotationCaretKeys caret;
    // InkList: one list of coordinates per stroke; an unusable stroke is
    // empty here, and the list is written back as read while unchanged.
    std::vector<std::vector<double>> inkList;
    AnnotationPopupKeys popupKeys;
    AnnotationFileAttachmentKeys fileAttachment;
    AnnotationSoundKeys sound;
    AnnotationMovieKeys movie;
    AnnotationScreenKeys screen;
    AnnotationPrinterMarkKeys printerMark;
    AnnotationTrapNetKeys trapNet;
    AnnotationWatermarkKeys watermark;
    AnnotationThreeDKeys threeD;

    using A = Dictionary_Annotation;
    static const KeyDef keys[24];
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && !Detail::KeyAbsentOrNamed(o, "Subtype", {"Widget"});
    }

private:
    void SaveRules(COS::Dictionary& dict) const override;
    std::vector<std::vector<double>> ReadInkList(Document& doc) const;
    bool inkRead = false;
    std::vector<std::vector<double>> inkListAsRead;  // the strokes as read, to tell a change
    BorderValues ReadBorder(Document& doc) const;
    BorderValues borderAsRead;  // Border, references followed (the key itself is written back as read)
};

// The most steps followed along Popup, IRT and a popup's Parent.
inline constexpr std::size_t kMaxAnnotationChain = 256;

// The annotations a chain of IRT entries leads to, from annotation (not
// included) to the first one that replies to nothing, each once: an
// annotation met again, the cap and one that cannot be loaded end it (the
// errors added to problems).
std::vector<Memory::SwapablePtr<Dictionary_Annotation>> ListReplyChain(
    const Memory::SwapablePtr<Dictionary_Annotation>& annotation, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::ADP

// The classes the members above hold.
#include "varn/adp/Placeholders.h"
