// Rebuilding the cross-reference table of a damaged file by scanning it for
// object headers, and taking the trailer values from what the scan found.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kDamaged = "Corvane::Varn::COS::Document::CRTLoadDamaged";


// Bytes are scanned in blocks; a candidate needs five bytes from its start.
constexpr std::int64_t kBlock = 1 << 20;

// How far an object's parse may run past the next object header when no
// "endobj" comes first: enough for header-like text in a string, too little
// for an unterminated string to drag every later header's parse along. An
// object whose next header lies in text that such a parse already ran
// through without finding an end gets none: otherwise every header of a run
// of unterminated strings would parse the same slack again, and the scan
// would cost the number of headers times the slack.
constexpr std::int64_t kParseSlack = 4096;

// The object header ending in the "obj" whose preceding white-space byte is
// at p: "digits white-space digits white-space obj", preceded by a byte that
// is not a digit (or nothing). Returns the header's first byte or -1.
std::int64_t FindHeaderStart(IO::InputStream& s, std::int64_t p)
{
    int state = 0;
    for (std::int64_t q = p;; --q) {
        if (q < 0) return state == 3 ? 0 : -1;
        const std::uint8_t c = s.GetChar(q);
        if (IsWhiteSpace(c)) {
            if (state == 1) state = 2;
            else if (state == 3) return q + 1;
        } else if (IsDigit(c)) {
            if (state == 0) state = 1;
            else if (state == 2) state = 3;
        } else {
            return state == 3 ? q + 1 : -1;
        }
        // No real header has this much space or this many digits.
        if (p - q > 64) return -1;
    }
}

// The scan asks for "the next X at or after here" with positions that only
// grow. A search answers every later question up to the match it found (or
// all of them when it found none), so each byte is searched once.
class NextString {
public:
    NextString(IO::InputStream& s, std::string needle) : stream(s), text(std::move(needle)) {}
    std::int64_t From(std::int64_t from)
    {
        if (searchedFrom < 0 || from < searchedFrom || (found >= 0 && from > found)) {
            found = stream.FindString(text, from, -1, IO::InputStream::kForward);
            searchedFrom = from;
        }
        return found;
    }

private:
    IO::InputStream& stream;
    std::string text;
    std::int64_t searchedFrom = -1;
    std::int64_t found = -1;
};

// Object headers in file order, by the same rule.
class NextHeader {
public:
    struct Header {
        std::int64_t at = -1;     // the white-space byte before "obj"; -1: none
        std::int64_t start = -1;  // the first digit of the header
    };

    explicit NextHeader(IO::InputStream& s) : stream(s), size(s.GetSize()) {}

    Header From(std::int64_t from)
    {
        if (searchedFrom >= 0 && from >= searchedFrom && (found.at < 0 || from <= found.at)) return found;
        searchedFrom = from;
        found = Header();
        for (std::int64_t p = from; p < size - 5; ++p) {
            if (!IsWhiteSpace(Byte(p)) || Byte(p + 1) != 'o' || Byte(p + 2) != 'b' || Byte(p + 3) != 'j') continue;
            const std::uint8_t after = Byte(p + 4);
            if (!IsWhiteSpace(after) && after != '<' && after != '[' && after != '/') continue;
            const std::int64_t h = FindHeaderStart(stream, p);
            if (h < 0) continue;
            found = Header{p, h};
            break;
        }
        return found;
    }

private:
    std::uint8_t Byte(std::int64_t q)
    {
        if (q < blockStart || q >= blockStart + static_cast<std::int64_t>(block.size())) {
            blockStart = q;
            stream.GetChars(q, static_cast<std::uint32_t>(std::min<std::int64_t>(kBlock, size - q)), block);
        }
        return static_cast<std::uint8_t>(block[static_cast<std::size_t>(q - blockStart)]);
    }

    IO::InputStream& stream;
    const std::int64_t size;
    std::string block;
    std::int64_t blockStart = 0;
    std::int64_t searchedFrom = -1;
    Header found;
};


