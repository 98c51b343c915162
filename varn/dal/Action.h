#pragma once
// Action objects of the document access layer: what a link, a bookmark, a
// screen annotation, a push button or the document's opening does, one
// class per kind the reader knows, read from the typed action dictionary.
//
// The objects hold data and run nothing. Going somewhere, opening a file or
// a URI is done by the application, and only after the user confirmed the
// resolved target that GetTarget gives (launch, remote go-to, URI and
// submit); nothing here starts a program or goes through a shell. The Win
// entries of a launch action are kept and never acted on; every kind
// without a class of its own (JavaScript, Named, ImportData and the rest)
// is an OtherAction and is never interpreted. Only the form actions have an
// operation of their own: ResetFormAction::Execute changes fields of the
// document, SubmitFormAction::Execute produces the form data that the
// caller sends itself.
//
// Next actions are built by a walk with a visited set and a cap: an action
// met again on the walk (a Next chain that leads back) ends that branch.
//
// Write-back (MakeADPObject): an action read from a dictionary is written
// from that dictionary as it stands, so entries the classes do not model
// (unknown Flags bits, an empty Fields array, a folder part of a path, the
// string form of F) come back unchanged; an action made from values is
// written from its values. The caller stores the result in the owning entry.
//
// Build, read and write actions under the document lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Action.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

class Core;
class Destination;
class Document;

enum class ActionType : std::int32_t {
    GoTo = 0,
    RemoteGoTo = 1,
    Launch = 2,
    URI = 4,
    SubmitForm = 5,
    ResetForm = 6,
    Rendition = 7,
    Other = 8,
};

enum class NewWindowMode : std::int32_t { NewWindow = 0, SameWindow = 1, ViewerDefault = 2 };
enum class LaunchOperation : std::int32_t { Open = 0, Print = 1 };

// What the user is asked to confirm before the application acts: the exact
// text of the target, and whether it may be acted on at all (reason tells
// why not: "relative", "scheme", "control character", "white space",
// "empty", "not a PDF file", "not UTF-8").
struct ActionTarget {
    std::wstring text;
    bool allowed = false;
    std::string reason;
};

// A URI as a document gives it: resolved against base (the catalog's URI
// Base; may be empty) when it has no scheme, then allowed only with the
// http, https or mailto scheme (any letter case) and without control
// characters or white space. A relative URI without a base is refused.
ActionTarget ResolveURITarget(const std::string& uri, const std::string& base);
// A submission URL: as ResolveURITarget without a base, http and https only.
ActionTarget ResolveSubmitTarget(const std::string& url);
// A file a launch or remote go-to action names, resolved against the folder
// of documentPath (an absolute file path is kept) and normalised (".", ".."
// and repeated slashes removed, backslashes read as slashes). pdfOnly
// refuses a name that does not end in ".pdf" (any letter case).
ActionTarget ResolveFileTarget(const std::wstring& documentPath, const std::wstring& filePath, bool pdfOnly);

// One widget of a terminal field named by a form action, with the page
// whose Annots hold it (empty when none does). For a field merged with its
// widget both handles are the same dictionary.
struct FormTarget {
    FieldHandle field;
    FieldHandle widget;
    Page::PageHandle page;
};
using FormTargets = std::vector<FormTarget>;

// Lets go of the targets' handles in order when it goes, the records of the targets some places ahead asked
// for first (hints): at the end of a large form's submission its records are far from the caches, and each
// would be waited on in turn.
class FormTargetsRelease {
public:
    explicit FormTargetsRelease(FormTargets& targets) noexcept : targets(targets) {}
    FormTargetsRelease(const FormTargetsRelease&) = delete;
    FormTargetsRelease& operator=(const FormTargetsRelease&) = delete;
    ~FormTargetsRelease();

private:
    FormTargets& targets;
};

class Action {
public:
    using Handle = ADP::Memory::SwapablePtr<ADP::Dictionary_Action>;
    using Ptr = std::shared_ptr<Action>;

    virtual ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // The object of the class the dictionary's type selects, its Next
    // actions built with it. An empty handle or a null core raises
    // ERR_WRONG_PARAM; the constructors' errors pass on (nothing half built).
    static Ptr Create(const Handle& action, const std::shared_ptr<Core>& core);

