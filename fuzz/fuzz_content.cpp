// The content tokenizer, and the typed operators over it: reading, writing
// and reading again must give the same operator list, and writing that again
// the same bytes.
#include "fuzz/Harness.h"
#include "varn/adp/content/Content.h"

namespace {

namespace Content = Corvane::Varn::ADP::Content;

// The typed operators of bytes with every record handed over as read, so
// that no TJ array comes as its elements.
Content::Operators ByRecords(const std::string& bytes)
{
    struct Relay final : Corvane::Varn::COS::Content::Consumer {
        explicit Relay(Content::Reader& r) : reader(r) {}
        bool Consume(const Corvane::Varn::COS::Content::Operator& op) override { return reader.Consume(op); }
        Content::Reader& reader;
    };
    Content::Operators ops;
    Content::Reader adapter(7, false, ops);
    Relay relay(adapter);
    Corvane::Varn::COS::Content::Reader tokenizer(7, false,
                                                  std::make_shared<Corvane::Varn::IO::ConstStringBuffer>(bytes));
    tokenizer.Enumerate(relay);
    return ops;
}

void TypedContent(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Content::Operators first;
    try {
        first = Content::ReadOperators(bytes, 7, false);
    } catch (const Corvane::Bast::Errors&) {
        TAVRO_FUZZ_CHECK(!"the tolerant typed read failed");
    }
    try {
        (void)Content::ReadOperators(bytes, 7, true);
    } catch (const Corvane::Bast::Errors&) {
    }
    std::string written;
    try {
        written = Content::WriteOperators(first, 7);
    } catch (const Corvane::Bast::Errors&) {
        return;  // the writer refuses some names and numbers the tolerant reader lets through
    }
    TAVRO_FUZZ_CHECK(Content::WriteOperators(ByRecords(bytes), 7) == written);
    Content::Operators again;
    try {
        again = Content::ReadOperators(written, 7, false);
    } catch (const Corvane::Bast::Errors&) {
        TAVRO_FUZZ_CHECK(!"the typed read failed on written operators");
    }
    // As for the tokenizer, an inline image shorter than its dictionary says
    // may take in what follows once written; compare only without one.
    if (written.find("ID") != std::string::npos) return;
    const std::string twice = Content::WriteOperators(again, 7);
    TAVRO_FUZZ_CHECK(twice == written);
    TAVRO_FUZZ_CHECK(again.size() == first.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Corvane::Fuzz::StartLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Corvane::Fuzz::Content(data, size);
    TypedContent(data, size);
    return 0;
}
