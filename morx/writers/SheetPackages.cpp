// The workbook package and ODF spreadsheet writers.

#include "morx/writers/SheetPackages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/writers/CellValues.h"
#include "morx/writers/Workbook.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kProductTitle = "Tavro PDF Reader";
// Sheet text is handed to the package in pieces of about this size.
constexpr std::size_t kSheetChunk = 1 << 20;
// The cell parts are large and repetitive: the highest deflate level costs
// eight times the default's time for a tenth off the size.
constexpr int kCellPartLevel = 6;

// Writes a finite double in plain decimal with ten places and no exponent, whatever the locale:
// 0.1 gives "0.1000000000", and 1e-12 gives "0.0000000000". Infinities and NaN would come out as
// words, which is why NonFiniteToText has to run over the grid before a number reaches this.
std::string Number10(double v)
{
    // Sized for the longest fixed form: the largest double has 309 digits before the point, so
    // with sign, point and ten decimals it needs 321 characters. A much smaller buffer would turn
    // large cell values into the zero fallback.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 10);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.0000000000");
}

// The shortest text that reads back as the same double.
std::string RoundTrip(double v)
{
    // The shortest form may use an exponent, so even extreme values stay far below 64 characters.
    // Unlike Number10 nothing is padded: 0.1 stays "0.1".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// Font names are narrow strings, so they are widened first and then get the same character
// filtering and escaping as cell text. Both packages put the result inside attribute values.
std::string NarrowNameXML(const std::string& name) { return CellXMLText(Bast::StrToWStr(name)); }

// Non-finite numbers have no form in either package: they become text.
void NonFiniteToText(CMiniExcel& grid)
{
    // Changes the caller's grid in place: the cell becomes a text cell and keeps its old value
    // field. It has to run before text cells are counted and styles are collected, because a cell
    // converted later would have no shared string reserved for it.
    for (auto& row : grid.rows)
        for (CMiniExcel::Cell& c : row)
            if (c.kind == CMiniExcel::numberCell && !std::isfinite(c.value)) {
                c.text = std::isnan(c.value) ? L"NaN" : c.value > 0 ? L"Infinity" : L"-Infinity";
                c.kind = CMiniExcel::textCell;
            }
}

// The stored format code as SpreadsheetML writes it: currency signs in the
// locale bracket, the euro marker as the sign.
std::string XLSXFormatCode(const std::string& code)
{
    // The code is looked at by its first byte, where pound and yen are the single bytes A3 and A5.
    // Prefixing C2 makes the UTF-8 sequence, since the caller decodes the result as UTF-8. For
    // example "$#,##0" becomes "[$$-809]#,##0", and a code starting with anything else is returned
    // unchanged.
    if (code.empty()) return code;
    const unsigned char first = (unsigned char)code[0];
    if (first == '$') return "[$$-809]" + code.substr(1);
    if (first == 0xA3 || first == 0xA5) return std::string("[$\xC2") + char(first) + "-809]" + code.substr(1);
    if (first == 'E') return "[$\xE2\x82\xAC-2]" + code.substr(1);
    return code;
}

// SpreadsheetML's text rotation for a cell rotated by t degrees: 0 to 90
// counter-clockwise as they are, clockwise ones as 90 plus the angle;
// angles between that SpreadsheetML cannot show are taken to the nearest
// it can.
int XLSXTextRotation(int rotation)
{
    // Turns the angle round to counter-clockwise and brings it into 0 to 359, negative input
    // included. Rotation 270 gives q = 90 and is written as 90; rotation 45 gives q = 315 and is
    // written as 90 + 45 = 135; rotation 90 gives q = 270 and is written as 180. Rotation 200
    // gives q = 160, which cannot be shown and is taken to 90.
    const int q = ((360 - rotation) % 360 + 360) % 360;
    if (q <= 90) return q;
    if (q >= 270) return 90 + (360 - q);
    return q <= 180 ? 90 : 180;
}

// Decides which cells get an entry in the workbook's style table. A plain zero without a number
// format is left out, as is a cell with neither a format nor a font index. WriteToExcel2007 uses
// it to collect the styles and CreateXLSheet1XLSX to refer to them, so both must go on asking the
// same question.
bool TakesPartInStyling(const CMiniExcel::Cell& c)
{
    const bool notZero = std::isnan(c.value) || c.value != 0.0;
    return (c.kind == CMiniExcel::textCell || notZero || c.numberFormat > 0) && (c.numberFormat > 0 || c.font >= 0);
}

// Decides which cells appear in a worksheet part. SheetDimension and CreateXLSheet1XLSX share it,
// so that the stated range matches the cells written. Text cells must pass whatever else changes
// here: the shared string numbers count one per text cell, and leaving one out would shift the
// text of those that follow.
bool IsWritten(const CMiniExcel::Cell& c)
{
    return c.kind == CMiniExcel::textCell || c.value != 0.0 || c.numberFormat > 0 || c.font >= 4;
}

// The current time in UTC in the W3CDTF form that the core properties declare for their dates. The
// tm fields count years from 1900 and months from 0, hence the two additions; the trailing Z marks
// UTC.
std::string UtcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// Two hexadecimal digits of the low eight bits, with the leading zero kept: 10 gives "0A" or "0a".
// The workbook styles ask for upper case, the ODF colours for lower case.
std::string Hex2(unsigned v, bool upper)
{
    static const char* lower = "0123456789abcdef";
    static const char* up = "0123456789ABCDEF";
    const char* d = upper ? up : lower;
    return std::string{d[(v >> 4) & 15], d[v & 15]};
}

}  // namespace

// Makes any wide string fit for XML 1.0 text or attribute values. Surrogate pairs are joined,
// characters that XML cannot hold are dropped, and the rest is converted to UTF-8 and escaped.
// Dropping characters can shorten the text, so positions such as superscript runs have to be
// applied to the raw string before this call.
std::string CellXMLText(const std::wstring& text)
{
    std::wstring joined;
    joined.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        std::uint32_t c = std::uint32_t(text[k]);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && std::uint32_t(text[k + 1]) >= 0xDC00 &&
            std::uint32_t(text[k + 1]) <= 0xDFFF) {
            // A high and a low surrogate make one code point, and the extra step passes over the
            // second half. D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal.
            c = 0x10000 + ((c - 0xD800) << 10) + (std::uint32_t(text[k + 1]) - 0xDC00);
            ++k;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            // A surrogate without its partner, or a value past the Unicode range, becomes the
            // replacement character, so the loss stays visible and the UTF-8 stays well formed.
            c = 0xFFFD;
        }
        // XML 1.0 has no form for these characters, not even as a numeric reference, and a single
        // one would make the whole part unreadable. Tab, line feed and carriage return are the
        // control characters it allows.
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF) continue;
        joined.push_back(wchar_t(c));
    }
    return EscapeXML(Bast::U16ToU8(joined));
}

