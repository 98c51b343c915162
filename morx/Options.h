#pragma once
// The conversion options: one copyable record of every switch and value a
// conversion reads, with built-in defaults. Each conversion document and each
// conversion works on a copy of its own; there is no lock.
//
// Fields are public and written directly by the code that owns a copy; the
// checked setters are the header and footer sizes and the delimiter. Fields
// whose names end in capital letters have roles their consumers settle;
// their types, order and defaults are fixed here.
//
// The drawers and layout analysis name their switches by role. The roles and
// the fields that hold them:
//
//   role                    field
//   ----------------------  -----------------------------------------
//   wordGapPercent          AnalysisPercent
//   spaceScale              AnalysisValueA
//   splitDigitsAtGaps       SplitNumbersAtGaps
//   detectLeaders           DetectFillerRuns
//   convertTypedRules       KeepSeparatorRuns
//   extendTextOverLeaders   RecordLeaders
//   minTokenWidth           MinTokenWidth
//   equalsIsRule            JoinEqualsSignRuns
//   minColumnWidth          MiscValueH
//   narrowColumnWidth       MiscValueI
//   minAlignedRowCount      MiscIntC
//   gutterSpaceLevel        MiscIntD
//   columnTolerance         MiscIntE
//   rowToleranceOption      LayoutSettings.layoutPassMode
//   collectLinks            ConvertHyperlinks
//   attachScriptCharacters  DetectSuperscripts
//   horizontalRules         UseHorizontalRules
//   horizontalRuleLength    MinRuleLengthH
//   verticalRules           UseVerticalRules
//   verticalRuleLength      MinRuleLengthV
//   clippedContent          ApplyTextClip
//   geometricTolerance      PathTolerance
//   autoRotateThreshold     AutoRotationPercent
//   composeAccents          AccentsOverVowels
//   headerFooterMargin      HeaderFooterTolerance
//   allowTrailingSign       AllowTrailingMinus
//   decimalComma            DecimalComma
//   detectHeaders           WriteHeader
//   detectFooters           WriteFooter
//   headersMustRepeat       RepeatedHeadersOnly
//   footersMustRepeat       RepeatedFootersOnly
//   skipRepetitionTest      IgnoreRepetition
//   headerZoneHeight        HeaderSize
//   footerZoneHeight        FooterSize
//   headerFooterMaxFontSize MaxHeaderFooterFontSize
//   useRuledTables          DetectRuledTables
//   skipColumnParagraphs    SkipColumnParagraphs
//   refineRuledTables       WriterFlagR
//   rawPlacement            AnalysisFlagN
//   removeUnderscores       IgnoreUnderscores
//   dateOrder               DateOrder
//   resolution              ImageResolution
//   asyncDrawing            DrawOnWorkerThread
//   colourKind              ImageColorFormat
//   rotatedText             ConvertRotatedText
//   invisibleText           ConvertInvisibleText
//   boundingBoxMode         BoundingBoxMode
//   shapesInsteadOfRaster   DrawerSwitchA
//   shapesInFlow            WriterFlagP
//   interleaveShapesWithText WriterFlagI
//   joinPathsInEntities     MiscFlagAD
//   patternsToRaster        DrawerSwitchB
//   averageWidthFit         WriterFlagA
//   plainLayout             WriterFlagB
//   plainColumns            NoRightIndent
//   noJustify               NoJustification
//   convertSuperSubscript   WriterFlagD
//   bottomZoneHeight        WriterValueB
//   bottomBandHeight        WriterValueB
//   rowsBetweenPages        RowsBetweenPages
//   moveTrailingMinus       AllowTrailingMinus
//   keepCurrencyApart       SheetFlagE
//   realignFirstColumn      SheetFlagG
//   markUnprintableCharacters MarkUnprintableCharacters
//   expandLigatures         ExpandLigatures
//
// Roles not in the list take the field of the same default next to the
// consumer's other fields when their consumer lands.

#include <cstdint>
#include <string>

