// Command-line driver of the libraries, for tests and benchmarks. It only
// parses arguments and prints; everything it reports comes from the library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "varn/ErrorText.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Font.h"
#include "varn/adp/Library.h"
#include "varn/adp/Image.h"
#include "varn/adp/NameTree.h"
#include "varn/adp/Outline.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/PageContent.h"
#include "varn/cos/Document.h"
#include "varn/cos/Services.h"
#include "varn/cos/SignatureFields.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/sign/SignTypes.h"
#include "varn/cos/Writer.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"
#include "tools/DalSession.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "tools/Tool.h"

namespace Tavro::Tool {
// The outline command (tools/NavCommands.cpp).
int NavOutline(const std::string& file, const std::optional<std::string>& password);
// fonts FILE --document (tools/DocFontCommands.cpp).
int DocumentFonts(const std::string& file, const std::optional<std::string>& password);
// The name of the command being run, set once it is chosen.
std::string& CurrentCommandSlot();
// The file the command is run on (its first word that is no option), for
// the error sentences; --verbose, which adds the error records under them.
std::string& CurrentFileSlot();
bool& VerboseSlot();
bool& PasswordGivenSlot();
}  // namespace Tavro::Tool

namespace {

using Tavro::Tool::TypedSession;
int BuiltInUsage();

namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
namespace Varn = Corvane::Varn;
using Corvane::Bast::Errors;

int BuiltInUsage()
{
    std::cerr << "usage: tavro-tool COMMAND [--password PW] [--verbose] FILE [NUM]   (--verbose: errors with their records)\n"
                 "  objects FILE      NUM GEN KIND of every object in use\n"
                 "  object FILE NUM   the object in PDF syntax (a stream's dictionary)\n"
                 "  stream FILE NUM   a stream's decrypted and decoded data\n"
                 "  check FILE        reads every object and decodes every stream\n"
                 "  save FILE OUT [--full] [--xref-stream] [--touch NUM ...]\n"
                 "                    incremental update (default) or a full rewrite\n"
                 "  sign FILE OUT --p12 FILE --p12-password PW   signs in an incremental update\n"
                 "  verify FILE [--trusted DIR]   one line per signature\n"
                 "  types FILE        NUM GEN CLASS of every object the typed walk reaches\n"
                 "  rewrite FILE OUT [--full]   every typed object reached written anew\n"
                 "  pages FILE        N media X0 Y0 X1 Y1 crop X0 Y0 X1 Y1 rotate R per page\n"
                 "  fonts FILE        NUM GEN SUBTYPE BASEFONT emb=yes|no of each font the pages use\n"
                 "  fonts FILE --map  the same with helper=... face=... map=\"NAME\" file=PATH tounicode=yes|no\n"
                 "  fonts FILE --document   NUM GEN BASEFONT of each font the document access layer lists\n"
                 "                    (pages, inherited resources and forms, then the added-font registries)\n"
                 "  images FILE       NUM GEN WIDTHxHEIGHT COLOURSPACE BPC FILTER per image the pages use\n"
                 "  outline FILE      TITLE -> TARGET per bookmark, indented by depth\n"
                 "  ops FILE PAGE     KEYWORD OPERANDS per content operator of the page, then skipped: N\n"
                 "  rewrite-content FILE OUT   every page's content read and written back as one stream\n";
    return 2;
}

int Usage()
{
    return Tavro::Tool::Usage();
}

std::shared_ptr<COS::Document> Open(const std::string& path, const std::optional<std::string>& password,
                                    bool writable = false)
{
    auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path), false, !writable);
    // A reference to a missing object stays as the file gives it, as the
    // typed store keeps it: it reads as null where it is resolved, and
    // object, save and rewrite all write it back as it was.
    COS::DocumentOptions options;
    options.keepDanglingReferences = true;
    auto open = [&](std::shared_ptr<COS::SecurityHandler> handler) {
        return std::make_shared<COS::Document>(file, false, std::move(handler), 0, options, nullptr);
    };
    if (password)
        return open(std::make_shared<COS::StandardSecurityHandler>(Corvane::Bast::U8ToU16(*password)));
    try {
        return open(nullptr);
    } catch (const Errors& e) {
        // As the application does: an encrypted file is tried once with the
        // empty user password before a password is asked for.
        if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
        return open(std::make_shared<COS::StandardSecurityHandler>(std::wstring()));
    }
}

// Objects in use that the file holds (numbers reserved in this session are not).
std::vector<COS::StoredObject> FileObjects(const COS::Document& doc)
{
    return doc.ListStoredObjects();
}

const char* KindText(const COS::Object& o)
{
    switch (o.GetKind()) {
    case COS::Object::Kind::Boolean: return "boolean";
    case COS::Object::Kind::Number: {
        const auto& t = o.Text();
        return t.find('.') == std::string::npos ? "integer" : "real";
    }
    case COS::Object::Kind::String: return "string";
    case COS::Object::Kind::Name: return "name";
    case COS::Object::Kind::Array: return "array";
    case COS::Object::Kind::Dictionary: return "dictionary";
    case COS::Object::Kind::Stream: return "stream";
    case COS::Object::Kind::Reference: return "reference";
    default: return "null";
    }
}

COS::ObjID IdOf(const COS::Document& doc, const std::string& text)
{
    std::uint64_t n = 0;
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        CORVANE_THROW(Varn::ERR_WRONG_PARAM, "tavro-tool", Corvane::Bast::U8ToU16(text));
    n = std::stoull(text);
    return COS::ObjID(n, doc.GetGeneration(n));
}

int Objects(COS::Document& doc)
{
    for (const auto& e : FileObjects(doc)) {
        const char* kind = "null";
        try {
            kind = KindText(*doc.ReadIndirectObjectInternal(e.GetID(), true, true, false));
        } catch (const Errors&) {
            // An object that cannot be read counts as null, as a reader takes it.
        }
        std::cout << e.number << " " << e.generation << " " << kind << "\n";
    }
    return 0;
}

int Object(COS::Document& doc, const std::string& num)
{
    const auto id = IdOf(doc, num);
    auto object = doc.ReadIndirectObjectInternal(id, true, false, true);
    COS::Object shown;
    if (object->IsStream()) {
        shown.MakeDictionary();
        shown.GetDictionary() = object->GetDictionary();
    } else {
        shown = *object;
    }
    std::string text;
    COS::Writer writer(doc.GetVersionCode(), std::make_shared<IO::StringBuffer>(text));
    writer.Write(shown);
    std::cout << text << "\n";
    return 0;
}

int Stream(COS::Document& doc, const std::string& num)
{
    const auto id = IdOf(doc, num);
    auto object = doc.ReadIndirectObjectInternal(id, true, false, true);
    if (!object->IsStream()) CORVANE_THROW(Varn::ERR_WRONG_PARAM, "tavro-tool", L"not a stream");
    doc.DecodeIndirectObject(*object);
    std::fwrite(object->Text().data(), 1, object->Text().size(), stdout);
    return 0;
}

int Check(COS::Document& doc)
{
    std::size_t objects = 0, streams = 0, unsupported = 0, problems = 0;
    for (const auto& e : FileObjects(doc)) {
        bool damaged = false;
        try {
            auto object = doc.ReadIndirectObjectInternal(e.GetID(), true, false, true);
            ++objects;
            if (doc.IsObjectDamaged(e.number)) {
                // Readable, but only as far as the file goes: damage all the same.
                damaged = true;
                ++problems;
                std::cerr << "object " << e.number << " " << e.generation << ": stream data cut short\n";
            }
            if (object->IsStream()) {
                try {
                    doc.DecodeIndirectObject(*object);
                    ++streams;
                } catch (const Errors& err) {
                    // Filters this build does not decode are not damage.
                    if (!Varn::CheckErrorCode(err, Varn::ERR_PDF_UNSUPPORTED_FEATURE)) throw;
                    ++unsupported;
                }
            }
        } catch (const Errors& err) {
            if (!damaged) ++problems;
            Tavro::Tool::PrintFailure("object " + std::to_string(e.number) + " " + std::to_string(e.generation), err);
        }
    }
    std::cout << "objects: " << objects << ", streams: " << streams << ", not decoded: " << unsupported
              << ", problems: " << problems << (doc.WasRebuilt() ? ", repaired" : "") << "\n";
    return problems == 0 ? 0 : 1;
}