// A null grid is accepted here and refused with wrongParam when a write method starts. The smaller
// methods, SheetCount among them, use the pointer without a test, so they may run only after that
// check.
OOoCalcHelper::OOoCalcHelper(const DocumentInformation& info, CMiniExcel* grid_) : documentInfo(info), grid(grid_) {}

// Throws outDocCannotFitData, naming the first cell found past the format's limits. Both writers
// call it before they open the package or change the grid, so a grid that is too large leaves no
// half-written file.
void OOoCalcHelper::CheckSheetBounds(const char* function) const
{
    // Each worksheet holds its own rows: a row is counted from its sheet's first.
    for (int sheet = 1; sheet <= SheetCount(); ++sheet) {
        const auto [firstRow, endRow] = SheetRows(sheet);
        for (std::size_t r = firstRow; r < endRow; ++r) {
            const auto& row = grid->rows[r];
            const long long local = (long long)(r - firstRow);
            // Going from the right, the first cell that is not empty is the row's furthest one. If
            // it fits, so do those to its left, and the row is done. Trailing empty cells past the
            // limit do no harm.
            for (std::size_t c = row.size(); c-- > 0;) {
                if (row[c].kind == CMiniExcel::emptyCell) continue;
                // Both numbers count from 0 while the limits are counts, so equality is already
                // one too many. The reference in the message counts from 1.
                if (local >= maxRows || (long long)c >= maxColumns)
                    CORVANE_THROW(outDocCannotFitData, function,
                                  Bast::StrToWStr(CellReferenceA1((long long)c + 1, local + 1)));
                break;
            }
        }
    }
}

// Gives the range as cell references relative to the sheet's own first row. If the written cells
// are C3 and B7, the result is "B3:C7"; a single written cell gives just its own reference, and a
// sheet with nothing to write gives "A1".
std::string OOoCalcHelper::SheetDimension(int sheet) const
{
    // The used range: from the first written row and column to the last.
    const auto [firstRow, endRow] = SheetRows(sheet);
    // The value -1 means nothing found yet. Rows are visited in order, so the first hit fixes the
    // top and the latest one the bottom, while columns need a true minimum and maximum because
    // each row may start and end elsewhere.
    long long top = -1, bottom = -1, left = -1, right = -1;
    for (std::size_t r = firstRow; r < endRow; ++r) {
        const auto& row = grid->rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (!IsWritten(row[c])) continue;
            const long long local = (long long)(r - firstRow);
            if (top < 0) top = local;
            bottom = local;
            if (left < 0 || (long long)c < left) left = (long long)c;
            right = std::max(right, (long long)c);
        }
    }
    if (top < 0) return "A1";
    const std::string from = CellReferenceA1(left + 1, top + 1), to = CellReferenceA1(right + 1, bottom + 1);
    return from == to ? from : from + ":" + to;
}

// For parts that are built whole in memory. The package has one part open at a time, so this must
// not be called between OpenFile and CloseFile of another part. The cell parts open theirs
// directly, to set the compression level and to write in pieces.
void OOoCalcHelper::WritePart(const std::string& name, const std::string& text)
{
    package.OpenFile(name);
    package.WriteToFile(text);
    package.CloseFile();
}

// --- SpreadsheetML

void OOoCalcHelper::WriteToExcel2007(const std::wstring& path)
{
    // The order of the steps matters: bounds are checked first, non-finite numbers become text,
    // and then one pass counts the text cells and collects the distinct styles. The parts written
    // afterwards rely on those results to agree with each other.
    static const char* const fn = "Corvane::Morx::OOoCalcHelper::WriteToExcel2007";
    if (path.empty() || !grid) CORVANE_THROW(wrongParam, fn);
    CheckSheetBounds(fn);
    NonFiniteToText(*grid);
    std::size_t textCells = 0;
    // Three parallel lists: entry k of each together describes one cell style. They must grow
    // together, since the sheet and style writers index them with the same k.
    std::vector<int> formats, fonts, rotations;
    for (auto& row : grid->rows)
        for (CMiniExcel::Cell& c : row) {
            if (c.kind == CMiniExcel::textCell) ++textCells;
            if (!TakesPartInStyling(c)) continue;
            std::size_t k = 0;
            for (; k < formats.size(); ++k)
                if (formats[k] == c.numberFormat && fonts[k] == c.font && rotations[k] == c.rotation) break;
            // An unseen combination gets the next free number. With cells of (format, font,
            // rotation) (1,4,0), (2,4,0), (1,4,0), the styles are 0, 1 and 0 again. Cells that
            // take no part keep whatever style value they had, which the sheet writer allows for.
            if (k == formats.size()) {
                formats.push_back(c.numberFormat);
                fonts.push_back(c.font);
                rotations.push_back(c.rotation);
            }
            c.style = int(k);
        }
    package.Open(path);
    CreateDocPropsAppXLSX();
    CreateDocPropsCoreXLSX();
    CreateRelsXLSX();
    CreateXLWorkbookXLSX();
    // Runs on through all worksheets, because the workbook has one shared string table. If sheet 1
    // holds 5 text cells, the first text of sheet 2 refers to string 5.
    std::size_t textNumber = 0;
    for (int k = 1; k <= SheetCount(); ++k) CreateXLSheet1XLSX(formats, fonts, rotations, k, textNumber);
    // A package has at least three worksheet parts; those past the grid's
    // worksheets are empty.
    if (SheetCount() < 2) CreateXLSheet2XLSX();
    if (SheetCount() < 3) CreateXLSheet3XLSX();
    // Without text cells the string part is left out. The content types and the workbook
    // relationships test the same count, and all three must agree, or the package would name a
    // part it does not contain.
    if (textCells > 0) CreateXLSharedStringsXLSX(textCells);
    CreateXLStylesXLSX(formats, fonts, rotations);
    CreateContentTypesXLSX(textCells);
    CreateXLWorkbookRelsXLSX(textCells);
    package.Close();
}

