// Loading the cross-reference data: the chain of classic tables and
// cross-reference streams from the last "startxref", and the trailer values.

#include <algorithm>
#include <unordered_set>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kLoad = "Corvane::Varn::COS::Document::CRTLoad";
constexpr const char* kNormal = "Corvane::Varn::COS::Document::CRTLoadNormal";
constexpr const char* kStream = "Corvane::Varn::COS::Document::CRTLoadCRTStream";
constexpr const char* kTrailer = "Corvane::Varn::COS::Document::CRTReadTrailerDic";

// The smallest a classic table line can be ("0000000000 00000 n" and one end
// byte); bounds the room reserved for a subsection's announced count.
constexpr std::int64_t kMinClassicLine = 19;

// The table a load may build: every object of a real file costs it at least a
// couple of bytes (a header, or an index pair and a row in compressed
// streams), so a table far larger than the file is made up. Small files get a
// fixed allowance, which also covers sparse numbering.
constexpr std::uint64_t kMinTableAllowance = std::uint64_t{1} << 18;
constexpr std::uint64_t kFileBytesPerEntry = 2;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::size_t TableAllowance(std::int64_t fileSize)
{
    const auto bySize = static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize, 0)) / kFileBytesPerEntry;
    return static_cast<std::size_t>(std::max(kMinTableAllowance, bySize));
}

// A generation from a row: one beyond 16 bits becomes the generation that can
// never be used, rather than wrapping round to another object's.
std::uint16_t Generation(std::int64_t v)
{
    return v < 0 || v > ObjID::lastGeneration ? ObjID::lastGeneration : static_cast<std::uint16_t>(v);
}

std::wstring XRefNum(std::uint64_t n)
{
    return Bast::ToWStr(static_cast<unsigned long long>(n));
}

}  // namespace

std::unique_ptr<Reader> Document::MakeReader(IO::InputStreamPtr source)
{
    return std::make_unique<Reader>(this, state.versionCode, strict, std::move(source));
}

void Document::CRTLoad(Bast::ProgressMonitor* progress)
{
    table.BeginLoad();
    xrefStreamsRead.clear();
    droppedRows = false;
    const std::int64_t pos = stream->FindString("startxref", 0, -1, IO::InputStream::kBackward);
    if (pos < 0) {
        if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kLoad, L"startxref");
        CRTLoadDamaged(progress);
        table.FinishLoad();
        return;
    }
    auto reader = MakeReader(stream);
    reader->SetStreamPos(pos);
    reader->Read();
    ObjectPtr number = reader->TryRead();
    if (!number) {
        // The file ends right after the keyword: its tail is lost, so is the
        // section it pointed at.
        if (strict) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kLoad, L"startxref");
        CRTLoadDamaged(progress);
        table.FinishLoad();
        return;
    }
    if (!number->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kLoad, Bast::ToWStr(number->Text()));
    state.startXRefOffset = number->ToInt();

    try {
        // A Prev chain that leads back to a section already read ends there.
        std::unordered_set<std::int64_t> visited;
        for (std::int64_t offset = state.startXRefOffset; offset != -1;) {
            if (!visited.insert(offset).second) break;
            offset = CRTLoadNormal(offset, progress);
        }
    } catch (const Bast::Errors&) {
        state.startXRefOffset = -1;
        if (strict) throw;
        CRTLoadDamaged(progress);
    }
    xrefStreamsRead.clear();
    table.FinishLoad();
    // Rows that point outside the file mean wrong offsets, and the objects
    // they meant may still be in the file: the table is rebuilt by scanning
    // (the loaded one stays when the scan finds nothing better).
    if (droppedRows && !rebuilt) TryRepair();
}

void Document::CRTAddEntry(const CRTEntry& entry, bool replace)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::CRTAddEntry";
    // Outside a load the rows are sorted and unindexed: an append would
    // break both.
    if (!table.IsLoading()) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    CRTAddLoadedEntry(entry, SIZE_MAX, fn, replace);
}

void Document::CRTAddLoadedEntry(const ObjectTable::Entry& entry, std::size_t replaceFreeFrom, const char* function,
                                 bool replace)
{
    table.Add(entry, replace, replaceFreeFrom);
    // One entry at a time: the check stops a made-up table as soon as it
    // passes what the file could hold.
    if (table.Count() > TableAllowance(stream->GetSize()))
        CORVANE_THROW(ERR_PDF_STRUCTURE, function, L"entries", XRefNum(table.Count()));
}

