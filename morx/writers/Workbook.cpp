// The in-memory spreadsheet and its BIFF2 writer, the automation stand-in
// and the database queue.

#include "morx/writers/Workbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/writers/CellValues.h"
#include "morx/writers/OutputFiles.h"

namespace Corvane::Morx {

namespace {

// Holds a worksheet in memory as rows of cells that point by index into shared font and number
// format tables, and turns it into one BIFF2 byte stream. Callers grow cells through GetCell, and
// the setters add table entries or reuse equal ones. Saving checks the bounds, encodes the cells
// while collecting the fonts, formats and XF pairs they use, then writes those tables ahead of the
// cell records. The automation class refuses its calls. The database queue shares its rows and
// errors with a worker under one mutex, and a recorded error comes out of the next Write or
// Finish.
constexpr const char* kSaveBIFF2 = "Corvane::Morx::CMiniExcel::SaveToExcel21File";

// The characters of code page 1252 at 0x80 to 0x9F (0 where it has none).
constexpr wchar_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Little-endian BIFF records.
class RecordWriter {
public:
    // Starts a record with its id and two zero bytes that End fills with the length. Anything
    // added since the last Begin without an End is dropped.
    void Begin(std::uint16_t id) { record = {std::uint8_t(id), std::uint8_t(id >> 8), 0, 0}; }
    void U8(unsigned v) { record.push_back(std::uint8_t(v)); }
    void U16(unsigned v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void F64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        // Shifting the bit pattern puts the low byte first whatever the host's byte order: 1.0 is
        // 0x3FF0000000000000 and goes out as six zero bytes, then F0 3F.
        for (int k = 0; k < 8; ++k) U8(unsigned(bits >> (8 * k)) & 0xFF);
    }
    void Bytes(const std::string& s) { record.insert(record.end(), s.begin(), s.end()); }
    // Patches the payload length into the header and appends the record to out. It needs a Begin
    // before it, since the 4 header bytes are subtracted, and a payload that fits 16 bits.
    // CODEPAGE with 1252 (0x04E4) becomes 42 00 02 00 E4 04.
    void End()
    {
        const std::size_t n = record.size() - 4;
        record[2] = std::uint8_t(n & 0xFF);
        record[3] = std::uint8_t(n >> 8);
        out.insert(out.end(), record.begin(), record.end());
    }
    std::string out;

private:
    std::vector<std::uint8_t> record;
};

// The nearest colour of BIFF2's built-in palette (indices 8 to 15: black,
// white, red, green, blue, yellow, magenta, cyan).
unsigned PaletteIndex(std::uint32_t colour)
{
    // This test has to come first: the distance below looks at the low 24 bits alone, so the
    // automatic colour would otherwise match black.
    if (colour == CMiniExcel::automaticColour) return 0x7FFF;
    static const std::uint32_t palette[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                             0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    unsigned best = 0;
    long long bestDistance = -1;
    for (unsigned k = 0; k < 8; ++k) {
        long long d = 0;
        for (int s = 0; s < 24; s += 8) {
            const long long a = (colour >> s) & 0xFF, b = (palette[k] >> s) & 0xFF;
            // Squared distance over the three channels. For 0x800000 black is at 128 * 128 = 16384
            // and red at 127 * 127 = 16129, so red wins and the result is 8 + 2 = 10. On a tie the
            // lower index stays.
            d += (a - b) * (a - b);
        }
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return 8 + best;
}

// A byte string of at most 255 bytes (BIFF2's one-byte length).
std::string ShortString(const std::string& s) { return std::string(1, char(std::min<std::size_t>(s.size(), 255))) + s.substr(0, 255); }

// A format code in code page 1252: "E" is the euro marker.
std::string FormatCode1252(const std::string& code)
{
    // The marker counts only as the first character: "E0.00" becomes the byte 0x80 followed by
    // "0.00".
    if (!code.empty() && code[0] == 'E') return "\x80" + code.substr(1);
    return code;
}

}  // namespace

unsigned char ToCodePage1252(wchar_t c)
{
    // ASCII and 0xA0 to 0xFF have the same value in both sets. The characters 0x80 to 0x9F are
    // left out on purpose, because those bytes mean other characters in the code page, which the
    // table search finds: 0x2019 is at place 18 and gives 0x92.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (unsigned char)(c);
    for (int k = 0; k < 32; ++k)
        if (kHigh1252[k] != 0 && kHigh1252[k] == c) return (unsigned char)(0x80 + k);
    return 0;
}

// Four equal default fonts of 10 points (200 twentieths) fill indices 0 to 3, so the first font a
// cell names gets index 4. SetCellFont and the writer's fontSlot both rely on that 4.
CMiniExcel::CMiniExcel(bool packageFlag_, bool keepColour_)
    : packageFlag(packageFlag_), keepColour(keepColour_), fonts(4, Font{"Arial", 200, 0, automaticColour})
{
}

// Creates the missing places as empty cells. A later call that widens the same row can move its
// cells, so the reference should not be kept across calls.
CMiniExcel::Cell& CMiniExcel::GetCell(std::size_t row, std::size_t column)
{
    if (rows.size() <= row) rows.resize(row + 1);
    std::vector<Cell>& cells = rows[row];
    if (cells.size() <= column) {
        // Counts only the places added: a row of 3 cells asked for column 9 adds 7. CanHold
        // depends on this total, so code that resizes a row elsewhere would put it out of step.
        cellPlaces += column + 1 - cells.size();
        cells.resize(column + 1);
    }
    return cells[column];
}

bool CMiniExcel::CanHold(std::size_t row, std::size_t column) const
{
    const std::size_t have = row < rows.size() ? rows[row].size() : 0;
    if (column < have) return true;
    // The difference is compared first so that the sum after it cannot overflow for a huge column.
    // Empty rows add nothing to cellPlaces, hence the separate limit on the row number.
    return column - have < maxCellPlaces && cellPlaces + (column + 1 - have) <= maxCellPlaces &&
           row < maxCellPlaces;
}

int CMiniExcel::SetCellFont(std::size_t row, std::size_t column, const std::string& name, int size, int style,
                            std::uint32_t colour)
{
    // The cell is created even when the name is empty and its font stays unchanged.
    Cell& cell = GetCell(row, column);
    if (name.empty()) return cell.font;
    // The search skips the four defaults, so naming Arial at size 200 still makes an entry of its
    // own. Without keepColour the colour is neither compared nor stored, and fonts differing only
    // in colour share one entry.
    for (std::size_t k = 4; k < fonts.size(); ++k) {
        const Font& f = fonts[k];
        if (f.name == name && f.size == size && f.style == style && (!keepColour || f.colour == colour)) {
            cell.font = int(k);
            return cell.font;
        }
    }
    // The returned table size is not a valid index; it tells the caller that the font was not
    // taken.
    if (int(fonts.size()) >= tableLimit) return int(fonts.size());
    fonts.push_back({name, size, style, keepColour ? colour : automaticColour});
    cell.font = int(fonts.size() - 1);
    return cell.font;
}

void CMiniExcel::SetCellNumberFormat(std::size_t row, std::size_t column, const std::string& code)
{
    if (code.empty()) return;
    Cell& cell = GetCell(row, column);
    // Index 0 is "General" from the start, so a cell given that code gets the same index as an
    // untouched cell.
    const auto found = std::find(numberFormats.begin(), numberFormats.end(), code);
    if (found != numberFormats.end()) {
        cell.numberFormat = int(found - numberFormats.begin());
        return;
    }
    if (int(numberFormats.size()) >= tableLimit) return;
    numberFormats.push_back(code);
    cell.numberFormat = int(numberFormats.size() - 1);
}

void CMiniExcel::SetColumnWidths(int count, const std::vector<int>& widths)
{
    if (count <= 0) return;
    columnCount = count;
    // The list ends up exactly count long, which the writer's indexing relies on: with a count of
    // 5 and 3 widths the last two are 0, and surplus widths are ignored.
    columnWidths.assign(std::size_t(count), 0);
    for (std::size_t k = 0; k < columnWidths.size() && k < widths.size(); ++k) columnWidths[k] = widths[k];
}

void CMiniExcel::SetSheetColumnWidths(std::size_t sheet, int count, const std::vector<int>& widths)
{
    if (count <= 0) return;
    // Worksheets skipped over by the resize keep a count of 0, which SheetColumns reads as having
    // no widths of their own.
    if (sheetColumnWidths.size() <= sheet) sheetColumnWidths.resize(sheet + 1);
    SheetColumnWidths& held = sheetColumnWidths[sheet];
    held.count = count;
    held.widths.assign(std::size_t(count), 0);
    for (std::size_t k = 0; k < held.widths.size() && k < widths.size(); ++k) held.widths[k] = widths[k];
}

// The pointer refers to the object's own vector, so it holds only while the workbook lives and its
// width lists are not changed.
std::pair<int, const std::vector<int>*> CMiniExcel::SheetColumns(std::size_t sheet) const
{
    if (sheet < sheetColumnWidths.size() && sheetColumnWidths[sheet].count > 0)
        return {sheetColumnWidths[sheet].count, &sheetColumnWidths[sheet].widths};
    return {columnCount, &columnWidths};
}

// Goes by the cell kind: places that GetCell made as filler, or that only had a font or format
// set, do not count.
bool CMiniExcel::HasCells() const
{
    for (const auto& row : rows)
        for (const Cell& c : row)
            if (c.kind != emptyCell) return true;
    return false;
}

void CMiniExcel::SaveToExcel21File(const std::wstring& path, bool replaceExisting,
                                   std::vector<std::wstring>* warnings) const
{
    if (path.empty()) CORVANE_THROW(wrongParam, kSaveBIFF2);
    // The sheet's bounds first: nothing is written for a sheet BIFF2 cannot hold.
    long long lastRow = -1, lastColumn = -1;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].kind == emptyCell) continue;
            // The indices are 0-based, so row 16383 is the last that fits; a cell in row 16384,
            // column 0 is reported as the first cell of row 16385.
            if ((long long)r >= biff2Rows || (long long)c >= biff2Columns)
                CORVANE_THROW(outDocCannotFitData, kSaveBIFF2,
                              Bast::StrToWStr(CellReferenceA1((long long)c + 1, (long long)r + 1)));
            lastRow = std::max(lastRow, (long long)r);
            lastColumn = std::max(lastColumn, (long long)c);
        }

