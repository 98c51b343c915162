/*
 * Builds an FDF file by appending to a stream and keeping, in a table sorted by object number, the
 * offset at which each object starts. A number is claimed through CRTGetFreeEntry, then
 * WriteIndirectObject or WriteIndirectArray appends the object and records its offset, which
 * ReadIndirectObject later uses to parse the bytes back. An in-use entry whose position is still 0
 * counts as allocated but unwritten. Finalize comes last and needs the catalog to be written by
 * then; it has CRTSave close the table and write the trailer. ArrayBytes and ElementBytes prepare
 * array text in memory, apart from the stream.
 */
#include "varn/cos/Forms.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Writer.h"

namespace Corvane::Varn::COS {

namespace {

// Objects are written and read back at this version code, so that names
// with delimiters or white space travel as "#xx" escapes.
constexpr std::int32_t kSyntaxVersion = 2;

// "%FDF-1.2", CR LF, then a comment of four bytes above 127 that tells
// transfer programs the file is binary. It does not follow versionCode: 1.2
// is the only FDF version there is.
constexpr char kHeader[] = "%FDF-1.2\r\n%\xE2\xE3\xCF\xD3\r\n";
// The array also holds the terminating null, which must not reach the file. The remaining 17 bytes
// are where the first object starts, so no written object has position 0.
constexpr std::size_t kHeaderLength = sizeof kHeader - 1;

// Cross-reference lines are gathered up to this size before they go to the stream.
constexpr std::size_t kFlushSize = 65'536;

std::wstring FormNum(std::uint64_t value) { return Bast::ToWStr(static_cast<unsigned long long>(value)); }

// Takes signed and unsigned integers alike. 24 characters are enough for a 64-bit value with its
// sign, and to_chars adds no terminating null, so the end comes from res.ptr. The result does not
// depend on the locale.
template <class T>
std::string FormDecimal(T value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// value as exactly `digits` decimal digits, zero-padded (value fits).
void AppendDigits(std::string& out, std::uint64_t value, int digits)
{
    // Bounds digits to 8; the callers pass 5. Digits are filled from the right, so 42 with 5
    // digits becomes 00042, and higher digits of a larger value would be cut off.
    char buf[8];
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(digits));
}

}  // namespace

Forms::Forms(IO::StreamPtr stream_, bool strict_, const Version& version, const ObjID& catalogId)
    : strict(strict_), stream(std::move(stream_)), versionCode(version.versionCode),
      writeXRefTable(version.writeXRefTable)
{
    // The stream_ parameter has already been moved from, so the checks below must use the member.
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::Forms";
    CORVANE_GUARD_BEGIN
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, kFunction, L"no stream");
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_WRONG_PARAM, kFunction, L"read-only stream");
    if (stream->GetSize() != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, kFunction, L"stream not empty",
                      Bast::ToWStr(static_cast<long long>(stream->GetSize())));

    entries.reserve(5000);
    // Object 0 heads the list of free entries and is never in use. Having it at index 0 also lets
    // the allocator compare each number with its index, and the first number handed out is 1.
    entries.push_back(CRTEntry{CRTEntry::kChanged, 0, ObjID::lastGeneration, 0, 0});

    if (catalogId.IsValid()) {
        if (catalogId.generation != 0)
            CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(catalogId.number), FormNum(catalogId.generation));
        // The catalog may claim a number well above the others. With 7 claimed here, the table
        // holds 0 and 7, and later allocations fill 1 to 6 before going on to 8.
        CRTGetFreeEntry(catalogId);
        rootId = catalogId;
    } else {
        rootId = CRTGetFreeEntry();
    }
    // Last, so that a refused catalog id leaves the caller's stream empty.
    Append(std::string(kHeader, kHeaderLength));
    VARN_GUARD_END(kFunction)
}

Forms::~Forms() = default;

