#pragma once
// Small PDF files built in memory for the file-container tests, and the
// fixture that starts the library and opens them.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/Services.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::COS {

// The tests' way to a container's cross-reference table and to the one-filter
// encoding and the encryption its writer uses, which are no part of the
// container's interface.
struct DocumentTestAccess {
    static ObjectTable& Table(Document& doc) { return doc.table; }
    static const ObjectTable& Table(const Document& doc) { return doc.table; }
    static bool EncodeOne(Document& doc, Object& stream, Document::FilterType filter)
    {
        return doc.EncodeIndirectObjectInternal(stream, filter, false, 0, 0, 0, std::string());
    }
    static void Encrypt(Document& doc, Object& object, const ObjID& id) { doc.EncryptObjectData(object, id); }
    // No save turns the armour on; the tests do, to see what it would add.
    static void SetAsciiArmour(Document& doc, bool on) { doc.asciiArmour = on; }
};

}  // namespace Corvane::Varn::COS

namespace DocumentTest {

namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
namespace Varn = Corvane::Varn;
namespace Bast = Corvane::Bast;

inline std::string Pad10(std::uint64_t v)
{
    std::string s = std::to_string(v);
    return std::string(10 - s.size(), '0') + s;
}

// Objects by number, written in number order after the header, then a classic
// table with the right offsets and a trailer. Offsets() tells where each went.
struct PdfBuilder {
    std::string header = "%PDF-1.4\n";
    std::map<std::uint64_t, std::string> objects;  // number -> body between "N 0 obj" and "endobj"
    std::string trailer = "/Root 1 0 R";
    std::map<std::uint64_t, std::int64_t> offsets;
    // One subsection per object instead of a free entry for every missing number.
    bool sparse = false;

    PdfBuilder& Add(std::uint64_t n, const std::string& body)
    {
        objects[n] = body;
        return *this;
    }

    // The file up to and including the objects.
    std::string Body()
    {
        std::string out = header;
        offsets.clear();
        for (const auto& [n, body] : objects) {
            offsets[n] = static_cast<std::int64_t>(out.size());
            out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
        }
        return out;
    }

    // A classic section for every object, appended to data.
    void AppendTable(std::string& out, const std::string& trailerDict)
    {
        const std::uint64_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
        const auto xref = out.size();
        if (sparse) {
            out += "xref\n0 1\n0000000000 65535 f\r\n";
            for (const auto& [n, at] : offsets) out += std::to_string(n) + " 1\n" + Pad10(at) + " 00000 n\r\n";
        } else {
            out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f\r\n";
        }
        for (std::uint64_t n = 1; n < size && !sparse; ++n) {
            auto it = offsets.find(n);
            out += it == offsets.end() ? "0000000000 00001 f\r\n" : Pad10(it->second) + " 00000 n\r\n";
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " " + trailerDict + " >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
    }

    std::string Build()
    {
        std::string out = Body();
        AppendTable(out, trailer);
        return out;
    }
};

// Big-endian field of a cross-reference stream row.
inline std::string Field(std::uint64_t v, int width)
{
    std::string s;
    for (int i = width - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

using Tavro::Test::Catch;

inline std::string LastCode(const Bast::Errors& e) { return e.LastCode(); }

class DocumentFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(COS::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
    }
    static void TearDownTestSuite() { COS::UnInitialize(); }

    void TearDown() override { files.clear(); }

    // Opens bytes kept alive by the fixture.
    std::shared_ptr<COS::Document> Open(const std::string& bytes, bool strict = false,
                                        std::shared_ptr<COS::SecurityHandler> handler = nullptr,
                                        COS::DocumentOptions options = {})
    {
        files.push_back(bytes);
        auto stream = std::make_shared<IO::ConstStringBuffer>(files.back());
        return std::make_shared<COS::Document>(stream, strict, std::move(handler), 0, options, nullptr);
    }

    Bast::Errors OpenError(const std::string& bytes, bool strict = false,
                           std::shared_ptr<COS::SecurityHandler> handler = nullptr)
    {
        return Catch([&] { Open(bytes, strict, std::move(handler)); });
    }

    std::deque<std::string> files;
};

// --- the container's table ---
inline COS::ObjectTable& Table(COS::Document& doc)
{
    return COS::DocumentTestAccess::Table(doc);
}

inline const COS::ObjectTable& Table(const COS::Document& doc)
{
    return COS::DocumentTestAccess::Table(doc);
}

// One filter applied as the writer applies it (no image parameters).
inline bool EncodeOne(COS::Document& doc, COS::Object& stream, COS::Document::FilterType filter)
{
    return COS::DocumentTestAccess::EncodeOne(doc, stream, filter);
}

// The strings and stream data of the indirect object id encrypted with the
// container's key, as the writer does.
inline void Encrypt(COS::Document& doc, COS::Object& object, const COS::ObjID& id)
{
    COS::DocumentTestAccess::Encrypt(doc, object, id);
}

// The row of this number in any state; ERR_OBJECT_NOT_FOUND when absent.
inline const COS::ObjectTable::Entry& Row(const COS::Document& doc, std::uint64_t number)
{
    return Table(doc).Get(number);
}

// True when the table has no row of this number, in use or free.
inline bool Absent(const COS::Document& doc, std::uint64_t number)
{
    return Table(doc).Find(number) == nullptr;
}

// True when the number is in use (written or only reserved).
inline bool InUse(const COS::Document& doc, std::uint64_t number)
{
    const COS::ObjectTable::Entry* e = Table(doc).Find(number);
    return e && e->IsInUse();
}

// The objects the file holds, by number, through the container's own list.
inline std::vector<COS::StoredObject> StoredObjects(const COS::Document& doc)
{
    return doc.ListStoredObjects();
}

// True when the file holds an object of this number.
inline bool IsStored(const COS::Document& doc, std::uint64_t number)
{
    for (const auto& o : doc.ListStoredObjects())
        if (o.number == number) return true;
    return false;
}

// The stored object of this number; a failed assertion and an empty record
// when the file holds none.
inline COS::StoredObject Stored(const COS::Document& doc, std::uint64_t number)
{
    for (const auto& o : doc.ListStoredObjects())
        if (o.number == number) return o;
    ADD_FAILURE() << "object " << number << " is not stored";
    return COS::StoredObject{};
}

}  // namespace DocumentTest
