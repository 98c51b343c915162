/*
 * Turns content-stream records into typed operators and back, and connects both directions to
 * streams, byte strings and operator lists. On a read, the tokenizer pushes each record into
 * Reader, which has the factory build the operators, updates its matrix and section state from
 * them and passes them on to the target. On a write, a container enumerates its operators into
 * Writer, which sends text or records to the content writer, with the image encoder in between
 * when options are given. Reader's state runs on from record to record, so one Reader serves one
 * stream, fed in order.
 */
#include "varn/adp/content/Content.h"

#include "varn/Errors.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/cos/ContentCoding.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/ContentWriter.h"
#include "varn/cos/filters/Filter.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::ADP::Content {

namespace {
constexpr const char* kConsume = "Corvane::Varn::ADP::Content::Reader::Consume";
}

// The nodes own their operators, so a copy clones each one instead of sharing it.
Operators::Operators(const Operators& other) : OperatorList(), Consumer(), Container()
{
    for (const Operator::Ptr& op : other) push_back(Operator::Clone(*op));
}

Operators& Operators::operator=(const Operators& other)
{
    if (this != &other) {
        // The clones are made in a temporary first, so this list keeps its operators if cloning
        // throws. After the swap the temporary frees the old ones.
        Operators copy(other);
        swap(copy);
    }
    return *this;
}

bool Operators::Consume(const Operator& op)
{
    push_back(Operator::Clone(op));
    return true;
}

bool Operators::Take(Operator::Ptr&& op)
{
    // Enumerate dereferences the elements without a check, so a null pointer must not get into the
    // list.
    if (!op) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::ADP::Content::Operators::Take");
    push_back(std::move(op));
    return true;
}

void Operators::Enumerate(Consumer& consumer)
{
    for (const Operator::Ptr& op : *this)
        if (!consumer.Consume(*op)) return;
}

void ReadReport::Add(const Bast::Errors& e)
{
    // The count goes up even when the list is full or e is empty, so skipped can exceed
    // errors.size(). Of e itself just the last entry is kept.
    ++skipped;
    if (errors.size() < kMaxErrors && !e.empty()) errors.push_back(e.back());
}

Reader::Reader(std::int32_t v, bool s, ADP::Content::Consumer& t, ReadReport* r)
    : version(v), strict(s), target(t), report(r)
{
}

bool Reader::Consume(const COS::Content::Operator& record)
{
    // Operator::Create refuses a vector that is not empty.
    made.clear();
    try {
        Operator::Create(record, version, strict, made);
    } catch (const Bast::Errors& e) {
        if (strict) throw;
        // One refused record does not lose the page: it is kept as read.
        made.clear();
        made.push_back(Operator_Undocumented::Malformed(record));
        if (report) report->Add(e);
    }
    if (made.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kConsume);
    bool accepted = false;
    for (Operator::Ptr& op : made) {
        if (!op) CORVANE_THROW(ERR_WRONG_PARAM, kConsume);
        switch (op->GetType()) {
        case Code::BX: ++depth; break;
        case Code::EX:
            // A stray EX leaves the depth at 0. Were it to go to -1, the next BX would bring it
            // just to 0 and its section would not count as open.
            if (depth > 0) --depth;
            break;
        case Code::Undocumented:
            if (depth == 0 && strict) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kConsume);
            break;
        case Code::q:
            // Three q in a row under one matrix give one entry with count 3; a cm that changes the
            // matrix and one more q add a second entry with count 1.
            if (!saved.empty() && saved.back().first == ctm) {
                ++saved.back().second;
            } else {
                saved.emplace_back(ctm, 1);
            }
            break;
        case Code::Q:
            if (!saved.empty()) {
                // The matrix is copied before the entry can be popped. A Q with nothing saved
                // leaves the matrix as it is.
                ctm = saved.back().first;
                if (--saved.back().second == 0) saved.pop_back();
            }
            break;
        case Code::cm: {
            const auto& v = static_cast<const Operator_cm&>(*op).Values();
            // The operator's values are finite: set directly, without the
            // checking constructor.
            CTMCache::BaseMatrix m;
            m.a = v[0];
            m.b = v[1];
            m.c = v[2];
            m.d = v[3];
            m.e = v[4];
            m.f = v[5];
            // The operand comes first, the matrix so far second, as PDF defines cm. After a scale
            // by 2, a translation by 10 moves the origin by 20; the other order would give 10.
            ctm = m.Times(ctm);
            break;
        }
        case Code::BI_ID_EI: {
            // Every image of the stream keeps its samples in memory, short
            // data padded to the image's size: past one decode limit in all
            // the further images stay undecoded, as damaged ones do.
            auto& image = static_cast<Operator_BI_ID_EI&>(*op);
            if (image.IsDecoded()) {
                inlineSamples += image.GetData().size();
                const std::uint64_t limit = COS::Filter::GetDecodeLimit();
                if (inlineSamples > limit) {
                    // Taken back before DropSamples empties the data, so that a smaller image can
                    // still fit: with a limit of 100 and 80 held, an image of 30 is dropped, and
                    // one of 20 after it is kept.
                    inlineSamples -= image.GetData().size();
                    image.DropSamples(Bast::Errors(ToErrorInfo(ERR_PDF_STREAM_CORRUPTED), kConsume, __LINE__,
                                                   L"inline images", Bast::ToWStr(limit)));
                }
            }
            // Covers both an image that failed in its constructor and one dropped just above,
            // since DropSamples stores its reason as the decode error.
            if (report && !image.IsDecoded()) report->Add(image.GetDecodeErrors());
            break;
        }
        default: break;
        }
        // This must come before Take, which gives the operator away.
        if (DrawingOperator* d = op->AsDrawing()) d->ctm.SetFromMatrix(ctm);
        // A refusal does not stop the loop: the other operators of the record are still offered,
        // and one acceptance is enough to ask for more.
        if (target.Take(std::move(op))) accepted = true;
    }
    made.clear();
    return accepted;
}

