// The spreadsheet conversion driver: per page the drawing, the spreadsheet
// token passes, the layout passes and the cell grid, the grid fix-ups and
// the walk that places the admitted tokens as cells; then the text handed
// to the caller or the file moved into place.

#include "morx/writers/Spreadsheet.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>
#include <locale>
#include <new>
#include <set>

#include "bast/Files.h"
#include "bast/Numbers.h"
#include "bast/Strings.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Progress.h"
#include "morx/layout/TableStructure.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/Init.h"
#include "morx/writers/CellValues.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/OutputFiles.h"
#include "morx/writers/SheetPackages.h"
#include "morx/writers/Workbook.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kSheetDriver = "Corvane::Morx::PDF2Spreadsheet::Conversion_Excel_Auto21";
// Sheet rows are counted in 64 bits; past this the sheet cannot hold them.
constexpr std::int64_t kMaxSheetRow = std::int64_t(1) << 31;
// A page gap larger than this is a damaged option, not a layout wish.
constexpr int kMaxRowsBetweenPages = 65535;
// The rows a worksheet shared by the pages takes before a page begins the
// next one.
constexpr std::size_t kRowsPerWorksheet = 65535;
// The kinds bound to one sheet of the old workbook format take no page that
// would begin past this many rows: the rest could not be stored.
constexpr std::int64_t kSingleSheetPageStartRows = 65000;

bool IsCellText(const Token* t) { return t && t->type == textToken && t->use; }

// A number written with decimal commas in the point form: points and
// commas exchanged, spaces gone.
std::wstring PointFormOf(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L' ') continue;
        out.push_back(c == L'.' ? L',' : c == L',' ? L'.' : c);
    }
    return out;
}

std::int64_t CheckedRow(std::int64_t row)
{
    if (row > kMaxSheetRow || row < -kMaxSheetRow) CORVANE_THROW(outDocCannotFitData, kSheetDriver, Bast::ToWStr(row));
    return row;
}

// The text as the output can hold it: surrogate pairs joined, lone
// surrogates and values beyond Unicode as U+FFFD, control characters gone
// except tab and, when kept, line breaks.
std::wstring CleanCellText(const std::wstring& text, bool keepLineBreaks)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        std::uint32_t c = std::uint32_t(text[k]);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && std::uint32_t(text[k + 1]) >= 0xDC00 &&
            std::uint32_t(text[k + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (std::uint32_t(text[k + 1]) - 0xDC00);
            ++k;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        if (c == L'\n' || c == L'\r') {
            if (keepLineBreaks) out.push_back(wchar_t(c));
            continue;
        }
        if ((c < 0x20 && c != L'\t') || (c >= 0x7F && c <= 0x9F)) continue;
        out.push_back(wchar_t(c));
    }
    return out;
}

}  // namespace

bool MarkRotatedTextTokens(Token* first, bool value)
{
    bool found = false;
    for (Token* t = first; t; t = t->next) {
        if (t->type != textToken || t->IsUpright()) continue;
        t->use = value;
        found = true;
    }
    return found;
}

void RealignFirstColumnTokens(Token* first)
{
    for (Token* p = first; p; p = p->next) {
        if (!IsCellText(p) || p->column != 1) continue;
        if (p->next && !(p->next->row > p->row)) continue;
        const Token* prev = p->previous;
        if (!prev || prev->row != p->row - 1) continue;
        const double size = p->AsText().fontSize;
        for (const Token* s = prev; s && s->row == p->row - 1; s = s->previous) {
            if (!(size > std::fabs(double(s->x1) - p->x1))) continue;
            const Token* b = s->previous;
            if (!b || b->row != p->row - 1 || p->x1 > b->x2) {
                if (s->next) p->column = s->next->column;
                break;
            }
        }
    }
}

PDF2Spreadsheet::PDF2Spreadsheet(const Options& options_, SpreadsheetOutputKind kind,
                                 std::shared_ptr<FontTrackers> fonts)
    : options(options_), outputKind(kind), fontTrackers(std::move(fonts))
{
    textStream.imbue(std::locale::classic());
}

PDF2Spreadsheet::PDF2Spreadsheet(const DocumentInformation& info, const std::vector<PageSelection>& pages_,
                                 const Options& options_, bool useTableLayout, const std::wstring& outputPath_,
                                 std::string& dsvResult, SheetRowList& rowList, ProgressMonitor* monitor,
                                 SpreadsheetOutputKind kind, bool replaceExisting_,
                                 std::vector<ConversionWarning>* warnings_)
    : documentInfo(info), pages(pages_), options(options_), outputKind(kind), replaceExisting(replaceExisting_),
      outputPath(outputPath_), warnings(warnings_)
{
    textStream.imbue(std::locale::classic());
    Conversion_Excel_Auto21(monitor, useTableLayout, outputPath, dsvResult, rowList);
}

PDF2Spreadsheet::~PDF2Spreadsheet() = default;

std::int64_t PDF2Spreadsheet::RowsBetweenPages() const
{
    const int gap = options.GetRowsBetweenPages();
    if (gap > kMaxRowsBetweenPages) CORVANE_THROW(wrongParam, kSheetDriver, Bast::ToWStr(gap));
    return std::max(gap, 0);
}

