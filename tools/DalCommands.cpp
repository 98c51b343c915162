// Commands that go through the document access layer: the page list and
// content edits saved under a new name.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/content/Content.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/dal/Library.h"
#include "varn/io/File.h"

namespace Tavro::Tool {

namespace DAL = Corvane::Varn::DAL;
namespace Varn = Corvane::Varn;
using Corvane::Bast::Errors;

// Opens a PDF through the document access layer and runs two commands on it: a listing of page
// boxes, and an operator editor that saves under a new name. DalSession ties the library's start
// and stop to one object, so a command first builds the session, then locks the document and works
// on it. The page listing compares a page-tree walk with the document's own page count. The editor
// checks its arguments before opening the file, takes a snapshot, applies the edits in memory and
// saves last, so a rejected edit throws before anything is saved.
DalSession::DalSession(const std::string& path, const std::optional<std::string>& password)
{
    // A failed start throws while started is still false, and before the try block, so
    // UnInitialize is not called for a library that did not start.
    if (Errors e = DAL::Initialize({}, std::wstring(), nullptr, 1, 3, 6, true); !e.empty()) throw e;
    started = true;
    // A file that cannot be opened stops the library again like any other failure.
    try {
        auto file = std::make_shared<Varn::IO::File>(Corvane::Bast::U8ToU16(path), false, true);
        // Both opening attempts below go through this lambda and share the one file object; only
        // the security handler differs.
        auto open = [&](std::shared_ptr<Varn::COS::SecurityHandler> handler) {
            doc = std::make_shared<DAL::Document>(file, std::move(handler), nullptr, nullptr);
        };
        if (password) {
            open(std::make_shared<Varn::COS::StandardSecurityHandler>(Corvane::Bast::U8ToU16(*password)));
            return;
        }
        try {
            open(nullptr);
        } catch (const Errors& e) {
            // Only the missing-handler error leads to a second attempt, with an empty password.
            // Other errors go to the outer catch. A password given by the caller has returned
            // above, so a wrong one is not followed by an empty one.
            if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
            open(std::make_shared<Varn::COS::StandardSecurityHandler>(std::wstring()));
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the library has to be stopped
        // here.
        Stop();
        throw;
    }
}

DalSession::~DalSession() { Stop(); }

void DalSession::Stop() noexcept
{
    // The document is released while the library is still running. Clearing started afterwards
    // makes a second Stop harmless: reset on an empty pointer does nothing and UnInitialize is
    // skipped.
    doc.reset();
    if (started) DAL::UnInitialize();
    started = false;
}

int DalPages(const std::string& file, const std::optional<std::string>& password)
{
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    // Declared after session, so it is destroyed first, while the document still exists.
    auto lock = doc.Lock();
    int rc = 0;
    // The document's page list and the boxes in force, both from the one
    // page-tree walk: the list read again here with the values resolved.
    Errors walkProblems;
    Varn::ADP::PageListReport report;
    report.problems = &walkProblems;
    const auto entries = Varn::ADP::ListDocumentPages(doc.GetCore()->GetStore(), report);
    const std::uint32_t count = doc.GetPageCount();
    // A mismatch sets the exit code to 1, but the rows the walk found are still printed.
    if (entries.size() != count) {
        std::cerr << "page list: " << count << " pages, the walk found " << entries.size() << "\n";
        rc = 1;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Varn::ADP::InheritedValues& v = entries[i].values;
        const auto& m = v.mediaBox;
        const auto& c = v.cropBox;  // clipped to the media box, as viewers use it
        std::printf("%zu media %g %g %g %g crop %g %g %g %g rotate %d\n", i + 1, m[0], m[1], m[2], m[3], c[0], c[1],
                    c[2], c[3], static_cast<int>(v.rotate));
    }
    // The rows leave the stdio buffer before the page tree problems are reported.
    std::fflush(stdout);
    const DAL::PageTreeProblems& problems = doc.GetCore()->GetPageTreeProblems();
    if (!problems.errors.empty())
        Tavro::Tool::PrintProblems("page tree", problems.errors);
    return rc;
}

namespace {

bool DalParseNumber(const std::string& text, std::size_t& out)
{
    // At most nine digits means at most 999999999, so stoul cannot overflow and the page number
    // fits 32 bits. Signs, spaces and an empty word are refused; zero passes and is rejected by
    // the callers' own range checks.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoul(text);
    return true;
}

struct DalEdit {
    bool insert = false;
    std::size_t index = 0;  // 1-based operator of the page's list as read
    std::string text;
};

int DalEditOps(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 2) return Usage();
    const std::string& file = args[0];
    const std::string& out = args[1];
    std::size_t pageNumber = 0;
    bool undo = false;
    std::vector<DalEdit> edits;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option without its value fails this test and the ones after it, and ends in the Usage
        // branch.
        if (a == "--page" && i + 1 < args.size()) {
            if (!DalParseNumber(args[++i], pageNumber)) return Usage();
        } else if (a == "--delete" && i + 1 < args.size()) {
            DalEdit e;
            if (!DalParseNumber(args[++i], e.index)) return Usage();
            edits.push_back(e);
        } else if (a == "--insert" && i + 2 < args.size()) {
            DalEdit e;
            e.insert = true;
            if (!DalParseNumber(args[++i], e.index)) return Usage();
            e.text = args[++i];
            edits.push_back(e);
        } else if (a == "--undo") {
            undo = true;
        } else {
            return Usage();
        }
    }
    if (pageNumber == 0 || edits.empty()) return Usage();

    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    int rc = 0;
    // The state that --undo returns to, so it has to be taken before the first edit.
    doc.TakeSnapshot();
    {
        const auto page = doc.GetPage(static_cast<std::uint32_t>(pageNumber));
        const std::shared_ptr<DAL::Content> content = doc.GetCore()->GetContent(page->GetHandle());
        // Positions are taken from the list as read: they stay where
        // they are while operators are inserted or deleted around them.
        std::vector<DAL::Content::Position> positions;
        for (auto it = content->Begin(); it != content->End(); ++it) positions.push_back(it);
        const std::int32_t version = doc.GetCore()->GetStore().GetFormat().versionCode;
        std::size_t deleted = 0, inserted = 0;
        // Edits run in command-line order, but their numbers refer to the list as read: --delete 2
        // --delete 3 removes the original second and third operators, not the second and fourth.
        for (const DalEdit& e : edits) {
            // With 5 operators a delete accepts 1 to 5 and an insert 1 to 6, where 6 stands for
            // End().
            if (e.index < 1 || e.index > positions.size() + (e.insert ? 1 : 0))
                CORVANE_THROW(Varn::ERR_WRONG_PARAM, "tavro-tool edit-ops", Corvane::Bast::ToWStr(e.index),
                              Corvane::Bast::ToWStr(static_cast<unsigned long long>(positions.size())));
            const DAL::Content::Position at = e.index > positions.size() ? content->End() : positions[e.index - 1];
            if (e.insert) {
                Varn::ADP::Content::ReadReport report;
                Varn::ADP::Content::Operators ops =
                    Varn::ADP::Content::ReadOperators(e.text, version, false, &report);
                // Text that was not fully read is refused before its operators are inserted, and
                // the throw also skips the save.
                if (report.skipped > 0)
                    CORVANE_THROW(Varn::ERR_PDF_SYNTAX, "tavro-tool edit-ops", Corvane::Bast::U8ToU16(e.text));
                // Each operator goes in before the same position, which keeps their order:
                // inserting A then B before X gives A B X.
                for (auto& op : ops) {
                    content->InsertOperator(at, std::move(op));
                    ++inserted;
                }
            } else {
                content->DeleteOperator(at);
                ++deleted;
            }
        }
        std::cout << "page " << pageNumber << ": deleted " << deleted << ", inserted " << inserted << "\n";
    }
    // The inner block has ended, so the page, the content and the stored positions are gone before
    // Undo runs. OUT is still written afterwards.
    if (undo) {
        doc.Undo(false);
        std::cout << "undone\n";
    }
    doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    PrintSaveWarnings(doc.GetCore()->GetStore().GetSaveWarnings());
    return rc;
}

CommandRegistration dalEditOpsRegistration(
    "edit-ops", &DalEditOps,
    "  edit-ops FILE OUT --page N (--delete K | --insert K TEXT)... [--undo]\n"
    "                                 edits page N's operators and saves OUT; K counts them from 1 in\n"
    "                                 the order ops lists them (operator K is line K of ops FILE N);\n"
    "                                 --insert K puts TEXT before operator K, K one past the last at the end\n");

}  // namespace

}  // namespace Tavro::Tool