    ActionType GetType() const noexcept { return kind; }
    // The Next actions, in their order.
    const std::vector<Ptr>& GetNextActions() const noexcept { return next; }
    // The dictionary the action was read from; empty for one made from values.
    const Handle& GetSource() const noexcept { return source; }
    // What reading stepped over (Fields names that find no field), for the
    // caller to report; never field values.
    const Bast::Errors& GetWarnings() const noexcept { return warnings; }
    // The document core the action was read with; null for one made from values.
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }

    // Makes out a handle to a new direct action dictionary holding the
    // action and returns it.
    virtual Handle MakeADPObject(Handle out) const;

    // The widgets a Fields array (a COS array, references followed; empty:
    // none) names, each widget once, in array order and depth first below
    // each named field. An element that is neither a field nor a text string
    // raises ERR_PDF_STRUCTURE (its index); a name that finds no field (or a
    // document without a form) is skipped with an ERR_PDF_STRUCTURE record
    // in warnings (the name). out is cleared first.
    static void FormReadFields(const std::shared_ptr<Core>& core, const COS::ObjectPtr& fields, FormTargets& out,
                               Bast::Errors& warnings);
    // Appends to the Fields array (a COS array) one reference per target,
    // in order, to its terminal field (not the widget): a field whose
    // widgets are several targets is named once per widget. An empty list
    // leaves the array alone. A null handle or one that is no array, and a
    // target without an indirect field, raise ERR_WRONG_PARAM before the
    // array changes.
    static void FormWriteFields(const FormTargets& fields, const COS::ObjectPtr& array);

protected:
    // From a dictionary: an empty handle or a null core raise ERR_WRONG_PARAM.
    Action(ActionType kind, const Handle& action, const std::shared_ptr<Core>& core);
    // From values.
    explicit Action(ActionType kind) noexcept : kind(kind) {}

    // The start of the write-back of an action made from values: a new
    // dictionary of that type in out.
    ADP::Dictionary_Action& BeginNew(Handle& out, ADP::Dictionary_Action::Type type) const;
    // The type of the source dictionary, checked: another one raises
    // ERR_INCONSISTENCY naming function.
    const ADP::Dictionary_Action& CheckSource(ADP::Dictionary_Action::Type type, const char* function) const;

    Bast::Errors warnings;

private:
    ActionType kind;
    Handle source;
    std::shared_ptr<Core> core;
    std::vector<Ptr> next;
};

// Every other kind: kept, never interpreted, written back as the very dictionary it was read
// from.
class OtherAction final : public Action {
public:
    OtherAction(const Handle& action, const std::shared_ptr<Core>& core);
    ~OtherAction() override;
    // The action type's name ("JavaScript").
    std::string GetTypeName() const;
    Handle MakeADPObject(Handle out) const override;
};

class GoToAction final : public Action {
public:
    GoToAction(const Handle& action, const std::shared_ptr<Core>& core);
    // A new go-to action (a null destination raises ERR_WRONG_PARAM).
    explicit GoToAction(std::shared_ptr<Destination> destination);
    ~GoToAction() override;
    const std::shared_ptr<Destination>& GetDestination() const noexcept { return destination; }
    Handle MakeADPObject(Handle out) const override;

private:
    std::shared_ptr<Destination> destination;
};

// The file path of a remote go-to or launch action: the file specification's
// UF, else F, else DOS, or the string form of F.
class RemoteGoToAction final : public Action {
public:
    RemoteGoToAction(const Handle& action, const std::shared_ptr<Core>& core);
    ~RemoteGoToAction() override;
    const std::wstring& GetFilePath() const noexcept { return filePath; }
    // Whether the file specification is of the URL file system (the path is
    // then a URI).
    bool IsURL() const noexcept { return url; }
    const std::shared_ptr<Destination>& GetDestination() const noexcept { return destination; }
    NewWindowMode GetNewWindowMode() const noexcept { return newWindow; }
    // The file to open, against the folder of documentPath; a PDF file only
    // (a URL path: the URI policy without a base).
    ActionTarget GetTarget(const std::wstring& documentPath) const;

private:
    std::wstring filePath;
    bool url = false;
    std::shared_ptr<Destination> destination;
    NewWindowMode newWindow = NewWindowMode::ViewerDefault;
};

