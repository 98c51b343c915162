#pragma once
// The application's view of a rendition's media clip: clip data, which
// names a media file (embedded, or only referenced), and clip sections.
// Every call reads the access layer under the document's lock and never
// raises: a failure is logged and gives an empty answer.
//
// Nothing here plays or opens a file. The rendition action shows the file
// name and content type, and only after the user confirmed them opens the
// copy ExportToTemporary wrote, through the desktop opener with an argument
// list, never as a program and never through a shell.

#include <QObject>
#include <QString>

#include <memory>

namespace Corvane::Varn::DAL {
class MediaClip;
class MediaClipData;
class MediaClipSection;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

class PdfDocument;

class MediaClip : public QObject {
    Q_OBJECT
public:
    MediaClip(std::shared_ptr<Varn::DAL::MediaClip> clip, PdfDocument* document, QObject* parent);
    ~MediaClip() override;
    // 0 for the base, 1 clip data, 2 a clip section.
    virtual int GetType() const;

protected:
    PdfDocument* document;  // not owned; its lock guards every call
    std::shared_ptr<Varn::DAL::MediaClip> clip;
};

class MediaClipData : public MediaClip {
    Q_OBJECT
public:
    MediaClipData(std::shared_ptr<Varn::DAL::MediaClipData> clip, PdfDocument* document, QObject* parent);
    ~MediaClipData() override;
    int GetType() const override;

    // The file name the document gives, for display only.
    QString GetFileName() const;
    // The content type (MIME type); empty when none is given.
    QString GetMimeData() const;
    // Writes the embedded file to path, which the user chose: into a fresh
    // file beside it that then replaces it, so a failure leaves an existing
    // file as it was. True when written.
    bool ExportEmbedFile(const QString& path) const;
    // A copy to open: a new file (mode 0600) in the application's private
    // temporary folder under the file name reduced to a safe bare name
    // (" (2)", " (3)" before the extension when taken), removed when the
    // document goes. bareName, when given, takes the place of the file name.
    // Empty when nothing was written.
    QString ExportToTemporary(const QString& bareName = QString()) const;

private:
    std::shared_ptr<Varn::DAL::MediaClipData> clipData;
};

// A clip section: a part of another clip; nothing to read here.
class MediaClipSection : public MediaClip {
public:
    MediaClipSection(std::shared_ptr<Varn::DAL::MediaClipSection> clip, PdfDocument* document, QObject* parent);
    ~MediaClipSection() override;
    int GetType() const override;

private:
    std::shared_ptr<Varn::DAL::MediaClipSection> clipSection;
};

}  // namespace Corvane::Qira