struct SaveOptions {
    bool full = false;
    bool xrefStream = false;
    std::vector<std::string> touch;
    std::string p12, p12Password, trusted;
};

void PrintSaveWarnings(const IO::SafeSave& target)
{
    Tavro::Tool::PrintSaveWarnings(target.GetWarnings());
}

// A full save: a new container with the document's identifiers and handler,
// every object copied under its own number.
void SaveFull(COS::Document& src, const std::string& out, const SaveOptions& options)
{
    Tavro::Tool::SaveFullCopy(src, out, src.GetSecurityHandler(), options.xrefStream);
}

int Save(const std::string& file, const std::string& out, const std::optional<std::string>& password,
         const SaveOptions& options)
{
    std::error_code ec;
    const bool inPlace = std::filesystem::equivalent(file, out, ec);
    if (options.full) {
        auto src = Open(file, password);
        SaveFull(*src, out, options);
        return 0;
    }
    auto doc = Open(file, password, inPlace);
    auto update = [&](COS::Document& d) {
        if (options.xrefStream) d.SetXRefStreams(true, true);
        for (const auto& num : options.touch) d.CopyIndirectObject(d, IdOf(d, num));
        d.Finalize(nullptr);
    };
    if (inPlace) {
        // Appended in place; a failed save truncates the file to its old size.
        update(*doc);
        return 0;
    }
    IO::SafeSave target(Corvane::Bast::U8ToU16(out));
    doc->SwitchStream(target.GetStream(), nullptr);
    update(*doc);
    target.Commit();
    PrintSaveWarnings(target);
    return 0;
}

int Sign(const std::string& file, const std::string& out, const std::optional<std::string>& password,
         const SaveOptions& options)
{
    if (options.p12.empty()) return Usage();
    COS::SignParams params;
    params.file.path = Corvane::Bast::U8ToU16(options.p12);
    params.file.password = Corvane::Bast::U8ToU16(options.p12Password);
    if (!Tavro::Tool::CheckSigningFile(params.file, options.p12)) return 1;
    auto doc = Open(file, password);
    // Signed on a copy that replaces OUT only when the signature is in place.
    IO::SafeSave target(Corvane::Bast::U8ToU16(out));
    doc->SwitchStream(target.GetStream(), nullptr);
    COS::AddSignatureField(*doc, COS::UnusedFieldName(*doc, L"Signature"), params);
    doc->Finalize(nullptr);
    target.Commit();
    PrintSaveWarnings(target);
    return 0;
}

// The exit status of verify: the worst signature's, an error above all.
constexpr int kVerifyError = 1, kVerifyUpdated = 3, kVerifyUntrusted = 4, kVerifyInvalid = 5;

int Verify(COS::Document& doc, const SaveOptions& options)
{
    if (!options.trusted.empty()) {
        auto settings = COS::GetCertStoreSettings();
        settings.trustedFolder = Corvane::Bast::U8ToU16(options.trusted);
        COS::SetCertStoreSettings(settings);
    }
    static constexpr int statuses[] = {0, kVerifyUpdated, kVerifyUntrusted, kVerifyInvalid};
    int worst = 0;
    bool error = false;
    for (const auto& field : COS::ListSignatureFields(doc)) {
        std::cout << Corvane::Bast::U16ToU8(field.name) << ": ";
        try {
            const auto status = doc.SigValidate(*field.signature);
            std::cout << Tavro::Tool::SignatureVerdictLine(status) << "\n";
            worst = std::max(worst, statuses[COS::JudgeSignature(status).overall]);
        } catch (const Errors& e) {
            std::cout << "error, " << Corvane::Bast::U16ToU8(e.ToString(true)) << "\n";
            error = true;
        }
    }
    return error ? kVerifyError : worst;
}

// ---- commands over the typed object store

// Reports what failed in a walk; true when something did. A reference to
// a missing object reads as null: the walk notes it, but nothing failed.
bool ReportWalkFailures(const ADP::TypedWalk& walk, COS::Document& file)
{
    bool failed = false;
    for (const auto& [id, entry] : walk.Reached()) {
        if (entry.errors.empty() || !file.CheckIfIndirectObjectExists(id)) continue;
        Tavro::Tool::PrintProblems("object " + std::to_string(id.number) + " " + std::to_string(id.generation),
                                   entry.errors);
        failed = true;
    }
    return failed;
}

int Types(const std::string& file, const std::optional<std::string>& password)
{
    TypedSession session(file, password);
    const auto walk = ADP::WalkDocument(session.Doc());
    for (const auto& [id, entry] : walk->Reached())
        std::cout << id.number << " " << id.generation << " " << entry.className << "\n";
    // What a class stepped over (a damaged direct child kept as read) is
    // reported without failing the walk.
    for (const auto& [id, entry] : walk->Reached())
        if (!entry.warnings.empty())
            Tavro::Tool::PrintProblems(
                "warning: object " + std::to_string(id.number) + " " + std::to_string(id.generation), entry.warnings);
    return ReportWalkFailures(*walk, session.Doc().GetFileDocument()) ? 1 : 0;
}

void SaveFull(COS::Document& src, const std::string& out, const SaveOptions& options);

// Where each object of targets is named: the trailer's Root or Info, else
// the first key path (as "/Key", "/Key[2]/Inner") of the first object
// reached, in number order, whose value is a reference to it; as
// "trailer /Root" or "OWNER_NUM OWNER_GEN PATH". Objects are read without
// their stream data.
std::map<COS::ObjID, std::string> NamingKeys(COS::Document& file, const ADP::TypedWalk& walk,
                                             const std::set<COS::ObjID>& targets)
{
    std::map<COS::ObjID, std::string> out;
    constexpr std::size_t kMostItems = 1u << 20;  // per object: bounds a hostile file's nesting
    auto scan = [&](const COS::ObjectPtr& top, const std::string& owner) {
        std::vector<std::pair<const COS::Object*, std::string>> pending{{top.get(), ""}};
        for (std::size_t items = 0; !pending.empty() && items < kMostItems && out.size() < targets.size(); ++items) {
            auto [o, path] = pending.back();
            pending.pop_back();
            auto visit = [&](const COS::ObjectPtr& value, std::string at) {
                if (!value) return;
                if (value->IsReference()) {
                    if (targets.count(value->GetID()) != 0 && out.count(value->GetID()) == 0)
                        out[value->GetID()] = owner + " " + at;
                } else if (value->IsArray() || value->IsDictionary() || value->IsStream()) {
                    pending.emplace_back(value.get(), std::move(at));
                }
            };
            if (o->IsArray()) {
                // Pushed last to first, so that the first element is looked at first.
                const COS::Array& a = o->GetArray();
                for (std::size_t i = a.Count(); i-- > 0;) visit(a.Get(i), path + "[" + std::to_string(i) + "]");
            } else if (o->IsDictionary() || o->IsStream()) {
                std::vector<COS::DictionaryEntry> entries(o->GetDictionary().begin(), o->GetDictionary().end());
                for (auto it = entries.rbegin(); it != entries.rend(); ++it) visit(it->value, path + "/" + it->key);
            }
        }
    };
    for (const auto& [id, key] : {std::pair{file.GetRootID(), "/Root"}, std::pair{file.GetInfoID(), "/Info"}})
        if (targets.count(id) != 0) out[id] = std::string("trailer ") + key;
    for (const auto& [id, entry] : walk.Reached()) {
        if (out.size() == targets.size()) break;
        try {
            if (file.CheckIfIndirectObjectExists(id))
                scan(file.ReadIndirectObjectInternal(id, false, true, false),
                     std::to_string(id.number) + " " + std::to_string(id.generation));
        } catch (const Errors&) {
            // An object that cannot be read names nothing.
        }
    }
    return out;
}

