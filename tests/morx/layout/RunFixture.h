#pragma once
// The one-page document and the named fonts the run-building tests build
// their tokenizers over.

#include "morx/Document.h"
#include "morx/pdf/Font.h"

namespace Tavro::Test {

class RunPage final : public Corvane::Morx::Page {
public:
    explicit RunPage(Corvane::Morx::Document* d) : Page(d, 1) {}
    Corvane::Bast::Size<Corvane::Morx::Space> GetSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Corvane::Morx::UnrotatedSpace> GetUnrotatedSize() const override { return {612, 792}; }
    Corvane::Bast::Size<Corvane::Morx::OriginalSpace> GetOriginalSize() const override { return {612, 792}; }
};

class RunDocument final : public Corvane::Morx::Document {
public:
    explicit RunDocument(const Corvane::Morx::Options& options = Corvane::Morx::Options()) : Document(options)
    {
        pages.push_back(std::make_shared<RunPage>(this));
    }
};

// An installed-font name; without a size of its own (as Type 3 fonts)
// when sized is false.
struct RunFont : Corvane::Morx::Font {
    explicit RunFont(const wchar_t* name, bool isSized = true)
    {
        matchedFullName = name;
        sized = isSized;
    }
};

}  // namespace Tavro::Test