void PDF2Spreadsheet::Conversion_Excel_Auto21(ProgressMonitor* monitor, bool useTableLayout,
                                              const std::wstring& path, std::string& dsvResult, SheetRowList& rowList)
{
    // The spreadsheet application's automation object (none on this platform).
    AutomationObject application;
    try {
        if (!path.empty() && !replaceExisting && Bast::FileDirExists(path)) CORVANE_THROW(fileSave, kSheetDriver, path);
        const bool automation = outputKind == SpreadsheetOutputKind::XLSWorkbook ||
                                outputKind == SpreadsheetOutputKind::SpreadsheetApplication;
        if (automation) {
            if (path.find_first_of(L"[]") != std::wstring::npos) CORVANE_THROW(wrongParam, kSheetDriver);
            if (path.size() > 218) CORVANE_THROW(wrongParam, kSheetDriver, Bast::ToWStr(path.size()));
        }
        if (outputKind == SpreadsheetOutputKind::DatabaseTable) {
            if (useTableLayout) CORVANE_THROW(wrongParam, kSheetDriver);
            CORVANE_THROW(wrongParam, kSheetDriver);
        }
        if (WorkbookKind() && path.empty()) CORVANE_THROW(wrongParam, kSheetDriver);
        lastDSVRow = lastDSVColumn = rowOffset = 0;
        rowsSaved = lastPlacedRow = 0;
        cellsPlaced = false;
        heldCells.clear();
        // Nothing to convert is an error in either layout, before anything
        // is written.
        if (pages.empty()) CORVANE_THROW(operationNotAvailable, kSheetDriver);
        // Table mode builds its cell grid by the pages' band layouts: a page
        // without one ends the conversion before anything is written.
        tableLayout = useTableLayout;
        tableCounter = 2;
        if (useTableLayout)
            for (const PageSelection& entry : pages)
                if (entry.page) entry.page->GetVertLinesMaxNum();
        // A damaged page gap fails before anything is written.
        RowsBetweenPages();

        fontTrackers = std::make_shared<FontTrackers>();
        rowsWritten = 0;
        applicationVersionAbove8 = false;
        referenceColumnOffset = referenceRowOffset = 0;
        if (outputKind == SpreadsheetOutputKind::SpreadsheetApplication &&
            !application.CreateDispatch(L"Excel.Application"))
            CORVANE_THROW(msOfficeNotFound, kSheetDriver);
        if (WorkbookKind()) {
            const bool package = outputKind != SpreadsheetOutputKind::BIFF2Workbook;
            cellStore = std::make_unique<CMiniExcel>(package, package);
            if (package) {
                packageWriter = std::make_unique<OOoCalcHelper>(documentInfo, cellStore.get());
                cellStore->tableLimit = 5000;
            }
        }
        columnWidths.assign(257, 160);
        maxColumn = 0;
        sheetColumnWidths.clear();
        sheetMaxColumns.clear();
        const bool delimited = outputKind == SpreadsheetOutputKind::DelimitedText;
        if (delimited && !path.empty()) {
            try {
                fileStream = std::make_unique<File>(path, false, false, replaceExisting);
            } catch (Bast::Errors& e) {
                // The file's own reason stays beneath the conversion's.
                e.emplace_back(ToErrorInfo(fileOpen), kSheetDriver, __LINE__);
                throw;
            }
            static const char bom[] = "\xEF\xBB\xBF";
            fileStream->Write(bom, 3);
        }
        if (outputKind == SpreadsheetOutputKind::RowList) rowList.reserve(rowList.size() + pages.size());
        ProgressReporter reporter(pages.size() >= 2 ? monitor : nullptr, pages.size(), 0);
        DrawSettings settings(options);
        settings.imagesToRaster = false;
        settings.drawingMode = 0;
        settings.dropLeaders = true;
        settings.spreadsheetMode = useTableLayout;
        settings.splitAtRules = false;
        // Cells carry text only: the glyph boxes, half of a page's memory,
        // are not kept.
        settings.keepGlyphGeometry = false;
        // The sheet takes turned text as tokens of their own, each with its
        // angle (the layout passes take them in when the option asks for
        // it): the drawer hands them on instead of leaving them to a page
        // picture.
        Options drawing = options;
        drawing.ConvertRotatedText = false;
        AsyncPageDrawer drawer(drawing, settings, fontTrackers, pages, monitor);
        for (std::size_t j = 0; j < pages.size(); ++j) {
            const PageSelection& entry = pages[j];
            if (!entry.page) CORVANE_THROW(inconsistency, kSheetDriver, Bast::ToWStr(j + 1));
            if (outputKind == SpreadsheetOutputKind::RowList) rowList.emplace_back();
            // Stopped before the page is drawn, not after every page was.
            if ((outputKind == SpreadsheetOutputKind::BIFF2Workbook || automation) &&
                rowsWritten > kSingleSheetPageStartRows)
                CORVANE_THROW(outDocCannotFitData, kSheetDriver);
            std::shared_ptr<Tokenizer> tokenizer;
            std::shared_ptr<Draw> pageDrawer;
            drawer.Draw(entry.page, tokenizer, pageDrawer);
            if (!tokenizer) CORVANE_THROW(inconsistency, kSheetDriver, Bast::ToWStr(j + 1));
            std::vector<ConversionArea> areas;
            for (const auto& r : entry.areas) areas.push_back({r.x0, r.y0, r.x1, r.y1});
            tokenizer->MarkSelectedTokens(areas);
            // The page's automatic row lines are as they were once its
            // cells are written, also when the page fails.
            Page::PageHLsGuard rowLinesGuard(entry.page);
            firstPage = j == 0;
            lastPage = j + 1 == pages.size();
            Token* const firstCell = AnalysePage(*tokenizer, j, entry.page);
            if (tableLayout) StartTableLayoutPage(j);
            bool firstOfPage = true;
            for (Token* cell = firstCell; cell; cell = StepToNextToken(cell)) {
                if (!AdmitToken(cell)) continue;
                if (tableLayout) {
                    PlaceTableLayoutCell(cell, rowList);
                    continue;
                }
                std::int64_t row = 0, column = 0;
                PlaceCell(cell, row, column);
                if (!MoveCellPlace(row, column, firstOfPage)) continue;
                std::wstring text = CellText(cell);
                // The row list, like the workbooks, takes a number written
                // with decimal commas in the point form.
                if (outputKind == SpreadsheetOutputKind::RowList && options.DecimalComma &&
                    ClassifySeparatedNumber(text))
                    text = PointFormOf(text);
                // The page holds right-to-left runs in the order they are
                // drawn; the delimited text and the row list are read as
                // text, so they get the reading order a stored cell gets.
                if (!cellStore && options.ReorderRightToLeftCells) ReorderRTLText(text);
                if (!cellStore && options.GetTransposeSheet()) heldCells.push_back({row, column, std::move(text)});
                else if (delimited) WriteDelimitedCell(row, column, text, false);
                else if (cellStore) StoreWorkbookCell(cell, row, column, text);
                else AddRowListCell(rowList.back(), row, column, text);
            }
            // A table row still collected ends with its page.
            if (tableLayout && slotCount >= 1) {
                FlushTableRow(rowList);
                tableRow = CheckedRow(tableRow + 1);
                ++tableRowsFlushed;
            }
            if (tableLayout) ClearRowSlots();
            if (outputKind == SpreadsheetOutputKind::RowList && options.GetTransposeSheet())
                WriteHeldCells(&rowList.back());
            CountPageRows(j);
            tokenizer->ReleaseTokens();
            FlushToFile();
            reporter.SetProgress(std::int64_t(j + 1));
        }
        if (delimited && options.GetTransposeSheet()) WriteHeldCells(nullptr);
        if (fileStream) {
            FlushToFile();
            fileStream->Close();
            fileStream.reset();
        } else if (delimited) {
            dsvResult += ResetStringStream(textStream);
        } else if (cellStore) {
            FinishWorkbook(rowOffset);
            if (outputKind == SpreadsheetOutputKind::XLSWorkbook) {
                // The package goes to the application, which opens it and
                // saves it as an XLS workbook; it is removed in every case.
                FileAutoRemove temporary;
                const std::wstring temp = GetTempFilePath(L"int", L"xlsx");
                packageWriter->WriteToExcel2007(temp);
                packageWriter.reset();
                temporary.Attach(temp);
                cellStore.reset();
                if (!application.CreateDispatch(L"Excel.Application")) CORVANE_THROW(msOfficeNotFound, kSheetDriver);
            }
        }
    } catch (const Bast::Errors&) {
        EndSpreadsheetApplication(application);
        throw;
    } catch (const std::exception& e) {
        EndSpreadsheetApplication(application);
        CORVANE_THROW(Bast::ErrorInfo::FromStdException(e), kSheetDriver);
    } catch (...) {
        EndSpreadsheetApplication(application);
        CORVANE_THROW(unknown, kSheetDriver);
    }
}

std::wstring PDF2Spreadsheet::GetCellReference(std::int64_t column, std::int64_t row) const
{
    return Bast::StrToWStr(CellReferenceA1(column + referenceColumnOffset, row + referenceRowOffset));
}

