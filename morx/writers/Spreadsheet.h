#pragma once
// The spreadsheet conversion: the text tokens of a list of pages become the
// cells of one sheet, each page below the one before, written as delimited
// text (to a string, the clipboard's tab-delimited text, or to a file) or
// handed back as the caller's list of rows. The whole conversion runs in
// the constructor; the object is destroyed right after. The workbook kinds
// (BIFF2, ODF spreadsheet, workbook package) fill an in-memory spreadsheet
// whose cells carry typed values, number formats, fonts and rotation, and
// write it once the pages are done. The kinds that need an installed
// spreadsheet application fail with msOfficeNotFound (the XLS workbook kind
// after its temporary package is written and removed again), the database
// kind with wrongParam, before anything runs.
//
// The delimited kind's page steps, and the names they go by here:
//
//   page step                         here
//   --------------------------------  --------------------------------------
//   DSVCell (line breaks dropped)     WriteDelimitedCell(..., false)
//   GetTextOutStream                  GetActiveDSVStream
//   lastRow, lastColumn               lastDSVRow, lastDSVColumn
//   currentRow                        rowOffset
//   pageFirstRow                      firstTokenRow
//   pageMaxRow                        maxTokenRow
//   pageHasContent                    pageHasCells
//   AnalysePage                       AnalysePage
//   AdmitToken                        AdmitToken
//   PlaceCell                         PlaceCell
//   StepToNextToken                   StepToNextToken
//   CountPageRows                     CountPageRows
//   SetRotatedTextConverted           MarkRotatedTextTokens
//   SeparateOverlappingColumns        ResolveColumnOverlaps
//   RealignFirstColumnRows            RealignFirstColumnTokens
//   DropFillerRows                    Tokenizer::RemoveFillerRows
//
// The options it reads, by the names of the spreadsheet conversion and the
// fields that hold them:
//
//   option                      getter of the page steps       field
//   --------------------------  -----------------------------  ------------------
//   BlankRowsBetweenPages       GetRowsBetweenPages            RowsBetweenPages
//   DSVDelimiter                (the member)                   DSVDelimiter
//   DecimalComma                GetDecimalComma                DecimalComma
//   MoveTrailingMinus           GetTrailingMinus               AllowTrailingMinus
//   KeepCurrencySymbolsApart    GetKeepCurrencySymbolsApart    SheetFlagE
//   RotatedTextMode             GetLayoutWithRotatedText       ConvertRotatedText
//   RealignFirstColumn          GetRealignFirstColumnRows      SheetFlagG
//   LayoutMode                  GetLayoutSettings              LayoutSettings.layoutPassMode
//   NoEmptyRows                 GetNoEmptyRows                 NoEmptyRows
//   TransposeSheet              GetTransposeSheet              TransposeSheet
//   FitColumnWidths             GetFitColumnWidths             FitColumnWidths
//   ParenthesizedNegatives      (the member)                   ParenthesizedNegatives
//   SingleWorksheet             GetSingleWorksheet             SingleWorksheet
//
// The last four act on the finished grid: NoEmptyRows and TransposeSheet
// move a placed cell before it is written (with the transposition,
// delimited text and row lists are held until the sheet is complete, since
// their rows come out in order); FitColumnWidths decides whether the
// collected widths reach the workbook; ParenthesizedNegatives picks the
// number format of a number written in parentheses; SingleWorksheet marks
// the rows where a package kind's next worksheet begins (every page when
// off, else a page past 65,535 rows of the sheet; BIFF2 holds one).
//
// Delimited text has no column limit and rows count in 64 bits; a sheet row
// past 2^31 fails with outDocCannotFitData.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "morx/AsyncDraw.h"
#include "morx/Document.h"

