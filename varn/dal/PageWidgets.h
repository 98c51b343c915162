#pragma once
// The widgets of a page that no field of the form lists, drawn as other
// readers draw them: every widget of a document without an interactive
// form, a widget that no field of the Fields tree reaches, and one with no
// field type anywhere (the form lists it, but no field object shows it). Such a widget has no field object for a view to
// show, so the page's own picture carries it: as the field it is itself
// where it has a field type (its stored stream, else the look built from
// its value), else its normal appearance stream by AS.

#include <cstdint>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

// The widget dictionaries of the page's Annots that EnumTerminalFormFields
// pairs with no field, or with one whose type gives no field kind, each
// once, in Annots order (out is cleared first).
void GetUnlistedWidgets(const Page& page, std::vector<FieldHandle>& out);

// Page user space to the pixels of a raster of width x height that shows the
// rectangle shown of user space turned by rotation (x right, y down), and
// back: the mapping that annotations drawn over a page's raster share.
class PageRasterMap {
public:
    PageRasterMap(const PageRect& shown, PageRotation rotation, std::uint32_t width, std::uint32_t height);
    // False when the rectangle shown has no area (nothing maps).
    bool Usable() const noexcept { return usable; }
    // The rotation as 0, 90, 180 or 270.
    int Turn() const noexcept { return turn; }
    void ToPixel(double x, double y, double& px, double& py) const noexcept;
    std::pair<double, double> ToUser(double px, double py) const noexcept;

private:
    PageRect box;
    int turn = 0;
    double sx = 0, sy = 0;
    bool usable = false;
};

// Draws each unlisted widget that is shown over a raster of the page (no
// alpha; pixelKind 1, 3 or 6 as for Page::Render; a negative stride for rows
// from the top, as the renderer takes it) that shows the rectangle shown of
// user space turned by rotation, as render --annots does: none that is
// Hidden; in print only those with the Print flag, otherwise none with
// NoView. A widget that cannot be drawn is left out (its error added to
// problems when given); the count drawn is returned.
std::size_t DrawUnlistedWidgets(const Page& page, unsigned char* buffer, std::uint32_t width, std::uint32_t height,
                                std::int32_t pixelKind, std::int64_t stride, const PageRect& shown,
                                PageRotation rotation, bool print, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::DAL
