#pragma once
// A new image XObject of a document (Document::AddImage), tied to the
// document's core so that the document stays open while it is held. The
// image is an object of the document; placing it on a page is the caller's.

#include <memory>

#include "varn/adp/Image.h"

namespace Corvane::Varn::DAL {

class Core;

using ImageHandle = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Image>;

class Image {
public:
    // ERR_WRONG_PARAM without core, then without image.
    Image(std::shared_ptr<Core> core, ImageHandle image);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const ImageHandle& GetImage() const noexcept { return image; }
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }

private:
    std::shared_ptr<Core> core;
    ImageHandle image;
};

}  // namespace Corvane::Varn::DAL
