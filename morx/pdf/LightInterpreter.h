#pragma once
// The trivial drawer of PDF pages: a light content walk that keeps only the
// graphics state its two findings need (matrix, clip, colours, text state,
// line width) and reports text runs and stroked segments to a receiver.
// Fills, images, annotations and marked content are not looked at; a fill
// after W or W* applies the pending clip.
//
// Stroked segments are the path's straight pieces (curves flattened) in
// page space, each cut to the clip region, open paths included.
//
// Hostile content never loses the page: a failing operator is kept as a
// warning and the walk goes on; forms nest at most kMaxFormDepth deep (a
// form drawing itself stops there), a page walks at most kMaxFormWalks
// forms and runs at most kMaxOperators operators, forms included.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <agg_path_storage.h>
#include <agg_trans_affine.h>

#include "morx/TrivialDrawer.h"
#include "morx/pdf/DrawerColors.h"
#include "varn/adp/Memory.h"

namespace Corvane::Varn::DAL {
class Core;
}
namespace Corvane::Varn::DAL::Helpers {
class BasicFont;
}
namespace Corvane::Varn::ADP {
class Dictionary_Resource;
class Stream_XObject_Form;
namespace Content {
class Operator;
class Operators;
class Operator_TJ;
template <std::int32_t C>
class NameOperator;
}  // namespace Content
}  // namespace Corvane::Varn::ADP

namespace Corvane::Morx::PDF {

class Document;
class Page;

// The walk's graphics state; q saves a copy.
struct TrivialGraphicsState {
    TrivialGraphicsState(std::shared_ptr<Varn::DAL::Core> core, std::shared_ptr<Page> page);

    std::shared_ptr<Varn::DAL::Core> core;
    agg::trans_affine ctm;           // user space to page space (the page as its /Rotate shows it)
    agg::path_storage clipPath;      // page space
    int clipRule = 0;
    DrawerColorState colors;         // spaces, colours and alphas of both sides
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScaling = 1.0;
    double leading = 0;
    std::shared_ptr<Varn::DAL::Helpers::BasicFont> font;
    double fontSize = 0;
    double rise = 0;
    double lineWidth = 1.0;
};

class TrivialDrawer final : public Morx::TrivialDrawer {
public:
    using ResourcesHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource>;
    using FormHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form>;

    static constexpr std::size_t kMaxFormDepth = 32;
    static constexpr std::uint64_t kMaxOperators = 10000000;
    static constexpr std::uint64_t kMaxFormWalks = 100000;
    static constexpr std::size_t kMaxSavedStates = 1 << 16;
    static constexpr std::size_t kMaxWarnings = 100;

    // wrongParam as the base, and for a null page.
    TrivialDrawer(Document* pdfDocument, std::shared_ptr<Page> pdfPage, bool reportText, bool reportStrokes,
                  TrivialDrawerReceiver* receiver);
    ~TrivialDrawer() override;

    void Draw(ProgressMonitor* monitor) override;

    // The operand of CS or cs as a colour space, resolved against the
    // resources in force (the page's, or those of the form being walked;
    // none before the first walk), as the colour operators resolve it.
    ColorSpaceHandle GetColorSpace(const std::string& name) const;
    // A space's initial colour, and colour components in a space, as
    // opaque 0xAARRGGBB values.
    std::uint32_t DefaultColorToARGB(const ColorSpaceHandle& space) const;
    std::uint32_t ColorValuesToARGB(const std::vector<double>& values, const ColorSpaceHandle& space) const;

private:
    void RunOperators(const Varn::ADP::Content::Operators& ops);
    void DrawOperator(const Varn::ADP::Content::Operator& op);
    bool Save();
    void Restore();
    void BuildPath(const Varn::ADP::Content::Operator& op);
    void SetColorOperator(const Varn::ADP::Content::Operator& op);
    // none: the no-colour marker.
    void Paint(std::uint32_t stroke, std::uint32_t fill);
    // order: the painting operator's drawing-order number.
    void ReportStroke(std::uint32_t color, int order);
    void ReportFill(std::uint32_t color, int order);
    void TextRun(const Varn::ADP::Content::Operator_TJ& op);
    std::shared_ptr<Varn::DAL::Helpers::BasicFont> FontByName(const std::string& name);
    // gs: the Font entry of the named graphics-state parameters.
    void GetObjectNamedExtGState(const Varn::ADP::Content::NameOperator<20>& op);
    void DoForm(const std::string& name);
    void Warn(const std::wstring& what);

    std::shared_ptr<Varn::DAL::Core> core;
    Document* pdfDocument;
    std::shared_ptr<Page> pdfPage;
    std::uint64_t topLevelOps = 0;
    std::uint64_t pageOps = 0;
    std::uint64_t formWalks = 0;
    bool budgetWarned = false;
    ResourcesHandle resources;
    std::vector<ResourcesHandle> resourceStack;
    std::vector<const void*> openForms;
    std::vector<std::shared_ptr<TrivialGraphicsState>> stateStack;
    std::size_t stateFloor = 0;
    // The q operators refused at the cap since the level began: their Q
    // operators restore nothing.
    std::size_t refusedSaves = 0;
    std::shared_ptr<TrivialGraphicsState> state;
    agg::path_storage path;  // user space
    int fillRule = 1;
    // The rule of the pending clip: its W or W*, whatever the painting
    // operator that applies it.
    int pendingClipRule = 1;
    bool clipPending = false;
    agg::trans_affine textMatrix, lineMatrix;
    std::size_t warningCount = 0;
};

// Cuts segments to a clip region (closed polygons in page space, rule 0
// even-odd, else non-zero), appending the visible pieces to out.
void ClipSegment(const StrokeSegment& s, const agg::path_storage& clip, int rule, std::vector<StrokeSegment>& out);

}  // namespace Corvane::Morx::PDF