    std::vector<std::wstring> notes;
    bool fontWarned = false, formatWarned = false, cutWarned = false, replacedWarned = false;
    // Fonts: the default, then the first three fonts cells name.
    std::vector<int> biffFonts{0};
    // Maps a font table index to its place in biffFonts, which is also the order of the FONT
    // records. If cells name fonts 7, 5, 9 and 4 in that order, the first three get slots 1, 2 and
    // 3, and font 4 falls back to slot 0 with a warning.
    auto fontSlot = [&](int font) -> unsigned {
        if (font < 4 || font >= int(fonts.size())) return 0;
        const auto at = std::find(biffFonts.begin(), biffFonts.end(), font);
        if (at != biffFonts.end()) return unsigned(at - biffFonts.begin());
        if (biffFonts.size() < 4) {
            biffFonts.push_back(font);
            return unsigned(biffFonts.size() - 1);
        }
        if (!fontWarned) {
            notes.push_back(L"the .xls format holds four fonts; further cell fonts are written in the default font "
                            L"(.xlsx or .ods keep them)");
            fontWarned = true;
        }
        return 0;
    };
    // Indices below 64 are kept as they are, because the FORMAT records are written in table
    // order.
    auto formatSlot = [&](int format) -> unsigned {
        if (format <= 0 || format >= int(numberFormats.size())) return 0;
        if (format < 64) return unsigned(format);
        if (!formatWarned) {
            notes.push_back(L"the .xls format holds 64 number formats; further cells are written as General "
                            L"(.xlsx or .ods keep them)");
            formatWarned = true;
        }
        return 0;
    };

