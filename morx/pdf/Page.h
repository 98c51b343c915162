#pragma once
// The conversion page over one PDF page: its box (crop box, else media
// box, else 612 x 792; corners ordered), its own /Rotate and /UserUnit, the
// sizes and matrices of the conversion spaces, the content summary computed
// once, the form fields among its annotations, its resources (inherited when
// absent, empty when none) and the rendering of any area of it into a new
// pixel buffer.

#include <cstdint>
#include <memory>
#include <vector>

#include "morx/Page.h"
#include "varn/adp/Memory.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {
class Core;
struct PagePlainSizes;
}
namespace Corvane::Varn::ADP {
class Dictionary_Page;
class Dictionary_Resource;
class Dictionary_InteractiveForm_Field;
class Rectangle;
class Integer;
}  // namespace Corvane::Varn::ADP
namespace Corvane::Bast {
class ProgressMonitor;
}

namespace Corvane::Morx::PDF {

class Document;

class Page : public Morx::Page {
public:
    using PageHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Page>;
    using BoxHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Rectangle>;
    using RotateHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Integer>;
    using ResourcesHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource>;
    using FieldHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_InteractiveForm_Field>;

    // Pixels a rendering may allocate at most (an area a caller sizes
    // beyond it fails with notEnoughMemory before anything is allocated).
    static constexpr std::uint64_t kMaxRenderPixels = std::uint64_t(1) << 28;

    // The inherited values stand in where neither the page nor its Parent
    // chain gives one (the chain is read through the guarded look-up).
    // wrongParam for a null core or page (and the base's checks).
    Page(std::shared_ptr<Varn::DAL::Core> core, PageHandle page, BoxHandle mediaBox, BoxHandle cropBox,
         RotateHandle rotate, Document* document, int pageNo);
    // The same page sized from the plain sizes its document read for it
    // (as the typed look-ups would find them).
    Page(std::shared_ptr<Varn::DAL::Core> core, PageHandle page, const Varn::DAL::PagePlainSizes& sizes,
         Document* document, int pageNo);
    ~Page() override;

    Bast::Size<Space> GetSize() const override;
    Bast::Size<UnrotatedSpace> GetUnrotatedSize() const override;
    Bast::Size<OriginalSpace> GetOriginalSize() const override;
    ContentInfo GetContentInfo() override;
    // A PDF page analyses its content on the first request.
    bool MayHaveContentInfo() const override { return true; }
    // The page's full drawer (a PDF::Draw).
    std::shared_ptr<Morx::Draw> CreateDrawer() override;
    // The page's trivial drawer (a PDF::TrivialDrawer over this page).
    std::shared_ptr<Morx::TrivialDrawer> CreateTrivialDrawer(bool reportText, bool reportStrokes,
                                                             TrivialDrawerReceiver* receiver = nullptr) override;

    // Renders area (Space) at scale pixels per unit in a colour format
    // (0..4) into a new buffer, rows top down, row length width x components.
    // wrongParam for an empty area or a scale that is not positive and
    // finite; notEnoughMemory past kMaxRenderPixels. withAlpha: each pixel
    // gets an opacity byte after its components (premultiplied colour) and
    // what nothing paints stays transparent. Without drawText the page's
    // text is left out, without drawImages its images. operators: asked
    // before each operator whether it paints (the conversion's image pass).
    std::shared_ptr<std::uint8_t[]> Render(const Bast::Rect<Space>& area, double scale, int format,
                                           std::uint32_t& width, std::uint32_t& height, std::uint32_t& rowLength,
                                           Bast::ProgressMonitor* monitor, bool withAlpha = false,
                                           bool drawText = true, bool drawImages = true,
                                           Varn::DAL::Rendering::Renderer::Monitor* operators = nullptr);

    Bast::SimpleMatrix<Varn::UserSpace, Space> GetUserToMorxMatrix() const;
    Bast::SimpleMatrix<Varn::UserSpace, OriginalSpace> GetUserToOriginalMatrix() const;
    void GetFormFields(std::vector<FieldHandle>& out) const;
    // The page's Resources, else the nearest ancestor's; empty when none.
    ResourcesHandle GetResourcesADP() const;

    const Bast::Rect<Varn::UserSpace>& GetBox() const noexcept { return box; }
    double GetUserUnit() const noexcept { return userUnit; }
    const PageHandle& GetHandle() const noexcept { return page; }
    PDF::Document& GetPDFDocument() const noexcept { return *pdfDocument; }

private:
    double SpaceScale() const;
    template <class To>
    Bast::SimpleMatrix<Varn::UserSpace, To> MatrixFor(Rotation r) const;

    PDF::Document* pdfDocument;
    std::shared_ptr<Varn::DAL::Core> core;
    PageHandle page;
    Bast::Rect<Varn::UserSpace> box{0, 0, 0, 0};
    double userUnit = 1.0;
};

}  // namespace Corvane::Morx::PDF
