#pragma once
// The document conversion: pages become exact-layout RTF (the clipboard's
// rich text), flowing RTF, an ODF text package or a word-processing
// package (WordprocessingML: each page a section, the writers' paragraphs,
// tables and column sections as in exact RTF). The whole conversion runs
// in the constructor; the object is destroyed right after.
//
// Layout operations the writers call, by the names of the layout analysis:
//   building the output chain       Tokenizer::PrepareWordProcessingLayout
//   (BuildOutputChain)
//   marking the selected items      Tokenizer::SelectTokensInAreas
//   (MarkSelectedTokens)
//   the table pass (RunTablePass)   Tokenizer::DetectRuledTables, then
//                                   Tokenizer::RunLayoutPasses
//   the item's paragraph group      Token::groupId, set by the driver: the
//                                   run of items of one table index
// Token fields by their roles: inOutput `use`, left/right `x1`/`x2`,
// top/bottom min/max of `y1`/`y2`, line number `row`, grid column `column`,
// region index `colParRegion`, extended right `rightEdge`, flowing-line
// flag (lineFlag) `paragraph`.
//
// The options the document writers read, by the names of the writers, and
// the fields of the options record that hold them:
//   DetectLandscape          UseLandscapeForWidePages
//   DetectTables             DetectRuledTables
//   TablePassFlag            WriterFlagR (handed to the table pass)
//   MarginMode               MarginsMode
//   AssumeHeaderFooterZones  AlwaysUseHeaderFooterBands
//   FitLimitPercent          MaxCharScale
//   FontSizeDelta            FontSizeRoundingBias
//   DetectHeader, DetectFooter  WriteHeader, WriteFooter
//   HeaderFooterOnFirstPage  HeaderFooterOnSinglePage
//   ShapesInFlow             WriterFlagP
//   PlainLayout              WriterFlagB
//
// The item loop sends ruled-table items to MSWordTable, items of flowing
// lines to WriteFlowingParagraph and the other text to WritePositionedText
// (flowing RTF: WriteRTFGridRows). A table wider than a row can hold is
// written as positioned text with a warning. In RTF the page's pictures
// become picture shapes and, in exact RTF, its rotated text becomes text
// shapes (text boxes at 90 degrees), placed on the page.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morx/AsyncDraw.h"
#include "morx/Document.h"
#include "morx/PageStatistics.h"
#include "morx/Shapes.h"
#include "morx/layout/TextUtil.h"
#include "morx/writers/ImageConversion.h"
#include "morx/writers/OutputFiles.h"

namespace Corvane::Morx {

struct FilledBox;
class TableRuleGrid;
class WordMLShapes;
class Draw;
class FontTracker;
class FontTrackers;
class Options;
class ProgressMonitor;
class ProgressReporter;
class Token;
class TextToken;
class Tokenizer;
template <class T, int Dimensions>
class Buffer;

// Markup built as text: appends, reads back and rewrites its tail. Numbers
// are written the same whatever the process locale.
class TextOut {
public:
    TextOut& operator<<(std::string_view s)
    {
        text.append(s);
        return *this;
    }
    TextOut& operator<<(char c)
    {
        text.push_back(c);
        return *this;
    }
    TextOut& operator<<(int v);
    TextOut& operator<<(unsigned v);
    TextOut& operator<<(long long v);
    // Shortest form with six significant digits, as a stream writes it.
    TextOut& operator<<(double v);
    long long Position() const { return static_cast<long long>(text.size()); }
    bool EndsWith(std::string_view s) const
    {
        return text.size() >= s.size() && std::string_view(text).substr(text.size() - s.size()) == s;
    }
    bool Empty() const { return text.empty(); }
    // Moves the end back by n characters (not before the start).
    void SeekBack(std::size_t n) { text.resize(text.size() - std::min(n, text.size())); }
    void InsertAt(long long position, std::string_view s);
    std::string text;
};

// A number in fixed notation with the given decimals ("72.00").
std::string Fixed(double value, int decimals);

// n spaces, as markup indentation; nothing for 0.
inline void WriteSpaces(TextOut& out, unsigned n) { out.text.append(n, ' '); }

// drawingExchange: one drawing-exchange file per page (DrawingExchange.h);
// wordprocessingML: a word-processing package (.docx, WordML.h);
// presentationML: a presentation package, one slide per page
// (PresentationML.cpp).
enum class DocumentOutputKind { exactRtf, flowingRtf, odfText, drawingExchange, wordprocessingML, presentationML };

// A page's trouble that did not stop the conversion.
struct ConversionWarning {
    int page{0};  // 1-based position in the page list
    std::wstring text;
};

// The font table, colour table and the open document group. Font names are
// escaped: "\\", "{" and "}" get a backslash, ";" and controls are dropped,
// other characters beyond ASCII become "\\uN?".
void WriteRTFHeader(std::ostream& out, bool whiteToBlack, std::shared_ptr<FontTrackers> fonts);
std::string EscapeRTFFontName(const std::wstring& name);
// A registered font as word processors look fonts up, by family: a name
// that ends with the style words "Bold" or "Italic" ("Arial Bold Italic")
// gives the family without them ("Arial") and the styles they name. Other
// names are the family as they stand.
struct FontFace {
    std::wstring family;
    bool bold{false};
    bool italic{false};
};
FontFace FontFaceOf(const std::wstring& name);

// A text token's extended right: its right, moved over a dot leader that
// follows it on its line (the layout keeps the leader's end apart from the
// token's own edges), or over a wider right edge.
double ExtendedRight(const Token* t);
// Code points as UTF-8 for XML text and attribute values: lone surrogates
// become U+FFFD, characters XML 1.0 cannot hold (controls other than tab,
// LF and CR, U+FFFE, U+FFFF) are dropped. Not escaped.
std::string XMLCharacters(const std::wstring& text);

// Character fitting: the "\\charscalex" percentage and the "\\expndtw"
// spacing (twips) that make a run as wide as it was on the page.
int GetRTFCharScale(double scale, int halfPoints, int count, bool isNumber, int maxScale, double width, double k);
double GetRTFCharExpansion(double scale, int halfPoints, int count, int maxScale, double width, double k);

// Bytes as hexadecimal text, two lower-case digits a byte, nothing between
// them. wrongFormat for a buffer without data (nothing is written).
void HexadecimalEncoding(const Buffer<unsigned char, 1>& buffer, TextOut& out);

// The section break after a page whose last text leaves gap points to its
// bottom: a short gap gets an exact line height that keeps the break on the
// page.
std::string RTFPageBreak(int gap);

// Header and footer lines of two pages: 0 the same text, 1 the same but for
// its numbers (a running page number), 2 different.
int CompareHeaderFooterText(const std::wstring& a, const std::wstring& b);

// Whether the integer rectangle covers the box within a tolerance of
// max(minTolerance, min(3, 20 % of the box's height)).
bool RectCoversBox(double bottom, double left, double top, double right, double minTolerance, const FilledBox& rect);

// The records of the objects to write as shapes, in drawing order: the
// strokes and fills the tables draw already (rules, may be null) and
// polygons of fewer than three corners are left out.
ShapeRecords WithoutTableRules(const ShapeRecords& records, const TableRuleGrid* rules);

class PDF2Document {
public:
    // pages must not be empty (operationNotAvailable). An empty outputPath
    // gives the RTF in outputText; otherwise the RTF file or the package is
    // written there (an existing file is refused unless replaceExisting).
    // Warnings, when asked for, name the page they concern.
    PDF2Document(const DocumentInformation& documentInfo, const std::vector<PageSelection>& pages,
                 const Options& options, const std::wstring& outputPath, std::string& outputText,
                 std::vector<std::wstring>& tempFiles, ProgressMonitor* monitor,
                 DocumentOutputKind kind = DocumentOutputKind::exactRtf, bool replaceExisting = false,
                 std::vector<ConversionWarning>* warnings = nullptr);
    ~PDF2Document();
    PDF2Document(const PDF2Document&) = delete;
    PDF2Document& operator=(const PDF2Document&) = delete;

