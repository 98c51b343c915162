#pragma once
// Character maps (CMaps): the entry model, the three map classes and their
// look-ups.
//
//   ToUnicodeCMap     character code -> Unicode text (a font's ToUnicode)
//   CIDToUnicodeCMap  CID -> Unicode text (a collection's "-UCS2" map)
//   EncodingCMap      character code -> CID (a Type 0 font's Encoding)
//
// A character code is a byte string compared as unsigned bytes; text is
// UTF-16; a CID is an unsigned 32-bit number. Entries are kept in the order of
// the CMap text and every look-up takes the first match in that order; an
// index built once a load ends answers look-ups without a linear search and
// grows with the number of entries, never with the width of a range. Larger
// maps also get a direct table of their two-byte codes (each map its own, so
// that linking a parent later changes nothing in it).
//
// Maps are filled once by a Load (varn/dal/helpers/CMapParser.cpp), may get a
// parent (usecmap, UseCMap), and are then only read. A look-up that finds
// nothing in a map asks its parent, walking the chain in a loop.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "varn/io/Stream.h"

namespace Corvane::Varn::DAL::Helpers {

// ---- entries ---------------------------------------------------------------

class CSChar {
public:
    // An empty code raises ERR_WRONG_PARAM.
    explicit CSChar(std::string code);
    virtual ~CSChar() = default;
    CSChar(const CSChar&) = default;
    CSChar& operator=(const CSChar&) = default;
    CSChar(CSChar&&) noexcept = default;
    CSChar& operator=(CSChar&&) noexcept = default;

    const std::string& Code() const noexcept { return code; }
    // Whether bytes begin with the code.
    bool Matches(std::string_view bytes) const noexcept;

protected:
    std::string code;
};

class CSRange {
public:
    // Empty low, or high of another length: ERR_WRONG_PARAM; a byte of high
    // below the byte of low: ERR_PDF_SYNTAX.
    CSRange(std::string low, std::string high);
    virtual ~CSRange() = default;
    CSRange(const CSRange&) = default;
    CSRange& operator=(const CSRange&) = default;
    CSRange(CSRange&&) noexcept = default;
    CSRange& operator=(CSRange&&) noexcept = default;

    const std::string& Low() const noexcept { return low; }
    const std::string& High() const noexcept { return high; }
    std::size_t Length() const noexcept { return low.size(); }
    // Each of the first Length() bytes within its own bounds (a rectangle of
    // codes, not the numeric interval).
    bool Matches(std::string_view bytes) const noexcept;

protected:
    std::string low, high;
};

class BFChar : public CSChar {
public:
    // The destination is read two bytes to a UTF-16 unit, high byte first; a
    // last single byte is a unit of its own. Empty: ERR_WRONG_PARAM.
    BFChar(std::string code, std::string_view destination);
    // A code that stands for no text (a ToUnicode entry "<>").
    explicit BFChar(std::string code) : CSChar(std::move(code)) {}
    const std::u16string& Unicode() const noexcept { return unicode; }

private:
    std::u16string unicode;
};

class BFRange : public CSRange {
public:
    BFRange(std::string low, std::string high, std::string_view destination);
    const std::u16string& Unicode() const noexcept { return unicode; }

    // The text of a code the range covers: the last unit advanced by the
    // code's offset from low (its last two bytes count), modulo 65536.
    std::u16string CharCode2Unicode(std::string_view code) const;
    // The code of a text: ERR_OUT_OF_RANGE when the range does not produce it.
    std::string Unicode2CharCode(std::u16string_view text) const;
    // Whether Unicode2CharCode succeeds for text.
    bool ProducesText(std::u16string_view text) const noexcept;

private:
    std::u16string unicode;
};

class CIDChar : public CSChar {
public:
    // CID 0: ERR_WRONG_PARAM.
    CIDChar(std::string code, std::uint32_t cid);
    std::uint32_t CID() const noexcept { return cid; }

private:
    std::uint32_t cid;
};

class CIDRange : public CSRange {
public:
    // The last CID is first + (high - low) read as one big-endian number,
    // kept to 32 bits.
    CIDRange(std::string low, std::string high, std::uint32_t firstCID);
    std::uint32_t FirstCID() const noexcept { return first; }
    std::uint32_t LastCID() const noexcept { return last; }

