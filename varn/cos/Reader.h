#pragma once
// Parses PDF object syntax from a byte stream into COS objects, one object per
// call, at a position the reader keeps and advances.
//
// The reader knows objects, not files: "obj", "endobj", "xref", "trailer" and
// operators come back as keyword objects, and the end markers of arrays and
// dictionaries as the keywords "]" and ">>". Its one file-level duty is the
// data of a stream, which it delimits with the Length entry or, failing that,
// by searching for "endstream".
//
// A tolerant reader (strict false) repairs what it can: a bad "#" escape in a
// name, a missing or wrong Length, odd line ends after "stream", an "endobj"
// inside an unterminated array or dictionary (or a "trailer", "xref" or
// "startxref" keyword, as in a trailer that was never closed), stream data
// that no "endstream" follows. A strict one raises there.
//
// Errors raise Bast::Errors with the raising step's name and, for the reader's
// own errors, the byte offset where the fault was found in Data1. The position
// is then wherever the parse had got to (at or after that offset); a caller
// that goes on after an error sets the position itself, for instance to the
// next object's offset.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {

class ObjectSource;

class Reader {
public:
    // Arrays and dictionaries nested deeper than this raise ERR_PDF_SYNTAX;
    // real files stay far below, and the bound keeps the recursion off the
    // end of the stack.
    static constexpr int kMaxNesting = 256;
    // Nested indirect Length resolutions on one thread (a Length whose object
    // needs a stream read to be found, and so on). Real files need one or two.
    static constexpr int kMaxLengthResolutions = 8;

    // document resolves an indirect stream Length and may be null. versionCode
    // is the PDF version as 0 to 7 for 1.0 to 1.7; name escapes count from 2
    // on. A null stream raises ERR_WRONG_PARAM.
    Reader(ObjectSource* document, std::int32_t versionCode, bool strict, IO::InputStreamPtr stream);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    virtual ~Reader();

    // 0 <= position < length of the stream, else ERR_OUT_OF_RANGE.
    void SetStreamPos(std::int64_t position);
    // The offset just past what the last call consumed.
    std::int64_t GetStreamPos() const noexcept { return position; }
    // Reads end at this offset as if the input ended there, raising
    // ERR_PDF_SYNTAX for anything that runs into it: a repair parses each
    // object within a bounded range. -1 (the default) for none.
    void SetLimit(std::int64_t end) noexcept { limit = end; }

    // True when the last read took a stream whose data no "endstream"
    // follows (a tolerant reader only): the data are then the Length's bytes
    // when they lie inside the input, else the bytes up to the next "endobj"
    // or object header, or up to the end of the input.
    bool DataCut() const noexcept { return dataCut; }

    // The indirect object being read (an invalid id when unknown, the
    // default). A stream Length that leads back to it, directly or through
    // other objects, is then reported instead of being followed.
    void SetCurrentObject(const ObjID& id) noexcept { currentObject = id; }
    const ObjID& GetCurrentObject() const noexcept { return currentObject; }

    // Whether a value of an array or a dictionary that is a plain "N G R"
    // (decimal digits, white space between, white space or a delimiter after
    // the R) is taken in one step, without the general token reading (on by
    // default). Both ways give the same objects; off is for comparing them.
    void SetPlainReferences(bool on) noexcept { plainReferences = on; }

    // The next object. skipData: strings come back empty and a stream's data
    // is not read (the position stays on the byte after "stream").
    // allowReferences: a top-level "N G R" is read as a reference (nested
    // values always are). Nothing but white space and comments left:
    // ERR_OBJECT_NOT_FOUND.
    ObjectPtr Read(bool skipData = false, bool allowReferences = false);
    // The same, but the end of the input gives an empty pointer.
    ObjectPtr TryRead(bool skipData = false, bool allowReferences = false);

private:
    ObjectPtr ReadRecursively(bool skipData, bool allowReferences);
    ObjectPtr NameContext();
    ObjectPtr StringContext(bool skipData);
    ObjectPtr HexStringContext(bool skipData);
    ObjectPtr ArrayContext(bool skipData);
    ObjectPtr DictonaryOrStreamContext(bool skipData);
    void StreamContext(Object& object, bool skipData);
    bool GenerationContext(std::string& digits);
    bool PlainReference(ObjectPtr& out);
    int PlainReferenceInRun(ObjectPtr& out);
    std::int64_t StreamLength(const Object& object);
    std::int64_t SearchEndstream(Object& object, std::int64_t start, std::int64_t declared);
    void ReadData(std::int64_t start, std::int64_t count, std::string& out);
    // The first "endobj" or object header at or after from; -1 when none.
    std::int64_t NextObjectBoundary(std::int64_t from);
    void BeginRead();
    [[noreturn]] void PastLimit(std::int64_t at) const;

    std::uint8_t Byte(std::int64_t at)
    {
        if (at >= length && limited) PastLimit(at);
        return stream->GetChar(at);
    }
    // Byte for an offset below length, from the block of a long run of
    // plain references when it holds the offset.
    std::uint8_t RunByte(std::int64_t at)
    {
        if (runStart >= 0 && at >= runStart && at - runStart < static_cast<std::int64_t>(runBytes.size()))
            return static_cast<std::uint8_t>(runBytes[static_cast<std::size_t>(at - runStart)]);
        return Byte(at);
    }
    // Reads the block of a long run of references from the position on.
    void ReadRunBlock();

    IO::InputStreamPtr stream;
    std::int64_t position = 0;
    ObjectSource* document;
    std::int32_t versionCode;
    bool strict;
    std::int64_t length = 0;  // the stream's length (or the limit), taken once per call
    std::int64_t limit = -1;
    bool limited = false;     // length is the limit, not the stream's end
    bool dataCut = false;
    bool plainReferences = true;
    int depth = 0;            // arrays and dictionaries open in this call
    ObjID currentObject;
    // The bytes from runStart on (-1: none) of a long array of plain
    // references being read; dropped when the array ends or a read begins.
    std::string runBytes;
    std::int64_t runStart = -1;
};

}  // namespace Corvane::Varn::COS
