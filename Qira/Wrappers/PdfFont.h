#pragma once
// The fonts a user may set new text in, as one kind of handle: fonts the
// document already holds, the fourteen standard PDF fonts and the fonts
// installed on the system. Only a document font has a library font that
// text can be set in; a system font gets one when the document embeds it
// (PdfDocument::AddSystemFont).

#include <QMap>
#include <QMetaType>
#include <QString>

#include <memory>
#include <string>

namespace Corvane::Varn::DAL {
class Font;
}

namespace Corvane::Qira {

class PdfFont {
public:
    using Ptr = std::shared_ptr<PdfFont>;
    using ConstPtr = std::shared_ptr<const PdfFont>;

    enum Kind : int { DocumentFont = 1, StandardFont = 2, SystemFont = 3 };

    virtual ~PdfFont() = default;
    int GetKind() const { return kind; }
    // The name shown to the user and the font's key in the font lists.
    virtual QString GetName() const = 0;
    // The library font text can be set in; empty for the standard and the
    // system fonts, which have none.
    virtual std::shared_ptr<Varn::DAL::Font> GetNativeFont() const = 0;

    // Registers Ptr and ConstPtr for queued signals.
    static void RegisterMetaTypes();

protected:
    explicit PdfFont(int kind_) : kind(kind_) {}

private:
    int kind;
};

class PdfDocFont : public PdfFont {
public:
    explicit PdfDocFont(std::shared_ptr<Varn::DAL::Font> font);
    // The library font's name, read under the document lock by whoever made
    // this handle: the name is taken when the handle is made.
    QString GetName() const override { return name; }
    std::shared_ptr<Varn::DAL::Font> GetNativeFont() const override { return font; }

private:
    std::shared_ptr<Varn::DAL::Font> font;
    QString name;
};

class PdfStdFont : public PdfFont {
public:
    static constexpr int kCount = 14;
    // index 0 to 13; another index names no font (an empty name).
    explicit PdfStdFont(int index);
    QString GetName() const override;
    std::shared_ptr<Varn::DAL::Font> GetNativeFont() const override { return nullptr; }
    int GetIndex() const { return index; }

    // The base font name of a standard font index; empty outside 0 to 13.
    static const char* NameOf(int index);
    // One new font per index, in index order, put into fonts under its name
    // (replacing an entry of that name).
    static void GetStandardFonts(QMap<QString, PdfFont::Ptr>& fonts);

private:
    int index;
};

class PdfSysFont : public PdfFont {
public:
    // faceName: as the font list shows it; identification: what names the
    // installed font when it is embedded.
    PdfSysFont(std::string faceName, std::wstring identification);
    QString GetName() const override { return QString::fromStdString(faceName); }
    std::shared_ptr<Varn::DAL::Font> GetNativeFont() const override { return nullptr; }
    const std::string& GetFaceName() const { return faceName; }
    const std::wstring& GetIdentification() const { return identification; }

private:
    std::string faceName;
    std::wstring identification;
};

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::PdfFont::Ptr)
Q_DECLARE_METATYPE(Corvane::Qira::PdfFont::ConstPtr)
