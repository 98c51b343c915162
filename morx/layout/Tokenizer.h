#pragma once
// The layout analyser of one page. The drawers append the page's tokens to
// its raw chain and hand it the page's link areas, ruling segments, filled
// boxes and shapes; the layout passes then write rows, columns, tables and
// the ordered chain of clones. The tokenizer owns every token reachable from
// its chain heads. One thread uses it at a time; it has no lock.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/LayoutRecords.h"
#include "morx/layout/LineSorter.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TokenIndex.h"
#include "morx/layout/Tokens.h"

namespace Corvane::Morx {

class FontTrackers;
class Font;
struct CollectedGlyph;

class Tokenizer {
public:
    // wrongParam for a null page.
    Tokenizer(std::shared_ptr<Page> page, const Options& options, std::shared_ptr<FontTrackers> fontTrackers,
              const DrawSettings& settings);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Bast wrongParam for a negative or non-finite size.
    void SetPageSize(const Bast::Size<Space>& size);
    bool IsTokenizationDone() const { return tokenizationDone; }

    // Append a token to the raw chain, finishing the text token before it;
    // wrongParam for a null token.
    void AddControlToken(std::unique_ptr<ControlToken> token);
    void AddVGPictureToken(std::unique_ptr<VGPictureToken> token);
    void AddBitmapToken(std::unique_ptr<BitmapToken> token);

    // Marks the character being added to the last (text) token as part of
    // the first link area holding the point (x, y).
    void AddHyperLink(double x, double y);
    // Puts spaces into a finished token where the recorded glyph advances
    // leave a word-sized gap.
    void RepairSpaces(TextToken& token);

    // Cuts a text token in two at x: the token keeps the characters left of
    // x and a clone linked after it takes the rest. False (nothing changed)
    // when x is not inside the token's characters.
    bool SplitTokenAt(float x, Token* token, bool noLeftLimit);
    // Puts the source's characters after or before the target's (in reading
    // order), with a space for a gap of half a character or more, and
    // shifted so the first of the two starts at anchor (when not negative).
    // The caller unlinks and deletes the source. False only when both are
    // the same token.
    bool JoinTokens(Token* target, Token* source, bool noSpace, float anchor);
    // Whether the finished token `cut`, started where a character was first
    // refused as too far from the token before it, goes back onto that
    // token (its link) after all: same line and size, to its right, and not
    // a number. `nextHeight` is the height of the glyph that follows (the
    // token's own at the end of the chain). Clears the remembered cut.
    bool RejoinsCutToken(const Token* cut, double nextHeight);

    // --- predicates of the text-run builder over the token being built
    // (`lastToken`)
    // The width a space is expected to have for a measured gap g.
    double EstimateSpaceWidth(double gap) const;
    // Whether a glyph ch at x starts a new word rather than continuing the
    // last token.
    bool IsWordBreak(wchar_t ch, bool flag, double lowerBound, double unit, double factor, double x) const;
    // Excludes the runs of ch that end at (x, y) and the ones abutting them
    // backwards along `link`.
    void RemoveAbuttingLeaderRuns(Token* token, wchar_t ch, double x, double y);
    // Whether a vertical rule of the page stands between the text token L
    // and the point (x, y): 1 when it lies right of the middle of L's last
    // character (L then ends at the rule), 2 when it crosses that character,
    // 0 when none; of several, the first rule in the page's order decides.
    // The rules are looked up by position, sorted when the list changed.
    int RuleBetween(Token* token, double x, double y);
    bool ContinuesTrailingRun(double a, double b, double c, double x, double e, double f) const;
    bool IsNearPrevious(double size, const Token* token) const;

    // Puts a run drawn inside a word into it: the host is split where the
    // piece starts, takes the piece and what lies right of the piece, and the
    // characters the piece covers go. Both tokens belong to the raw chain;
    // the piece is deleted. False (nothing changed) when the host cannot be
    // split there.
    bool InsertTokenInto(Token* host, Token* piece);
    // Unlinks a token of the raw chain and deletes it; tokens linking to it
    // link to its own link target instead.
    void DeleteToken(Token* token);

    int GetColParColNum(int region) const;
    int GetColParColPos(int region, int column) const;
    int GetColParColWidth(int region, int column) const;
    // Whether a region's text reads right to left (most of its words are
    // Hebrew or Arabic ones): its columns then read from the right one, and
    // its tokens are linked in that order. False for a region not stored.
    bool IsColParRegionRightToLeft(int region) const;

    // Deletes the raw chain and makes the chain kept back for the following
    // page the raw chain.
    void ReleaseTokens();