// Exit status: 0 when OUT was written with every object the walk reached
// written through its class; 3 when OUT was written but objects the walk
// could not read through their class were kept as the file has them; 1 when
// OUT was not written (an error, or an object its class cannot write). A
// reference to a missing object reads as null and is written as it was: it
// is no failure.
int Rewrite(const std::string& file, const std::string& out, const std::optional<std::string>& password,
            const SaveOptions& options)
{
    TypedSession session(file, password);
    ADP::Document& store = session.Doc();
    COS::Document& fileDoc = store.GetFileDocument();
    ADP::WalkOptions walkOptions;
    walkOptions.markChanged = true;
    const auto walk = ADP::WalkDocument(store, walkOptions);
    // The objects kept as read, then, of those the walk read, the ones their
    // class cannot write: each with its errors.
    std::map<COS::ObjID, Errors> kept, unwritable, undecoded;
    // Whether the file's stream of that number cannot be decoded: its class
    // writes its data as read all the same.
    auto undecodable = [&](const COS::ObjID& id) {
        try {
            auto object = fileDoc.ReadIndirectObjectInternal(id, true, false, true);
            if (!object->IsStream()) return false;
            fileDoc.DecodeIndirectObject(*object);
            return false;
        } catch (const Errors&) {
            return true;
        }
    };
    for (const auto& [id, entry] : walk->Reached()) {
        if (!fileDoc.CheckIfIndirectObjectExists(id)) continue;  // a missing object: null
        if (!entry.errors.empty()) {
            kept[id] = entry.errors;
            continue;
        }
        try {
            (void)store.GetCOSObject(id);
        } catch (const Errors& e) {
            (undecodable(id) ? undecoded : unwritable)[id] = e;
        }
    }
    std::set<COS::ObjID> named;
    for (const auto& [id, e] : kept) named.insert(id);
    for (const auto& [id, e] : unwritable) named.insert(id);
    const auto keys = named.empty() ? std::map<COS::ObjID, std::string>() : NamingKeys(fileDoc, *walk, named);
    auto report = [&](const std::map<COS::ObjID, Errors>& list, const char* what) {
        for (const auto& [id, errors] : list) {
            const auto key = keys.find(id);
            std::cerr << "rewrite: object " << id.number << " " << id.generation << ", class "
                      << walk->Reached().at(id).className << ", key "
                      << (key == keys.end() ? std::string("-") : key->second) << ": " << what << ": "
                      << Corvane::Bast::U16ToU8(errors.ToString(true)) << "\n";
        }
    };
    report(kept, "kept as read");
    report(unwritable, "cannot be written through its class");
    for (const auto& [id, errors] : undecoded)
        std::cerr << "warning: object " << id.number << " " << id.generation << " (" << walk->Reached().at(id).className
                  << "): its data cannot be decoded, so its stream is written as read: "
                  << Corvane::Bast::U16ToU8(errors.ToString(true)) << "\n";
    if (!unwritable.empty()) {
        std::cerr << "rewrite: " << out << " not written\n";
        return 1;
    }
    if (options.full) {
        // The update is made in memory, then every object copied into OUT.
        std::string bytes;
        store.SaveTo(std::make_shared<IO::StringBuffer>(bytes), nullptr);
        SaveFull(fileDoc, out, options);
    } else {
        store.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
        Tavro::Tool::PrintSaveWarnings(store.GetSaveWarnings());
    }
    return kept.empty() ? 0 : 3;
}

int Pages(const std::string& file, const std::optional<std::string>& password)
{
    return Tavro::Tool::DalPages(file, password);
}

// ---------------------------------------------------------------- navigation

// The outline goes through the document access layer.
int OutlineCommand(const std::string& file, const std::optional<std::string>& password)
{
    return Tavro::Tool::NavOutline(file, password);
}

// ---------------------------------------------------------------- fonts

// A value with a reference followed once; a missing object reads as null.
COS::ObjectPtr Resolved(COS::Document& file, const COS::ObjectPtr& value)
{
    if (!value || !value->IsReference()) return value;
    return file.CheckIfIndirectObjectExists(value->GetID()) ? file.GetObject(value->GetID()) : COS::NewNull();
}

COS::ObjectPtr EntryOf(COS::Document& file, const COS::ObjectPtr& dict, std::string_view key)
{
    return dict && (dict->IsDictionary() || dict->IsStream()) ? Resolved(file, dict->GetDictionary().Get(key))
                                                              : COS::ObjectPtr();
}

bool IsDict(const COS::ObjectPtr& o) { return o && o->IsDictionary(); }

using ResourcesPtr = ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>;

// The typed handle held under key by any of maps, through call (which gets
// the handle and returns true when it used it); false when no map holds it.
template <class Call, class... Maps>
bool WithEntry(const std::string& key, Call call, const Maps&... maps)
{
    bool found = false;
    (
        [&](const auto& map) {
            if (found) return;
            const auto it = map.find(key);
            if (it != map.end() && it->second) found = call(it->second);
        }(maps),
        ...);
    return found;
}

// The source of a typed handle's object, or of the file's object it names
// when the object cannot be loaded; empty when neither reads.
template <class H>
COS::ObjectPtr SourceOf(ADP::Document& doc, const H& handle)
{
    try {
        return handle->GetSource();
    } catch (const Errors&) {
        if (!handle.IsIndirect()) return {};
        try {
            return doc.GetCOSObject(handle.GetObjID());
        } catch (const Errors&) {
            return {};
        }
    }
}

// The resources named by a stream's Resources entry (the stream as read).
ResourcesPtr ResourcesOfStream(ADP::Document& doc, const COS::ObjectPtr& stream)
{
    if (!stream || !stream->IsStream()) return {};
    try {
        return ADP::GetSwapablePtr<ADP::Dictionary_Resource>(doc, stream->GetDictionary().Get("Resources"), true);
    } catch (const Errors&) {
        return {};
    }
}

// The resource dictionaries the pages draw with, in page order, from the
// typed page list: each page's own or inherited Resources, then those of its
// annotations' normal appearances (the one AS selects): of all of them, as
// the fonts are counted, or of those shown on screen (neither Hidden nor
// NoView), as the images are.
// Annotations have no typed class of their own yet, so their appearance
// streams are found from the page's Annots entry as read.
enum class Appearances { All, Shown };

bool AnnotShown(COS::Document& file, const COS::ObjectPtr& annot)
{
    constexpr std::int64_t kHidden = 2, kNoView = 32;
    const COS::ObjectPtr flags = EntryOf(file, annot, "F");
    try {
        return !flags || !flags->IsNumber() || (flags->ToInt() & (kHidden | kNoView)) == 0;
    } catch (const Errors&) {
        return true;
    }
}

// One content the pages draw, with the resources it draws with: a page's
// own content (page set), or the normal appearance stream of one of its
// annotations (stream set).
struct Drawing {
    ResourcesPtr resources;  // empty when none is given
    ADP::Memory::SwapablePtr<ADP::Dictionary_Page> page;
    COS::ObjectPtr stream;
    // For an appearance stream, its page's resources: readers draw it over
    // the page and look a name its own resources lack up there.
    ResourcesPtr outer;
};

