#pragma once
// An image added to a document (PdfDocument::AddImage), ready to be placed
// by a watermark or a signature's appearance.

#include <memory>

namespace Corvane::Varn::DAL {
class Image;
}

namespace Corvane::Qira {

class PdfImage {
public:
    explicit PdfImage(std::shared_ptr<Varn::DAL::Image> image_) : image(std::move(image_)) {}
    const std::shared_ptr<Varn::DAL::Image>& GetNativeImage() const { return image; }

private:
    std::shared_ptr<Varn::DAL::Image> image;
};

using PdfImagePtr = std::shared_ptr<PdfImage>;

}  // namespace Corvane::Qira