std::int64_t Document::CRTLoadNormal(std::int64_t offset, Bast::ProgressMonitor* progress)
{
    if (offset < 0 || offset >= stream->GetSize())
        CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal, Bast::ToWStr(static_cast<long long>(offset)));
    auto reader = MakeReader(stream);
    reader->SetStreamPos(offset);
    if (!reader->Read()->IsKeyword("xref")) return CRTLoadCRTStream(offset, progress, SIZE_MAX);

    const std::size_t sectionStart = table.Count();
    const std::int64_t fileSize = stream->GetSize();
    std::uint64_t n = 0;
    bool first = true;
    bool inSubsection = false;
    std::int64_t previousInUse = -1;
    std::unique_ptr<Bast::ProgressReporter> reporter;
    ObjectPtr a, b, c;
    auto isTrailer = [](const ObjectPtr& o) { return o && o->IsKeyword("trailer"); };

    // One row of the current subsection: "position generation n" or
    // "next generation f". The values are read as the row needs them; text
    // is the first value's text, for the errors.
    const auto row = [&](const auto& value, const auto& generationValue, bool inUse, std::string_view text) {
        if (inUse) {
            const std::int64_t pos = value();
            const std::uint16_t generation = Generation(generationValue());
            if (pos < 0) CORVANE_THROW(ERR_PDF_SYNTAX, kNormal, Bast::ToWStr(std::string(text)));
            if (n > ObjID::maxNumber) CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal);
            if (n > 0) {
                if (pos == previousInUse)
                    CORVANE_THROW(ERR_PDF_SYNTAX, kNormal, Bast::ToWStr(static_cast<unsigned long long>(n)));
                if (pos == 0) {
                    if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kNormal, XRefNum(n));
                    CRTAddLoadedEntry(ObjectTable::Entry(ObjID(n, generation), 0, 0, false, true), SIZE_MAX, kNormal);
                } else if (pos >= fileSize || generation == ObjID::lastGeneration) {
                    // No object lies beyond the end of the file, nor has that
                    // generation: the row is dropped.
                    if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal, XRefNum(n), Bast::ToWStr(std::string(text)));
                    droppedRows = true;
                } else {
                    CRTAddLoadedEntry(ObjectTable::Entry(ObjID(n, generation), 0, static_cast<std::uint64_t>(pos), true, false),
                                      SIZE_MAX, kNormal);
                    previousInUse = pos;
                }
            }
        } else {
            const std::uint16_t generation = Generation(generationValue());
            if (first && n > 0 && generation == ObjID::lastGeneration) {
                // A common writer error: the first subsection is labelled as
                // starting at 1 but begins with the free head of object 0.
                if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal);
                n = 0;
            }
            if (n > ObjID::maxNumber) CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal);
            if (n > 0) {
                const std::int64_t next = value();
                CRTAddLoadedEntry(
                    ObjectTable::Entry(ObjID(n, generation), 0, next < 0 ? 0 : static_cast<std::uint64_t>(next), false, false),
                    SIZE_MAX, kNormal);
            }
        }
        if (reporter) reporter->SetProgress(static_cast<std::int64_t>(n));
        ++n;
        first = false;
    };

    // Rows in the fixed form ("oooooooooo ggggg n" and white space) are read
    // from a block of bytes, as the reader would read their three tokens;
    // anything else (a header, a comment, other spacing) is left to it.
    std::string block;
    std::int64_t blockStart = 0;
    const auto window = [&](std::int64_t from, std::int64_t need) {
        if (from >= blockStart && from + need <= blockStart + static_cast<std::int64_t>(block.size())) return true;
        if (from + need > fileSize) return false;
        const std::int64_t count = std::min<std::int64_t>(fileSize - from, std::max<std::int64_t>(need, 1 << 16));
        stream->GetChars(from, static_cast<std::uint32_t>(count), block);
        blockStart = from;
        return static_cast<std::int64_t>(block.size()) == count;
    };
    const std::size_t allowance = TableAllowance(fileSize);
    const auto fixedRows = [&] {
        std::int64_t p = reader->GetStreamPos(), consumed = -1;
        for (std::int64_t value = 0, generation = 0;;) {
            while (window(p, 1) && IsWhiteSpace(static_cast<unsigned char>(block[static_cast<std::size_t>(p - blockStart)])))
                ++p;
            // The row and the byte that ends its keyword.
            if (!window(p, 19)) break;
            const char* r = block.data() + (p - blockStart);
            if (!(r[10] == ' ' && r[16] == ' ' && (r[17] == 'n' || r[17] == 'f') &&
                  IsWhiteSpace(static_cast<unsigned char>(r[18])) && Detail::FixedDigits<10>(r, value) &&
                  Detail::FixedDigits<5>(r + 11, generation)))
                break;
            // The usual row (in use, in the file, rising, with room) is appended at once.
            const ObjID id(n, static_cast<std::uint16_t>(generation));
            if (r[17] == 'n' && n > 0 && n <= ObjID::maxNumber && value > 0 && value < fileSize &&
                value != previousInUse && generation < ObjID::lastGeneration && table.Count() < allowance &&
                table.AppendRising(ObjectTable::Entry(id, 0, static_cast<std::uint64_t>(value), true, false))) {
                previousInUse = value;
                if (reporter) reporter->SetProgress(static_cast<std::int64_t>(n));
                ++n;
                first = false;
            } else {
                row([&] { return value; }, [&] { return generation; }, r[17] == 'n', std::string_view(r, 10));
            }
            consumed = p += 18;
        }
        if (consumed >= 0) reader->SetStreamPos(consumed);
    };
    for (;;) {
        if (inSubsection) fixedRows();
        a = reader->Read();
        if (!a->IsNumber()) break;
        b = reader->Read();
        if (!b->IsNumber()) break;
        const std::int64_t mark = reader->GetStreamPos();
        c = reader->Read();
        if (c->IsNumber()) {
            const std::int64_t start = a->ToInt();
            const std::int64_t count = b->ToInt();
            if (start < 0 || count < 0 || static_cast<std::uint64_t>(start) > ObjID::maxNumber ||
                static_cast<std::uint64_t>(count) > ObjID::maxNumber + 1 - static_cast<std::uint64_t>(start))
                CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal, Bast::ToWStr(a->Text()), Bast::ToWStr(b->Text()));
            // Room for what the rest of the file can hold, not for what it claims.
            const std::int64_t room = std::min<std::int64_t>(count, (fileSize - mark) / kMinClassicLine + 1);
            table.ReserveMore(static_cast<std::size_t>(room));
            reader->SetStreamPos(mark);
            n = static_cast<std::uint64_t>(start);
            reporter = std::make_unique<Bast::ProgressReporter>(progress, start - 1, start - 1 + count);
            inSubsection = true;
            continue;
        }
        const auto firstValue = [&] { return a->ToInt(); };
        const auto secondValue = [&] { return b->ToInt(); };
        if (c->IsKeyword("n")) {
            row(firstValue, secondValue, true, a->Text());
        } else if (c->IsKeyword("f")) {
            row(firstValue, secondValue, false, a->Text());
        } else if (c->IsKeyword("trailer")) {
            break;
        } else {
            CORVANE_THROW(ERR_PDF_STRUCTURE, kNormal, Bast::ToWStr(c->Text()));
        }
    }

    if (!isTrailer(a) && !isTrailer(b) && !isTrailer(c)) return -1;
    ObjectPtr trailer = reader->Read();
    std::int64_t xrefStm = -1;
    const std::int64_t prev = CRTReadTrailerDic(*trailer, xrefStm);
    if (xrefStm >= 0) {
        state.hybridXRefStm = true;
        // Older sections naming the same stream add nothing: it is read once.
        if (xrefStreamsRead.insert(xrefStm).second) CRTLoadCRTStream(xrefStm, progress, sectionStart);
    }
    return prev;
}