    // The first mark: a form-field widget was collected; it is only raised.
    void SetInterpreterMarkA() { interpreterMarkA = true; }
    bool GetInterpreterMarkA() const { return interpreterMarkA; }
    // The second mark: a Pattern colour space was chosen while patterns go
    // to pictures (shadingOrPattern).
    bool GetInterpreterMarkB() const { return shadingOrPattern; }
    // Empties the shape list (the same list stays shared); the iterator kept
    // on it stands nowhere and lets go of the list.
    void ClearShapes();
    // Empties the clip-point list the picture writer reads (the same list
    // stays shared); its first-record iterator stands at the end.
    void ClearSecondList();

    // --- layout passes
    // Switches of the passes, from the options at construction.
    bool allRowsRunningText{false};
    // The areas of the last SelectTokensInAreas in page space.
    std::vector<Bast::Rect<Space>> selectedAreas;
    bool freeAlignmentSorters{true};

    // The end of a page's drawing: finishes the last text token, excludes
    // overprinted duplicates and puts the tokens of each line in x order.
    void FinishTokenChain();
    // Selects (`use`) the tokens that are not excluded and overlap one of the
    // areas (unrotated page space); Bast inconsistency when the page's matrix
    // is not axis-aligned.
    void SelectTokensInAreas(const std::vector<ConversionArea>& areas);
    // The same, under the name the conversion core and the tools call.
    void MarkSelectedTokens(const std::vector<ConversionArea>& areas) { SelectTokensInAreas(areas); }
    // The page's turned text: the text tokens that are not upright and that
    // the analysis set aside from the page's flow (`excluded` and
    // `floating`), inside the areas of the last SelectTokensInAreas, put
    // into lines of one direction each. A line's tokens run in its own
    // reading direction; the lines come by their top edge on the page, then
    // by their left edge. Repeats of a token drawn over itself count once.
    std::vector<TurnedLine> TurnedTextLines() const;
    // Rows, running-text lines, tables, alignment lines and table columns of
    // the selected text tokens.
    void RunLayoutPasses(int wideSpacing, int rowToleranceOption, int outputKind);
    // Rows and columns of the selected text tokens and the ordered chain of
    // clones, one per cell, without empty rows or columns; returns its head.
    // `page` may be null; mode 2 repairs the raw chain first.
    Token* BuildCellGrid(const std::shared_ptr<Page>& page, std::uint8_t freeSorters, int mode);
    void MeasureColumnTextWidths();