// A binary search, so it depends on entries staying sorted by number. A missing number gives
// entries.size(), which callers must test before they index the table.
std::size_t Forms::FindEntry(std::uint64_t number) const noexcept
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), number,
                                     [](const CRTEntry& e, std::uint64_t n) { return e.number < n; });
    if (it == entries.end() || it->number != number) return entries.size();
    return static_cast<std::size_t>(it - entries.begin());
}

void Forms::Append(const std::string& bytes)
{
    // Each write starts at the current end of the stream, so GetSize before an Append is the
    // offset of its first byte. Empty input is skipped, as when CRTSave has just flushed its last
    // row.
    if (!bytes.empty()) stream->PutChars(stream->GetSize(), bytes);
}

ObjectPtr Forms::GetObject(const ObjID& id)
{
    if (id.generation != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Forms::GetObject", FormNum(id.number), FormNum(id.generation));
    return ReadIndirectObject(id);
}

ObjectPtr Forms::ReadIndirectObject(const ObjID& id)
{
    if (id.generation != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Forms::ReadIndirectObject", FormNum(id.number),
                      FormNum(id.generation));
    try {
        return ReadIndirectObjectInternal(id);
    } catch (const Bast::Errors&) {
        // Makes the catalog readable before it is first written: the internal read raises for
        // position 0, and the caller gets an empty dictionary instead. The same happens for other
        // Bast::Errors on the catalog, while errors on other objects pass through.
        if (id == rootId) return NewDictionary();
        throw;
    }
}

ObjectPtr Forms::ReadIndirectObjectInternal(const ObjID& id)
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::ReadIndirectObjectInternal";
    CORVANE_GUARD_BEGIN
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), FormNum(id.generation));
    const CRTEntry entry = CRTGetObjEntry(id);
    // Allocated but not (or not successfully) written: position 0 is the
    // file header, which a read would skip as a comment and then take the
    // next object's bytes for this one.
    if (entry.position == 0) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kFunction, FormNum(id.number), L"not written");
    // CRTSetObjPos stores the position it is given without comparing it with the stream, so the
    // range is checked here before the reader is moved there.
    if (entry.position >= static_cast<std::uint64_t>(stream->GetSize()))
        CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, FormNum(id.number), FormNum(entry.position));

    Reader reader(this, kSyntaxVersion, strict, stream);
    reader.SetStreamPos(static_cast<std::int64_t>(entry.position));
    reader.SetCurrentObject(id);
    // The object must open with its own number, generation and "obj". Comparing the first two with
    // the id catches an entry that points at another object: for object 12 the tokens have to be
    // 12, 0 and obj.
    const ObjectPtr number = reader.Read();
    if (!number->IsNumber() || number->Text() != FormDecimal(id.number))
        CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, FormNum(id.number), FormNum(entry.position));
    const ObjectPtr generation = reader.Read();
    if (!generation->IsNumber() || generation->Text() != FormDecimal(id.generation))
        CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, FormNum(id.number), FormNum(entry.position));
    if (!reader.Read()->IsKeyword("obj"))
        CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, FormNum(id.number), FormNum(entry.position));

    ObjectPtr object = reader.Read(false, true);
    // Runs on each read, so the result depends on the table at that moment. A reference to a
    // number not yet allocated is dropped from the returned object, but the bytes in the stream
    // keep it.
    RemoveDanglingReferences(*object);
    if (strict) {
        const ObjectPtr end = reader.TryRead();
        if (!end || !end->IsKeyword("endobj"))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, FormNum(id.number), L"endobj");
    }
    return object;
    VARN_GUARD_END(kFunction)
}

bool Forms::CheckIfIndirectObjectExists(const ObjID& id)
{
    if (!id.IsValid()) return false;
    if (id.generation != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Forms::CheckIfIndirectObjectExists", FormNum(id.number),
                      FormNum(id.generation));
    try {
        CRTGetObjEntry(id);
        return true;
    } catch (const Bast::Errors& e) {
        // Only the lookup's own "not found" means false; another error must not pass for a missing
        // object.
        if (CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) return false;
        throw;
    }
}