namespace Corvane::Morx {

class AutomationObject;
class CMiniExcel;
class File;
class FontTrackers;
class OOoCalcHelper;
struct ConversionWarning;
class Options;
class TableStructure;
class ProgressMonitor;
class TextToken;
class Token;
class Tokenizer;

enum class SpreadsheetOutputKind : int {
    BIFF2Workbook = 0,
    DelimitedText = 1,
    ODSDocument = 2,
    XLSWorkbook = 3,
    XLSXPackage = 4,
    SpreadsheetApplication = 5,
    RowList = 6,
    DatabaseTable = 7,
};

// One row for the database kind: its name and its cell texts.
struct DatabaseRow {
    std::wstring name;
    std::vector<std::wstring> cells;
};

// One entry per converted page, each a list of rows of cell texts.
using SheetRowList = std::vector<std::vector<std::vector<std::wstring>>>;

// Gives every rotated text token of the chain the conversion flag value;
// whether there was one.
bool MarkRotatedTextTokens(Token* first, bool value);
// Lone first-column text under a row whose token starts at the same place
// takes that token's successor's column.
void RealignFirstColumnTokens(Token* first);

class PDF2Spreadsheet {
public:
    // pages must not be empty (operationNotAvailable), unless useTableLayout
    // is set, which leaves result untouched then. An empty outputPath gives
    // delimited text appended to result; otherwise the file (UTF-8 with a
    // byte-order mark, CR LF) is written there and an existing one is
    // refused (fileSave) unless replaceExisting. The table layout takes its
    // columns from each page's band layout (Page::SetBandLayout) and splits
    // text by the layout's predefined tables; a page without a band layout
    // fails with operationNotAvailable before anything is written.
    PDF2Spreadsheet(const DocumentInformation& documentInfo, const std::vector<PageSelection>& pages,
                    const Options& options, bool useTableLayout, const std::wstring& outputPath, std::string& dsvResult,
                    SheetRowList& rowList, ProgressMonitor* monitor,
                    SpreadsheetOutputKind kind = SpreadsheetOutputKind::DelimitedText, bool replaceExisting = false,
                    std::vector<ConversionWarning>* warnings = nullptr);
    // An object for the cell writers alone, writing delimited text into its
    // text stream or cells of the kind into a cell store (tests); fonts: the
    // registry the cells take their fonts from.
    explicit PDF2Spreadsheet(const Options& options,
                             SpreadsheetOutputKind kind = SpreadsheetOutputKind::DelimitedText,
                             std::shared_ptr<FontTrackers> fonts = nullptr);
    ~PDF2Spreadsheet();
    PDF2Spreadsheet(const PDF2Spreadsheet&) = delete;
    PDF2Spreadsheet& operator=(const PDF2Spreadsheet&) = delete;

    // One delimited-text cell: line ends up to the row, delimiters up to the
    // column, the field (quoted when it holds the delimiter, a double quote,
    // a kept line break or, with ",", a comma of a text that is no number).
    // Lone surrogates become U+FFFD; control characters other than tab and
    // kept line breaks are dropped.
    void WriteDelimitedCell(std::int64_t row, std::int64_t column, const std::wstring& text, bool keepLineBreaks);
    // One cell of the row list's page entry.
    void AddRowListCell(std::vector<std::vector<std::wstring>>& page, std::int64_t row, std::int64_t column,
                        const std::wstring& text);
    std::ostringstream& GetActiveDSVStream() { return textStream; }
    // One cell of the database kind's pending row: a new row hands the
    // pending one on first (FlushDatabaseRow) and takes one empty cell per
    // column of the table structure that is not outside the table (kind 2);
    // the text goes into the cell of columnIndex, the outside columns not
    // counted. wrongParam without a table structure or for an index not
    // below its column count; inconsistency for an outside column, or for
    // another table structure within one row.
    void DBCell(std::int64_t row, std::int64_t column, const TableStructure* tableStruct, std::int64_t columnIndex,
                const std::wstring& text);
    // Hands the pending row to the database writer when one of its cells
    // holds text, then empties it and lets its table structure go. Without
    // a writer such a row cannot go anywhere: operationNotAvailable (the
    // row stays pending).
    void FlushDatabaseRow();
    const DatabaseRow& GetPendingDatabaseRow() const { return pendingDatabaseRow; }
    // The cell text of an admitted text token: with AllowTrailingMinus a
    // minus written after a number moves in front of it, in the token
    // itself; a number grouped by spaces loses the spaces.
    std::wstring CellText(Token* token) const;

