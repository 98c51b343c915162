#pragma once
// The application's object for one annotation of a page: every read and
// write of the library annotation behind it made under the document lock,
// in Qt's types and in the application's page space. Getters and the plain
// setters never let a failure out: it is logged and a neutral value comes
// back. The "OrThrow" setters are the same writes without that net, for
// the undo commands, which must know when a change did not happen.
//
// Wrappers are shared through AnnotationPtr and hold no state beyond their
// three references; several may wrap one annotation at once (the related-
// annotation lists build fresh ones), so identity is operator== or
// AnnotationInfo, never the address.

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "Qira/Wrappers/QiraGeometry.h"

namespace Corvane::Varn::DAL {
class Annotation;
class DrawnMarkup;
class MarkupAnnotation;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

class Annotation;
class PdfDocument;
class PdfPage;
class PopUpAnnotation;

using PointXUS = Bast::Point<QiraUserSpace>;
// A displacement in the application's page space.
struct OffsetXUS {
    double x = 0, y = 0;
    bool operator==(const OffsetXUS&) const = default;
};

using AnnotationPtr = std::shared_ptr<Annotation>;

// The codes GetType answers: the PDF subtypes' order (with the widget's
// place kept), then the three base classes.
enum AnnotationType : int {
    StickyNote = 0,
    Link = 1,
    FreeText = 2,
    Line = 3,
    Square = 4,
    Circle = 5,
    Polygon = 6,
    PolyLine = 7,
    Highlight = 8,
    Underline = 9,
    Squiggly = 10,
    StrikeOut = 11,
    Stamp = 12,
    Caret = 13,
    Ink = 14,
    PopUp = 15,
    FileAttachment = 16,
    Sound = 17,
    Movie = 18,
    Screen = 20,
    Watermark = 23,
    Base = 25,
    Markup = 26,
    TextMarkup = 27,
};

enum AnnotationReviewState : int {
    ReviewAccepted = 0,
    ReviewRejected = 1,
    ReviewCancelled = 2,
    ReviewCompleted = 3,
    ReviewNone = 4
};
enum AnnotationMarkedState : int { StateMarked = 0, StateUnmarked = 1 };
enum BorderStyle : int { BorderSolid = 0, BorderDashed = 1, BorderBeveled = 2, BorderInset = 3, BorderUnderline = 4 };

// Dash and gap lengths in points and the phase; empty is a solid border.
struct DashPattern {
    QVector<qreal> dashArray;
    qreal phase = 0;
    bool operator==(const DashPattern& other) const { return dashArray == other.dashArray && phase == other.phase; }
    bool operator!=(const DashPattern& other) const { return !(*this == other); }
};

// Who an annotation is, across wrapper objects: its page, its type code and
// its place among the page's root annotations (-1 for the others).
struct AnnotationInfo {
    quint32 pageNo = 0;
    qint32 type = Base;
    qint32 index = -1;
    bool operator==(const AnnotationInfo& other) const
    {
        return pageNo == other.pageNo && type == other.type && index == other.index;
    }
    bool operator!=(const AnnotationInfo& other) const { return !(*this == other); }
    // By page, then index, then type.
    bool operator<(const AnnotationInfo& other) const
    {
        if (pageNo != other.pageNo) return pageNo < other.pageNo;
        if (index != other.index) return index < other.index;
        return type < other.type;
    }
};

class Annotation : public QObject {
    Q_OBJECT
public:
    Annotation(std::shared_ptr<Varn::DAL::Annotation> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
               QObject* parent = nullptr);
    ~Annotation() override;