// Finds the "endobj" that ends an object by reading its tokens from from
// (just after "obj") on, so that one inside a literal or hexadecimal string,
// a name or a comment does not count. -1 when none comes before cap, or when
// a "stream" keyword comes first (the data may hold anything; the reader
// deals with streams). stop is where the reading ended: the text before it
// need not be read this way again.
std::int64_t FindObjectEnd(IO::InputStream& s, std::int64_t from, std::int64_t cap, std::int64_t& stop)
{
    std::string block;
    std::int64_t blockStart = from;
    auto byte = [&](std::int64_t at) -> int {
        if (at >= cap) return -1;
        if (at < blockStart || at >= blockStart + static_cast<std::int64_t>(block.size())) {
            blockStart = at;
            s.GetChars(at, static_cast<std::uint32_t>(std::min<std::int64_t>(1 << 16, cap - at)), block);
            if (block.empty()) return -1;
        }
        return static_cast<std::uint8_t>(block[static_cast<std::size_t>(at - blockStart)]);
    };
    std::int64_t q = from;
    for (int c; (c = byte(q)) >= 0;) {
        if (c == '(') {
            // A literal string: nested parentheses balance, a backslash escapes.
            int depth = 1;
            for (++q; depth > 0 && (c = byte(q)) >= 0; ++q) {
                if (c == '\\') ++q;
                else if (c == '(') ++depth;
                else if (c == ')') --depth;
            }
            if (depth > 0) break;
        } else if (c == '%') {
            while ((c = byte(q)) >= 0 && c != '\r' && c != '\n') ++q;
        } else if (c == '<') {
            if (byte(q + 1) == '<') {
                q += 2;  // a dictionary opens
            } else {
                while ((c = byte(q)) >= 0 && c != '>') ++q;
                ++q;
            }
        } else if (c == '/' || !(IsWhiteSpace(static_cast<std::uint8_t>(c)) || IsDelimiter(static_cast<std::uint8_t>(c)))) {
            // A name or a keyword (a number, true, R ...): its regular characters.
            const bool name = c == '/';
            const std::int64_t start = q + (name ? 1 : 0);
            q = start;
            while ((c = byte(q)) >= 0 && !IsWhiteSpace(static_cast<std::uint8_t>(c)) &&
                   !IsDelimiter(static_cast<std::uint8_t>(c)))
                ++q;
            if (!name && q - start == 6) {
                std::string word;
                s.GetChars(start, 6, word);
                if (word == "endobj") {
                    stop = q;
                    return start;
                }
                if (word == "stream") break;
            }
        } else {
            ++q;
        }
    }
    stop = std::min(q, cap);
    return -1;
}
}  // namespace