// What Consume does with the record of that array, without the record: a
// number its operator would read the general way sends the record after all.
bool Reader::ConsumeTextArray(const COS::Content::TextArray& array)
{
    std::unique_ptr<Operator_TJ> op = Operator_TJ::FromTextArray(array);
    if (!op) return COS::Content::Consumer::ConsumeTextArray(array);
    op->ctm.SetFromMatrix(ctm);
    return target.Take(std::move(op));
}

Writer::Writer(COS::Content::Writer& writer) : next(writer), direct(&writer) {}

bool Writer::Consume(const Operator& op)
{
    if (direct != nullptr) {
        text.clear();
        if (op.SaveText(text)) {
            direct->WritePlain(text);
            return true;
        }
    }
    op.SaveSerialize(record);
    if (record.keyword.empty()) return true;  // a placeholder writes nothing
    return next.Consume(record);
}

void Read(Consumer& target, IO::InputStreamPtr input, std::int32_t version, bool strict, ReadReport* report)
{
    COS::Content::Reader tokenizer(version, strict, std::move(input));
    Reader adapter(version, strict, target, report);
    tokenizer.Enumerate(adapter);
    if (report) {
        // The tokenizer's errors are appended after the adapter's, whatever their place in the
        // stream.
        for (const Bast::Error& e : tokenizer.GetSkippedErrors())
            if (report->errors.size() < ReadReport::kMaxErrors) report->errors.push_back(e);
        report->skipped += tokenizer.GetSkippedCount();
    }
}

void Write(IO::StreamPtr output, Container& container, std::int32_t version)
{
    COS::Content::Writer writer(version, std::move(output));
    Writer adapter(writer);
    container.Enumerate(adapter);
}

void WriteOperators(const COS::Content::EncoderOptions& options, IO::StreamPtr output, Container& container,
                    std::int32_t version)
{
    COS::Content::Writer writer(version, std::move(output));
    COS::Content::Encoder encoder(version, options, writer);
    // The adapter is given the encoder, not the writer, so it has no direct path and hands
    // operators on as records the encoder can work on.
    Writer adapter(encoder);
    container.Enumerate(adapter);
}

void Write(const COS::Content::EncoderOptions& options, IO::StreamPtr output, Container& container,
           std::int32_t version)
{
    WriteOperators(options, std::move(output), container, version);
}

Operators ReadOperators(const std::string& bytes, std::int32_t version, bool strict, ReadReport* report)
{
    Operators ops;
    Read(ops, std::make_shared<IO::ConstStringBuffer>(bytes), version, strict, report);
    return ops;
}

std::string WriteOperators(const Operators& ops, std::int32_t version)
{
    std::string out;
    out.reserve(ops.size() * 12);
    // Container::Enumerate is not const, but the one of Operators changes nothing and passes the
    // operators on as const references.
    Write(std::make_shared<IO::StringBuffer>(out), const_cast<Operators&>(ops), version);
    return out;
}

std::string WriteOperators(const COS::Content::EncoderOptions& options, const Operators& ops, std::int32_t version)
{
    std::string out;
    out.reserve(ops.size() * 12);
    WriteOperators(options, std::make_shared<IO::StringBuffer>(out), const_cast<Operators&>(ops), version);
    return out;
}

std::string WriteEditedContent(const Operators& ops, std::int32_t version)
{
    COS::Content::EncoderOptions lossless;
    lossless.compressionMode = 0;
    lossless.jpegQuality = 100;
    lossless.bilevelMode = 0;
    lossless.asciiArmour = false;
    try {
        // The output string is local to the call, so bytes written before a failure are lost with
        // it and the second attempt starts from nothing.
        return WriteOperators(lossless, ops, version);
    } catch (const Bast::Errors&) {
        // Written as read; an error of the writer itself comes again here.
        return WriteOperators(ops, version);
    }
}

}  // namespace Corvane::Varn::ADP::Content