    // The place among the page's root annotations; 4294967295 (logged) for
    // any other annotation.
    virtual quint32 GetAnnotationIndex() const;
    virtual int GetType() const { return Base; }
    virtual QString GetName() const;
    virtual QString GetAnnotationContent() const;
    // M (for a markup annotation without a usable M, CreationDate) in local
    // time as Qt's text date; text that is no date as it stands.
    virtual QString GetModificationDate() const;
    virtual PointXUS GetPosition() const;
    // Rect in the page space; a rectangle that is not finite there is a
    // failure (logged, all zero).
    virtual RectXUS GetBoundingRect() const;
    // Whether the annotation keeps upright on its turned page (NoRotate on
    // a page of a /Rotate other than 0).
    bool IsShownUpright() const;
    // Where the annotation of this rectangle (page space) shows on its page:
    // the rectangle itself, but for one kept upright the unturned box that
    // hangs from the upper-left corner of its Rect, wherever the page's turn
    // puts that corner. The rectangle given on failure (logged).
    RectXUS ShownRectOf(const RectXUS& bounding) const;
    // A point of the annotation's drawing (page space) where it shows: the
    // point itself, but for one kept upright the point of its unturned box
    // that stands for it. The point given on failure (logged).
    PointXUS ShownPointOf(const PointXUS& point) const;
    // The other way: the rectangle (page space) of an annotation that shows
    // in this box, for a box the user gave an annotation kept upright. The
    // box itself for any other, and on failure (logged).
    RectXUS BoundingRectOf(const RectXUS& shown) const;
    // What is wrong with the file's Rect (empty when nothing is), for the
    // one log line a page's load gives each unusable rectangle.
    QString GetRectFault() const;
    // The rollover (1) or down (2) appearance is the normal one's stream.
    bool SharesNormalAppearance(int kind) const;
    virtual bool GetFlag(int flag) const;
    // Alpha 255; noColor receives the no-colour flag (black and true on
    // failure).
    virtual QColor GetColor(bool& noColor) const;
    virtual qreal GetOpacity() const { return 1.0; }
    virtual qreal GetBorderLineWidth() const;
    virtual DashPattern GetBorderDashPattern() const;
    virtual int GetBorderStyle() const;
    virtual QString GetTitle() const { return QString(); }

    // The plain setters: no write when the value is already there; a
    // failure is logged and swallowed (SetColor logs and raises it).
    void SetBorderLineWidth(qreal width);
    void SetBorderDashPattern(const DashPattern& pattern);
    void SetBorderStyle(int style);
    void SetName(const QString& name);
    void SetAnnotationContent(const QString& text);
    void SetBoundingRect(const RectXUS& rect);
    void SetFlag(int flag, bool on);
    void SetColor(const QColor& color, bool noColor);
    void SetOpacity(qreal opacity);

    // The same writes, raising their failures.
    virtual void SetBorderLineWidthOrThrow(qreal width);
    virtual void SetBorderDashPatternOrThrow(const DashPattern& pattern);
    virtual void SetBorderStyleOrThrow(int style);
    virtual void SetNameOrThrow(const QString& name);
    virtual void SetAnnotationContentOrThrow(const QString& text);
    virtual void SetBoundingRectOrThrow(const RectXUS& rect);
    virtual void SetFlagOrThrow(int flag, bool on);
    virtual void SetColorOrThrow(const QColor& color, bool noColor);
    // Only the wrappers of annotations with an opacity implement it.
    virtual void SetOpacityOrThrow(qreal opacity);
    // Moves the annotation by the offset; a failure is raised.
    virtual void MoveOrThrow(OffsetXUS offset) = 0;
    // Logged and swallowed.
    void Move(OffsetXUS offset);
    // MoveOrThrow, then the annotation's replies (and theirs) by the same
    // distance on the page, so that a thread stays where its note is.
    void MoveWithRepliesOrThrow(OffsetXUS offset);

    // The appearance (0 normal, 1 rollover, 2 down) into the caller's
    // raster, which shows area (the annotation's rectangle, corners in the
    // page space) turned by rotation degrees; shown, when given, is the part
    // of the page space the whole raster covers. Logged and raised again.
    virtual void Render(int appearance, uchar* bits, int width, int height, int pixelFormat,
                        const std::vector<double>& values, bool alpha, int stride, const RectAltXUS& area,
                        const int& rotation, const RectAltXUS* shown = nullptr);
    // Whether Render lays the page's content over the picture (highlight,
    // underline, squiggly: the text stays legible over the mark). Raised.
    bool DrawsPageContentOver() const;
    // Render without that content over the picture, for an item that lays
    // the page's content (drawn once for the page by RenderPageContent) over
    // it itself. Raised.
    void RenderWithoutPageContent(int appearance, uchar* bits, int width, int height, int pixelFormat,
                                  const std::vector<double>& values, bool alpha, int stride, const RectAltXUS& area,
                                  const int& rotation, const RectAltXUS* shown = nullptr);
    // The annotation's page content alone, as Render draws it over the
    // picture, within area (page space), into the caller's raster cleared
    // to the background values, which shows shown (area when null) turned
    // by rotation degrees. Raised.
    void RenderPageContent(uchar* bits, int width, int height, int pixelFormat, const std::vector<double>& values,
                           bool alpha, int stride, const RectAltXUS& area, const int& rotation,
                           const RectAltXUS* shown = nullptr);