    // One cell of the in-memory spreadsheet (row and column from 1): a
    // number (with the format, unless it is empty or "@"), a date serial
    // (workbook package kinds, dates not kept as text), or text; its font
    // from the token's font (package kinds) or a default face, its size from
    // the hint (half points), its rotation from the token. rowOut and
    // columnOut, when both are given, receive the 0-based place of a text
    // cell. outDocCannotFitData with the cell's reference beyond the kind's
    // sheet.
    void PutCellText(CMiniExcel& cells, std::int64_t row, std::int64_t column, std::wstring& text,
                     const std::string& format, int sizeHint, int style, const Token* source, int* rowOut = nullptr,
                     int* columnOut = nullptr);
    // The number-format code of a cell text (empty incoming format in the
    // plain layout).
    std::string ClassifyCellFormat(const std::wstring& text, const std::string& incoming) const;

    class AsyncDBWriter;
    // The wide "A1" reference of a cell (column and row from 1) as the
    // spreadsheet application is addressed: the reference offsets added,
    // a row below 1 taken as 1.
    std::wstring GetCellReference(std::int64_t column, std::int64_t row) const;
    // Quits a started spreadsheet application; nothing without one.
    static void EndSpreadsheetApplication(AutomationObject& application);

    // --- token fix-ups on the cell grid
    // Full stops in front of a leader's text (or of a text starting "..")
    // go, unless the text is only full stops.
    void StripLeadingDots(Token* first);
    // Two neighbouring columns whose extents overlap are parted at the gap
    // that separates their tokens.
    void ResolveColumnOverlaps(Token* first);

    std::int64_t lastDSVRow{0};
    std::int64_t lastDSVColumn{0};
    std::int64_t rowsWritten{0};
    std::int64_t rowOffset{0};

private:
    void Conversion_Excel_Auto21(ProgressMonitor* monitor, bool useTableLayout, const std::wstring& outputPath,
                                 std::string& dsvResult, SheetRowList& rowList);
    Token* AnalysePage(Tokenizer& tokenizer, std::size_t pageIndex, const std::shared_ptr<Page>& page);
    // Whether the token becomes a cell (its trailing spaces trimmed and its
    // row counted); otherwise the walk passes it over.
    bool AdmitToken(Token* token);
    void PlaceCell(const Token* token, std::int64_t& row, std::int64_t& column) const;
    Token* StepToNextToken(Token* token);
    void CountPageRows(std::size_t pageIndex);
    // The empty rows between two pages.
    std::int64_t RowsBetweenPages() const;
    // Moves the text of the page to the file sink, if there is one.
    void FlushToFile();
    bool WorkbookKind() const;
    // A workbook kind's cell: width, font style, format (from the column's
    // type when one is given) and value.
    void StoreWorkbookCell(Token* token, std::int64_t row, std::int64_t column, const std::wstring& text,
                           const std::string& incoming = std::string());
    // The width unit of the token's cell, its column widened for it.
    int NoteColumnWidth(const TextToken& t, std::int64_t column);

    // --- the table layout's cells: with the page's own row lines each band
    // between two of them is one sheet row, the lines of text of a cell
    // joined in one cell.
    void PlaceTableLayoutCell(Token* token, SheetRowList& rowList);
    // Collects a token's text into its slot of the table row.
    void CollectTableCell(Token* token, const TableStructure* table, const std::wstring& cellText,
                          const std::wstring& textBeforeRewrite, const std::string& format, bool pointForm);
    // Writes the collected table row at tableRow.
    void FlushTableRow(SheetRowList& rowList);
    void ClearRowSlots();
    void StartTableLayoutPage(std::size_t pageIndex);
    // Writes the cell store in the output kind.
    void FinishWorkbook(std::int64_t lastRowOffset);
    // The grid options on a placed cell: empty rows above it taken out
    // (NoEmptyRows; firstOfPage keeps the gap between pages), then rows and
    // columns swapped (TransposeSheet). False when the cell is left out: a
    // row beyond the 256 columns it would become.
    bool MoveCellPlace(std::int64_t& row, std::int64_t& column, bool& firstOfPage);
    // Writes the cells held for a transposed delimited text or row list
    // page, rows then columns in order.
    void WriteHeldCells(std::vector<std::vector<std::wstring>>* page);