class LaunchAction final : public Action {
public:
    LaunchAction(const Handle& action, const std::shared_ptr<Core>& core);
    ~LaunchAction() override;
    const std::wstring& GetFilePath() const noexcept { return filePath; }
    bool IsURL() const noexcept { return url; }
    NewWindowMode GetNewWindowMode() const noexcept { return newWindow; }
    // Win D, O and P: kept, never acted on.
    const std::wstring& GetDefaultDirectory() const noexcept { return defaultDirectory; }
    LaunchOperation GetOperation() const noexcept { return operation; }
    const std::wstring& GetParameters() const noexcept { return parameters; }
    ActionTarget GetTarget(const std::wstring& documentPath) const;

private:
    std::wstring filePath;
    bool url = false;
    NewWindowMode newWindow = NewWindowMode::ViewerDefault;
    std::wstring defaultDirectory;
    LaunchOperation operation = LaunchOperation::Open;
    std::wstring parameters;
};

class URIAction final : public Action {
public:
    URIAction(const Handle& action, const std::shared_ptr<Core>& core);
    // A new URI action (empty bytes raise ERR_WRONG_PARAM).
    URIAction(std::string uri, bool isMap);
    ~URIAction() override;
    const std::string& GetURI() const noexcept { return uri; }
    bool IsMap() const noexcept { return isMap; }
    // The URI against the catalog's Base (none for a new action).
    ActionTarget GetTarget() const;
    Handle MakeADPObject(Handle out) const override;

private:
    std::string uri;
    bool isMap = false;
    std::string base;
};

class ResetFormAction final : public Action {
public:
    ResetFormAction(const Handle& action, const std::shared_ptr<Core>& core);
    ~ResetFormAction() override;
    const FormTargets& GetFields() const noexcept { return fields; }
    // True: the list names the fields to reset; false: those to leave alone.
    bool IsInclude() const noexcept { return include; }
    // Resets the chosen widgets of doc, collected in full first. A signature
    // field that holds a signature is left alone. A null document raises
    // ERR_WRONG_PARAM, an action of another document
    // ERR_OBJ_NOT_SUPPORTED_OPERATION, both before anything changes.
    void Execute(const std::shared_ptr<Document>& doc) const;

private:
    FormTargets fields;
    bool include = true;
};

// One submitted value.
struct SubmitPair {
    std::wstring name;
    std::wstring value;
};
using SubmitPairs = std::vector<SubmitPair>;

class SubmitFormAction final : public Action {
public:
    enum Format : std::int32_t { FDF = 0, HTML = 1, XFDF = 2, PDF = 3 };
    enum Method : std::int32_t { Post = 0, Get = 1 };
    // Flags bits.
    static constexpr std::uint32_t kExclude = 1, kIncludeNoValueFields = 2, kExportFormat = 4, kGetMethod = 8,
                                   kXFDF = 32, kSubmitPDF = 256, kExclFKey = 2048, kEmbedForm = 8192;

    SubmitFormAction(const Handle& action, const std::shared_ptr<Core>& core);
    ~SubmitFormAction() override;

    // F's bytes as the file holds them: the URL sent to, never decoded.
    const std::string& GetURLBytes() const noexcept { return urlBytes; }
    // For display: the escapes decoded (the bytes themselves when they do
    // not decode).
    std::wstring GetURL() const;
    // The URL to confirm: http and https only.
    ActionTarget GetTarget() const;
    Format GetFormat() const noexcept { return format; }
    Method GetHTMLSubmitMethod() const noexcept { return method; }
    std::uint32_t GetFlags() const noexcept { return flags; }
    const FormTargets& GetFields() const noexcept { return fields; }
    bool IsInclude() const noexcept { return include; }

    // The form data of doc. bytes receive the FDF or XFDF document or, for
    // HTML with POST, the encoded pairs; pairs receive the HTML pairs for
    // GET. documentPath gives the file-name part written as the FDF's F and
    // XFDF's href. Errors carry field names, never values: a required field
    // without value raises ERR_FORM_NO_DATA (its name), nothing left to send
    // ERR_OBJECT_NOT_FOUND, the whole-PDF format and an FDF with EmbedForm
    // ERR_OBJ_NOT_SUPPORTED_OPERATION.
    void Execute(const std::shared_ptr<Document>& doc, const std::wstring& documentPath, std::string& bytes,
                 SubmitPairs& pairs) const;

