#pragma once
// The container of an FDF (form data) file being written for a form
// submission: a small cross-reference table and the bytes of the file on a
// byte stream the caller owns.
//
// It is a reduced file container: one new file at a time, objects of
// generation 0 only, no encryption, no object streams, no cross-reference
// streams, no undo and no loading of existing files. The one user allocates
// numbers for the field objects, writes the catalog and the fields, and calls
// Finalize; the stream then holds the complete file:
//
//     "%FDF-1.2" CR LF "%" E2 E3 CF D3 CR LF
//     for each object: N " 0 obj" CR LF  <object>  CR LF "endobj" CR LF
//     ["xref" table]  "trailer" CR LF  << [/Size n] /Root r 0 R >>
//     [CR LF "startxref " offset]  CR LF "%%EOF" CR LF
//
// Every value goes through COS::Writer, so field names and values are escaped
// as PDF strings and names. Values are never put into error texts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"
#include "varn/cos/ObjectSource.h"
#include "varn/io/Buffers.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {

class Writer;

class Forms final : public ObjectSource {
public:
    // One row of the cross-reference table. For a free entry, position holds
    // the number of the next free object once the table is saved.
    struct CRTEntry {
        static constexpr std::uint8_t kInUse = 2;
        static constexpr std::uint8_t kChanged = 4;

        std::uint8_t flags = 0;
        std::uint64_t number = 0;
        std::uint16_t generation = 0;
        std::uint64_t container = 0;  // always 0: FDF files have no object streams
        std::uint64_t position = 0;

        bool InUse() const noexcept { return (flags & kInUse) != 0; }
        bool Changed() const noexcept { return (flags & kChanged) != 0; }
    };

    // versionCode: only 0 ("1.2") is known. writeXRefTable: write a
    // cross-reference table, Size and "startxref" (FDF readers do not need them).
    struct Version {
        std::int32_t versionCode = 0;
        bool writeXRefTable = false;
    };

    // The highest object number this container hands out or claims. It keeps
    // the table (which is made contiguous when saved) to a bounded size; the
    // figure is the usual implementation limit on indirect objects.
    static constexpr std::uint64_t kMaxObjectNumber = 8'388'607;

    // stream must exist, be writable and be empty (ERR_WRONG_PARAM): a fixed
    // memory block is never empty and is refused. The header is written at
    // once. A valid catalogId (generation 0) is claimed for the catalog,
    // otherwise a number is allocated for it. strict adds the "endobj" check
    // when reading back.
    Forms(IO::StreamPtr stream, bool strict, const Version& version, const ObjID& catalogId = ObjID());
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;
    ~Forms() override;

    // ReadIndirectObject; a generation other than 0 raises ERR_WRONG_PARAM.
    ObjectPtr GetObject(const ObjID& id) override;
    // ReadIndirectObjectInternal, except that an unreadable catalog comes back
    // as a new empty dictionary.
    ObjectPtr ReadIndirectObject(const ObjID& id);
    // Reads a written object back from the stream: ERR_WRONG_PARAM for an
    // invalid id, ERR_OBJECT_NOT_FOUND when the id is not in use or not yet
    // written, ERR_PDF_STRUCTURE when the bytes there are not its header (or,
    // when strict, lack "endobj"). References to missing objects are dropped.
    ObjectPtr ReadIndirectObjectInternal(const ObjID& id);
    // False for an invalid id or one not in use; a generation other than 0
    // raises ERR_WRONG_PARAM.
    bool CheckIfIndirectObjectExists(const ObjID& id);
    // Array elements that refer to missing objects become null; dictionary
    // entries that do become absent; nested containers are walked too.
    void RemoveDanglingReferences(Object& object);

