#pragma once
// One open PDF file: the PDF library's document behind the document lock,
// its pages, the saved flag and the validation records of its signatures,
// saving in place or under a new name, information, layout, outline,
// destinations and the signatures' status for the user interface.
//
// The constructor runs on an opening thread; the object then lives on the
// GUI thread. Every call into the PDF library holds the document lock
// (`auto lock = doc.Lock();`); the saved flag and the signature records are
// guarded by a state mutex that is only ever taken inside the lock.
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QStringList>

#include <QMap>

#include <functional>

#include "Qira/Wrappers/AttachmentInfo.h"
#include "Qira/Wrappers/ConversionDocument.h"
#include "Qira/Wrappers/PdfFont.h"
#include "Qira/Wrappers/PdfImage.h"
#include "Qira/Wrappers/SignatureAcroForm.h"
#include "varn/cos/sign/SignTypes.h"

namespace Corvane::Bast {
class ProgressMonitor;
}
namespace Corvane::Varn::DAL {
class Attachment;
class Destination;
}

namespace Corvane::Qira {

class Annotation;
class PdfPage;

enum class PageLayout { SinglePage = 0, OneColumn, TwoColumnLeft, TwoColumnRight, TwoPageLeft, TwoPageRight };
enum class PageMode { UseNone = 0, UseOutlines, UseThumbs, FullScreen, UseOC, UseAttachments };
enum DestinationFitType : int { XYZ = 0, Fit, FitH, FitV, FitR, FitB, FitBH, FitBV };

// Where and how a view shows a document: fitting mode (0 the scale, 1 fit
// page, 2 fit width, 3 as the viewer likes), the 1-based page and the scale.
struct Zoom {
    int mode = 3;
    int pageNo = 1;
    double scale = 1.0;
};

// One bookmark read out of the outline under the document lock, with its
// kids: the page it goes to (0: none in this document), or the address of
// its URI action, or the type of its other action.
// Where a destination shows its page: the page, and the point of it (page
// points, the page as shown: its top left is 0, 0) to bring to the view's
// top left; hasX or hasY is false where the destination leaves that
// coordinate open (Fit, FitB, a null left or top of XYZ, FitH's left, ...).
struct DestinationPlace {
    quint32 pageNo = 0;
    QPointF point;
    bool hasX = false, hasY = false;
};

struct BookmarkEntry {
    QString title;
    quint32 pageNo = 0;
    QString uri;
    QString action;
    bool open = false;
    QVector<BookmarkEntry> kids;
};

struct SignatureCertificateInfo {
    QString name;
    QStringList errors;
    QStringList notes;
    // Chain problems that leave the signature sound (an untrusted root, an
    // expired certificate): shown as warnings, not errors.
    QStringList warnings = {};
};

// What the user is shown of one signature: status 1 valid, 2 valid with
// reservations, 3 invalid; the signer as the verified certificate names it.
struct SignatureInfo {
    int status = 3;
    bool signatureInvalid = false;
    QList<SignatureCertificateInfo> certificates;
    QString signerName;
    bool coversWholeDocument = false;
    bool hasSigningTime = false;
    QDateTime signingTime;
    QString fieldName;
    // The dictionary's own Name: a claim of the document, not verified.
    QString claimedName;
};

class PdfDocument : public ConversionDocument {
    Q_OBJECT
public:
    // Opens the file (a read-only one through a private working copy) with
    // the password as typed; an empty password also opens a file whose
    // user password is empty. Throws Bast::Errors.
    PdfDocument(const QString& filePathName, const QString& password, Bast::ProgressMonitor* monitor);
    ~PdfDocument() override;

