#include "varn/cos/TempStore.h"

#include <iterator>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kTempRead = "Corvane::Varn::COS::TempStore::ReadIndirectObject";
constexpr const char* kWrite = "Corvane::Varn::COS::TempStore::WriteIndirectObject";
constexpr const char* kDelete = "Corvane::Varn::COS::TempStore::DeleteIndirectObject";
constexpr const char* kTransfer = "Corvane::Varn::COS::TempStore::TransferObject";

std::shared_ptr<IO::TempFile> NewFile() { return std::make_shared<IO::TempFile>(L"swp", L"cos"); }

}  // namespace

// The first file is made with the first object stored: most documents keep
// everything in memory and never need one.
TempStore::TempStore(std::int64_t fileLimit) : limit(fileLimit >= 1 && fileLimit <= kFileLimit ? fileLimit : kFileLimit)
{
}

TempStore::~TempStore() = default;

TempStore::EntryList::iterator TempStore::Find(const ObjID& id) noexcept
{
    const auto it = index.find(id);
    return it == index.end() ? entries.end() : it->second;
}

TempStore::EntryList::const_iterator TempStore::Find(const ObjID& id) const noexcept
{
    return const_cast<TempStore*>(this)->Find(id);
}

bool TempStore::HasIndirectObject(const ObjID& id) const noexcept { return Find(id) != entries.end(); }

bool TempStore::GetLocation(const ObjID& id, std::uint32_t& fileIndex, std::int64_t& position,
                            std::uint64_t& length) const noexcept
{
    auto it = Find(id);
    if (it == entries.end()) return false;
    fileIndex = it->fileIndex;
    position = it->position;
    length = it->length;
    return true;
}

// First fit over the entry list. Texts are at most kFileLimit bytes, so every
// sum below stays far inside 64 bits; a text longer than the limit gets a
// fresh file (it cannot fit behind anything).
TempStore::Placement TempStore::Place(std::uint64_t n)
{
    const auto size = static_cast<std::int64_t>(n);
    std::size_t a = 0;
    if (entries.empty()) return {0, 0, entries.end()};
    for (auto it = entries.begin();;) {
        const Entry& o = *it;
        // File a holds no entries (the walk stepped past its end).
        if (o.fileIndex != a) return {a, 0, it};
        const std::int64_t end = o.position + static_cast<std::int64_t>(o.length);
        auto next = std::next(it);
        if (next == entries.end()) {
            if (end <= limit - size) return {a, end, entries.end()};
            return {a + 1, 0, entries.end()};
        }
        if (next->fileIndex == a) {
            if (next->position - end >= size) return {a, end, next};
        } else {
            if (end <= limit - size) return {a, end, next};
            ++a;
        }
        it = next;
    }
}

void TempStore::Store(const ObjID& id, const std::string& text, const char* function)
{
    const std::uint64_t n = text.size();
    if (n == 0) CORVANE_THROW(ERR_INCONSISTENCY, function);
    if (n > static_cast<std::uint64_t>(kFileLimit)) CORVANE_THROW(ERR_OUT_OF_RANGE, function, Bast::ToWStr(n));

    // The old entry stays in the list while the new text is placed and
    // written, so its bytes are not reused and it survives a failed write.
    const auto old = Find(id);
    const Placement place = Place(n);
    if (place.fileIndex >= kMaxFiles) CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, function, L"temporary files");
    if (place.fileIndex == files.size()) {
        files.reserve(files.size() + 1);  // so the push cannot fail once the file exists
        files.push_back(NewFile());
    }
    files[place.fileIndex]->PutChars(place.position, text);

    const Entry entry{id.number, id.generation, static_cast<std::uint8_t>(place.fileIndex), place.position, n};
    index.reserve(index.size() + 1);  // so the index update below cannot fail
    const auto added = entries.insert(place.before, entry);
    if (old != entries.end()) entries.erase(old);
    index[id] = added;
}

std::string TempStore::ReadText(const Entry& entry)
{
    std::string bytes;
    files[entry.fileIndex]->GetChars(entry.position, static_cast<std::uint32_t>(entry.length), bytes);
    return bytes;
}

ObjectPtr TempStore::ReadIndirectObject(const ObjID& id, bool remove)
{
    CORVANE_GUARD_BEGIN
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, kTempRead);
    const auto it = Find(id);
    if (it == entries.end()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kTempRead);

    // The parse sees the entry's bytes only; bytes that follow in the file
    // (another entry, or leftovers of a dropped one) could otherwise complete
    // a number into a reference. The writer ends every text with a space, so
    // a reference at its end is still one.
    const std::string text = ReadText(*it);
    ObjectPtr object;
    {
        Reader reader(nullptr, 7, false, std::make_shared<IO::ConstStringBuffer>(text));
        object = reader.Read(false, true);
    }
    if (remove) {
        entries.erase(it);
        index.erase(id);
    }
    return object;
    VARN_GUARD_END(kTempRead)
}

void TempStore::WriteIndirectObject(const ObjID& id, const Object& object)
{
    CORVANE_GUARD_BEGIN
    if (!id.IsValid() || object.IsKeyword()) CORVANE_THROW(ERR_WRONG_PARAM, kWrite);
    std::string text;
    {
        Writer writer(7, std::make_shared<IO::StringBuffer>(text));
        writer.Write(object);
    }
    Store(id, text, kWrite);
    VARN_GUARD_END(kWrite)
}

void TempStore::DeleteIndirectObject(const ObjID& id)
{
    CORVANE_GUARD_BEGIN
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, kDelete);
    const auto it = Find(id);
    if (it == entries.end()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kDelete);
    entries.erase(it);
    index.erase(id);
    VARN_GUARD_END(kDelete)
}

void TempStore::TransferObject(TempStore& source, const ObjID& id)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, kTransfer);
    const auto it = source.Find(id);
    if (it == source.entries.end()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kTransfer);
    if (&source == this) return;  // the text is already where it belongs
    Store(id, source.ReadText(*it), kTransfer);
}

}  // namespace Corvane::Varn::COS