std::vector<Drawing> PageDrawings(ADP::Document& doc, Appearances appearances)
{
    std::vector<Drawing> out;
    COS::Document& file = doc.GetFileDocument();
    for (const ADP::PageEntry& p : ADP::ListDocumentPages(doc)) {
        out.push_back(Drawing{p.values.resources, p.page, {}, {}});
        const COS::ObjectPtr page = SourceOf(doc, p.page);
        const COS::ObjectPtr annots = EntryOf(file, page, "Annots");
        if (!annots || !annots->IsArray()) continue;
        for (const COS::ObjectPtr& a : annots->GetArray()) {
            const COS::ObjectPtr annot = Resolved(file, a);
            if (appearances == Appearances::Shown && !AnnotShown(file, annot)) continue;
            COS::ObjectPtr normal = EntryOf(file, EntryOf(file, annot, "AP"), "N");
            if (IsDict(normal)) {
                const COS::ObjectPtr state = EntryOf(file, annot, "AS");
                normal = state && state->IsName() ? EntryOf(file, normal, state->Text()) : COS::ObjectPtr();
            }
            if (normal && normal->IsStream())
                out.push_back(Drawing{ResourcesOfStream(doc, normal), {}, normal, p.values.resources});
        }
    }
    return out;
}

std::vector<ResourcesPtr> PageResources(ADP::Document& doc, Appearances appearances)
{
    std::vector<ResourcesPtr> out;
    for (Drawing& d : PageDrawings(doc, appearances))
        if (d.resources) out.push_back(std::move(d.resources));
    return out;
}

// Calls use(value, font) on every Font entry of resources (in the order of
// the file; font is empty for an entry the typed map could not build) and,
// depth first in entry order, of the resources of the forms and patterns it
// names, each indirect object once.
// What one listing has looked at: the forms, patterns and resources met,
// and the indirect Font, XObject and Pattern maps read in full. A map shared
// by many resources dictionaries (direct ones in every form, say) is read
// once: a second read would find only forms and fonts already met, except
// for a Font map's direct fonts, which are kept and given again.
struct FontScan {
    std::set<COS::ObjID> visited;
    std::set<COS::ObjID> maps;
    std::map<COS::ObjID, std::vector<std::pair<COS::ObjectPtr, ADP::Memory::SwapablePtr<ADP::Dictionary_Font>>>>
        directFonts;
};

template <class Use>
void ScanFonts(ADP::Document& doc, const ResourcesPtr& resources, FontScan& scan, Use use)
{
    std::set<COS::ObjID>& visited = scan.visited;
    struct Frame {
        ResourcesPtr dict;
        std::vector<ResourcesPtr> children;
        std::size_t next = 0;
    };
    constexpr std::size_t kMostNested = 256;
    // The entries of a typed map in the order of the file.
    auto entriesOf = [](const auto& map) {
        const COS::ObjectPtr source = map->GetSource();
        return source && source->IsDictionary() ? source->GetDictionary() : COS::Dictionary();
    };
    // The resources of one XObject or pattern entry; visited marks the
    // objects met.
    auto childResources = [&](const COS::DictionaryEntry& e, auto&... maps) {
        ResourcesPtr found;
        if (e.value->IsReference() && !visited.insert(e.value->GetID()).second) return found;
        WithEntry(
            e.key,
            [&](const auto& handle) {
                found = ResourcesOfStream(doc, SourceOf(doc, handle));
                return true;
            },
            maps...);
        if (found && found.IsIndirect() && !visited.insert(found.GetObjID()).second) return ResourcesPtr();
        return found;
    };
    std::vector<Frame> stack;
    auto enter = [&](const ResourcesPtr& dict) {
        Frame f{dict, {}, 0};
        try {
            // A map read in full before: true (with its direct fonts given again).
            auto readBefore = [&](const auto& map) { return map.IsIndirect() && scan.maps.count(map.GetObjID()) != 0; };
            auto done = [&](const auto& map) {
                if (map.IsIndirect()) scan.maps.insert(map.GetObjID());
            };
            if (const auto& fonts = dict->font) {
                if (readBefore(fonts)) {
                    for (const auto& [value, font] : scan.directFonts[fonts.GetObjID()]) use(value, font);
                } else {
                    std::vector<std::pair<COS::ObjectPtr, ADP::Memory::SwapablePtr<ADP::Dictionary_Font>>> direct;
                    for (const COS::DictionaryEntry& e : entriesOf(fonts)) {
                        const auto it = fonts->entries.find(e.key);
                        const auto font =
                            it != fonts->entries.end() ? it->second : ADP::Memory::SwapablePtr<ADP::Dictionary_Font>();
                        use(e.value, font);
                        if (!e.value->IsReference()) direct.emplace_back(e.value, font);
                    }
                    if (fonts.IsIndirect()) scan.directFonts[fonts.GetObjID()] = std::move(direct);
                    done(fonts);
                }
            }
            if (const auto& x = dict->xObject; x && !readBefore(x)) {
                for (const COS::DictionaryEntry& e : entriesOf(x))
                    f.children.push_back(childResources(e, x->entries1, x->entries2, x->entries3));
                done(x);
            }
            if (const auto& p = dict->pattern; p && !readBefore(p)) {
                for (const COS::DictionaryEntry& e : entriesOf(p))
                    f.children.push_back(childResources(e, p->entries1));  // shading patterns have none
                done(p);
            }
        } catch (const Errors& e) {
            Tavro::Tool::PrintFailure("tavro-tool: resources", e);
        }
        stack.push_back(std::move(f));
    };
    enter(resources);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const ResourcesPtr inner = top.children[top.next++];
        if (inner && inner.GetRep() != top.dict.GetRep() && stack.size() < kMostNested) enter(inner);
    }
}

std::shared_ptr<COS::SecurityHandler> Handler(const std::optional<std::string>& password)
{
    return std::make_shared<COS::StandardSecurityHandler>(Corvane::Bast::U8ToU16(password.value_or("")));
}

