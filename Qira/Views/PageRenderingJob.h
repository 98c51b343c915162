#pragma once
// One page image a document view asks for: a value record handed to the
// document's renderer thread and back. Two jobs are equal when they ask for
// the same image (the cancel flag, the image and the outcome take no part);
// a page item takes an image only for a job equal to the last one it sent.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QVector>

#include "Qira/Main/Renderer.h"

Q_DECLARE_METATYPE(std::shared_ptr<Corvane::Qira::ConversionPage>)
Q_DECLARE_METATYPE(std::shared_ptr<Corvane::Qira::RenderingJob>)

namespace Corvane::Qira {

// The largest page image asked for: 50 million pixels and 32,767 a side.
// Larger pages are rendered at this size and stretched by their item.
inline constexpr double kMaxPageImagePixels = 50e6;
inline constexpr int kMaxPageImageSide = 32767;

// A size in device pixels, from a size in double, with each side at least 1
// and the area and sides capped as above (the aspect ratio kept). NaN and
// infinite sides count as 1.
QSize CappedImageSize(double width, double height);

// The value types of the renderer's PageRendered, for queued connections.
void RegisterPageRenderingTypes();

struct InteractionMode {
    int kind = 0;
    int selectionTool = 0;
    int annotationTool = 0;
    int busy = 0;
    bool operator==(const InteractionMode&) const = default;
};

class PageRenderingJob : public RenderingJob, public std::enable_shared_from_this<PageRenderingJob> {
public:
    using CancelFlag = RenderingAbortEvent;

    PageRenderingJob(quint32 pageNo, double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                     QSize size, int viewKind, bool renderFormFields, int priorityClass,
                     InteractionMode interactionMode = {}, QVector<QRectF> areas = {});

    // Equal requests: page, view kind, class, scales, size, areas, form-field
    // flag and interaction mode.
    bool operator==(const PageRenderingJob& other) const;
    bool operator!=(const PageRenderingJob& other) const { return !(*this == other); }

    // On the renderer thread, under the document lock. A job of empty size
    // does nothing. The result goes out through the renderer's PageRendered
    // unless the job was cancelled; a page that cannot be rendered goes out
    // marked failed (and the error is rethrown for the renderer to log and
    // report). An image that cannot be allocated fails the same way, once.
    void Render(ConversionDocument& document) override;
    // The same drawing on the calling thread, which holds the document lock,
    // delivered to no one: true when the image is made; false for a size no
    // view asks for or a cancelled job. page gets the page drawn (on failure
    // too, when it could be had). A failure marks the job failed and is
    // rethrown.
    bool RenderHere(ConversionDocument& document, std::shared_ptr<ConversionPage>& page);
    // Same page, view and class.
    bool IsReplacedBy(const RenderingJob& newer) const override;
    bool IsFor(int kind, quint32 page) const override { return kind == viewKind && page == pageNo; }

    const std::shared_ptr<CancelFlag>& GetCancelFlag() const { return GetAbortEvent(); }

    quint32 pageNo;
    int viewKind;
    double scaleX;
    double scaleY;
    double pixelsPerPointX;
    double pixelsPerPointY;
    QSize size;
    QVector<QRectF> areas;
    bool renderFormFields;
    InteractionMode interactionMode;
    QImage image;
    // Set by the renderer when the page could not be rendered; the item then
    // shows a white page with an error mark and counts as rendered.
    bool failed = false;

private:
    // Not empty and within the caps above.
    bool IsWantedSize() const;
    // Gets the page and draws it into image; false when cancelled. Throws on
    // failure, with the job marked failed.
    bool Draw(ConversionDocument& document, std::shared_ptr<ConversionPage>& page);
    // When the job asks for them and the PDF page has form fields: their
    // pictures at the job's scales, out through the renderer's signal for
    // the job's view. A failure is logged and reported through Exception
    // (an abort silently); nothing leaves it, the page is delivered anyway.
    void RenderFormFieldsPass(Renderer& renderer, ConversionPage& page);

protected:
    // Draws the page into image (already allocated at the job's size); true
    // when done, false when cancelled. Throws on failure.
    virtual bool RenderPage(ConversionPage& page, QImage& image);
    // The target image; null when it cannot be allocated.
    virtual QImage AllocateImage() const;
};

}  // namespace Corvane::Qira
