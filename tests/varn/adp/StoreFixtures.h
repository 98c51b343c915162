#pragma once
// What the typed-store file tests share: a plain typed stream class, a stream
// over bytes in memory whose writes a test can make fail, and a fixture that
// starts the library in a private folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bast/Strings.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Library.h"
#include "varn/io/Buffers.h"

namespace Tavro::Test {

// A plain typed stream.
class Blob : public Corvane::Varn::ADP::StreamBase {
public:
    Blob() = default;
    Blob(Corvane::Varn::ADP::Document& doc, const Corvane::Varn::COS::ObjectPtr& object) : StreamBase(doc, object)
    {
    }
    static constexpr Corvane::Varn::ADP::ReferencePolicy referencePolicy =
        Corvane::Varn::ADP::ReferencePolicy::NeverChecked;
    static bool Accepts(const Corvane::Varn::COS::Object& o, bool) { return o.IsStream(); }
};
using BlobPtr = Corvane::Varn::ADP::Memory::SwapablePtr<Blob>;

// A writable stream over bytes in memory that passes every call on; a test
// overrides the writes it wants to fail.
class ForwardingStream : public Corvane::Varn::IO::Stream {
public:
    explicit ForwardingStream(std::string& bytes) : inner(bytes) {}

    std::uint8_t GetChar(std::int64_t position) override { return inner.GetChar(position); }
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override
    {
        return inner.GetChars(position, count, buffer);
    }
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override
    {
        inner.GetChars(position, count, out);
    }
    std::int64_t GetSize() const override { return inner.GetSize(); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override
    {
        return inner.FindString(needle, from, to, direction);
    }
    void PutChar(std::int64_t position, std::uint8_t byte) override { PutChars(position, &byte, 1); }
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override
    {
        inner.PutChars(position, buffer, count);
    }
    void PutChars(std::int64_t position, const std::string& bytes) override
    {
        PutChars(position, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    bool IsReadOnly() const override { return false; }
    bool Resize(std::int64_t length, std::uint8_t fill) override { return inner.Resize(length, fill); }

protected:
    Corvane::Varn::IO::StringBuffer inner;
};

// Starts the typed-object library with its temporary folder in dir/"lib"
// (dir is the test's own folder, which the test sets before SetUp) and stops
// it after the test.
class StoreLibraryTest : public ::testing::Test {
protected:
    void StartLibrary()
    {
        std::filesystem::create_directory(dir / "lib");
        const Corvane::Bast::Errors e = Corvane::Varn::ADP::Initialize(
            {Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, Corvane::Bast::U8ToU16((dir / "lib").string()), nullptr);
        ASSERT_TRUE(e.empty()) << Corvane::Bast::U16ToU8(e.ToString(true));
        started = true;
    }
    void StopLibrary()
    {
        if (started) {
            EXPECT_TRUE(Corvane::Varn::ADP::UnInitialize().empty());
        }
        started = false;
    }

    std::filesystem::path dir;
    bool started = false;
};

}  // namespace Tavro::Test
