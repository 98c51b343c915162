#include "Qira/Annotations/typedannotations.h"

#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/WatermarkAnnotation.h"

namespace Corvane::Qira {

#define QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(Name, BaseClass, Native)                                         \
    Name::Name(std::shared_ptr<Varn::DAL::Native> annotation_, PdfDocument* document_,                        \
               std::shared_ptr<PdfPage> page_, QObject* parent)                                               \
        : BaseClass(annotation_, document_, std::move(page_), parent), typed(std::move(annotation_))          \
    {                                                                                                         \
    }                                                                                                         \
    Name::~Name() = default;

QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(LinkAnnotation, Annotation, Link)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(FreeTextAnnotation, MarkupAnnotation, FreeText)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(LineAnnotation, MarkupAnnotation, Line)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(SquareAnnotation, MarkupAnnotation, Square)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(CircleAnnotation, MarkupAnnotation, Circle)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(PolygonAnnotation, MarkupAnnotation, Polygon)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(PolyLineAnnotation, MarkupAnnotation, PolyLine)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(StampAnnotation, MarkupAnnotation, Stamp)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(CaretAnnotation, MarkupAnnotation, Caret)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(InkAnnotation, MarkupAnnotation, Ink)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(FileAttachmentAnnotation, MarkupAnnotation, FileAttachment)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(SoundAnnotation, MarkupAnnotation, Sound)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(MovieAnnotation, Annotation, Movie)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(ScreenAnnotation, Annotation, Screen)
QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE(WatermarkAnnotation, Annotation, Watermark)

#undef QIRA_PLAIN_ANNOTATION_WRAPPER_DEFINE

}  // namespace Corvane::Qira