int Fonts(const std::string& path, const std::optional<std::string>& password, bool map)
{
    const std::wstring dataDir = Corvane::Bast::U8ToU16(std::filesystem::current_path().string());
    if (Errors e = ADP::Initialize({dataDir}, std::wstring(), nullptr); !e.empty()) throw e;
    struct Stop {
        ~Stop() { ADP::UnInitialize(); }
    } stop;
    auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path), false, true);
    std::unique_ptr<ADP::Document> store;
    try {
        store = std::make_unique<ADP::Document>(file, password ? Handler(password) : nullptr, 0, nullptr);
    } catch (const Errors& e) {
        // As Open does: the empty user password before any other.
        if (password || !Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
        store = std::make_unique<ADP::Document>(file, Handler(std::string()), 0, nullptr);
    }
    int rc = 0;
    // With --map: the helper each font gets, its face and its system font.
    std::unique_ptr<Varn::DAL::Helpers::Fonts> cache;
    if (map) cache = std::make_unique<Varn::DAL::Helpers::Fonts>();
    auto helperText = [&](const ADP::Memory::SwapablePtr<ADP::Dictionary_Font>& font) -> std::string {
        try {
            const auto helper = cache->CacheFont(font);
            std::string name;
            std::wstring file;
            helper->GetFontName(name, file);
            const char* face = std::string_view(helper->Kind()) == "Type3" ? "none"
                               : helper->FaceFromEmbeddedProgram()         ? "embedded"
                                                                           : "system";
            return std::string(" helper=") + helper->Kind() + " face=" + face + " map=\"" + name + "\" file=" +
                   (file.empty() ? std::string("-") : Corvane::Bast::U16ToU8(file)) +
                   " tounicode=" + (helper->HasToUnicode() ? "yes" : "no");
        } catch (const Errors& e) {
            Tavro::Tool::PrintFailure("tavro-tool: font helper", e);
            rc = 1;
            return " helper=failed";
        }
    };
    std::set<std::uint64_t> listed;  // by object number, as the fonts are counted elsewhere
    FontScan scan;
    auto use = [&](const COS::ObjectPtr& value, const ADP::Memory::SwapablePtr<ADP::Dictionary_Font>& font) {
        // A reference to a missing object reads as null: no font at all.
        if (value->IsReference() && !store->GetFileDocument().CheckIfIndirectObjectExists(value->GetID())) return;
        if (value->IsReference() && !listed.insert(value->GetID().number).second) return;
        const COS::ObjID id = value->IsReference() ? value->GetID() : COS::ObjID();
        if (!font) {
            // A direct font the typed map kept as it is: it could not be read.
            if (value->IsDictionary()) {
                std::cerr << "tavro-tool: font " << id.number << " " << id.generation << ": not readable\n";
                rc = 1;
            }
            return;
        }
        try {
            bool embedded = false;
            try {
                embedded = font->IsEmbedded();
            } catch (const Errors&) {
                // A descriptor that cannot be read carries no program.
            }
            const std::string base = font->BaseFont.empty() ? "[none]" : font->BaseFont;
            std::cout << id.number << " " << id.generation << " "
                      << ADP::fontSubtypes[static_cast<int>(font->Subtype)].name << " " << base
                      << " emb=" << (embedded ? "yes" : "no") << (map ? helperText(font) : std::string()) << "\n";
        } catch (const Errors& e) {
            Tavro::Tool::PrintFailure("tavro-tool: font " + std::to_string(id.number) + " " + std::to_string(id.generation),
                                       e);
            rc = 1;
        }
    };
    for (const ResourcesPtr& resources : PageResources(*store, Appearances::All)) ScanFonts(*store, resources, scan, use);
    return rc;
}
int Images(const std::string& path, const std::optional<std::string>& password);

int Navigation(const std::string& /*cmd*/, const std::vector<std::string>& rest, const std::optional<std::string>& password)
{
    if (rest.size() != 1) return Usage();
    return OutlineCommand(rest[0], password);
}
int Ops(const std::string& file, const std::string& pageText, const std::optional<std::string>& password);
int RewriteContent(const std::string& file, const std::string& out, const std::optional<std::string>& password);

int Run(const std::vector<std::string>& given)
{
    std::vector<std::string> args;
    for (const std::string& a : given) {
        if (a == "--verbose") Tavro::Tool::VerboseSlot() = true;
        else args.push_back(a);
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--password") {
            Tavro::Tool::PasswordGivenSlot() = true;
            ++i;
        } else if (!args[i].empty() && args[i][0] != '-') {
            Tavro::Tool::CurrentFileSlot() = args[i];
            break;
        }
    }
    if (!args.empty()) {
        if (Tavro::Tool::CommandFn fn = Tavro::Tool::FindCommand(args[0])) {
            Tavro::Tool::CurrentCommandSlot() = args[0];
            std::optional<std::string> password;
            std::vector<std::string> words;
            for (std::size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "--password") {
                    if (i + 1 >= args.size()) return Usage();
                    password = args[++i];
                } else {
                    words.push_back(args[i]);
                }
            }
            return fn(words, password);
        }
    }
    if (!args.empty()) Tavro::Tool::CurrentCommandSlot() = args[0];
    std::optional<std::string> password;
    std::vector<std::string> rest;
    SaveOptions save;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--full") {
            save.full = true;
        } else if (args[i] == "--xref-stream") {
            save.xrefStream = true;
        } else if (args[i] == "--p12" || args[i] == "--p12-password" || args[i] == "--trusted") {
            if (i + 1 >= args.size()) return Usage();
            std::string& slot = args[i] == "--p12" ? save.p12 : args[i] == "--trusted" ? save.trusted : save.p12Password;
            slot = args[++i];
        } else if (args[i] == "--touch") {
            if (i + 1 >= args.size()) return Usage();
            save.touch.push_back(args[++i]);
        } else if (args[i] == "--password") {
            if (i + 1 >= args.size()) return Usage();
            password = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (args.empty()) return Usage();
    const std::string& cmd = args[0];
    if (cmd == "save") {
        if (rest.size() != 2) return Usage();
        return Save(rest[0], rest[1], password, save);
    }
    if (cmd == "sign") {
        if (rest.size() != 2) return Usage();
        return Sign(rest[0], rest[1], password, save);
    }
    if (cmd == "types" || cmd == "pages") {
        if (rest.size() != 1) return Usage();
        return cmd == "types" ? Types(rest[0], password) : Pages(rest[0], password);
    }
    if (cmd == "rewrite") {
        if (rest.size() != 2) return Usage();
        return Rewrite(rest[0], rest[1], password, save);
    }
    if (cmd == "ops" || cmd == "rewrite-content") {
        if (rest.size() != 2) return Usage();
        return cmd == "ops" ? Ops(rest[0], rest[1], password) : RewriteContent(rest[0], rest[1], password);
    }
    if (cmd == "fonts" && rest.size() == 2 && rest[1] == "--document")
        return Tavro::Tool::DocumentFonts(rest[0], password);
    if (cmd == "fonts" || cmd == "images") {
        const bool map = cmd == "fonts" && rest.size() == 2 && rest[1] == "--map";
        if (rest.size() != 1 && !map) return Usage();
        return cmd == "fonts" ? Fonts(rest[0], password, map) : Images(rest[0], password);
    }
    if (cmd == "outline") return Navigation(cmd, rest, password);
    if (cmd == "verify") {
        if (rest.size() != 1) return Usage();
        auto doc = Open(rest[0], password);
        return Verify(*doc, save);
    }
    const bool withNumber = cmd == "object" || cmd == "stream";
    const bool known = withNumber || cmd == "objects" || cmd == "check";
    if (!known || rest.size() != (withNumber ? 2u : 1u)) return Usage();

    auto doc = Open(rest[0], password);
    if (cmd == "objects") return Objects(*doc);
    if (cmd == "object") return Object(*doc, rest[1]);
    if (cmd == "stream") return Stream(*doc, rest[1]);
    return Check(*doc);
}

// ---------------------------------------------------------------- images

std::string ColourWord(COS::Document& doc, COS::ObjectPtr cs)
{
    for (int i = 0; cs && cs->IsReference() && i < 32; ++i) cs = Resolved(doc, cs);
    if (cs && cs->IsArray() && !cs->GetArray().Empty()) cs = cs->GetArray().Get(0);
    if (!cs || !cs->IsName()) return "-";
    static const std::pair<const char*, const char*> words[] = {
        {"DeviceGray", "gray"}, {"G", "gray"}, {"CalGray", "gray"}, {"DeviceRGB", "rgb"}, {"RGB", "rgb"},
        {"CalRGB", "rgb"}, {"DeviceCMYK", "cmyk"}, {"CMYK", "cmyk"}, {"Lab", "lab"}, {"ICCBased", "icc"},
        {"Indexed", "index"}, {"I", "index"}, {"Separation", "sep"}, {"DeviceN", "devn"}};
    for (const auto& [name, word] : words)
        if (cs->Text() == name) return word;
    return "-";
}

