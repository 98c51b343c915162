#pragma once
// A PDF opened as a conversion document for one command, with the
// conversion library started around it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bast/Error.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/pdf/Document.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"

namespace Tavro::Tool {

// A page range "A-B" or "A" cut to 1 .. count (ClampPageRange): 0 when it
// holds pages, 1 when it begins past the last page (the error printed), 2 when
// it is no range.
inline int ParsePageRange(const std::string& text, std::uint32_t count, std::uint32_t& first, std::uint32_t& last)
{
    unsigned long long from = 0, to = 0;
    if (!ParsePagesArgument(text, from, to)) return 2;
    if (!ClampPageRange(from, to, count)) return 1;
    first = std::uint32_t(from);
    last = std::uint32_t(to);
    return 0;
}

class ConversionPdf {
public:
    ConversionPdf(const std::string& file, const std::optional<std::string>& password,
                  const Corvane::Morx::Options& options)
        : session(file, password),
          doc(std::make_shared<Corvane::Morx::PDF::Document>(options, session.Shared(), nullptr))
    {
    }
    ~ConversionPdf()
    {
        auto lock = session.Doc().Lock();
        doc.reset();
    }
    ConversionPdf(const ConversionPdf&) = delete;
    ConversionPdf& operator=(const ConversionPdf&) = delete;

    Corvane::Morx::PDF::Document& Doc() { return *doc; }

private:
    struct Started {
        Started()
        {
            if (Corvane::Bast::Errors e = Corvane::Morx::Initialize({}, std::wstring(), nullptr); !e.empty()) throw e;
        }
        ~Started() { Corvane::Morx::UnInitialize(); }
    };
    Started started;
    DalSession session;
    std::shared_ptr<Corvane::Morx::PDF::Document> doc;
};

}  // namespace Tavro::Tool