    // The writers' shared state. Public for the writers' tests.
    struct TextStyle {
        std::wstring name{L"Times New Roman"};
        std::wstring altName{L"Times New Roman"};
        double size{10.0};
        double odfLeftIndent{0.0};
        int charScale{100};
        double letterSpacing{0.0};
        std::uint32_t colour{0xff000000u};
        bool italic{false};
        bool bold{false};
        std::uint8_t decorations{0};  // the font's underline and strike-through style bits
    };

    // An object for the writers alone, without the conversion (tests).
    PDF2Document(const Options& options, std::shared_ptr<FontTrackers> fonts, DocumentOutputKind kind);
    // The object keeps a reference to its options: never to a temporary.
    PDF2Document(const Options&& options, std::shared_ptr<FontTrackers> fonts, DocumentOutputKind kind) = delete;

    // --- character writers
    void WriteTokenText(Token* token, bool asGroup, bool keepTrailingHyphen, int unused, bool forceFirstSwitch);
    // The first n characters of a token drawn left to right put into
    // reading order for the paragraph's direction (paragraphDirection);
    // each character keeps its font, its raised or lowered range and its
    // link, which move with it.
    void ReorderTokenText(TextToken& token, int n);
    // The first n characters of a token in reading order: a combining mark
    // drawn in another font than its letter (the character before it that
    // is no mark; a leading mark's, the one after) takes the letter's font
    // unless that font has no glyph for it, so that the mark stays in its
    // letters' run (a run of its own breaks the joining of an Arabic word).
    void KeepMarksWithLetters(TextToken& token, int n);
    bool SetRTFCharFormat(int fontId, int verticalPosition);
    // FontFaceOf(name), worked out once for each font name the runs use.
    const FontFace& FaceOf(const std::wstring& name);
    double EstimateTokenWidth(Token* token);
    void WriteTab(long long& paragraphMark, int tabPosition, bool leader, long long* followingMark);
    void InsertRTFSpaceAfter(long long& paragraphMark, long long& followingMark, int spaceAfter);
    // Ends an open hyperlink field (its result and the field groups).
    void CloseRTFLinkField(TextOut& out);
    void InsertRTFLineBreak(long long position);
    bool WriteRTFSectionBreak(const Token* item);
    // --- shapes (boxes in twips). Rotated text as a text-effect shape: an
    // RTF shape in the body, or with vml a VML text path in the drawings
    // waiting for the next WordprocessingML paragraph; nothing for a token
    // without characters.
    void WriteRotatedTextShape(int left, int top, int right, int bottom, int shapeId, Token* token, bool vml);
    // A text box holding the token's characters fitted to scale percent.
    void WriteRTFTextBoxShape(int left, int top, int right, int bottom, int shapeId, int lineSpacing, Token* token,
                              double scale, bool behindText);
    // A JPEG picture frame on the page (or by the paragraph); a picture
    // without data writes nothing. belowText: a picture of the body, which
    // the text in front of it must not be hidden by (readers that go by
    // the shape's own flag rather than fBehindDocument draw it over the
    // text otherwise).
    void WriteRTFPictureShape(const Buffer<unsigned char, 1>& picture, int left, int top, int right, int bottom,
                              int zord, bool byParagraph, bool belowText = false);
    // Rotated text items as shapes where they stood (exact RTF).
    void WriteRotatedText(const std::vector<Token*>& items);
    // ODF and presentation: a turned item as a text frame where it stood
    // (into odfPictureFrames, or a box of the slide turned with it).
    void WriteTurnedTextFrame(Token* token, double scale);
    // The page's picture items as picture shapes where they stood; a
    // picture that cannot be made is left out with a warning.
    // What the page's picture writes share: the warning for pictures
    // without data, the clip sets' first records and the pictures the item
    // loop has written already.
    struct PagePictures {
        bool missingWarned = false;
        std::vector<ClipPointIterator> clipSets;
        std::set<const Token*> written;
    };
    // The page's picture items not written yet (all outside the header
    // and footer bands).
    void WritePictureItems(Token* firstItem, PagePictures& state);
    void WritePictureItems(Token* firstItem)
    {
        PagePictures state;
        WritePictureItems(firstItem, state);
    }
    // inLoop: met in the item loop, where InlinePictures (exact layout)
    // puts the picture by the paragraph written before it.
    void WritePicture(Token* item, PagePictures& state, bool inLoop = false);
    // A picture item met in the item loop: the shapes below it, then the
    // picture.
    void WriteLoopPicture(Token* item, bool zonedHeaderFooter, PagePictures& state);
    // A picture item's JPEG; empty, with a warning, when it cannot be made
    // (missingWarned: the warning for pictures without data was given).
    Buffer<unsigned char, 1> PictureJPEG(Token* item, bool& missingWarned);
    // The header and footer zones of the page (whole points).
    // Pictures, and drawing shapes, anchored to the paragraph they follow:
    // by their own switch (InlinePictures, WriterFlagP) or, for both, by
    // AnchorImagesToParagraphs.
    bool PicturesByParagraph() const;
    bool ShapesByParagraph() const;
    // The page's pictures are left out (NoPictures, PlainLayout); its text
    // and, when asked for, its shapes stay.
    bool PicturesLeftOut() const { return options.NoPictures || options.WriterFlagB; }
    // The header and footer bands' extents (whole points): the band's
    // height and the header line spacing, 0 when the band is not detected.
    int GetHeaderExtent() const;
    int GetFooterExtent() const;
    bool IsInHeaderZone(int y) const;
    bool IsInFooterZone(int y) const;
    // Marks the picture items whose top lies in the header zone (1) or whose
    // bottom lies in the footer zone (2); the band writers write them, the
    // page's picture writer leaves them.
    void MarkBandPictures(Token* firstItem);
    // The JPEGs and boxes (page points) of the page's band pictures.
    struct BandPicture {
        Buffer<unsigned char, 1> jpeg;
        double left, top, right, bottom;
        int z;
        const Token* item = nullptr;  // the picture item it was made from
    };
    std::vector<BandPicture> BandPictures(Token* firstItem, int band);
    // A band's pictures: asWordML, each as a media part related in
    // bandRelationships (the part started at a counter of 0) and a picture
    // run into wmlStream, placed on the page; otherwise as RTF shapes into
    // the body.
    void WriteBandPictures(std::span<const BandPicture> pictures, bool asWordML, TextOut& wmlStream,
                           TextOut& bandRelationships, int& bandRelationshipCount);
    // ODF: a JPEG as the next picture of the package and its frame (page
    // points) into odfPictureFrames, for the page's first paragraph.
    void WriteODFPictureFrame(const Buffer<unsigned char, 1>& jpeg, double left, double top, double right,
                              double bottom, int z);
    // Puts odfPictureFrames into the page's first paragraph, which starts
    // at or after pageStart in odfBody (one is made when the page has none).
    void PlaceODFPictureFrames(long long pageStart);
    int pictureSerial{0};
    int odfPictureCount{0};
    std::string odfPictureFrames;
    // Presentation: a JPEG as the next media part, related from the slide,
    // and its picture (page points) among the slide's pictures.
    void WritePPTPicture(const Buffer<unsigned char, 1>& jpeg, double left, double top, double right, double bottom);
    // The slide's pictures (drawn before its text boxes) and relationships.
    std::string pptSlidePictures, pptSlideRelationships;
    int pptSlideRelationshipCount{1};
    // --- block writer. publicationMode 2 and presentationMode 2 put each
    // item into a text frame of the automation objects (pubData, pptData);
    // presentationMode 1 writes each item as a text box of the slide.
    Token* WritePositionedText(Token* first, bool framePerToken, int publicationMode = 0, int presentationMode = 0,
                               bool wordML = false);
    // --- structure writers. format 0 is the document's own format (RTF or
    // ODF); other formats are not available here (operationNotAvailable).
    // The ruled table of first's ruledTableIndex, all its items; returns
    // first, or first's predecessor when the table cannot be written.
    Token* MSWordTable(Token* first, int format);
    // Whether the ruled table's rows fit a word processor's row (63 cells).
    bool TableFitsRows(int tableIndex) const;
    // Mark the paths the page's valid ruled tables draw, in the page
    // content's suppressed-path list (newest first). Rule lines: a ruling
    // line lying on a table's horizontal border suppresses its path, or only
    // the piece at its y when another horizontal line of the path lies on
    // none of the table's borders; a vertical one on a vertical border
    // suppresses its path (once per border it lies on). Cell rectangles: a
    // filled box (not marked -2) inside a table's grid within 2 points that
    // spans whole cells gets the table's index as its mark and suppresses
    // its path. Lines and boxes without a path are not listed.
    void CollectTableRuleLines();
    void CollectTableCellRectangles();
    // The paths the page's ruled tables draw themselves: their ruling lines,
    // and with TablePostPass their cells' shading rectangles.
    void MarkTablePaths();
    // The text of one table cell, line by line at its height in the cell;
    // false when no item had text.
    bool WriteCellText(const std::vector<Token*>& items, double cellLeft, double cellRight, double rowTop);
    // Flowing RTF: the run of items of the current group as automatic-width
    // rows; returns the last item written.
    Token* WriteRTFGridRows(Token* first);
    // The word-processing page's first paragraph: one empty line of
    // 12-point type holding the drawings waiting for a paragraph; the
    // page's 200 twips of start become its 240.
    void WriteWMLPageLine();
    // One paragraph block of flowing lines from first; returns the last
    // item written (null when the chain ended).
    Token* WriteFlowingParagraph(Token* first, bool backgroundPicture, bool skipPageLayout, int publicationMode,
                                 int presentationMode, int format);
    bool IsListMarkerToken(const Token* token) const;
    // The measured block of flowing lines that starts at a token: where it
    // ends, its extent, its lines' alignment and pitch, the widths it
    // takes as a frame and in the flow.
    struct FlowBlock {
        Token* last{nullptr};
        int tokenCount{0}, lineCount{0};
        double sumHalfPoints{0};
        int avgHalfPoints{0}, maxHalfPoints{0};
        double blockLeft{-1}, blockRight{0}, maxBaseline{0};
        bool aligned{true}, justify{true}, bigGap{false}, underscoreSeen{false};
        int urlLine{-1};
        double minWidthPct{0};
        double ruleGap{-1};
        int frameWidth{0}, flowWidth{0}, blockWidthPt{0};
        // The room the flow width leaves at the right edge (points).
        double room{0};
        bool stretched{false};
        // The sum of the widths of the block's last line's tokens (twips,
        // each at least 1) and the largest right edge a line reaches
        // (leaders included).
        int lineTokenWidth{0};
        double maxEffRight{-1};
        // The largest bottom of the block's tokens, and the token the
        // measurement stopped at (none at the chain's end).
        double maxBottom{0};
        Token* nextToken{nullptr};
    };
    // Measures the block from first (first must belong to it); sets the
    // paragraph-end flag of the token before the one that ended it, and may
    // move tokens beyond the page's right edge back onto it.
    FlowBlock MeasureFlowingBlock(Token* first, bool modesZero);
    // The right indent (twips) of a block of several lines: the room from
    // its left edge to the right edge of the flow less its flow width,
    // reduced by avgHalfPoints × 8 (× 3 with a vertical rule within 10
    // points right of the block, or when narrow) when it exceeds that.
    static int FlowRightIndent(int roomTwips, int flowWidth, int avgHalfPoints, double ruleGap, bool narrow = false);
    // Whether the options ask for paragraphs to reflow (ReflowMode not 0):
    // narrower slack at paragraph ends and line ends.
    bool IsReflowMode() const { return options.ReflowMode != 0; }
    // A measured block written as a frame at its left edge and its group's
    // top (points from the page's top), as wide as its frame width and 100
    // twips of room, holding the block's first token alone. Returns first.
    Token* WriteFlowingFrame(Token* first, const FlowBlock& block, double groupTop, bool wml);
    // The ODF form of both: first's text in a frame anchored in the paragraph
    // just written (or one of its own), at left points and topTwips below the
    // section's top, widthTwips wide.
    void WriteODFTokenFrame(Token* first, double left, int topTwips, int widthTwips, int avgHalfPoints);
    // A multi-column region from its first item: a section with its
    // columns, each column's paragraphs through the flowing writer; a
    // region left with one column is written as flowing paragraphs.
    // Returns the region's last item. Every block keeps its page layout:
    // skipPageLayout other than 0 is refused (operationNotAvailable), as
    // are the publication modes and presentation mode 2.
    Token* WriteColumnRegionBlock(Token* first, int skipPageLayout, int publicationMode, int presentationMode,
                                  int wordML);
    // Column geometry of the multi-column region `region` (the tokens'
    // region number), column index `column` from 0, in twips: the space
    // right of the column (20, 40, 60, 110 or 160 by its gap to the next
    // column or the right margin), and the width a section gives it (the
    // first column from the left margin; the last never below 100). They
    // raise wrongParam for a region or column outside the page's.
    int CalcColumnSpace(int column, int region) const;
    // A column section's margins in RTF: the page's, when the page keeps
    // margins of its own (margin mode 0, exact layout); else nothing.
    void WriteRTFSectionMargins();
    // Rewrites the margins of a region's first ODF paragraph style (at
    // odfMarginPatchPos) as the given space before and after (twips);
    // false when nothing was rewritten.
    bool PatchODFColumnMargin(int spaceBefore, int spaceAfter);
    // The room left after a region's first ODF margins for that change.
    static constexpr std::size_t kODFMarginRoom = 38;
    void CalcColumnWidthAndSpace(int column, int region, int& width, int& space) const;
    // A region's columns as its section lists them, in reading order: left
    // to right, or from the right one for a right-to-left region (whose
    // section says so); each with its index from 0, its width and the
    // space after it in that order (CalcColumnWidthAndSpace; a right-to-left
    // column's space is the gap on its left). Empty for a region of fewer
    // than two columns.
    struct SectionColumnMeasure {
        int column{0}, width{0}, space{0};
    };
    std::vector<SectionColumnMeasure> SectionColumnMeasures(int region) const;
    bool SectionRightToLeft(int region) const;
    // The distance in points from x to the nearest vertical rule right of it
    // that reaches over the band between the vertical middles of b and a;
    // -1 when there is none.
    double FindNearestRuleRight(double x, const Token* a, const Token* b) const;
    // Marks where the paragraphs of one column (1-based) of a region end, by
    // indents, line widths, line pitch, font changes and leaders, on the
    // chain from first; the flowing writer then stops its blocks there.
    void MarkColumnParagraphEnds(Token* first, int column, int region);
    // Measures one paragraph block of the region's column being written,
    // from first: it ends at a jump in the line pitch or the type, after a
    // number or a short word alone on the first line, after a line much
    // shorter than the widest before it, at a list marker after a line that
    // stopped short of the right edge, at an indent, where the left edge
    // stops being even, and where the right edge spreads; the token before
    // the end gets its paragraph-end flag. maxHalfPoints is the block's
    // line size in half-points.
    FlowBlock MeasureColumnBlock(Token* first, bool modesZero);
    // Whether a measured column block goes into a frame: its first token
    // lies in the page's bottom zone (or just above it once a frame was
    // written), and no token just before it on its line was written in the
    // flow.
    bool ColumnBlockInBottomZone(Token* first, const FlowBlock& block);
    // The frame of a column block at the bottom of the page, holding its
    // first token alone; returns first.
    Token* WriteColumnFrame(Token* first, const FlowBlock& block, bool wml);
    // A large initial letter of a column (one character above 30 points,
    // with the column's text beside it) as a text-box shape on its place
    // (RTF and WordprocessingML); returns first, or nullptr when the block
    // is no such letter.
    Token* WriteColumnInitialLetter(Token* first, const FlowBlock& block, bool wml, bool skipPageLayout);
    // A ruled table whose item a column region meets: written as a table
    // there (its items then leave the page's flow), or, when it cannot be,
    // its items become text of the column (always, with asTable false).
    void WriteTableInColumn(Token* item, bool wml, bool asTable);
    // The right end (twips) of a paragraph in column `column` (1-based) of
    // region `region`: the next column's position, or the page's right
    // margin for the last, less the column's space.
    int ColumnRightEdge(int column, int region) const;
    // The right indent (twips) of a column paragraph of several lines.
    static int ColumnRightIndent(int rightEdge, int blockWidth, int blockLeftTw, int avgHalfPoints);
    // The lines of one paragraph of a region's column in RTF, token by
    // token: the separators by the gaps, the line breaks the page shows,
    // raised and lowered tokens, and the character fitting. parPropsPos is
    // where the paragraph's tab stops and space after go. Returns the last
    // token written.
    Token* WriteColumnLines(Token* first, Token* last, const FlowBlock& block, int rightIndent, long long parPropsPos,
                            bool skipPageLayout);
    // Measures the paragraph group of item for its writer: the smallest
    // left and largest right of the group's items (groupLeft, groupRight).
    void PrepareItem(const Token* item);
    // The item loop of a page over the chain from firstItem (the page
    // content set with SetPageContent).
    void WritePageItems(Token* firstItem, bool zonedHeaderFooter = false);
    void SetPageContent(Tokenizer* content) { pageContent = content; }
    void SetWarnings(std::vector<ConversionWarning>* list) { warnings = list; }
    // --- running headers and footers. The samples are drawn by drawSample
    // when given (tests), else by the page's drawer; a sample that fails to
    // draw is left out with a warning.
    using SampleDrawer = std::function<std::shared_ptr<Tokenizer>(const std::shared_ptr<Page>&)>;
    void DetectHeaderFooter(const std::vector<PageSelection>& pages, ProgressMonitor* monitor,
                            const SampleDrawer& drawSample = {});
    void FindHeadFootTokMinPosY(bool isHeader, int start, int& pos, int& aux,
                                const std::vector<std::shared_ptr<Tokenizer>>& contents) const;
    void CalcHeaderOrFooter(bool isHeader, int start, int& pos, int aux,
                            const std::vector<std::shared_ptr<Tokenizer>>& contents);
    // The text items of the header (header true) or footer band from
    // firstToken on, each as a text box where it stands on the page: RTF
    // shapes into the RTF body, VML text boxes or ODF frames into stream. Returns
    // whether an item of the band was found.
    bool WriteBandTextBoxes(bool header, Token* firstToken, bool wordML, TextOut& stream);
    // ODF: one band text item in a frame (page points) into stream.
    void WriteODFBandTextFrame(Token* t, double left, double top, double right, double bottom, double fs,
                               TextOut& stream);
    // The page's header and footer: RTF groups, or the master page's parts.
    void WriteHeaderFooterGroups(Token* firstItem);
    double headerSize{36.0}, footerSize{36.0};
    std::vector<std::wstring> headerTexts, footerTexts;
    std::string odfPageHeader, odfPageFooter;
    // ODF: the band text frames' styles (for styles.xml), their text styles
    // by properties, and the frames written.
    std::string odfBandStyles;
    std::map<std::string, std::string> odfBandTextStyles;
    int odfBandTextCount{0};
    // Per page, the ODF master page's header and footer paragraphs.
    std::vector<std::string> odfHeaders, odfFooters;
    // --- ODF parts
    void WriteODFParagraphStyle(const std::string& attributes);
    void InsertOOStyleProperties(const std::string& attributes, bool mark);
    void InsertOOStyleProperties_Tab(double position, bool dotted);
    void WriteODFTextStyle();
    void WriteODFParagraph(const std::string& text);
    void AppendToODFParagraph(const std::string& text);
    // An ODF link to uri around the characters written until it is closed;
    // the characters after it go on in a span of the current style.
    void OpenODFLink(const std::wstring& uri);
    void CloseODFLink();
    void InsertOOCharTextSpan(const std::string& character);
    // A space at the end of the last paragraph, inside it, whatever the
    // character given (wrongFormat when the body does not end with one).
    void InsertOOCharText(const std::string& character);
    // The graphic style "gr1" of placed pictures, into the automatic styles
    // of the part being written: once per part that has pictures (a style
    // name may be declared once).
    void WriteODFGraphicStyle(TextOut& automaticStyles) const;
    void WriteODFStylesXML();
    void WriteODFContentXML();
    void WriteODFManifest();
    void WriteODFMimetype();
    void FitMarginsToContent(const Token* firstItem);