    void OrderLineTokensByX();
    void PopulateAndClusterHorizontalLines(int wideSpacing, int wideClustering);
    void InitialParagraphAndTokenLineAssignment();
    void AssignParagraphTableAndSection(int outputKind);
    void AssignTableColumnAlignment(int wideSpacing);
    void PopulateVerticalLines(int wideSpacing);
    void AssignTokenRows();
    void ClusterTablesToMaximumWithoutConflicts(int wideSpacing);
    // Whether two selected tokens of one row of the table fall on one line
    // of `columns`.
    bool HasColumnConflict(LineSorter* columns, int tableIndex);
    void CalculateTokenPositions_Columns(const std::shared_ptr<Page>& page);
    // A text token of a cell of the grid with its row, column and x1.
    struct CellKey {
        int row;
        int column;
        float x1;
        Token* token;
    };
    // AssignTokenRows, then CalculateTokenPositions_Columns, in one walk;
    // with `cells` and `pictures`, it also collects the cells' tokens and
    // the selected pictures and widgets in chain order, as
    // SortTokensForSequentialAccess would.
    void AssignTokenRowsAndColumns(std::vector<CellKey>* cells, std::vector<const Token*>* pictures);
    // The values of the row lines by position, read once for AssignTokenRow.
    std::vector<std::int32_t> RowLineValues() const;
    // A selected text token's row and row value (maxRow, maxTableIndex
    // follow).
    void AssignTokenRow(Token& token, const std::vector<std::int32_t>& values);
    // A selected text token's column from its row (running text: the next
    // of `counters` by row) or its table's column lines (maxColumn follows).
    void AssignTokenColumn(Token& token, std::vector<int>& counters);
    void SortTokensForSequentialAccess(const std::shared_ptr<Page>& page);
    // The same over the cells' tokens (in chain order; sorted here) and the
    // pictures found already.
    void SortTokensForSequentialAccess(const std::shared_ptr<Page>& page, std::vector<CellKey>& cells,
                                       const std::vector<const Token*>& pictures);
    // --- the spreadsheet layout by the page's column lines
    // Whether the cell grid takes its columns from the page's column lines:
    // spreadsheet mode and a page whose bands have column lines.
    bool UsesColumnLines(const std::shared_ptr<Page>& page) const;
    // The 0-based column of a token among the column lines of its band; -1
    // without a page or band; inconsistency for a band without lines.
    int GetClosestLineIndexExcel(const Token& token, const Page* page) const;
    // Whether a token reaching from the line at a over the line at b
    // belongs to the column right of b.
    bool ShouldMoveToNextColumn(const Token& token, int a, int b) const;
    // Whether the column line at x crosses a text token below the layout's
    // header and above its footer that is not its cell's second token.
    bool StraddlesColumnLine(int x, const Token& token, const Page* page) const;
    // The ordered chain cell by cell of the column-line grid, text crossing
    // a column line split there as the layout's split mode says.
    void SortTokensForSequentialAccessVLines(const std::shared_ptr<Page>& page);
    void SplitAtColumnLines(const Page* page);
    // Unlinks a token of the ordered chain and deletes it; the token after
    // it takes over its previous and link (the only token of the ordered
    // chain that links to it: a split links its right part to it).
    void UnlinkOrderedToken(Token* token);
    // The page whose column lines give the columns of the current cell
    // grid; null for the alignment lines.
    const Page* columnLinePage{nullptr};
    void CompactColumnsPerGroup();
    // The same over `ordered`, the ordered chain's tokens in chain order.
    void CompactColumnsPerGroup(const std::vector<Token*>& ordered);
    void MergeRowNeighbours(int mode);
    void RepairCharacterOrder();
    void ExcludeFlaggedTokens();
    void MarkDuplicateTokens();
    void JoinAdjacentRuns(Token* first);
    // The token has length + 1 characters and its first `length` ones
    // (trailing spaces dropped) are a number, a lone '-' or start with a
    // dash.
    bool IsNumberWithTrailingSpaces(const Token* token, int length, bool flag) const;
    // The nearest selected text token right of `token` on its line; null
    // when none.
    Token* FindNearestTokenToRight(Token* first, const Token* token) const;
    // A token's horizontal extent (left, right), measured along its height
    // when rotation applies; right is `rightEdge` or `x2`.
    std::pair<double, double> RotatedExtent(const Token& token, bool useRightEdge) const;
    // A selected text token's record for the passes after the row clustering.
    LayoutPassRecord PassRecordOf(Token& token) const;
    // Sets a record's table index and, when it changes, its token's.
    static void SetRecordTable(LayoutPassRecord& record, std::int32_t tableIndex);
    // How far a token of `chars` characters over left..right may overhang a
    // column line and still belong to it.
    int ColumnTolerance(int chars, double left, double right) const;
    // Folds a row of the ordered chain into the row above when it lies less
    // than 0.6 of its font size below and no token of it overlaps one of that
    // row; later rows move up by one.
    void AlignTokensToHorLines(Token* first, bool mergeCells, bool sameColumnOnly);
    // The paragraph alignment of each block of paragraph lines: 1 left, 2
    // centred, 3 right, 4 justified (edges compared within 4 points).
    void AssignParagraphAlignment();
    // Marks the first token of each line of the ordered chain and gives
    // every text token of the chain its text class and numbered-marker flag.
    void MarkLineStartsAndTextClasses();
    // The same over `ordered`, the ordered chain's tokens in chain order.
    void AssignParagraphAlignment(const std::vector<Token*>& ordered);
    // The ordered chain's tokens in chain order.
    std::vector<Token*> OrderedTokens() const;
    // Grids of ruling segments around text, stored in `ruledTables` (a grid
    // needs 4 lines one way or the other; a lone frame is no table).
    void DetectRuledTables(bool refine, int unused);
    // The ruling segments in the order of their truncated position, then
    // their truncated start (a stable order).
    void SortHorizontalRules();
    void SortVerticalRules();
    // The segment at index, null past the end.
    const RuleSegment* GetHorizontalRule(std::size_t index) const;
    const RuleSegment* GetVerticalRule(std::size_t index) const;
    // Appends a copy of the segment at index (which must be valid) to
    // `to`, its `key` the index.
    void AppendHorizontalRule(std::vector<RuleSegment>& to, std::size_t index) const;
    void AppendVerticalRule(std::vector<RuleSegment>& to, std::size_t index) const;
    // Gives the ordered chain's text tokens whose middle lies in a cell of a
    // ruled table that table's index; a table without text, or with text
    // overhanging its left rule or top rule's end by more than 3, becomes
    // not valid.
    void AssignTokensToRuledTables();
    // No selected text token at the height of `vertical` starts more than 3
    // left of it or ends more than 3 right of `horizontal`'s end.
    bool HasNoTableOverhang(const Token* first, const RuleSegment& vertical, const RuleSegment& horizontal) const;
    // Removes the segments of a table's list, other than its first and last,
    // whose middle lies within the box along them and whose position lies
    // within it across them; whether any was removed.
    static bool RemoveHorizontalRulesInBox(std::vector<RuleSegment>& segments, double x1, double x2, double y1,
                                           double y2);
    static bool RemoveVerticalRulesInBox(std::vector<RuleSegment>& segments, double x1, double x2, double y1,
                                         double y2);
    // Marks (-2) the filled boxes that overlap the box, both shrunk by 1 on
    // every side.
    void MarkFilledBoxesInBox(int left, int top, int right, int bottom);
    // The nested-box refinement of a candidate table's lists.
    bool RemoveNestedBoxes(std::vector<RuleSegment>& h, std::vector<RuleSegment>& v);
    // The first vertical rule at x whose ends lie at y1 and y2 (within
    // tolerance); -1 when none.
    int FindVerticalRuleAt(float x, float y1, float y2) const;
    // Row and column counts, outer box and per-column edges of the table or
    // section starting at first.
    void MeasureTableExtent(const Token* first);
    // Horizontal ruling segments under or through the text of the chain
    // from first become underline or strike-through fonts of the characters
    // they cover; the segments so used are listed in `usedDecorationRules`.
    // A segment that closes a frame around the text ends the detection.
    void DetectTextDecorations(Token* first);
    // The layout the document writers walk: rows, columns in x order within
    // each row, the ordered chain (returned; null for an empty page), with
    // markHeaders the running headers and footers taken out of it, and the
    // paragraph alignment.
    Token* PrepareWordProcessingLayout(bool markHeaders, const std::vector<std::wstring>& headerTexts,
                                       const std::vector<std::wstring>& footerTexts);
    // Newspaper columns: runs of at least 5 rows sharing free gutters with
    // running text in (all but one of) their columns, ended by ruled tables,
    // long rules across a gutter and a wide column splitting into
    // sub-columns (a last row in the page's bottom band outside their
    // columns left out), become the regions of `colParRegions`
    // (from index 1; positions and widths in twips), their tokens marked
    // (colParRegion, colParColumn, colParMarker) and re-linked column by
    // column.
    void DetectColumnParagraphs();
    // Separates or joins two overlapping text tokens of one line (previous
    // before t in the ordered chain): 0 unchanged, 1 t moved 5 points clear
    // of previous, 2 t joined into previous (t is then unlinked and
    // deleted). Mode 1 only moves.
    int ResolveTokenOverlap(Token* t, Token* previous, int mode);
    // Stores a region of columns with left edges L and right edges R
    // (twips); with mayMerge, columns that fit the last region's widen it
    // instead (true).
    bool StoreColParRegion(const std::vector<int>& L, const std::vector<int>& R, bool mayMerge);
    // Gives the tokens the last region's number and re-links them where the
    // first stood, column by column in reading order (from the right for a
    // right-to-left region; each column in its previous order), with the
    // region marks; each token's link keeps its old successor.
    void RelinkRegionTokens(std::vector<Token*>& members);
    // Column links of a candidate region: pairs of column indices (into L
    // and R) tied by text that reads on from one column into the next.
    using ColumnLinks = std::vector<std::pair<int, int>>;
    // Of a token a and a token b (usually of the row above): 0 when they are
    // related (b a raised fragment of a's line, or on a neighbouring line of
    // comparable size), else 1 when they lie apart horizontally, 2 when not.
    static int CompareLineTokens(const Token* a, const Token* b);
    // Joins column b into column a (either order; nothing when equal) over
    // the region tokens of first..last: their column numbers, L, R and the
    // links follow. True when merged.
    bool MergeAdjacentColumns(int a, int b, Token* first, Token* last, std::vector<int>& L, std::vector<int>& R,
                              ColumnLinks& links);
    // Columns narrower than the minimum column width join a neighbour that
    // no link (for a column wider than the narrow width) and no long
    // vertical rule in the gap keeps apart. True when a merge happened.
    bool MergeNarrowColumns(Token* first, Token* last, std::vector<int>& L, std::vector<int>& R, ColumnLinks& links);
    // Renumbers the columns used by the region tokens of first..last 1..k
    // in order; L, R and the links follow, columns left without tokens go.
    void CompactColumnNumbers(Token* first, Token* last, std::vector<int>& L, std::vector<int>& R, ColumnLinks& links);
    // Marks the ordered chain's header (1) and footer (2) tokens by the
    // header and footer options, taking them out of the output; with a
    // repetition rule, a page whose candidates are not among the previous
    // page's texts gets none.
    void MarkHeadersAndFooters(const std::vector<std::wstring>& headerTexts,
                               const std::vector<std::wstring>& footerTexts);