    std::uint32_t CharCode2CID(std::string_view code) const noexcept;
    // The code of a CID within first..last whose every byte lies within the
    // range's bounds; false for a CID the range does not produce.
    bool CID2CharCode(std::uint32_t cid, std::string& code) const;

private:
    std::uint32_t first, last;
};

// The code advanced by amount, in as many bytes, big-endian; a carry out of
// the top byte is lost. More than 8 bytes: ERR_NOT_IMPLEMENTED.
std::string AdjustCharCode(std::string_view code, std::uint32_t amount);

// ---- indexes ---------------------------------------------------------------

// The first interval, in list order, holding a number.
class IntervalIndex {
public:
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;
    // Intervals with lo > hi are never found. A search first narrows to the
    // segments of value >> shift (the first byte of a code), up to 255.
    void Build(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals, unsigned shift = 8);
    std::uint32_t Find(std::uint64_t value) const;
    bool Empty() const noexcept { return starts.empty(); }
    // For every value v below table.size() >> repeat, lowers table[i] to
    // Find(v) for the 1 << repeat cells i from v << repeat on.
    void LowerTo(std::vector<std::uint32_t>& table, unsigned repeat) const;

private:
    // Elementary segments painted with the first interval covering each.
    void Paint(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals);

    std::vector<std::uint64_t> starts;
    std::vector<std::uint32_t> entries;
    std::vector<std::uint32_t> buckets;  // 257: the first segment starting in each bucket
    unsigned shift = 8;
};

// The first entry, in text order, of a list of codes or code ranges (a single
// code is a range whose low and high are equal) that matches some bytes.
class CodeIndex {
public:
    static constexpr std::uint32_t npos = IntervalIndex::npos;

    // lows[i] and highs[i] of equal length, 1 to 4 bytes (others are never found).
    void Build(const std::vector<std::string_view>& lows, const std::vector<std::string_view>& highs);
    // The smallest entry index matching bytes; only entries of that length
    // when onlyLength is not 0. npos when none.
    std::uint32_t Find(std::string_view bytes, std::size_t onlyLength = 0) const;
    // table[c] = Find of the two bytes of c (high byte first) for each of
    // the 65536 codes c. Rectangles cost their cells, taken from budget;
    // false, with the table unusable, when the budget runs out.
    bool FindAllTwoByte(std::vector<std::uint32_t>& table, std::size_t onlyLength, std::size_t& budget) const;

private:
    struct Rectangle {
        std::uint32_t entry;
        std::string low, high;
    };
    struct Length {
        IntervalIndex intervals;           // entries differing in the last byte only
        std::vector<Rectangle> rectangles;  // the others, in order
    };
    Length lengths[4];
};

// ---- maps ------------------------------------------------------------------

// Hostile-size limits of a CMap text.
inline constexpr std::size_t kMaxCMapTextSize = 16u << 20;
inline constexpr std::size_t kMaxCMapEntries = 1000000;
inline constexpr std::size_t kMaxCMapCodeLength = 4;
inline constexpr std::size_t kMaxCMapDestinationLength = 512;
// usecmap and UseCMap chains deeper than this are a structure error.
inline constexpr int kMaxCMapChainDepth = 16;
// Maps with at least this many entries and code-space ranges get a direct
// table of their two-byte codes. Building it may visit this many cells for
// rectangles and for the prefixes of longer codes; past that the map keeps
// its indexes only.
inline constexpr std::size_t kMinCMapTableEntries = 64;
inline constexpr std::size_t kMaxCMapTableWork = 4u << 20;

// What loads by name carry along: the names being loaded (a usecmap chain)
// and the names the missing-resource handler already refused.
struct CMapLoadContext {
    std::vector<std::string> chain;
    std::set<std::string>* refused = nullptr;  // not owned; may be null
};

class BasicCMap {
public:
    BasicCMap() = default;
    virtual ~BasicCMap() = default;
    BasicCMap(const BasicCMap&) = delete;
    BasicCMap& operator=(const BasicCMap&) = delete;

    const std::vector<CSRange>& CodeSpaceRanges() const noexcept { return codeSpace; }
    const std::string& Registry() const noexcept { return registry; }
    const std::string& Ordering() const noexcept { return ordering; }
    std::int32_t Supplement() const noexcept { return supplement; }
    // Entries of the text that were left out (malformed, too long, past the
    // entry limit).
    std::size_t SkippedEntries() const noexcept { return skipped; }
    // The mapping entries of all lists (code-space ranges not counted).
    virtual std::size_t EntryCount() const noexcept = 0;

protected:
    friend class CMapParser;
    virtual void ClearEntries();
    virtual void BuildIndex();

