#pragma once
// The user-interface preferences every themed widget reads (UI scale, content
// scale, theme), kept in "Options.UI.xml", and the effective scale factors the
// program runs with, settled once from the screen at start-up.
//
// A scale option of 0 means automatic. Options read from the file are
// untrusted: a negative or non-finite value reads as 0 and the content scale
// is capped at kMaxContentScale.

#include <QMetaType>
#include <QSize>
#include <QString>

namespace Corvane::Qira {

enum class UITheme : int { Dark = 0, Light = 1 };

inline constexpr double kMaxContentScale = 8.0;

class CommonUIOptions {
public:
    static CommonUIOptions& GetInstance();
    virtual ~CommonUIOptions() = default;

    // The stored options (0 = the system default), not the factors in
    // effect, which are settled at start-up (GetUIScaleFactor below).
    double GetUIScaleFactor() const { return uiScale; }
    double GetContentScaleFactor() const { return contentScale; }
    // The same, by names that tell them apart from the factors in effect.
    double GetUIScaleFactorOption() const { return uiScale; }
    double GetContentScaleFactorOption() const { return contentScale; }
    UITheme GetUITheme() const { return theme; }
    void SetUIScaleFactor(double value);
    void SetContentScaleFactor(double value);
    void SetUITheme(UITheme value) { theme = value; }

    // Neither throws. Save writes a new file beside the old one and renames
    // it over it, so a failed save (false) keeps the old file as it was.
    void Load();
    void Load(const QString& path);
    bool Save() const;
    bool Save(const QString& path) const;

    static QString GetDefaultPath();

private:
    double uiScale = 0;
    double contentScale = 0;
    UITheme theme = UITheme::Dark;
};

// What InitScreenMetrics reads of the first screen.
struct ScreenValues {
    bool present = false;  // false: Qt reports no screen
    double logicalDpi = 96;
    double devicePixelRatio = 1;
    QSize availableSize;
};

void SetUIScaleFactor(double value);
void SetContentScaleFactor(double value);
// Reads the first screen and settles the effective factors.
void InitScreenMetrics();
void InitScreenMetrics(const ScreenValues& screen);
// Back to the values before any screen was read (a fresh start).
void ResetScreenMetrics();

double GetUIScaleFactor();
double GetContentScaleFactor();
double GetMaxUIScaleFactor();
double GetLogicalDpiX();
double GetDevicePixelRatio();

// A length times the effective UI scale, rounded half away from zero.
int UIScaled(double length);
double UIScaledF(double length);

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::UITheme)