void PDF2Spreadsheet::FlushToFile()
{
    if (!fileStream) return;
    const std::string text = ResetStringStream(textStream);
    try {
        fileStream->Write(text.data(), text.size());
        std::FILE* f = fileStream->GetHandle();
        if (std::fflush(f) != 0 || std::ferror(f)) CORVANE_THROW(fileIO, kSheetDriver, outputPath);
    } catch (const Bast::Errors& e) {
        // A short write names its cause; the caller is told which file.
        if (e.LastCode() == "Morx::fileIO") throw;
        CORVANE_THROW(fileIO, kSheetDriver, outputPath, Bast::ToWStr(e.LastCode()));
    }
}

Token* PDF2Spreadsheet::AnalysePage(Tokenizer& t, std::size_t pageIndex, const std::shared_ptr<Page>& page)
{
    currentPage = page;
    pageHasCells = false;
    maxTokenRow = 0;
    t.SplitMonospacedColumns(t.firstToken, 0);
    t.SplitSpaceSeparatedNumbers(t.firstToken, options.DecimalComma);
    t.SplitDashLeaders(t.firstToken, options.DecimalComma);
    t.NormalizePercentAndParenNumbers(t.firstToken);
    t.SplitNumberRuns(t.firstToken, options.DecimalComma);
    if (!options.GetKeepCurrencySymbolsApart()) t.JoinCurrencySymbols(t.firstToken, options.DecimalComma, false);
    t.JoinSplitParenNumbers(t.firstToken, options.DecimalComma, false);
    t.ExcludeFlaggedTokens();
    bool rotated = false;
    if (options.GetLayoutWithRotatedText()) {
        rotated = MarkRotatedTextTokens(t.firstToken, true);
        if (rotated) t.useRotation = true;
    }
    t.RunLayoutPasses(1, options.GetLayoutSettings().layoutPassMode, 2);
    t.BuildCellGrid(tableLayout ? page : nullptr, 1, tableLayout ? 2 : 0);
    if (rotated) MarkRotatedTextTokens(t.firstToken, false);
    t.useRotation = false;
    if (tableLayout && page && page->GetBandLayout()) {
        // The predefined tables of the page's layout.
        const PageBandLayout& layout = *page->GetBandLayout();
        if (!layout.tableColumns.empty()) {
            const int found = t.MapCellsToTableColumns(layout.tablePlacements, layout.tableColumns, tableCounter);
            if (found == 0) {
                tableCounter = 2;
                t.MapTokensToTableCells(layout.tablePlacements, layout.tableColumns);
            } else {
                tableCounter = found + 1;
            }
        }
        if (!layout.cellColumns.empty()) t.CollectTableCellVectors(layout.cellPlacements, layout.cellColumns);
    }

    rowOffset = rowsWritten;
    if (pageIndex != 0) {
        const std::int64_t gap = RowsBetweenPages();
        rowOffset = CheckedRow(rowOffset + gap);
        if (outputKind == SpreadsheetOutputKind::DelimitedText && !options.GetTransposeSheet())
            for (std::int64_t k = 0; k < gap; ++k) GetActiveDSVStream() << '\n';
    }
    if (t.firstOrderedToken) {
        t.RemoveFillerRows(t.firstOrderedToken, 0, 0, 0);
        StripLeadingDots(t.firstOrderedToken);
        t.RenumberRowsMonotonic(t.firstOrderedToken);
        t.AlignTokensToHorLines(t.firstOrderedToken, !tableLayout, true);
        // The column lines of a table layout are the user's: the grid
        // fix-ups of the plain layout leave them alone.
        if (!tableLayout) {
            ResolveColumnOverlaps(t.firstOrderedToken);
            if (options.GetRealignFirstColumnRows()) RealignFirstColumnTokens(t.firstOrderedToken);
        }
    }
    firstTokenRow = 0;
    return t.firstOrderedToken;
}

bool PDF2Spreadsheet::AdmitToken(Token* t)
{
    if (t->type != textToken || t->AsText().GetText().empty() || !t->use) return false;
    // In table mode text outside the page's bands is not converted.
    if (tableLayout) {
        const int band = Page::GetTokenHorLineIndex(currentPage.get(), *t, true);
        if (band < 0) return false;
        // A band's table leaves out the header and footer and the columns
        // outside its body.
        if (const TableStructure* tableStruct = currentPage->GetTableStructurePtr(band)) {
            const Page& page = *currentPage;
            const double top = std::min(t->y1, t->y2), bottom = std::max(t->y1, t->y2);
            if (page.GetUseHeader() && (!page.GetKeepFirstHeader() || !firstPage) && page.GetHeaderPos() >= top)
                return false;
            if (page.GetUseFooter() && (!page.GetKeepLastFooter() || !lastPage) &&
                0.8 * top + 0.2 * bottom >= page.GetFooterPos())
                return false;
            if (t->column < 1) return false;
            if (std::size_t(t->column - 1) < tableStruct->verticalLines.size() &&
                tableStruct->verticalLines[std::size_t(t->column - 1)].kind == 2)
                return false;
        }
    }
    TextToken& text = t->AsText();
    while (!text.GetText().empty() && text.GetText().back() == L' ') text.RemoveCharBack();
    pageHasCells = true;
    maxTokenRow = std::max<std::int64_t>(maxTokenRow, t->row);
    if (firstTokenRow == 0) firstTokenRow = t->row;
    // Delimited text and row lists take any column: no token is dropped.
    return true;
}

void PDF2Spreadsheet::PlaceCell(const Token* t, std::int64_t& row, std::int64_t& column) const
{
    column = std::max(t->column, 1);
    row = CheckedRow(rowOffset + std::int64_t(t->row) - firstTokenRow + 1);
}

bool PDF2Spreadsheet::MoveCellPlace(std::int64_t& row, std::int64_t& column, bool& firstOfPage)
{
    if (options.GetNoEmptyRows()) {
        // The rows a line would leave empty above it are taken out, and
        // the page after starts that many rows higher; the gap between
        // pages stays.
        row -= rowsSaved;
        if (!firstOfPage && row > lastPlacedRow + 1) {
            rowsSaved += row - lastPlacedRow - 1;
            row = lastPlacedRow + 1;
        }
        lastPlacedRow = row;
    }
    // A page that starts a worksheet of a package kind: every page when
    // the pages do not share one, else the page that would take the sheet
    // past its rows. A transposed sheet stays one.
    if (firstOfPage && cellsPlaced && cellStore && cellStore->packageFlag && !options.GetTransposeSheet()) {
        const std::size_t start = std::size_t(std::max<std::int64_t>(row - 1, 0));
        const std::size_t current = cellStore->sheetStarts.empty() ? 0 : cellStore->sheetStarts.back();
        if (start > current && (!options.GetSingleWorksheet() || start - current >= kRowsPerWorksheet))
            cellStore->sheetStarts.push_back(start);
    }
    cellsPlaced = true;
    firstOfPage = false;
    if (options.GetTransposeSheet()) {
        // A row becomes a column: the sheet has 256 of them.
        if (row > 255) return false;
        std::swap(row, column);
    }
    return true;
}

