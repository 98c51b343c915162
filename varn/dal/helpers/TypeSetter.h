#pragma once
// The type setter: lays a piece of text out inside a box with one font and
// writes it as text operators for an appearance stream. The form fields'
// appearance builders use it (text fields, list and combo boxes, push-button
// captions); it knows nothing of fields itself.
//
// The caller fills an Options record, builds the type setter from it (which
// checks the options and does the whole layout once) and then asks for the
// operators and, where needed, one box per laid-out line. Every coordinate
// it gives is measured from the box's lower-left corner: only the box's
// width and height enter a result, never its position.
//
// Text is encoded through the font: each character becomes the character
// code the font itself gives it (BasicFont::EncodeString) and is measured by
// that code's width, so the bytes of a shown string are the codes the font
// expects, whatever its encoding. With fallback fonts given, a character the
// font cannot encode, and every character of a script whose letters join or
// reorder, is set in the installed font the fallback finds for it (shaped
// there, a word at a time for such scripts) and shown in that font's
// resource (Tf switches inside the line); the paragraphs' bidirectional
// levels then order each line visually (right-to-left runs reversed,
// brackets in them mirrored). A character neither font can show is shown as
// the font's "?" (nothing when the font has no "?"); a tab the font cannot
// encode is set as a space, an unencodable control character (a carriage
// return among them) is left out.
//
// Lines are broken at spaces, tabs and line feeds; a word wider than its
// column is broken between characters. With the multi-line flag set the
// lines wrap and fill the columns one after another, and text that finds no
// room in the last column is dropped; with it clear every line feed starts
// a new line of the first column and nothing is dropped.
//
// All numbers of the options must be finite and within maxCoordinate of
// zero, so that every position the layout computes stays finite however
// long the text; a code's width is taken within 0 to maxCodeWidth. Columns
// exist only once text reaches them, so a huge column count costs nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bast/Geometry.h"

namespace Corvane::Varn::ADP::Content {
class Operators;
}

namespace Corvane::Varn::DAL::Helpers {

class BasicFont;
class FallbackFonts;

class TypeSetter {
public:
    using Box = Bast::Rect<ContentSpace>;

    enum HorizontalAlignment : std::int32_t { alignLeft = 0, alignCenter = 1, alignRight = 2 };
    enum VerticalAlignment : std::int32_t { alignTop = 0, alignMiddle = 1, alignBottom = 2 };

    // The largest magnitude of a box coordinate, an inset, the column gap or
    // the font size (far beyond any page).
    static constexpr double maxCoordinate = 1e9;
    // The largest advance of one character code, in text-space units per
    // unit of font size; a larger one counts as this, a negative or
    // non-finite one as 0.
    static constexpr double maxCodeWidth = 1000;
    // The line pitch as a multiple of the font size.
    static constexpr double linePitch = 1.2;

    // Added edge by edge to the box to give the inner rectangle: the left and
    // bottom insets are normally positive, the right and top ones zero or
    // negative.
    struct Insets {
        double left = 0, bottom = 0, right = 0, top = 0;
        bool operator==(const Insets&) const = default;
    };

    // A plain value record; every setter returns the record itself.
    class Options {
    public:
        Options();

        Options& SetBox(const Box& value);
        Options& SetInsets(const Insets& value);
        Options& SetFont(std::shared_ptr<BasicFont> value);
        Options& SetFontName(std::string value);
        Options& SetFontSize(double value);
        Options& SetColor(std::vector<double> value);
        Options& SetText(std::wstring value);
        // The fonts for what the font cannot show (null: none, "?" instead).
        Options& SetFallback(std::shared_ptr<FallbackFonts> value);
        // 0, 1 or 2; any other value leaves the setting as it is.
        Options& SetHorizontalAlignment(std::int32_t value);
        Options& SetVerticalAlignment(std::int32_t value);
        // Only while the column count is 1; otherwise the flag stays.
        Options& SetMultiline(bool value);

