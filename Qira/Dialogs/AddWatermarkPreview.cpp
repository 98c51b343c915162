// The watermark dialog's preview: a miniature of the current page with mock
// text lines and a picture, and the watermark on it as it will be placed.

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "Qira/Dialogs/AddWatermarkDialog.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace {

// Radians in one degree, pi / 180. The painter turns in degrees, while PlacedBox and
// GetWatermarkPosition take radians.
constexpr double kDegree = 0.017453292519943295;
// Below this an image's stored resolution is taken as the screen's.
constexpr double kDefaultImageDpi = 96;
// The preview draws nothing larger than this many times its own size.
constexpr int kPreviewOversize = 4;

// Converts dots per metre to whole dots per inch: 2835 / 39.37 is 72.01, which gives 72. Only a
// result that rounds below 1, such as the 0 of an image with no stored resolution, becomes 96, so
// the callers can divide by it.
int ImageDpi(int dotsPerMeter)
{
    const double dpi = std::round(dotsPerMeter / 39.37007874015748);
    return dpi < 1 ? static_cast<int>(kDefaultImageDpi) : static_cast<int>(dpi);
}

}  // namespace

// Turns the four corners (0,0), (W,0), (0,H) and (W,H) about the origin corner and takes the
// extremes. For a 100 x 50 size at -90 degrees, s is -1 and c is 0, so x runs from 0 to 50 and y
// from -100 to 0: the box lies above p.
QRectF AddWatermarkDialog::PlacedBox(const QPointF& p, const QSize& size, double angle)
{
    const double W = size.width(), H = size.height(), s = std::sin(angle), c = std::cos(angle);
    const double xs[4] = {0, W * c, -H * s, W * c - H * s};
    const double ys[4] = {0, W * s, H * c, W * s + H * c};
    const auto [x0, x1] = std::minmax_element(xs, xs + 4);
    const auto [y0, y1] = std::minmax_element(ys, ys + 4);
    return QRectF(QPointF(p.x() + *x0, p.y() + *y0), QPointF(p.x() + *x1, p.y() + *y1));
}

// The fallback keeps the text visible while the size box holds something that does not parse.
double AddWatermarkDialog::PreviewFontSize() const
{
    double size = 0;
    return sizeBox->ParseCurrentSize(size) ? size : lastFontSize;
}

// For w 156, h 220 and m 10 the pitch is floor(6.6) = 6, the picture is 95 wide and starts at x =
// 51, and the lines beside it stop at 45, one pitch short of it. A wide margin can leave no length
// for a line, hence the test of right against m.
void AddWatermarkDialog::DrawMockPage(QPainter& painter, int w, int h, int m) const
{
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    // A height of 33 or less gives 0 here, and a step of 0 would keep the line loop from ever
    // ending.
    const int pitch = static_cast<int>(std::floor(h * 0.03));
    const int top = static_cast<int>(std::floor(h * 0.3));
    const int bottom = static_cast<int>(std::floor(h * 0.6));
    const int pictureWidth = static_cast<int>(std::floor((w - 2 * m) * 0.7));
    painter.save();
    painter.setPen(QPen(QColor(Qt::lightGray), UIScaled(1), Qt::SolidLine));
    // A flat page has no room for lines: a pitch below one pixel draws none.
    if (pitch >= 1) {
        for (int y = m; y <= h - m; y += pitch) {
            const int right = (top - pitch < y && y < pitch + bottom) ? w - (m + pitch + pictureWidth) : w - m;
            if (right > m) painter.drawLine(m, y, right, y);
        }
    }
    painter.fillRect(QRect(w - pictureWidth - m, top, pictureWidth, bottom - top), Qt::lightGray);
    painter.restore();
}

