/*
 * Fills a watermark's settings from an XML template and writes them back. Load resets the fields
 * and hands over to Read, which replaces a numeric default only when the element is present and
 * its value passes a check; an exception from Read ends in Load as false. LoadDefault and
 * SaveDefault do the same with the per-user file. Save writes just the part that belongs to the
 * current type, so the other type's settings do not survive a round trip.
 */
#include "Qira/Options/WatermarkOptions.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "Qira/Common/Common.h"
#include "Qira/Common/XmlValues.h"
#include "bast/Error.h"
#include "bast/XML.h"

namespace Corvane::Qira {

namespace {

constexpr const char* kTemplateLoad = "Corvane::Qira::WatermarkOptions::Load";

// The element's integer when it is there and inside [low, high].
void ReadTemplateInt(const Bast::XML::Node& parent, const char* name, int low, int high, int& field)
{
    int v = 0;
    const QString n = QString::fromLatin1(name);
    // Without this test a missing element would leave v at 0, which is a valid opacity or angle
    // and would replace the defaults 20 and 45.
    if (!parent.Has(n.toStdWString())) return;
    XML::GetVar(parent, n, v);  // a malformed number reads as 0
    // A value outside the range is dropped, not clamped: a Scale of 3 is below 5 and leaves 100 in
    // place.
    if (v >= low && v <= high) field = v;
}

// The element's number when it is there, finite and inside [low, high].
void ReadTemplateDouble(const Bast::XML::Node& parent, const char* name, double low, double high, double& field)
{
    double v = 0;
    const QString n = QString::fromLatin1(name);
    if (!parent.Has(n.toStdWString())) return;
    XML::GetVar(parent, n, v);
    if (std::isfinite(v) && v >= low && v <= high) field = v;
}

}  // namespace

// The instance starts with the defaults from Reset; the per-user file is read only when
// LoadDefault is called.
WatermarkOptions& WatermarkOptions::GetInstance()
{
    static WatermarkOptions options;
    return options;
}

// The numeric members have no initialisers and the constructor relies on this method, so a new
// field must be set here too or it starts with an indeterminate value.
void WatermarkOptions::Reset()
{
    type = kText;
    imagePath.clear();
    imageScale = 100;
    text.clear();
    alignment = Qt::AlignHCenter;
    lineSpacing = 1.15;
    fontName.clear();
    fontSize = 72.0;
    color = QColor(Qt::blue);
    opacity = 20;
    angle = 45;
    marginRatio = 10;
    anchor = 4;
}

QString WatermarkOptions::GetDefaultPath() { return GetAppDataDirPath(true) + QStringLiteral("Watermark.wmkt"); }

void WatermarkOptions::LoadDefault()
{
    QString path;
    try {
        path = GetDefaultPath();
    } catch (...) {
    }
    // Load leaves the fields alone when the file is missing, so the reset has to happen here. A
    // path that could not be found out, because GetDefaultPath threw, is still empty and takes the
    // same way.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        Reset();
        return;
    }
    Load(path);
}

bool WatermarkOptions::SaveDefault() const
{
    try {
        return Save(GetDefaultPath());
    } catch (...) {
        return false;
    }
}

bool WatermarkOptions::Load(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return true;
    // This comes after the check for a missing file, which must change nothing, and before
    // reading, because Read sets only what the template holds and older values would otherwise
    // show through.
    Reset();
    try {
        return Read(path);
    } catch (...) {
        // A damaged template keeps the defaults and what was read before
        // the damage.
        return false;
    }
}