std::int64_t Document::CRTLoadCRTStream(std::int64_t offset, Bast::ProgressMonitor* progress,
                                        std::size_t replaceFreeFrom)
{
    if (offset < 0 || offset >= stream->GetSize())
        CORVANE_THROW(ERR_PDF_STRUCTURE, kStream, Bast::ToWStr(static_cast<long long>(offset)));
    auto reader = MakeReader(stream);
    reader->SetStreamPos(offset);
    std::uint64_t number = 0, generation = 0;
    {
        auto num = reader->Read();
        auto gen = reader->TryRead();
        auto kw = gen ? reader->TryRead() : nullptr;
        if (!Detail::ToUnsigned(*num, number) || !gen || !Detail::ToUnsigned(*gen, generation) || !kw ||
            !kw->IsKeyword("obj") || number < 1 || number > ObjID::maxNumber || generation >= ObjID::lastGeneration)
            CORVANE_THROW(ERR_PDF_STRUCTURE, kStream, Bast::ToWStr(static_cast<long long>(offset)));
    }
    state.useXRefStreams = true;
    table.AddStructural(number);
    reader->SetCurrentObject(ObjID(number, static_cast<std::uint16_t>(generation)));
    ObjectPtr object = reader->Read();
    if (!object->IsStream()) CORVANE_THROW(ERR_PDF_STRUCTURE, kStream, Bast::ToWStr(static_cast<long long>(offset)));

    std::int64_t ignored = -1;
    const std::int64_t prev = CRTReadTrailerDic(*object, ignored);
    if (DecodeIndirectObject(*object)) state.compressXRefStreams = true;

    const auto& d = object->GetDictionary();
    if (strict) {
        auto type = d.Get("Type");
        if (!type || !type->IsName("XRef")) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Type");
    }
    auto sizeObj = d.Get("Size");
    if (!sizeObj || !sizeObj->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Size");
    const std::int64_t size = sizeObj->ToInt();
    if (size < 0 || static_cast<std::uint64_t>(size) > ObjID::maxNumber + 1)
        CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Size", Bast::ToWStr(sizeObj->Text()));

    auto wObj = d.Get("W");
    if (!wObj || !wObj->IsArray() || wObj->GetArray().Count() != 3) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"W");
    unsigned w[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto e = wObj->GetArray().Get(i);
        if (!e->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"W");
        const std::int64_t v = e->ToInt();
        // A field wider than 64 bits cannot be a number of this table.
        if (v < 0 || v > 8) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"W", Bast::ToWStr(e->Text()));
        w[i] = static_cast<unsigned>(v);
    }
    const std::size_t entrySize = w[0] + w[1] + w[2];

    std::vector<std::pair<std::uint64_t, std::uint64_t>> subsections;
    if (auto index = d.Get("Index")) {
        if (!index->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Index");
        const auto& arr = index->GetArray();
        if (arr.Count() < 2 || arr.Count() % 2 != 0) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Index");
        for (std::size_t i = 0; i < arr.Count(); i += 2) {
            auto f = arr.Get(i), c = arr.Get(i + 1);
            if (!f->IsNumber() || !c->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Index");
            const std::int64_t fv = f->ToInt(), cv = c->ToInt();
            if (fv < 0 || cv < 0 || static_cast<std::uint64_t>(fv) > ObjID::maxNumber ||
                static_cast<std::uint64_t>(cv) > ObjID::maxNumber + 1 - static_cast<std::uint64_t>(fv))
                CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"Index", Bast::ToWStr(f->Text()), Bast::ToWStr(c->Text()));
            subsections.emplace_back(static_cast<std::uint64_t>(fv), static_cast<std::uint64_t>(cv));
        }
    } else {
        subsections.emplace_back(0, static_cast<std::uint64_t>(size));
    }

    const std::string& data = object->Text();
    std::uint64_t announced = 0;
    for (const auto& s : subsections) announced = SaturatingAdd(announced, s.second);
    if (announced > 0 && entrySize == 0) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, L"W");
    const std::uint64_t available = entrySize == 0 ? 0 : data.size() / entrySize;
    // Entries the data does not hold are dropped; a strict container refuses them.
    if (announced > available && strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kStream, L"W");

    Bast::ProgressReporter reporter(progress, 0, static_cast<std::int64_t>(std::min(announced, available)));
    const std::uint64_t fileSize = static_cast<std::uint64_t>(stream->GetSize());
    const std::size_t allowance = TableAllowance(stream->GetSize());
    std::size_t pos = 0;
    std::int64_t done = 0;
    auto field = [&](unsigned width, std::uint64_t def) {
        if (width == 0) return def;
        std::uint64_t v = 0;
        for (unsigned k = 0; k < width; ++k) v = (v << 8) | static_cast<unsigned char>(data[pos++]);
        return v;
    };
    // A row that cannot name an object: dropped, or refused by a strict container.
    auto unusable = [&](std::uint64_t n) {
        if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kStream, XRefNum(n));
        droppedRows = true;
    };
    for (const auto& [firstNumber, count] : subsections) {
        const std::uint64_t left = entrySize == 0 ? 0 : (data.size() - pos) / entrySize;
        const std::uint64_t take = std::min(count, left);
        // Room for what the data hold and the table may take, never for what Size claims.
        if (table.Count() < allowance)
            table.ReserveMore(static_cast<std::size_t>(std::min<std::uint64_t>(take, allowance - table.Count())));
        for (std::uint64_t k = 0; k < take; ++k) {
            const std::uint64_t n = firstNumber + k;
            const std::uint64_t type = field(w[0], 1);
            const std::uint64_t f2 = field(w[1], 0);
            const std::uint64_t f3 = field(w[2], 0);
            reporter.SetProgress(++done);
            if (n == 0) continue;
            const std::uint16_t generation = Generation(static_cast<std::int64_t>(std::min<std::uint64_t>(f3, UINT16_MAX)));
            ObjectTable::Entry entry;
            switch (type) {
            case 0:
                entry = ObjectTable::Entry(ObjID(n, generation), 0, 0, false, false);
                break;
            case 1:
                if (f2 == 0) {
                    if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kStream, XRefNum(n));
                    entry = ObjectTable::Entry(ObjID(n, generation), 0, 0, false, true);
                } else if (f2 >= fileSize || generation == ObjID::lastGeneration) {
                    unusable(n);
                    continue;
                } else {
                    entry = ObjectTable::Entry(ObjID(n, generation), 0, f2, true, false);
                }
                break;
            case 2:
                if (f2 == 0) {
                    // Read as an offset in the file, as some writers mean it.
                    if (f3 >= fileSize) {
                        unusable(n);
                        continue;
                    }
                    entry = ObjectTable::Entry(ObjID(n, 0), 0, f3, true, false);
                } else if (f2 > ObjID::maxNumber) {
                    CORVANE_THROW(ERR_PDF_SYNTAX, kStream, XRefNum(n));
                } else if (f3 > UINT32_MAX) {
                    // An index no object stream can reach (it would be narrowed to another).
                    unusable(n);
                    continue;
                } else {
                    entry = ObjectTable::Entry(ObjID(n, 0), f2, f3, true, false);
                }
                break;
            default:
                CORVANE_THROW(ERR_PDF_SYNTAX, kStream, XRefNum(type));
            }
            CRTAddLoadedEntry(entry, replaceFreeFrom, kStream);
        }
        if (take < count) break;
    }
    return prev;
}