std::string FilterWord(const COS::Object& stream)
{
    COS::ObjectPtr f = stream.GetDictionary().Get("Filter");
    if (f && f->IsArray() && !f->GetArray().Empty()) f = f->GetArray().Get(f->GetArray().Count() - 1);
    const std::string name = f && f->IsName() ? f->Text() : "";
    if (name == "DCTDecode" || name == "DCT") return "jpeg";
    if (name == "JPXDecode") return "jpx";
    if (name == "JBIG2Decode") return "jbig2";
    if (name == "CCITTFaxDecode" || name == "CCF") return "ccitt";
    return "image";
}

// What a content draws, in order: an XObject by name (its Do operators), or
// the soft mask of a graphics state it sets (gs), whose group is drawn then.
struct DrawnName {
    bool softMask = false;
    std::string name;
};

// false when the content cannot be read at all.
bool DrawnNames(ADP::Document& store, const Drawing& d, std::vector<DrawnName>& names)
{
    namespace Content = ADP::Content;
    Content::Operators read;
    try {
        if (d.page) {
            Content::PageContent content(store, d.page);
            read = std::move(content.GetOperators());
        } else {
            const COS::ObjectPtr decoded = store.DecodeStream(*d.stream);
            read = Content::ReadOperators(decoded->Text(), store.GetFormat().versionCode);
        }
    } catch (const Errors&) {
        return false;
    }
    for (const Content::Operator::Ptr& op : read) {
        if (op->GetType() == Content::Code::Do)
            names.push_back({false, static_cast<const Content::Operator_Do&>(*op).name});
        else if (op->GetType() == Content::Code::gs)
            names.push_back({true, static_cast<const Content::Operator_gs&>(*op).name});
    }
    return true;
}

// The colour of a JPEG 2000 image that names none, as readers deliver it:
// from the component count of its header (the JP2 file's ihdr box, else the
// codestream's SIZ marker), three components read as RGB, four as CMYK (as
// RGB when the colr box says sRGB or sYCC: the fourth is alpha), one or two
// as gray; "-" when the data hold neither header.
std::string JpxColourWord(const std::string& data)
{
    auto be = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
        return v;
    };
    std::uint64_t components = 0, enumerated = 0;
    if (data.size() >= 12 && data.compare(4, 4, "jP  ") == 0) {
        // Boxes: LBox, TBox, contents; jp2h holds ihdr and colr.
        std::size_t at = 0, end = data.size();
        for (int boxes = 0; at + 8 <= end && boxes < 4096; ++boxes) {
            std::uint64_t length = be(at, 4);
            std::size_t head = 8;
            if (length == 1 && at + 16 <= end) {
                length = be(at + 8, 8);
                head = 16;
            } else if (length == 0) {
                length = end - at;
            }
            if (length < head || length > end - at) break;
            const std::string type = data.substr(at + 4, 4);
            if (type == "jp2h") {
                end = at + length;  // the header's own boxes next
                at += head;
                continue;
            }
            if (type == "ihdr" && length >= head + 10) components = be(at + head + 8, 2);
            if (type == "colr" && length >= head + 7 && data[at + head] == 1) enumerated = be(at + head + 3, 4);
            at += length;
        }
    } else if (data.size() >= 42 && be(0, 2) == 0xFF4F && be(2, 2) == 0xFF51) {
        components = be(40, 2);
    }
    constexpr std::uint64_t kSRGB = 16, kSYCC = 18;
    if (components == 4 && (enumerated == kSRGB || enumerated == kSYCC)) components = 3;
    switch (components) {
    case 0: return "-";
    case 1:
    case 2: return "gray";
    case 3: return "rgb";
    default: return "cmyk";
    }
}

