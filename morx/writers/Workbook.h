#pragma once
// The in-memory spreadsheet of the workbook kinds of the spreadsheet
// conversion (cells with their values, font and format tables, column
// widths) with its BIFF2 writer; the stand-in for an installed spreadsheet
// application's automation; and the queue of the database kind.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "morx/writers/Spreadsheet.h"

namespace Corvane::Morx {

class ProgressMonitor;

class CMiniExcel {
public:
    enum CellKind : int { emptyCell = 0, numberCell = 1, textCell = 2 };
    static constexpr std::uint32_t automaticColour = 0xFF000000u;
    // BIFF2's sheet.
    static constexpr long long biff2Rows = 16384;
    static constexpr long long biff2Columns = 256;

    struct Cell {
        int reserved1{0};
        int reserved2{0};
        std::uint8_t flags[3]{0, 0, 0};
        std::wstring text;
        double value{0};
        int kind{emptyCell};
        int numberFormat{0};
        int font{0};
        int style{0};
        int rotation{0};
    };
    struct Font {
        std::string name;
        int size{200};  // twentieths of a point
        int style{0};   // 0 regular, 1 bold, 2 italic, 3 bold italic
        std::uint32_t colour{automaticColour};
    };

    // keepColour: font colours take part in font identity.
    explicit CMiniExcel(bool packageFlag, bool keepColour = false);

    // Cell places the conversion fills at most (rows hold every place up to
    // their last cell): a page whose cells sit far apart cannot make the
    // store take gigabytes.
    static constexpr std::size_t maxCellPlaces = std::size_t(1) << 24;

    // Grows the rows and the row's cells as needed; no failure.
    Cell& GetCell(std::size_t row, std::size_t column);
    // Whether the cell exists or fits within maxCellPlaces.
    bool CanHold(std::size_t row, std::size_t column) const;
    // The font index the cell takes (the table size when the table is full
    // and the cell is left as it was); an empty name changes nothing.
    int SetCellFont(std::size_t row, std::size_t column, const std::string& name, int size, int style,
                    std::uint32_t colour);
    // The cell takes an equal or a new table entry; an empty code or a full
    // table changes nothing.
    void SetCellNumberFormat(std::size_t row, std::size_t column, const std::string& code);
    // Keeps the widths (1/256 of a character) when count is above 0.
    void SetColumnWidths(int count, const std::vector<int>& widths);
    // The same for one worksheet (from 0) of the package kinds; a worksheet
    // without widths of its own takes the ones above.
    void SetSheetColumnWidths(std::size_t sheet, int count, const std::vector<int>& widths);
    // The column count and widths a worksheet (from 0) is written with.
    std::pair<int, const std::vector<int>*> SheetColumns(std::size_t sheet) const;
    bool HasCells() const;

    // The cells as a BIFF2 worksheet file (code page 1252), written to a
    // temporary file and moved into place (an existing file is replaced
    // only with replaceExisting). outDocCannotFitData with the cell's
    // reference, before any file, for a cell beyond 16,384 rows x 256
    // columns. What BIFF2 cannot hold is changed, each kind of change with
    // one line in warnings: texts cut at 255 bytes, characters outside code
    // page 1252 written as "?", fonts beyond the four a cell can name and
    // formats beyond the 64 it can name taken as the defaults.
    void SaveToExcel21File(const std::wstring& path, bool replaceExisting = false,
                           std::vector<std::wstring>* warnings = nullptr) const;

    std::vector<std::vector<Cell>> rows;
    // The rows (0-based, increasing) at which the second and later
    // worksheets of the package kinds begin; BIFF2 has one worksheet.
    std::vector<std::size_t> sheetStarts;
    bool packageFlag;
    bool keepColour;
    int columnCount{0};
    std::vector<int> columnWidths;
    struct SheetColumnWidths {
        int count{0};
        std::vector<int> widths;
    };
    std::vector<SheetColumnWidths> sheetColumnWidths;
    std::vector<std::string> numberFormats{"General"};
    std::vector<Font> fonts;
    int tableLimit{255};
    bool rowLimitMessageWritten{false};

private:
    std::size_t cellPlaces{0};
};

// The text of a code page 1252 byte; and the byte of a character, 0 when
// the code page has none.
unsigned char ToCodePage1252(wchar_t c);

// An automation object of an installed spreadsheet application. This
// platform has no such application: creating one fails, and an object
// without a dispatch interface answers every call with msOfficeNotFound.
class AutomationObject {
public:
    // Whether an application object of this ProgID could be created: never.
    bool CreateDispatch(const std::wstring& progId);
    bool HasDispatch() const { return dispatched; }
    void ReleaseDispatch() { dispatched = false; }
    // Property get / put and method calls by dispatch identifier.
    std::wstring GetText(int dispatchId);
    void Put(int dispatchId, const std::wstring& value);
    void Invoke(int dispatchId);

private:
    bool dispatched{false};
};

// The sink of the database kind: rows queued for a worker thread that
// would write them. This system has no database: the constructor refuses
// (wrongParam) after building its members, so no thread is ever started.
class PDF2Spreadsheet::AsyncDBWriter {
public:
    AsyncDBWriter(int reserved, ProgressMonitor* monitor);
    virtual ~AsyncDBWriter();
    AsyncDBWriter(const AsyncDBWriter&) = delete;
    AsyncDBWriter& operator=(const AsyncDBWriter&) = delete;

    // Queues a copy of the row: wrongParam for a row without cells or
    // without any cell text; the worker's recorded errors, before anything
    // is queued.
    void Write(const DatabaseRow& row);
    // Stops and joins the worker; its recorded errors.
    void Finish();
    std::size_t QueuedRows() const;
    bool HasWorker() const { return workerThread != nullptr; }

protected:
    // The members alone, without the refusal: for a worker of our own.
    struct Built {};
    AsyncDBWriter(Built, int reserved, ProgressMonitor* monitor);
    // What the worker records when a row cannot be written.
    void RecordError(const Bast::Errors& error);

private:
    std::unique_ptr<std::thread> workerThread;
    int reserved{0};
    ProgressMonitor* monitor{nullptr};
    std::list<DatabaseRow> queue;
    mutable std::mutex queueLock;
    Bast::Errors errors;
    std::atomic<int> pendingCount{0};
    std::atomic<bool> interrupted{false};
};

}  // namespace Corvane::Morx