void Document::CRTLoadDamaged(Bast::ProgressMonitor* progress)
{
    rebuilt = true;
    table.Clear();
    foundObjectStreams.clear();
    rebuiltHeaders.clear();

    const std::int64_t size = stream->GetSize();
    Bast::ProgressReporter reporter(progress, 0, std::max<std::int64_t>(size - 5, 0));
    auto reader = MakeReader(stream);

    ObjID lastCatalog;
    ObjID lastXRef;
    std::int64_t lastXRefPos = -1;
    std::vector<std::uint64_t> objectStreams;  // in file order, repeats included
    // The end of the last parse that ran past its next header and failed.
    std::int64_t failedThrough = -1;
    // The end of the text whose tokens were read to find an object's end.
    std::int64_t tokensReadThrough = -1;
    NextHeader headers(*stream);
    NextString endstreams(*stream, "endstream");
    NextString endobjs(*stream, "endobj");

    for (NextHeader::Header header = headers.From(0); header.at >= 0;) {
        const std::int64_t p = header.at;
        const NextHeader::Header next = headers.From(p + 1);
        // Where the scan goes on: after this header unless the object is skipped whole.
        std::int64_t resume = p + 1;
        auto advance = [&] { header = next.at < 0 || resume <= next.at ? next : headers.From(resume); };

        // The two numbers of the header, by hand: the pattern is known.
        std::uint64_t number = 0, generation = 0;
        std::int64_t q = header.start;
        int digits = 0;
        for (std::uint8_t c; q < p && IsDigit(c = stream->GetChar(q)); ++q, ++digits) number = number * 10 + (c - '0');
        if (digits > 10) {
            advance();
            continue;
        }
        while (q < p && IsWhiteSpace(stream->GetChar(q))) ++q;
        digits = 0;
        for (std::uint8_t c; q <= p && IsDigit(c = stream->GetChar(q)); ++q, ++digits)
            generation = generation * 10 + (c - '0');
        if (digits > 5 || number < 1 || number > ObjID::maxNumber || generation >= ObjID::lastGeneration) {
            advance();
            continue;
        }
        const ObjID id(number, static_cast<std::uint16_t>(generation));
        table.Add(ObjectTable::Entry(id, 0, static_cast<std::uint64_t>(header.start), true, true), true, SIZE_MAX);
        rebuiltHeaders.push_back(header.start);
        reporter.SetProgress(p);

        // Each object is parsed up to its "endobj"; where another header comes
        // first (an unterminated string, say), a little past that header.
        const std::int64_t endobj = endobjs.From(p + 4);
        std::int64_t bound = endobj < 0 ? size : endobj + 6;
        bool slack = false;
        if (next.at >= 0 && next.start < bound) {
            slack = next.start >= failedThrough;
            bound = std::min(bound, slack ? next.start + kParseSlack : next.start);
        }

        // An object that is a literal string with no ")" before its bound
        // cannot be read: it fails without a parse (and without the cost of
        // raising an error for every line of a file of unterminated strings).
        bool unreadable = false;
        {
            std::int64_t first = p + 4;
            while (first < bound && IsWhiteSpace(stream->GetChar(first))) ++first;
            unreadable = first < bound && stream->GetChar(first) == '(' &&
                         stream->FindString(")", first + 1, bound - 1, IO::InputStream::kForward) < 0;
        }

        // Look at the object: streams are skipped whole (their data may hold
        // anything, headers included), and the objects that can stand in for
        // a lost trailer are remembered.
        auto look = [&](std::int64_t limit) {
            reader->SetLimit(limit);
            reader->SetStreamPos(p + 4);
            reader->SetCurrentObject(id);
            ObjectPtr object = reader->Read(true, true);
            if (object->IsStream()) {
                const auto& d = object->GetDictionary();
                auto type = d.Get("Type");
                if (type && type->IsName("XRef")) {
                    table.AddStructural(number);
                    lastXRef = id;
                    lastXRefPos = header.start;
                } else if (type && type->IsName("ObjStm")) {
                    table.AddStructural(number);
                    objectStreams.push_back(number);
                }
                // Where the data start (the reader stands on the byte after "stream").
                std::int64_t start = reader->GetStreamPos();
                if (start < size && stream->GetChar(start) == '\r') ++start;
                if (start < size && stream->GetChar(start) == '\n') ++start;
                std::int64_t end = -1;
                std::int64_t length = -1;
                if (auto len = d.Get("Length"); len && Detail::ToSigned(*len, length) && length >= 0 &&
                                                 length <= size - start) {
                    std::int64_t e = start + length;
                    for (int k = 0; k < 2 && e < size && (stream->GetChar(e) == '\r' || stream->GetChar(e) == '\n');
                         ++k)
                        ++e;
                    std::string word;
                    if (e + 9 <= size) stream->GetChars(e, 9, word);
                    if (word == "endstream") end = e + 9;
                }
                if (end < 0) {
                    // Without a usable Length the data end at the next
                    // "endstream"; when an object header comes first, the
                    // stream was cut short (a later update may follow it),
                    // so the scan goes on at that header.
                    const std::int64_t found = endstreams.From(start);
                    if (found >= 0 && (next.at < 0 || next.start > found)) end = found + 9;
                }
                if (end > p) resume = end;
            } else {
                if (object->IsDictionary()) {
                    auto type = object->GetDictionary().Get("Type");
                    if (type && type->IsName("Catalog")) lastCatalog = id;
                }
                // A well-formed object is skipped whole, so that a string
                // holding header-like text is not taken for an object.
                auto after = reader->TryRead();
                if (after && after->IsKeyword("endobj")) resume = reader->GetStreamPos();
            }
        };
        // A string, name or comment may hold "endobj" (and text that reads
        // like the next object's header): when the object cannot be read up
        // to the first "endobj", its tokens tell where it really ends, and it
        // is read again up to there. No text is read this way twice, so the
        // scan stays linear.
        auto lookAgain = [&]() {
            if (p + 4 < tokensReadThrough) return false;
            const std::int64_t cap = std::min(size, std::max(bound, next.at >= 0 ? next.start : size) + kParseSlack);
            std::int64_t stop = p + 4;
            const std::int64_t end = FindObjectEnd(*stream, p + 4, cap, stop);
            tokensReadThrough = std::max(tokensReadThrough, stop);
            if (end < 0 || end + 6 <= bound) return false;
            try {
                look(end + 6);
                return true;
            } catch (const Bast::Errors&) {
                return false;
            }
        };
        if (unreadable) {
            if (!lookAgain() && slack) failedThrough = bound;
        } else {
            try {
                look(bound);
            } catch (const Bast::Errors&) {
                // A damaged object: its header stands, the scan goes on after it.
                if (!lookAgain() && slack) failedThrough = bound;
            }
        }
        advance();
    }
    reader->SetLimit(-1);

    // The newest copy of an object stream decides; each is listed once.
    {
        std::unordered_set<std::uint64_t> seen;
        for (auto it = objectStreams.rbegin(); it != objectStreams.rend(); ++it)
            if (seen.insert(*it).second) foundObjectStreams.push_back(*it);
        std::reverse(foundObjectStreams.begin(), foundObjectStreams.end());
    }

    // The trailer: the last "trailer" keyword after white space and before
    // white space or its dictionary.
    std::int64_t trailerPos = -1;
    for (std::int64_t to = -1;;) {
        const std::int64_t found = stream->FindString("trailer", 0, to, IO::InputStream::kBackward);
        if (found < 0) break;
        const bool before = found > 0 && IsWhiteSpace(stream->GetChar(found - 1));
        const bool behind =
            found + 7 < size && (IsWhiteSpace(stream->GetChar(found + 7)) || stream->GetChar(found + 7) == '<');
        if (before && behind) {
            trailerPos = found;
            break;
        }
        if (found == 0) break;
        to = found - 1;
    }
    std::int64_t ignored = -1;
    // A cross-reference stream after the last classic trailer is newer.
    if (lastXRef.IsValid() && lastXRefPos > trailerPos) {
        try {
            reader->SetStreamPos(lastXRefPos);
            reader->SetCurrentObject(lastXRef);
            reader->Read();
            reader->Read();
            reader->Read();
            ObjectPtr xref = reader->Read();
            CRTReadTrailerDic(*xref, ignored);
        } catch (const Bast::Errors&) {
        }
    }
    if (trailerPos >= 0) {
        try {
            // A trailer that was never closed ends at "startxref" (the
            // reader's tolerant rule): its Root, Info, ID and Encrypt count.
            reader->SetStreamPos(trailerPos + 7);
            reader->SetCurrentObject(ObjID());
            ObjectPtr trailer = reader->Read();
            CRTReadTrailerDic(*trailer, ignored);
        } catch (const Bast::Errors&) {
            if (!lastCatalog.IsValid() && foundObjectStreams.empty()) throw;
        }
    }
    // A Root the scan did not find (and no object stream can hold) gives way
    // to the catalog found in the body.
    if (rootId.IsValid() && lastCatalog.IsValid() && foundObjectStreams.empty() &&
        !table.Find(rootId.number))
        rootId = lastCatalog;
    if (!rootId.IsValid() && lastCatalog.IsValid()) rootId = lastCatalog;
    // Without any of these the file has no document to show; a catalog may
    // still come from an object stream, which is decoded once the security
    // handler is ready.
    if (!rootId.IsValid() && foundObjectStreams.empty() && trailerPos < 0 && !lastXRef.IsValid())
        CORVANE_THROW(ERR_PDF_STRUCTURE, kDamaged, L"trailer");
}