// The sheet count and titles here cover the empty padding sheets too, so they use PartCount, and
// the names must match those in CreateXLWorkbookXLSX.
void OOoCalcHelper::CreateDocPropsAppXLSX()
{
    std::string s = kDeclaration;
    s += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"\n"
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">\n"
         " <Application>Microsoft Excel</Application>\n <DocSecurity>0</DocSecurity>\n"
         " <ScaleCrop>false</ScaleCrop>\n <HeadingPairs>\n   <vt:vector size=\"2\" baseType=\"variant\">\n"
         "     <vt:variant>\n       <vt:lpstr>Worksheets</vt:lpstr>\n     </vt:variant>\n"
         "     <vt:variant>\n       <vt:i4>" + std::to_string(PartCount()) + "</vt:i4>\n     </vt:variant>\n"
         "   </vt:vector>\n </HeadingPairs>\n"
         " <TitlesOfParts>\n   <vt:vector size=\"" + std::to_string(PartCount()) + "\" baseType=\"lpstr\">\n";
    for (int k = 1; k <= PartCount(); ++k) s += "     <vt:lpstr>Sheet" + std::to_string(k) + "</vt:lpstr>\n";
    s += "   </vt:vector>\n </TitlesOfParts>\n";
    // The author comes from the document's own information and may hold any characters, so it is
    // filtered and escaped like cell text.
    s += " <Company>" + CellXMLText(documentInfo.author) + "</Company>\n";
    s += " <LinksUpToDate>false</LinksUpToDate>\n <SharedDoc>false</SharedDoc>\n"
         " <HyperlinksChanged>false</HyperlinksChanged>\n <AppVersion>12.0000</AppVersion>\n</Properties>\n";
    WritePart("docProps\\app.xml", s);
}

void OOoCalcHelper::CreateDocPropsCoreXLSX()
{
    // Taken once, so that the created and modified times are equal even if the clock ticks between
    // the two lines.
    const std::string stamp = UtcStamp();
    std::string s = kDeclaration;
    s += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    s += std::string(" <dc:creator>") + kProductTitle + "</dc:creator>\n";
    s += std::string(" <cp:lastModifiedBy>") + kProductTitle + "</cp:lastModifiedBy>\n";
    s += " <dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>\n";
    s += " <dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>\n";
    s += "</cp:coreProperties>\n";
    WritePart("docProps\\core.xml", s);
}

void OOoCalcHelper::CreateRelsXLSX()
{
    std::string s = kDeclaration;
    s += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">\n";
    s += " <Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "extended-properties\" Target=\"docProps/app.xml\" />\n";
    s += " <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
         "core-properties\" Target=\"docProps/core.xml\" />\n";
    s += " <Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\" />\n";
    s += "</Relationships>\n";
    WritePart("_rels\\.rels", s);
}

// Lists the sheets in tab order. Each entry's r:id is resolved through the workbook relationships
// part, so both take the id from SheetRelationship.
void OOoCalcHelper::CreateXLWorkbookXLSX()
{
    std::string s = kDeclaration;
    s += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">\n";
    s += " <fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4506\" />\n"
         " <workbookPr defaultThemeVersion=\"124226\" />\n <bookViews>\n"
         "   <workbookView xWindow=\"240\" yWindow=\"45\" windowWidth=\"14865\" windowHeight=\"8580\" />\n"
         " </bookViews>\n <sheets>\n";
    for (int k = 1; k <= PartCount(); ++k)
        s += "   <sheet name=\"Sheet" + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"" +
             SheetRelationship(k) + "\" />\n";
    s += " </sheets>\n <calcPr calcId=\"125725\" />\n</workbook>\n";
    WritePart("xl\\workbook.xml", s);
}

// The starts list holds the first row of each worksheet after the first, so an empty list still
// means one sheet.
int OOoCalcHelper::SheetCount() const
{
    return int(grid->sheetStarts.size()) + 1;
}

int OOoCalcHelper::PartCount() const
{
    return std::max(SheetCount(), 3);
}

// Sheets 1 to 3 take rId1 to rId3, and sheet 4 goes on at rId7. Relationship ids must be unique
// within the part, so changing this mapping also means checking the fixed ids written in
// CreateXLWorkbookRelsXLSX.
std::string OOoCalcHelper::SheetRelationship(int sheet)
{
    // rId5 and rId6 are the styles and the shared strings.
    return "rId" + std::to_string(sheet <= 3 ? sheet : sheet + 3);
}

// Returns the half-open range of grid rows for a sheet numbered from 1. With 40 rows and starts
// {10, 25}, sheet 1 has rows 0 to 9, sheet 2 has 10 to 24 and sheet 3 has 25 to 39. Starts past
// the end are cut to the row count.
std::pair<std::size_t, std::size_t> OOoCalcHelper::SheetRows(int sheet) const
{
    const std::vector<std::size_t>& starts = grid->sheetStarts;
    const std::size_t k = std::size_t(sheet - 1);
    const std::size_t first = k == 0 ? 0 : std::min(starts[k - 1], grid->rows.size());
    const std::size_t end = k < starts.size() ? std::min(starts[k], grid->rows.size()) : grid->rows.size();
    // A sheet whose end would lie before its first row comes out empty, so callers can subtract
    // and loop without a test.
    return {first, std::max(first, end)};
}