    // Cell formats (XF): the default, then each font and format pair cells use.
    std::vector<std::pair<unsigned, unsigned>> xfs{{0, 0}};
    // The cells are encoded into a buffer of their own: the font and XF tables are complete only
    // after the last cell, yet their records come first in the file.
    RecordWriter cellRecords;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            if (cell.kind == emptyCell) continue;
            const unsigned font = fontSlot(cell.font), format = formatSlot(cell.numberFormat);
            // An infinite or NaN value is not written as a number; its text goes into a label
            // record instead.
            const bool number = cell.kind == numberCell && std::isfinite(cell.value);
            const auto pair = std::make_pair(font, format);
            auto xf = std::find(xfs.begin(), xfs.end(), pair);
            if (xf == xfs.end()) xf = xfs.insert(xfs.end(), pair);
            const unsigned xfIndex = unsigned(xf - xfs.begin());
            // The attribute field has six bits, and 63 in it means that the preceding IXFE record
            // holds the index. Index 70 is written as IXFE 70, then 63 in the cell. The IXFE must
            // therefore come directly before its cell.
            if (xfIndex >= 63) {
                cellRecords.Begin(0x0044);  // IXFE: the cell's format beyond the attribute field
                cellRecords.U16(xfIndex);
                cellRecords.End();
            }
            cellRecords.Begin(number ? 0x0003 : 0x0004);
            cellRecords.U16(unsigned(r));
            cellRecords.U16(unsigned(c));
            cellRecords.U8(std::min(xfIndex, 63u));
            // Format in the low six bits, font in the top two: font 2 with format 5 gives 0x85.
            // The two slot functions keep both values within these widths.
            cellRecords.U8((format & 0x3F) | (font << 6));
            cellRecords.U8(0);
            if (number) {
                cellRecords.F64(cell.value);
            } else {
                std::string bytes;
                const std::wstring text = cell.kind == numberCell ? Bast::ToWStr(cell.value) : cell.text;
                for (wchar_t ch : text) {
                    unsigned char b = ToCodePage1252(ch);
                    // A result of 0 for a character other than NUL means that the code page lacks
                    // it. NUL characters themselves are dropped below. The warning names the first
                    // cell concerned, while the replacement applies to all of them.
                    if (b == 0 && ch != 0) {
                        b = '?';
                        if (!replacedWarned) {
                            notes.push_back(L"cell " + Bast::StrToWStr(CellReferenceA1((long long)c + 1, (long long)r + 1)) +
                                            L": characters outside code page 1252 are written as \"?\" in .xls "
                                            L"(.xlsx or .ods keep them)");
                            replacedWarned = true;
                        }
                    }
                    if (b != 0) bytes.push_back(char(b));
                }
                if (bytes.size() > 255) {
                    bytes.resize(255);
                    if (!cutWarned) {
                        notes.push_back(L"cell " + Bast::StrToWStr(CellReferenceA1((long long)c + 1, (long long)r + 1)) +
                                        L": a text longer than 255 characters is cut at 255 in .xls (.xlsx or .ods "
                                        L"keep it whole)");
                        cutWarned = true;
                    }
                }
                cellRecords.U8(unsigned(bytes.size()));
                cellRecords.Bytes(bytes);
            }
            cellRecords.End();
        }

    RecordWriter w;
    w.Begin(0x0009);  // BOF: BIFF2, worksheet
    w.U16(0x0002);
    w.U16(0x0010);
    w.End();
    w.Begin(0x0042);  // CODEPAGE 1252
    w.U16(1252);
    w.End();
    // The order must stay that of biffFonts, since cells and XF records refer to fonts by
    // position. The FONTCOLOR record applies to the FONT just before it.
    for (int index : biffFonts) {
        const Font& f = fonts[std::size_t(index)];
        w.Begin(0x0031);  // FONT
        // Sizes are in twentieths of a point, so the lower bound is 1 point and the upper one
        // about 409.
        w.U16(unsigned(std::clamp(f.size, 20, 8191)));
        w.U16((f.style & 1 ? 1u : 0u) | (f.style & 2 ? 2u : 0u));
        std::string name;
        // Replaces byte by byte, so a character stored in several bytes becomes several question
        // marks.
        for (char ch : f.name) name.push_back((unsigned char)ch < 0x80 ? ch : '?');
        w.Bytes(ShortString(name.empty() ? std::string("Arial") : name));
        w.End();
        w.Begin(0x0045);  // FONTCOLOR
        w.U16(PaletteIndex(f.colour));
        w.End();
    }
    w.Begin(0x001F);  // FORMATCOUNT
    w.U16(unsigned(std::min<std::size_t>(numberFormats.size(), 64)));
    w.End();
    const std::size_t formatCount = std::min<std::size_t>(numberFormats.size(), 64);
    for (std::size_t k = 0; k < formatCount; ++k) {
        w.Begin(0x001E);  // FORMAT
        w.Bytes(ShortString(FormatCode1252(numberFormats[k])));
        w.End();
    }
    // First and last column are the same, giving one record per column. Columns past 256 are
    // skipped, as their number would not fit the one-byte fields. The widths are the general ones,
    // not those set per worksheet.
    for (int k = 0; k < columnCount && k < int(biff2Columns); ++k) {
        w.Begin(0x0024);  // COLWIDTH
        w.U8(unsigned(k));
        w.U8(unsigned(k));
        w.U16(unsigned(std::clamp(columnWidths[std::size_t(k)], 0, 0xFFFF)));
        w.End();
    }
    for (const auto& [font, format] : xfs) {
        w.Begin(0x0043);  // XF: font, reserved, number format, alignment
        w.U8(font);
        w.U8(0);
        w.U8(format & 0x3F);
        w.U8(0);
        w.End();
    }
    w.Begin(0x0000);  // DIMENSIONS: first row, last row + 1, first column, last column + 1
    w.U16(0);
    // The bounds start at -1, so a sheet without filled cells writes 0 here and for the columns.
    w.U16(unsigned(lastRow + 1));
    w.U16(0);
    w.U16(unsigned(lastColumn + 1));
    w.End();
    w.out += cellRecords.out;
    w.Begin(0x000A);  // EOF
    w.End();

    // The whole stream is built before the file is opened, so a bounds error leaves nothing on
    // disk.
    File file(path, false, true, replaceExisting);
    file.Write(w.out.data(), w.out.size());
    file.Close();
    // Notes are appended after Close, so a save that throws adds none, and the caller's earlier
    // warnings stay.
    if (warnings) warnings->insert(warnings->end(), notes.begin(), notes.end());
}

