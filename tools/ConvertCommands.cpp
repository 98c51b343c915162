// A PDF's pages converted into a document: exact-layout or flowing RTF, an
// ODF text package, a word-processing or presentation package, plain text,
// delimited text or a list of sheet rows, chosen by the output's extension;
// and the clipboard's delimited text.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "morx/Options.h"
#include "morx/TextConversion.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/OutputFiles.h"
#include "morx/writers/Spreadsheet.h"
#include "tools/ConversionSession.h"
#include "tools/PictureCommands.h"
#include "tools/Tool.h"

namespace {

namespace Morx = Corvane::Morx;

// NAME=VALUE for the options the document writers and the layout read, by
// the options' field names; FlowingRtf selects flowing RTF.
bool SetConvertOption(const std::string& assignment, Morx::Options& o, bool& flowing)
{
    // The name ends at the first '='. A text without one is refused before the options or the
    // flowing flag are touched.
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = assignment.substr(0, eq);
    double v = 0;
    // All values are numbers, switches included. The limit of 1e9 keeps the conversion to int
    // below in range, and the isfinite test turns away NaN, which the comparison with 1e9 would
    // let through.
    if (!Tavro::Tool::ParseReal(assignment.substr(eq + 1), v) || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
    // A setter picks the form it needs of the one number: b is true for anything but zero, i drops
    // the fraction. For 0.5 that makes b true and i 0; for 2.9, i is 2.
    const bool b = v != 0;
    const int i = int(v);
    // The table is built anew on each call because its lambdas hold references to this call's v,
    // b, i, o and flowing; a static table would keep references to dead locals. Some fields answer
    // to two names, such as KeepHyphens and KeepLineEndHyphens, and the later assignment on the
    // command line wins. MaxCharScale is clamped before it is narrowed to eight bits: 300 is
    // stored as 255 and 50 as 100.
    const std::map<std::string, std::function<void()>> setters = {
        {"FlowingRtf", [&] { flowing = b; }},
        {"VectorShapes", [&] { o.WriteVectorGraphics = b; }},
        {"ShapesInFlow", [&] { o.WriterFlagP = b; }},
        {"PagePictureDefault", [&] { o.PagePictureDefault = b; }},
        {"AutoPagePicture", [&] { o.AutoPagePicture = b; }},
        {"SeparatePictures", [&] { o.SeparatePictures = b; }},
        {"InlinePictures", [&] { o.InlinePictures = b; }},
        {"HeaderFooterPictures", [&] { o.HeaderFooterPictures = b; }},
        {"RotatedTextAsPicture", [&] { o.RotatedTextAsPicture = b; }},
        {"ConvertHyperlinks", [&] { o.ConvertHyperlinks = b; }},
        {"WriteBold", [&] { o.WriteBold = b; }},
        {"WriteStrikeout", [&] { o.WriteStrikeout = b; }},
        {"WritePlainTabStops", [&] { o.WritePlainTabStops = b; }},
        {"ReorderRightToLeft", [&] { o.ReorderRightToLeft = b; }},
        {"UseLandscapeForWidePages", [&] { o.UseLandscapeForWidePages = b; }},
        {"FontSizeRoundingBias", [&] { o.FontSizeRoundingBias = v; }},
        {"MaxCharScale", [&] { o.MaxCharScale = std::uint8_t(std::clamp(i, 100, 255)); }},
        {"LineBreakDetection", [&] { o.LineBreakDetection = b; }},
        {"KeepLineBreaks", [&] { o.KeepLineBreaks = b; }},
        {"KeepHyphens", [&] { o.KeepLineEndHyphens = b; }},
        {"KeepLineEndHyphens", [&] { o.KeepLineEndHyphens = b; }},
        {"ReflowMode", [&] { o.ReflowMode = i; }},
        {"TextOnly", [&] { o.TextOnly = b; }},
        {"MarginsMode", [&] { o.MarginsMode = i; }},
        {"MarginLeft", [&] { o.MarginLeft = v; }},
        {"MarginRight", [&] { o.MarginRight = v; }},
        {"MarginTop", [&] { o.MarginTop = v; }},
        {"MarginBottom", [&] { o.MarginBottom = v; }},
        {"WriteHeader", [&] { o.WriteHeader = b; }},
        {"WriteFooter", [&] { o.WriteFooter = b; }},
        {"DetectHeader", [&] { o.WriteHeader = b; }},
        {"DetectFooter", [&] { o.WriteFooter = b; }},
        {"AutoHeaderSize", [&] { o.AutoHeaderSize = b; }},
        {"AutoFooterSize", [&] { o.AutoFooterSize = b; }},
        {"HeaderFooterOnFirstPage", [&] { o.HeaderFooterOnSinglePage = b; }},
        {"PlainLayout", [&] { o.WriterFlagB = b; }},
        {"NoPictures", [&] { o.NoPictures = b; }},
        {"PlainParagraphs", [&] { o.PlainParagraphs = b; }},
        {"PlainColumns", [&] { o.NoRightIndent = b; }},
        {"NoJustify", [&] { o.NoJustification = b; }},
        {"HeaderSize", [&] { o.SetHeaderSize(v); }},
        {"FooterSize", [&] { o.SetFooterSize(v); }},
        {"DecimalComma", [&] { o.DecimalComma = b; }},
        {"AutoRotationPercent", [&] { o.AutoRotationPercent = v; }},
        {"DetectRuledTables", [&] { o.DetectRuledTables = b; }},
        {"TablePostPass", [&] { o.TablePostPass = b; }},
        {"SkipColumnParagraphs", [&] { o.SkipColumnParagraphs = b; }},
        {"BlankRowsBetweenPages", [&] { o.RowsBetweenPages = i; }},
        {"RowsBetweenPages", [&] { o.RowsBetweenPages = i; }},
        {"MoveTrailingMinus", [&] { o.AllowTrailingMinus = b; }},
        {"AllowTrailingMinus", [&] { o.AllowTrailingMinus = b; }},
        {"KeepCurrencySymbolsApart", [&] { o.SheetFlagE = b; }},
        {"RotatedTextMode", [&] { o.ConvertRotatedText = b; }},
        {"ConvertRotatedText", [&] { o.ConvertRotatedText = b; }},
        {"RealignFirstColumn", [&] { o.SheetFlagG = b; }},
        {"DatesAsText", [&] { o.DatesAsText = b; }},
        {"DateOrder", [&] { o.DateOrder = i; }},
        {"ReorderRightToLeftCells", [&] { o.ReorderRightToLeftCells = b; }},
        {"CountEmptyLineRows", [&] { o.CountEmptyLineRows = b; }},
        {"CompactRows", [&] { o.CompactRows = b; }},
        {"CountLineJumps", [&] { o.CountLineJumps = b; }},
        {"ParenthesizedNegatives", [&] { o.ParenthesizedNegatives = b; }},
        {"FitColumnWidths", [&] { o.FitColumnWidths = b; }},
        {"TransposeSheet", [&] { o.TransposeSheet = b; }},
        {"NoEmptyRows", [&] { o.NoEmptyRows = b; }},
        {"SingleWorksheet", [&] { o.SingleWorksheet = b; }},
        {"TextFileEncoding", [&] { o.TextFileEncoding = i; }},
        {"DownsampleImages", [&] { o.DownsampleImages = b; }},
        {"AnchorImagesToParagraphs", [&] { o.AnchorImagesToParagraphs = b; }},
    };
    // Names must match exactly, case included. No setter has run yet, so an unknown name changes
    // nothing.
    const auto found = setters.find(name);
    if (found == setters.end()) return false;
    // HeaderSize and FooterSize go through methods of the options instead of plain assignments. An
    // Errors exception from a setter becomes false here, so the caller reports a refused value
    // just as it does an unknown name.
    try {
        found->second();  // a setter that checks its value refuses it here
    } catch (const Corvane::Bast::Errors&) {
        return false;
    }
    return true;
}

// The length test has to come first: for a text shorter than the tail the subtraction would wrap
// around to a huge position and compare would throw std::out_of_range. Case counts, so "A.CSV"
// does not end with ".csv".
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// SpreadsheetKind=NAME: the spreadsheet kinds that have no file extension.
bool SetSpreadsheetKind(const std::string& assignment, std::optional<Morx::SpreadsheetOutputKind>& kind)
{
    // This table holds only constants and captures nothing, so unlike the setters above it can be
    // static and built once.
    static const std::map<std::string, Morx::SpreadsheetOutputKind> kinds = {
        {"XLSWorkbook", Morx::SpreadsheetOutputKind::XLSWorkbook},
        {"SpreadsheetApplication", Morx::SpreadsheetOutputKind::SpreadsheetApplication},
        {"DatabaseTable", Morx::SpreadsheetOutputKind::DatabaseTable},
    };
    // The key is what follows the '=': in "SpreadsheetKind=XLSWorkbook" that sign is at index 15
    // and the key starts at 16. An unknown name leaves kind as it was.
    const auto found = kinds.find(assignment.substr(assignment.find('=') + 1));
    if (found == kinds.end()) return false;
    kind = found->second;
    return true;
}

// The row list as "page P row R: CELL | CELL ..." lines, rows without
// cells left out.
std::string RowListText(const Morx::SheetRowList& rows)
{
    std::string out;
    for (std::size_t p = 0; p < rows.size(); ++p)
        for (std::size_t r = 0; r < rows[p].size(); ++r) {
            // Skipped rows still count in the numbering, because R is the row's index plus one. A
            // page whose second row has no cells prints rows 1 and 3, which keeps the printed
            // numbers in step with the row list.
            if (rows[p][r].empty()) continue;
            out += "page " + std::to_string(p + 1) + " row " + std::to_string(r + 1) + ":";
            // The first cell follows the colon after one space and later ones follow a bar, so
            // cells "a" and "b" in the first row of the first page give "page 1 row 1: a | b".
            // Cells are converted from UTF-16 to UTF-8 here.
            for (std::size_t c = 0; c < rows[p][r].size(); ++c)
                out += (c ? " | " : " ") + Corvane::Bast::U16ToU8(rows[p][r][c]);
            out += "\n";
        }
    return out;
}

// A band layout file: one setting a line, positions in page points,
// '#' starts a comment:
//   band Y X1 X2 ...                  a band from Y down, its column lines
//                                     (at least one)
//   header Y | footer Y               the layout's header and footer limits
//   split N                           0 never, 1 always, 2-4 at 1-3 spaces
//   even-shift X                      the column lines' shift on even pages
//   table PAGE START ROW MARGIN S-E ...   a predefined table: its start row,
//                                     a row of it, the gap margin, columns
//   wide PAGE START MARGIN S-E ...    a wide table split at its columns
// An empty text on success, else what is wrong and where.
std::string ReadBandLayout(const std::string& path, Morx::PageBandLayout& layout)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return "cannot read the layout file " + path;
    // The buffer has the size of the limit, 1 MiB, and is cut to the bytes really read. A short
    // read is normal and sets the stream's end and fail flags.
    std::string text(std::size_t(1) << 20, '\0');
    file.read(&text[0], std::streamsize(text.size()));
    text.resize(std::size_t(file.gcount()));
    // After a short read the stream is no longer good, so peek gives end of file. A file of
    // exactly 1 MiB fills the buffer without reaching the end, and peek then finds the end; one
    // byte more is seen here and refused.
    if (file.peek() != std::char_traits<char>::eof()) return "the layout file is larger than 1 MiB";
    // Starts from an empty layout, so nothing the caller had in it survives. After an error it may
    // hold the settings of the lines already read, so callers must use it only when the returned
    // text is empty.
    layout = Morx::PageBandLayout();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // The base check for numbers in the file. The limit of 1e6 also keeps later int conversions in
    // range, even after the factor of ten used for table columns and margins.
    auto real = [](const std::string& word, double& v) {
        return Tavro::Tool::ParseReal(word, v) && std::isfinite(v) && std::fabs(v) <= 1e6;
    };
    // Accepts a number only if it has no fraction, so "12" and "12.0" both give 12 while "12.5" is
    // refused. The target keeps its old value on refusal.
    auto whole = [&](const std::string& word, int& v) {
        double d = 0;
        if (!real(word, d) || d != std::trunc(d)) return false;
        v = int(d);
        return true;
    };
    // Reads the words from index from onward as S-E pairs and appends them to c, a start and an
    // end at the same index. It fails on the first bad pair or when there is none.
    auto columns = [&](const std::vector<std::string>& words, std::size_t from, Morx::TableColumns& c) {
        for (std::size_t k = from; k < words.size(); ++k) {
            // The search starts at index 1 so that a leading minus sign is not taken for the
            // separator. "-5-12" splits at index 2 into -5 and 12, and "5--2" splits into 5 and
            // -2, which is then refused because the end lies before the start.
            const std::size_t dash = words[k].find('-', 1);
            double a = 0, b = 0;
            if (dash == std::string::npos || !real(words[k].substr(0, dash), a) ||
                !real(words[k].substr(dash + 1), b) || b < a)
                return false;
            // Table columns are kept in tenths of a point, cut toward zero: "10-20.57" is stored
            // as start 100 and end 205. The margins of the table and wide lines use the same
            // scale, while band positions and column lines stay in points.
            c.starts.push_back(int(std::trunc(a * 10)));
            c.ends.push_back(int(std::trunc(b * 10)));
        }
        return !c.starts.empty();
    };
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the file.
        ++number;
        // The comment is cut off before the line is split, so a line with nothing else has no
        // words and is skipped. Splitting at white space also drops the carriage return of a CR LF
        // line ending.
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;
        const std::string where = "layout line " + std::to_string(number) + ": ";
        const std::string& key = words[0];
        double v = 0;
        int n = 0;
        // Each branch tests the key together with its word count, so a known key with too few
        // words drops to the last branch and is reported as not understood. Three words is the
        // least for a band: the key, its position and one column line.
        if (key == "band" && words.size() >= 3) {
            Morx::PageBand band;
            if (!real(words[1], band.position)) return where + "bad band position";
            // Positions must grow strictly, so a second band at the same position is refused as
            // well as one further up. The bands thus end up sorted without a sort.
            if (!layout.bands.empty() && !(band.position > layout.bands.back().position))
                return where + "bands must go down the page";
            // Each band gets a list of its own. The lines in it must grow strictly from left to
            // right: "band 100 50 120 300" is accepted, "band 100 50 50" is not.
            band.columnLines = std::make_shared<std::vector<Morx::ColumnLine>>();
            for (std::size_t k = 2; k < words.size(); ++k) {
                if (!real(words[k], v)) return where + "bad column line " + words[k];
                if (!band.columnLines->empty() && !(v > band.columnLines->back().x))
                    return where + "column lines must go from left to right";
                band.columnLines->push_back({v});
            }
            // The band is added only after all its words have passed, so a bad line never leaves
            // half a band behind.
            layout.bands.push_back(band);
        } else if ((key == "header" || key == "footer") && words.size() == 2 && whole(words[1], n)) {
            (key == "header" ? layout.headerPos : layout.footerPos) = n;
            (key == "header" ? layout.useHeader : layout.useFooter) = true;
        } else if (key == "split" && words.size() == 2 && whole(words[1], n) && n >= 0 && n <= 4) {
            layout.splitMode = n;
        } else if (key == "even-shift" && words.size() == 2 && real(words[1], v)) {
            layout.evenPagesShift = v;
        } else if (key == "table" && words.size() >= 6) {
            // Both objects are local until the whole line has been checked, so a refused line adds
            // neither columns nor a placement.
            Morx::TablePlacement p;
            Morx::TableColumns c;
            if (!whole(words[1], p.pageNumber) || !whole(words[2], p.startRowValue) || !whole(words[3], p.rowValue) ||
                !real(words[4], v) || v < 0 || !columns(words, 5, c))
                return where + "expected: table PAGE START ROW MARGIN S-E ...";
            c.margin = int(std::trunc(v * 10));
            // The index is taken before the columns are appended, so it points at the entry added
            // on the next line: 0 for the first table line, 1 for the second. Swapping the two
            // steps would point past the end.
            p.columnsIndex = int(layout.tableColumns.size());
            layout.tableColumns.push_back(c);
            layout.tablePlacements.push_back(p);
        } else if (key == "wide" && words.size() >= 5) {
            Morx::TablePlacement p;
            Morx::TableColumns c;
            if (!whole(words[1], p.pageNumber) || !whole(words[2], p.startRowValue) || !real(words[3], v) || v < 0 ||
                !columns(words, 4, c))
                return where + "expected: wide PAGE START MARGIN S-E ...";
            c.margin = int(std::trunc(v * 10));
            // Wide tables have their own pair of lists, so their indexes count apart from those of
            // the table lines. The first wide line gets index 0 even after several table lines.
            p.columnsIndex = int(layout.cellColumns.size());
            layout.cellColumns.push_back(c);
            layout.cellPlacements.push_back(p);
        } else {
            return where + "not understood: " + line;
        }
    }
    // Without a band the other settings are refused too, so a file that is empty or holds only
    // comments is an error.
    if (layout.bands.empty()) return "the layout file names no band";
    return std::string();
}