    // --- PresentationML (PresentationML.cpp): the token's runs, a text
    // box's head and a paragraph's tab list on the slide stream; a slide
    // part per page and the package's other parts at the end.
    void WritePPTTokenRuns(Token* token, bool tabFirst, double charScale);
    void InsertPPTTabList(long long mark, const std::vector<int>& positions);
    void WritePPTTextBoxStart(int x, int y, int width, int height);
    void WriteZipEntry(const std::string& name, const void* bytes, unsigned length);
    void WriteZipEntry(const std::string& name, const std::string& text);
    // One item as a text box of its own (step 14 of the block writer).
    void WriteItemBox(Token* item, int lineSpacing, double fit, int publicationMode, int presentationMode);
    // A block of flowing lines as one text box, a line break between lines.
    void WritePPTFlowingBlock(Token* first, Token* last, double blockLeft, int lineCount, int lineSpacing,
                              int spaceBefore);
    void WritePPTSlide();
    void WritePresentationParts();
    bool pptOutput{false};
    int shapeCounter{2};
    TextOut pptSlideBody;
    std::size_t slideCount{0};
    double slideWidth{612}, slideHeight{792};
    // --- automation (Automation.h): the publication and presentation
    // objects the writers' automation modes fill; empty unless a caller
    // sets them.
    struct MSPubData;
    struct MSPPTData;
    std::shared_ptr<MSPubData> pubData;
    std::shared_ptr<MSPPTData> pptData;

