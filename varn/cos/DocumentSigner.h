#pragma once
// Signing for the file container: the signature applied at the next save
// (its dictionary written with placeholders, then ByteRange and Contents
// patched in place once the file is complete) and the validation of
// signatures a file holds. Signed bytes are always streamed from the file,
// never read into memory as a whole.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"
#include "varn/cos/sign/SignTypes.h"
#include "varn/cos/sign/SignedContent.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {

class ObjectSource;
class Writer;

class DocumentSigner {
public:
    // Registers the signature of the next save; id names its dictionary.
    void SetPending(const ObjID& id, const SignParams& params);
    bool HasPending() const noexcept { return pending_.id.number != 0; }
    ObjID PendingID() const noexcept { return pending_.id; }
    // Forgets the registered signature (its save did not happen).
    void ClearPending() noexcept
    {
        pending_ = Pending{};
        placeholders_.clear();
    }
    // The caller's signature dictionary, completed when the save writes it.
    void SetDictionary(const Object& dictionary);

    // The save's three steps. MakeDictionary: the caller's dictionary with the
    // signer's keys and placeholders for ByteRange and Contents (sized by the
    // signing back end's estimate). WriteDictionary: writes that object (the
    // same placeholder values; strings may be encrypted in place meanwhile)
    // and notes where the placeholders landed. Sign: once the file is
    // complete, patches ByteRange over it, signs and patches Contents; the
    // signature is no longer pending then.
    Object MakeDictionary();
    void WriteDictionary(Writer& writer, const Object& dictionary);
    void Sign(IO::Stream& stream);

    // mode 0: the bytes of each range; mode 1: one SHA-1 digest of them all.
    static std::vector<std::string> GetHashOrData(IO::Stream& stream, const std::vector<ByteRange>& ranges,
                                                  unsigned mode);
    // Appends the object digest of object to out: a type byte and the
    // content of each object, references followed through source once each
    // (visited only grows; a reference met again gives its type byte and
    // FF FF FF FF). Counts, lengths and integers are four bytes, most
    // significant first (the low 32 bits); a dictionary's keys, a stream's
    // included, go in ascending byte order. fn names the errors.
    static void ObjectDigest(const ObjectPtr& object, ObjectSource& source, std::vector<ObjID>& visited,
                             std::string& out, const char* fn);
    // Checks a signature dictionary against the file; source resolves
    // references in it.
    static SignatureStatus Validate(const Object& signature, IO::Stream& stream, ObjectSource& source);

private:
    struct Pending {
        SignParams params;
        ObjectPtr dictionary;
        ObjID id;
        std::uint64_t estimate = 0;
    };
    Pending pending_;
    // The placeholders of the dictionary being written (three ByteRange
    // numbers, then Contents) and where they went.
    std::vector<const Object*> placeholders_;
    std::int64_t contentsStart_ = 0;
    std::int64_t contentsLength_ = 0;
    std::vector<std::int64_t> rangeStarts_;
};

}  // namespace Corvane::Varn::COS
