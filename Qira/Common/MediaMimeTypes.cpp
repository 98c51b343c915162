#include "Qira/Common/MediaMimeTypes.h"

#include <QMap>
#include <QMimeDatabase>
#include <QMimeType>

#include "Qira/Common/ProgramFiles.h"

namespace Corvane::Qira {

namespace {

// Built on first use and only read afterwards (a function-local static is
// initialised once, also when threads race for it).
const QMap<QString, QString>& MediaExtensions()
{
    static const QMap<QString, QString> table = {
        {QStringLiteral("video/avi"), QStringLiteral("avi")},
        {QStringLiteral("video/mpeg"), QStringLiteral("mpeg")},
        {QStringLiteral("video/x-ms-asf"), QStringLiteral("asf")},
        {QStringLiteral("video/x-ms-wmv"), QStringLiteral("wmv")},
        {QStringLiteral("video/mp4"), QStringLiteral("mp4")},
        {QStringLiteral("video/ogg"), QStringLiteral("ogg")},
        {QStringLiteral("video/x-matroska"), QStringLiteral("mkv")},
        {QStringLiteral("video/x-flv"), QStringLiteral("flv")},
        {QStringLiteral("video/quicktime"), QStringLiteral("mov")},
        {QStringLiteral("audio/x-aiff"), QStringLiteral("aiff")},
        {QStringLiteral("audio/aiff"), QStringLiteral("aiff")},
        {QStringLiteral("audio/wav"), QStringLiteral("wav")},
        {QStringLiteral("audio/mpeg3"), QStringLiteral("mp3")},
        {QStringLiteral("audio/midi"), QStringLiteral("midi")},
        {QStringLiteral("audio/mp4"), QStringLiteral("mp4a")},
    };
    return table;
}

}  // namespace

QString GetMediaFileExtension(const QString& mimeType)
{
    const auto& table = MediaExtensions();
    const auto it = table.constFind(mimeType);
    return it == table.constEnd() ? QString() : it.value();
}

QString MediaClipExtension(const QString& mimeType, const QString& bareName)
{
    QString ext = GetMediaFileExtension(mimeType);
    if (ext.isNull()) {
        const QMimeDatabase db;
        QString type = mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
        if (mimeType.trimmed().isEmpty() && !bareName.isEmpty())
            type = db.mimeTypeForFile(bareName, QMimeDatabase::MatchExtension).name();
        if (!type.startsWith(QLatin1String("audio/")) && !type.startsWith(QLatin1String("video/")) &&
            !type.startsWith(QLatin1String("image/")))
            return QString();
        const QMimeType known = db.mimeTypeForName(type);
        if (!known.isValid()) return QString();
        ext = known.preferredSuffix();
    }
    if (ext.isEmpty() || !ProgramNameRefusal(QStringLiteral("media.") + ext).isEmpty()) return QString();
    return ext;
}

}  // namespace Corvane::Qira
