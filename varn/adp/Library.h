#pragma once
// The object model's library core: its reference-counted start and stop, the
// count of live documents that keeps it from stopping under them, and the
// helpers with which every typed object reads its COS dictionary.

#include <string>
#include <string_view>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/ObjectResolver.h"
#include "varn/cos/Object.h"

namespace Corvane::Bast {
class MissingResourceHandler;
}

namespace Corvane::Varn::ADP {

// Only the first Initialize starts the file layer (COS::Initialize, with the
// arguments unchanged) and only the last UnInitialize stops it. Both return
// their errors instead of raising them; a failed call changes no count. The
// last UnInitialize refuses with ERR_OBJECT_BUSY, releasing nothing, while a
// document is registered; without Initialize it returns ERR_NOT_INITIALIZED.
Bast::Errors Initialize(const std::vector<std::wstring>& dataDirs, const std::wstring& tempBaseDir,
                        Bast::MissingResourceHandler* handler);
Bast::Errors UnInitialize();
bool IsInitialized();

// Called by every document's constructor and destructor. Both raise
// ERR_NOT_INITIALIZED when the library is not started; UnregisterDocument
// raises ERR_OBJECT_NOT_FOUND when no document is registered.
void RegisterDocument();
void UnregisterDocument();

// The most references followed one after another by ResolveReference.
inline constexpr int kMaxReferenceChain = 32;

// A reference becomes the object it names, through the document; a reference
// that names another reference is followed on, up to kMaxReferenceChain
// steps (a longer chain or a cycle is ERR_PDF_STRUCTURE). Any other object,
// or an empty pointer, comes back unchanged. When a reference cannot be read,
// raise set: the document's errors are raised as they came; raise clear: the
// result is empty.
COS::ObjectPtr ResolveReference(bool raise, COS::ObjectPtr object, ObjectResolver& doc);

// Whether the dictionary (or stream) dict has the name expected under key,
// resolving a reference. An empty or non-dictionary dict raises
// ERR_WRONG_PARAM. A missing key (or a reference that cannot be read) gives
// acceptMissing; otherwise a missing key raises ERR_PDF_OBJECT_DAMAGED with
// raiseOnMismatch. A value that is not exactly that name raises
// ERR_PDF_SYNTAX with raiseOnMismatch, else gives false.
bool CheckDictionaryNameValue(ObjectResolver& doc, const COS::ObjectPtr& dict, std::string_view key,
                              std::string_view expected, bool raiseOnMismatch, bool acceptMissing);
// The same for the key "Type".
bool CheckDictionaryType(ObjectResolver& doc, const COS::ObjectPtr& dict, std::string_view expected,
                         bool raiseOnMismatch, bool acceptMissing);

}  // namespace Corvane::Varn::ADP
