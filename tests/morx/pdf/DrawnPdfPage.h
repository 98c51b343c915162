#pragma once
// Page 1 of a PDF held in memory, drawn by the conversion's page drawer:
// the document stays open and locked, and the tokens drawn stay, while
// this lives.

#include <memory>
#include <string>
#include <utility>

#include "morx/Draw.h"
#include "morx/Options.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace Tavro::Test {

struct DrawnPdfPage {
    // The page drawn with automatic rotation off; bitmapTokens asks for
    // the placed images as tokens.
    explicit DrawnPdfPage(std::string bytes, bool bitmapTokens = false)
        : data(std::move(bytes)),
          pdf(std::make_shared<Corvane::Varn::DAL::Document>(std::make_shared<Corvane::Varn::IO::StringBuffer>(data),
                                                             nullptr, nullptr, nullptr)),
          lock(pdf->Lock()),
          options(Unturned()),
          doc(options, pdf, nullptr)
    {
        Corvane::Morx::DrawSettings settings(options);
        settings.bitmapTokens = bitmapTokens;
        tokenizer = doc.GetPDFPage(1)->CreateDrawer()->DrawPage(
            options, std::make_shared<Corvane::Morx::FontTrackers>(), settings, nullptr);
    }
    ~DrawnPdfPage()
    {
        if (tokenizer) tokenizer->ReleaseTokens();
    }
    DrawnPdfPage(const DrawnPdfPage&) = delete;
    DrawnPdfPage& operator=(const DrawnPdfPage&) = delete;

    std::string data;
    std::shared_ptr<Corvane::Varn::DAL::Document> pdf;
    Corvane::Varn::DAL::DocumentLock lock;
    Corvane::Morx::Options options;
    Corvane::Morx::PDF::Document doc;
    std::shared_ptr<Corvane::Morx::Tokenizer> tokenizer;

private:
    static Corvane::Morx::Options Unturned()
    {
        Corvane::Morx::Options o;
        o.AutoRotationPercent = 0;
        return o;
    }
};

}  // namespace Tavro::Test