namespace Corvane::Morx {

struct LayoutSettingsRecord {
    int layoutPassMode = 0;  // handed to the layout passes; a change resets the pages' rotation
    int valueB = 300;
    int valueC = 300;
    bool flagD = false;
    std::uint8_t valueE = 50;
    int valueF = 1;
    int valueG = 2;
    bool flagH = true;
    bool tokenFlag = true;  // a change clears the pages' token information
    bool flagJ = false;
    bool flagK = true;
    double factor = 1.0;
    bool flagM = false;
    bool flagN = true;
};

struct SecondarySettingsRecord {
    int valueA = 0;
    int valueB = 300;
    int valueC = 300;
    bool flagD = false;
};

class Options {
public:
    Options() = default;
    // Every field back to its default.
    void SetDefaults() { *this = Options(); }

    // outOfRange for a negative, infinite or not-a-number size (unchanged then).
    void SetHeaderSize(double points);
    void SetFooterSize(double points);
    // wrongParam for an empty text or one holding a double quote (unchanged then).
    void SetDSVDelimiter(const std::wstring& delimiter);
    void SetWriterFlagB(bool value) { WriterFlagB = value; }

    const LayoutSettingsRecord& GetLayoutSettings() const { return LayoutSettings; }
    LayoutSettingsRecord& GetLayoutSettings() { return LayoutSettings; }
    const std::wstring& GetDSVDelimiter() const { return DSVDelimiter; }
    bool GetConvertRotatedText() const { return ConvertRotatedText; }
    double GetAnalysisPercent() const { return AnalysisPercent; }
    bool GetAnalysisFlagA() const { return AnalysisFlagA; }
    bool GetAnalysisFlagC() const { return AnalysisFlagC; }
    bool GetAnalysisFlagD() const { return AnalysisFlagD; }
    bool GetDetectFillerRuns() const { return DetectFillerRuns; }
    bool GetKeepSeparatorRuns() const { return KeepSeparatorRuns; }
    bool GetWriterFlagA() const { return WriterFlagA; }
    bool GetWriterFlagB() const { return WriterFlagB; }
    double GetAnalysisValueA() const { return AnalysisValueA; }
    double GetMinRunShift() const { return MinRunShift; }
    double GetWriterValueB() const { return WriterValueB; }
    bool GetUseLandscapeForWidePages() const { return UseLandscapeForWidePages; }
    bool GetAnalysisFlagG() const { return AnalysisFlagG; }
    bool GetAnalysisFlagH() const { return AnalysisFlagH; }
    bool GetAnalysisFlagI() const { return AnalysisFlagI; }
    bool GetRulesAsUnderlines() const { return RulesAsUnderlines; }
    bool GetConvertHyperlinks() const { return ConvertHyperlinks; }
    bool GetDetectSuperscripts() const { return DetectSuperscripts; }
    bool GetWriterFlagD() const { return WriterFlagD; }
    bool GetWriterFlagE() const { return WriterFlagE; }
    bool GetApplyTextClip() const { return ApplyTextClip; }
    double GetPathTolerance() const { return PathTolerance; }
    double GetAutoRotationPercent() const { return AutoRotationPercent; }
    bool GetAccentsOverVowels() const { return AccentsOverVowels; }
    double GetHeaderFooterTolerance() const { return HeaderFooterTolerance; }
    bool GetRecordLeaders() const { return RecordLeaders; }
    bool GetWriterFlagF() const { return WriterFlagF; }
    bool GetSheetFlagB() const { return SheetFlagB; }
    std::uint8_t GetMaxCharScale() const { return MaxCharScale; }
    int GetAnalysisMode() const { return AnalysisMode; }
    int GetAnalysisSubMode() const { return AnalysisSubMode; }
    bool GetFitColumnWidths() const { return FitColumnWidths; }
    bool GetSingleWorksheet() const { return SingleWorksheet; }
    int GetMarginsMode() const { return MarginsMode; }
    bool GetAllowTrailingMinus() const { return AllowTrailingMinus; }
    bool GetSheetFlagE() const { return SheetFlagE; }
    bool GetWriterFlagG() const { return WriterFlagG; }
    bool GetWriterFlagH() const { return WriterFlagH; }
    bool GetWriterFlagI() const { return WriterFlagI; }
    int GetImageResolution() const { return ImageResolution; }
    std::uint8_t GetJPEGQuality() const { return JPEGQuality; }
    bool GetDrawerSwitchA() const { return DrawerSwitchA; }
    bool GetWriteVectorGraphics() const { return WriteVectorGraphics; }
    bool GetAnchorImagesToParagraphs() const { return AnchorImagesToParagraphs; }
    bool GetDecimalComma() const { return DecimalComma; }
    bool GetKeepLineEndHyphens() const { return KeepLineEndHyphens; }
    bool GetTransposeSheet() const { return TransposeSheet; }
    bool GetWriteHeader() const { return WriteHeader; }
    bool GetWriteFooter() const { return WriteFooter; }
    bool GetAlwaysUseHeaderFooterBands() const { return AlwaysUseHeaderFooterBands; }
    bool GetHeaderFooterOnSinglePage() const { return HeaderFooterOnSinglePage; }
    double GetHeaderSize() const { return HeaderSize; }
    double GetFooterSize() const { return FooterSize; }
    int GetWriterIntB() const { return WriterIntB; }
    bool GetWriterFlagP() const { return WriterFlagP; }
    bool GetDetectRuledTables() const { return DetectRuledTables; }
    bool GetWriterFlagR() const { return WriterFlagR; }
    bool GetSheetFlagG() const { return SheetFlagG; }
    bool GetWriterFlagS() const { return WriterFlagS; }
    bool GetWriterFlagT() const { return WriterFlagT; }
    bool GetWriterFlagU() const { return WriterFlagU; }
    bool GetNoRightIndent() const { return NoRightIndent; }
    bool GetNoJustification() const { return NoJustification; }
    bool GetNoPictures() const { return NoPictures; }
    bool GetPlainParagraphs() const { return PlainParagraphs; }
    bool GetWriterFlagX() const { return WriterFlagX; }
    bool GetKeepLineBreaks() const { return KeepLineBreaks; }
    bool GetSheetFlagH() const { return SheetFlagH; }
    bool GetNoEmptyRows() const { return NoEmptyRows; }
    bool GetAnalysisFlagN() const { return AnalysisFlagN; }
    int GetRowsBetweenPages() const { return RowsBetweenPages; }
    // The spreadsheet conversion's names for four of the switches above.
    bool GetTrailingMinus() const { return AllowTrailingMinus; }
    bool GetKeepCurrencySymbolsApart() const { return SheetFlagE; }
    bool GetLayoutWithRotatedText() const { return ConvertRotatedText; }
    bool GetRealignFirstColumnRows() const { return SheetFlagG; }
    bool GetJoinEqualsSignRuns() const { return JoinEqualsSignRuns; }
    int GetImageColorFormat() const { return ImageColorFormat; }
    // The fields, in order.
    std::wstring MiscText{};
    bool ParenthesizedNegatives{true};
    bool ConvertRotatedText{false};
    bool MiscFlagB{false};
    bool FontNameMatchFlag{false};
    double AnalysisPercent{125.0};
    bool AnalysisFlagA{true};
    bool SplitNumbersAtGaps{false};
    bool AnalysisFlagC{false};
    bool AnalysisFlagD{false};
    bool DetectFillerRuns{true};
    bool KeepSeparatorRuns{true};
    double MinTokenWidth{1.0};  // points: narrower runs take no part in the layout
    bool WriterFlagA{true};
    bool MiscFlagD{false};
    bool MiscFlagE{false};
    bool MiscFlagF{false};
    bool MiscFlagG{false};
    double MiscValueA{12.0};
    double MiscValueB{12.0};
    double MiscValueC{0.0};
    int MiscIntA{0};
    bool MiscFlagH{false};
    bool MiscFlagI{false};
    bool MiscFlagJ{false};
    bool MiscFlagK{false};
    double MiscValueD{12.0};
    double MiscValueE{12.0};
    double MiscValueF{0.0};
    int MiscIntB{0};
    bool WriterFlagB{false};
    double AnalysisValueA{3.5};
    double MiscValueG{1.0};
    double MiscValueH{97.2};
    double MiscValueI{3.0};
    double MinRunShift{1.5};
    double WriterValueB{20.0};
    bool UseLandscapeForWidePages{true};
    bool AnalysisFlagG{true};
    bool AnalysisFlagH{true};
    bool AnalysisFlagI{false};
    bool RulesAsUnderlines{true};
    bool ConvertHyperlinks{true};
    bool DetectSuperscripts{true};
    bool WriterFlagD{true};
    bool UseHorizontalRules{true};
    double MinRuleLengthH{200.0};
    bool UseVerticalRules{true};
    double MinRuleLengthV{200.0};
    bool MiscFlagN{false};
    bool WriterFlagE{true};
    bool MiscFlagO{true};
    bool ApplyTextClip{true};
    double PathTolerance{0.01};
    // The path analysis of the drawers: painted rectangles kept as filled
    // boxes, vertical edges of wide shapes taken as vertical rules, stroke
    // shapes cut at the clip, filled boxes looked for, recorded rules
    // matched point by point.
    bool RecordFilledBoxes{true};
    // Outlines of drawn paths and images merged into the page's content
    // regions.
    bool RecordContentRegions{true};
    bool WideShapeVerticalEdges{false};
    bool ClipLines{true};
    bool FindBoxes{true};
    bool PointTest{false};
    double AutoRotationPercent{10.0};
    bool AccentsOverVowels{true};
    double HeaderFooterTolerance{12.0};
    bool DrawerSwitchB{true};
    bool RecordLeaders{true};
    bool WriterFlagF{false};
    bool WriteBold{true};
    bool WriteStrikeout{true};
    bool MiscFlagS{true};
    bool ReorderRightToLeft{true};
    bool ReorderRightToLeftCells{true};
    bool SheetFlagB{true};
    std::uint8_t MaxCharScale{150};
    int MiscIntC{15};
    int MiscIntD{2};
    int MiscIntE{20};
    LayoutSettingsRecord LayoutSettings;
    int AnalysisMode{2};
    int AnalysisSubMode{0};
    bool FitColumnWidths{true};
    bool WriteCellFonts{true};
    bool SingleWorksheet{true};
    double MarginLeft{0.0};
    double MarginRight{0.0};
    double MarginTop{0.0};
    double MarginBottom{0.0};
    int MarginsMode{0};
    bool AllowTrailingMinus{false};
    bool SheetFlagE{false};
    bool WriterFlagG{true};
    bool WriterFlagH{true};
    bool WriterFlagI{true};
    bool DownsampleImages{true};
    int ImageResolution{150};
    int MiscIntF{0};
    int MiscIntG{1000};
    int MiscIntH{1000};
    std::uint8_t JPEGQuality{90};
    std::int16_t MiscShortA{0};
    bool DrawerSwitchA{false};
    bool WriteVectorGraphics{false};
    bool AnchorImagesToParagraphs{false};
    bool DecimalComma{false};
    bool DatesAsText{true};
    bool KeepLineEndHyphens{false};
    // The document writers write the text alone: no pictures, page
    // pictures or shapes; RTF writes the paragraphs of multi-column regions
    // as plain indented text.
    bool TextOnly{false};
    bool TransposeSheet{false};
    bool WriteHeader{false};
    bool WriteFooter{false};
    bool RepeatedHeadersOnly{false};
    bool RepeatedFootersOnly{false};
    bool AlwaysUseHeaderFooterBands{false};
    bool HeaderFooterOnSinglePage{false};
    bool IgnoreRepetition{false};
    int HeaderFooterSamplePages{6};
    double HeaderSize{36.0};
    double FooterSize{36.0};
    double MaxHeaderSize{108.0};
    double MaxFooterSize{108.0};
    double MaxHeaderFooterFontSize{20.0};
    // The header and footer band heights measured on sample pages.
    bool AutoHeaderSize{false};
    bool AutoFooterSize{false};
    double HeaderLineSpacing{12.0};
    int WriterIntB{0};
    bool MiscFlagAB{false};
    bool DXFInMillimetres{true};
    double DXFOffsetX{0.0};
    double DXFOffsetY{0.0};
    bool MiscFlagAD{false};
    bool WriterFlagP{false};
    bool DXFZeroWidthLines{false};
    bool DetectRuledTables{true};
    // The filled rectangles that shade a ruled table's cells are left to the
    // table writer too (their paths are not drawn again as shapes).
    bool TablePostPass{true};
    // The word-processing layout leaves multi-column text regions unfound.
    bool SkipColumnParagraphs{false};
    bool ExactRowHeights{true};
    bool WriterFlagR{true};
    double MiscValueQ{10.0};
    double FontSizeRoundingBias{0.15};
    bool MiscFlagAG{true};
    int TextFileEncoding{2};
    int TextLineBreak{0};
    bool SheetFlagG{false};
    bool WriterFlagS{false};
    bool WriterFlagT{false};
    bool WriterFlagU{false};
    bool NoRightIndent{false};
    bool NoJustification{false};
    // The document writers leave the pages' pictures out (no page pictures,
    // picture items or band pictures); their text stays, and their lines and
    // fills as shapes with VectorShapes.
    bool NoPictures{false};
    // A flowing paragraph keeps the page's line breaks.
    bool PlainParagraphs{false};
    // A flowing paragraph keeps less room at its right edge: three average
    // type sizes instead of eight.
    bool NarrowRightRoom{false};
    bool WriterFlagX{false};
    bool KeepLineBreaks{true};
    // A region's column keeps the line breaks its lines show on the page
    // (lines that end short, indented lines, wide-scaled words).
    bool LineBreakDetection{true};
    // Flowing paragraphs for reading on other page sizes: not 0 narrows the
    // room a paragraph keeps at its right edge and the slack of its line
    // ends; 2 keeps no line end as a break for being short.
    int ReflowMode{0};
    // Half the smallest offset, in half-points, from its line that writes a
    // token raised or lowered.
    double ScriptShiftFactor{1.5};
    bool WritePlainTabStops{true};
    bool SheetFlagH{false};
    bool NoEmptyRows{false};
    bool MiscFlagAI{false};
    bool AnalysisFlagN{false};
    bool IgnoreUnderscores{false};
    bool MiscFlagAK{false};
    int RowsBetweenPages{1};
    // The table layout's rows: a table row's empty row bands each leave an
    // empty sheet row; cells in a column at or left of the one before start
    // the next sheet row, empty rows between closed up; tokens well below
    // the one before count as a row each when the page's rows are added up.
    bool CountEmptyLineRows{false};
    bool CompactRows{false};
    bool CountLineJumps{false};
    bool MiscFlagAL{false};
    bool JoinEqualsSignRuns{true};
    int DateOrder{0};
    bool DrawOnWorkerThread{true};
    int ImageColorFormat{2};
    bool ConvertInvisibleText{false};
    double Scale{1.0};
    int MiscIntM{0};
    std::wstring FilesSuffix{L"_files"};
    std::wstring Separator{L"-"};
    int BoundingBoxMode{0};
    std::wstring DSVDelimiter{L","};
    bool MiscFlagAN{true};
    bool MiscFlagAO{false};
    SecondarySettingsRecord SecondarySettings;
    // The document writers' page pictures. AutoPagePicture chooses per page
    // between vector shapes (a page of few graphics that shapes can show)
    // and one picture of the page's graphics (its text left out) behind the
    // text; without it a page gets the picture when PagePictureDefault is
    // set and shapes when WriteVectorGraphics is. SeparatePictures cuts the
    // picture into the regions of the page that hold graphics;
    // InlinePictures anchors those regions between the paragraphs (exact
    // layout). HeaderFooterPictures puts the pictures of the running header
    // and footer bands into the header and footer. RotatedTextAsPicture: a
    // page with turned text gets the picture.
    bool AutoPagePicture{true};
    bool PagePictureDefault{true};
    bool SeparatePictures{true};
    bool InlinePictures{false};
    bool HeaderFooterPictures{true};
    bool RotatedTextAsPicture{false};
    // The cleaning of shown glyphs' texts: an unprintable code unit becomes
    // U+00A4 instead of dropping the glyph's text, and Latin ligatures are
    // expanded into their letters.
    bool MarkUnprintableCharacters{false};
    bool ExpandLigatures{true};
    // The text-run builder: overstruck characters handled, overstruck
    // spaces kept, text drawn over excluded instead of re-fonted, no spaces
    // inserted after raised or lowered characters, the first gap of a run
    // not taken into the space position, text hidden under later drawings
    // removed; in spreadsheet mode, tokens finished without floating
    // detection.
    bool HandleOverstrike{true};
    bool KeepOverstruckSpaces{true};
    bool ExcludeOverdrawnText{false};
    bool NoSpacesInScriptRanges{true};
    bool IgnoreFirstGap{false};
    bool RemoveHiddenText{true};
    bool SpreadsheetNoFloating{false};
    // The layout passes: every row taken as running text; the alignment
    // sorters freed once the cell grid or the word-processing layout is
    // built.
    bool AllRowsRunningText{false};
    bool FreeAlignmentSorters{true};
    // The spreadsheet passes: the count of aligned '$' amounts that splits
    // a column off, and the spaces a number needs before another one.
    int DollarColumnMinCount{15};
    int NumberGapSpaces{2};
};

}  // namespace Corvane::Morx