    // The writers, over the fields Execute chose (also used to export every
    // field): pairs, the XFDF document and the FDF document.
    static void WriteHTMLPairs(const std::shared_ptr<Core>& core, const FormTargets& fields, bool includeNoValue,
                               SubmitPairs& pairs);
    static void WriteXFDFObject(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withHref,
                                const FormTargets& fields, bool includeNoValue, std::string& bytes);
    static void WriteFDFObject(const std::shared_ptr<Core>& core, const std::wstring& documentPath, bool withF,
                               const FormTargets& fields, bool includeNoValue, std::string& bytes);

private:
    std::string urlBytes;
    FormTargets fields;
    bool include = true;
    std::uint32_t flags = 0;
    Format format = FDF;
    Method method = Post;
};

// The POST body of pairs: UTF-8, every byte but A-Z a-z 0-9 - . _ ~ as %XX
// (upper-case), "name=value" joined by "&".
std::string EncodeHTMLPairs(const SubmitPairs& pairs);
// XML text of UTF-8 bytes: line feed and carriage return as character
// references, other control bytes and 0x7F as a backslash and three octal
// digits, the five markup characters as entities but the apostrophe; bytes
// from 0x80 on are copied (they are UTF-8).
std::string EscapeXFDFText(const std::string& utf8);
// Two lower-case hexadecimal digits per byte.
std::string BytesToHexText(const std::string& bytes);

// The Flags of a form action's dictionary (0 when absent or no number) and
// its Fields entry as stored (empty when absent).
std::uint32_t GetFormActionFlags(const Action::Handle& action, ADP::Document& store);
COS::ObjectPtr GetFormActionFields(const Action::Handle& action);

// The form actions' view of one field, read from its dictionaries: what the
// field kinds' own classes answer, for kinds that have none yet.
struct FormTargetValue {
    std::wstring key;         // the fully qualified name
    std::wstring exportName;  // TM; empty for none (the key is sent)
    std::int32_t kind = 0;    // FormField::Kind
    std::uint32_t flags = 0;  // the Ff in force
    bool hasValue = false;
    std::vector<std::wstring> values;  // one, or a list box's selections
};

// One terminal field as the walk of the form's field tree read it, its
// inherited name, type, flags and value carried down from the root: what
// ReadFormTargetValue gives at any of its widgets, where the walk can vouch
// for that (a Parent chain that is the walk's own path, nothing raised).
// Its texts are spans of the records' text (FormFieldRecords::ValueOf).
// Places in the records' text and spans are 32 bits wide (FormFieldRecords::
// Fits): a large form's records stay few cache lines.
struct FormFieldRecord {
    std::uint32_t flags = 0;  // the Ff in force
    std::int8_t kind = 0;     // FormField::Kind: with the flags below, a record takes 32 bytes
    bool hasValue = false;
    bool known = false;
    // A text field's value holds only for a widget of a page, no Password
    // flag (the text field's class is asked then) and the field-widget
    // pairing the class accepts, the field and its widgets indirect.
    bool textPairingValid = false;
    std::uint32_t key = 0, keyLength = 0;                // the fully qualified name
    std::uint32_t exportName = 0, exportNameLength = 0;  // TM; empty for none
    std::uint32_t values = 0, valueCount = 0;            // the first of its spans, and how many
};