    std::vector<CSRange> codeSpace;
    std::string registry, ordering;
    std::int32_t supplement = 0;
    std::size_t skipped = 0;
    CodeIndex codeSpaceIndex;
};

// Code or CID to text; the base of the two text maps.
class BFCMap : public BasicCMap {
public:
    const std::vector<BFChar>& BFChars() const noexcept { return bfChars; }
    const std::vector<BFRange>& BFRanges() const noexcept { return bfRanges; }
    std::size_t EntryCount() const noexcept override { return bfChars.size() + bfRanges.size(); }

protected:
    friend class CMapParser;
    void ClearEntries() override;
    void BuildIndex() override;
    // The first bfchar, then the first bfrange, producing a prefix of text:
    // true with the code and the units used.
    bool ReverseOwn(std::u16string_view text, std::string& code, std::uint32_t& count) const;

    std::vector<BFChar> bfChars;
    std::vector<BFRange> bfRanges;
    CodeIndex bfCharIndex, bfRangeIndex;

private:
    // The text-to-code index, made at the first reverse look-up (drawing and
    // text extraction never need it); a load starts a fresh one.
    struct TextIndex {
        std::once_flag made;
        std::unordered_map<std::u16string, std::uint32_t> chars;  // bfchar text -> first entry
        std::vector<std::size_t> charLengths;                     // distinct bfchar text lengths
        // bfrange: text before the last unit plus the last unit's high byte -> entries in order
        std::unordered_map<std::u16string, std::vector<std::uint32_t>> ranges;
        std::vector<std::size_t> rangeLengths;
    };
    const TextIndex& Reverse() const;
    std::unique_ptr<TextIndex> textIndex = std::make_unique<TextIndex>();
};

class ToUnicodeCMap final : public BFCMap {
public:
    using Ptr = boost::shared_ptr<ToUnicodeCMap>;

    // Strict load; any failure starts over with LoadDamaged.
    void Load(const IO::InputStreamPtr& stream);
    void Load(const IO::InputStreamPtr& stream, CMapLoadContext& context);
    // Tolerant load from the first mapping section: the entries read before
    // an error or the end of the text are kept; ERR_PDF_RESOURCE_DAMAGED when
    // nothing could be read.
    void LoadDamaged(const IO::InputStreamPtr& stream);
    // A predefined map by name ("Adobe-Identity-UCS2" is built in).
    void LoadStandard(const std::string& name);
    void LoadStandard(const std::string& name, CMapLoadContext& context);

    // lengthInOut: in 0 or the only code length bfchar entries may have; out
    // the length of the code that was mapped. ERR_CANNOT_MAP_CHARACTER when
    // nothing maps the code.
    void CharCode2Unicode(std::string_view code, std::uint32_t& lengthInOut, std::u16string& text) const;
    void Unicode2CharCode(std::u16string_view text, std::uint32_t& count, std::string& code) const;

    // The parent, read first when a predefined map named by usecmap waits
    // for its first use; null when it cannot be read then.
    const Ptr& Parent() const;
    // Whether a parent is linked or waits to be read.
    bool HasParent() const noexcept { return parent != nullptr || pending != nullptr; }
    void SetParent(Ptr p) noexcept
    {
        pending.reset();
        parent = std::move(p);
    }

private:
    friend class CMapParser;
    // A predefined map found in the data folders and named by usecmap: a
    // font's ToUnicode often names its collection's whole Unicode map for
    // the few codes it leaves out, and drawing never asks for any.
    struct PendingParent {
        std::string name;
        std::vector<std::string> chain;  // the names being loaded when it was named
        std::once_flag read;
    };
    mutable Ptr parent;
    std::unique_ptr<PendingParent> pending;
};

class CIDToUnicodeCMap final : public BFCMap {
public:
    using Ptr = boost::shared_ptr<CIDToUnicodeCMap>;

    void Load(const IO::InputStreamPtr& stream);
    void Load(const IO::InputStreamPtr& stream, CMapLoadContext& context);
    // "Adobe-Identity-UCS2" is built in.
    void LoadStandard(const std::string& name);
    void LoadStandard(const std::string& name, CMapLoadContext& context);
    // The map registry + "-" + ordering + "-UCS2".
    void LoadStandard(const std::string& registry, const std::string& ordering);
    void LoadStandard(const std::string& registry, const std::string& ordering, CMapLoadContext& context);

    // Only the low 16 bits of cid count. ERR_CANNOT_MAP_CHARACTER when unmapped.
    void CID2Unicode(std::uint32_t cid, std::u16string& text) const;
    void Unicode2CID(std::u16string_view text, std::uint32_t& count, std::uint32_t& cid) const;

    const Ptr& Parent() const noexcept { return parent; }
    void SetParent(Ptr p) noexcept { parent = std::move(p); }

private:
    friend class CMapParser;
    void BuildIndex() override;
    // This map's own answer for a CID: false to ask the parent, true with
    // found set when the map decides (found false: in its code space but
    // unmapped).
    bool OwnCID2Unicode(std::uint32_t cid, std::u16string& text, bool& found) const;

