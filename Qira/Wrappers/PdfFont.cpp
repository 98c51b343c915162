/*
 * Builds the three kinds of font handle, which differ in where their name comes from: the library
 * font, the table of standard names or the face name given.
 */
#include "Qira/Wrappers/PdfFont.h"

#include "varn/dal/Font.h"

namespace Corvane::Qira {

namespace {

// The position is the index PdfStdFont keeps, so the order matters: index 4 is Helvetica.
constexpr const char* kPdfFontStandardNames[PdfStdFont::kCount] = {
    "Times-Roman", "Times-Bold",       "Times-Italic",      "Times-BoldItalic",     "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier",         "Courier-Bold",
    "Courier-Oblique", "Courier-BoldOblique", "Symbol",       "ZapfDingbats"};

}  // namespace

void PdfFont::RegisterMetaTypes()
{
    qRegisterMetaType<PdfFont::Ptr>("Corvane::Qira::PdfFont::Ptr");
    qRegisterMetaType<PdfFont::Ptr>("QiraPdfFontPtr");
    qRegisterMetaType<PdfFont::ConstPtr>("Qira::PdfFont::ConstPtr");
}

PdfDocFont::PdfDocFont(std::shared_ptr<Varn::DAL::Font> font_) : PdfFont(DocumentFont), font(std::move(font_))
{
    // A null library font is accepted and leaves the name empty.
    if (font) name = QString::fromStdString(font->GetName());
}

PdfStdFont::PdfStdFont(int index_) : PdfFont(StandardFont), index(index_) {}

const char* PdfStdFont::NameOf(int index)
{
    // Index -1 or 14 gives an empty string, not null, so GetName can convert the result unchecked.
    return index >= 0 && index < kCount ? kPdfFontStandardNames[index] : "";
}

QString PdfStdFont::GetName() const { return QString::fromLatin1(NameOf(index)); }

void PdfStdFont::GetStandardFonts(QMap<QString, PdfFont::Ptr>& fonts)
{
    for (int i = 0; i < kCount; ++i) fonts.insert(QString::fromLatin1(kPdfFontStandardNames[i]), std::make_shared<PdfStdFont>(i));
}

PdfSysFont::PdfSysFont(std::string faceName_, std::wstring identification_)
    : PdfFont(SystemFont), faceName(std::move(faceName_)), identification(std::move(identification_))
{
}

}  // namespace Corvane::Qira