// Writes one worksheet with data. The style lists must be those that WriteToExcel2007 built from
// this same grid. The text number is passed by reference and advanced, so the sheets have to be
// written in ascending order for their strings to match the shared table.
void OOoCalcHelper::CreateXLSheet1XLSX(const std::vector<int>& formats, const std::vector<int>& fonts,
                                       const std::vector<int>& rotations, int sheet, std::size_t& textNumber)
{
    std::string s = kDeclaration;
    s += std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">\n";
    s += "<dimension ref=\"" + SheetDimension(sheet) + "\" />\n<sheetViews>\n  <sheetView" +
         (sheet == 1 ? " tabSelected=\"1\"" : "") +
         " workbookViewId=\"0\">\n"
         "    <selection activeCell=\"A1\" sqref=\"A1\" />\n  </sheetView>\n</sheetViews>\n"
         "<sheetFormatPr defaultRowHeight=\"14.25\" /> \n<cols>\n";
    const auto [columnCount, columnWidths] = grid->SheetColumns(std::size_t(sheet - 1));
    // SpreadsheetML does not allow an empty cols element, so a sheet without known columns gets
    // one default column.
    if (columnCount < 1) s += "  <col min=\"1\" max=\"1\" width=\"36\" />\n";
    for (int i = 1; i <= columnCount; ++i) {
        // A column without a stored width counts as 0 and so gets the minimum. Stored widths are
        // in 1/256 of a character: 2560 gives 10, 512 gives 2 and is raised to 3, and 255 is the
        // widest a column may be.
        const int raw = std::size_t(i - 1) < columnWidths->size() ? (*columnWidths)[std::size_t(i - 1)] : 0;
        const int w = std::clamp(raw / 256, 3, 255);
        s += "  <col min=\"" + std::to_string(i) + "\" max=\"" + std::to_string(i) + "\" width=\"" +
             std::to_string(w) + "\" />\n";
    }
    s += "</cols>\n<sheetData>\n";
    package.OpenFile("xl\\worksheets\\sheet" + std::to_string(sheet) + ".xml", ArchiveZip::deflated, false,
                     kCellPartLevel);
    const auto [firstRow, endRow] = SheetRows(sheet);
    for (std::size_t r = firstRow; r < endRow; ++r) {
        // Rows are numbered from 1 within their own sheet, not by their place in the grid. Grid
        // row 10 of a sheet that starts at 10 is row 1.
        const std::string rowNumber = std::to_string(r - firstRow + 1);
        s += "  <row r=\"" + rowNumber + "\" spans=\"1:2\">\n";
        const auto& row = grid->rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const CMiniExcel::Cell& cell = row[c];
            if (!IsWritten(cell)) continue;
            s += "    <c r=\"" + ColumnLetters((long long)c + 1) + rowNumber + "\"";
            const std::size_t k = std::size_t(cell.style);
            // The stored style is used only if it still describes this cell. Cells left out of the
            // collection may carry an old number or a negative one, and those are written without
            // a style attribute, which means the default format.
            if (cell.style >= 0 && k < formats.size() && formats[k] == cell.numberFormat && fonts[k] == cell.font &&
                rotations[k] == cell.rotation && TakesPartInStyling(cell))
                s += " s=\"" + std::to_string(k + 1) + "\"";
            if (cell.kind == CMiniExcel::textCell) {
                // Text cells hold an index into the shared strings instead of their text.
                // CreateXLSharedStringsXLSX must visit the text cells in this same order, row by
                // row and left to right.
                s += " t=\"s\">\n      <v>" + std::to_string(textNumber++) + "</v>\n    </c>\n";
            } else {
                s += ">\n      <v>" + Number10(cell.value) + "</v>\n    </c>\n";
            }
        }
        s += "  </row>\n";
        // Tested between rows, so memory stays near the chunk size plus one row however large the
        // sheet is. The file head built above goes out with the first piece.
        if (s.size() > kSheetChunk) {
            package.WriteToFile(s);
            s.clear();
        }
    }
    s += "</sheetData>\n<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\" />\n</worksheet>\n";
    package.WriteToFile(s);
    package.CloseFile();
}

// A minimal valid worksheet for the padding parts. It carries no selected tab, since sheet 1 has
// that.
void OOoCalcHelper::CreateXLEmptySheetXLSX(int sheet)
{
    std::string s = kDeclaration;
    s += std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">\n";
    s += " <dimension ref=\"A1\" />\n <sheetViews>\n   <sheetView workbookViewId=\"0\" /> \n </sheetViews>\n"
         " <sheetFormatPr defaultRowHeight=\"14.25\" />\n <sheetData />\n"
         " <pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\" />\n"
         "</worksheet>\n";
    WritePart("xl\\worksheets\\sheet" + std::to_string(sheet) + ".xml", s);
}

void OOoCalcHelper::CreateXLSheet2XLSX()
{
    CreateXLEmptySheetXLSX(2);
}

void OOoCalcHelper::CreateXLSheet3XLSX()
{
    CreateXLEmptySheetXLSX(3);
}

// Writes one entry for each text cell without merging equal texts, so the position in the table
// equals the running number given out by the sheet writer. The same number therefore serves as
// count and as uniqueCount.
void OOoCalcHelper::CreateXLSharedStringsXLSX(std::size_t textCells)
{
    package.OpenFile("xl\\sharedStrings.xml", ArchiveZip::deflated, false, kCellPartLevel);
    std::string s = kDeclaration;
    s += std::string("<sst xmlns=\"") + kMainNs + "\" count=\"" + std::to_string(textCells) + "\" uniqueCount=\"" +
         std::to_string(textCells) + "\">\n";
    // Index of the first superscript run not yet used. The runs are expected in the grid's row and
    // column order; moving the cursor forward keeps the search short, but runs passed over on the
    // way to a match are not looked at again.
    std::size_t cursor = 0;
    for (std::size_t r = 0; r < grid->rows.size(); ++r) {
        const auto& row = grid->rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const CMiniExcel::Cell& cell = row[c];
            if (cell.kind != CMiniExcel::textCell) continue;
            const SuperscriptRun* run = nullptr;
            for (std::size_t k = cursor; k < superscriptRuns.size(); ++k) {
                const SuperscriptRun& candidate = superscriptRuns[k];
                if ((std::size_t)candidate.row > r) break;
                // A run is taken only if its inclusive range lies within the cell's text, so the
                // three substr calls below stay in range. At most one run is applied to a cell.
                if ((std::size_t)candidate.row == r && (std::size_t)candidate.column == c && candidate.first >= 0 &&
                    candidate.first <= candidate.last && (std::size_t)candidate.last < cell.text.size()) {
                    run = &candidate;
                    cursor = k + 1;
                    break;
                }
            }
            if (!run) {
                s += "<si><t>" + CellXMLText(cell.text) + "</t></si>\n";
            } else {
                // Splits the text around the inclusive range. For "m2 area" with first = last = 1
                // the pieces are "m", "2" and " area". Spaces at the cuts would be lost on
                // reading, hence xml:space on each piece.
                const std::wstring prefix = cell.text.substr(0, std::size_t(run->first));
                const std::wstring raised = cell.text.substr(std::size_t(run->first), std::size_t(run->last - run->first + 1));
                const std::wstring rest = cell.text.substr(std::size_t(run->last) + 1);
                s += "<si><t xml:space=\"preserve\">" + CellXMLText(prefix) +
                     "</t><r><rPr><vertAlign val=\"superscript\"/></rPr><t xml:space=\"preserve\">" +
                     CellXMLText(raised) + "</t></r>";
                if (!rest.empty()) s += "<r><t xml:space=\"preserve\">" + CellXMLText(rest) + "</t></r>";
                s += "</si>\n";
            }
            if (s.size() > kSheetChunk) {
                package.WriteToFile(s);
                s.clear();
            }
        }
    }
    s += "</sst>\n";
    package.WriteToFile(s);
    package.CloseFile();
}