    Ptr parent;
    // Empty, or one cell per CID (low 16 bits): what OwnCID2Unicode gives,
    // a kind in the top three bits (CMapCIDCell in CMap.cpp).
    std::vector<std::uint32_t> cidTable;
};

class EncodingCMap final : public BasicCMap {
public:
    using Ptr = boost::shared_ptr<EncodingCMap>;

    void Load(const IO::InputStreamPtr& stream);
    void Load(const IO::InputStreamPtr& stream, CMapLoadContext& context);
    // "Identity-H" and "Identity-V" are built in.
    void LoadStandard(const std::string& name);
    void LoadStandard(const std::string& name, CMapLoadContext& context);

    // The byte length of the code at the front of bytes; never fails for
    // non-empty bytes (empty: ERR_WRONG_PARAM). Codes no list covers take
    // the length of the first code-space range whose first byte bounds hold
    // the first byte, else the shortest code-space length, else 1, never
    // more than the bytes given.
    std::uint32_t GetCharCodeSize(std::string_view bytes) const;
    // The CID of the code at the front of bytes, with its length (also the
    // result). An unmapped code gives CID 0 with the GetCharCodeSize length.
    std::uint32_t CharCode2CID(std::string_view bytes, std::uint32_t& length, std::uint32_t& cid) const;
    // The same; mapped tells whether an entry of the chain gave the CID.
    std::uint32_t CharCode2CID(std::string_view bytes, std::uint32_t& length, std::uint32_t& cid, bool& mapped) const;
    // CID 0: ERR_WRONG_PARAM; a CID no map of the chain produces:
    // ERR_CANNOT_MAP_CHARACTER.
    void CID2CharCode(std::uint32_t cid, std::string& code) const;
    bool IsHorizontal() const noexcept { return horizontal; }
    // Vertical writing named outside the program (an embedded map's
    // stream dictionary).
    void SetVertical() noexcept { horizontal = false; }

    const std::vector<CIDChar>& CIDChars() const noexcept { return cidChars; }
    const std::vector<CIDRange>& CIDRanges() const noexcept { return cidRanges; }
    const std::vector<CIDRange>& NotdefRanges() const noexcept { return notdefRanges; }
    std::size_t EntryCount() const noexcept override
    {
        return cidChars.size() + cidRanges.size() + notdefRanges.size();
    }

    const Ptr& Parent() const noexcept { return parent; }
    void SetParent(Ptr p) noexcept { parent = std::move(p); }

private:
    friend class CMapParser;
    void ClearEntries() override;
    void BuildIndex() override;
    void BuildCodeTable();
    // The mapped length and CID from this map's own lists; false when none matches.
    bool OwnCharCode2CID(std::string_view bytes, std::uint32_t& length, std::uint32_t& cid, bool& inCodeSpace) const;

    bool horizontal = true;
    std::vector<CIDChar> cidChars;
    std::vector<CIDRange> cidRanges, notdefRanges;
    CodeIndex cidCharIndex, cidRangeIndex, notdefIndex;
    std::unordered_map<std::uint32_t, std::uint32_t> cidCharByCID;  // CID -> first entry
    IntervalIndex cidRangeByCID;                                    // ranges differing only in the last byte
    std::vector<std::uint32_t> rectangleRanges;                     // the others, in order
    std::unordered_map<std::uint32_t, std::uint32_t> notdefByCID;
    Ptr parent;
    // Empty, or one cell per two-byte prefix of codes of two bytes or more:
    // the CID and a kind with the code length (CMapCodeCell in CMap.cpp).
    std::vector<std::uint32_t> codeCIDs;
    std::vector<std::uint8_t> codeKinds;
};

// Whether a name from a document may be looked up as a predefined CMap file:
// 1 to 127 bytes of printable ASCII, no path separator, not "." or "..".
bool IsUsableCMapName(std::string_view name) noexcept;

// Whether predefined CMaps missing from the data folders may be requested
// from the application's missing-resource handler. Off by default.
void SetCMapResourceRequests(bool allowed) noexcept;
bool GetCMapResourceRequests() noexcept;

// Whether CMap text written in the plain form of the predefined files is read
// by the dedicated scanner (on by default). Off, every text goes through the
// general object reader; both give the same maps, and off is for comparing
// them.
void SetCMapPlainScanning(bool on) noexcept;

// UTF-16 to UTF-8 for printing; a lone surrogate becomes U+FFFD.
std::string CMapTextToUtf8(std::u16string_view text);

}  // namespace Corvane::Varn::DAL::Helpers