void PDF2Spreadsheet::WriteHeldCells(std::vector<std::vector<std::wstring>>* page)
{
    std::stable_sort(heldCells.begin(), heldCells.end(), [](const HeldCell& a, const HeldCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    if (page) lastDSVRow = heldCells.empty() ? 0 : heldCells.front().row;
    for (const HeldCell& c : heldCells) {
        if (page) AddRowListCell(*page, c.row, c.column, c.text);
        else WriteDelimitedCell(c.row, c.column, c.text, false);
    }
    heldCells.clear();
    heldCells.shrink_to_fit();
}

Token* PDF2Spreadsheet::StepToNextToken(Token* t)
{
    Token* n = t->next;
    if (!n) return nullptr;
    if (t->paragraph == n->paragraph && t->tableIndex == n->tableIndex) return n;
    if (t->rowValue <= 0) return n;
    const double a = n->type == textToken ? n->AsText().fontSize : 0;
    const double b = t->type == textToken ? t->AsText().fontSize : 0;
    const double d = double(n->rowValue) - double(t->rowValue);
    if (!tableLayout && d > 1.5 * std::max(a, b)) {
        rowOffset = CheckedRow(rowOffset + 1);
        rowsWritten = CheckedRow(rowsWritten + 1);
    }
    return n;
}

void PDF2Spreadsheet::CountPageRows(std::size_t pageIndex)
{
    if (!pageHasCells) return;
    if (!tableLayout) {
        rowsWritten = CheckedRow(rowsWritten + maxTokenRow);
        if (pageIndex != 0) rowsWritten = CheckedRow(rowsWritten + RowsBetweenPages());
        return;
    }
    // A table layout's page takes the rows from its first to its last, with
    // the line jumps counted or the rows compacted away.
    const std::int64_t span = lastTokenRow - firstTokenRow;
    if (options.CountLineJumps) rowsWritten = CheckedRow(rowsWritten + span + jumpCount + 2);
    else if (options.CompactRows) rowsWritten = CheckedRow(rowsWritten + span - removedRows + 2);
    else {
        rowsWritten = CheckedRow(rowsWritten + span + 1);
        if (pageIndex != 0) rowsWritten = CheckedRow(rowsWritten + RowsBetweenPages());
    }
    // A table at the end of the page may reach below its text rows (bands
    // without text counted as rows): the next page starts below it.
    rowsWritten = std::max(rowsWritten, tableRow - 1);
}

void PDF2Spreadsheet::ClearRowSlots()
{
    rowSlots.assign(100, RowSlot());
    slotCount = 0;
}

void PDF2Spreadsheet::StartTableLayoutPage(std::size_t pageIndex)
{
    tableRow = pageIndex == 0 ? 1 : CheckedRow(tableRow + RowsBetweenPages());
    ClearRowSlots();
    tableRowPending = false;
    currentTable = nullptr;
    charWidth = 20;
    lastTokenRow = 0;
    mergedLines = 0;
    lastMergedRow = -1;
    tableRowsFlushed = 0;
    lastTableTokenRow = 0;
    lineIndex = 0;
    firstOpenLine = 0;
    rowComplete = true;
    jumpCount = 0;
    removedRows = 0;
    hasPreviousCell = false;
    previousRow = previousColumn = 0;
}

namespace {

// The column type of a table's vertical-line record; 0 without one.
int ColumnTypeOf(const TableStructure* table, std::int64_t index)
{
    if (!table || index < 0 || std::size_t(index) >= table->verticalLines.size()) return 0;
    const int kind = table->verticalLines[std::size_t(index)].kind;
    return kind >= 0 && kind <= 2 ? kind : 0;
}

}  // namespace

void PDF2Spreadsheet::PlaceTableLayoutCell(Token* token, SheetRowList& rowList)
{
    TextToken& t = token->AsText();
    const Page& page = *currentPage;
    const TableStructure* tableStruct = page.GetTableStructurePtr(Page::GetTokenHorLineIndex(&page, *token, true));
    decimalCommaActive = options.DecimalComma;
    if (token->column > 255) return;
    // Less the token rows merged into table cells; negative once text after
    // a table has moved below the empty rows the table counted.
    std::int64_t row = CheckedRow(rowOffset + std::int64_t(token->row) - firstTokenRow + 1);
    row = CheckedRow(row - mergedLines);

    // With the page's own row lines every token is part of a table row;
    // without them the tokens of a band whose table has a column grid are,
    // the table's rows parted by the page's lines.
    const bool tableMode = page.IsCustHorLinesEnabled() || (tableStruct && tableStruct->HasGrid());
    if (tableMode) {
        tableRowPending = true;
        if (packageWriter && (outputKind == SpreadsheetOutputKind::XLSWorkbook ||
                              outputKind == SpreadsheetOutputKind::XLSXPackage))
            packageWriter->wrapText = true;
        if (token->row > lastTableTokenRow) {
            bool passedLine = false;
            const int lines = page.GetHLsNum();
            while (lineIndex < lines) {
                if (std::trunc(page.GetHorLinePos(lineIndex)) >= double(token->rowValue) - 2) break;
                if (!passedLine && options.CountEmptyLineRows) firstOpenLine = lineIndex + 1;
                ++lineIndex;
                passedLine = true;
            }
            if (tableStruct != currentTable || passedLine) {
                if (slotCount >= 1) {
                    FlushTableRow(rowList);
                    tableRow = CheckedRow(tableRow + 1);
                    ++tableRowsFlushed;
                    rowComplete = true;
                }
                // Bands without text between two rows stay empty rows.
                if (options.CountEmptyLineRows && lineIndex - firstOpenLine > 0) {
                    tableRow = CheckedRow(tableRow + (lineIndex - firstOpenLine));
                    tableRowsFlushed += lineIndex - firstOpenLine;
                }
                ClearRowSlots();
            }
            lastTableTokenRow = token->row;
        } else {
            rowComplete = false;
        }
    } else {
        // Text after a table: the table's last collected row goes first,
        // where it stands, however many of its cells it holds and whatever
        // band the text lies in.
        if (slotCount >= 1) {
            FlushTableRow(rowList);
            ++tableRowsFlushed;
            tableRow = CheckedRow(tableRow + 1);
            ClearRowSlots();
            rowComplete = true;
            // The table's rows may reach further down than its text rows
            // (bands without text counted as rows): this text and the text
            // after it move below them rather than onto them.
            if (row < tableRow) {
                mergedLines -= tableRow - row;
                row = tableRow;
            }
            if (hasPreviousCell) previousRow = std::max(previousRow, tableRow - 1);
        }
        // The page's lines above this text are behind it: a table below
        // counts only the lines its own rows pass.
        const int lines = page.GetHLsNum();
        while (lineIndex < lines && std::trunc(page.GetHorLinePos(lineIndex)) < double(token->rowValue) - 2)
            ++lineIndex;
        tableRowPending = false;
    }

    // Columns outside the band's table do not count.
    std::int64_t column = token->column;
    for (int k = 0; k < std::min(token->column, 250); ++k)
        if (ColumnTypeOf(tableStruct, k) == 2) --column;
    column = std::max<std::int64_t>(column, 1);

    if (options.CountLineJumps && token->previous) {
        const double top = std::min(token->y1, token->y2);
        const double before = std::min(token->previous->y1, token->previous->y2);
        if (top > 100 && top - before > 20) ++jumpCount;
    }
    if (hasPreviousCell && options.CompactRows && previousColumn >= column) {
        removedRows += row - previousRow - 1;
        row = previousRow + 1;
    }
    hasPreviousCell = true;
    previousRow = row;
    previousColumn = column;

    // The cell text: the trailing minus moved, then, for the workbook
    // kinds, a separated number with decimal commas in the point form.
    const std::wstring text = CellText(token);
    std::wstring cellText = text;
    std::wstring textBeforeRewrite = t.GetText();
    bool pointForm = false;
    if ((cellStore || outputKind == SpreadsheetOutputKind::RowList) && options.DecimalComma &&
        ClassifySeparatedNumber(textBeforeRewrite)) {
        cellText = PointFormOf(textBeforeRewrite);
        decimalCommaActive = false;
        pointForm = true;
    }
    if (!cellStore && options.ReorderRightToLeftCells) {
        ReorderRTLText(cellText);
        ReorderRTLText(textBeforeRewrite);
    }
    // The column's type (general, text) sets the format of its numbers.
    const std::string incoming = ColumnTypeEnumToStr(ColumnTypeOf(tableStruct, std::int64_t(token->column) - 1));

    if (!tableRowPending) {
        if (outputKind == SpreadsheetOutputKind::DelimitedText) WriteDelimitedCell(row, column, cellText, false);
        else if (cellStore) StoreWorkbookCell(token, row, column, text, incoming);
        else AddRowListCell(rowList.back(), row, column, cellText);
        tableRow = CheckedRow(row + 1);
    } else {
        std::string format;
        if (cellStore) {
            charWidth = NoteColumnWidth(t, column);
            const bool spaceGrouped = ClassifySpaceGroupedNumber(textBeforeRewrite) == 1;
            const std::size_t slot = std::size_t(column - 1);
            const bool raised = outputKind == SpreadsheetOutputKind::XLSXPackage && t.scriptRanges.size() == 1 &&
                                t.scriptRanges[0].kind != 0;
            if (!spaceGrouped && (slot >= rowSlots.size() || rowSlots[slot].text.empty()))
                format = raised ? std::string("@") : ClassifyCellFormat(cellText, incoming);
        }
        CollectTableCell(token, tableStruct, cellText, textBeforeRewrite, format, pointForm);
    }
    lastTokenRow = std::int64_t(token->row) - mergedLines;
}

void PDF2Spreadsheet::CollectTableCell(Token* token, const TableStructure* table, const std::wstring& cellText,
                                       const std::wstring& textBeforeRewrite, const std::string& format,
                                       bool pointForm)
{
    if (token->column > 100)
        CORVANE_THROW(outDocCannotFitData, kSheetDriver, Bast::ToWStr(token->column));
    int s = std::max(token->column, 1) - 1;
    for (int k = 0; k < token->column; ++k)
        if (ColumnTypeOf(table, k) == 2) --s;
    s = std::max(s, 0);
    RowSlot& slot = rowSlots[std::size_t(s)];
    const bool empty = slot.text.empty();
    // A further line of the same cell: with decimal commas the cell goes
    // back to the text as the page has it.
    if (!empty && options.DecimalComma && !slot.second.empty()) slot.text = slot.second;
    // BIFF2 cells stay below 255 characters: a line that would reach them
    // is left out, its line break too.
    const bool fits = outputKind != SpreadsheetOutputKind::BIFF2Workbook ||
                      slot.text.size() + (empty ? 0 : 1) + token->AsText().GetText().size() + 1 < 255;
    if (empty) {
        slot.format = format;
    } else {
        slot.second.clear();
        slot.pointForm = false;
        if (fits) slot.text.push_back(L'\n');
        slot.format = "@";
        if (token->row != lastMergedRow) {
            ++mergedLines;
            lastMergedRow = token->row;
        }
    }
    if (!slot.source) slot.source = token;
    if (fits) {
        if (empty) {
            if (options.DecimalComma) slot.second = textBeforeRewrite;
            slot.text = cellText;
            slot.pointForm = pointForm;
        } else {
            slot.text += textBeforeRewrite;
        }
    }
    slotCount = std::max(slotCount, token->column);
    currentTable = table;
}

void PDF2Spreadsheet::FlushTableRow(SheetRowList& rowList)
{
    int out = -1;
    for (int c = 0; c < slotCount && c < int(rowSlots.size()); ++c) {
        const int type = ColumnTypeOf(currentTable, c);
        if (type == 2) continue;
        ++out;
        // The slots hold the table's columns alone.
        RowSlot& slot = rowSlots[std::size_t(out)];
        if (slot.text.empty()) continue;
        if (type == 1) slot.format = "@";
        const std::int64_t column = out + 1;
        if (outputKind == SpreadsheetOutputKind::DelimitedText) {
            WriteDelimitedCell(tableRow, column, slot.text, true);
        } else if (cellStore) {
            std::string format = slot.format == "D" ? std::string() : slot.format;
            const bool useSecond = options.DecimalComma && !slot.second.empty() && format == "@";
            decimalCommaActive = options.DecimalComma && !slot.pointForm;
            std::wstring value = useSecond ? slot.second : slot.text;
            if (format.find('%', 1) != std::string::npos) {
                PercentTextToFraction(value, slot.text, format);
            } else if (format.find('$') != std::string::npos || format.find('\xA3') != std::string::npos) {
                format = ClassifyCellFormat(slot.text, format);
            }
            PutCellText(*cellStore, tableRow, column, value, format, charWidth, 0, slot.source);
        } else if (!rowList.empty()) {
            AddRowListCell(rowList.back(), tableRow, column, slot.text);
        }
    }
}

std::wstring PDF2Spreadsheet::CellText(Token* token) const
{
    TextToken& t = token->AsText();
    const bool dc = options.DecimalComma;
    if (options.GetTrailingMinus()) {
        const std::wstring& text = t.GetText();
        int p = -1;
        for (int k = int(text.size()) - 1; k >= 1; --k) {
            const wchar_t c = text[std::size_t(k)];
            if (c == L'-') {
                p = k;
                break;
            }
            if (c == L' ') continue;
            // Letters and digits of every script end the scan, whatever
            // the process's locale.
            if (IsUnicodeLetterOrDigit(c)) break;
        }
        if (p > 0) {
            const std::wstring copy = text;
            const std::wstring candidate = copy.substr(0, std::size_t(p));
            const bool number = ClassifyNumber(candidate, false, 0, dc, false) == 1 ||
                                ClassifySpaceGroupedNumber(candidate) == 1 ||
                                (dc && ClassifySeparatedNumber(candidate) != 0);
            if (number) {
                int shift = 0;
                for (int k = 0; k < p; ++k) {
                    if (shift == 0 && copy[std::size_t(k)] != L' ') {
                        t.SetCharCode(k, L'-');
                        shift = 1;
                    }
                    t.SetCharCode(k + shift, copy[std::size_t(k)]);
                }
            }
        }
    }
    const std::wstring& text = t.GetText();
    if (ClassifySpaceGroupedNumber(text) != 1) return text;
    std::wstring cell;
    cell.reserve(text.size());
    for (wchar_t c : text)
        if (c != L' ') cell.push_back(c);
    return cell;
}

void PDF2Spreadsheet::WriteDelimitedCell(std::int64_t row, std::int64_t column, const std::wstring& rawText,
                                         bool keepLineBreaks)
{
    const std::wstring text = CleanCellText(rawText, keepLineBreaks);
    const std::wstring delimiter = CleanCellText(options.GetDSVDelimiter(), true);
    const bool comma = delimiter == L",";
    bool quote = false, commaQuoted = false;
    if (keepLineBreaks && text.find_first_of(L"\r\n") != std::wstring::npos) quote = true;
    // A number's commas group its digits and are left out; with decimal
    // commas a comma is the number's decimal point, so such a field keeps
    // it (quoted): 1,234 there is 1.234, not 1234.
    if (comma && text.find(L',') != std::wstring::npos &&
        (options.DecimalComma || ClassifyNumber(text, options.GetTrailingMinus(), 0, false, false) != 1))
        quote = commaQuoted = true;
    if (text.find(L'"') != std::wstring::npos) quote = true;
    // A field holding the delimiter would shift the columns after it.
    if (!comma && !delimiter.empty() && text.find(delimiter) != std::wstring::npos) quote = true;
    std::wstring field;
    field.reserve(text.size() + 3);
    for (wchar_t c : text) {
        if (c == L',' && comma && !commaQuoted) continue;
        if (c == L'"') field.push_back(c);
        field.push_back(c);
    }
    std::ostringstream& out = GetActiveDSVStream();
    if (row != lastDSVRow) {
        if (lastDSVRow != 0 && row > lastDSVRow)
            for (std::int64_t k = row - lastDSVRow; k > 0; --k) out << '\n';
        lastDSVColumn = 1;
    }
    if (column > lastDSVColumn) {
        const std::string d = Bast::U16ToU8(delimiter);
        for (std::int64_t k = column - lastDSVColumn; k > 0; --k) out << d;
    }
    if (quote) out << '"';
    out << Bast::U16ToU8(field);
    if (quote) out << '"';
    lastDSVRow = row;
    lastDSVColumn = column;
}

void PDF2Spreadsheet::AddRowListCell(std::vector<std::vector<std::wstring>>& page, std::int64_t row,
                                     std::int64_t column, const std::wstring& text)
{
    if (page.empty()) {
        page.reserve(100);
        page.emplace_back();
    } else if (row != lastDSVRow) {
        if (row > lastDSVRow)
            for (std::int64_t k = row - lastDSVRow; k > 0; --k) page.emplace_back();
    }
    std::vector<std::wstring>& cells = page.back();
    while (std::int64_t(cells.size()) + 1 < column) cells.emplace_back();
    cells.push_back(text);
    lastDSVRow = row;
    lastDSVColumn = column;
}

void PDF2Spreadsheet::DBCell(std::int64_t row, std::int64_t column, const TableStructure* tableStruct,
                             std::int64_t columnIndex, const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Morx::PDF2Spreadsheet::DBCell";
    if (!tableStruct) CORVANE_THROW(wrongParam, fn);
    const auto& lines = tableStruct->verticalLines;
    if (columnIndex < 0 || std::uint64_t(columnIndex) >= lines.size()) CORVANE_THROW(wrongParam, fn);
    if (lines[std::size_t(columnIndex)].kind == 2) CORVANE_THROW(inconsistency, fn);
    if (row != lastDSVRow) FlushDatabaseRow();
    if (!pendingDatabaseTable) {
        pendingDatabaseTable = tableStruct;
        pendingDatabaseRow.name.clear();
        pendingDatabaseRow.cells.assign(std::size_t(std::count_if(lines.begin(), lines.end(),
                                                                  [](const VerticalLine& l) { return l.kind != 2; })),
                                        std::wstring());
    } else if (pendingDatabaseTable != tableStruct) {
        CORVANE_THROW(inconsistency, fn);
    }
    const std::size_t cell = std::size_t(std::count_if(lines.begin(), lines.begin() + columnIndex,
                                                       [](const VerticalLine& l) { return l.kind != 2; }));
    pendingDatabaseRow.cells[cell] = text;
    lastDSVRow = row;
    lastDSVColumn = column;
}

void PDF2Spreadsheet::FlushDatabaseRow()
{
    const bool hasText = std::any_of(pendingDatabaseRow.cells.begin(), pendingDatabaseRow.cells.end(),
                                     [](const std::wstring& c) { return !c.empty(); });
    if (hasText) {
        if (!databaseWriter) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::PDF2Spreadsheet::FlushDatabaseRow");
        databaseWriter->Write(pendingDatabaseRow);
    }
    pendingDatabaseTable = nullptr;
    pendingDatabaseRow.name.clear();
    pendingDatabaseRow.cells.clear();
}

void PDF2Spreadsheet::StripLeadingDots(Token* first)
{
    for (Token* t = first; t; t = t->next) {
        if (!IsCellText(t)) continue;
        TextToken& tt = t->AsText();
        const std::wstring& text = tt.GetText();
        if (!t->afterLeader && !(text.size() >= 2 && text[0] == L'.' && text[1] == L'.')) continue;
        if (text.empty() || std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L'.'; })) continue;
        while (!tt.GetText().empty() && tt.GetText().front() == L'.') tt.RemoveCharFront();
    }
}

