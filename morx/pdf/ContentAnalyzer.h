#pragma once
// One cheap pass over a page's or form's content that finds what kinds of
// content it holds (ContentInfo). It reads the core's parsed content when the
// core has it, else the raw decoded bytes without building operators; follows
// the form XObjects drawn (each form once on the current path, at most 32
// deep); honours the do-not-convert and invisible-text sections; and stops as
// soon as text, bitmaps and vector graphics are all known.
//
// Damaged content never loses the page: an operator with bad operands (Tr 9,
// Do with a number, a TJ element of the wrong kind) or a form that cannot be
// read is skipped and recorded in Warnings().

#include <memory>
#include <set>
#include <string>

#include "bast/Error.h"
#include "morx/ContentInfo.h"
#include "morx/Options.h"
#include "morx/pdf/MCStack.h"
#include "varn/adp/Memory.h"
#include "varn/cos/Content.h"

namespace Corvane::Varn::DAL {
class Core;
}
namespace Corvane::Varn::ADP {
class Dictionary_Page;
class Dictionary_Resource;
class Stream_XObject_Form;
namespace Content {
class Operators;
}
}  // namespace Corvane::Varn::ADP

namespace Corvane::Morx::PDF {

class BasicContentAnalyzer : public Varn::COS::Content::Consumer, public ContentInfo {
public:
    using PageHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Page>;
    using FormHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form>;
    using ResourcesHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource>;

    static constexpr int kMaxFormDepth = 32;

    // wrongParam without a core.
    BasicContentAnalyzer(std::shared_ptr<Varn::DAL::Core> core, const Options& options);
    ~BasicContentAnalyzer() override;

    // hasFormFields: the page carries form-field widgets (PageHasWidgets).
    ContentInfo AnalyzePage(const PageHandle& page, bool hasFormFields);
    // Varn::ERR_WRONG_PARAM without a form.
    ContentInfo AnalyzeForm(const FormHandle& form);

    bool Consume(const Varn::COS::Content::Operator& op) override;
    void OpByOp(const Varn::ADP::Content::Operators& ops);
    void CheckResources();

    // Whether the page's Annots hold a widget.
    static bool PageHasWidgets(const PageHandle& page);

    // What was skipped (the first few records).
    const Bast::Errors& Warnings() const noexcept { return warnings; }

private:
    struct Walk {
        std::set<const void*> openForms;  // the forms on the current path
        int depth = 0;
    };
    BasicContentAnalyzer(std::shared_ptr<Varn::DAL::Core> core, const Options& options, std::shared_ptr<Walk> walk);

    bool Done() const noexcept { return (flags & (text | bitmap | vg)) == (text | bitmap | vg); }
    void BitmapRule();
    void PaintRule();
    bool TextGate() const;
    void TextTest(const std::string& bytes);
    void XObjectRule(const std::string& name);
    void Parse(const std::string& bytes);
    void Warn(const Bast::Errors& e);

    std::shared_ptr<Varn::DAL::Core> core;
    ResourcesHandle resources;
    bool clipPending = false;
    int renderingMode = 0;
    Options options;
    MCStack markedContent;
    std::shared_ptr<Walk> walk;
    Bast::Errors warnings;
};

}  // namespace Corvane::Morx::PDF
