#pragma once
// The in-memory spreadsheet written as a SpreadsheetML workbook package
// (.xlsx) or an OpenDocument spreadsheet (.ods), each a zip package built
// from fixed text and the cells, fonts and formats of the spreadsheet.
// Packages are written to a temporary file and moved into place only when
// complete. A cell beyond the format's sheet (16,384 columns x 1,048,576
// rows for both) fails with outDocCannotFitData and its reference before
// any file exists.

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "morx/Document.h"
#include "morx/writers/OutputFiles.h"

namespace Corvane::Morx {

class CMiniExcel;

// Characters first to last (0-based, inclusive) of the text of the cell at
// row and column (0-based) are written raised.
struct SuperscriptRun {
    std::int32_t row{0};
    std::int32_t column{0};
    std::int32_t first{0};
    std::int32_t last{0};
};

class OOoCalcHelper {
public:
    static constexpr long long maxRows = 1048576;
    static constexpr long long maxColumns = 16384;

    OOoCalcHelper(const DocumentInformation& info, CMiniExcel* grid);

    void WriteToExcel2007(const std::wstring& path);
    void WriteODS(const std::wstring& path);
    // The cell style number of a font and a format, new styles appended;
    // inconsistency for a font beyond the table.
    int GetCellStyleNumberAndHandleFonts(int font, int format);

    std::vector<SuperscriptRun> superscriptRuns;
    bool wrapText{false};

    // The ODF writer's styles, filled by WriteODS.
    std::vector<std::pair<std::int32_t, std::int32_t>> cellStyles;
    std::vector<std::string> fontFaceNames;
    std::vector<int> fontMap;

private:
    void CheckSheetBounds(const char* function) const;
    // XLSX parts.
    void CreateDocPropsAppXLSX();
    void CreateDocPropsCoreXLSX();
    void CreateRelsXLSX();
    void CreateXLWorkbookXLSX();
    // The grid's worksheets (from 1), the parts written (at least three,
    // those past the worksheets empty), a worksheet's relationship id and
    // its rows of the grid (first, end).
    int SheetCount() const;
    int PartCount() const;
    static std::string SheetRelationship(int sheet);
    std::pair<std::size_t, std::size_t> SheetRows(int sheet) const;
    // A worksheet's used range ("A1" when it has no cell).
    std::string SheetDimension(int sheet) const;
    // A worksheet part; textNumber counts the shared strings of the parts
    // before it.
    void CreateXLSheet1XLSX(const std::vector<int>& formats, const std::vector<int>& fonts,
                            const std::vector<int>& rotations, int sheet, std::size_t& textNumber);
    // The empty worksheet parts 2 and 3 of a grid with fewer worksheets.
    void CreateXLSheet2XLSX();
    void CreateXLSheet3XLSX();
    void CreateXLEmptySheetXLSX(int sheet);
    void CreateXLSharedStringsXLSX(std::size_t textCells);
    void CreateXLStylesXLSX(const std::vector<int>& formats, const std::vector<int>& fonts,
                            const std::vector<int>& rotations);
    void CreateContentTypesXLSX(std::size_t textCells);
    void CreateXLWorkbookRelsXLSX(std::size_t textCells);
    void WritePart(const std::string& name, const std::string& text);

    DocumentInformation documentInfo;
    CMiniExcel* grid;
    ArchiveZip package;
};

// The text as an XML text or attribute value: surrogate pairs joined, what
// XML 1.0 cannot hold dropped, UTF-8, escaped.
std::string CellXMLText(const std::wstring& text);

}  // namespace Corvane::Morx