int Images(const std::string& path, const std::optional<std::string>& password)
{
    TypedSession session(path, password);
    ADP::Document& store = session.Doc();
    COS::Document& doc = store.GetFileDocument();
    std::set<COS::ObjID> listed;
    // A form is walked once for the resources it draws with (its own, or
    // those it inherits when it has none). Resources are told apart by what
    // holds them: an indirect dictionary by its number, a form's direct one
    // by the form (the same whichever way the form is reached), any other by
    // its record.
    struct ResourcesKey {
        COS::ObjID id;
        const void* record = nullptr;
        bool ofForm = false;
        bool operator<(const ResourcesKey& o) const
        {
            return std::tie(id, record, ofForm) < std::tie(o.id, o.record, o.ofForm);
        }
    };
    auto keyOf = [](const ResourcesPtr& resources, const COS::ObjID& form) {
        if (!resources) return ResourcesKey{};
        if (resources.IsIndirect()) return ResourcesKey{resources.GetObjID(), nullptr, false};
        if (form.IsValid()) return ResourcesKey{form, nullptr, true};
        return ResourcesKey{COS::ObjID(), resources.GetRep(), false};
    };
    std::set<std::pair<COS::ObjID, ResourcesKey>> formsSeen;
    auto number = [&](const COS::ObjectPtr& stream, const char* key, const char* fallback) {
        const COS::ObjectPtr v = stream->GetDictionary().Get(key);
        try {
            return v && v->IsNumber() ? std::to_string(v->ToInt()) : std::string(fallback);
        } catch (const Errors&) {
            return std::string(fallback);
        }
    };
    auto print = [&](const COS::ObjID& id, const COS::ObjectPtr& x) {
        if (!listed.insert(id).second) return;
        const bool mask = [&] {
            const COS::ObjectPtr m = x->GetDictionary().Get("ImageMask");
            return m && m->IsBoolean() && m->ToBoolean();
        }();
        std::string colour = mask ? "-" : ColourWord(doc, x->GetDictionary().Get("ColorSpace"));
        std::string bits = number(x, "BitsPerComponent", "-");
        if (!mask && FilterWord(*x) == "jpx") {
            // The codestream's colour where the dictionary names none, in
            // the 8 bits per component readers deliver it in.
            const COS::ObjectPtr cs = x->GetDictionary().Get("ColorSpace");
            if (!cs || cs->IsNull()) colour = JpxColourWord(x->Text());
            if (bits == "-" && colour != "-") bits = "8";
        }
        std::cout << id.number << " " << id.generation << " " << number(x, "Width", "0") << "x"
                  << number(x, "Height", "0") << " " << colour << " " << bits << " " << FilterWord(*x) << "\n";
    };
    // In drawing order, as pdfimages lists them: each Do of a content in
    // turn, a form's drawings where the form is drawn, the group of a soft
    // mask where a graphics state sets it. A content that cannot be read at
    // all gives the images its resources name, in entry order.
    struct Frame {
        ResourcesPtr resources;
        std::vector<DrawnName> names;  // what it draws, or the entries named
        std::size_t next = 0;
        COS::ObjID form;  // the form drawing, invalid for a page or appearance
        ResourcesKey key;  // of resources
    };
    constexpr std::size_t kMostNested = 256;
    std::vector<Frame> stack;
    auto entryNames = [&](const ResourcesPtr& resources) {
        std::vector<DrawnName> names;
        try {
            if (resources && resources->xObject) {
                const COS::ObjectPtr source = resources->xObject->GetSource();
                if (source && source->IsDictionary())
                    for (const COS::DictionaryEntry& e : source->GetDictionary()) names.push_back({false, e.key});
            }
        } catch (const Errors& e) {
            Tavro::Tool::PrintFailure("tavro-tool: resources", e);
        }
        return names;
    };
    auto enter = [&](const Drawing& d, const COS::ObjID& form, const ResourcesKey& key) {
        Frame f{d.resources, {}, 0, form, key};
        if (!DrawnNames(store, d, f.names)) f.names = entryNames(d.resources);
        stack.push_back(std::move(f));
    };
    auto drawing = [&](const COS::ObjID& form) {
        for (const Frame& f : stack)
            if (f.form == form) return true;
        return false;
    };
    // The value a name has in one category of the resources drawing, looked
    // up in the content's own, then in those of the contents drawing it, as
    // readers resolve a name a form's own resources lack; empty when none
    // has it. xobjects gets the typed map that held an XObject.
    using XObjectsPtr = ADP::Memory::SwapablePtr<ADP::Dictionary_Resource::XObjectMap>;
    auto lookUp = [&](const DrawnName& item, XObjectsPtr* xobjects) {
        for (auto f = stack.rbegin(); f != stack.rend(); ++f) {
            if (!f->resources) continue;
            COS::ObjectPtr value;
            if (item.softMask) {
                const COS::ObjectPtr state = EntryOf(doc, EntryOf(doc, f->resources->GetSource(), "ExtGState"), item.name);
                if (!state) continue;
                // The group of the state's soft mask, unresolved; none for any other state.
                const COS::ObjectPtr mask = EntryOf(doc, state, "SMask");
                return IsDict(mask) ? mask->GetDictionary().Get("G") : COS::ObjectPtr();
            }
            if (!f->resources->xObject) continue;
            const COS::ObjectPtr source = f->resources->xObject->GetSource();
            if (source && source->IsDictionary()) value = source->GetDictionary().Get(item.name);
            if (!value) continue;
            *xobjects = f->resources->xObject;
            return value;
        }
        return COS::ObjectPtr();
    };
    for (const Drawing& top : PageDrawings(store, Appearances::Shown)) {
        // Below an appearance stream, its page's resources, for the names
        // only they hold (the frame draws nothing itself).
        if (top.outer) stack.push_back(Frame{top.outer, {}, 0, COS::ObjID(), keyOf(top.outer, COS::ObjID())});
        enter(top, COS::ObjID(), keyOf(top.resources, COS::ObjID()));
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.names.size()) {
                stack.pop_back();
                continue;
            }
            const DrawnName item = frame.names[frame.next++];
            const ResourcesPtr current = frame.resources;
            const ResourcesKey currentKey = frame.key;
            try {
                XObjectsPtr xobjects;
                const COS::ObjectPtr value = lookUp(item, &xobjects);
                // A direct XObject entry is no stream: not an image anyone draws.
                if (!value || !value->IsReference()) continue;
                const COS::ObjID id = value->GetID();
                COS::ObjectPtr x;
                if (item.softMask) {
                    x = Resolved(doc, value);
                    if (!x || !x->IsStream()) continue;
                } else {
                    const auto image = xobjects->entries1.find(item.name);
                    if (image != xobjects->entries1.end() && image->second) {
                        if (const COS::ObjectPtr i = SourceOf(store, image->second)) print(id, i);
                        continue;
                    }
                    const auto form = xobjects->entries3.find(item.name);
                    if (form == xobjects->entries3.end() || !form->second) continue;
                    x = SourceOf(store, form->second);
                    if (!x || !Corvane::Varn::ADP::IsXObjectOf(*x, "Form", true)) continue;
                }
                if (drawing(id)) continue;
                const ResourcesPtr own = ResourcesOfStream(store, x);
                const ResourcesPtr drawsWith = own ? own : current;
                const ResourcesKey key = own ? keyOf(own, id) : currentKey;
                if (!formsSeen.insert({id, key}).second || stack.size() >= kMostNested) continue;
                enter(Drawing{drawsWith, {}, x, {}}, id, key);
            } catch (const Errors& err) {
                Tavro::Tool::PrintFailure("tavro-tool: resources", err);
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------- content

// An operand in PDF syntax.
std::string OperandText(const COS::Object& o, std::int32_t version)
{
    std::string text;
    COS::Writer writer(version, std::make_shared<IO::StringBuffer>(text));
    writer.Write(o);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int Ops(const std::string& file, const std::string& pageText, const std::optional<std::string>& password)
{
    namespace Content = ADP::Content;
    if (pageText.empty() || pageText.size() > 9 || pageText.find_first_not_of("0123456789") != std::string::npos)
        return Usage();
    const std::size_t number = std::stoul(pageText);
    TypedSession session(file, password);
    const auto pages = ADP::ListDocumentPages(session.Doc());
    if (number < 1) return Usage();
    if (number > pages.size()) throw Varn::PageMissing("tavro-tool ops", number, pages.size());
    Content::PageContent content(session.Doc(), pages[number - 1].page);
    const std::int32_t version = content.GetVersion();
    COS::Content::Operator record;
    std::string line;
    for (const Content::Operator::Ptr& op : content.GetOperators()) {
        op->SaveSerialize(record);
        line = op->GetType() == Content::Code::BI_ID_EI ? "BI ID EI" : record.keyword;
        if (op->GetType() == Content::Code::BI_ID_EI) {
            // The dictionary as it will be written and the data by size and checksum.
            const auto& image = static_cast<const Content::Operator_BI_ID_EI&>(*op);
            line += " " + OperandText(*record.operands[0], version);
            const std::string& data = record.operands[1]->Text();
            std::uint32_t sum = 2166136261u;
            for (const char ch : data) sum = (sum ^ static_cast<unsigned char>(ch)) * 16777619u;
            char tail[64];
            std::snprintf(tail, sizeof tail, " data %zu %08x", data.size(), sum);
            line += tail;
            if (!image.IsDecoded()) line += " undecoded";
        } else {
            for (const COS::ObjectPtr& operand : record.operands) line += " " + OperandText(*operand, version);
        }
        if (op->GetType() == Content::Code::Undocumented) line += " (undocumented)";
        if (const Content::DrawingOperator* d = op->AsDrawing()) {
            const auto m = d->ctm.GetFlattened();
            line += " ctm";
            for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) line += " " + COS::Object(v).Text();
        }
        std::cout << line << "\n";
    }
    std::cout << "skipped: " << content.GetReport().skipped << "\n";
    return 0;
}

int RewriteContent(const std::string& file, const std::string& out, const std::optional<std::string>& password)
{
    TypedSession session(file, password);
    Errors problems;
    const auto pages = ADP::ListDocumentPages(session.Doc(), &problems);
    int rc = 0;
    std::size_t n = 0;
    for (const auto& entry : pages) {
        ++n;
        try {
            ADP::Content::PageContent content(session.Doc(), entry.page);
            content.Save(true);
        } catch (const Errors& e) {
            // The page keeps the content it had.
            Tavro::Tool::PrintFailure("page " + std::to_string(n), e);
            rc = 1;
        }
    }
    session.Doc().SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(session.Doc().GetSaveWarnings());
    return rc;
}

void PrintErrors(const Errors& e)
{
    Tavro::Tool::PrintErrors(e);
}

struct Registered {
    Tavro::Tool::CommandFn fn;
    const char* usage;
};

// Built on first use, so that registrations in other files' static objects
// find it whatever the order of their start-up.
std::map<std::string, Registered>& Registry()
{
    static std::map<std::string, Registered> commands;
    return commands;
}

}  // namespace

namespace Tavro::Tool {

CommandRegistration::CommandRegistration(const char* name, CommandFn fn, const char* usage)
{
    Registry()[name] = Registered{fn, usage};
}

CommandFn FindCommand(const std::string& name)
{
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second.fn;
}

bool ClampPageRange(unsigned long long& first, unsigned long long& last, unsigned long long count)
{
    if (first > count) {
        std::cerr << "tavro-tool: page " << first << " does not exist; "
                  << Corvane::Bast::U16ToU8(Varn::PageCountText(count)) << "\n";
        return false;
    }
    if (last > count) {
        std::cerr << "warning: pages " << first << "-" << last << ": the document has " << count << " pages; pages "
                  << first << "-" << count << " are used\n";
        last = count;
    }
    return true;
}

bool ParseReal(const std::string& text, double& out)
{
    try {
        std::size_t used = 0;
        out = std::stod(text, &used);
        return used == text.size() && std::isfinite(out);
    } catch (const std::exception&) {
        return false;
    }
}

std::string& CurrentCommandSlot()
{
    static std::string name;
    return name;
}

const std::string& CurrentCommand()
{
    return CurrentCommandSlot();
}

// The lines of a usage text that belong to the command name: the line
// beginning with it and the more deeply indented lines that follow.
std::string UsageLinesOf(const std::string& text, const std::string& name)
{
    std::string out;
    bool inside = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("  " + name + " ", 0) == 0 || line == "  " + name) inside = true;
        else if (line.rfind("   ", 0) != 0) inside = false;
        if (inside) out += line + "\n";
    }
    return out;
}