// Writes the tables that the cells' style numbers lead into. A cell's s value picks an entry of
// cellXfs, which in turn names a number format by id and a font by index. The fonts are written in
// grid order so that a grid font index can be used as it is.
void OOoCalcHelper::CreateXLStylesXLSX(const std::vector<int>& formats, const std::vector<int>& fonts,
                                       const std::vector<int>& rotations)
{
    std::string s = kDeclaration;
    s += std::string("<styleSheet xmlns=\"") + kMainNs + "\">\n";
    const std::size_t codes = grid->numberFormats.size();
    // Format 0 stands for the general format and is not declared, so the count is one less than
    // the list.
    s += " <numFmts count=\"" + std::to_string(codes > 0 ? codes - 1 : 0) + "\">\n";
    for (std::size_t i = 1; i < codes; ++i)
        s += "   <numFmt numFmtId=\"" + std::to_string(163 + i) + "\" formatCode=\"" +
             CellXMLText(Bast::U8ToU16(XLSXFormatCode(grid->numberFormats[i]))) + "\" />\n";
    s += " </numFmts>\n";
    s += " <fonts count=\"" + std::to_string(grid->fonts.size()) + "\">\n";
    for (const CMiniExcel::Font& f : grid->fonts) {
        // Sizes are in twentieths of a point and become whole points: 220 gives 231 / 20 = 11, 209
        // gives 220 / 20 = 11, and 208 gives 219 / 20 = 10.
        s += "   <font><sz val=\"" + std::to_string((f.size + 11) / 20) + "\" />";
        const unsigned r = (f.colour >> 16) & 0xFF, g = (f.colour >> 8) & 0xFF, b = f.colour & 0xFF;
        // Black needs no colour entry, being the default, and near-white text is left at the
        // default too, as it would vanish on the white sheet. All three channels must exceed 250
        // for that, so FAFAFA is still written as it is.
        if (f.colour != CMiniExcel::automaticColour && !(r > 250 && g > 250 && b > 250) && (f.colour & 0xFFFFFF) != 0)
            s += "<color rgb=\"FF" + Hex2(r, true) + Hex2(g, true) + Hex2(b, true) + "\" />";
        s += "<name val=\"" + NarrowNameXML(f.name) + "\" /><family val=\"2\"/></font>\n";
    }
    s += " </fonts>\n";
    s += " <fills count=\"1\">\n   <fill><patternFill patternType=\"none\" /></fill>\n </fills>\n";
    s += " <borders count=\"1\">\n   <border><left/><right/><top/><bottom/><diagonal/></border>\n </borders>\n";
    s += " <cellStyleXfs count=\"1\">\n   <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>\n"
         " </cellStyleXfs>\n";
    // One more than the collected styles, for the default entry written first. That entry is what
    // cells without a style attribute get.
    s += " <cellXfs count=\"" + std::to_string(formats.size() + 1) + "\">\n";
    s += "   <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />\n";
    for (std::size_t k = 0; k < formats.size(); ++k) {
        // Format 2 becomes id 165, matching its declaration above; 0 and below end as id 0, the
        // general format. A font index outside the list falls back to font 0, so no entry points
        // at a missing font.
        const int id = formats[k] <= 0 ? formats[k] : formats[k] + 163;
        const int font = fonts[k] >= 0 && std::size_t(fonts[k]) < grid->fonts.size() ? fonts[k] : 0;
        s += "   <xf numFmtId=\"" + std::to_string(std::max(id, 0)) + "\" fontId=\"" + std::to_string(font) +
             "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"";
        if (wrapText) s += " applyAlignment=\"1\"";
        const int q = ((360 - rotations[k]) % 360 + 360) % 360;
        if (q != 0) s += "> <alignment textRotation=\"" + std::to_string(XLSXTextRotation(rotations[k])) + "\"/> </xf>\n";
        else if (wrapText) s += "> <alignment wrapText=\"1\"/> </xf>\n";
        else s += "/>\n";
    }
    s += " </cellXfs>\n";
    s += " <cellStyles count=\"1\">\n   <cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" />\n </cellStyles>\n"
         " <dxfs count=\"0\" />\n <tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\" />\n</styleSheet>\n";
    WritePart("xl\\styles.xml", s);
}

void OOoCalcHelper::CreateContentTypesXLSX(std::size_t textCells)
{
    const std::string sheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    std::string s = kDeclaration;
    s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n";
    s += "  <Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>\n";
    s += "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n";
    s += "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n";
    s += "  <Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>\n";
    s += "  <Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>\n";
    // Covers every sheet part once, with sheet 1 last: for three parts, k runs 2, 3, 4 and the
    // last stands for sheet 1. Without its override a sheet would count as plain XML through the
    // default for that extension.
    for (int k = 2; k <= PartCount() + 1; ++k)
        s += "  <Override PartName=\"/xl/worksheets/sheet" + std::to_string(k <= PartCount() ? k : 1) +
             ".xml\" ContentType=\"" + sheet + "\"/>\n";
    if (textCells > 0)
        s += "  <Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>\n";
    s += "  <Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n";
    s += "</Types>\n";
    WritePart("[Content_Types].xml", s);
}

