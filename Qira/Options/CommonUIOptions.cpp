/*
 * Holds two separate sets of scale values: the stored options in the CommonUIOptions singleton,
 * loaded from and saved to XML, and the factors in effect in the file-level metrics. The free
 * setters seed metrics, InitScreenMetrics then replaces zeros and applies the screen's cap, and
 * the free getters and UIScaled read the result. Nothing here copies the options into metrics, so
 * a loaded or changed option has no effect until it is passed to the free setters.
 */
#include "Qira/Options/CommonUIOptions.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Qira/Common/Common.h"
#include "Qira/Common/XmlValues.h"
#include "bast/XML.h"

namespace Corvane::Qira {

namespace {

// An option file is a few hundred bytes; anything much larger is not ours.
constexpr qint64 kMaxOptionFileSize = 1 << 20;

double Sanitized(double value)
{
    if (!std::isfinite(value) || value < 0) return 0;
    return value;
}

// Zero in the three scale fields means not settled yet. Until a scale is set or InitScreenMetrics
// has run, the uiScale of 0 makes UIScaled return 0.
struct Metrics {
    double logicalDpi = 96;
    double devicePixelRatio = 1;
    double maxUIScale = 0;
    double uiScale = 0;
    double contentScale = 0;
};
Metrics metrics;

}  // namespace

CommonUIOptions& CommonUIOptions::GetInstance()
{
    static CommonUIOptions options;
    return options;
}

void CommonUIOptions::SetUIScaleFactor(double value) { uiScale = Sanitized(value); }
void CommonUIOptions::SetContentScaleFactor(double value)
{
    contentScale = std::min(Sanitized(value), kMaxContentScale);
}

QString CommonUIOptions::GetDefaultPath() { return GetAppDataDirPath(true) + QStringLiteral("Options.UI.xml"); }

void CommonUIOptions::Load()
{
    QString path;
    try {
        // When the path cannot be had, it stays empty and the scales fall back to automatic below.
        path = GetDefaultPath();
    } catch (...) {
    }
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        Load(path);
    } else {
        uiScale = 0;
        contentScale = 0;
    }
}

void CommonUIOptions::Load(const QString& path)
{
    // A missing file leaves the current values alone, unlike Load() without a path, which sets the
    // scales to 0. Neither resets the theme.
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    uiScale = 0;
    contentScale = 0;
    try {
        // The scales are already 0 here, so an oversized file, or one with another root element,
        // leaves them automatic.
        if (QFileInfo(path).size() > kMaxOptionFileSize) return;
        Bast::XML::Doc doc(path.toStdWString());
        Bast::XML::Node root = doc.GetRootNode();
        if (root.GetName() != L"Qira") return;
        Bast::XML::Node ui = root.Get(L"Options").Get(L"UI");
        double v = 0;
        XML::GetVar(ui, QStringLiteral("UIScaleFactor"), v);
        SetUIScaleFactor(v);
        // Cleared so that the UI scale just read cannot pass for a content scale.
        v = 0;
        XML::GetVar(ui, QStringLiteral("ContentScaleFactor"), v);
        SetContentScaleFactor(v);
        // Starts from the current theme. A stored number other than 0 or 1 leaves it unchanged, so
        // no invalid UITheme can come from the file.
        int t = static_cast<int>(theme);
        if (XML::GetVar(ui, QStringLiteral("UITheme"), t)) {
            if (t == 0) theme = UITheme::Dark;
            else if (t == 1) theme = UITheme::Light;
        }
    } catch (...) {
        // A damaged file leaves what was read so far.
    }
}

bool CommonUIOptions::Save() const
{
    try {
        return Save(GetDefaultPath());
    } catch (...) {
        return false;
    }
}

bool CommonUIOptions::Save(const QString& path) const
{
    if (path.isEmpty()) return false;
    try {
        Bast::XML::Doc doc(L"Qira", "en-CA");
        Bast::XML::Node root = doc.GetRootNode();
        Bast::XML::Node ui = root.Add(L"Options").Add(L"UI");
        XML::AddVar(ui, QStringLiteral("UIScaleFactor"), uiScale);
        XML::AddVar(ui, QStringLiteral("ContentScaleFactor"), contentScale);
        XML::AddVar(ui, QStringLiteral("UITheme"), static_cast<int>(theme));
        doc.Save(path.toStdWString());
        return true;
    } catch (...) {
        return false;
    }
}

void SetUIScaleFactor(double value) { metrics.uiScale = Sanitized(value); }
void SetContentScaleFactor(double value) { metrics.contentScale = std::min(Sanitized(value), kMaxContentScale); }

void InitScreenMetrics()
{
    ScreenValues values;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        QScreen* s = screens.first();
        values.present = true;
        values.logicalDpi = s->logicalDotsPerInch();
        values.devicePixelRatio = s->devicePixelRatio();
        values.availableSize = s->availableSize();
    }
    InitScreenMetrics(values);
}

void InitScreenMetrics(const ScreenValues& screen)
{
    metrics.logicalDpi = 96;
    metrics.devicePixelRatio = 1;
    if (screen.present) {
        metrics.logicalDpi = screen.logicalDpi > 0 && std::isfinite(screen.logicalDpi) ? screen.logicalDpi : 96;
        metrics.devicePixelRatio =
            screen.devicePixelRatio > 0 && std::isfinite(screen.devicePixelRatio) ? screen.devicePixelRatio : 1;
    }
    // Worked out once and kept until ResetScreenMetrics. An available area of 1920 x 1040 gives
    // the smaller of 1.73 and 1.875, so about 1.73; 800 x 560 gives 0.78, which is raised to 1, so
    // the cap never pushes a scale below 1.
    if (metrics.maxUIScale == 0) {
        double m = 1;
        if (screen.present && screen.availableSize.isValid())
            m = std::min(screen.availableSize.height() / 600.0, screen.availableSize.width() / 1024.0);
        metrics.maxUIScale = std::max(m, 1.0);
    }
    double scale = metrics.uiScale;
    // The automatic scale is 1.5 at 144 dpi, and 1 at 120 dpi or less. The result is stored back,
    // so a second call treats it as a chosen scale and does not follow a new dpi.
    if (scale == 0) scale = metrics.logicalDpi > 120 ? metrics.logicalDpi / 96 : 1;
    metrics.uiScale = std::min(scale, metrics.maxUIScale);
    if (metrics.contentScale == 0) metrics.contentScale = 1;
}

void ResetScreenMetrics() { metrics = Metrics(); }

double GetUIScaleFactor() { return metrics.uiScale; }
double GetContentScaleFactor() { return metrics.contentScale; }
double GetMaxUIScaleFactor() { return metrics.maxUIScale; }
double GetLogicalDpiX() { return metrics.logicalDpi; }
double GetDevicePixelRatio() { return metrics.devicePixelRatio; }

int UIScaled(double length)
{
    const double p = length * metrics.uiScale;
    if (std::isnan(p)) return 0;
    // A length of 5 at scale 1.5 is 7.5 and gives floor(8.0) = 8; -5 gives ceil(-8.0) = -8.
    const double r = p > 0 ? std::floor(p + 0.5) : std::ceil(p - 0.5);
    // The limits are tested on the double, because converting a value outside the range of int is
    // undefined. NaN had to go earlier, as it would fail both tests.
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

double UIScaledF(double length) { return length * metrics.uiScale; }

}  // namespace Corvane::Qira
