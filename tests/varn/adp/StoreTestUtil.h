#pragma once
// A typed object store over a small PDF built in memory from a table of COS
// objects, for the typed-class tests. The library is started for the life of
// the store and the reads of the file are counted.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/varn/adp/AdpTestUtil.h"
#include "bast/Strings.h"
#include "tests/varn/cos/DocumentTestUtil.h"
#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"

namespace AdpTest {

namespace IO = Corvane::Varn::IO;
namespace ADP = Corvane::Varn::ADP;

// The PDF syntax of one object.
inline std::string ToText(const COS::Object& object)
{
    std::string text;
    COS::Writer writer(7, std::make_shared<IO::StringBuffer>(text));
    writer.Write(object);
    return text;
}

// The PDF syntax of a dictionary's entry, "none" when it has none.
inline std::string Entry(const COS::ObjectPtr& dict, const char* key)
{
    const COS::ObjectPtr v = dict->GetDictionary().Get(key);
    if (!v) return "none";
    std::string t = ToText(*v);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// A read-only view of bytes that counts the reads made through it.
class CountingStream final : public IO::Stream {
public:
    explicit CountingStream(const std::string& bytes) : inner(bytes) {}
    int reads = 0;

    std::uint8_t GetChar(std::int64_t position) override { return ++reads, inner.GetChar(position); }
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override
    {
        ++reads;
        return inner.GetChars(position, count, buffer);
    }
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override
    {
        ++reads;
        inner.GetChars(position, count, out);
    }
    std::int64_t GetSize() const override { return inner.GetSize(); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override
    {
        ++reads;
        return inner.FindString(needle, from, to, direction);
    }
    void PutChar(std::int64_t position, std::uint8_t byte) override { inner.PutChar(position, byte); }
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override
    {
        inner.PutChars(position, buffer, count);
    }
    void PutChars(std::int64_t position, const std::string& bytes) override { inner.PutChars(position, bytes); }
    bool IsReadOnly() const override { return true; }
    bool Resize(std::int64_t length, std::uint8_t fill) override { return inner.Resize(length, fill); }

private:
    IO::ConstStringBuffer inner;
};

// Objects put before the first use of the store make up its file; the
// catalog is added under the number after the highest one.
class TestStore {
public:
    TestStore()
    {
        const Bast::Errors e = ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        EXPECT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
    }
    ~TestStore()
    {
        store.reset();
        ADP::UnInitialize();
    }
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    void Put(std::uint64_t number, COS::ObjectPtr object)
    {
        EXPECT_FALSE(store) << "objects must be put before the store is used";
        objects[number] = std::move(object);
    }

    ADP::Document& Doc()
    {
        if (!store) Build();
        return *store;
    }
    operator ADP::Document&() { return Doc(); }

    // Reads of the file since the last reset.
    int Reads() const { return stream ? stream->reads : 0; }
    void ResetReads()
    {
        if (stream) stream->reads = 0;
    }

    const std::string& Bytes() const { return bytes; }

private:
    void Build()
    {
        DocumentTest::PdfBuilder pdf;
        pdf.sparse = true;
        std::uint64_t last = 0;
        for (const auto& [n, object] : objects) {
            pdf.Add(n, ToText(*object));
            last = n;
        }
        pdf.Add(last + 1, "<< /Type /Catalog >>");
        pdf.trailer = "/Root " + std::to_string(last + 1) + " 0 R";
        bytes = pdf.Build();
        stream = std::make_shared<CountingStream>(bytes);
        store = std::make_unique<ADP::Document>(stream, nullptr, 100, nullptr);
    }

    std::map<std::uint64_t, COS::ObjectPtr> objects;
    std::string bytes;
    std::shared_ptr<CountingStream> stream;
    std::unique_ptr<ADP::Document> store;
};

}  // namespace AdpTest