// Ties the ids used in the workbook part to the files. The targets are relative to the xl folder,
// and the sheet file names must match those opened by the sheet writers.
void OOoCalcHelper::CreateXLWorkbookRelsXLSX(std::size_t textCells)
{
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string s = kDeclaration;
    s += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">\n";
    for (int k = PartCount(); k >= 1; --k)
        s += " <Relationship Id=\"" + SheetRelationship(k) + "\" Type=\"" + rel +
             "worksheet\" Target=\"worksheets/sheet" + std::to_string(k) + ".xml\" />\n";
    if (textCells > 0)
        s += " <Relationship Id=\"rId6\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\" /> \n";
    s += " <Relationship Id=\"rId5\" Type=\"" + rel + "styles\" Target=\"styles.xml\" />\n";
    s += "</Relationships>\n";
    WritePart("xl\\_rels\\workbook.xml.rels", s);
}

// --- OpenDocument spreadsheet

int OOoCalcHelper::GetCellStyleNumberAndHandleFonts(int font, int format)
{
    if (font < 0 || std::size_t(font) >= grid->fonts.size() || std::size_t(font) >= fontMap.size())
        CORVANE_THROW(inconsistency, "Corvane::Morx::OOoCalcHelper::GetCellStyleNumberAndHandleFonts",
                      Bast::ToWStr(font));
    // Fonts that look alike in the output share one key, so cells using either of them also share
    // one style.
    const int key = fontMap[std::size_t(font)];
    for (std::size_t k = 0; k < cellStyles.size(); ++k)
        if (cellStyles[k].first == key && cellStyles[k].second == format) return int(k);
    // The face is declared without its bold and italic words, since those are written as separate
    // text properties. Bold and regular cuts of a family thus share one declaration.
    const std::string family = GetFontNameWithoutStyles(grid->fonts[std::size_t(font)].name, "Bold Italic");
    if (std::find(fontFaceNames.begin(), fontFaceNames.end(), family) == fontFaceNames.end())
        fontFaceNames.push_back(family);
    cellStyles.emplace_back(key, format);
    return int(cellStyles.size() - 1);
}

