/*
 * Adds annotations to a copy of a PDF and prints what a document holds: annotations, form fields,
 * annotation groups, attachments, and the certificates of a store folder. RunAnnotCommand picks
 * the function by the second word. Each function reads its words first, then starts the libraries,
 * and only then opens a document through OpenPdf. The libraries object is declared before the
 * document, so it outlives it. Bad words give 2, failures print an error or simply give 1, and
 * results go out through PrintLine.
 */
#include "tools/qt/AnnotCommands.h"
#include "tools/qt/CommandText.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <sys/stat.h>

#include <cstdio>
#include <future>
#include <memory>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfFont.h"
#include "Qira/Wrappers/PdfPage.h"
#include "bast/Init.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Document.h"
#include "tools/qt/CommandLibraries.h"
#include "varn/dal/Library.h"

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;
namespace DAL = Corvane::Varn::DAL;

namespace TavroQt {

// The lines start with seven spaces, the width of "usage: ", so they line up under a first usage
// line. The actions command is named here although RunAnnotCommand does not run it, and the kind
// link-uri is left out because AnnotAdd refuses it.
const char* const kAnnotUsage =
    "       tavro-qt annot-add FILE OUT --page N --kind KIND --rect X Y W H [options]\n"
    "         KIND: sticky freetext caret highlight underline squiggly strikeout | stamp NUM |\n"
    "               link-page P [--fit F --zoom Z] | attach PATH [--icon NAME] |\n"
    "               wm-text TEXT --font FACE [--size S --color #RRGGBB --align A --angle D] |\n"
    "               wm-image IMAGE [--size W H --angle D]   (watermarks: [--name NAME])\n"
    "       tavro-qt annots FILE --page N\n"
    "       tavro-qt groups FILE\n"
    "       tavro-qt attachments FILE [--export NAME OUT] [--open-copy NAME]\n"
    "       tavro-qt certs --store DIR [--check THUMBPRINT]\n"
    "       tavro-qt actions FILE --page N [--run K ...] [--confirm yes|no]\n";

namespace {

// The code is the index into the table, so the order of the names must follow the library's
// numbering: 0 is "Text", 13 is "Caret" and 22 is "Watermark". A negative code, or 23 and above,
// gives "Other".
const char* SubtypeOf(int code)
{
    static const char* const names[] = {"Text",      "Link",     "FreeText", "Line",      "Square",
                                        "Circle",    "Polygon",  "PolyLine", "Highlight", "Underline",
                                        "Squiggly",  "StrikeOut", "Stamp",   "Caret",     "Ink",
                                        "Popup",     "FileAttachment", "Sound", "Movie",  "Screen",
                                        "Widget",    "PrinterMark", "Watermark"};
    return code >= 0 && code < int(sizeof names / sizeof *names) ? names[code] : "Other";
}

// The name comes from the value of GetType and not from the object's C++ type. A null annotation
// gives "-", and a type without a case gives plain "Annotation".
QString ClassOf(const AnnotationPtr& a)
{
    if (!a) return QStringLiteral("-");
    switch (a->GetType()) {
    case AnnotationType::StickyNote: return QStringLiteral("StickyNoteAnnotation");
    case AnnotationType::Link: return QStringLiteral("LinkAnnotation");
    case AnnotationType::FreeText: return QStringLiteral("FreeTextAnnotation");
    case AnnotationType::Line: return QStringLiteral("LineAnnotation");
    case AnnotationType::Square: return QStringLiteral("SquareAnnotation");
    case AnnotationType::Circle: return QStringLiteral("CircleAnnotation");
    case AnnotationType::Polygon: return QStringLiteral("PolygonAnnotation");
    case AnnotationType::PolyLine: return QStringLiteral("PolyLineAnnotation");
    case AnnotationType::Highlight: return QStringLiteral("HighlightAnnotation");
    case AnnotationType::Underline: return QStringLiteral("UnderlineAnnotation");
    case AnnotationType::Squiggly: return QStringLiteral("SquigglyAnnotation");
    case AnnotationType::StrikeOut: return QStringLiteral("StrikeOutAnnotation");
    case AnnotationType::Stamp: return QStringLiteral("StampAnnotation");
    case AnnotationType::Caret: return QStringLiteral("CaretAnnotation");
    case AnnotationType::Ink: return QStringLiteral("InkAnnotation");
    case AnnotationType::PopUp: return QStringLiteral("PopUpAnnotation");
    case AnnotationType::FileAttachment: return QStringLiteral("FileAttachmentAnnotation");
    case AnnotationType::Sound: return QStringLiteral("SoundAnnotation");
    case AnnotationType::Movie: return QStringLiteral("MovieAnnotation");
    case AnnotationType::Screen: return QStringLiteral("ScreenAnnotation");
    case AnnotationType::Watermark: return QStringLiteral("WatermarkAnnotation");
    default: return QStringLiteral("Annotation");
    }
}

// The order of the names must follow the values of GetType, 0 to 6. A new name needs the bound 7
// below raised with it.
QString FieldClassOf(const std::shared_ptr<AcroFormField>& f)
{
    static const char* const names[] = {"PushButtonAcroForm", "RadioButtonAcroForm", "CheckBoxAcroForm",
                                        "TextAcroForm",       "ComboBoxAcroForm",    "ListBoxAcroForm",
                                        "SignatureAcroForm"};
    if (!f) return QStringLiteral("-");
    const int t = f->GetType();
    return t >= 0 && t < 7 ? QString::fromLatin1(names[t]) : QStringLiteral("AcroFormField");
}

// Opens with an empty password. The reason for a failure is printed here, so callers only test for
// null and return 1.
std::unique_ptr<PdfDocument> OpenPdf(const QString& path)
{
    try {
        return std::make_unique<PdfDocument>(path, QString(), nullptr);
    } catch (const Bast::Errors& e) {
        PrintError(path + QStringLiteral(": ") + ErrorsToQString(e));
    } catch (...) {
        PrintError(path + QStringLiteral(": cannot open"));
    }
    return nullptr;
}

// The value after option name at args[i]; false when missing.
bool Next(const QStringList& args, int& i, QString& value)
{
    // i is left on the value, and the caller's loop then steps past it: with "--page" at 4 the
    // value is at 5 and the loop goes on at 6. The word is taken as it is, even when it starts
    // with "--".
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}
// A missing word and one that is not a number both give false, since ok is set only by a
// conversion that worked.
bool NextDouble(const QStringList& args, int& i, double& value)
{
    QString s;
    bool ok = false;
    if (Next(args, i, s)) value = s.toDouble(&ok);
    return ok;
}

// The input is args[2] and the output args[3]; the options may follow in any order, except that
// --size depends on a --kind already read. The result line is printed only once the output has
// been saved.
int AnnotAdd(const QStringList& args)
{
    if (args.size() < 4) return 2;
    const QString file = args[2], out = args[3];
    int pageNo = 0;
    QString kind, arg, font, name, icon;
    QStringList extra;
    // A negative sizeW or sizeH means that no size was given for an image, and the image's own
    // size is used; size is the font size of a text watermark.
    double x = 0, y = 0, w = 0, h = 0, fit = 1, zoom = 0, size = 24, angle = 0, sizeW = -1, sizeH = -1;
    int align = Qt::AlignLeft;
    QColor color(Qt::black);
    bool haveRect = false;
    for (int i = 4; i < args.size(); ++i) {
        const QString& s = args[i];
        QString v;
        if (s == QLatin1String("--page")) {
            if (!Next(args, i, v)) return 2;
            // Text that is not a number gives 0, which the check after the loop rejects.
            pageNo = v.toInt();
        } else if (s == QLatin1String("--kind")) {
            if (!Next(args, i, kind)) return 2;
            // These kinds take the next word as their argument, so it must stand directly after
            // the kind.
            if (kind == QLatin1String("stamp") || kind == QLatin1String("link-page") || kind == QLatin1String("link-uri") ||
                kind == QLatin1String("attach") || kind == QLatin1String("wm-text") || kind == QLatin1String("wm-image"))
                if (!Next(args, i, arg)) return 2;
        } else if (s == QLatin1String("--rect")) {
            // The tests run from left to right and each moves i on, so the four numbers are read
            // in the order x, y, width, height.
            if (!NextDouble(args, i, x) || !NextDouble(args, i, y) || !NextDouble(args, i, w) || !NextDouble(args, i, h))
                return 2;
            haveRect = true;
        } else if (s == QLatin1String("--fit")) {
            if (!NextDouble(args, i, fit)) return 2;
        } else if (s == QLatin1String("--zoom")) {
            if (!NextDouble(args, i, zoom)) return 2;
        } else if (s == QLatin1String("--icon")) {
            if (!Next(args, i, icon)) return 2;
        } else if (s == QLatin1String("--font")) {
            if (!Next(args, i, font)) return 2;
        } else if (s == QLatin1String("--name")) {
            if (!Next(args, i, name)) return 2;
        } else if (s == QLatin1String("--size")) {
            // An image takes two numbers and other kinds one, so --kind wm-image has to come
            // first. In "--size 40 20 --kind wm-image" the 40 is read as a font size, and 20 is
            // then an unknown word that ends in a usage error.
            if (kind == QLatin1String("wm-image")) {
                if (!NextDouble(args, i, sizeW) || !NextDouble(args, i, sizeH)) return 2;
            } else if (!NextDouble(args, i, size)) {
                return 2;
            }
        } else if (s == QLatin1String("--color")) {
            if (!Next(args, i, v)) return 2;
            color = QColor(v);
            if (!color.isValid()) return 2;
        } else if (s == QLatin1String("--align")) {
            if (!Next(args, i, v)) return 2;
            // The value is the number of a Qt alignment flag, such as 4 for Qt::AlignHCenter, and
            // not its name.
            align = v.toInt();
        } else if (s == QLatin1String("--angle")) {
            if (!Next(args, i, v)) return 2;
            angle = v.toDouble();  // "nan" and "inf" read as such
            // Any letter case of "nan" is accepted; other text that is not a number leaves the
            // angle at 0.
            if (v.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0) angle = std::nan("");
        } else {
            return 2;
        }
    }
    // An unknown kind is not noticed here but at the end of the chain below, once the document is
    // open.
    if (pageNo < 1 || kind.isEmpty() || !haveRect) return 2;
    CommandLibraries libraries;
    if (!libraries.Ready()) return 1;
    std::unique_ptr<PdfDocument> doc = OpenPdf(file);
    if (!doc) return 1;
    // Width and height become the opposite corner: "--rect 10 20 30 40" gives the corners 10, 20
    // and 40, 60.
    const RectXUS rect(x, y, x + w, y + h);
    // Only the two watermark kinds use the name; a random one keeps unnamed watermarks apart.
    if (name.isEmpty()) name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    AnnotationPtr added;
    try {
        const std::shared_ptr<PdfPage> page = doc->GetPdfPage(quint32(pageNo));
        if (!page) {
            PrintError(QStringLiteral("no page %1").arg(pageNo));
            return 1;
        }
        // AddAnnotation has a numbering of its own, different from the one in SubtypeOf: a caret
        // is 8 here and 13 there.
        if (kind == QLatin1String("sticky")) added = page->AddAnnotation(0, rect);
        else if (kind == QLatin1String("freetext")) added = page->AddAnnotation(1, rect);
        else if (kind == QLatin1String("caret")) added = page->AddAnnotation(8, rect);
        else if (kind == QLatin1String("highlight")) added = page->AddHighlightAnnotation(rect);
        else if (kind == QLatin1String("underline")) added = page->AddUnderlineAnnotation(rect);
        else if (kind == QLatin1String("squiggly")) added = page->AddSquigglyAnnotation(rect);
        else if (kind == QLatin1String("strikeout")) added = page->AddStrikeOutAnnotation(rect);
        else if (kind == QLatin1String("stamp")) {
            bool ok = false;
            const int n = arg.toInt(&ok);
            // Still a usage error although the document is open; nothing has been written at this
            // point.
            if (!ok) return 2;
            added = page->AddStampAnnotation(rect, n);
        } else if (kind == QLatin1String("link-page")) {
            bool ok = false;
            const int target = arg.toInt(&ok);
            if (!ok) return 2;
            // fit was read as a double like the other numbers and is cut to a whole one here, so
            // 2.7 counts as 2.
            added = page->AddGoToPageLinkAnnotation(rect, quint32(target), int(fit), RectXUS(0, 0, 0, 0), zoom);
        } else if (kind == QLatin1String("link-uri")) {
            // The kind is recognised so that the user gets a reason and exit code 1 instead of the
            // usage text.
            PrintError(QStringLiteral("refused: URI links need the library's actions, which are not available"));
            return 1;
        } else if (kind == QLatin1String("attach")) {
            added = page->AddFileAttachmentAnnotation(rect, arg, QString(), icon);
        } else if (kind == QLatin1String("wm-image")) {
            QImage image(arg);
            if (image.isNull()) {
                PrintError(arg + QStringLiteral(": cannot read the image"));
                return 1;
            }
            const std::shared_ptr<PdfImage> pdfImage = doc->AddImage(image);
            // Each side falls back on its own to the image's size in pixels: a 200 by 100 image
            // without --size is placed as 200 by 100.
            const SizeXUS sz(sizeW >= 0 ? sizeW : double(image.width()), sizeH >= 0 ? sizeH : double(image.height()));
            added = page->AddImageWatermarkAnnotation(rect, pdfImage, sz, angle, name);
        } else if (kind == QLatin1String("wm-text")) {
            QMap<QString, PdfFont::Ptr> fonts;
            doc->GetSystemFonts(fonts);
            // The lookup is exact, so --font must equal a key of the map, letter case included.
            const auto it = fonts.constFind(font);
            if (it == fonts.constEnd()) {
                PrintError(QStringLiteral("no installed font ") + font);
                return 1;
            }
            // The cast is unchecked and relies on GetSystemFonts filling the map with system fonts
            // only.
            const auto sys = std::static_pointer_cast<PdfSysFont>(*it);
            QString fontName;
            PdfFont::Ptr docFont;
            bool isNew = false;
            // The watermark needs a font of the document, so the system font is added first and
            // the one handed back in docFont is used below.
            doc->AddSystemFont(sys->GetFaceName(), sys->GetIdentification(), fontName, docFont, isNew);
            added = page->AddTextWatermarkAnnotation(rect, arg, docFont, size, color, align, 1.0, angle, name);
        } else {
            return 2;
        }
    } catch (const Bast::Errors& e) {
        PrintError(ErrorsToQString(e));
        return 1;
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 1;
    }
    // A null result without an exception is a failure too, and the output file is not written.
    if (!added) {
        PrintError(QStringLiteral("nothing added"));
        return 1;
    }
    QString line;
    {
        // The native annotation is read under the lock, and the block releases it before the save.
        // The type and rectangle are read back from the annotation, so the line shows what was
        // stored and not what was asked for.
        auto lock = doc->Lock();
        const DAL::AnnotRect r = added->GetNative()->GetRect().Normalized();
        line = QStringLiteral("added %1 %2 %3 %4 %5 %6")
                   .arg(added->GetName(), QString::fromLatin1(SubtypeOf(int(added->GetNative()->GetType()))), FixedText(r.x0, 3),
                        FixedText(r.y0, 3), FixedText(r.x1, 3), FixedText(r.y1, 3));
    }
    Bast::Errors errors;
    // Save failures are collected in the list, so it has to be looked at before success is
    // reported.
    doc->SaveTo(out, &errors);
    if (!errors.empty()) {
        PrintError(QStringLiteral("save: ") + ErrorsToQString(errors));
        return 1;
    }
    PrintLine(line);
    return 0;
}

// Reaches each root annotation in three ways, by its index, in the full list and in the root list,
// and prints the class found each way so that differences show. After that come a request past the
// highest root index, the page's form fields and two facts about the document.
int Annots(const QStringList& args)
{
    if (args.size() != 5 || args[3] != QLatin1String("--page")) return 2;
    bool ok = false;
    const int pageNo = args[4].toInt(&ok);
    if (!ok || pageNo < 1) return 2;
    CommandLibraries libraries;
    if (!libraries.Ready()) return 1;
    std::unique_ptr<PdfDocument> doc = OpenPdf(args[2]);
    if (!doc) return 1;
    try {
        const std::shared_ptr<PdfPage> page = doc->GetPdfPage(quint32(pageNo));
        if (!page) return 1;
        QVector<AnnotationPtr> roots;
        if (!page->GetRootAnnotations(roots)) return 1;
        const QVector<AnnotationPtr> all = *page->GetAnnotations();
        quint32 count = 0;
        for (const AnnotationPtr& r : roots) {
            const quint32 index = r->GetAnnotationIndex();
            // Ends as one more than the highest root index: roots at 0, 2 and 5 give 6. Without
            // roots it stays 0.
            count = std::max(count, index + 1);
            AnnotationPtr inAll;
            for (const AnnotationPtr& a : all)
                if (*a == *r) inAll = a;
            PrintLine(QStringLiteral("annot %1 one=%2 all=%3 roots=%4 name=%5")
                    .arg(index)
                    .arg(ClassOf(page->GetAnnotation(index)), ClassOf(inAll), ClassOf(r), r->GetName()));
        }
        Bast::Errors errors;
        // This index is meant to find nothing; the error list is passed so that the line can tell
        // an error from a plain null.
        const AnnotationPtr past = page->GetAnnotation(count, &errors);
        PrintLine(QStringLiteral("past-the-end %1 %2").arg(ClassOf(past), errors.empty() ? QStringLiteral("no-error")
                                                                                  : ErrorsToQString(errors)));
        PrintLine(QStringLiteral("counts roots=%1 all=%2").arg(roots.size()).arg(all.size()));
        const quint32 fields = page->GetNumberOfFormFields();
        for (quint32 i = 0; i < fields; ++i) {
            const std::shared_ptr<AcroFormField> f = page->GetFormField(i);
            // A null field still gets its line, so the printed numbers remain the page's field
            // indexes.
            if (!f) {
                PrintLine(QStringLiteral("field %1 -").arg(i));
                continue;
            }
            // The fields print the corner with width and height, whereas annot-add prints two
            // corners.
            const RectXUS r = f->GetPageRect();
            // Null for other kinds of field, which then get no suffix. The suffix brings its own
            // space because %7 and %8 stand side by side.
            auto signature = std::dynamic_pointer_cast<SignatureAcroForm>(f);
            PrintLine(QStringLiteral("field %1 %2 %3 %4 %5 %6 %7%8")
                    .arg(i)
                    .arg(FieldClassOf(f), f->GetName(), FixedText(r.x0, 3), FixedText(r.y0, 3), FixedText(r.Width(), 3), FixedText(r.Height(), 3))
                    .arg(signature ? (signature->IsSigned() ? QStringLiteral(" signed") : QStringLiteral(" unsigned"))
                                   : QString()));
        }
        // These two values are for the whole document and not for the page.
        QVector<SignatureAcroFormPtr> signatures;
        doc->GetSignatureFields(signatures);
        PrintLine(QStringLiteral("signed-fields %1 visible-fields %2")
                .arg(signatures.size())
                .arg(doc->HasVisibleFormFields() ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const Bast::Errors& e) {
        PrintError(ErrorsToQString(e));
        return 1;
    }
    return 0;
}

int Groups(const QStringList& args)
{
    if (args.size() != 3) return 2;
    CommandLibraries libraries;
    if (!libraries.Ready()) return 1;
    std::unique_ptr<PdfDocument> doc = OpenPdf(args[2]);
    if (!doc) return 1;
    try {
        // The groups have to be built before their names and members are asked for. Each line is
        // the name, a tab, and the members as page:index, for example "1:0 1:3".
        doc->BuildAnnotationGroups();
        for (const QString& name : doc->GetAnnotationGroupNames()) {
            QStringList members;
            for (const AnnotationPtr& a : doc->GetAnnotationGroup(name))
                members << QStringLiteral("%1:%2").arg(a->GetPageNo()).arg(a->GetAnnotationIndex());
            PrintLine(name + QLatin1Char('\t') + members.join(QLatin1Char(' ')));
        }
    } catch (const Bast::Errors& e) {
        PrintError(ErrorsToQString(e));
        return 1;
    }
    return 0;
}

// The list is printed first whatever the options say, then the export runs, then the copy. A
// failed export does not hold back the copy, but the exit code stays 1.
int Attachments(const QStringList& args)
{
    if (args.size() < 3) return 2;
    QString exportName, exportTo, copyName;
    for (int i = 3; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--export")) {
            if (!Next(args, i, exportName) || !Next(args, i, exportTo)) return 2;
        } else if (args[i] == QLatin1String("--open-copy")) {
            if (!Next(args, i, copyName)) return 2;
        } else {
            return 2;
        }
    }
    CommandLibraries libraries;
    if (!libraries.Ready()) return 1;
    std::unique_ptr<PdfDocument> doc = OpenPdf(args[2]);
    if (!doc) return 1;
    for (const auto& info : doc->GetAttachments()) {
        const QString modified = info->modified.isValid() ? info->modified.toString(Qt::ISODate) : QStringLiteral("-");
        PrintLine(info->name + QLatin1Char('\t') + QString::number(info->size) + QLatin1Char('\t') + modified +
            QLatin1Char('\t') + info->description);
    }
    int rc = 0;
    if (!exportName.isEmpty()) {
        Bast::Errors errors;
        // A failure that leaves the error list empty is told as "not found".
        if (!doc->ExportAttachment(exportName, exportTo, false, &errors)) {
            PrintError(QStringLiteral("export failed: ") + (errors.empty() ? QStringLiteral("not found") : ErrorsToQString(errors)));
            rc = 1;
        }
    }
    if (!copyName.isEmpty()) {
        Bast::Errors errors;
        const QString path = doc->ExportAttachmentCopy(copyName, &errors);
        struct stat st {};
        // A returned path is not enough: the file must also exist, and stat supplies the mode for
        // the line below.
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
            PrintError(QStringLiteral("copy failed: ") + (errors.empty() ? QStringLiteral("not found") : ErrorsToQString(errors)));
            rc = 1;
        } else {
            // The mode is printed in octal without padding, so a private file shows as 600, not
            // 0600 as the actions command prints it.
            PrintLine(QStringLiteral("copy %1 %2 %3")
                    .arg(path, QString::number(st.st_mode & 07777, 8), QFileInfo(path).absolutePath()));
        }
    }
    return rc;
}

// There is no file word here, so the options start at args[2]; --store is required and --check is
// optional.
int Certs(const QStringList& args)
{
    QString store, check;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--store")) {
            if (!Next(args, i, store)) return 2;
        } else if (args[i] == QLatin1String("--check")) {
            if (!Next(args, i, check)) return 2;
        } else {
            return 2;
        }
    }
    if (store.isEmpty()) return 2;
    CommandLibraries libraries;
    if (!libraries.Ready()) return 1;
    // The current settings are read, changed in one field and set again, so the others keep their
    // values. This must come before the certificates are asked for.
    Corvane::Varn::COS::CertStoreSettings settings = Corvane::Varn::COS::GetCertStoreSettings();
    settings.personalFolder = QDir(store).absolutePath().toStdWString() + L"/";
    Corvane::Varn::COS::SetCertStoreSettings(settings);
    // The certificates belong to no document, but the queries are the
    // document's: a one-page document in the private folder stands in.
    const QString blank = GetTempFilePath(QStringLiteral("certs"), QStringLiteral("pdf"));
    {
        // The block closes the file at its end, so everything is on disk before OpenPdf reads it.
        QFile f(blank);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray pdf = "%PDF-1.4\n";
        QList<int> offsets;
        const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
        for (int i = 0; i < 3; ++i) {
            // The offset is taken before the object is appended, because the table must hold the
            // byte where "1 0 obj" starts. The header is 9 bytes long, so the first offset is 9.
            offsets << pdf.size();
            pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const int xref = pdf.size();
        // Four entries: the free entry 0 and the three objects. PDF requires each entry to be
        // exactly 20 bytes, so the space before the line break is needed; offset 9 becomes
        // "0000000009 00000 n " and a line break.
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (int o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        // Size is the highest object number plus one, and startxref holds the byte where "xref"
        // begins.
        pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        f.write(pdf);
    }
    std::unique_ptr<PdfDocument> doc = OpenPdf(blank);
    if (!doc) return 1;
    try {
        QVector<CertificateInfo> list = doc->GetCertificates();
        // The id is raw bytes, so it is printed in hex; --check takes the same hex text back.
        for (const CertificateInfo& c : list)
            PrintLine(QString::fromLatin1(QByteArray::fromStdString(c.id).toHex()) + QLatin1Char('\t') +
                QString::fromStdWString(c.issuedTo) + QLatin1Char('\t') + QString::fromStdWString(c.issuedBy));
        if (!check.isEmpty()) {
            CertificateInfo wanted;
            wanted.id = QByteArray::fromHex(check.toLatin1()).toStdString();
            // When no certificate in the list has this id, wanted keeps just the id and is still
            // checked, so the check itself has to answer for an unknown one.
            for (const CertificateInfo& c : list)
                if (c.id == wanted.id) wanted = c;
            PdfDocument* raw = doc.get();
            PdfDocument::SetCheckCertificateErrorPresenter([raw](const Bast::Errors& e) {
                // Another thread takes the native lock: it must be free now.
                auto other = std::async(std::launch::async, [raw] { auto lock = raw->LockNative(); });
                // The wait lasts ten seconds at most; a lock that is still held then is reported
                // as "no".
                const bool free = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                PrintLine(QStringLiteral("dialog %1 lock-free=%2").arg(ErrorsToQString(e), free ? QStringLiteral("yes") : QStringLiteral("no")));
            });
            const bool can = doc->CheckCertificate(wanted);
            // The presenter holds a raw pointer to the document, so it is removed as soon as the
            // one call that needs it is over.
            PdfDocument::SetCheckCertificateErrorPresenter({});
            // A certificate that fails the check is a result and not an error of the command, so
            // the exit code is still 0.
            PrintLine(can ? QStringLiteral("true") : QStringLiteral("false"));
        }
    } catch (const Bast::Errors& e) {
        PrintError(ErrorsToQString(e));
        return 1;
    }
    return 0;
}

}  // namespace

// Returns -1 when the second word is missing or names no command here, which cannot be confused
// with the exit codes 0, 1 and 2 of the functions it calls.
int RunAnnotCommand(const QStringList& args)
{
    if (args.size() < 2) return -1;
    const QString& c = args[1];
    if (c == QLatin1String("annot-add")) return AnnotAdd(args);
    if (c == QLatin1String("annots")) return Annots(args);
    if (c == QLatin1String("groups")) return Groups(args);
    if (c == QLatin1String("attachments")) return Attachments(args);
    if (c == QLatin1String("certs")) return Certs(args);
    return -1;
}

}  // namespace TavroQt
