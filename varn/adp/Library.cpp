/*
 * Keeps one start count for the object model and the file layer, and beside it the number of live
 * documents, so that the last stop is turned down while a document is registered. Start and stop
 * run their work as callbacks of the shared counter and return their errors as a list; the other
 * functions raise theirs. The helpers follow references through a document and test name entries,
 * the Type check being the name check with a fixed key.
 */
#include "varn/adp/Library.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "bast/RefCountedInit.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"

namespace Corvane::Varn::ADP {

namespace {

// The start count; its lock guards the document count too.
Bast::RefCountedInit library;
// Stays between 0 and the int32 maximum: both ends are tested before the count moves.
std::int32_t documentCount = 0;

// Object number 12 of generation 0 becomes "12 0 R", the form used in the errors of
// ResolveReference.
std::wstring ReferenceText(const COS::ObjID& id)
{
    return Bast::ToWStr(static_cast<unsigned long long>(id.number)) + L" " + Bast::ToWStr(id.generation) + L" R";
}

}  // namespace

Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler)
{
    static const char* const fn = "Corvane::Varn::ADP::Initialize";
    return CollectErrors(fn, __LINE__, [&] {
        // The file layer undoes its own steps when it fails; it is our only one.
        return library.Start(fn, ToErrorInfo(ERR_NOT_ENOUGH_RESOURCES),
                             [&] { return COS::Initialize(dataDirs, tempBaseDir, handler); });
    });
}

Bast::Errors UnInitialize()
{
    static const char* const fn = "Corvane::Varn::ADP::UnInitialize";
    return CollectErrors(fn, __LINE__, [&] {
        return library.Stop(fn, ToErrorInfo(ERR_NOT_INITIALIZED), [&]() -> Bast::Errors {
            // Refuse before releasing anything, so the library stays usable.
            if (documentCount != 0) return ErrorList(ERR_OBJECT_BUSY, fn, __LINE__);
            return COS::UnInitialize();
        });
    });
}

bool IsInitialized() { return library.IsStarted(); }

void RegisterDocument()
{
    static const char* const fn = "Corvane::Varn::ADP::RegisterDocument";
    // One hold of the lock covers the started check and the increment, so the library cannot stop
    // between the two.
    std::lock_guard<std::mutex> lock(library.Lock());
    if (!library.IsStartedLocked()) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    if (documentCount == std::numeric_limits<std::int32_t>::max()) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, fn);
    ++documentCount;
}

void UnregisterDocument()
{
    static const char* const fn = "Corvane::Varn::ADP::UnregisterDocument";
    std::lock_guard<std::mutex> lock(library.Lock());
    if (!library.IsStartedLocked()) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    if (documentCount == 0) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    --documentCount;
}

COS::ObjectPtr ResolveReference(bool raise, COS::ObjectPtr object, ObjectResolver& doc)
{
    static const char* const fn = "Corvane::Varn::ADP::ResolveReference";
    if (!object || !object->IsReference()) return object;
    // Kept for the chain error, which names the reference the caller began with; the error for a
    // missing object names the one reached.
    const COS::ObjID first = object->GetID();
    // step counts the references already followed. With a limit of 32, a chain of 32 references
    // ending in a plain object is resolved; if the 32nd lookup gives yet another reference, step
    // is 32 and the chain is refused.
    for (int step = 0; object->IsReference(); ++step) {
        // A file can make references name each other in a ring.
        if (step == kMaxReferenceChain) {
            if (raise) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, ReferenceText(first));
            return {};
        }
        COS::ObjectPtr found;
        Bast::Errors errors = doc.GetCOSObject(object, found);
        if (!errors.empty()) {
            if (raise) throw errors;
            return {};
        }
        if (!found) {
            if (raise) CORVANE_THROW(ERR_INCONSISTENCY, fn, ReferenceText(object->GetID()));
            return {};
        }
        object = std::move(found);
    }
    return object;
}

bool CheckDictionaryNameValue(ObjectResolver& doc, const COS::ObjectPtr& dict, std::string_view key,
                              std::string_view expected, bool raiseOnMismatch, bool acceptMissing)
{
    static const char* const fn = "Corvane::Varn::ADP::CheckDictionaryNameValue";
    // Raised even with raiseOnMismatch clear, since this is a caller's mistake and not a mismatch
    // in the file.
    if (!dict || !(dict->IsDictionary() || dict->IsStream())) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    COS::ObjectPtr value = dict->GetDictionary().Get(key);
    if (!value) {
        if (acceptMissing) return true;
        if (raiseOnMismatch) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn);
        return false;
    }
    if (value->IsReference()) {
        // An unreadable value counts as a missing one.
        value = ResolveReference(raiseOnMismatch && !acceptMissing, std::move(value), doc);
        // Reached empty only when acceptMissing is set or raising is off; otherwise
        // ResolveReference has thrown.
        if (!value) return acceptMissing;
    }
    // acceptMissing excuses absence only: a value of another kind or another name fails here.
    if (!value->IsName(expected)) {
        if (raiseOnMismatch) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        return false;
    }
    return true;
}

bool CheckDictionaryType(ObjectResolver& doc, const COS::ObjectPtr& dict, std::string_view expected,
                         bool raiseOnMismatch, bool acceptMissing)
{
    return CheckDictionaryNameValue(doc, dict, "Type", expected, raiseOnMismatch, acceptMissing);
}

}  // namespace Corvane::Varn::ADP