    // --- spreadsheet token passes: one token per cell value. The first
    // series runs on the raw chain before the layout passes, the last two
    // on the ordered chain after the cell grid. All look at selected text
    // tokens only.
    // The count of aligned '$' amounts that makes SplitNumberRuns cut, and
    // the spaces a number needs before another one to be split from it.
    int dollarColumnMinCount{15};
    int numberGapSpaces{2};
    // Splits a row of a monospaced report at runs of four or more spaces,
    // unless a neighbouring run of the same extent reads as plain text.
    bool SplitMonospacedColumns(Token* first, int unused);
    // Splits two numbers (or a percentage and a number) run together with
    // spaces, when another token of the page confirms the column.
    bool SplitSpaceSeparatedNumbers(Token* first, bool decimalComma);
    // The index of the number that follows the number ending before the
    // space at index; -1 when there is none.
    int FindNumberSplitPosition(const Token* token, bool decimalComma, int index) const;
    // "- $12" written as dash leader and amount: the amount is split off.
    void SplitDashLeaders(Token* first, bool decimalComma);
    // "12 %" to "12%", "12 $" to "$12", "(12)$" to "$(12)"; the number of
    // tokens changed.
    int NormalizePercentAndParenNumbers(Token* first);
    // Cuts "x $12" before the '$' when enough amounts line up.
    void SplitNumberRuns(Token* first, int unused);
    // Joins currency signs drawn apart to their amounts; the joins made.
    int JoinCurrencySymbols(Token* first, bool decimalComma, bool rowMode);
    // Joins "(" or "$(" to the "12)" that follows; the joins made.
    int JoinSplitParenNumbers(Token* first, bool decimalComma, bool rowMode);
    // Rows of filler characters (" , - . _) leave the conversion and later
    // rows close the gap; leaders at the ends of a mostly filler row go.
    void RemoveFillerRows(Token* first, int unusedA, int unusedB, int unusedC);
    // Row numbers never decrease along the chain.
    void RenumberRowsMonotonic(Token* first);