void Forms::RemoveDanglingReferences(Object& top)
{
    CORVANE_GUARD_BEGIN
    // Only generation 0 exists here, so any other generation is dangling
    // rather than an error: the object is still readable.
    DropDanglingReferences(top, [this](const Object& reference) {
        const ObjID id = reference.GetID();
        // The generation is tested first because CheckIfIndirectObjectExists raises for anything
        // but 0, which would end the walk instead of dropping the reference. Returning true drops
        // it. An object that is allocated but not yet written counts as existing, so references to
        // it stay.
        return id.generation != 0 || !CheckIfIndirectObjectExists(id);
    });
    VARN_GUARD_END("Corvane::Varn::COS::Forms::RemoveDanglingReferences")
}

Forms::CRTEntry Forms::CRTGetObjEntry(const ObjID& id) const
{
    const std::size_t i = FindEntry(id.number);
    // A free entry and an entry of another generation are treated like a missing number. The index
    // test has to come first, since i may be one past the end.
    if (i == entries.size() || !entries[i].InUse() || entries[i].generation != id.generation)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::Forms::CRTGetObjEntry", FormNum(id.number),
                      FormNum(id.generation));
    return entries[i];
}

void Forms::CRTSetObjPos(const ObjID& id, std::uint64_t position)
{
    const std::size_t i = FindEntry(id.number);
    if (i == entries.size() || !entries[i].InUse() || entries[i].generation != id.generation)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::Forms::CRTSetObjPos", FormNum(id.number),
                      FormNum(id.generation));
    CRTEntry& entry = entries[i];
    // Rewriting an object only moves its entry to the new offset. The earlier bytes stay in the
    // stream, and nothing in the table points to them any more.
    entry.container = 0;
    entry.position = position;
    entry.flags |= CRTEntry::kChanged;
}

void Forms::CRTGetFreeEntry(const ObjID& id)
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::CRTGetFreeEntry";
    CORVANE_GUARD_BEGIN
    if (!id.IsValid() || id.number > kMaxObjectNumber)
        CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), FormNum(id.generation));
    const auto it = std::lower_bound(entries.begin(), entries.end(), id.number,
                                     [](const CRTEntry& e, std::uint64_t n) { return e.number < n; });
    if (it != entries.end() && it->number == id.number) {
        // A free entry can be claimed again only with a generation at least as high as its own. If
        // CRTSave freed an unwritten object 5 and raised it to generation 1, claiming 5 with
        // generation 0 is refused.
        if (it->InUse() || it->generation > id.generation)
            CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), FormNum(id.generation));
        *it = CRTEntry{CRTEntry::kInUse | CRTEntry::kChanged, id.number, id.generation, 0, 0};
        return;
    }
    // The position from lower_bound is the first higher number, so inserting there keeps the table
    // sorted without another sort.
    entries.insert(it, CRTEntry{CRTEntry::kInUse | CRTEntry::kChanged, id.number, id.generation, 0, 0});
    VARN_GUARD_END(kFunction)
}

ObjID Forms::CRTGetFreeEntry()
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::CRTGetFreeEntry";
    CORVANE_GUARD_BEGIN
    // Numbers are unique and ascending, so entry i holds a number of at least
    // i; the first entry above its index marks the lowest missing number.
    const CRTEntry* first = entries.data();
    // Once a number is above its index, all later ones are too, which is what partition_point
    // needs. The lambda must take the entry by reference because it works out the index from the
    // address. With 0, 1, 2, 5 the entry at index 3 holds 5, so 3 is allocated and inserted before
    // it.
    const auto gap = std::partition_point(entries.begin(), entries.end(), [first](const CRTEntry& e) {
        return e.number == static_cast<std::uint64_t>(&e - first);
    });
    const auto index = static_cast<std::uint64_t>(gap - entries.begin());
    std::uint64_t number;
    if (gap != entries.end()) {
        number = index;
    } else {
        const std::uint64_t last = entries.empty() ? 0 : entries.back().number;
        // The limit itself can still be handed out: a last number of 8388606 gives 8388607, and
        // the next call without a gap raises.
        if (last >= kMaxObjectNumber) CORVANE_THROW(ERR_PDF_CRT_TABLE_FULL, kFunction, FormNum(last));
        number = last + 1;
    }
    entries.insert(gap, CRTEntry{CRTEntry::kInUse | CRTEntry::kChanged, number, 0, 0, 0});
    return ObjID(number, 0);
    VARN_GUARD_END(kFunction)
}

