// Commands over the document's own data through the document access layer:
// page labels, attachments (listed, written to standard output, exported
// into a folder) and the file and information summary.
#include <iostream>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/DocInfo.h"
#include "varn/adp/NameTree.h"
#include "varn/cos/Document.h"
#include "varn/dal/Attachment.h"

namespace Tavro::Tool {

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace Varn = Corvane::Varn;
using Corvane::Bast::Errors;
using Corvane::Bast::U16ToU8;

void DocReport(const char* command, const Errors& problems)
{
    Tavro::Tool::PrintProblems(command, problems);
}

void DocAddErrors(Errors& to, const Errors& e) { to.insert(to.end(), e.begin(), e.end()); }

// A tree key as text: PDF text bytes decoded, as UTF-8.
std::string DocKeyText(const std::string& key) { return U16ToU8(DAL::DecodeAttachmentText(key)); }

int DocLabels(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 1) return Usage();
    DalSession session(args[0], password);
    const auto core = session.Doc().GetCore();
    const auto& catalog = core->GetCatalog();
    Errors problems;
    const auto labels = ADP::ComputePageLabels(catalog ? catalog->pageLabels : decltype(catalog->pageLabels)(),
                                               core->GetPages().size(), &problems);
    for (std::size_t i = 0; i < labels.size(); ++i) std::cout << i + 1 << " " << U16ToU8(labels[i]) << "\n";
    DocReport("labels", problems);
    return 0;
}

// Every attachment of the tree, one with an empty key too; one without an
// embedded file is left out silently (there is nothing to list or write),
// one that cannot be read goes to problems.
template <class Each>
void DocEachAttachment(DAL::Document& doc, Errors& problems, Each&& each)
{
    std::vector<std::shared_ptr<DAL::Attachment>> list;
    DAL::GetAllAttachments(doc.GetCore(), list, &problems);
    for (const auto& a : list) {
        try {
            each(*a);
        } catch (const Errors& e) {
            if (!Varn::CheckErrorCode(e, Varn::ERR_OBJECT_NOT_FOUND)) DocAddErrors(problems, e);
        }
    }
}

int DocAttachments(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    const bool exportAll = args.size() == 3 && args[1] == "--export-all";
    if (args.size() != 1 && !exportAll) return Usage();
    DalSession session(args[0], password);
    Errors problems;
    if (!exportAll) {
        DocEachAttachment(session.Doc(), problems, [](const DAL::Attachment& a) {
            const std::uint64_t size = a.GetStreamSize();
            std::cout << DocKeyText(a.GetKey()) << " " << size << "\n";
        });
        DocReport("attachments", problems);
        return problems.empty() ? 0 : 1;
    }
    // Every name is reduced to a bare one inside the folder and names that
    // meet are numbered; an existing file is never replaced (that attachment
    // fails with a line naming the file and why, the others go on).
    std::vector<std::shared_ptr<DAL::Attachment>> list;
    DAL::GetAllAttachments(session.Doc().GetCore(), list, &problems);
    std::size_t failed = 0;
    for (const DAL::AttachmentExport& r : DAL::ExportAttachments(list, Corvane::Bast::U8ToU16(args[2]))) {
        if (r.reason.empty()) {
            std::cout << DocKeyText(r.attachment->GetKey()) << " -> " << U16ToU8(r.path) << "\n";
        } else {
            ++failed;
            std::cerr << "attachments: " << U16ToU8(r.path) << ": " << U16ToU8(r.reason) << "\n";
        }
    }
    DocReport("attachments", problems);
    return problems.empty() && failed == 0 ? 0 : 1;
}

// The bytes go to standard output only: the name is never used as a path.
int DocAttachment(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 2) return Usage();
    const std::string& name = args[1];
    DalSession session(args[0], password);
    std::vector<std::shared_ptr<DAL::Attachment>> list;
    session.Doc().GetAttachments(list);
    for (const auto& a : list) {
        if (a->GetKey() != name && DocKeyText(a->GetKey()) != name) continue;
        std::string bytes;
        try {
            bytes = a->GetData();
        } catch (const Errors& e) {
            if (!Varn::CheckErrorCode(e, Varn::ERR_OBJECT_NOT_FOUND)) throw;
            break;
        }
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return 0;
    }
    std::cerr << "attachment: no embedded file named " << name << "\n";
    return 1;
}

int DocInfo(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 1) return Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    const auto core = doc.GetCore();
    const COS::Document& file = core->GetStore().GetFileDocument();
    std::cout << "version: " << COS::Document::GetVersionStr(file.GetVersionCode()) << "\n"
              << "objects: " << file.ListStoredObjects().size() << "\n"
              << "encrypted: " << (file.IsEncrypted() ? "yes" : "no") << "\n"
              << "repaired: " << (file.WasRebuilt() ? "yes" : "no") << "\n"
              << "xref-streams: " << (file.UsesXRefStreams() ? "yes" : "no") << "\n"
              << "root: " << file.GetRootID().number << " " << file.GetRootID().generation << "\n";
    const auto& info = core->GetInfo();
    // An Info entry that names no readable dictionary has no lines, as a
    // missing one has none.
    const ADP::Dictionary_DocumentInformation* read = nullptr;
    if (info) {
        try {
            read = &*info;
        } catch (const Errors&) {
        }
    }
    const COS::ObjectPtr source = read ? read->GetSource() : COS::ObjectPtr();
    auto text = [&](const char* label, const char* key, const std::wstring& value) {
        if (source && source->IsDictionary() && source->GetDictionary().Get(key))
            std::cout << label << " " << U16ToU8(value) << "\n";
    };
    if (read) {
        text("title:", "Title", doc.GetTitle());
        text("author:", "Author", doc.GetAuthor());
        text("subject:", "Subject", doc.GetSubject());
        text("keywords:", "Keywords", doc.GetKeywords());
        text("creator:", "Creator", read->creator);
        text("producer:", "Producer", read->producer);
        auto date = [&](const char* label, const std::string& value) {
            ADP::Date d;
            if (ADP::Dictionary_DocumentInformation::ParseDate(value, d)) std::cout << label << " " << ADP::FormatDateUtc(d) << "\n";
        };
        date("created:", read->creationDate);
        date("modified:", read->modDate);
    }
    std::cout << "pages: " << doc.GetPageCount() << "\n";
    return 0;
}

CommandRegistration docLabelsReg("labels", &DocLabels, "  labels FILE       N LABEL per page\n");
CommandRegistration docAttachmentsReg(
    "attachments", &DocAttachments,
    "  attachments FILE  NAME SIZE per embedded file\n"
    "  attachments FILE --export-all DIR   every embedded file written into DIR (names that meet get \" (2)\",\n"
    "                                 \" (3)\" before the extension; never replacing a file)\n");
CommandRegistration docAttachmentReg("attachment", &DocAttachment,
                                     "  attachment FILE NAME   the embedded file's bytes on standard output\n");
CommandRegistration docInfoReg("info", &DocInfo,
                               "  info FILE         version, object count, encryption, repair, information, pages\n");

}  // namespace

}  // namespace Tavro::Tool