std::int64_t Document::CRTReadTrailerDic(const Object& trailer, std::int64_t& xrefStm)
{
    xrefStm = -1;
    if (!trailer.IsDictionary() && !trailer.IsStream()) return -1;
    const auto& d = trailer.GetDictionary();
    if (!newestTrailerRead) {
        if (rootId.number == 0) {
            if (auto root = d.Get("Root")) {
                if (!root->IsReference()) CORVANE_THROW(ERR_PDF_STRUCTURE, kTrailer, L"Root");
                rootId = root->GetID();
            }
        }
        if (!encryptObject) {
            if (auto enc = d.Get("Encrypt")) {
                if (!enc->IsDictionary() && !enc->IsReference()) CORVANE_THROW(ERR_PDF_STRUCTURE, kTrailer, L"Encrypt");
                if (enc->IsReference()) table.AddStructural(enc->GetID().number);
                encryptObject = std::make_shared<Object>(*enc);
            }
        }
        if (infoId.number == 0) {
            if (auto info = d.Get("Info")) {
                if (info->IsReference()) infoId = info->GetID();
                else if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kTrailer, L"Info");
                else if (info->IsDictionary() && !trailerInfo) trailerInfo = std::make_shared<Object>(*info);
            }
        }
        if (fileId[0].empty()) {
            if (auto id = d.Get("ID")) {
                // The identifier's bytes are taken as they stand, whatever
                // their length: the first one enters the file key.
                const bool ok = id->IsArray() && id->GetArray().Count() == 2 && id->GetArray().Get(0)->IsString() &&
                                id->GetArray().Get(1)->IsString();
                if (ok) {
                    fileId[0] = id->GetArray().Get(0)->Text();
                    fileId[1] = id->GetArray().Get(1)->Text();
                } else if (strict) {
                    CORVANE_THROW(ERR_PDF_STRUCTURE, kTrailer, L"ID");
                }
            }
        }
        newestTrailerRead = true;
    }
    std::int64_t result = -1;
    if (auto prev = d.Get("Prev")) {
        if (prev->IsNumber()) result = prev->ToInt();
        else if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kTrailer, L"Prev");
    }
    if (auto stm = d.Get("XRefStm")) {
        if (stm->IsNumber()) xrefStm = stm->ToInt();
        else if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kTrailer, L"XRefStm");
    }
    return result;
}

}  // namespace Corvane::Varn::COS