void PDF2Spreadsheet::ResolveColumnOverlaps(Token* first)
{
    constexpr int kColumns = 250;
    struct Extent {
        float left{-1};
        const Token* leftToken{nullptr};
        float right{-1};
        const Token* rightToken{nullptr};
    };
    auto takesPart = [](const Token* t) {
        return IsCellText(t) && t->column >= 0 && t->column < kColumns && t->x1 >= 0 && t->x2 - t->x1 > 1.0f;
    };
    std::vector<Extent> extents(kColumns);
    int highest = 0;
    std::multiset<std::pair<int, int>> occupied;
    for (const Token* t = first; t; t = t->next) {
        if (IsCellText(t)) occupied.emplace(t->row, t->column);
        if (!takesPart(t)) continue;
        Extent& e = extents[std::size_t(t->column)];
        if (e.left < 0 || t->x1 < e.left) {
            e.left = t->x1;
            e.leftToken = t;
        }
        if (e.right < 0 || t->x2 > e.right) {
            e.right = t->x2;
            e.rightToken = t;
        }
        highest = std::max(highest, t->column);
    }
    auto inPair = [&](const Token* t, int c) {
        return takesPart(t) && (t->column == c || t->column == c + 1) && t->x1 > 0;
    };
    for (int c = 1; c < highest;) {
        const Extent& a = extents[std::size_t(c)];
        const Extent& b = extents[std::size_t(c + 1)];
        bool giveUp = a.left < 0 || a.right < 0 || b.left < 0 || b.right < 0 || !(a.right > b.left);
        // The columns between the pair and the last one: the last column
        // may start inside this one.
        for (int k = c + 2; !giveUp && k < highest; ++k)
            if (extents[std::size_t(k)].left > 0 && a.right > extents[std::size_t(k)].left) giveUp = true;
        // Text left without a column (0) counts among the columns before.
        for (int k = 0; !giveUp && k < c; ++k)
            if (extents[std::size_t(k)].right >= 0 && extents[std::size_t(k)].right > a.left) giveUp = true;
        float h = 0, g = 0;
        if (!giveUp) {
            h = a.leftToken->x2;
            g = b.rightToken->x1;
            giveUp = h > g;
        }
        for (const Token* t = first; t && !giveUp; t = t->next) {
            if (!inPair(t, c)) continue;
            if (t->x1 < h || !(t->x2 > g)) h = std::max(h, t->x2);
            else g = std::min(g, t->x1);
            giveUp = h > g;
        }
        if (giveUp) {
            ++c;
            continue;
        }
        for (Token* t = first; t; t = t->next) {
            if (!inPair(t, c)) continue;
            const int target = t->x2 > g ? c + 1 : c;
            if (t->column == target || occupied.count({t->row, target})) continue;
            occupied.erase(occupied.find({t->row, t->column}));
            occupied.emplace(t->row, target);
            t->column = target;
        }
        c += 2;
    }
}