    // --- the passes over a predefined table structure (the ordered chain;
    // the page's band layout gives the placements and column descriptions)
    // Splits text at the gaps between the described columns where enough
    // rows of the page show the gap; 0, or the page distance of the
    // placements that split plus 1. `previous` is the count of page
    // distances to try.
    int MapCellsToTableColumns(const std::vector<TablePlacement>& placements,
                               const std::vector<TableColumns>& columns, int previous);
    // Splits the tokens of the placed rows at space runs in the gaps of
    // their table's columns that fall on a column separator of the band.
    bool MapTokensToTableCells(const std::vector<TablePlacement>& placements,
                               const std::vector<TableColumns>& columns);
    // Splits the wide rows of the placed many-column tables at their columns.
    void CollectTableCellVectors(const std::vector<TablePlacement>& placements,
                                 const std::vector<TableColumns>& columns);
    void SplitTokensAtTableColumns(const TableColumns& columns, int startRowValue, int unused);
    // The 1-based column of a token among the column lines of a band; its
    // own column without the band.
    int GetColumnIndexInBand(const Token& token, int band) const;
    // Whether the run of `length` spaces at `start` lies on a column
    // separator of the token's band, with the column shift of the right part.
    bool MatchSpaceRunToSeparators(Token* token, int start, int length, int& shift) const;
    // Splits the tokens spanning the gap a..b (points) at a double space
    // there when the rows of the page show that gap; the splits made.
    int SplitAtColumnGap(int startRowValue, double a, double b);
    // After a split of left: the left part one column back (shift below 1)
    // or the right part `shift` columns on.
    void AdjustSplitColumns(Token* left, int shift);
    int ScaledX(double x) const;
    int CurrentPageNumber() const;

    // --- inputs kept from construction
    std::shared_ptr<Page> page;
    Options options;
    std::shared_ptr<FontTrackers> fontTrackers;
    DrawSettings drawSettingsIn;
    DrawSettings drawSettings;
    Bast::Size<Space> pageSize;
    Bast::Size<Space> nextPageSize;
    // With the settings' spreadsheet mode, text tokens are finished without
    // floating detection.
    bool spreadsheetNoFloating{false};

    // --- token chains
    Token* firstToken{nullptr};
    Token* lastToken{nullptr};
    Token* linkToken{nullptr};
    Token* firstOrderedToken{nullptr};
    // A chain kept back for the following page; nothing fills it yet.
    Token* pendingFirstToken{nullptr};

    // --- geometry handed in by the drawer
    std::vector<LinkArea> linkAreas;
    std::vector<RuleSegment> horizontalRules;
    std::vector<RuleSegment> horizontalRuns;
    std::vector<RuleSegment> verticalRules;
    std::vector<RuleSegment> verticalRuns;
    std::vector<FilledBox> filledBoxes;
    std::vector<RuledTable> ruledTables;
    // The paths whose strokes and fills the tables draw already, newest
    // first (PDF2Document::CollectTableRuleLines and
    // CollectTableCellRectangles add to it).
    std::vector<SuppressedPath> suppressedPaths;
    std::shared_ptr<ShapeList> shapes;
    ShapeIterator currentShape;
    // The clip polygons of the page's clipped pictures (BitmapToken::clipSet).
    ClipPointRecords clipPoints;
    int shapesTop{-1};
    std::list<BoxArea> boxAreas;
    std::list<BoxOutline> boxOutlines;
    int firstBoxDrawOrder{0};
    int lastBoxDrawOrder{0};
    std::list<ContentRegion> contentRegions;
    int drawnMinX{-1};
    int drawnMaxX{-1};
    int drawnMinY{-1};
    int drawnMaxY{-1};
    int pathPointCount{0};
    std::vector<DecorationRuleUse> usedDecorationRules;