// Expects freshly reset fields. Both false returns and the version check come before the first
// assignment, so a file refused there leaves pure defaults.
bool WatermarkOptions::Read(const QString& path)
{
    if (QFileInfo(path).size() > kMaxFileSize) return false;
    Bast::XML::Doc doc(QDir::toNativeSeparators(path).toStdWString());
    const Bast::XML::Node root = doc.GetRootNode();
    if (root.GetName() != L"Qira") return false;
    const Bast::XML::Node watermark = root.Get(L"Watermark");
    QString version;
    // The version is compared as text and must match exactly, so "2" or "2.00" is refused. The
    // exception is caught in Load.
    if (!XML::GetVar(watermark, QStringLiteral("Version"), version) || version != QLatin1String("2.0"))
        CORVANE_THROW(ERR_WRONG_FORMAT, kTemplateLoad, version.toStdWString());

    if (watermark.Has(L"Image")) {
        const Bast::XML::Node image = watermark.Get(L"Image");
        type = kImage;
        XML::GetVar(image, QStringLiteral("Path"), imagePath);
        ReadTemplateInt(image, "Scale", kMinScale, kMaxScale, imageScale);
    }
    // Text is read after the image, so a template with both elements ends as kText but keeps the
    // image path and scale it read. With neither element the type stays kText from Reset.
    if (watermark.Has(L"Text")) {
        const Bast::XML::Node node = watermark.Get(L"Text");
        type = kText;
        XML::GetVar(node, QStringLiteral("String"), text);
        if (node.Has(L"Alignment")) {
            int v = 0;
            XML::GetVar(node, QStringLiteral("Alignment"), v);
            // These are Qt flag values (1, 2 and 4), so a range check would not do: 3 lies between
            // them but means left and right together.
            if (v == Qt::AlignLeft || v == Qt::AlignRight || v == Qt::AlignHCenter) alignment = v;
            else qDebug() << "XML Alignment?" << v;
        }
        ReadTemplateDouble(node, "LineSpacing", kMinLineSpacing, kMaxLineSpacing, lineSpacing);
        XML::GetVar(node, QStringLiteral("FontName"), fontName);
        ReadTemplateDouble(node, "FontSize", kMinFontSize, kMaxFontSize, fontSize);
        QString name;
        if (XML::GetVar(node, QStringLiteral("Color"), name)) {
            // QColor also takes colour names and a form with alpha; rebuilding from the three
            // channels turns "#80FF0000" into opaque red.
            const QColor c(name);
            // Only the six-digit form is ours; the alpha is never stored.
            if (c.isValid()) color = QColor(c.red(), c.green(), c.blue());
        }
    }
    ReadTemplateInt(watermark, "Opacity", kMinOpacity, kMaxOpacity, opacity);
    ReadTemplateInt(watermark, "AngleDegsCCW", kMinAngle, kMaxAngle, angle);
    ReadTemplateInt(watermark, "MarginRatio", kMinMargin, kMaxMargin, marginRatio);
    if (watermark.Has(L"Anchor")) {
        int v = 0;
        XML::GetVar(watermark, QStringLiteral("Anchor"), v);
        if (v >= 0 && v <= 8) anchor = v;
        else qDebug() << "XML Anchor?" << v;
    }
    return true;
}

bool WatermarkOptions::Save(const QString& path) const
{
    if (path.isEmpty()) return false;
    try {
        Bast::XML::Doc doc(L"Qira", "en-CA");
        Bast::XML::Node root = doc.GetRootNode();
        Bast::XML::Node watermark = root.Add(L"Watermark");
        XML::AddVar(watermark, QStringLiteral("Version"), QStringLiteral("2.0"));
        if (type == kImage) {
            Bast::XML::Node image = watermark.Add(L"Image");
            XML::AddVar(image, QStringLiteral("Path"), imagePath);
            XML::AddVar(image, QStringLiteral("Scale"), imageScale);
        } else if (type == kText) {
            Bast::XML::Node node = watermark.Add(L"Text");
            XML::AddVar(node, QStringLiteral("String"), text);
            XML::AddVar(node, QStringLiteral("Alignment"), alignment);
            XML::AddVar(node, QStringLiteral("LineSpacing"), lineSpacing);
            XML::AddVar(node, QStringLiteral("FontName"), fontName);
            XML::AddVar(node, QStringLiteral("FontSize"), fontSize);
            // HexRgb gives "#rrggbb" without alpha; the default blue is written as "#0000ff".
            XML::AddVar(node, QStringLiteral("Color"), color.name(QColor::HexRgb));
        }
        XML::AddVar(watermark, QStringLiteral("Opacity"), opacity);
        XML::AddVar(watermark, QStringLiteral("AngleDegsCCW"), angle);
        XML::AddVar(watermark, QStringLiteral("MarginRatio"), marginRatio);
        XML::AddVar(watermark, QStringLiteral("Anchor"), anchor);
        doc.Save(QDir::toNativeSeparators(path).toStdWString());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace Corvane::Qira