// The pages of a conversion document from the page range, whole pages or
// the area of each: 0, or ParsePageRange's 1 or 2.
int PageList(Morx::PDF::Document& doc, const std::string& range, const std::vector<double>* area,
             std::vector<Morx::PageSelection>& list)
{
    const std::uint32_t count = doc.GetPageCount();
    // With no range the whole document is taken. With one, ParsePageRange sets both ends within 1
    // .. count, or its status goes back to the caller with the list still empty.
    std::uint32_t first = 1, last = count;
    if (!range.empty())
        if (const int status = Tavro::Tool::ParsePageRange(range, count, first, last); status != 0) return status;
    // Page numbers start at 1 and the last page is included. For a document without pages the loop
    // asks for none and the function returns 0 with an empty list, so callers must cope with that.
    for (std::uint32_t n = first; n <= last && count > 0; ++n) {
        const auto page = doc.GetPage(n);
        // The same four numbers are used on each page, whatever its size. Without an area the
        // page's unrotated rectangle is the selection, so both cases use unrotated coordinates.
        if (area) list.push_back({page, {{(*area)[0], (*area)[1], (*area)[2], (*area)[3]}}});
        else list.push_back({page, {page->GetUnrotatedPageRect()}});
    }
    return 0;
}

// convert FILE OUT.rtf|OUT.odt|OUT.docx|OUT.pptx|OUT.txt|OUT.csv|OUT.tsv|OUT.rows|OUT.xlsx|OUT.ods|OUT.xls
//         [--pages A-B] [--table-layout] [--layout FILE]
//         [--options NAME=VALUE ...] [--replace]
int ConvertCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    // A first word that starts with '-' is taken for a misplaced option, not a file name.
    if (args.size() < 2 || args[0].empty() || args[0][0] == '-' || args[1].empty()) return Tavro::Tool::Usage();
    // Picture outputs leave here with the full word list, before any option is read, so the
    // options parsed below do not apply to them.
    if (Tavro::Tool::IsPictureOutput(args[1])) return Tavro::Tool::ConvertPictures(args, password);
    const std::string out = args[1];
    std::string range;
    bool replace = false, flowing = false, tableLayout = false;
    std::shared_ptr<const Morx::PageBandLayout> bandLayout;
    Morx::Options options;
    std::optional<Morx::SpreadsheetOutputKind> sheetKind;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) {
            range = args[++i];
            unsigned long long from = 0, to = 0;
            // Only the form of the range is checked here, so a mistyped one ends in the usage text
            // before the PDF is opened. Cutting it to the document needs the page count and waits
            // for PageList.
            if (!Tavro::Tool::ParsePagesArgument(range, from, to)) return Tavro::Tool::Usage();
        }
        else if (args[i] == "--replace") replace = true;
        else if (args[i] == "--table-layout") tableLayout = true;
        else if (args[i] == "--layout" && i + 1 < args.size()) {
            // The file is read into a fresh object that becomes bandLayout only on success. A band
            // layout also switches the table layout on, so --table-layout is not needed beside it,
            // and a later --layout replaces an earlier one.
            auto parsed = std::make_shared<Morx::PageBandLayout>();
            if (const std::string problem = ReadBandLayout(args[++i], *parsed); !problem.empty()) {
                std::cerr << problem << "\n";
                return 2;
            }
            bandLayout = parsed;
            tableLayout = true;
        }
        else if (args[i] == "--options" && i + 1 < args.size()) {
            // Takes every following word up to the next one that begins with "--", so one
            // --options can carry several assignments. The increment comes before the word is
            // used, which leaves args[i] on the refused word for the message.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                // SpreadsheetKind has to be caught first because its value is a word, and
                // SetConvertOption takes only numbers.
                if (args[i + 1].rfind("SpreadsheetKind=", 0) == 0) {
                    if (!SetSpreadsheetKind(args[++i], sheetKind)) {
                        std::cerr << "unknown option or value: " << args[i] << "\n";
                        return 2;
                    }
                    continue;
                }
                if (!SetConvertOption(args[++i], options, flowing)) {
                    std::cerr << "unknown option or value: " << args[i] << "\n";
                    return 2;
                }
            }
        } else return Tavro::Tool::Usage();
    }
    const bool rtf = EndsWith(out, ".rtf"), odt = EndsWith(out, ".odt"), txt = EndsWith(out, ".txt");
    const bool csv = EndsWith(out, ".csv"), tsv = EndsWith(out, ".tsv"), rows = EndsWith(out, ".rows");
    const bool docx = EndsWith(out, ".docx"), pptx = EndsWith(out, ".pptx");
    const bool xlsx = EndsWith(out, ".xlsx"), ods = EndsWith(out, ".ods"), xls = EndsWith(out, ".xls");
    // A kind named by SpreadsheetKind wins over the extension: OUT.xlsx with
    // SpreadsheetKind=DatabaseTable stays a DatabaseTable. The extension decides only when no kind
    // was named.
    if (!sheetKind) {
        if (xlsx) sheetKind = Morx::SpreadsheetOutputKind::XLSXPackage;
        else if (ods) sheetKind = Morx::SpreadsheetOutputKind::ODSDocument;
        else if (xls) sheetKind = Morx::SpreadsheetOutputKind::BIFF2Workbook;
    }
    // A named kind lets any extension pass, since sheetKind is then set. Otherwise an unknown
    // ending stops here with status 2, before the PDF is opened.
    if (!rtf && !odt && !docx && !pptx && !txt && !csv && !tsv && !rows && !sheetKind) {
        std::cerr << "the output must end in .rtf, .odt, .docx, .pptx, .txt, .csv, .tsv, .rows, .xlsx, .ods or .xls\n";
        return 2;
    }
    // The delimiter must be set before the document is built, because the options are handed to
    // its constructor and the conversions below read them through doc.GetOptions().
    if (csv) options.SetDSVDelimiter(L",");
    if (tsv) options.SetDSVDelimiter(L"\t");
    const std::wstring outPath = Corvane::Bast::U8ToU16(out);
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, options);
        Morx::PDF::Document& doc = pdf.Doc();
        std::vector<Morx::PageSelection> list;
        // Status 2 becomes the usage text, while 1, a range past the last page, is returned as it
        // is because its message has been printed. Either return also destroys pdf, which closes
        // the document under the session's lock.
        if (const int status = PageList(doc, range, nullptr, list); status != 0)
            return status == 2 ? Tavro::Tool::Usage() : status;
        // The layout goes to the pages themselves and must be there before a conversion starts.
        // All selected pages share the one object, which is const from here on.
        if (bandLayout)
            for (const Morx::PageSelection& s : list) s.page->SetBandLayout(bandLayout);
        // This test comes before those on the extension, so a named spreadsheet kind is also used
        // for an output ending in .csv or .txt.
        if (sheetKind) {
            Morx::DocumentInformation info;
            doc.GetDocumentInformation(info);
            std::string unused;
            Morx::SheetRowList rowList;
            std::vector<Morx::ConversionWarning> warnings;
            Morx::PDF2Spreadsheet(info, list, doc.GetOptions(), tableLayout, outPath, unused, rowList, nullptr,
                                  *sheetKind, replace, &warnings);
            for (const Morx::ConversionWarning& w : warnings) std::cerr << "warning: " << Corvane::Bast::U16ToU8(w.text) << "\n";
        } else if (csv || tsv || rows) {
            Morx::DocumentInformation info;
            doc.GetDocumentInformation(info);
            std::string unused;
            Morx::SheetRowList rowList;
            Morx::PDF2Spreadsheet(info, list, doc.GetOptions(), tableLayout, rows ? std::wstring() : outPath, unused,
                                  rowList, nullptr,
                                  rows ? Morx::SpreadsheetOutputKind::RowList : Morx::SpreadsheetOutputKind::DelimitedText,
                                  replace);
            // For .rows the conversion gets an empty path and the RowList kind and hands its
            // result back in rowList, so the file is written here. For .csv and .tsv the
            // conversion gets the output path itself.
            if (rows) {
                const std::string text = RowListText(rowList);
                Morx::File file(outPath, false, true, replace);
                file.Write(text.data(), text.size());
                file.Close();
            }
        } else if (txt) {
            std::wstring text;
            // PDF2Text is a class, so this builds a temporary whose constructor fills text. The
            // text is wide until EncodeTextFile turns it into bytes by the TextFileEncoding
            // option.
            Morx::PDF2Text(list, doc.GetOptions(), text, nullptr, Morx::PDF2Text::columnGrid);
            const std::string bytes = Morx::EncodeTextFile(text, doc.GetOptions().TextFileEncoding);
            Morx::File file(outPath, false, true, replace);
            file.Write(bytes.data(), bytes.size());
            file.Close();
        } else {
            Morx::DocumentInformation info;
            doc.GetDocumentInformation(info);
            std::string unused;
            std::vector<std::wstring> tempFiles;
            std::vector<Morx::ConversionWarning> warnings;
            // Only .rtf, .odt, .docx and .pptx get this far. The flowing flag is looked at last,
            // so FlowingRtf has no effect on the other three.
            const Morx::DocumentOutputKind kind = odt       ? Morx::DocumentOutputKind::odfText
                                                  : docx    ? Morx::DocumentOutputKind::wordprocessingML
                                                  : pptx    ? Morx::DocumentOutputKind::presentationML
                                                  : flowing ? Morx::DocumentOutputKind::flowingRtf
                                                            : Morx::DocumentOutputKind::exactRtf;
            Morx::PDF2Document(info, list, doc.GetOptions(), outPath, unused, tempFiles, nullptr, kind, replace,
                               &warnings);
            for (const Morx::ConversionWarning& w : warnings)
                std::cerr << "warning: page " << w.page << ": " << Corvane::Bast::U16ToU8(w.text) << "\n";
        }
        // The size is read after the branch has finished its output, so the line appears only when
        // no error was thrown. Warnings go to standard error and keep standard output to this one
        // line.
        std::cout << "written " << out << " " << Corvane::Bast::GetFileSize(outPath) << "\n";
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