    // --- results of the passes
    std::unique_ptr<LineSorter> rowSorter;
    // The selected text tokens of the row, table and column passes, made
    // with the rows and dropped when RunLayoutPasses is done.
    std::vector<LayoutPassRecord> passRecords;
    // Per table or section index; entries may be null.
    std::vector<std::unique_ptr<AlignmentSorters>> alignmentSorters;
    int maxRow{0};
    int maxColumn{0};
    int maxTableIndex{0};
    std::vector<std::vector<ColParColumn>> colParRegions;
    // Per region of colParRegions: its text reads right to left (a region
    // past its end reads left to right).
    std::vector<bool> colParRightToLeft;

    // --- working state of the text-run builder
    wchar_t previousChar{0};
    bool underscoreRepeat{false};
    double firstGap{-1.0};
    bool firstGapSet{false};
    // The smallest and largest gap between consecutive non-space glyphs of
    // the current text token; -1 after each appended token.
    float runGapMin{-1.0f};
    float runGapMax{-1.0f};
    int firstRememberedX{-1};
    int secondRememberedX{-100};
    // The dot-leader run: first dot, its count (`runCount`) and found flag.
    LeaderState leaderRun;
    // Entries of the per-character and per-column scratch arrays.
    unsigned scratchCapacity{1000};
    std::vector<float> charX;
    std::vector<float> charAdvance;
    std::vector<unsigned> columnTextWidths;
    std::vector<float> columnLeftEdges;
    std::vector<float> columnRightEdges;
    std::vector<float> columnUpperEdges;
    float extentLeft{0};
    float extentTop{0};
    float extentRight{0};
    float extentBottom{0};
    int extentRowCount{0};
    int extentColumnCount{0};
    int positionScale{10};
    int builderCounter{3};
    std::array<int, 3> builderMarks{-1, -1, -1};
    // The token into which the builder joins the current one when that is
    // finished; reached through the `link` fields.
    Token* pendingJoinToken{nullptr};
    // Characters of the page by direction: 0, 90, 180 and 270 degrees.
    std::array<int, 4> directionCounts{};
    double mergeGapFactor{3.0};

    // --- other state
    bool tokenizationDone{false};
    bool useRotation{false};
    bool headerFound{false};
    bool footerFound{false};

    // --- page marks of the interpreter
    int rotatedCharCount{0};
    bool rotatedTextOrInlineImage{false};
    bool rotatedText{false};
    bool skewedOrSmallImage{false};
    bool translucentOrShaded{false};
    bool shadingOrPattern{false};
    int bitmapCounter{0};
    int minImageOrder{0};
    int maxImageOrder{0};
    std::shared_ptr<ImageOutlineList> imageOutlines;
    ImageOutlineIterator currentImageOutline;

    // --- text-run builder
    // One shown character as the text collector hands it over.
    struct GlyphInput {
        wchar_t character{0};
        // Left edge, lower edge (the larger y), width and height.
        double x{0};
        double y{0};
        double width{0};
        double height{0};
        int rotation{0};
        // The glyph's box by three corners: start of the baseline, the
        // corner along the baseline, the corner along the upright side.
        std::array<double, 6> corners{};
        // The drawer's painting-order counter when the character was shown.
        int drawValue{0};
        std::uint32_t colour{0xff000000u};
        std::shared_ptr<Font> font;
        // How much wider than tall the glyph's em is drawn (CollectedGlyph).
        double stretch{1.0};
    };
    // The switches of the builder, from the options at construction.
    struct TextRunSettings {
        bool handleOverstrike{true};
        bool keepOverstruckSpaces{true};
        bool excludeOverdrawnText{false};
        bool markUnprintableCharacters{false};
        bool noSpacesInScriptRanges{true};
        bool ignoreFirstGap{false};
        bool removeHiddenText{true};
    };
    // Builds the page's text tokens, one character at a time in reading
    // order: the character is dropped, merged into a token already placed,
    // joined to the current token or starts a new one. nextChar is the
    // following character (0 at the end), nextNonSpaceChar the first
    // character other than a space after that one (0 when none); gutterLeft
    // says a column gutter lies just left of the character. A character
    // with a non-finite box is dropped.
    void AddCharacter(const GlyphInput& glyph, wchar_t nextChar, wchar_t nextNonSpaceChar, bool gutterLeft);
    // AddCharacter of a character of the text collector, read where it lies.
    void AddCollectedCharacter(const CollectedGlyph& glyph, wchar_t nextChar, wchar_t nextNonSpaceChar,
                               bool gutterLeft);
    // Appends a glyph to the token being built (resetting it to the glyph
    // when it is excluded) and records its advance.
    void AppendGlyph(wchar_t character, double advance, double glyphHeight, std::uint32_t colour, int drawValue,
                     int rotation, const GlyphGeometry& geometry, const std::shared_ptr<Font>& font, double x,
                     double y);
    // Applies a token's overlapping run (its `overlapToken`); false when it
    // has none or the run stays.
    bool ApplyPairedRun(Token* token);
    // A run of '_' or '-' (or a lone '.') drawn across or under a text
    // token: the covered characters become underlined, the run is trimmed,
    // taken into the text or dropped. True when the run was consumed
    // (deleted).
    bool ApplyUnderlineRun(Token* run, Token* text);
    // Forgets the builder's look-up structures (a new page begins).
    void ResetBuilderIndex();
    // Whether a token's text reads as a number; texts longer than any
    // number the builder treats as one are not read at all.
    static bool ReadsAsNumber(const std::wstring& text, bool decimalComma)
    {
        // A text starting with a Latin letter is no number: the reading
        // stops at its first character (the builder asks for every one).
        if (!text.empty() && ((text[0] >= L'a' && text[0] <= L'z') || (text[0] >= L'A' && text[0] <= L'Z')))
            return false;
        return ReadsAsNumberSlow(text, decimalComma);
    }
    static bool ReadsAsNumberSlow(const std::wstring& text, bool decimalComma);

