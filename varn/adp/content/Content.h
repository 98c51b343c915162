#pragma once
// Reading a content stream into typed operators and writing them back.
//
// Read: the tokenizer's records go to the reader adapter, which builds the
// typed operators of each record, follows q, Q and cm to know the current
// transformation matrix (relative to the stream's start), gives every
// painting operator that matrix as its CTM cache and hands each operator to
// a consumer. A tolerant read (strict false, what every caller uses) never
// loses a page for one bad record: a record its class refuses becomes an
// undocumented operator holding the record as read (written back unchanged),
// and an inline image that cannot be decoded is kept raw; both count as
// skipped errors, with the tokenizer's own. A strict read raises instead.
//
// Write: each operator writes itself into a record that the content writer
// turns into bytes: every token followed by one space, no line breaks but
// around inline-image data. Writing what a read gave and reading it again
// gives the same operators; writing that again gives the same bytes.

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/content/Operator.h"
#include "varn/cos/Content.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS::Content {
class Writer;
struct EncoderOptions;
}

namespace Corvane::Varn::ADP::Content {

// Receives operators it does not own: one that keeps an operator keeps a clone.
class Consumer {
public:
    // True asks for more, false stops the producer.
    virtual bool Consume(const Operator& op) = 0;
    // The same for an operator the producer gives away: a consumer that
    // keeps operators takes it instead of cloning it. By default Consume.
    virtual bool Take(Operator::Ptr&& op) { return Consume(*op); }
    virtual ~Consumer() = default;
};

class Container {
public:
    virtual void Enumerate(Consumer& consumer) = 0;
    virtual ~Container() = default;
};

// The list type of Operators; its nodes come from the content memory.
using OperatorList = std::list<Operator::Ptr, OperatorMemory::Allocator<Operator::Ptr>>;

// The owning list of a content's operators, in stream order. Positions are
// list iterators, which stay valid while operators are inserted or erased
// around them.
class Operators final : public OperatorList, public Consumer, public Container {
public:
    Operators() = default;
    Operators(const Operators& other);
    Operators& operator=(const Operators& other);
    Operators(Operators&&) noexcept = default;
    Operators& operator=(Operators&&) noexcept = default;
    // Appends a clone and asks for more.
    bool Consume(const Operator& op) override;
    // Appends the operator itself.
    bool Take(Operator::Ptr&& op) override;
    void Enumerate(Consumer& consumer) override;
};

// What a tolerant read stepped over.
struct ReadReport {
    std::size_t skipped = 0;  // all faults: tokenizer, refused records, undecoded images
    Bast::Errors errors;      // the first few of them
    static constexpr std::size_t kMaxErrors = 64;
    void Add(const Bast::Errors& e);
};

// The reader adapter: one tokenizer record in, its typed operators out.
class Reader final : public COS::Content::Consumer {
public:
    Reader(std::int32_t version, bool strict, ADP::Content::Consumer& target, ReadReport* report = nullptr);
    bool Consume(const COS::Content::Operator& op) override;
    // A TJ of a plain array: its items made straight from the elements.
    bool TakesTextArrays() const noexcept override { return true; }
    bool ConsumeTextArray(const COS::Content::TextArray& array) override;
    // The current transformation matrix.
    const CTMCache::BaseMatrix& GetCTM() const noexcept { return ctm; }

private:
    std::int32_t version;
    bool strict;
    std::int32_t depth = 0;  // open BX sections
    CTMCache::BaseMatrix ctm;
    // The matrices q saved, a run of equal ones as one entry with its count:
    // a stream of q after q without cm costs no memory per q.
    std::vector<std::pair<CTMCache::BaseMatrix, std::uint64_t>> saved;
    ADP::Content::Consumer& target;
    ReadReport* report;
    std::vector<Operator::Ptr> made;  // reused between records
    std::uint64_t inlineSamples = 0;  // bytes the inline images read so far hold
};

// The writer adapter: one typed operator in, one record to the next consumer.
// Given the content writer itself, it hands over the bytes of an operator
// that makes them without a record (the same bytes the record gives).
class Writer final : public Consumer {
public:
    explicit Writer(COS::Content::Consumer& next) : next(next) {}
    explicit Writer(COS::Content::Writer& writer);
    bool Consume(const Operator& op) override;

private:
    COS::Content::Consumer& next;
    COS::Content::Writer* direct = nullptr;
    COS::Content::Operator record;  // reused
    std::string text;               // reused
};

// Offers every operator of the stream to target, until it says stop. An
// empty stream pointer raises ERR_WRONG_PARAM. report (may be null) gets
// what a tolerant read skipped.
void Read(Consumer& target, IO::InputStreamPtr input, std::int32_t version, bool strict,
          ReadReport* report = nullptr);
// Appends the bytes of every operator of the container to output.
void Write(IO::StreamPtr output, Container& container, std::int32_t version);
// The same with the inline-image encoder between the operators and the
// bytes: raw inline images are coded as the options say on their way out.
void WriteOperators(const COS::Content::EncoderOptions& options, IO::StreamPtr output, Container& container,
                    std::int32_t version);
void Write(const COS::Content::EncoderOptions& options, IO::StreamPtr output, Container& container,
           std::int32_t version);

// The same over byte strings.
Operators ReadOperators(const std::string& bytes, std::int32_t version, bool strict = false,
                        ReadReport* report = nullptr);
std::string WriteOperators(const Operators& ops, std::int32_t version);
std::string WriteOperators(const COS::Content::EncoderOptions& options, const Operators& ops, std::int32_t version);

// How the editing layer saves content: raw inline images are coded
// losslessly (CCITT for 1-bit gray, else LZW or Flate); an image that has a
// filter is written as it is. When the encoder refuses an image (one whose
// colour space it cannot tell, say), the content is written without it, as
// it was read, so that saving never fails for an image nobody changed.
std::string WriteEditedContent(const Operators& ops, std::int32_t version);

}  // namespace Corvane::Varn::ADP::Content
