#include "varn/cos/ContentWriter.h"

#include "varn/Errors.h"
#include "varn/cos/Writer.h"

namespace Corvane::Varn::COS::Content {

namespace {

constexpr const char* kConsume = "Corvane::Varn::COS::Content::Writer::Consume";

// A writer needs somewhere to write: a missing stream is the caller's error.
IO::StreamPtr NeedStream(IO::StreamPtr stream)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Content::Writer::Writer");
    return stream;
}

}  // namespace

Writer::Writer(std::int32_t versionCode, IO::StreamPtr stream)
    : stream(NeedStream(stream)), syntax(std::make_unique<COS::Writer>(versionCode, this->stream))
{
    syntax->SetStreamPos(0);
}

Writer::~Writer() = default;

std::int64_t Writer::GetStreamPos() const noexcept { return syntax->GetStreamPos(); }

// Numbers and the keyword are gathered as the syntax writer would write them
// (the text and one space) and go to the stream together; anything else is
// written by the syntax writer itself, after what was gathered before it.
void Writer::Flush()
{
    if (line.empty()) return;
    const std::int64_t at = syntax->GetStreamPos();
    stream->PutChars(at, line.data(), static_cast<std::uint32_t>(line.size()));
    syntax->SetStreamPos(at + static_cast<std::int64_t>(line.size()));
    line.clear();
}

bool Writer::Consume(const Operator& op)
{
    if (op.IsInlineImage()) {
        WriteInlineImage(op);
        return true;
    }
    line.clear();
    for (const auto& operand : op.operands) {
        if (!operand) CORVANE_THROW(ERR_INCONSISTENCY, kConsume);
        const std::string& text = operand->Text();
        if (operand->IsNumber() && !text.empty() && text.size() < 64 &&
            text.find_first_not_of("0123456789.+-") == std::string::npos) {
            line += text;
            line += ' ';
        } else {
            Flush();
            syntax->Write(*operand);
        }
        if (line.size() > 65'536) Flush();
    }
    line += op.keyword;
    line += ' ';
    Flush();
    return true;
}

void Writer::WritePlain(const std::string& bytes)
{
    if (bytes.size() > 0xFFFF'FFFFu) CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::COS::Content::Writer::WritePlain");
    const std::int64_t at = syntax->GetStreamPos();
    stream->PutChars(at, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    syntax->SetStreamPos(at + static_cast<std::int64_t>(bytes.size()));
}

// "BI", the entries as written (a null value too), "ID" and always one space,
// whatever the filter: a reader then finds the data right after that space,
// where text data written straight after "ID" would run into its keyword.
// The filter decides nothing here, so an entry of another kind, which a
// tolerant reader keeps, is written back as it was rather than refused.
// CR LF ends the data, so "EI" stands on a line of its own.
void Writer::WriteInlineImage(const Operator& op)
{
    if (op.operands.size() != 2 || !op.operands[0] || !op.operands[0]->IsDictionary() || !op.operands[1] ||
        !op.operands[1]->IsString())
        CORVANE_THROW(ERR_WRONG_PARAM, kConsume);
    Object word;
    word.Text() = "BI";
    syntax->Write(word);
    for (const auto& entry : op.operands[0]->GetDictionary()) {
        syntax->Write(Object(entry.key, true));
        if (entry.value)
            syntax->Write(*entry.value);
        else
            syntax->Write(Object(nullptr));
    }
    word.Text() = "ID";
    syntax->Write(word);

    const std::string& data = op.operands[1]->Text();
    std::int64_t at = syntax->GetStreamPos();
    if (data.size() > 0xFFFF'FFFFu) CORVANE_THROW(ERR_OUT_OF_RANGE, kConsume);
    stream->PutChars(at, data.data(), static_cast<std::uint32_t>(data.size()));
    at += static_cast<std::int64_t>(data.size());
    stream->PutChars(at, "\r\n", 2);
    syntax->SetStreamPos(at + 2);
    word.Text() = "EI";
    syntax->Write(word);
}

}  // namespace Corvane::Varn::COS::Content