    TextOut& GetRTFBodyStream() { return rtfBody; }
    TextOut& GetODFBodyStream() { return odfBody; }
    // The ODF page layouts (one per page), the styles and the automatic
    // styles, which the styles and content parts take in.
    TextOut& GetODFPageLayoutStream() { return odfPageLayouts; }
    TextOut& GetODFStyleStream() { return odfStyles; }
    TextOut& GetODFAutomaticStyleStream() { return odfAutomaticStyles; }

    // --- WordprocessingML (WordML.cpp). Paragraphs are written closed;
    // runs join the last paragraph (AppendToWMLParagraph).
    TextOut& GetWMLBodyStream() { return wmlBody; }
    // The token's characters as runs, cut where the font, a raised or
    // lowered range or a web or mail link starts or ends; links of other
    // schemes stay plain text. spaceMode: 0 none, 1 a space after, -1 a
    // space before, 2 both. dropTrailingHyphen leaves out a final "-".
    void WriteMSWordTokenRuns(TextOut& out, Token* token, const std::string& pendingDrawings, int vOffset,
                              int spaceMode, bool columnBreak, int unused, bool skipLinkDetection, double charScale,
                              bool dropTrailingHyphen = false);
    void WriteMSWordSpacerParagraph(int leftIndent, int lineHeight, bool columnBreak);
    void WriteMSWordTabRun(Token* token);
    void InsertMSWordTabStop(Token* token, long long mark, int tabPosition, bool leader);
    // Inserts text before the closing tag of the body's last paragraph (a
    // new paragraph when the body does not end with one).
    void AppendToWMLParagraph(const std::string& text);
    // The token's runs into the last paragraph, after the drawings and the
    // column break waiting for it; a line break first when lineBreak.
    void FlushWMLDrawingRuns(Token* token, int vOffset, int spaceMode, double charScale, bool dropTrailingHyphen,
                             bool lineBreak = false);
    // The stream position inside the head of the last paragraph where its
    // tab stops go.
    long long wmlTabMark{-1};
    // Format 1 asks for WordprocessingML, which the conversion must be
    // writing; other formats are not available here.
    bool WMLFormat(int format, const char* function) const;
    // A paragraph holding section properties: region >= 0 gives that
    // column region's columns; last puts them in a paragraph of their own.
    void WriteMSWordSectionBreak(int region, bool last);
    std::string WMLSectionProperties(int region);
    // A page-positioned text box with one token (runMode as spaceMode).
    // withoutLinks: the box goes into a part of its own (a header or
    // footer), whose relationships cannot name the document's links.
    void WriteMSWordTextBox(TextOut& out, float left, float top, float right, float bottom, int lineSpacing,
                            Token* token, int runMode, double scale, bool withoutLinks = false);
    // The JPEG as the next media part; returns its number.
    int WriteMediaImage(const Buffer<unsigned char, 1>& jpeg);
    // An image relationship entry naming the last media part written, as
    // rId<counter + 1>; returns the new counter.
    int WriteImageRelationship(TextOut& stream, int& counter);
    // The same, starting the relationships part first when counter is 0
    // (its closing element is the owner's).
    int AddImageRelationship(TextOut& stream, int& counter);
    // One picture run (twips) naming relationship rId<id>.
    static void WriteMSWordPictureRun(TextOut& out, int left, int top, int right, int bottom, int id, int z,
                                      bool paragraphAnchored);
    // A picture on the page (twips) as a VML run into wmlPendingDrawings,
    // related to the last media part written.
    void WriteMSWordPicture(int left, int top, int right, int bottom, int z, bool paragraphAnchored);
    // A picture item with a clip set (BitmapToken::clipSet) as one
    // picture-filled shape per polygon of its set, on the page at left,
    // top, right, bottom (twips): RTF shapes into the body, or VML runs
    // into wmlPendingDrawings sharing one media part. setStarts: the first
    // record of each clip set of the page, found at the first call (empty
    // before it) and kept from picture to picture. False (nothing written)
    // for a picture without a set or polygons. byParagraph: the shape
    // stands by the paragraph (top and bottom already counted from it).
    bool WriteClippedPicture(const Token& item, const Buffer<unsigned char, 1>& jpeg, int left, int top, int right,
                             int bottom, std::vector<ClipPointIterator>& setStarts, bool byParagraph = false);
    // The page's header and footer as parts of their own, referenced by
    // the page's section properties.
    void WriteWMLHeaderFooterParts(Token* firstItem, bool withLines);
    // The package's parts besides the media: the main document with its
    // relationships, styles, settings, fonts, properties and content types.
    void WriteWMLPackage();
    // With WriteVectorGraphics: the page's fills and strokes as VML shapes
    // waiting for the page's first paragraph, or RTF shapes placed on the
    // page; a page whose graphics cannot be read keeps its text, with a
    // warning. What the tables of rules draw is left to them.
    // The page's shapes are kept as a shape list and written in its order:
    // drawing order, or with ShapesInFlow top to bottom in bands of
    // overlapping shapes, each band in drawing order (each shape keeps its
    // drawing order as its stacking order).
    void WriteVectorShapes(Page& page);
    // The shapes of pageShapes as WriteVectorShapes writes them (rules:
    // what the tables draw, or none; dropped: shapes the list left out
    // already, for the warning). With ShapesInFlow (not in ODF) nothing is
    // written yet: the bands wait for WriteShapesAbove and the rest for
    // FinishPageShapes.
    void WritePageShapes(const TableRuleGrid* rules, std::size_t dropped);
    // The waiting bands whose top (below the section's top) lies above
    // limit (twips, as currentY): RTF shapes into the body where it stands,
    // VML runs into wmlPendingDrawings for the next paragraph. anchor: the
    // paragraph's first item, for the walk's image overlap gate.
    void WriteShapesAbove(int limit, const Token* anchor = nullptr);
    // The page's shapes not written yet, and the page's shape warnings.
    void FinishPageShapes();
    // Empties the page's list of shape bands.
    void ClearShapeBands() { shapeBands.clear(); }
    // Lets go of the page's shape records, their bands and the table
    // rules they were checked against, once the page's shapes are written.
    void ReleasePageData();
    // With ShapesInFlow: writes the drawing objects from shapeIt on as
    // shapes behind the text, RTF into the body or VML runs (vmlOutput)
    // into vmlStream, until one must wait: one whose drawing order is at
    // least textZord (-1: none; ignoreTextZord turns the test off), or one
    // whose top lies below yLimit (twips from the page's top, -1: none)
    // while the shapes are anchored to the paragraph. zoneMode -1 writes
    // every object and joins segments that continue one another into
    // polylines; 0 the page body's, 1 the header's, 2 the footer's, 3 the
    // footer's without the header's (the others are passed over). shapeIt
    // stands at the object that stopped the walk, or at the end. The
    // drawing-order gate needs exact layout and InterleaveShapesWithText;
    // drawing orders are those of the page's tokens. With paragraphTokens
    // (the paragraph about to be written), a polygon anchored to the
    // paragraph that was painted after the chain's first placed picture and
    // overlaps it stops the walk, so that it is written after the picture.
    void WriteShapes(ShapeIterator& shapeIt, int textZord, int yLimit, bool vmlOutput, TextOut& vmlStream,
                     bool ignoreTextZord, int zoneMode, const Token* paragraphTokens = nullptr);
    // Whether the shape record belongs to the zone (0 body, 1 header, 2
    // footer, 3 footer but not header).
    bool IsShapeInZone(int zone, const Shape& shape) const;
    // In flow, the shapes of the header's zone (band 1) or the footer's (2):
    // VML runs into out, or RTF shapes into the body; the page's walk is
    // left where it stands.
    void WriteBandShapes(int band, bool vml, TextOut& out);
    // VML runs of shapes in flow into the paragraph just written (or, when
    // the body does not end with one, waiting for the next).
    void InsertPendingDrawings(const TextOut& runs);
    // Shapes of the page written by WriteShapes, and those left out after
    // the first kMaxShapes.
    static constexpr std::size_t kMaxShapes = 20000;
    std::size_t pageShapesWritten{0}, pageShapesLeftOut{0};
    // The page's number in its document.
    int pageNo{1};
    // The picture stage of a page (RTF, word-processing and ODF text
    // packages), from the statistics of the page's drawing (none: shapes
    // and picture items as they are): with AutoPagePicture a page of few
    // graphics that shapes can show keeps its vector shapes, any other gets
    // a picture of its graphics without the text behind the text (ODF: a
    // PNG of the whole page), which then stands for its shapes and picture
    // items; without it PagePictureDefault gives the picture and
    // WriteVectorGraphics the shapes. The picture is the page's drawn
    // content, or with SeparatePictures the regions of it that hold
    // graphics, each a picture of its own; with InlinePictures (exact
    // layout) the leading object items move down the chain to their place
    // (MergeLeadingObjectTokens) and the regions go between the paragraphs.
    // With HeaderFooterPictures the picture (or the regions in the header
    // and footer zones) stands in the header and footer groups
    // (headerGroups: the page has them). A page of text alone gets none; a
    // page whose picture cannot be made keeps its shapes and pictures, with
    // a warning.
    void PicturePage(Page& page, const PageStatistics* statistics, Token*& firstItem, bool headerGroups);
    // Writes the page's picture and the regions that stand on the page.
    void PlacePagePicture();
    // The page's picture waiting for the header group (or, when there is
    // none, the footer's) and the regions of the band's zone, taken away
    // for the band's writer.
    std::vector<BandPicture> TakeBandPagePictures(int band);
    // The regions that lie above the next text item from from (all of them
    // at the page's end: null), anchored to the paragraph (exact layout:
    // RTF shapes into the body, word-processing runs for the next
    // paragraph).
    void WriteInlinePictureRegions(const Token* from);
    // A picture (page units) as an RTF picture shape or a word-processing
    // picture run, its top and bottom less base twips.
    void WritePagePicture(const ByteBuffer& jpeg, double left, double top, double right, double bottom, int z,
                          bool byParagraph, int base = 0);
    // The image, control and vector-picture items at the chain's head move
    // before the first item below their top (equal tops stay after the
    // text), passing over the later segments of column groups; head is
    // updated. RestoreTokenOrder puts back the next links from before the
    // first move.
    void MergeLeadingObjectTokens(Token*& head);
    void RestoreTokenOrder();
    void MakeODFPagePicture(Page& page);
    // The page's picture switches: the graphics as one picture behind the
    // text instead of shapes and picture items; each region of the page
    // that holds graphics a picture of its own; and the drawing of the
    // picture in the second pass's full mode (the only one the page
    // raster has, so always on).
    struct PagePictureFlags {
        bool backgroundPicture{false};
        bool separatePictures{false};
        bool secondPassMode2{true};
    };
    PagePictureFlags pictureFlags;
    bool vectorShapesOn{false};
    bool pictureInHeader{false};
    int zOrder{-10000};
    ByteBuffer pagePicture;
    // Where the page's picture goes: left, top, right, bottom (page units).
    std::array<double, 4> pagePictureBox{};
    PageStatistics pageStatistics;
    std::vector<PictureRegion> pictureRegions;
    bool tokenOrderSaved{false};
    std::vector<std::pair<Token*, Token*>> savedTokenOrder;
    // RTF: the page's vector shapes, placed with its pictures.
    std::string pageVectorShapes;
    // The page's shape list, the position of the writers in it and the
    // bands of the ordering pass.
    ShapeRecords pageShapes;
    // The drawer of the page being converted (its shapes pass), or null.
    Draw* convertingDrawer{nullptr};
    ShapeIterator shapes;
    std::list<ShapeBand> shapeBands;
    std::unique_ptr<TableRuleGrid> shapeRules;
    std::unique_ptr<WordMLShapes> shapeWriter;
    std::size_t shapeTextWritten{0}, shapesDropped{0};
    bool shapesInFlow{false};
    bool wordML{false};
    TextOut wmlBody;
    TextOut wmlRelationships;
    TextOut wmlPendingDrawings;
    long long wmlParagraphMark{-1};
    long long wordSectionPos{-1};
    int wmlRelationshipCount{8};
    int mediaImageCount{0};
    int wmlHeaderCount{0};
    // The current page's header and footer parts (relationship numbers,
    // -1 for none) and its sections written so far.
    int headerRelId{-1}, footerRelId{-1};
    int wmlPageSections{0};
    bool pendingColumnBreak{false};
    // The last page's section properties, which end the body.
    std::string finalSectionProperties;
    std::vector<std::string> wmlHeaderParts;