        std::int32_t GetHorizontalAlignment() const noexcept;
        std::int32_t GetVerticalAlignment() const noexcept;
        bool GetMultiline() const noexcept;

        // ERR_WRONG_PARAM on the first rule broken: the box (not finite,
        // beyond maxCoordinate, or without width or height); the left and
        // right insets (the same, a negative left or positive right inset,
        // or insets that leave no width; data: left, right, box width); the
        // bottom and top insets (not finite or beyond maxCoordinate; data:
        // bottom, top); a column count of 0; the column gap (the same, or
        // not less than the inner width over the column count); no font;
        // the font size (not finite, not above 0 or beyond maxCoordinate;
        // data: the size); an alignment outside 0 to 2; several columns
        // without the multi-line flag (data: count, flag 0 or 1).
        void CheckArguments() const;

        Box box{0, 0, 100, 100};
        Insets insets;
        std::uint32_t columnCount = 1;  // columns of equal width
        double columnGap = 0;           // between neighbouring columns
        std::shared_ptr<BasicFont> font;
        std::string fontName;  // the font's resource name, for Tf
        double fontSize = 8.0;
        std::vector<double> color{0, 0, 0};  // 1 (gray), 3 (RGB) or 4 (CMYK) components
        std::wstring text;
        std::shared_ptr<FallbackFonts> fallback;

    private:
        // Bits 0-1 the horizontal alignment, 2-3 the vertical one, 4 the
        // multi-line flag.
        std::uint8_t flags;
    };

    // A run of a line in one font and one bidirectional level: codes, TJ
    // adjustments before the code at each byte offset (thousandths of the
    // font size) and the width in points. font is -1 for the options' font,
    // else the fallback's face.
    struct Piece {
        std::int32_t font = -1;
        std::uint8_t level = 0;
        std::string codes;
        std::vector<std::pair<std::size_t, double>> adjustments;
        double width = 0;
        // Where the glyphs do not each show their own text (clusters of
        // several glyphs): the text, written as the piece's actual text.
        std::u32string actualText;
    };
    // One laid-out line: the character codes of all its pieces in logical
    // order, the width in points and the pieces.
    struct Line {
        std::string text;
        double width = 0;
        std::vector<Piece> pieces;
    };
    struct Column {
        double left = 0, right = 0;
        std::vector<Line> lines;  // top to bottom
    };

    // Copies the options, checks them (CheckArguments' errors) and lays the
    // text out.
    explicit TypeSetter(const Options& options);

    // One box per line, columns in order and lines top to bottom: from the
    // column's left to its right and from the baseline up by the font size.
    std::vector<Box> GetLineBoxes() const;
    // Appends BMC /Tx, BT, Tf, the fill colour (g, rg or k), TL, a Tm and a
    // TJ per line (one per piece, in visual order, each piece in another font
    // after its Tf), ET and EMC. ERR_WRONG_PARAM, after the operators before
    // it were appended, for a colour of another number of components (data:
    // the count) or with a component that is not finite (data: its index).
    void GenerateOps(ADP::Content::Operators& ops) const;

    // The pieces of one line in visual order, each after a Tf when its font
    // is not font (a piece with actual text inside a Span marked with it) (-1 the options' font, else a fallback face), which then
    // becomes the last piece's; no positioning.
    void AppendLineOps(ADP::Content::Operators& ops, const Line& line, std::int32_t& font) const;
    // The characters neither the font nor a fallback font could show (each
    // once, in the order met).
    const std::u32string& Unshown() const noexcept { return unshown; }

    // The columns that text reached, in order.
    const std::vector<Column>& Columns() const noexcept { return columns; }
    // The baseline of a column's line (index from the top).
    double Baseline(const Column& column, std::size_t line) const;
    const Options& GetOptions() const noexcept { return options; }

private:
    void Layout();

    Options options;
    double columnWidth = 0;
    double innerHeight = 0;
    std::vector<Column> columns;
    std::u32string unshown;
};

}  // namespace Corvane::Varn::DAL::Helpers