    quint32 GetPageCount() override;
    std::shared_ptr<ConversionPage> GetPage(quint32 pageNo) override;
    std::shared_ptr<PdfPage> GetPdfPage(quint32 pageNo);
    // From the native page alone (no wrapper, no conversion page).
    SizeXUS GetPageSize(quint32 pageNo) override;
    // From the native pages' geometry, read together.
    std::vector<SizeXUS> GetPageSizes(std::vector<Bast::Errors>& errors) override;
    std::vector<SizeXUS> GetPageSizesFrom(quint32 first, std::size_t more, bool& complete,
                                          std::vector<Bast::Errors>& errors) override;
    unsigned GetKind() const override { return 0; }

    [[nodiscard]] Varn::DAL::DocumentLock LockNative() override;
    void UnlockNative(Varn::DAL::DocumentLock& lock) override;
    [[nodiscard]] Varn::DAL::DocumentLock Lock() override;
    std::shared_ptr<Varn::DAL::Document> GetNativeDocument() const { return native; }

    // Saves into the document's own file. A document on a working copy is
    // refused with ERR_FILE_ACCESS_DENIED: its changes go to Save As. Never
    // throws; errors (cleared first) tell whether it failed, and a failure
    // leaves the file, the saved flag and the undo history as they were.
    void Save(Bast::Errors* errors = nullptr);
    // Saves under path, replacing an existing file only once the new one is
    // complete (onto the document's own file: in place), and goes on with
    // path as the document's file.
    void SaveTo(const QString& path, Bast::Errors* errors = nullptr);
    // What the latest successful save could not keep of a replaced file
    // (another hard link, its owner or group); empty when it kept all.
    Bast::Errors GetSaveWarnings();

    // The snapshots the library keeps: a view's undo stack holds as many
    // commands, so that each of them can be undone.
    static constexpr int kUndoDepth = 100;

    void TakeSnapshot();
    void Undo(bool keepForRedo);
    void Redo();
    // The snapshots Undo can restore (at most the library's undo depth).
    std::size_t GetUndoStepCount();
    bool IsSaved() const;

    void RefreshSignatureStatuses(Bast::ProgressMonitor* monitor);
    // The certificates of the user's store one may sign with. Throws
    // Bast::Errors.
    QVector<Varn::COS::CertInfo> GetSigningCertificates();
    bool HasSignatures();
    QVector<SignatureInfo> GetSignaturesInfo();
    // 0 no signatures, 1 all valid, 2 valid with reservations, 3 one invalid.
    int GetSignaturesStatus();

    QString GetTitle();
    QString GetAuthor();
    QString GetSubject();
    QString GetKeywords();
    PageLayout GetPageLayout();
    PageMode GetPageMode();
    // The whole outline, read under the lock; empty on failure (errors, when
    // given, get the reason).
    QVector<BookmarkEntry> GetBookmarks(Bast::Errors* errors = nullptr);
    // A new local destination on the page; empty on failure. The caller
    // releases it under the document lock.
    std::shared_ptr<Varn::DAL::Destination> CreateDestination(quint32 pageNo, DestinationFitType type, RectXUS rect,
                                                              double zoom, Bast::Errors* errors = nullptr);
    // False (zoom untouched) when the document names no open destination.
    bool GetOpenDestination(Zoom& zoom);
    // The place a local destination (named ones resolved) shows; false for
    // a remote or unresolved one, or a page the document does not have.
    bool GetDestinationPlace(const std::shared_ptr<Varn::DAL::Destination>& destination, DestinationPlace& place);

    // Files deleted when the document goes.
    void AddTemporaryFile(const QString& path) { temporaryFiles.append(path); }

    // ---- images and fonts for new content. Failures are logged, copied
    // into errors when given, and raised again.