    TextRunSettings textRunSettings;
    // Look-backs through the indexes (on) or along the tokens' `link` and
    // the chain (off, the plain walks; for checks).
    bool builderUsesIndex{true};
    // The usual letter continuing a word answered at once (on), or through
    // every step of the builder (off; for checks).
    bool builderWordPath{true};
    // Characters so answered.
    std::uint64_t wordPathTaken{0};
    // Set while the collector feeds its characters one after the other, with
    // nothing else touching the tokens between them.
    bool feedingCharacters{false};
    // The token a character's last step left with its characters as the
    // index last took them (that step's final update), or null; each
    // character clears it. While feeding, the next character's first update
    // of that same token has nothing to do and is left out (on), or is made
    // (off; for checks).
    const Token* indexedAsLeft{nullptr};
    bool builderSkipsKnownUpdate{true};
    // Characters whose first update was so left out.
    std::uint64_t knownUpdatesSkipped{0};
    TextTokenIndex textIndex;
    // Non-text tokens and filled areas by position, filled as they appear
    // (the chain, `boxAreas` and `boxOutlines` only grow until
    // `ReleaseTokens`).
    BoxGrid nonTextGrid;
    std::vector<Token*> nonTextTokens;
    int maxNonTextDrawOrder{0};
    BoxGrid areaGrid;
    std::vector<BoxArea> indexedAreas;
    std::size_t indexedOutlineCount{0};
    // The last filled area and outline taken into the grid.
    std::list<BoxArea>::const_iterator lastIndexedArea;
    std::list<BoxOutline>::const_iterator lastIndexedOutline;
    std::unordered_map<int, std::vector<const BoxOutline*>> outlinesByDrawOrder;
    int maxAreaDrawOrder{0};
    // The cut remembered by the join test of the current character.
    int previousCut{-1};
    // Tokens the builder holds while it edits the chain (the overlap
    // partner and the pending join of the current character); deleting a
    // token clears its entry here.
    std::array<Token*, 2> builderHeld{};
    // Combining marks of no advance drawn where no token was before them,
    // ahead of their letter (a right-to-left word's last letter when the
    // word begins its line): they wait for the next glyph and go with it
    // when they sit on it; otherwise they are dropped.
    struct PendingMark {
        wchar_t character;
        double x, y;
        std::uint32_t colour;
        std::shared_ptr<Font> font;
        double height;
        GlyphGeometry geometry;
    };
    std::vector<PendingMark> pendingMarks;
    // The size and name of a registry entry, kept by the tokenizer (entries
    // are only appended and never change); null when there is none.
    struct FontRecord {
        double size;
        std::wstring name;
        // What the builder asks of the name at every gap: whether it holds
        // "Courier", and whether it holds "Console" or "Courier".
        bool courier{false};
        bool consoleOrCourier{false};
        // The builder's size of a character in this font: TruncOf(size + 0.07).
        double characterSize{0};
    };
    const FontRecord* GetFontRecord(int id)
    {
        // The builder asks several times per character: a record already
        // taken is answered here.
        if (id >= 0 && std::size_t(id) < fontRecords.size() && fontRecords[std::size_t(id)])
            return fontRecords[std::size_t(id)].get();
        return FetchFontRecord(id);
    }
    // The registry entry of a character's font (`FontTrackers::Add`). The
    // builder makes every such call through here; a call equal to the last
    // one, of a sized font at a size of 1 or more, gives the entry that one
    // gave without asking the registry again (its entries only grow, and the
    // last call already left its remembered size at this size).
    int AddFont(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font, double size)
    {
        const FontAdd& last = lastFontAdd;
        if (font && font == last.font && fontTrackers.get() == last.registry && colour == last.colour &&
            useUnicode == last.useUnicode && size == last.size)
            return last.id;
        return AddFontToRegistry(colour, useUnicode, font, size);
    }
    // The builder's look-up answers, kept between characters.
    std::vector<Token*> builderCandidates;
    std::vector<Token*> builderHits;
    // The inputs of the word path's band questions when both last answered
    // that the token being built is alone in its line's bands: the same
    // inputs at the same index revision give the same answers.
    struct WordBands {
        const Token* token{nullptr};
        double y{0}, h{0}, maxHeight{0};
        float y1{0}, y2{0};
        std::uint64_t revision{~std::uint64_t(0)};
        // Whether the overstrike step's question was among them.
        bool overstrike{false};
    };
    WordBands wordBands;
    // The character the word path took last, while its step is the last one
    // made: the next letter fed on the same baseline at the same height, in
    // the same font and colour, continues the streak. Such a letter finds
    // the token, the font's entry and the builder's settings as that step
    // left them, and asks only what its own place and width decide (on);
    // or it takes the word path (off; for checks). Every other step ends
    // the streak.
    struct WordStreak {
        const Token* token{nullptr};
        double y{0}, h{0};
        const Font* font{nullptr};
        std::uint32_t colour{0};
        int fontId{0};
        const FontRecord* record{nullptr};
        // The character was a letter (not a space).
        bool afterLetter{false};
        // The gap unit's scale AnalysisPercent / 100 as the streak's first
        // letter took it, with the percentage it came from: the streak
        // divides again only when the option changed.
        double unitPercent{0}, unitScale{0};
    };
    WordStreak wordStreak;
    bool builderWordStreak{true};
    // Characters the streak took.
    std::uint64_t wordStreakTaken{0};
    // Whether AddFont with these arguments answers from the call it keeps
    // (without asking the registry), and with which entry.
    bool KeepsFontAdd(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font, double size,
                      int& id) const
    {
        const FontAdd& last = lastFontAdd;
        if (!(font && font == last.font && fontTrackers.get() == last.registry && colour == last.colour &&
              useUnicode == last.useUnicode && size == last.size))
            return false;
        id = last.id;
        return true;
    }

private:
    // AddCollectedCharacter past the streak, through the builder's steps:
    // out of line, so that a character the streak takes saves no registers
    // for them.
    [[gnu::noinline]] void AddCollectedCharacterInSteps(const CollectedGlyph& glyph, wchar_t nextChar,
                                                        wchar_t nextNonSpaceChar, bool gutterLeft);
    void Append(Token* token, bool detectFloating, bool bitmap);
    static void DeleteChain(Token* first);

