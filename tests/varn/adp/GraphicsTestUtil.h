#pragma once
// A typed store over a small PDF whose objects are given as PDF text, for
// the graphics class tests.

#include <map>
#include <memory>
#include <string>

#include "tests/varn/adp/StoreTestUtil.h"

namespace AdpTest {

class TextStore {
public:
    explicit TextStore(const std::map<std::uint64_t, std::string>& objects)
    {
        const Bast::Errors e = ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        EXPECT_TRUE(e.empty()) << e;
        DocumentTest::PdfBuilder pdf;
        pdf.sparse = true;
        std::uint64_t last = 0;
        for (const auto& [n, body] : objects) pdf.Add(n, body), last = n;
        pdf.Add(last + 1, "<< /Type /Catalog >>");
        pdf.trailer = "/Root " + std::to_string(last + 1) + " 0 R";
        bytes = pdf.Build();
        doc = std::make_unique<ADP::Document>(std::make_shared<IO::ConstStringBuffer>(bytes), nullptr, 0, nullptr);
    }
    ~TextStore()
    {
        doc.reset();
        ADP::UnInitialize();
    }
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // The object as the store loads it for its typed class (a stream still encoded).
    COS::ObjectPtr Get(std::uint64_t n) { return doc->LoadCOSObject(COS::ObjID(n, 0), false); }
    operator ADP::Document&() { return *doc; }

    std::string bytes;
    std::unique_ptr<ADP::Document> doc;
};

// The body of a stream object with the given dictionary entries and data.
inline std::string StreamText(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace AdpTest
