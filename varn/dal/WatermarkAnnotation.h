#pragma once
// Watermark annotations: a block of text or an image over the page, turned
// by any angle and faded. The content is drawn upright in its form's own
// space (BBox); the turn lives only in the form's Matrix, and Rotate holds
// it counter-clockwise for other readers.

#include <memory>
#include <string>

#include "varn/dal/Annotation.h"
#include "varn/dal/RotationAngle.h"
#include "varn/dal/StampAnnotation.h"

namespace Corvane::Varn::DAL {

class Font;
class Image;

class Watermark final : public Annotation {
public:
    // ERR_WRONG_PARAM (subtype as data) over another subtype.
    Watermark(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // An image watermark of size width × height. ERR_WRONG_PARAM without an
    // image or for a size not above 0, ERR_OBJECT_NOT_FOUND for an image
    // without its XObject; checked before the dictionary is filled.
    Watermark(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
              const std::shared_ptr<Image>& image, double width, double height, const RotationAngle& angle,
              const std::wstring& name);
    // A text watermark, lines split at line feeds. ERR_WRONG_PARAM for an
    // empty text or one of line feeds only, no font, a size or line spacing
    // not above 0 or not finite, no colour or an alignment outside 0..2;
    // ERR_CANNOT_MAP_CHARACTER for a character the font cannot encode;
    // checked before the dictionary is filled.
    Watermark(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
              const std::wstring& text, const std::shared_ptr<Font>& font, double fontSize, const ColorRGB& color,
              std::int32_t alignment, double lineSpacing, const RotationAngle& angle, const std::wstring& name);

    // Also rescales FixedPrint's translations; a previous Rect without area
    // leaves FixedPrint alone.
    void SetRect(const AnnotRect& rect) override;
    AnnotRect GetRectC() const;
    // The identity without a leading appearance or for one mapped onto
    // nothing.
    AnnotMatrix GetTransMtxF() const;
    RotationAngle GetRotation() const;
    // A drawing of no area, or none, is not turned.
    void SetRotation(const RotationAngle& angle);
    // ERR_PDF_STRUCTURE without a leading appearance.
    double GetOpacity() const;
    void SetOpacity(double opacity);

    FormHandle CreateAppStm(const std::shared_ptr<Image>& image, double width, double height,
                            const RotationAngle& angle, double opacity) const;
    FormHandle CreateAppStm(const std::wstring& text, const std::shared_ptr<Font>& font, double fontSize,
                            const ColorRGB& color, std::int32_t alignment, double lineSpacing,
                            const RotationAngle& angle, double opacity) const;
    static bool UpdateAppStm(FormHandle& form, const RotationAngle& angle);
    bool UpdateAppStm(FormHandle& form, double opacity) const;

private:
    void RequireWatermark(const char* fn) const;
    FormHandle LeadingForm() const;
};

}  // namespace Corvane::Varn::DAL