void AddWatermarkDialog::DrawImage(QPainter& painter, const QSize& pixmapSize, int m, double angle,
                                   double previewScale)
{
    // Turns inches into preview pixels. At content scale 1 and a previewScale of 4 it is 24, so an
    // image 960 pixels wide at 96 dpi, 10 inches, comes out 240 wide at 100 percent.
    const double factor = GetContentScaleFactor() * 96 / previewScale;
    const double naturalW = image.width() / double(ImageDpi(image.dotsPerMeterX())) * factor;
    const double naturalH = image.height() / double(ImageDpi(image.dotsPerMeterY())) * factor;
    const double scale = scaleBox->value() / 100.0;
    double targetW = std::round(scale * naturalW), targetH = std::round(scale * naturalH);
    // A huge result would only cost memory: the preview is capped.
    const double capW = double(kPreviewOversize) * pixmapSize.width();
    const double capH = double(kPreviewOversize) * pixmapSize.height();
    if (!std::isfinite(targetW) || !std::isfinite(targetH)) return;
    // One factor for both sides keeps the proportions: 1248 x 440 against caps of 624 x 880
    // shrinks by min(0.5, 2) to 624 x 220.
    if (targetW > capW || targetH > capH) {
        const double shrink = std::min(capW / targetW, capH / targetH);
        targetW = std::round(targetW * shrink);
        targetH = std::round(targetH * shrink);
    }
    // Less than one pixel cannot be drawn, so placement stays empty as UpdatePreview left it.
    if (targetW < 1 || targetH < 1) return;
    // The result can be smaller than the target on one side, as the ratio kept is that of the
    // pixels and the two resolutions may differ. Position and box therefore use scaled.size().
    const QImage scaled = image.scaled(QSize(int(targetW), int(targetH)), Qt::KeepAspectRatio, Qt::FastTransformation);
    const QPointF p = GetWatermarkPosition(GetAnchor(), pixmapSize, m, angle, scaled.size());
    placement = PlacedBox(p, scaled.size(), angle);
    // p is in pixmap coordinates, but the painter is already shifted and turned. Mapping p back
    // through the inverse puts the origin corner exactly at p, with the image turned about it.
    painter.drawImage(painter.transform().inverted().map(p), scaled);
}