void Forms::WriteIndirectObject(const ObjID& id, const Object& object)
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::WriteIndirectObject";
    CORVANE_GUARD_BEGIN
    if (id.generation != 0) CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), FormNum(id.generation));
    if (!CheckIfIndirectObjectExists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kFunction, FormNum(id.number));
    if (id != rootId) {
        WriteIndirectObjectInternal(id, object);
        return;
    }
    // A catalog that is not a dictionary would give a file no FDF reader can use.
    if (!object.IsDictionary()) CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), L"catalog");
    // This is where versionCode is first checked: an unknown code raises when the catalog is
    // written, not in the constructor.
    const std::string version = GetVersionStr(versionCode);
    const ObjectPtr present = object.GetDictionary().Get("Version");
    // The copy is needed only when Version is absent or differs; a catalog that already carries
    // the right name is written as it is.
    if (present && present->IsName(version)) {
        WriteIndirectObjectInternal(id, object);
    } else {
        Object copy(object);
        copy.GetDictionary().Set("Version", NewName(version));
        WriteIndirectObjectInternal(id, copy);
    }
    // Set only after the write has succeeded, since Finalize takes it as proof that the catalog is
    // in the file.
    hasRoot = true;
    VARN_GUARD_END(kFunction)
}

void Forms::WriteIndirectObjectInternal(const ObjID& id, const Object& object)
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::WriteIndirectObjectInternal";
    CORVANE_GUARD_BEGIN
    if (!id.IsValid() || object.IsReference())
        CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), FormNum(id.generation));
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kFunction);
    // Only table entries are written, which also keeps the header's number
    // within what references can print.
    CRTGetObjEntry(id);

    const std::int64_t before = stream->GetSize();
    try {
        std::string head;
        // Separates the object from a preceding byte that is not white space. The recorded
        // position has to skip that line break: with 100 bytes in the stream and a break added,
        // the object number starts at 102.
        if (before > 0 && !IsWhiteSpace(stream->GetChar(before - 1))) head = "\r\n";
        const std::uint64_t position = static_cast<std::uint64_t>(before) + head.size();
        head += FormDecimal(id.number);
        head.push_back(' ');
        head += FormDecimal(id.generation);
        head += " obj\r\n";
        Append(head);
        {
            // The writer counts its own position, so it is made after the head has been appended,
            // and its scope ends before "endobj" goes directly to the stream.
            Writer writer(kSyntaxVersion, stream);
            writer.Write(object);
        }
        Append("\r\nendobj\r\n");
        // Recorded last, once all bytes are in place. If a step before it raises, the entry keeps
        // its former position, which is either 0 or the start of an earlier complete copy that the
        // rollback does not touch.
        CRTSetObjPos(id, position);
    } catch (...) {
        // Leave no partial object behind: the next write would follow it,
        // and the submitted file would carry the broken bytes.
        try {
            // A second failure here is swallowed so that the caller gets the error that stopped
            // the write.
            stream->Resize(before, 0);
        } catch (...) {
        }
        throw;
    }
    VARN_GUARD_END(kFunction)
}

std::string Forms::GetVersionStr(std::int32_t code)
{
    if (code != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Forms::GetVersionStr",
                      Bast::ToWStr(static_cast<int>(code)));
    return "1.2";
}