std::int64_t Document::RebuiltObjectEnd(std::uint64_t position) const noexcept
{
    // An object never runs into the next real header; reading it only up to
    // there keeps an unterminated string from being parsed to the end of the
    // file for every object.
    const auto next = std::upper_bound(rebuiltHeaders.begin(), rebuiltHeaders.end(), position,
                                       [](std::uint64_t p, std::int64_t h) { return static_cast<std::int64_t>(p) < h; });
    return next == rebuiltHeaders.end() ? -1 : *next;
}

void Document::AddEntriesOfFoundObjectStreams()
{
    if (foundObjectStreams.empty()) return;
    std::vector<std::uint64_t> streams;
    streams.swap(foundObjectStreams);
    // IsStructural scans while the table is being changed; a set keeps this loop linear.
    std::unordered_set<std::uint64_t> structural;
    for (const auto& e : table.Entries())
        if (table.IsStructural(e.number)) structural.insert(e.number);
    table.BeginLoad();
    std::vector<ObjID> compressedCandidates;
    for (const std::uint64_t osNumber : streams) {
        try {
            const ObjectTable::Entry* osEntry = table.Find(osNumber);
            if (!osEntry || osEntry->container != 0) continue;
            const std::uint64_t osPos = osEntry->position;
            ObjectPtr os = ReadIndirectObjectInternal(ObjID(osNumber, osEntry->generation), true, false, true);
            if (!os->IsStream()) continue;
            DecodeIndirectObject(*os);
            std::vector<std::pair<std::uint64_t, std::uint64_t>> index;
            std::uint64_t first = 0;
            ParseObjectStreamIndex(*os, index, first);
            for (std::size_t k = 0; k < index.size(); ++k) {
                const std::uint64_t n = index[k].first;
                if (n < 1 || n > ObjID::maxNumber || n == osNumber) continue;
                const ObjectTable::Entry entry(ObjID(n, 0), osNumber, k, true, true);
                const ObjectTable::Entry* existing = table.Find(n);
                if (!existing) {
                    table.Add(entry, false, SIZE_MAX);
                } else if (existing->container != 0 || existing->position < osPos) {
                    // The object stream comes after the object's own header
                    // (or after the object stream that held it): it is newer.
                    if (!structural.count(n)) table.Put(entry);
                }
                compressedCandidates.push_back(ObjID(n, 0));
            }
        } catch (const Bast::Errors&) {
            // An object stream that cannot be decoded gives no objects.
        }
    }
    table.FinishLoad();
    if (rootId.IsValid()) return;
    for (auto it = compressedCandidates.rbegin(); it != compressedCandidates.rend(); ++it) {
        try {
            ObjectPtr o = ReadIndirectObjectInternal(*it, false, true, false);
            if (o->IsDictionary()) {
                auto type = o->GetDictionary().Get("Type");
                if (type && type->IsName("Catalog")) {
                    rootId = *it;
                    return;
                }
            }
        } catch (const Bast::Errors&) {
        }
    }
}

bool Document::TryRepair()
{
    if (strict || repairTried || rebuilt || table.IsLoading() || table.IsModified()) return false;
    repairTried = true;
    // Keep the old table: when the scan fails too, nothing is lost.
    ObjectTable savedTable = table;
    auto savedHeaders = rebuiltHeaders;
    try {
        table.BeginLoad();
        CRTLoadDamaged(nullptr);
        table.FinishLoad();
        if (decryptionReady) AddEntriesOfFoundObjectStreams();
        objStmCache.clear();
        if (state.hasRoot) {
            KeepCatalogNumber();
            table.SetModified(false);
        }
        if (!state.hasInfo && state.hasRoot) {
            // The number reserved for a future Info dictionary must stay free of the file's objects.
            if (table.Find(infoId.number)) infoId = table.ClaimLowest(true);
            else table.Claim(infoId);
            table.SetModified(false);
        }
        return true;
    } catch (const Bast::Errors&) {
        table = std::move(savedTable);
        rebuiltHeaders = std::move(savedHeaders);
        return false;
    }
}

}  // namespace Corvane::Varn::COS
