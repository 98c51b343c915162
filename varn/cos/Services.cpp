#include "varn/cos/Services.h"

#include "varn/cos/filters/TiffStream.h"

#include <algorithm>
#include <new>

#include "bast/Dirs.h"
#include "bast/Init.h"
#include "bast/RefCountedInit.h"
#include "varn/Errors.h"

namespace Corvane::Varn::COS {

namespace {

// The start count; its lock guards the rest.
Bast::RefCountedInit library;
std::vector<std::wstring> dataDirList;
Bast::DataDirsHandle* plainDirs = nullptr;
Bast::DataDirsHandle* handlerDirs = nullptr;  // may be the same object as plainDirs
std::vector<std::uint32_t> documentTable;     // 0 marks a free slot

void ReleaseDataDirs()
{
    if (handlerDirs != nullptr && handlerDirs != plainDirs) handlerDirs->Release();
    if (plainDirs != nullptr) plainDirs->Release();
    handlerDirs = plainDirs = nullptr;
}

void ReleaseDocumentTable()
{
    documentTable.clear();
    documentTable.shrink_to_fit();
}

}  // namespace

Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler)
{
    static const char* const fn = "Corvane::Varn::COS::Initialize";
    return CollectErrors(fn, __LINE__, [&]() -> Bast::Errors {
        return library.Start(fn, ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES), [&]() -> Bast::Errors {
            if (Bast::Errors e = Bast::Initialize(); !e.empty()) return e;

            // Everything below is undone when a later step fails, so that a
            // retry starts from scratch.
            bool servicesStarted = false;
            const std::size_t oldDirCount = dataDirList.size();
            try {
                try {
                    documentTable.assign(kMaxDocuments, 0);
                } catch (const std::bad_alloc&) {
                    CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
                }
                IO::StartServices(tempBaseDir);
                servicesStarted = true;
                // libtiff would print its warnings and errors on the console;
                // the codecs report failures through their own errors.
                Filter::SilenceTiffMessages();
                // The folders of this start must name one at least; folders of
                // an earlier start would give this one's handles nothing to search.
                bool anyDir = false;
                for (const std::wstring& d : dataDirs) {
                    if (d.empty()) continue;
                    anyDir = true;
                    if (std::find(dataDirList.begin(), dataDirList.end(), d) == dataDirList.end())
                        dataDirList.push_back(d);
                }
                if (!anyDir) CORVANE_THROW(ERR_WRONG_PARAM, fn);

                Bast::HandlePtr<Bast::DataDirsHandle> plain(Bast::DataDirsHandle::Create(nullptr, dataDirs));
                Bast::HandlePtr<Bast::DataDirsHandle> withHandler;
                if (handler != nullptr) withHandler.reset(Bast::DataDirsHandle::Create(handler, dataDirs));
                plainDirs = plain.release();
                handlerDirs = handler != nullptr ? withHandler.release() : plainDirs;
            } catch (...) {
                if (servicesStarted) IO::StopServices();
                ReleaseDocumentTable();
                dataDirList.resize(oldDirCount);
                Bast::UnInitialize();
                throw;
            }
            return {};
        });
    });
}

Bast::Errors UnInitialize()
{
    static const char* const fn = "Corvane::Varn::COS::UnInitialize";
    return CollectErrors(fn, __LINE__, [&]() -> Bast::Errors {
        Bast::Errors common;
        Bast::Errors errors = library.Stop(fn, ToErrorInfo(ERR_NOT_INITIALIZED), [&]() -> Bast::Errors {
            // Refuse before releasing anything, so a busy library stays usable.
            if (std::any_of(documentTable.begin(), documentTable.end(), [](std::uint32_t n) { return n != 0; }))
                return ErrorList(ERR_OBJECT_BUSY, fn, __LINE__);
            ReleaseDataDirs();
            IO::StopServices();
            ReleaseDocumentTable();
            // Nothing of ours is left, so the library is stopped even when the
            // common library reports a fault of its own.
            common = Bast::UnInitialize();
            return {};
        });
        return errors.empty() ? common : errors;
    });
}

bool IsInitialized() { return library.IsStarted(); }

std::vector<std::wstring> GetDataDirs()
{
    std::lock_guard<std::mutex> lock(library.Lock());
    return dataDirList;
}

std::wstring GetResourceFullPath(const std::wstring& name, bool useHandler)
{
    std::lock_guard<std::mutex> lock(library.Lock());
    Bast::DataDirsHandle* dirs = useHandler ? handlerDirs : plainDirs;
    if (dirs == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::COS::GetResourceFullPath");
    return dirs->GetResourceFullPath(name);
}

std::uint32_t GetDocumentID()
{
    static const char* const fn = "Corvane::Varn::COS::GetDocumentID";
    std::lock_guard<std::mutex> lock(library.Lock());
    if (documentTable.empty()) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    const auto freeSlot = std::find(documentTable.begin(), documentTable.end(), 0u);
    if (freeSlot == documentTable.end()) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, fn);
    // With a free slot, some number up to the table size is unused.
    std::vector<bool> used(documentTable.size() + 1, false);
    for (std::uint32_t n : documentTable)
        if (n < used.size()) used[n] = true;
    std::uint32_t id = 1;
    while (used[id]) ++id;
    *freeSlot = id;
    return id;
}

void ReleaseDocumentID(std::uint32_t id) noexcept
{
    if (id == 0) return;
    try {
        std::lock_guard<std::mutex> lock(library.Lock());
        const auto slot = std::find(documentTable.begin(), documentTable.end(), id);
        if (slot != documentTable.end()) *slot = 0;
    } catch (...) {
    }
}

}  // namespace Corvane::Varn::COS