// dsv FILE [--pages A-B] [--area X0 Y0 X1 Y1]
int DsvCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.empty() || args[0].empty() || args[0][0] == '-') return Tavro::Tool::Usage();
    std::string range;
    std::vector<double> area;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) {
            range = args[++i];
            unsigned long long from = 0, to = 0;
            if (!Tavro::Tool::ParsePagesArgument(range, from, to)) return Tavro::Tool::Usage();
        } else if (args[i] == "--area" && i + 4 < args.size() && area.empty()) {
            for (int k = 0; k < 4; ++k) {
                double v = 0;
                if (!Tavro::Tool::ParseReal(args[++i], v) || !std::isfinite(v)) return Tavro::Tool::Usage();
                area.push_back(v);
            }
        } else {
            return Tavro::Tool::Usage();
        }
    }
    Morx::Options options;
    options.SetDSVDelimiter(L"\t");
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, options);
        Morx::PDF::Document& doc = pdf.Doc();
        std::vector<Morx::PageSelection> list;
        if (const int status = PageList(doc, range, area.empty() ? nullptr : &area, list); status != 0)
            return status == 2 ? Tavro::Tool::Usage() : status;
        // ConvertToDSV is given no page list, so the selection has to be placed on the pages
        // before the call.
        for (const Morx::PageSelection& s : list) s.page->SetSelections(s.areas);
        std::string text;
        // A document without pages skips the conversion, prints nothing and still returns 0.
        if (!list.empty()) doc.ConvertToDSV(text, nullptr);
        std::cout << text;
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

