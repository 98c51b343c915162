#pragma once
// The settings of one text or image watermark: what the watermark dialog
// edits and a page watermark is made from. The program keeps the last
// accepted ones in "Watermark.wmkt" in the per-user data folder; the dialog
// loads and saves further templates where the user chooses.
//
// A template is a file the user picked, so it is untrusted: a file over
// kMaxFileSize loads as the defaults, and a value outside its range (or a
// number that is not finite) keeps its default. Saving writes a new file
// beside the old one and renames it over it, so a failed save keeps the old
// file as it was.

#include <QColor>
#include <QString>

namespace Corvane::Qira {

class WatermarkOptions {
public:
    static constexpr int kImage = 0;
    static constexpr int kText = 1;
    static constexpr qint64 kMaxFileSize = 1 << 20;

    // The ranges a loaded value must lie in (both ends included).
    static constexpr int kMinOpacity = 0, kMaxOpacity = 100;
    static constexpr int kMinAngle = -180, kMaxAngle = 180;
    static constexpr int kMinMargin = 0, kMaxMargin = 40;
    static constexpr int kMinScale = 5, kMaxScale = 10000;
    static constexpr double kMinLineSpacing = 0.5, kMaxLineSpacing = 3.0;
    static constexpr double kMinFontSize = 0.1, kMaxFontSize = 1000.0;

    WatermarkOptions() { Reset(); }
    virtual ~WatermarkOptions() = default;

    // The program's one instance.
    static WatermarkOptions& GetInstance();

    void Reset();
    void SetDefaults() { Reset(); }

    // An empty path or a missing file changes nothing; otherwise the fields
    // are reset first and what the file holds replaces them. Never throws;
    // false when the file is there but is no template that could be read
    // whole (the fields then hold the defaults and what came before the
    // damage).
    bool Load(const QString& path);
    // False when nothing was written (the old file, if any, is untouched).
    bool Save(const QString& path) const;
    // "Watermark.wmkt" in the per-user data folder; a missing file resets.
    void LoadDefault();
    bool SaveDefault() const;
    static QString GetDefaultPath();

    int GetType() const { return type; }
    void SetType(int value) { type = value; }
    const QString& GetImagePath() const { return imagePath; }
    void SetImagePath(const QString& value) { imagePath = value; }
    int GetImageScale() const { return imageScale; }
    void SetImageScale(int value) { imageScale = value; }
    const QString& GetText() const { return text; }
    void SetText(const QString& value) { text = value; }
    int GetTextAlignment() const { return alignment; }
    void SetTextAlignment(int value) { alignment = value; }
    double GetLineSpacing() const { return lineSpacing; }
    void SetLineSpacing(double value) { lineSpacing = value; }
    const QString& GetFontName() const { return fontName; }
    void SetFontName(const QString& value) { fontName = value; }
    double GetFontSize() const { return fontSize; }
    void SetFontSize(double value) { fontSize = value; }
    const QColor& GetTextColor() const { return color; }
    void SetTextColor(const QColor& value) { color = value; }
    int GetOpacity() const { return opacity; }
    void SetOpacity(int value) { opacity = value; }
    int GetAngle() const { return angle; }
    void SetAngle(int value) { angle = value; }
    int GetMarginRatio() const { return marginRatio; }
    void SetMarginRatio(int value) { marginRatio = value; }
    int GetAnchor() const { return anchor; }
    void SetAnchor(int value) { anchor = value; }

private:
    bool Read(const QString& path);

    int type;
    QString imagePath;
    int imageScale;
    QString text;
    int alignment;
    double lineSpacing;
    QString fontName;
    double fontSize;
    QColor color;
    int opacity;
    int angle;
    int marginRatio;
    int anchor;
};

// The program's watermark options (WatermarkOptions::GetInstance).
inline WatermarkOptions& GetWatermarkOptions() { return WatermarkOptions::GetInstance(); }

}  // namespace Corvane::Qira