bool PDF2Spreadsheet::WorkbookKind() const
{
    return outputKind == SpreadsheetOutputKind::BIFF2Workbook || outputKind == SpreadsheetOutputKind::ODSDocument ||
           outputKind == SpreadsheetOutputKind::XLSWorkbook || outputKind == SpreadsheetOutputKind::XLSXPackage;
}

void PDF2Spreadsheet::EndSpreadsheetApplication(AutomationObject& application)
{
    // No window or process of an application exists here to be ended.
    if (!application.HasDispatch()) return;
    try {
        application.GetText(139);
        application.Invoke(302);
    } catch (...) {
    }
    application.ReleaseDispatch();
}

std::string PDF2Spreadsheet::ClassifyCellFormat(const std::wstring& text, const std::string& incoming) const
{
    std::string code = CellNumberFormat(text, incoming, options.DateOrder, decimalCommaActive);
    // A number in parentheses: shown in parentheses when negative, in the
    // accounting form that keeps the digits of positive and negative
    // values aligned, or with the plain format of its digits.
    const std::size_t section = code.find(";(");
    if (section == std::string::npos || text.find(L'(') == std::wstring::npos) return code;
    if (!options.ParenthesizedNegatives) {
        code.erase(section);
    } else if (text.find(L'%') == std::wstring::npos) {
        const bool comma = text.find(L',') != std::wstring::npos, point = text.find(L'.') != std::wstring::npos;
        const std::string digits = comma && point ? "#,##0.00" : comma ? "#,##0" : point ? "0.00" : "0";
        // A currency sign before or after the digits stays with them in
        // both sections ("($12)": $#,##0_);($#,##0)).
        const std::string positive = code.substr(0, section);
        const std::size_t first = positive.find_first_of("#0"), last = positive.find_last_of("#0");
        const std::string before = first == std::string::npos ? std::string() : positive.substr(0, first);
        const std::string after = last == std::string::npos ? std::string() : positive.substr(last + 1);
        const std::string shown = before + digits + after;
        code = shown + "_);(" + shown + ")";
    }
    return code;
}