    // Per-page writing state.
    bool flowingRtf{false};
    bool odfOutput{false};
    bool exactLayout{true};
    bool frameRun{false};
    // The first token of the page's current run of frames.
    const Token* frameRunStart{nullptr};
    // RTF body position of the last column paragraph's space before
    // ("\\sb"), which a frame written after it reduces; -1 when none.
    long long spaceBeforePos{-1};
    bool strikeOpen{false};
    bool inHyperlink{false};
    const Token* bookmarkItem{nullptr};
    int blockY{200};
    int currentY{200};
    int previousY{0};
    int lastWriterKind{0};
    double pendingLead{0};
    double yOffset{0};
    bool skipNextPar{false};
    // Length of the RTF body when the page's items begin: the page's
    // placed shapes and pictures go there.
    long long pageBodyStart{0};
    // The page's items that carry turned text, written as shapes or frames
    // after the page's items (0 again once they are).
    int rotatedTextCount{0};
    // The reading direction of the paragraph being written: its tokens'
    // text is put into reading order for it, and right-to-left paragraphs
    // and runs are marked so. byMajority outside such a paragraph: each
    // token by its own characters.
    TextDirection paragraphDirection{TextDirection::byMajority};
    // The character direction an RTF right-to-left paragraph's text runs in
    // now (1 \\ltrch, 2 \\rtlch; -1 not yet written in the group).
    int rtfRunDirection{-1};
    double marginLeft{0}, marginRight{0}, marginTop{0}, marginBottom{0};
    double sectionTop{0};
    int currentFontId{0};
    int widthFontId{0};
    std::shared_ptr<FontTracker> widthFont, widthFace;
    // The factor of the width guess for characters past Latin-1 that the
    // face lacks (EstimateTokenWidth): 0 until first asked.
    double widerGuess{0};
    int pageNumber{1};
    int lastPlainItemY{-1};
    int lastColumnItemY{-1};
    int lastFlowBlockY{0};
    // The width scale (per cent) and letter spacing (twips) of the run
    // being written, put into the current text style for the ODF run
    // writer.
    int runCharScale{100};
    double runCharExpand{0};
    int odfTableCount{0};
    int odfParaStyleCount{0};
    int odfStyleCounter{0};
    int odfFrameCount{0};
    bool odfStyleChanged{false};
    // An ODF link (text:a) holds the span characters go into.
    bool odfLinkOpen{false};
    long long odfMarginPatchPos{-1};
    // Twips of a region's first paragraph's space before, which its later
    // columns' first paragraphs (ODF) start below.
    int columnBreakOffset{0};
    std::string odfFrame;
    TextStyle defaultFont;
    double groupLeft{0}, groupRight{0};
    // The page's text extent, for the alignment of single lines.
    double contentLeft{0}, contentRight{0};
    // The stretch the flowing writer indents from: the page between its
    // margins, or the column being written.
    double flowLeft{0}, flowRight{0};
    int regionWriting{0}, columnWriting{0};
    int odfSectionCount{0};
    // An ODF section of a column region is open in the body.
    bool odfSectionOpen{false};
    // Paragraph properties for the next ODF flowing paragraph only.
    std::string pendingOdfParagraphProperties;
    double pageWidth{612}, pageHeight{792};

