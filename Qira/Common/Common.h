#pragma once
// The application's error-code names, the small text helpers used when
// logging, the string conversions between Qt and the libraries, and the
// program's folders.

#include <QMetaType>
#include <QString>
#include <QVector>
#include <QPointF>
#include <QRectF>

#include <string>

#include "bast/Error.h"

class QColor;
class QImage;

namespace Corvane::Qira {

enum ErrorCode : unsigned {
    ERR_UNKNOWN = 1,
    ERR_NOT_IMPLEMENTED = 2,
    ERR_OUT_OF_RANGE = 3,
    ERR_NOT_FOUND = 4,
    ERR_INCONSISTENCY = 5,
    ERR_WRONG_PARAM = 6,
    ERR_WRONG_FORMAT = 7,
    ERR_NOT_INITIALIZED = 8,
    ERR_MISSING_RESOURCE = 9,
    ERR_ABORTED = 10,
    ERR_FILE_OPEN = 11,
    ERR_FILE_SAVE = 12,
    ERR_FILE_CREATE = 13,
    ERR_FILE_IO = 14,
    ERR_FILE_ACCESS_DENIED = 15,
    ERR_FILE_COPY = 16,
    ERR_NET_REQUEST = 17,
    ERR_NET_REDIRECTION = 18,
    ERR_CE_INCONSISTENCY = 19,
};

// "Qira::ERR_..." for codes 1 to 19, the empty text for any other value.
const char* GetErrorCodeName(unsigned code);

// Lets CORVANE_THROW take the application's codes.
inline Bast::ErrorInfo ToErrorInfo(ErrorCode code) { return Bast::ErrorInfo(GetErrorCodeName(code)); }

// The records of a caught error list on one line.
QString ErrorsToQString(const Bast::Errors& errors);
// The sentence a user reads for an error list (the PDF library's wording),
// naming the file, with a capital first letter and a full stop; the records
// themselves belong in the log.
QString ErrorSentenceToQString(const Bast::Errors& errors, const QString& fileName);
QString IntToQString(int value);
QString UIntToQString(unsigned value);

// Conversions between Qt strings and the libraries' wide and UTF-8 strings.
QString WStringToQString(const std::wstring& text);
QString U8ToQString(const std::string& utf8);
std::wstring QStringToWString(const QString& text);
std::string QStringToU8(const QString& text);

// The bounding rectangle of the points (a null rectangle for none).
QRectF GetBoundingRect(const QVector<QPointF>& points);
// Gives every pixel other than the excluded colour (when valid) the alpha of
// the opacity, keeping its colour, in any format (premultiplied ones
// included). A clear excluded colour leaves every clear pixel.
void SetImageAlpha(QImage& image, double opacity, const QColor& excluded);

// --- folders ---------------------------------------------------------------

// The program's own folder (the executable's), with "/" when asked; throws
// ERR_NOT_INITIALIZED without an application object.
QString GetDataDirPath(bool withSlash);
// The installed data folder of the libraries' resource folders, ending "/".
QString GetLibraryDataDirPath();
// The per-user data folder ($XDG_DATA_HOME/Corvane/QXV/2.0); its last level
// is created when missing (its parents are not).
QString GetAppDataDirPath(bool withSeparator);

// The application's private temporary folder and the whole per-user folder.
// A second InitFileSystem throws ERR_INCONSISTENCY.
void InitFileSystem();
void UnInitFileSystem();
// Both throw ERR_NOT_INITIALIZED outside InitFileSystem/UnInitFileSystem.
QString GetTempDirPath();
QString GetTempFilePath(const QString& prefix, const QString& extension);

// The start folder of file dialogs: the remembered one while it exists, else
// the documents folder. Setting a file remembers its folder; a path that
// does not exist is ignored.
QString GetLastFileOpenDir();
void SetLastFileOpenDir(const QString& path);

}  // namespace Corvane::Qira

// Error lists travel in queued signals.
Q_DECLARE_METATYPE(Corvane::Bast::Errors)