// The records of one walk, and for each target CollectAllFormTargets gave
// the index of its field's record (kNoRecord for none). The records' texts
// follow one another in text, each value a span (start, length) of it: a
// run keeps no block per field.
struct FormFieldRecords {
    static constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
    std::vector<FormFieldRecord> records;
    std::vector<std::uint32_t> ofTarget;
    std::wstring text;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // 32-bit places, as the records' (Fits)
    // Without texts the records keep no name, export name or value (no
    // spans: a value is counted only): kind, flags and hasValue only.
    bool texts = true;
    // When set, told of each terminal field right after its record (the
    // last one) is added, while the field's dictionaries are at hand; kind
    // is the field's FormActionNodeKind where the walk knows it, else -1.
    std::function<void(const FieldHandle& field, int kind)> walked;
    // Empties the records; texts and walked stay.
    void Clear();
    // Drops the records, text and spans past those counts (what a failed walk added).
    void Truncate(std::size_t recordCount, std::size_t textSize, std::size_t spanCount);
    // Adds r, the record of field (of that kind, or -1), and tells walked.
    void Walked(const FieldHandle& field, int kind, const FormFieldRecord& r);
    // The record of target i when it gives target's value, else null.
    FormFieldRecord* Usable(std::size_t i, const FormTarget& target);
    // Asks for the record of target i ahead of its use (a hint; nothing for none).
    void Prefetch(std::size_t i) const noexcept;
    // Room for about that many fields' records.
    void Reserve(std::size_t fields);
    // Appends s to text; its start.
    std::size_t Append(std::wstring_view s);
    // Appends s to text and its span to spans.
    void AppendSpan(std::wstring_view s);
    // A record of v appended (known).
    void Add(const FormTargetValue& v);
    std::wstring_view Text(std::size_t at, std::size_t length) const noexcept
    {
        return std::wstring_view(text).substr(at, length);
    }
    std::wstring_view Key(const FormFieldRecord& r) const noexcept { return Text(r.key, r.keyLength); }
    // Whether every place in text and spans fits a record's 32 bits (a
    // record made past that is left unknown, or raises).
    bool Fits() const noexcept { return text.size() <= 0xFFFFFFFFu && spans.size() <= 0xFFFFFFFFu; }
    // The record as ReadFormTargetValue gives it.
    FormTargetValue ValueOf(const FormFieldRecord& r) const;
};

// What the walk of the form's field tree learnt of its indirect nodes, by
// record, for the writers that look at the same nodes again: a node's
// FormActionNodeKind, and for a field with kids whether its Kids start with
// a bare widget (or are empty), each -1 where the walk did not read it.
// The walk only writes, one node after another, and a writer that has the
// walk's facts of its fields asks seldom or never: the facts go to a log in
// the walk's order, and a hashed table of them is made at the first look-up
// (later entries folded in at the next one), so that a walk whose facts are
// never asked for writes no slot at random.
class FormNodeFacts {
public:
    struct Facts {
        std::int8_t kind = -1;
        std::int8_t widgetKids = -1;
    };
    // The facts of node, or null when the walk learnt nothing of it.
    const Facts* Find(const void* node) const;
    // The facts of node, to be set now (until the next Add): a part left at
    // -1 keeps what an earlier Add of the node set.
    Facts& Add(const void* node);
    // Room for about that many nodes.
    void Reserve(std::size_t nodes);

private:
    struct Slot {
        const void* node = nullptr;
        Facts facts;
    };
    std::size_t Index(const void* node) const noexcept;
    void Fold() const;               // the log's new entries into the table
    std::vector<Slot> log;           // in the order added
    mutable std::vector<Slot> table;  // open addressing, a power of two long
    mutable std::size_t count = 0, folded = 0;
};

// Every widget of the document's pages, in page order and Annots order; with
// facts, what the walk read of the field nodes is kept there.
// With records, each terminal field's value is read in the same walk.
FormTargets CollectAllFormTargets(const std::shared_ptr<Core>& core, FormNodeFacts* facts = nullptr,
                                  FormFieldRecords* records = nullptr);

FormTargetValue ReadFormTargetValue(const std::shared_ptr<Core>& core, const FormTarget& target);
// What ReadFormTargetValue gives of kind, flags and hasValue, raising what
// it raises, without the texts: key (but for a required field without a
// value), exportName and values stay empty.
FormTargetValue ReadFormTargetState(const std::shared_ptr<Core>& core, const FormTarget& target);
// GetFormFieldNodeKind's answer (0 a field with kids, 1 a merged field and
// widget, 2 a widget of its parent field), the field's dictionary read once.
int FormActionNodeKind(const FieldHandle& field);

// The application's factory: Action::Create.
std::shared_ptr<Action> CreateActionObject(const std::shared_ptr<Core>& core, const Action::Handle& action);

}  // namespace Corvane::Varn::DAL