void AddWatermarkDialog::DrawText(QPainter& painter, const QSize& pixmapSize, int m, double angle,
                                  double previewScale)
{
    const QString text = textField->toPlainText();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter.font();
    const PdfFont::ConstPtr chosen = GetFont();
    const QString name = chosen ? chosen->GetName() : QString();
    font.setFamily(name);
    // Weight and slant are read from the font's name, for example "Arial-BoldItalic" sets both.
    font.setWeight(name.contains(QLatin1String("Bold"), Qt::CaseInsensitive) ? QFont::Bold : QFont::Normal);
    font.setItalic(name.contains(QLatin1String("Italic"), Qt::CaseInsensitive));
    // The factor 4/3 is 96/72, points to 96 dpi pixels. Size 72 at content scale 1 and
    // previewScale 4 gives 24.
    double pointSize = PreviewFontSize() * 1.3333333333333333 * GetContentScaleFactor() / previewScale;
    // Text many times the preview's size shows nothing more and costs a lot.
    pointSize = std::min(pointSize, double(kPreviewOversize) * std::max(pixmapSize.width(), pixmapSize.height()));
    // Written as a negated test so that NaN is turned away too; setPointSizeF needs a value above
    // 0.
    if (!(pointSize > 0)) return;
    font.setPointSizeF(pointSize);

    // Empty lines are kept, as they count towards the line gaps. There is at least one part, so
    // the division by n below is defined.
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const QFontMetricsF metrics(font);
    double maxW = 0, sumH = 0, bearing = 0;
    for (const QString& part : parts) {
        const QRectF r = metrics.boundingRect(part);
        maxW = std::max(maxW, r.width());
        sumH += r.height();
        // Keeps the furthest overhang to the left of any line's first character, or 0 when none
        // overhangs. The drawing is shifted by it at the end.
        if (!part.isEmpty()) bearing = std::min(bearing, metrics.leftBearing(part.at(0)));
    }
    const int n = static_cast<int>(parts.size());
    // Spacing stretches only the gaps between lines. Three lines of height 20 give sumH 60 and
    // gaps 40, so a spacing of 1.5 makes the block 60 + 0.5 * 40 = 80 high.
    const double gaps = std::floor(sumH / n) * (n - 1);
    const QSize size(static_cast<int>(std::ceil(maxW)),
                     static_cast<int>(std::trunc(sumH + (spacingBox->value() - 1) * gaps)));
    const QPointF p = GetWatermarkPosition(GetAnchor(), pixmapSize, m, angle, size);
    const QPointF q = painter.transform().inverted().map(p);
    placement = PlacedBox(p, size, angle);

    QTextDocument layout;
    layout.setUndoRedoEnabled(false);
    layout.setDefaultFont(font);
    layout.setIndentWidth(0);
    layout.setDocumentMargin(0);
    // Alignment needs a width to work in: the widest line fills it and the shorter ones move
    // within it. Wrapping is turned off below, so rounding cannot break the widest line.
    layout.setTextWidth(maxW);
    // Each line runs in the direction of its first strong character and is
    // placed by the alignment alone, as the watermark itself is: not in the
    // application's direction, nor mirrored for a right-to-left line.
    QTextOption option{Qt::Alignment(GetTextAlignment()) | Qt::AlignAbsolute};
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setDefaultTextOption(option);
    QTextBlockFormat format;
    format.setLineHeight(spacingBox->value() * 100, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(&layout);
    // Set before the text goes in, because each newline in the text starts a block that takes over
    // the current block's format.
    cursor.setBlockFormat(format);
    cursor.insertText(text);

    painter.translate(q.x() + bearing, q.y());
    QAbstractTextDocumentLayout::PaintContext context;
    const QColor color = GetTextColor();
    // The colour goes into all three groups so that it does not depend on which one the layout
    // draws with.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        context.palette.setColor(group, QPalette::Text, color);
    layout.documentLayout()->draw(&painter, context);
}

// Rebuilds the enabled states and the whole picture from the controls' current values. The Draw
// methods rely on the transform and opacity set here and record placement themselves; it is
// cleared first, so a pass that draws no watermark leaves it empty.
void AddWatermarkDialog::UpdatePreview()
{
    const bool imageKind = IsImageWatermark();
    browseButton->setEnabled(imageKind);
    scaleLabel->setEnabled(imageKind);
    scaleBox->setEnabled(imageKind);
    for (QWidget* w : {static_cast<QWidget*>(textField), static_cast<QWidget*>(alignmentLabel),
                       static_cast<QWidget*>(alignmentBox), static_cast<QWidget*>(spacingLabel),
                       static_cast<QWidget*>(spacingBox), static_cast<QWidget*>(fontLabel),
                       static_cast<QWidget*>(fontBox), static_cast<QWidget*>(sizeLabel), static_cast<QWidget*>(sizeBox),
                       static_cast<QWidget*>(colorLabel), static_cast<QWidget*>(colorButton)})
        w->setEnabled(!imageKind);
    imagePathField->setEnabled(false);

    // The page's size; a page that cannot be read previews as a square.
    double pageW = 1, pageH = 1;
    if (document != nullptr) {
        try {
            if (const std::shared_ptr<PdfPage> page = document->GetPdfPage(document->GetCurrentPageNo())) {
                const SizeXUS size = page->GetSize();
                if (std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0) {
                    pageW = size.width;
                    pageH = size.height;
                }
            }
        } catch (...) {
        }
    }
    // The longer side gets the scaled 220 pixels: a page twice as high as wide becomes 110 x 220.
    // An extreme ratio can round the short side to 0, so both are held at 1 or more.
    const int base = UIScaled(220);
    const double r = pageH / pageW;
    int w = base, h = base;
    if (r > 1) w = static_cast<int>(std::lround(base / r));
    else h = static_cast<int>(std::lround(base * r));
    w = std::max(w, 1);
    h = std::max(h, 1);

    QPixmap pixmap(w, h);
    // How many times larger the page is than its miniature, in inches. With both resolutions at
    // 96, a page width of 816 on 170 pixels gives 8.5 / 1.77 = 4.8.
    const double previewScale = (pageW / GetLogicalDpiX()) / (w / double(pixmap.logicalDpiX()));
    placement = QRectF();
    {
        // The inner block ends the painter before the pixmap is copied and shown.
        QPainter painter(&pixmap);
        const int m = static_cast<int>(std::floor(std::min(w, h) * marginBox->value() / 100.0));
        // Drawn before the turn and the opacity are set, or the page itself would be tilted and
        // faded.
        DrawMockPage(painter, w, h, m);
        painter.translate(QRect(0, 0, w, h).center());
        // The painter turns clockwise for positive degrees, so the sign is flipped to make a
        // positive setting turn counterclockwise. The angle in radians below must keep the same
        // sign, or position and drawing would disagree.
        painter.rotate(-rotationBox->value());
        painter.setOpacity(opacityBox->value() / 100.0);
        const double angle = -rotationBox->value() * kDegree;
        if (imageKind && !image.isNull()) DrawImage(painter, pixmap.size(), m, angle, previewScale);
        else if (!imageKind && !textField->toPlainText().isEmpty())
            DrawText(painter, pixmap.size(), m, angle, previewScale);
    }
    preview = pixmap;
    previewLabel->setPixmap(preview);
}

}  // namespace Corvane::Qira
