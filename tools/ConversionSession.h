#pragma once
// A PDF opened as a conversion document for one command, with the
// conversion library started around it.

#include <memory>
#include <optional>
#include <string>

#include "bast/Error.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/pdf/Document.h"
#include "tools/DalSession.h"

namespace Tavro::Tool {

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