    // The in-use entry of exactly this id, else ERR_OBJECT_NOT_FOUND.
    CRTEntry CRTGetObjEntry(const ObjID& id) const;
    // Records where an in-use object was written (ERR_OBJECT_NOT_FOUND otherwise).
    void CRTSetObjPos(const ObjID& id, std::uint64_t position);
    // Claims this id: ERR_WRONG_PARAM when it is invalid, above
    // kMaxObjectNumber, in use, or older than the free entry of its number.
    void CRTGetFreeEntry(const ObjID& id);
    // Allocates the lowest unused number (generation 0); ERR_PDF_CRT_TABLE_FULL
    // past kMaxObjectNumber.
    ObjID CRTGetFreeEntry();

    // Writes an allocated object of generation 0 at the end of the file. The
    // catalog must be a dictionary; it is written with Version set to the
    // FDF version (on a copy: the caller's object is not changed).
    void WriteIndirectObject(const ObjID& id, const Object& object);
    // The bytes of one object at the end of the file. A failed write takes
    // the stream back to its size before the write, so the file never holds
    // a partial object.
    void WriteIndirectObjectInternal(const ObjID& id, const Object& object);

    // An array whose elements are written as they come, with the bytes
    // WriteIndirectObject gives the whole array: each element can be freed
    // once added, and the array is written with WriteIndirectArray.
    class ArrayBytes {
    public:
        ArrayBytes();
        ArrayBytes(const ArrayBytes&) = delete;
        ArrayBytes& operator=(const ArrayBytes&) = delete;
        ~ArrayBytes();
        void Add(const Object& element);
        bool Empty() const noexcept { return count == 0; }
        // The array's bytes; nothing may be added afterwards.
        std::string Take();

        // Adds an element as the bytes that ElementBytes wrote for it: the
        // same bytes Add would write.
        void AddWritten(std::string_view element);

    private:
        std::string bytes;
        std::unique_ptr<Writer> writer;  // made at the first element
        std::size_t count = 0;
    };
    // Array elements written ahead, one after another in one block, each as
    // ArrayBytes::Add writes it, for ArrayBytes::AddWritten later: a caller
    // that reads each element's parts at different times keeps their bytes,
    // not their objects.
    class ElementBytes {
    public:
        explicit ElementBytes(std::string& block);
        ElementBytes(const ElementBytes&) = delete;
        ElementBytes& operator=(const ElementBytes&) = delete;
        ~ElementBytes();
        // Appends the element's bytes; a write that raises leaves the block
        // as it was.
        void Write(const Object& element);
        std::size_t Size() const noexcept { return block.size(); }

    private:
        std::string& block;
        std::unique_ptr<Writer> writer;  // made at the first element, again after a failed one
    };
    // WriteIndirectObject of an array that ArrayBytes wrote; not for the catalog.
    void WriteIndirectArray(const ObjID& id, const std::string& array);

    // "1.2" for 0; any other code raises ERR_WRONG_PARAM.
    static std::string GetVersionStr(std::int32_t code);

    // Frees what was allocated but never written, makes the table contiguous,
    // links the free entries, and writes the optional table and the trailer.
    void CRTSave();
    // CRTSave, "startxref" when the table is written, and the end marker.
    // ERR_FILE_READ_ONLY for a read-only stream, ERR_OBJ_NOT_SUPPORTED_OPERATION
    // before the catalog is written.
    void Finalize();

    const ObjID& GetRootID() const noexcept { return rootId; }
    bool HasRoot() const noexcept { return hasRoot; }
    std::int64_t GetStartXRefOffset() const noexcept { return startXRefOffset; }
    const std::vector<CRTEntry>& GetEntries() const noexcept { return entries; }
    const IO::StreamPtr& GetStream() const noexcept { return stream; }

private:
    // The index of the entry with this number, or entries.size().
    std::size_t FindEntry(std::uint64_t number) const noexcept;
    void Append(const std::string& bytes);

    bool strict;
    std::int64_t startXRefOffset = -1;
    std::vector<CRTEntry> entries;  // sorted by number, numbers unique
    ObjID rootId;
    bool hasRoot = false;
    IO::StreamPtr stream;
    std::int32_t versionCode;
    bool writeXRefTable;
};

}  // namespace Corvane::Varn::COS