    TextOut rtfBody;
    TextOut odfBody;
    TextOut odfPageLayouts;
    TextOut odfAutomaticStyles;
    TextOut odfStyleBuffer;
    TextOut odfStyles;

    const Options& options;
    std::shared_ptr<FontTrackers> fontTrackers;
    std::unordered_map<std::wstring, FontFace> fontFaces;
    ArchiveZip package;
    // The package's parts after the mimetype, for the manifest.
    std::vector<std::string> packageEntries;
    std::set<std::string> usedFaceNames;
    std::size_t pageCount{0};
    // The page loop's progress, while the pages are converted.
    ProgressReporter* progress{nullptr};

private:
    void Convert(const std::vector<PageSelection>& pages, const std::wstring& outputPath, std::string& outputText,
                 ProgressMonitor* monitor, bool replaceExisting);
    void ConvertPage(const PageSelection& entry, const std::shared_ptr<Tokenizer>& content, Draw* pageDrawer);
    void StartPage();
    void Warn(const std::wstring& text);
    void WriteRTFCharacter(std::uint32_t code);
    void AssembleRTF(const std::wstring& outputPath, std::string& outputText, bool replaceExisting);

    std::vector<ConversionWarning>* warnings{nullptr};
    DocumentInformation documentInfo;
    Tokenizer* pageContent{nullptr};
    // The page being converted: its pictures are read under its document's
    // lock, which the worker drawing the pages ahead takes too.
    Page* convertingPage{nullptr};
};

}  // namespace Corvane::Morx