    bool operator==(const Annotation& other) const;
    bool operator!=(const Annotation& other) const { return !(*this == other); }
    AnnotationInfo GetAnnotationInfo() const;
    int GetPageNo() const;
    QString GetContents() const;
    // Logged and raised again.
    bool IsRoot() const;
    // The states raise their failures unlogged. The setters ignore values
    // outside the enumerations; the author is the user's name ("Unknown"
    // when the environment has none).
    AnnotationMarkedState GetStateMarked() const;
    AnnotationReviewState GetStateReview() const;
    void SetStateMarked(int state);
    void SetStateReview(unsigned state);
    // A sticky-note reply at rect, titled with the user's name; null on
    // failure.
    AnnotationPtr AddReply(const RectXUS& rect);
    void Delete();
    // Raising form of Delete.
    void DeleteOrThrow();

    // Related annotations, each in a fresh wrapper of its class.
    std::shared_ptr<PopUpAnnotation> GetPopUpAnnotation() const;
    bool GetReplies(std::vector<AnnotationPtr>& replies) const;
    // Raise their failures.
    std::shared_ptr<QVector<AnnotationPtr>> GetMarkupReplies() const;
    std::shared_ptr<QVector<AnnotationPtr>> GetGroupSubordinates() const;

    PdfDocument* GetDocument() const { return document; }
    const std::shared_ptr<PdfPage>& GetPdfPage() const { return page; }
    const std::shared_ptr<Varn::DAL::Annotation>& GetNative() const { return annotation; }
    // The library's subtype code (17, 18, 19 are sound, movie, screen).
    int GetNativeType() const;

    // A wrapper of the class of the library annotation's subtype (by its
    // code), over document and page; null for the subtypes without one.
    static AnnotationPtr Create(const std::shared_ptr<Varn::DAL::Annotation>& native, PdfDocument* document,
                                const std::shared_ptr<PdfPage>& page);
    // The same for the markup subtypes only (by class); null otherwise.
    static AnnotationPtr CreateMarkup(const std::shared_ptr<Varn::DAL::Annotation>& native, PdfDocument* document,
                                      const std::shared_ptr<PdfPage>& page);
    // The user-name rule: USER, else USERNAME (UTF-8), else empty.
    static QString UserName();

protected:
    // Helpers of the rectangle mapping, raising their failures.
    RectXUS ToQira(double x0, double y0, double x1, double y1) const;
    void ToUser(const RectXUS& rect, double& x0, double& y0, double& x1, double& y1) const;
    // A drawing request's rectangles and turn for the library.
    struct NativeArea;
    NativeArea NativeAreaOf(const RectAltXUS& area, int rotation, const RectAltXUS* shown) const;
    // The move of the kinds the library draws from their entries: the
    // offset taken into the PDF space and handed to the library's move,
    // which keeps a look another program wrote.
    void MoveDrawingOrThrow(Varn::DAL::DrawnMarkup& drawn, OffsetXUS offset);
    // The common move of the wrappers whose geometry is their rectangle.
    void MoveRectangleOrThrow(OffsetXUS offset);

    std::shared_ptr<PdfPage> page;
    PdfDocument* document;
    std::shared_ptr<Varn::DAL::Annotation> annotation;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::AnnotationPtr)
Q_DECLARE_METATYPE(Corvane::Qira::DashPattern)
Q_DECLARE_METATYPE(Corvane::Qira::OffsetXUS)
Q_DECLARE_METATYPE(Corvane::Qira::RectXUS)
Q_DECLARE_METATYPE(Corvane::Qira::PointXUS)
Q_DECLARE_METATYPE(Corvane::Qira::AnnotationInfo)
Q_DECLARE_METATYPE(Corvane::Qira::AnnotationReviewState)
Q_DECLARE_METATYPE(Corvane::Qira::AnnotationMarkedState)
