#pragma once
// Writes operators as content-stream bytes with the syntax writer: each
// operand and the keyword followed by one space, no line breaks except around
// inline-image data, which is framed as "BI", the entries, "ID", one space,
// the data bytes unchanged, CR LF, "EI". The output starts at offset 0 and
// overwrites what the stream holds; the stream is not shortened.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/cos/Content.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {
class Writer;
}

namespace Corvane::Varn::COS::Content {

class Writer : public Consumer {
public:
    // versionCode (0 to 7 for PDF 1.0 to 1.7) goes to the embedded syntax
    // writer. A null stream raises ERR_WRONG_PARAM.
    Writer(std::int32_t versionCode, IO::StreamPtr stream);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() override;

    // Writes the operator after the previous one and returns true. An empty
    // operand pointer raises ERR_INCONSISTENCY; an inline image without
    // exactly a dictionary and a string operand ERR_WRONG_PARAM; the syntax
    // writer's and the stream's errors pass through.
    bool Consume(const Operator& op) override;
    // Writes bytes that the caller made as Consume would have made them
    // (numbers and a keyword, each followed by one space) after the
    // previous operator; the stream's errors pass through.
    void WritePlain(const std::string& bytes);

    // The offset just past the last byte written.
    std::int64_t GetStreamPos() const noexcept;

private:
    void WriteInlineImage(const Operator& op);
    void Flush();

    IO::StreamPtr stream;
    std::unique_ptr<COS::Writer> syntax;
    std::string line;  // gathered bytes not yet written, reused
};

}  // namespace Corvane::Varn::COS::Content