int PDF2Spreadsheet::NoteColumnWidth(const TextToken& t, std::int64_t column)
{
    // (a damaged size takes the default width unit)
    const int unit = !(t.fontSize >= 0) ? 20 : t.fontSize < 40 ? int(t.fontSize * 2 + 0.5) : 80;
    if (column < 1) return unit;
    const int counted = int(std::min<std::int64_t>(column, 256));
    const std::int64_t want =
        std::min<std::int64_t>((std::int64_t(t.GetText().size()) + 1) * unit, std::int64_t(unit) * 30);
    const auto note = [&](std::vector<int>& widths, int& most) {
        most = std::max(most, counted);
        if (column > 256) return;
        int& width = widths[std::size_t(column)];
        width = int(std::max<std::int64_t>(width, want));
    };
    note(columnWidths, maxColumn);
    // Each worksheet's columns are fitted to its own cells as well.
    if (cellStore && cellStore->packageFlag) {
        const std::size_t sheet = cellStore->sheetStarts.size();
        if (sheetColumnWidths.size() <= sheet) {
            sheetColumnWidths.resize(sheet + 1, std::vector<int>(257, 160));
            sheetMaxColumns.resize(sheet + 1, 0);
        }
        note(sheetColumnWidths[sheet], sheetMaxColumns[sheet]);
    }
    return unit;
}

void PDF2Spreadsheet::StoreWorkbookCell(Token* token, std::int64_t row, std::int64_t column, const std::wstring& text,
                                        const std::string& incoming)
{
    const TextToken& t = token->AsText();
    decimalCommaActive = options.DecimalComma;
    charWidth = NoteColumnWidth(t, column);
    int style = 0;
    if (fontTrackers && !t.GetFontIDs().empty()) {
        if (const auto font = fontTrackers->Get(t.GetFontIDs().front())) {
            const std::wstring name = font->GetName();
            const auto after = [&](const wchar_t* word) {
                const std::size_t at = name.find(word, 1);
                return at != std::wstring::npos && at >= 1;
            };
            if (after(L"Bold")) style = 1;
            if (outputKind == SpreadsheetOutputKind::ODSDocument && after(L"Italic")) style = after(L"Bold") ? 3 : 2;
        }
    }
    // With decimal commas a separated number is stored in the point form.
    std::wstring cellText = text;
    if (options.DecimalComma && ClassifySeparatedNumber(cellText)) {
        cellText = PointFormOf(cellText);
        decimalCommaActive = false;
    }
    // A token with one raised run is text with that run superscript.
    const ScriptRange* raised = nullptr;
    if (outputKind == SpreadsheetOutputKind::XLSXPackage && t.scriptRanges.size() == 1 && t.scriptRanges[0].kind != 0)
        raised = &t.scriptRanges[0];
    const std::string format = raised ? std::string("@") : ClassifyCellFormat(cellText, incoming);
    std::wstring value = cellText;
    if (format.find('%', 1) != std::string::npos) PercentTextToFraction(value, cellText, format);
    int outRow = -1, outColumn = -1;
    PutCellText(*cellStore, row, column, value, format, charWidth, style, token, &outRow, &outColumn);
    if (raised && packageWriter && outRow >= 0 && outColumn >= 0)
        packageWriter->superscriptRuns.push_back({outRow, outColumn, raised->first, raised->last});
}

