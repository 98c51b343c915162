#include "Qira/Common/Common.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPolygonF>
#include <QStandardPaths>

#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "bast/Dirs.h"
#include "bast/Files.h"
#include "bast/Product.h"
#include "bast/Strings.h"
#include "varn/ErrorText.h"
#include "varn/Errors.h"

namespace Corvane::Qira {

const char* GetErrorCodeName(unsigned code)
{
    static const char* const names[] = {
        "Qira::ERR_UNKNOWN",          "Qira::ERR_NOT_IMPLEMENTED", "Qira::ERR_OUT_OF_RANGE",
        "Qira::ERR_NOT_FOUND",        "Qira::ERR_INCONSISTENCY",   "Qira::ERR_WRONG_PARAM",
        "Qira::ERR_WRONG_FORMAT",     "Qira::ERR_NOT_INITIALIZED", "Qira::ERR_MISSING_RESOURCE",
        "Qira::ERR_ABORTED",          "Qira::ERR_FILE_OPEN",       "Qira::ERR_FILE_SAVE",
        "Qira::ERR_FILE_CREATE",      "Qira::ERR_FILE_IO",         "Qira::ERR_FILE_ACCESS_DENIED",
        "Qira::ERR_FILE_COPY",        "Qira::ERR_NET_REQUEST",     "Qira::ERR_NET_REDIRECTION",
        "Qira::ERR_CE_INCONSISTENCY",
    };
    if (code < 1 || code > std::size(names)) return "";
    return names[code - 1];
}

QString ErrorsToQString(const Bast::Errors& errors) { return WStringToQString(errors.ToString(true)); }

QString ErrorSentenceToQString(const Bast::Errors& errors, const QString& fileName)
{
    // The opening factory's own records for a file it does not hand to the
    // library (an empty file, one without a PDF's name or header) say what
    // the library says of such a file.
    Bast::Errors said = errors;
    for (Bast::Error& e : said) {
        if (e.code != GetErrorCodeName(ERR_WRONG_FORMAT) || e.function == nullptr ||
            std::string_view(e.function) != "Corvane::Qira::DocumentFactory::StartDocumentOpen")
            continue;
        e.code = Varn::GetErrorCodeName(Varn::ERR_PDF_STRUCTURE);
        e.Data1 = e.Data2 == L"the file is empty" ? L"empty" : L"%PDF-";
    }
    QString text = WStringToQString(Varn::ErrorSentence(said, fileName.toStdWString()));
    // A sentence opens with a capital, unless it opens with the file's name.
    if (!text.isEmpty() && (fileName.isEmpty() || !text.startsWith(fileName))) text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}
QString IntToQString(int value) { return QStringLiteral("%1").arg(value); }
QString UIntToQString(unsigned value) { return QStringLiteral("%1").arg(value); }

QString WStringToQString(const std::wstring& text) { return QString::fromStdWString(text); }
QString U8ToQString(const std::string& utf8) { return QString::fromStdWString(Bast::U8ToU16(utf8)); }
std::wstring QStringToWString(const QString& text) { return text.toStdWString(); }
std::string QStringToU8(const QString& text) { return Bast::U16ToU8(text.toStdWString()); }

QRectF GetBoundingRect(const QVector<QPointF>& points)
{
    if (points.isEmpty()) return QRectF();
    return QPolygonF(points).boundingRect();
}

void SetImageAlpha(QImage& image, double opacity, const QColor& excluded)
{
    int alpha;
    if (!(opacity > 0)) alpha = 0;
    else if (opacity >= 1) alpha = 255;
    else alpha = static_cast<int>(std::floor(opacity * 256));
    const bool exclude = excluded.isValid();
    const QRgb skip = excluded.rgba();
    // The pixels are read and written as plain (not premultiplied) colours:
    // QImage::pixel and setPixel take a premultiplied image's stored values
    // as they are, so a new alpha over the old colour would leave values
    // no premultiplied pixel can hold. Such an image is changed in the
    // plain form and converted back.
    const QImage::Format format = image.format();
    const bool convert = image.hasAlphaChannel() && format != QImage::Format_ARGB32;
    QImage plain = convert ? image.convertToFormat(QImage::Format_ARGB32) : QImage();
    QImage& work = convert ? plain : image;
    for (int y = 0; y < work.height(); ++y)
        for (int x = 0; x < work.width(); ++x) {
            const QRgb p = work.pixel(x, y);
            // A clear pixel has no colour of its own (a premultiplied image
            // keeps none), so a clear excluded colour stands for all of them.
            if (exclude && (p == skip || (qAlpha(skip) == 0 && qAlpha(p) == 0))) continue;
            work.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), alpha));
        }
    if (convert) image = plain.convertToFormat(format);
}

// --- folders ---------------------------------------------------------------

namespace {

std::mutex& FoldersLock()
{
    static std::mutex m;
    return m;
}
Bast::HandlePtr<Bast::TempDirHandle>& TempHandle()
{
    static Bast::HandlePtr<Bast::TempDirHandle> h;
    return h;
}
QString& LastDir()
{
    static QString d;
    return d;
}

}  // namespace

QString GetDataDirPath(bool withSlash)
{
    if (QCoreApplication::instance() == nullptr)
        CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::GetDataDirPath");
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::GetDataDirPath");
    return withSlash ? dir + QLatin1Char('/') : dir;
}

QString GetLibraryDataDirPath() { return WStringToQString(Bast::GetInstalledDataDir()); }

QString GetAppDataDirPath(bool withSeparator)
{
    QString dir = WStringToQString(Bast::GetUserDataDir());
    while (dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    if (!QFileInfo::exists(dir)) QDir().mkdir(dir);
    return withSeparator ? dir + QLatin1Char('/') : dir;
}

void InitFileSystem()
{
    std::lock_guard lock(FoldersLock());
    if (TempHandle()) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::InitFileSystem");
    TempHandle().reset(Bast::TempDirHandle::Create(L"", Bast::kApplicationFolder, 2, 0));
    Bast::DirCreate(Bast::GetUserDataDir());
}

void UnInitFileSystem()
{
    std::lock_guard lock(FoldersLock());
    TempHandle().reset();
}

QString GetTempDirPath()
{
    std::lock_guard lock(FoldersLock());
    if (!TempHandle()) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::GetTempDirPath");
    return WStringToQString(TempHandle()->GetPath());
}

QString GetTempFilePath(const QString& prefix, const QString& extension)
{
    std::lock_guard lock(FoldersLock());
    if (!TempHandle()) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::GetTempFilePath");
    return WStringToQString(TempHandle()->GetFilePath(prefix.toStdWString(), extension.toStdWString()));
}

QString GetLastFileOpenDir()
{
    std::lock_guard lock(FoldersLock());
    if (!LastDir().isEmpty() && QFileInfo(LastDir()).isDir()) return LastDir();
    // The documents folder where the user has one; many desktops here have
    // none, and a file dialog started in a missing folder shows its name as
    // the file to open, so the home folder stands in.
    for (const QString& docs : QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation))
        if (QFileInfo(docs).isDir()) return docs;
    return QDir::homePath();
}

void SetLastFileOpenDir(const QString& path)
{
    std::lock_guard lock(FoldersLock());
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    if (!info.exists()) return;
    LastDir() = info.isDir() ? path : info.path();
}

}  // namespace Corvane::Qira
