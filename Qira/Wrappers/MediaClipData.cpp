#include "Qira/Wrappers/MediaClipData.h"

#include "Qira/Common/Common.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/Errors.h"
#include "varn/dal/Attachment.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/Rendition.h"

namespace Corvane::Qira {

MediaClip::MediaClip(std::shared_ptr<Varn::DAL::MediaClip> c, PdfDocument* doc, QObject* parent)
    : QObject(parent), document(doc), clip(std::move(c))
{
}

MediaClip::~MediaClip() = default;

int MediaClip::GetType() const { return 0; }

MediaClipData::MediaClipData(std::shared_ptr<Varn::DAL::MediaClipData> c, PdfDocument* doc, QObject* parent)
    : MediaClip(c, doc, parent), clipData(std::move(c))
{
}

MediaClipData::~MediaClipData() = default;

int MediaClipData::GetType() const { return 1; }

QString MediaClipData::GetFileName() const
{
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::MediaClipData::GetFileName", nullptr, QString(), [&] {
        auto lock = document->Lock();
        return WStringToQString(clipData->GetFileName());
    });
}

QString MediaClipData::GetMimeData() const
{
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::MediaClipData::GetMimeData", nullptr, QString(), [&] {
        auto lock = document->Lock();
        return QString::fromStdString(clipData->GetContentType());
    });
}

bool MediaClipData::ExportEmbedFile(const QString& path) const
{
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::MediaClipData::ExportEmbedFile", nullptr, false, [&] {
        auto lock = document->Lock();
        clipData->ExportEmbededFileStream(QStringToWString(path), true);
        return true;
    });
}

QString MediaClipData::ExportToTemporary(const QString& bareName) const
{
    static constexpr const char* fn = "Corvane::Qira::MediaClipData::ExportToTemporary";
    return QIRA_ACTION_OR_VALUE(fn, nullptr, QString(), [&] {
        auto lock = document->Lock();
        const std::wstring bare =
            Varn::DAL::GetSafeFileName(bareName.isEmpty() ? clipData->GetFileName() : QStringToWString(bareName));
        std::wstring folder = QStringToWString(GetTempDirPath());
        if (!folder.empty() && folder.back() != L'/') folder.push_back(L'/');
        for (unsigned number = 1; number <= 1000; ++number) {
            const std::wstring path = folder + Varn::DAL::GetNumberedFileName(bare, number);
            try {
                clipData->ExportEmbededFileStream(path, false);
            } catch (const Bast::Errors& e) {
                if (Varn::CheckErrorCode(e, Varn::ERR_WRONG_PARAM)) continue;  // taken: the next number
                throw;
            }
            const QString written = WStringToQString(path);
            document->AddTemporaryFile(written);
            return written;
        }
        CORVANE_THROW(Varn::ERR_FILE_CREATE, fn, folder);
    });
}

MediaClipSection::MediaClipSection(std::shared_ptr<Varn::DAL::MediaClipSection> c, PdfDocument* doc, QObject* parent)
    : MediaClip(c, doc, parent), clipSection(std::move(c))
{
}

MediaClipSection::~MediaClipSection() = default;

int MediaClipSection::GetType() const { return 2; }

}  // namespace Corvane::Qira