// Nothing in the class sets dispatched to true, so the other calls throw whatever ProgID was tried
// here.
bool AutomationObject::CreateDispatch(const std::wstring&)
{
    dispatched = false;
    return false;
}

std::wstring AutomationObject::GetText(int)
{
    if (!dispatched) CORVANE_THROW(msOfficeNotFound, "Corvane::Morx::AutomationObject::GetText");
    return {};
}

void AutomationObject::Put(int, const std::wstring&)
{
    if (!dispatched) CORVANE_THROW(msOfficeNotFound, "Corvane::Morx::AutomationObject::Put");
}

void AutomationObject::Invoke(int)
{
    if (!dispatched) CORVANE_THROW(msOfficeNotFound, "Corvane::Morx::AutomationObject::Invoke");
}

// The tag parameter lets a derived class pick this overload and build the members without the
// exception. The monitor pointer is kept but not owned.
PDF2Spreadsheet::AsyncDBWriter::AsyncDBWriter(Built, int reserved_, ProgressMonitor* monitor_)
    : reserved(reserved_), monitor(monitor_)
{
}

PDF2Spreadsheet::AsyncDBWriter::AsyncDBWriter(int reserved_, ProgressMonitor* monitor_)
    : reserved(reserved_), monitor(monitor_)
{
    CORVANE_THROW(wrongParam, "Corvane::Morx::PDF2Spreadsheet::AsyncDBWriter::AsyncDBWriter");
}

