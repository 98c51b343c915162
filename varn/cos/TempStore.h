#pragma once
// Keeps COS objects outside memory, in temporary files, under their object
// identifiers. The object model swaps objects out into a store to bound its
// memory and keeps undo copies of changed objects in further stores.
//
// Each object is held as the PDF text the syntax writer produces and read back
// with the syntax reader; the store knows nothing of documents, references
// between objects or encryption. Texts are placed first fit: the gaps between
// the entries of a file and the room after a file's last entry are reused,
// files grow up to kFileLimit bytes and new files are added when none has
// room. Files live in the library's private temporary folder (created 0600)
// and are deleted when the store goes.
//
// Replacing an object writes its new text before the old entry is dropped, so
// a failed write leaves the old object readable. One owner uses a store at a
// time; it takes no locks.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::IO {
class TempFile;
}

namespace Corvane::Varn::COS {

class TempStore {
public:
    // Texts end at or below this offset of their file, except a text longer
    // than it, which gets a file of its own.
    static constexpr std::int64_t kFileLimit = 2'147'483'647;
    // The file index has 8 bits; a write that needs a file beyond this many
    // raises ERR_NOT_ENOUGH_RESOURCES.
    static constexpr std::size_t kMaxFiles = 256;

    // No entries. The first file (index 0) is made when the first object is
    // stored, so that a store never used touches no file system; a file
    // that cannot be made fails that write. fileLimit lowers the offset
    // texts must end at (tests use it to reach the file limit quickly);
    // values outside 1 to kFileLimit mean kFileLimit.
    explicit TempStore(std::int64_t fileLimit = kFileLimit);
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;
    virtual ~TempStore();

    // The stored object, read back; with remove its entry is dropped after the
    // read succeeded. ERR_WRONG_PARAM for an invalid id, ERR_OBJECT_NOT_FOUND
    // when nothing is stored under it.
    ObjectPtr ReadIndirectObject(const ObjID& id, bool remove);
    // Stores the object under the id, replacing what was stored there.
    // ERR_WRONG_PARAM for an invalid id or a keyword object (a fresh, empty
    // one). On failure the previous object, if any, stays stored.
    void WriteIndirectObject(const ObjID& id, const Object& object);
    // ERR_WRONG_PARAM for an invalid id, ERR_OBJECT_NOT_FOUND without an entry.
    void DeleteIndirectObject(const ObjID& id);
    // Copies the stored text of the id from source, byte for byte, replacing
    // what this store held under it; the source keeps its entry. Errors as
    // for ReadIndirectObject (about the source's entry).
    void TransferObject(TempStore& source, const ObjID& id);
    // Whether an entry exists; an invalid id simply has none.
    bool HasIndirectObject(const ObjID& id) const noexcept;

    // For inspection: where the text of an id lies. False without an entry.
    bool GetLocation(const ObjID& id, std::uint32_t& fileIndex, std::int64_t& position,
                     std::uint64_t& length) const noexcept;
    std::size_t GetFileCount() const noexcept { return files.size(); }

private:
    struct Entry {
        std::uint64_t number;
        std::uint16_t generation;
        std::uint8_t fileIndex;
        std::int64_t position;
        std::uint64_t length;
    };
    using EntryList = std::list<Entry>;

    struct Placement {
        std::size_t fileIndex;
        std::int64_t position;
        EntryList::iterator before;
    };

    EntryList::iterator Find(const ObjID& id) noexcept;
    EntryList::const_iterator Find(const ObjID& id) const noexcept;
    Placement Place(std::uint64_t length);
    // Places and writes text, then swaps the new entry in for the old one.
    void Store(const ObjID& id, const std::string& text, const char* function);
    // The stored bytes of an entry.
    std::string ReadText(const Entry& entry);

    std::int64_t limit;
    EntryList entries;  // ascending by file index, then by position
    std::unordered_map<ObjID, EntryList::iterator> index;
    std::vector<std::shared_ptr<IO::TempFile>> files;
};

}  // namespace Corvane::Varn::COS