// This object is the only thing here that ties the name to ConvertCommand. The text is kept by
// hand, so a new extension or layout key has to be added to it as well; its second entry describes
// the picture outputs that are passed on to ConvertPictures.
Tavro::Tool::CommandRegistration convertReg(
    "convert", &ConvertCommand,
    "  convert FILE OUT.rtf|OUT.odt|OUT.docx|OUT.pptx|OUT.txt|OUT.csv|OUT.tsv|OUT.rows|OUT.xlsx|OUT.ods\n"
    "          |OUT.xls [--pages A-B]\n"
    "          [--table-layout] [--layout FILE] [--options NAME=VALUE ...] [--replace]\n"
    "                               the pages as exact-layout RTF (FlowingRtf=1: flowing), an ODF text\n"
    "                               package, a word-processing package (.docx), a presentation (.pptx,\n"
    "                               a slide per page), pictures and turned text in each (.rtf and\n"
    "                               .docx: a page of few graphics with its lines and fills as shapes,\n"
    "                               others with pictures of their graphics behind the text, cut into\n"
    "                               regions (SeparatePictures=0: one; AutoPagePicture=0: pictures when\n"
    "                               PagePictureDefault=1, shapes when VectorShapes=1); .odt: a PNG of\n"
    "                               the page's graphics), plain\n"
    "                               text (UTF-8 with BOM; TextFileEncoding=0 ASCII, 1 Latin-1, 3 and 4\n"
    "                               UTF-16 LE and BE), the sheet's cells as CSV (\",\")\n"
    "                               or TSV (tab), UTF-8 with BOM and CR LF, or its rows as\n"
    "                               'page P row R: CELL | CELL'\n"
    "                               lines: 'written OUT BYTES', warnings as 'warning: page N: TEXT' on\n"
    "                               standard error; an existing OUT is replaced only with --replace and\n"
    "                               only after success; .xlsx, .ods and .xls (BIFF2) are workbooks of\n"
    "                               typed cells (warnings 'warning: TEXT'); SpreadsheetKind=XLSWorkbook,\n"
    "                               SpreadsheetApplication or DatabaseTable select the kinds this\n"
    "                               platform refuses (exit 1); --layout FILE gives the sheet's columns\n"
    "                               by the file's band layout ('band Y X1 X2 ...': from Y down the\n"
    "                               column lines at X1, X2 ...; 'split N', 'header Y', 'footer Y',\n"
    "                               'even-shift X', 'table PAGE START ROW MARGIN S-E ...', 'wide PAGE\n"
    "                               START MARGIN S-E ...'; points), the table layout (--table-layout)\n"
    "                               of every page\n"
    "  convert FILE OUT.png|OUT.jpg|OUT.dxf [--pages A-B] [--options NAME=VALUE ...] [--replace]\n"
    "                               each page as a picture (PictureResolution=150, JPEGQuality=90; PNG\n"
    "                               keeps the page's transparency unless PictureAlpha=0) or a drawing-\n"
    "                               exchange file; OUT-N.ext for page N of several\n");

// The text promises tabs and unrotated page points, which rest on the delimiter set in DsvCommand
// and on the rectangles PageList builds; a change there needs one here.
Tavro::Tool::CommandRegistration dsvReg(
    "dsv", &DsvCommand,
    "  dsv FILE [--pages A-B] [--area X0 Y0 X1 Y1]\n"
    "                               the selection's cells as the clipboard's tab-delimited text (LF, no\n"
    "                               BOM) on standard output; the area in unrotated page points\n");

}  // namespace