// The steps build on each other: unwritten objects are freed first so that they join the free
// chain, gaps are filled before sorting, and the chain is linked before the rows are printed,
// because a free row prints its link as its position.
void Forms::CRTSave()
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::CRTSave";
    CORVANE_GUARD_BEGIN
    // Allocated but never written: free, with the generation a reuse would take.
    for (CRTEntry& e : entries) {
        if (e.InUse() && e.position == 0) {
            e.generation = static_cast<std::uint16_t>(e.generation + 1);
            e.flags = static_cast<std::uint8_t>((e.flags & ~CRTEntry::kInUse) | CRTEntry::kChanged);
        }
    }

    // Make the table contiguous: entry i holds object i.
    const std::size_t present = entries.size();
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < present; ++i) {
        const std::uint64_t number = entries[i].number;
        if (number < expected) CORVANE_THROW(ERR_INCONSISTENCY, kFunction, FormNum(number));
        // Missing numbers are appended behind the original rows, which the loop does not visit
        // because present was taken beforehand. From 0, 1, 4 the table becomes 0, 1, 4, 2, 3, and
        // the sort below puts it in order. A repeated number falls below expected and raises
        // above.
        for (; expected < number; ++expected) entries.push_back(CRTEntry{0, expected, 0, 0, 0});
        expected = number + 1;
    }
    std::sort(entries.begin(), entries.end(),
              [](const CRTEntry& a, const CRTEntry& b) { return a.number < b.number; });

    // Chain the free entries from object 0 upwards; the last links to 0.
    std::size_t free = entries.size();
    // The variable free holds the index of the last free entry seen, or the table size before the
    // first. Free objects 0, 3 and 5 get the positions 3, 5 and 0. Rows added for gaps start
    // without flags and are marked changed here, so they are printed too.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].InUse()) continue;
        if (free != entries.size()) {
            CRTEntry& previous = entries[free];
            if (previous.position != entries[i].number) {
                previous.position = entries[i].number;
                previous.flags |= CRTEntry::kChanged;
            }
            entries[i].flags |= CRTEntry::kChanged;
        }
        free = i;
    }
    if (free != entries.size() && entries[free].position != 0) {
        entries[free].position = 0;
        entries[free].flags |= CRTEntry::kChanged;
    }

    Object trailer;
    trailer.MakeDictionary();
    // The table is contiguous by now, so its length is the highest object number plus one, which
    // is what Size has to hold.
    if (writeXRefTable) trailer.GetDictionary().Set("Size", NewObject(static_cast<std::uint64_t>(entries.size())));
    trailer.GetDictionary().Set("Root", NewObject(rootId));

    if (writeXRefTable) {
        // Must be taken before anything of the table is appended: Finalize prints it after
        // "startxref", and it has to point at the word "xref".
        startXRefOffset = stream->GetSize();
        std::string out = "xref\r\n";
        for (std::size_t i = 0; i < entries.size();) {
            if (!entries[i].Changed()) {
                ++i;
                continue;
            }
            // Each run of changed rows becomes one subsection, headed by its first number and its
            // length. Changed rows 0 to 3 and 7 give the headings "0 4" and "7 1".
            std::size_t end = i;
            while (end < entries.size() && entries[end].Changed()) ++end;
            out += FormDecimal(entries[i].number);
            out.push_back(' ');
            out += FormDecimal(end - i);
            out += "\r\n";
            for (; i < end; ++i) {
                const CRTEntry& e = entries[i];
                // The ten-digit offset is printed in two halves of five, as 1234567 gives 00012
                // and 34567. With the generation and the four closing characters each row is
                // exactly 20 bytes, the fixed length that cross-reference tables require.
                AppendDigits(out, e.position / 100000 % 100000, 5);
                AppendDigits(out, e.position % 100000, 5);
                out.push_back(' ');
                AppendDigits(out, e.generation, 5);
                out += e.InUse() ? " n\r\n" : " f\r\n";
                if (out.size() >= kFlushSize) {
                    Append(out);
                    out.clear();
                }
            }
        }
        Append(out);
    }
    Append("trailer\r\n");
    Writer writer(kSyntaxVersion, stream);
    writer.Write(trailer);

    // Cleared only after the trailer is written, so a save that raises keeps its rows marked. A
    // later save would print only rows changed since this one.
    for (CRTEntry& e : entries) e.flags = static_cast<std::uint8_t>(e.flags & ~CRTEntry::kChanged);
    VARN_GUARD_END(kFunction)
}