namespace {

// Whether every space standing between two digits of a number's whole part
// groups them in threes ("1 234 567", "12 345.67"). "1 23" and "2024 2025"
// are two values side by side: read as one number they would become a value
// the page does not show.
bool SpacesGroupDigitsInThrees(const std::wstring& text, bool decimalComma)
{
    const wchar_t point = decimalComma ? L',' : L'.';
    auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    bool fraction = false;
    std::size_t k = 0;
    while (k < text.size()) {
        if (!digit(text[k])) {
            if (text[k] == point) fraction = true;
            ++k;
            continue;
        }
        std::size_t first = 0, len = 0, groups = 0;
        bool regular = true;
        while (k < text.size()) {
            if (digit(text[k])) {
                ++len;
                ++k;
            } else if (text[k] == L' ' && k + 1 < text.size() && digit(text[k + 1])) {
                if (groups == 0) first = len;
                else regular = regular && len == 3;
                ++groups;
                len = 0;
                ++k;
            } else {
                break;
            }
        }
        if (groups > 0 && !fraction && (first > 3 || len != 3 || !regular)) return false;
    }
    return true;
}

}  // namespace

void PDF2Spreadsheet::PutCellText(CMiniExcel& cells, std::int64_t row, std::int64_t column, std::wstring& text,
                                  const std::string& format, int sizeHint, int style, const Token* source,
                                  int* rowOut, int* columnOut)
{
    const std::int64_t r = row > 0 ? row - 1 : row;
    const std::int64_t c = column - 1;
    const bool biff2 = outputKind == SpreadsheetOutputKind::BIFF2Workbook;
    const long long rows = biff2 ? CMiniExcel::biff2Rows : OOoCalcHelper::maxRows;
    const long long columns = biff2 ? CMiniExcel::biff2Columns : OOoCalcHelper::maxColumns;
    if (r < 0 || c < 0 || r >= rows || c >= columns)
        CORVANE_THROW(outDocCannotFitData, kSheetDriver, Bast::StrToWStr(CellReferenceA1(c + 1, r + 1)));
    const std::size_t ri = std::size_t(r), ci = std::size_t(c);
    if (!cells.CanHold(ri, ci))
        CORVANE_THROW(notEnoughResources, kSheetDriver, Bast::StrToWStr(CellReferenceA1(c + 1, r + 1)));

    const bool ods = outputKind == SpreadsheetOutputKind::ODSDocument;
    int size = CellFontSizeFromHint(sizeHint);
    if (ods) {
        if (!source) size = 266;
        else if (source->type != textToken) size = 0;
        else {
            const double v = source->AsText().fontSize * 20 * 0.833329975605011;
            size = !(v > 0) ? 0 : int(std::min(v, 1e6));
        }
    }
    std::string face;
    std::uint32_t colour = CMiniExcel::automaticColour;
    const bool packageFonts = ods || outputKind == SpreadsheetOutputKind::XLSWorkbook ||
                              outputKind == SpreadsheetOutputKind::XLSXPackage;
    if (packageFonts && source && source->type == textToken && fontTrackers &&
        !source->AsText().GetFontIDs().empty()) {
        if (const auto font = fontTrackers->Get(source->AsText().GetFontIDs().front())) {
            face = Bast::WStrToStr(font->GetName(), '?');
            colour = font->GetColour() & 0xFFFFFF;
        }
    }
    auto setFont = [&](const char* fallback) {
        if (face.empty()) cells.SetCellFont(ri, ci, fallback, size, style, CMiniExcel::automaticColour);
        else cells.SetCellFont(ri, ci, face, size, style, colour);
    };

    bool stored = false;
    if (format != "@" && ClassifyNumber(text, false, 0, decimalCommaActive, false) == 1 &&
        SpacesGroupDigitsInThrees(text, decimalCommaActive)) {
        std::wstring cleaned;
        for (wchar_t ch : text) {
            if (ch == L'$' || ch == 0xA2 || ch == 0xA3 || ch == 0xA4 || ch == 0xA5 || ch == 0x20AC ||
                (ch >= 0x20A0 && ch <= 0x20B5) || ch == L' ' || ch == L')' || ch == L',')
                continue;
            cleaned.push_back(ch == L'(' ? L'-' : ch);
        }
        if (!cleaned.empty() && IsRealNumberText(cleaned)) {
            double v = 0;
            Bast::Str2Double(Bast::WStrToStr(cleaned, '?'), v);
            CMiniExcel::Cell& cell = cells.GetCell(ri, ci);
            cell.kind = CMiniExcel::numberCell;
            cell.value = v;
            cell.text.clear();
            if (!format.empty()) cells.SetCellNumberFormat(ri, ci, format);
            setFont("Arial");
            stored = true;
        }
    }
    if (!stored) {
        if (options.ReorderRightToLeftCells) ReorderRTLText(text);
        const bool packageDates =
            outputKind == SpreadsheetOutputKind::XLSWorkbook || outputKind == SpreadsheetOutputKind::XLSXPackage;
        CMiniExcel::Cell& cell = cells.GetCell(ri, ci);
        if (packageDates && !options.DatesAsText && source && source->type == textToken &&
            source->AsText().dateValue > 0 && format != "@") {
            cell.kind = CMiniExcel::numberCell;
            cell.value = source->AsText().dateValue;
            cell.text.clear();
            cells.SetCellNumberFormat(ri, ci, format);
        } else {
            cell.kind = CMiniExcel::textCell;
            cell.text = text;
            if (rowOut && columnOut) {
                *rowOut = int(ri);
                *columnOut = int(ci);
            }
        }
        setFont("Times New Roman");
    }
    if (options.ConvertRotatedText && source && !source->IsUpright()) cells.GetCell(ri, ci).rotation = source->rotation;
}

void PDF2Spreadsheet::FinishWorkbook(std::int64_t lastRowOffset)
{
    if (!cellStore->HasCells()) {
        std::wstring message = L"No conversion content found in the original document.";
        PutCellText(*cellStore, lastRowOffset + 2, 1, message, "@", 30, 0, nullptr);
    }
    std::vector<int> widths(256);
    for (std::size_t k = 0; k < widths.size(); ++k) widths[k] = columnWidths[k + 1] * 13;
    // Without fitting the columns keep the sheet's default width.
    if (options.GetFitColumnWidths()) {
        cellStore->SetColumnWidths(maxColumn, widths);
        if (cellStore->sheetStarts.size() >= 1)
            for (std::size_t sheet = 0; sheet < sheetColumnWidths.size(); ++sheet) {
                std::vector<int> own(256);
                for (std::size_t k = 0; k < own.size(); ++k) own[k] = sheetColumnWidths[sheet][k + 1] * 13;
                cellStore->SetSheetColumnWidths(sheet, sheetMaxColumns[sheet], own);
            }
    }
    switch (outputKind) {
    case SpreadsheetOutputKind::ODSDocument:
        packageWriter->WriteODS(outputPath);
        packageWriter.reset();
        break;
    case SpreadsheetOutputKind::XLSXPackage:
        packageWriter->WriteToExcel2007(outputPath);
        packageWriter.reset();
        break;
    case SpreadsheetOutputKind::BIFF2Workbook: {
        std::vector<std::wstring> notes;
        cellStore->SaveToExcel21File(outputPath, replaceExisting, &notes);
        if (warnings)
            for (const std::wstring& n : notes) warnings->push_back({0, n});
        break;
    }
    default: return;
    }
    cellStore.reset();
}

}  // namespace Corvane::Morx