    // The image as an image object of the document: 1-bit (inverted when
    // colour 0 is the lighter one), 8-bit grey, RGB, or RGB with an 8-bit
    // soft mask for an image with alpha; other formats are converted.
    // ERR_UNKNOWN (Data1 the format) for a null image, ERR_WRONG_PARAM for
    // more than kMaxImagePixels or kMaxImageSide a side.
    std::shared_ptr<PdfImage> AddImage(const QImage& image, Bast::Errors* errors = nullptr);
    static constexpr qint64 kMaxImagePixels = 100'000'000;
    static constexpr int kMaxImageSide = 32767;
    // The installed fonts by face name (a later one of a name replaces an
    // earlier); fonts is not cleared first.
    void GetSystemFonts(QMap<QString, PdfFont::Ptr>& fonts, Bast::Errors* errors = nullptr);
    // Embeds the installed font of identification (or finds it embedded
    // already: isNew false) and hands back its document font and name.
    void AddSystemFont(const std::string& faceName, const std::wstring& identification, QString& name,
                       PdfFont::Ptr& font, bool& isNew, Bast::Errors* errors = nullptr);

    // ---- attachments: the files of the embedded-files tree, then those of
    // the file-attachment annotations page by page. Failures are logged and
    // copied into errors when given; none is raised.

    QVector<std::shared_ptr<AttachmentInfo>> GetAttachments(Bast::Errors* errors = nullptr);
    // The same records, the tree's files with name and description only
    // (detailsRead false): their streams are read by ReadAttachmentDetails,
    // when a record's date or size is wanted.
    QVector<std::shared_ptr<AttachmentInfo>> GetAttachmentList(Bast::Errors* errors = nullptr);
    // Reads modified and size of a record whose details are not read yet,
    // with one look-up of its file; a failure leaves the invalid date or 0.
    void ReadAttachmentDetails(AttachmentInfo& record);
    // The same for every record of the list still to be read, their files
    // looked up together.
    void ReadAttachmentDetails(const QVector<std::shared_ptr<AttachmentInfo>>& records);
    QString GetAttachmentName(const std::shared_ptr<Varn::DAL::Attachment>& attachment, Bast::Errors* errors = nullptr);
    QString GetAttachmentDescription(const std::shared_ptr<Varn::DAL::Attachment>& attachment,
                                     Bast::Errors* errors = nullptr);
    // Local time; a null date-time on failure, an invalid one when unset.
    QDateTime GetAttachmentModifyDate(const std::shared_ptr<Varn::DAL::Attachment>& attachment,
                                      Bast::Errors* errors = nullptr);
    qint64 GetAttachmentSize(const std::shared_ptr<Varn::DAL::Attachment>& attachment, Bast::Errors* errors = nullptr);
    // Writes the first attachment of that name (the tree's before the
    // annotations') to target, which the user chose and may exist: the bytes
    // go to a fresh file beside it that replaces it once complete, so a
    // failure leaves the old file as it was. registerTemporary: target is
    // removed when the document goes. A name that matches nothing is logged.
    // True when written.
    bool ExportAttachment(const QString& name, const QString& target, bool registerTemporary,
                          Bast::Errors* errors = nullptr);
    // A copy of the attachment to open: a new file (mode 0600) in the
    // application's private temporary folder under the attachment's name
    // reduced to a safe bare name (" (2)", " (3)" before the extension when
    // taken), removed when the document goes. Nothing is opened here. Empty
    // when nothing was written.
    QString ExportAttachmentCopy(const QString& name, Bast::Errors* errors = nullptr);
    // The same three for the file one record of GetAttachments stands for
    // (its tree entry, else its annotation), so that records of one name
    // stay apart. ExportAttachment replaces an existing target only once
    // the new file is complete. ExportAttachmentToFolder writes into folder
    // under the record's safe bare name, numbered " (2)", " (3)" past the
    // files already there, and never replaces a file; it returns the path
    // written, empty on failure.
    QByteArray GetAttachmentData(const AttachmentInfo& record, Bast::Errors* errors = nullptr);
    bool ExportAttachment(const AttachmentInfo& record, const QString& target, Bast::Errors* errors = nullptr);
    QString ExportAttachmentToFolder(const AttachmentInfo& record, const QString& folder,
                                     Bast::Errors* errors = nullptr);

    // ---- annotation groups, changed pages, field queries, certificates