void OOoCalcHelper::WriteODS(const std::wstring& path)
{
    static const char* const fn = "Corvane::Morx::OOoCalcHelper::WriteODS";
    if (path.empty() || !grid) CORVANE_THROW(wrongParam, fn);
    CheckSheetBounds(fn);
    NonFiniteToText(*grid);
    // These three must come first in the list: their declarations are written out by hand below,
    // and the loop for the other faces starts at index 3.
    fontFaceNames.insert(fontFaceNames.end(), {"Arial", "Arial Unicode MS", "Tahoma"});
    const auto& gridFonts = grid->fonts;
    fontMap.resize(gridFonts.size());
    for (std::size_t i = 0; i < fontMap.size(); ++i) fontMap[i] = int(i);
    // Merges small fonts that differ only in size. The cell styles raise everything under 8 points
    // to 8, so sizes 120 and 150, both below 160 twentieths, look the same. Each duplicate maps to
    // the first font of its kind; those already mapped are skipped.
    for (std::size_t i = 0; i < gridFonts.size(); ++i)
        for (std::size_t j = i + 1; j < gridFonts.size(); ++j) {
            if (fontMap[j] != int(j)) continue;
            const CMiniExcel::Font &a = gridFonts[i], &b = gridFonts[j];
            if (a.size < 160 && b.size < 160 && a.colour == b.colour && a.style == b.style && a.name == b.name)
                fontMap[j] = int(i);
        }
    // All styles and faces must be known before content.xml is begun, because their declarations
    // stand ahead of the tables in that part. A style first met while writing cells would have no
    // declaration.
    for (const auto& row : grid->rows)
        for (const CMiniExcel::Cell& c : row) GetCellStyleNumberAndHandleFonts(c.font, c.numberFormat);

    package.Open(path);
    package.OpenFile("mimetype", ArchiveZip::stored);
    package.WriteToFile(std::string("application/vnd.oasis.opendocument.spreadsheet"));
    package.CloseFile();
    // This follows the mimetype entry, which ODF wants first in the archive and uncompressed so
    // that the type can be read at a fixed place. Only content.xml is listed, as it holds both the
    // styles and the tables.
    WritePart("META-INF\\manifest.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">\n"
              "\t\t<manifest:file-entry manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\" "
              "manifest:full-path=\"/\"/>\n"
              "\t\t<manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"content.xml\"/>\n"
              "</manifest:manifest>\n");

    const std::string tt = "\t\t";
    const std::string odf = "urn:oasis:names:tc:opendocument:xmlns:";
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content\n";
    const std::pair<const char*, std::string> namespaces[] = {
        {"office", odf + "office:1.0"},
        {"style", odf + "style:1.0"},
        {"text", odf + "text:1.0"},
        {"table", odf + "table:1.0"},
        {"draw", odf + "drawing:1.0"},
        {"fo", odf + "xsl-fo-compatible:1.0"},
        {"xlink", "http://www.w3.org/1999/xlink"},
        {"dc", "http://purl.org/dc/elements/1.1/"},
        {"meta", odf + "meta:1.0"},
        {"number", odf + "datastyle:1.0"},
        {"presentation", odf + "presentation:1.0"},
        {"svg", odf + "svg-compatible:1.0"},
        {"chart", odf + "chart:1.0"},
        {"dr3d", odf + "dr3d:1.0"},
        {"math", "http://www.w3.org/1998/Math/MathML"},
        {"form", odf + "form:1.0"},
        {"script", odf + "script:1.0"},
        {"ooo", "http://openoffice.org/2004/office"},
        {"ooow", "http://openoffice.org/2004/writer"},
        {"oooc", "http://openoffice.org/2004/calc"},
        {"dom", "http://www.w3.org/2001/xml-events"},
        {"xforms", "http://www.w3.org/2002/xforms"},
        {"xsd", "http://www.w3.org/2001/XMLSchema"},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    };
    for (const auto& ns : namespaces) s += std::string("xmlns:") + ns.first + "=\"" + ns.second + "\"\n";
    s += "office:version=\"1.1\">\n<office:scripts/>\n<office:font-face-decls>\n";
    s += tt + "<style:font-face style:name=\"Arial\" svg:font-family=\"Arial\" style:font-family-generic=\"swiss\" "
              "style:font-pitch=\"variable\"/>\n";
    s += tt + "<style:font-face style:name=\"Arial Unicode MS\" svg:font-family=\"&apos;Arial Unicode MS&apos;\" "
              "style:font-family-generic=\"system\" style:font-pitch=\"variable\"/>\n";
    s += tt + "<style:font-face style:name=\"Tahoma\" svg:font-family=\"Tahoma\" style:font-family-generic=\"system\" "
              "style:font-pitch=\"variable\"/>\n";
    for (std::size_t k = 3; k < fontFaceNames.size(); ++k) {
        const std::string name = NarrowNameXML(fontFaceNames[k]);
        s += tt + "<style:font-face style:name=\"" + name + "\" svg:font-family=\"" + name +
             "\" style:font-family-generic=\"swiss\" style:font-pitch=\"variable\"/>\n";
    }
    s += "</office:font-face-decls>\n<office:automatic-styles>\n";
    // The column styles of the workbook ("co1", ...), and of each worksheet
    // with widths of its own ("co1s2", ...).
    const auto columnStyle = [&](int sheet, int i) {
        // SheetColumns hands back the workbook's own width list for sheets without one of their
        // own, so comparing addresses tells the two cases apart. Column 3 is "co3" for a sheet
        // using the shared widths and "co3s2" for sheet 2 with its own.
        const bool own = grid->SheetColumns(std::size_t(sheet - 1)).second != &grid->columnWidths;
        return "co" + std::to_string(i) + (own ? "s" + std::to_string(sheet) : std::string());
    };
    const auto columnStyles = [&](int count, const std::vector<int>& widths, int sheet) {
        for (int i = 1; i <= count; ++i) {
            const int raw = std::size_t(i - 1) < widths.size() ? widths[std::size_t(i - 1)] : 0;
            // Widths come out in inches at 2000 units each, at most 2.2: 3000 gives 1.5, while
            // 5000 would give 2.5 and is cut to 2.2. A column without a stored width gets 0.
            const double w = std::min(double(float(raw)) / 2000.0, 2.2);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.6f", w);
            s += tt + "<style:style style:name=\"" + (sheet > 0 ? columnStyle(sheet, i) : "co" + std::to_string(i)) +
                 "\" style:family=\"table-column\">\n" + tt +
                 "<style:table-column-properties fo:break-before=\"auto\" style:column-width=\"" + buf +
                 "in\"/></style:style>\n";
        }
    };
    // Sheet 0 asks for the shared names without a suffix. They are written once here, and the loop
    // adds sets only for sheets that have widths of their own, so no style name is declared twice.
    columnStyles(grid->columnCount, grid->columnWidths, 0);
    for (int sheet = 1; sheet <= SheetCount(); ++sheet) {
        const auto [count, widths] = grid->SheetColumns(std::size_t(sheet - 1));
        if (widths != &grid->columnWidths) columnStyles(count, *widths, sheet);
    }
    s += tt + "<style:style style:name=\"ro1\" style:family=\"table-row\">\n" + tt +
         "<style:table-row-properties style:row-height=\"0.1783in\" fo:break-before=\"auto\" "
         "style:use-optimal-row-height=\"true\"/></style:style>\n";
    s += tt + "<style:style style:name=\"ta1\" style:family=\"table\" style:master-page-name=\"Default\">\n" + tt +
         "<style:table-properties table:display=\"true\" style:writing-mode=\"lr-tb\"/></style:style>\n";
    // Translates each stored format code into an ODF number style named "N" plus its index, the
    // name that the cell styles refer to.
    for (std::size_t k = 0; k < grid->numberFormats.size(); ++k) {
        const std::string& full = grid->numberFormats[k];
        // Only the part before the first semicolon describes the number; the later part is
        // examined just for a parenthesis. For "#,##0.00;(#,##0.00)" the code is "#,##0.00" and
        // negatives are parenthesised.
        const std::size_t section = full.find(';');
        const std::string code = full.substr(0, section);
        const bool parenthesised = section != std::string::npos && full.find('(', section) != std::string::npos;
        const std::size_t point = code.find('.');
        int integerZeros = 0, decimalZeros = 0;
        // Zeros before the point give the minimum integer digits, those after it the decimals.
        // "#,##0.00" yields 1 and 2 with grouping, and a code without a point counts all its zeros
        // as integer digits.
        for (std::size_t p = 0; p < code.size(); ++p)
            if (code[p] == '0') ++(point != std::string::npos && p > point ? decimalZeros : integerZeros);
        const std::string number = "<number:number number:decimal-places=\"" + std::to_string(decimalZeros) +
                                   "\" number:min-integer-digits=\"" + std::to_string(integerZeros) +
                                   "\" number:grouping=\"" + (code.find("#,##") != std::string::npos ? "true" : "false") +
                                   "\"/>";
        const std::string name = "N" + std::to_string(k);
        const unsigned char first = code.empty() ? 0 : (unsigned char)code[0];
        std::string symbol;
        if (first == '$') symbol = "$";
        else if (first == 0xA3) symbol = "\xC2\xA3";
        else if (first == 0xA5) symbol = "\xC2\xA5";
        else if (first == 'E') symbol = "\xE2\x82\xAC";
        // A percent sign wins over a currency sign, as a style has a single element type. The
        // cell's value type below is chosen from the same code and also tests percent first.
        const char* element = code.find('%') != std::string::npos ? "number:percentage-style"
                              : !symbol.empty()                   ? "number:currency-style"
                                                                  : "number:number-style";
        std::string body;
        if (!symbol.empty()) body += "<number:currency-symbol>" + symbol + "</number:currency-symbol>";
        body += number;
        if (code.find('%') != std::string::npos) body += "<number:text>%</number:text>";
        // Negative values in parentheses: the positive style, then this one
        // that maps to it.
        if (parenthesised) {
            s += tt + "<" + element + " style:name=\"" + name + "P0\">" + body + "</" + element + ">\n";
            s += tt + "<" + element + " style:name=\"" + name + "\"><number:text>(</number:text>" + body +
                 "<number:text>)</number:text><style:map style:condition=\"value()&gt;=0\" style:apply-style-name=\"" +
                 name + "P0\"/></" + element + ">\n";
        } else {
            s += tt + "<" + element + " style:name=\"" + name + "\">" + body + "</" + element + ">\n";
        }
    }
    for (std::size_t k = 0; k < cellStyles.size(); ++k) {
        const int fontIndex = cellStyles[k].first, format = cellStyles[k].second;
        const CMiniExcel::Font& f = gridFonts[std::size_t(fontIndex)];
        s += tt + "<style:style style:name=\"ce" + std::to_string(k) +
             "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
        // Format 0 needs no data style of its own and is left to the default.
        if (format != 0) s += " style:data-style-name=\"N" + std::to_string(format) + "\"";
        // Whole points, rounded down, and at least 8: 230 gives 11, and 120 gives 6 and becomes 8.
        // The merging of small fonts above depends on this minimum of 8, so the two have to change
        // together.
        const std::string size = std::to_string(std::max(f.size / 20, 8)) + "pt";
        const std::string face = NarrowNameXML(GetFontNameWithoutStyles(f.name, "Bold Italic"));
        // Chinese, Japanese and Korean text takes its face from the Asian
        // attribute, Arabic, Hebrew and Indic text from the complex one.
        s += ">\n" + tt + "<style:text-properties style:font-name=\"" + face + "\" fo:font-size=\"" + size +
             "\" style:font-size-asian=\"" + size + "\" style:font-size-complex=\"" + size +
             "\" style:font-name-asian=\"" + face + "\" style:font-name-complex=\"" + face + "\"";
        const unsigned r = (f.colour >> 16) & 0xFF, g = (f.colour >> 8) & 0xFF, b = f.colour & 0xFF;
        if (f.colour != CMiniExcel::automaticColour && (f.colour & 0xFFFFFF) != 0 && !(r > 250 && g > 250 && b > 250))
            s += " fo:color=\"#" + Hex2(r, false) + Hex2(g, false) + Hex2(b, false) + "\"";
        // The style field is 1 for bold, 2 for italic and 3 for both, so 3 passes both tests.
        if (f.style == 1 || f.style == 3)
            s += " fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"";
        if (f.style == 2 || f.style == 3)
            s += " fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"";
        s += "\t/></style:style>\n";
    }
    s += "</office:automatic-styles>\n<office:body>\n<office:spreadsheet>\n";
    // Starts a table and declares its columns in order, which is how ODF ties a width to a column.
    // The table stays open; the row loop closes it before the next one, and the last is closed
    // after the loop.
    auto openTable = [&](int sheet) {
        s += tt + "<table:table table:name=\"Sheet" + std::to_string(sheet) +
             "\" table:style-name=\"ta1\" table:print=\"false\">\n";
        const int count = grid->SheetColumns(std::size_t(sheet - 1)).first;
        for (int i = 1; i <= count; ++i)
            s += tt + "<table:table-column table:style-name=\"" + columnStyle(sheet, i) +
                 "\" table:default-cell-style-name=\"Default\"/>\n";
    };
    openTable(1);
    package.OpenFile("content.xml", ArchiveZip::deflated, false, kCellPartLevel);
    int sheet = 1;
    for (std::size_t r = 0; r < grid->rows.size(); ++r) {
        // A loop and not a single test, because worksheets without rows must still appear. With
        // starts {10, 10}, row 10 closes sheet 1, opens and closes an empty sheet 2, and then
        // opens sheet 3.
        while (sheet < SheetCount() && r >= SheetRows(sheet + 1).first) {
            s += tt + "</table:table>\n";
            openTable(++sheet);
        }
        const auto& row = grid->rows[r];
        s += tt + "<table:table-row table:style-name=\"ro1\">\n";
        // Column of the last cell written in this row, -1 before the first. ODF cells carry no
        // column number, so their place follows from what was written before them.
        long long last = -1;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const CMiniExcel::Cell& cell = row[c];
            const int style = GetCellStyleNumberAndHandleFonts(cell.font, cell.numberFormat);
            const bool number = cell.kind != CMiniExcel::textCell && cell.font != 0;
            if (cell.kind != CMiniExcel::textCell && !number) continue;
            // Fills the gap with one repeated empty cell. After column 0 the next cell at column 3
            // needs 3 - 0 - 1 = 2 fillers; a first cell at column 2 also needs 2 - (-1) - 1 = 2.
            if ((long long)c - last > 1)
                s += tt + "<table:table-cell table:number-columns-repeated=\"" + std::to_string((long long)c - last - 1) +
                     "\"/>\n";
            if (cell.kind == CMiniExcel::textCell) {
                s += tt + "<table:table-cell table:style-name=\"ce" + std::to_string(style) +
                     "\" office:value-type=\"string\"><text:p>" + CellXMLText(cell.text) + "</text:p></table:table-cell>\n";
            } else {
                // A format index outside the list falls back to entry 0, so the grid must have at
                // least one format here.
                const std::string& code = std::size_t(cell.numberFormat) < grid->numberFormats.size()
                                              ? grid->numberFormats[std::size_t(cell.numberFormat)]
                                              : grid->numberFormats[0];
                const char* type = code.find('%') != std::string::npos   ? "percentage"
                                   : code.find('$') != std::string::npos ? "currency"
                                                                         : "float";
                // The exact value is stored, and the same text serves as the paragraph shown until
                // the reader formats the number itself.
                const std::string v = RoundTrip(cell.value);
                s += tt + "<table:table-cell table:style-name=\"ce" + std::to_string(style) + "\" office:value-type=\"" +
                     type + "\" office:value=\"" + v + "\"><text:p>" + v + "</text:p></table:table-cell>\n";
            }
            last = (long long)c;
        }
        s += tt + "</table:table-row>\n";
        // Flushed between rows as in the workbook sheets. The first piece also carries the styles
        // and font declarations gathered in the same string.
        if (s.size() > kSheetChunk) {
            package.WriteToFile(s);
            s.clear();
        }
    }
    s += tt + "</table:table>\n</office:spreadsheet>\n</office:body>\n</office:document-content>\n";
    package.WriteToFile(s);
    package.CloseFile();
    package.Close();
    fontFaceNames.clear();
}

}  // namespace Corvane::Morx