    DocumentInformation documentInfo;
    std::vector<PageSelection> pages;
    const Options& options;
    SpreadsheetOutputKind outputKind{SpreadsheetOutputKind::DelimitedText};
    bool replaceExisting{false};
    std::wstring outputPath;
    std::shared_ptr<FontTrackers> fontTrackers;
    std::ostringstream textStream;
    std::unique_ptr<File> fileStream;
    // The spreadsheet application's major version is above 8, and the
    // offsets its cell references take (GetCellReference). Nothing here
    // starts an application, so they keep these values.
    bool applicationVersionAbove8{false};
    int referenceColumnOffset{0};
    int referenceRowOffset{0};
    // The database kind's row under construction and its writer; the kind
    // is refused before either is used.
    DatabaseRow pendingDatabaseRow;
    const TableStructure* pendingDatabaseTable{nullptr};
    std::unique_ptr<AsyncDBWriter> databaseWriter;

    std::vector<ConversionWarning>* warnings{nullptr};
    std::unique_ptr<CMiniExcel> cellStore;
    std::unique_ptr<OOoCalcHelper> packageWriter;
    std::vector<int> columnWidths;
    int maxColumn{0};
    // The same by worksheet of the package kinds (from 0).
    std::vector<std::vector<int>> sheetColumnWidths;
    std::vector<int> sheetMaxColumns;
    bool decimalCommaActive{false};

    // The table layout: the page being converted and the count of page
    // distances the predefined tables are looked for at.
    bool tableLayout{false};
    int tableCounter{2};
    std::shared_ptr<Page> currentPage;

    // The grid options' bookkeeping: rows taken out so far, the last row
    // placed, and the cells of a transposed text sheet until it is done.
    struct HeldCell {
        std::int64_t row;
        std::int64_t column;
        std::wstring text;
    };
    std::int64_t rowsSaved{0};
    std::int64_t lastPlacedRow{0};
    bool cellsPlaced{false};
    std::vector<HeldCell> heldCells;

    // The page's row bookkeeping.
    std::int64_t firstTokenRow{0};
    std::int64_t maxTokenRow{0};
    bool pageHasCells{false};

    // The table layout's collection of one table row (100 slots): per slot
    // the cell text, the text before the decimal-comma rewrite, the first
    // token (its font), whether the text is in the point form, the format.
    struct RowSlot {
        std::wstring text;
        std::wstring second;
        const Token* source{nullptr};
        bool pointForm{false};
        std::string format{"D"};
    };
    std::vector<RowSlot> rowSlots;
    int slotCount{0};
    std::int64_t tableRow{0};
    bool tableRowPending{false};
    const TableStructure* currentTable{nullptr};
    int charWidth{20};
    // Per page.
    std::int64_t lastTokenRow{0};
    std::int64_t mergedLines{0};
    std::int64_t lastMergedRow{-1};
    std::int64_t tableRowsFlushed{0};
    std::int64_t lastTableTokenRow{0};
    int lineIndex{0};
    int firstOpenLine{0};
    bool rowComplete{true};
    std::int64_t jumpCount{0};
    std::int64_t removedRows{0};
    bool hasPreviousCell{false};
    std::int64_t previousRow{0};
    std::int64_t previousColumn{0};
    bool firstPage{false};
    bool lastPage{false};
};

}  // namespace Corvane::Morx