void Forms::Finalize()
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::Finalize";
    CORVANE_GUARD_BEGIN
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kFunction);
    if (!hasRoot) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kFunction, FormNum(rootId.number));
    // Has to run before the next line, because it sets startXRefOffset.
    CRTSave();
    if (writeXRefTable) Append("\r\nstartxref " + FormDecimal(startXRefOffset));
    Append("\r\n%%EOF\r\n");
    VARN_GUARD_END(kFunction)
}

// The opening bracket is there from the start, so an array without elements comes out of Take as
// "[ ] ".
Forms::ArrayBytes::ArrayBytes() : bytes("[ ") {}

// Defined here because the header only declares Writer, and destroying the unique_ptr needs the
// complete type.
Forms::ArrayBytes::~ArrayBytes() = default;

void Forms::ArrayBytes::Add(const Object& element)
{
    // The buffer works on bytes itself, and the writer stays alive between calls so that elements
    // follow one another as in a single array.
    if (!writer) writer = std::make_unique<Writer>(kSyntaxVersion, std::make_shared<IO::StringBuffer>(bytes));
    writer->Write(element);
    ++count;
}

std::string Forms::ArrayBytes::Take()
{
    // The writer goes first because the closing bracket is added, and the string moved away,
    // without its knowledge.
    writer.reset();
    bytes += "] ";
    return std::move(bytes);
}

void Forms::WriteIndirectArray(const ObjID& id, const std::string& array)
{
    constexpr const char* kFunction = "Corvane::Varn::COS::Forms::WriteIndirectArray";
    CORVANE_GUARD_BEGIN
    if (!id.IsValid() || id.generation != 0 || id == rootId)
        CORVANE_THROW(ERR_WRONG_PARAM, kFunction, FormNum(id.number), FormNum(id.generation));
    if (!CheckIfIndirectObjectExists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kFunction, FormNum(id.number));
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kFunction);
    const std::int64_t before = stream->GetSize();
    try {
        std::string head;
        if (before > 0 && !IsWhiteSpace(stream->GetChar(before - 1))) head = "\r\n";
        const std::uint64_t position = static_cast<std::uint64_t>(before) + head.size();
        head += FormDecimal(id.number);
        head += " 0 obj\r\n";
        Append(head);
        Append(array);
        Append("\r\nendobj\r\n");
        CRTSetObjPos(id, position);
    } catch (...) {
        // As in WriteIndirectObjectInternal: no partial object stays behind.
        try {
            stream->Resize(before, 0);
        } catch (...) {
        }
        throw;
    }
    VARN_GUARD_END(kFunction)
}

// Calls may be mixed freely with Add, which makes a new writer at its next call.
void Forms::ArrayBytes::AddWritten(std::string_view element)
{
    // The writer counts its own position: one made after these bytes starts
    // at the new end.
    writer.reset();
    bytes.append(element);
    ++count;
}

Forms::ElementBytes::ElementBytes(std::string& block) : block(block) {}

Forms::ElementBytes::~ElementBytes() = default;

void Forms::ElementBytes::Write(const Object& element)
{
    // Size before and after a successful call delimits the element's bytes in the block, which is
    // the range to hand to AddWritten.
    const std::size_t mark = block.size();
    try {
        if (!writer) writer = std::make_unique<Writer>(kSyntaxVersion, std::make_shared<IO::StringBuffer>(block));
        writer->Write(element);
    } catch (...) {
        // The writer has counted bytes that the resize removes, so it cannot be kept; the next
        // Write makes one that starts at the restored end.
        writer.reset();
        block.resize(mark);
        throw;
    }
}

}  // namespace Corvane::Varn::COS
