#pragma once
// A token over one operator that paints an image: a Do of an image XObject
// or an inline image. Its own space is the unit square, which the CTM maps
// onto the page. It answers whether a point lies on the image, paints the
// image alone onto a raster and deletes it from the content; placement
// comes from the token base.

#include "varn/dal/Token.h"

namespace Corvane::Varn::DAL {

class ContentEditor;

class ImageToken final : public Token {
public:
    // The point (user space) lies on the image, its edges included. A
    // singular placement raises Bast::operationNotAvailable.
    bool IsInside(const UserPoint& p) const override;
    // The unit square.
    OwnRect GetBoundingRectO() const override;
    // The image alone, placed as on the page, onto the target; the content
    // does not change.
    void Render(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t colourKind,
                const std::vector<double>& background, bool flag, std::int64_t stride, const PageRect& pageBox,
                PageRotation rotation) const override;
    // Deletes the image's operator (undo brings it back); the token is then null.
    void Delete() override;

private:
    friend class ContentEditor;
    friend struct TokenTestAccess;
    // The operator at position must be a Do or an inline image (else
    // ERR_WRONG_PARAM, its type code as data), after the token's checks.
    ImageToken(std::shared_ptr<Core> core, std::shared_ptr<Content> content, const Position& position);
};

}  // namespace Corvane::Varn::DAL