PDF2Spreadsheet::AsyncDBWriter::~AsyncDBWriter()
{
    try {
        {
            // The guard ends before the join: a worker that needs queueLock, as RecordError does,
            // could otherwise never finish. Clearing drops the rows still queued, which Finish
            // does not do.
            std::lock_guard<std::mutex> guard(queueLock);
            queue.clear();
        }
        interrupted = true;
        ++pendingCount;
        // A std::thread destroyed while joinable ends the process, so it is joined first. The
        // catch around this keeps exceptions from leaving the destructor, and recorded errors are
        // not reported here.
        if (workerThread && workerThread->joinable()) workerThread->join();
    } catch (...) {
    }
}

void PDF2Spreadsheet::AsyncDBWriter::Write(const DatabaseRow& row)
{
    static const char* const fn = "Corvane::Morx::PDF2Spreadsheet::AsyncDBWriter::Write";
    if (row.cells.empty()) CORVANE_THROW(wrongParam, fn);
    if (std::all_of(row.cells.begin(), row.cells.end(), [](const std::wstring& c) { return c.empty(); }))
        CORVANE_THROW(wrongParam, fn);
    std::lock_guard<std::mutex> guard(queueLock);
    // The errors are copied, not cleared, so once one is recorded each later Write throws too and
    // queues nothing.
    if (!errors.empty()) throw Bast::Errors(errors);
    queue.push_back(row);
    ++pendingCount;
}

void PDF2Spreadsheet::AsyncDBWriter::Finish()
{
    // Without a worker only the error check remains. Resetting the pointer makes a second call
    // skip the join, but it throws the same errors again.
    if (workerThread) {
        interrupted = true;
        ++pendingCount;
        if (workerThread->joinable()) workerThread->join();
        workerThread.reset();
    }
    std::lock_guard<std::mutex> guard(queueLock);
    if (!errors.empty()) throw Bast::Errors(errors);
}

std::size_t PDF2Spreadsheet::AsyncDBWriter::QueuedRows() const
{
    // The count is a snapshot and may be outdated as soon as the lock is released.
    std::lock_guard<std::mutex> guard(queueLock);
    return queue.size();
}

void PDF2Spreadsheet::AsyncDBWriter::RecordError(const Bast::Errors& error)
{
    // Takes the same lock as Write and Finish, so it must not be called while holding queueLock.
    std::lock_guard<std::mutex> guard(queueLock);
    errors.insert(errors.end(), error.begin(), error.end());
}

}  // namespace Corvane::Morx
