#pragma once
// The graphics item of one page in a document view. Item coordinates are
// unscaled pixels (points times the base factor); the zoom is the item's
// scale and the view's rotation its rotation. It draws the last image the
// renderer produced for it, stretched over the page, and a search highlight.
//
// Page sizes from a file are untrusted: every side is laid out at least
// 1 pt (NaN and infinite sides too), and image sizes are capped, the item
// stretching the smaller image.

#include <QGraphicsObject>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <memory>

#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Wrappers/QiraGeometry.h"

namespace Corvane::Qira {

class AcroFormField;
class AcroFormFieldItem;
class AcroFormsRenderJobInfo;
class BasicDocView;
class ConversionPage;

class BasicPageItem : public QGraphicsObject {
    Q_OBJECT
public:
    enum State { Rendered = 0, NeedsRendering = 1, Queued = 2 };

    // pageSize in points as the page reports it; pageNo 1-based. The GUI
    // never asks the page itself (that would take the document lock).
    BasicPageItem(std::shared_ptr<ConversionPage> page, quint32 pageNo, QSizeF pageSize, BasicDocView* view,
                  QGraphicsItem* parent = nullptr);
    ~BasicPageItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    virtual QSize GetImageSize() const;
    virtual double GetImageScaleX() const { return 1.0; }
    virtual double GetImageScaleY() const { return 1.0; }
    virtual QPointF GetImageOffset() const { return {}; }
    virtual void SetRenderedImage(const std::shared_ptr<ConversionPage>& page,
                                  const std::shared_ptr<PageRenderingJob>& job);
    virtual void ResetImage();
    virtual void SetRotation(quint16 degrees);
    // The owning view's rotation.
    virtual void ApplyViewRotation();

    std::shared_ptr<ConversionPage> GetPage() const { return page; }
    quint32 GetPageNo() const { return pageNo; }
    QImage GetImage() const { return image; }
    bool HasFailed() const { return failed; }
    int GetState() const { return state; }
    quint16 GetRotation() const { return rotationDegrees; }
    BasicDocView* GetView() const { return view; }
    // The page size in points as laid out (each side at least 1).
    QSizeF GetPageSize() const { return pageSize; }
    void UpdatePageSize(QSizeF pointsSize);

    // Sending and cancelling jobs (the view's update cycle).
    void SetPendingJob(std::shared_ptr<PageRenderingJob> job);
    const std::shared_ptr<PageRenderingJob>& GetPendingJob() const { return pendingJob; }
    void ForgetPendingJob() { pendingJob.reset(); }
    // A changed pixel size: needs rendering again, the old image still shows.
    void MarkNeedsRendering() { state = NeedsRendering; }

    QSize GetScaledSize() const;
    void MoveTopLeftTo(QPointF p);

    // The page's form field items, in the page's field order; the page item
    // owns them and deletes them before its own children go. The inserted
    // flag tells that they were made; the record, whether their pictures
    // must be drawn again for the item's current scale and image size.
    const QVector<AcroFormFieldItem*>& GetFormFieldItems() const { return formItems; }
    // The item of this field (the same field of the document, whichever
    // wrapper stands for it), or null.
    AcroFormFieldItem* GetFormFieldItem(const std::shared_ptr<AcroFormField>& field) const;
    // Takes the items of these fields out of the page and deletes them.
    virtual void RemoveFormFieldItems(const QVector<std::shared_ptr<AcroFormField>>& fields);
    // The graphics parent of the field items; null where the items sit on
    // the page item itself.
    virtual QGraphicsItem* GetFormFieldLayer() const { return nullptr; }
    // Whether the page carries form fields at all (a PDF page does).
    bool CanCarryFormFields() const;
    // Whether the field pictures must be drawn again for this mode: the
    // scale or the image size changed since they were last drawn (never
    // drawn counts as changed).
    virtual bool NeedsFormFieldsRendering(const InteractionMode& mode) const;
    // The pictures were drawn at the current scale and image size for this
    // mode (nothing before the page has its render information).
    void MarkFormFieldsRendered(const InteractionMode& mode = {});
    // The field's item draws its pictures again and shows them.
    void RepaintFormField(const std::shared_ptr<AcroFormField>& field);
    // Every field item: its state from the field's value, its geometry, or
    // its pictures drawn again.
    void UpdateFormFieldItemsState();
    void UpdateFormFieldItemsGeometry();
    void RepaintFormFieldItems();
    void AddFormItem(AcroFormFieldItem* item) { formItems.append(item); }
    void DeleteFormItems();
    bool AreFormItemsInserted() const { return formItemsInserted; }
    void SetFormItemsInserted(bool inserted) { formItemsInserted = inserted; }
    AcroFormsRenderJobInfo* GetFormsRenderJobInfo() const { return formsJobInfo.get(); }
    void SetFormsRenderJobInfo(std::unique_ptr<AcroFormsRenderJobInfo> info);

    void SetSearchHighlight(const QRectF& rect) { foundText = rect; }
    void ClearSearchHighlight() { foundText = QRectF(0, 0, 0, 0); }
    QRectF GetSearchHighlight() const { return foundText; }

    static double PixelsPerPoint();
    static QPointF PointsToPixels(QPointF p);
    static QRectF PointsToPixelsRect(const RectXUS& r);
    static QVector<QPointF> PointsToPixelsPolygon(const QVector<QPointF>& polygon);
    static QVector<QVector<QPointF>> PointsToPixelsPolygons(const QVector<QVector<QPointF>>& polygons);
    static QPointF PixelsToPoints(QPointF p);
    static RectXUS PixelsToPointsRect(const QRectF& r);
    // A page side as laid out: at least 1 pt, NaN and infinity as 1.
    static double UsableSide(double points);

protected:
    // The image into the item's rectangle r.
    void DrawImage(QPainter& painter, const QRectF& r) const;
    // Puts a page image drawn outside the rendering jobs in place of the
    // current one (its device pixel ratio as given).
    void ReplaceImage(QImage newImage)
    {
        image = std::move(newImage);
        failed = false;
    }

private:

    int state = NeedsRendering;
    std::shared_ptr<PageRenderingJob> pendingJob;
    std::shared_ptr<ConversionPage> page;
    quint32 pageNo;
    QImage image;
    bool failed = false;
    BasicDocView* view;
    QRectF foundText;
    quint16 rotationDegrees = 0;
    QSizeF pageSize;
    QVector<AcroFormFieldItem*> formItems;
    bool formItemsInserted = false;
    std::unique_ptr<AcroFormsRenderJobInfo> formsJobInfo;
};

}  // namespace Corvane::Qira