int Usage()
{
    const std::string& name = CurrentCommandSlot();
    if (!name.empty()) {
        std::string lines;
        if (const auto it = Registry().find(name); it != Registry().end()) lines = it->second.usage;
        if (lines.empty()) {
            std::ostringstream builtIn;
            auto* old = std::cerr.rdbuf(builtIn.rdbuf());
            BuiltInUsage();
            std::cerr.rdbuf(old);
            lines = UsageLinesOf(builtIn.str(), name);
        }
        if (!lines.empty()) {
            std::cerr << "usage: tavro-tool [--password PW] [--verbose]\n" << lines;
            return 2;
        }
    }
    BuiltInUsage();
    for (const auto& [command, entry] : Registry()) std::cerr << entry.usage;
    return 2;
}

bool ParsePagesArgument(const std::string& text, unsigned long long& first, unsigned long long& last)
{
    auto number = [](const std::string& word, unsigned long long& out) {
        if (word.empty() || word.size() > 15 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stoull(word);
        return true;
    };
    const std::size_t dash = text.find('-');
    const bool read = dash == std::string::npos
                          ? number(text, first) && ((last = first), true)
                          : number(text.substr(0, dash), first) && number(text.substr(dash + 1), last);
    const char* wrong = nullptr;
    if (!read) wrong = "not a page or page range (N or FIRST-LAST, pages counted from 1)";
    else if (first == 0 || last == 0) wrong = "pages are counted from 1";
    else if (last < first) wrong = "the last page comes before the first";
    if (wrong == nullptr) return true;
    std::cerr << "tavro-tool: --pages " << text << ": " << wrong << "\n";
    return false;
}

bool& VerboseSlot()
{
    static bool verbose = false;
    return verbose;
}

bool Verbose()
{
    return VerboseSlot();
}

std::string& CurrentFileSlot()
{
    static std::string file;
    return file;
}

bool& PasswordGivenSlot()
{
    static bool given = false;
    return given;
}

void PrintErrors(const Errors& e)
{
    // Without --password only the empty user password was tried.
    if (!PasswordGivenSlot() && Varn::CheckErrorCode(e, Varn::ERR_PDF_WRONG_PASSWORD))
        std::cerr << "tavro-tool: " << (CurrentFileSlot().empty() ? std::string("the file") : CurrentFileSlot())
                  << " is protected by a password; give it with --password PW\n";
    else
        std::cerr << "tavro-tool: "
                  << Corvane::Bast::U16ToU8(Varn::ErrorSentence(e, Corvane::Bast::U8ToU16(CurrentFileSlot()))) << "\n";
    if (VerboseSlot()) PrintRecords(e);
}

void PrintRecords(const Errors& e)
{
    for (const auto& record : e)
        std::cerr << "tavro-tool: details: " << Corvane::Bast::U16ToU8(record.ToString(true)) << "\n";
}

void PrintProblems(const std::string& prefix, const Errors& problems)
{
    for (const auto& problem : problems) {
        std::cerr << prefix << ": " << Corvane::Bast::U16ToU8(Varn::WarningSentence(problem)) << "\n";
        if (VerboseSlot()) {
            Errors one;
            one.push_back(problem);
            PrintRecords(one);
        }
    }
}

void PrintFailure(const std::string& prefix, const Errors& failure)
{
    if (failure.empty()) return;
    std::cerr << prefix << ": " << Corvane::Bast::U16ToU8(Varn::WarningSentence(failure.front())) << "\n";
    if (VerboseSlot()) PrintRecords(failure);
}

void PrintSaveWarnings(const Errors& warnings)
{
    for (const auto& w : warnings) std::cerr << "warning: " << Corvane::Bast::U16ToU8(IO::SaveWarningText(w)) << "\n";
}

TypedSession::TypedSession(const std::string& path, const std::optional<std::string>& password)
{
    if (Errors e = ADP::Initialize({}, std::wstring(), nullptr); !e.empty()) throw e;
    started = true;
    // A file that cannot be opened stops the library again like any other failure.
    try {
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(path), false, true);
        auto open = [&](std::shared_ptr<COS::SecurityHandler> handler) {
            doc = std::make_unique<ADP::Document>(file, std::move(handler), 0, nullptr);
        };
        if (password) {
            open(std::make_shared<COS::StandardSecurityHandler>(Corvane::Bast::U8ToU16(*password)));
            return;
        }
        try {
            open(nullptr);
        } catch (const Errors& e) {
            if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
            open(std::make_shared<COS::StandardSecurityHandler>(std::wstring()));
        }
    } catch (...) {
        Stop();
        throw;
    }
}

TypedSession::~TypedSession()
{
    Stop();
}

void TypedSession::Stop()
{
    doc.reset();
    if (started) ADP::UnInitialize();
    started = false;
}

void SaveFullCopy(COS::Document& src, const std::string& out, const std::shared_ptr<COS::SecurityHandler>& handler,
                  bool xrefStreams)
{
    IO::SafeSave target(Corvane::Bast::U8ToU16(out));
    COS::VersionInfo version;
    version.versionCode = src.GetVersionCode();
    version.useXRefStreams = xrefStreams;
    version.compressXRefStreams = xrefStreams;
    if (xrefStreams && version.versionCode < 5) version.versionCode = 5;
    // An identifier with an empty half identifies nothing: the copy gets a
    // fresh one.
    std::string firstId = src.GetFileID(0), secondId = src.GetFileID(1);
    if (firstId.empty() || secondId.empty()) firstId.clear(), secondId.clear();
    COS::Document dest(target.GetStream(), false, version, handler, 0, src.GetRootID(), src.GetInfoID(), firstId,
                       secondId, COS::DocumentOptions{});
    dest.CopyAllObjects(src);
    dest.Finalize(nullptr);
    target.Commit();
    PrintSaveWarnings(target.GetWarnings());
}

}  // namespace Tavro::Tool

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    auto exeDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || exeDir.empty()) exeDir = std::filesystem::current_path(ec);
    // Its data (the predefined CMaps) beside it in the build tree, or in
    // ../share/tavro where it is installed, as the reader looks.
    const auto installedData = (exeDir / ".." / "share" / "tavro").lexically_normal();
    if (auto errors = COS::Initialize({Corvane::Bast::U8ToU16(exeDir.string()), Corvane::Bast::U8ToU16(installedData.string())},
                                      std::wstring(), nullptr);
        !errors.empty()) {
        PrintErrors(errors);
        return 1;
    }
    int rc = 1;
    try {
        CORVANE_GUARD_BEGIN
        rc = Run(args);
        VARN_GUARD_END("tavro-tool")
    } catch (const Errors& e) {
        PrintErrors(e);
        rc = 1;
    }
    if (auto errors = COS::UnInitialize(); !errors.empty()) {
        PrintErrors(errors);
        if (rc == 0) rc = 1;
    }
    return rc;
}