    void SetAnnotationGroup(const QString& name, const QVector<std::shared_ptr<Annotation>>& members);
    QVector<std::shared_ptr<Annotation>> GetAnnotationGroup(const QString& name) const;
    void AddToAnnotationGroup(const QString& name, const std::shared_ptr<Annotation>& annotation);
    void RemoveAnnotationGroup(const QString& name);
    QStringList GetAnnotationGroupNames() const { return annotationGroups.keys(); }
    // The watermarks of all pages, grouped by name in page order (groups
    // already there are kept, a member is listed once, unnamed watermarks
    // are left out: each is a group of its own); the page count.
    quint32 BuildAnnotationGroups();
    void AddChangedPage(int pageNo);
    const QVector<int>& GetChangedPages() const { return changedPages; }
    // The signed signature fields of all pages (fields cleared first); the
    // page count.
    quint32 GetSignatureFields(QVector<SignatureAcroFormPtr>& fields);
    bool HasVisibleFormFields();
    // Under the native lock. Throws Bast::Errors.
    QVector<CertificateInfo> GetCertificates();
    // Whether the certificate can sign. Never throws: a failure is shown to
    // the user (after the native lock is released) and answers false.
    bool CheckCertificate(const CertificateInfo& certificate);
    // What shows CheckCertificate's failures; the error dialog by default.
    // Returns the one before; an empty function restores the default.
    using ErrorPresenter = std::function<void(const Bast::Errors&)>;
    static ErrorPresenter SetCheckCertificateErrorPresenter(ErrorPresenter presenter);

    // Texts of the chain status bits, translated.
    static QStringList ChainErrorTexts(std::uint64_t bits);
    static QStringList ChainInfoTexts(std::uint32_t bits);
    // Texts of a certificate record in OpenSSL's verification terms (error
    // bits: the verification result codes; note bits: the reasons an issuer
    // candidate was rejected), translated.
    static QStringList VerifyErrorTexts(std::uint64_t bits);
    static QStringList VerifyNoteTexts(std::uint32_t bits);
    // What is shown of one signer's certificate: its name and the texts of
    // its record by the record's kind (the word after the name: 0 the
    // certificate store's chain status, 1 OpenSSL's terms); a record of
    // another kind shows its name alone.
    static SignatureCertificateInfo DescribeCertificate(const Varn::COS::SignerStatus& signer);
    // Seconds east of UTC of a signing time's offset fields (both signed).
    static int UtcOffsetSeconds(int hours, int minutes) { return (hours * 60 + minutes) * 60; }

signals:
    void FilePathNameChanged(const QString& filePathName);

private:
    // Under the lock; the caller holds the state mutex when others may read.
    void RebuildSignatureStatuses(Bast::ProgressMonitor* monitor);
    // What getter reads of the native document under the lock; a library
    // error is logged and raised again, anything else logged and read as a
    // default value.
    template <class F>
    auto ReadUnderLock(F&& getter, const char* function);
    template <class F>
    QString InfoText(F&& getter, const char* function);
    // A catalog entry read as a number of 0 to 5; ERR_NOT_IMPLEMENTED above.
    template <class E, class F>
    E CatalogChoice(F&& getter, const char* function);

    // The bytes of the first attachment of that name (tree, then pages);
    // false when none has it.
    bool ReadAttachmentData(const QString& name, std::string& data, const char* function, Bast::Errors* errors);

    std::shared_ptr<Varn::DAL::Document> native;
    QList<QString> temporaryFiles;
    QMap<QString, QVector<std::shared_ptr<Annotation>>> annotationGroups;
    QVector<int> changedPages;
    mutable QMutex stateMutex;
    std::vector<Varn::COS::SignatureStatus> signatureStatuses;
    bool saved = true;
    // The library rebuilt the file's cross-reference data while reading it:
    // the document differs from its file until it is saved, whatever undo
    // and redo do.
    bool repairedUnsaved = false;
};

}  // namespace Corvane::Qira