    bool interpreterMarkA{false};
    // The indices of `verticalRules` by position (finite ones only), and the
    // list they were taken from.
    std::vector<std::uint32_t> ruleOrder;
    std::size_t ruleOrderSize{0};
    const RuleSegment* ruleOrderData{nullptr};
    std::vector<std::unique_ptr<FontRecord>> fontRecords;
    // GetFontRecord for an id not taken yet: asks the registry and keeps
    // the answer.
    const FontRecord* FetchFontRecord(int id);
    struct FontAdd {
        const FontTrackers* registry{nullptr};
        std::shared_ptr<Font> font;
        std::uint32_t colour{0};
        bool useUnicode{false};
        double size{0};
        int id{0};
    };
    FontAdd lastFontAdd;
    // AddFont for a call that is not the last one again.
    int AddFontToRegistry(std::uint32_t colour, bool useUnicode, const std::shared_ptr<Font>& font, double size);
};

// Where a repeated mark ch ('-', '_' or '*') drawn at y with the given size
// sits relative to a token: 1 across or under its text, 2 at the height of
// a lone '*', 0 elsewhere.
int ClassifyRunMark(const Token* token, double y, double size, wchar_t ch);
// The token is all ch, or has five or more characters ending in two ch.
bool EndsWithRepeatedChar(wchar_t ch, const Token* token);
bool IsDigitOrCloseParen(wchar_t ch);
inline bool InRangeAbove(double x, bool flag, double value, double bound, double upper, double lower)
{
    return bound < value && ((lower < x && x < upper) || flag);
}

// Cuts off the characters of a text token from x on; false (nothing
// changed) when x is not inside the token.
bool TrimTokenAt(float x, Token* token);
// The run of spaces at or next to x in a token: the run's length when x is
// on a space; otherwise the count of spaces right (positive) or left
// (negative) of the character under x, with x moved into that gap. 0 when
// the token is too short or x lies outside it.
int SnapToSpaceRun(const TextToken& token, int& x);

}  // namespace Corvane::Morx
