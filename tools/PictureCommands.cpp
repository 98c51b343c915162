// Pages as pictures (PNG, JPEG), as drawing-exchange files, and the
// trivial drawer's findings as text lines.

#include "tools/PictureCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "morx/Options.h"
#include "morx/TrivialDrawer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DrawingExchange.h"
#include "morx/writers/PagePictures.h"
#include "morx/writers/OutputFiles.h"
#include "tools/ConversionSession.h"
#include "tools/Tool.h"
#include "varn/ErrorText.h"

namespace Tavro::Tool {

namespace {

namespace Morx = Corvane::Morx;

// Converts PDF pages to PNG, JPEG or DXF files and prints the text runs and strokes found on a
// page. For conversion the ending of the output name picks the writer, the options fill a
// PictureOptions, and each page of the range is written to a file of its own. The strokes command
// instead has a trivial drawer call a PrintingReceiver, which prints each finding as it comes.
// Both commands catch errors from the document and the writers, print them and return 1.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// OUT for one page, OUT-N.ext for page N of several.
std::string PageFileName(const std::string& out, std::uint32_t page, bool several)
{
    if (!several) return out;
    const std::size_t dot = out.rfind('.');
    const std::size_t slash = out.rfind('/');
    // A dot counts as the start of an ending only after the last slash: page 3 of "out.png" gives
    // "out-3.png", but "a.b/page" gives "a.b/page-3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return out + "-" + std::to_string(page);
    return out.substr(0, dot) + "-" + std::to_string(page) + out.substr(dot);
}

// The values here hold unless an --options assignment replaces them; SetPictureOption keeps
// resolution and quality in range.
struct PictureOptions {
    double resolution = 150;
    int quality = 90;
    bool alpha = true;  // PNG pages keep their transparency
    Morx::DrawingExchangeSettings dxf;
};

// Reads NAME=VALUE, split at the first equals sign. Switches take numbers too: 0 is off and any
// other number is on. False covers an unknown name as well as a bad value.
bool SetPictureOption(const std::string& assignment, PictureOptions& o)
{
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = assignment.substr(0, eq);
    double v = 0;
    // The finite test is needed beside the bound, because a comparison with NaN is false and would
    // let it through.
    if (!ParseReal(assignment.substr(eq + 1), v) || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
    // The range is part of the condition, so JPEGQuality=0 matches no branch and is refused like
    // an unknown name. A fraction in the quality is cut off: 90.7 gives 90.
    if (name == "PictureResolution" && v >= 1 && v <= 2400) o.resolution = v;
    else if (name == "JPEGQuality" && v >= 1 && v <= 100) o.quality = int(v);
    else if (name == "PictureAlpha") o.alpha = v != 0;
    else if (name == "EntityUnitsMetric") o.dxf.metric = v != 0;
    else if (name == "EntityOffsetX") o.dxf.offsetX = v;
    else if (name == "EntityOffsetY") o.dxf.offsetY = v;
    else if (name == "EntityZeroWidth") o.dxf.zeroWidth = v != 0;
    else if (name == "JoinPathsInEntities") o.dxf.joinPaths = v != 0;
    else if (name == "WriteEntityColors") o.dxf.writeColors = v != 0;
    else return false;
    return true;
}

}  // namespace

bool IsPictureOutput(const std::string& out)
{
    // The comparison is by exact case, so "page.PNG" is not taken as a picture.
    return EndsWith(out, ".png") || EndsWith(out, ".jpg") || EndsWith(out, ".jpeg") || EndsWith(out, ".dxf");
}

int ConvertPictures(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 2 || args[0].empty() || args[0][0] == '-' || args[1].empty()) return Usage();
    const std::string out = args[1];
    std::string range;
    bool replace = false;
    PictureOptions po;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) {
            range = args[++i];
            unsigned long long from = 0, to = 0;
            // Only the form of the range is checked here, before the file is opened; the page
            // count it must fit is known later.
            if (!ParsePagesArgument(range, from, to)) return Usage();
        }
        else if (args[i] == "--replace") replace = true;
        else if (args[i] == "--options" && i + 1 < args.size()) {
            // Takes assignments up to the next argument that begins with "--", so several may
            // follow one --options.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                if (!SetPictureOption(args[++i], po)) {
                    std::cerr << "unknown option or value: " << args[i] << "\n";
                    return 2;
                }
            }
        } else return Usage();
    }
    // An ending that is neither .png nor .dxf is written as JPEG.
    const bool png = EndsWith(out, ".png"), dxf = EndsWith(out, ".dxf");
    try {
        Morx::Options options;
        options.JPEGQuality = std::uint8_t(po.quality);
        ConversionPdf pdf(args[0], password, options);
        Morx::PDF::Document& doc = pdf.Doc();
        const std::uint32_t count = doc.GetPageCount();
        std::uint32_t first = 1, last = count;
        // Without --pages the whole document is converted. Status 2 from the range becomes the
        // usage text, and other failures are passed on as they are.
        if (!range.empty())
            if (const int status = ParsePageRange(range, count, first, last); status != 0)
                return status == 2 ? Usage() : status;
        // An empty document leaves first at 1 and last at 0.
        if (count == 0 || first > last) {
            std::cerr << "no pages to convert\n";
            return 1;
        }
        // The range decides, not the document: one page out of ten still goes to OUT under its
        // plain name.
        const bool several = last > first;
        for (std::uint32_t n = first; n <= last; ++n) {
            const std::string name = PageFileName(out, n, several);
            const std::wstring path = Corvane::Bast::U8ToU16(name);
            std::vector<std::wstring> warnings;
            const std::shared_ptr<Morx::PDF::Page> page = doc.GetPDFPage(n);
            {
                // The lock covers the writer call alone and is released at the end of the block,
                // before the warnings and the file size are printed.
                auto lock = doc.LockPDF();
                if (dxf) {
                    Morx::WriteDrawingExchangeFile(*page, po.dxf, path, replace, warnings);
                } else {
                    Morx::PagePictureSettings settings;
                    settings.resolution = po.resolution;
                    settings.quality = options.GetJPEGQuality();
                    settings.jpeg = !png;
                    settings.alpha = po.alpha;
                    Morx::WritePagePicture(*page, settings, path, replace, warnings);
                }
            }
            for (const std::wstring& w : warnings)
                std::cerr << "warning: page " << n << ": " << Corvane::Bast::U16ToU8(w) << "\n";
            std::cout << "written " << name << " " << Corvane::Bast::GetFileSize(path) << "\n";
        }
    } catch (const Corvane::Bast::Errors& e) {
        PrintErrors(e);
        return 1;
    }
    return 0;
}

namespace {

// The findings as lines, in page points with the origin at the top left.
class PrintingReceiver final : public Morx::TrivialDrawerReceiver {
public:
    // The unit is the number of drawer units per point, and coordinates are divided by it: with a
    // unit of 2, 144 prints as 72.00.
    explicit PrintingReceiver(double unit) : unit(unit) {}
    // Only the two baseline ends are printed, so the four points before them stay unnamed.
    void OnTextRun(const std::wstring& text, Point, Point, Point, Point, Point startBaseline,
                   Point endBaseline) override
    {
        // One line per run: controls (line ends among them) become spaces.
        std::wstring shown = text;
        for (wchar_t& c : shown)
            if (c < 0x20 || c == 0x7F) c = L' ';
        std::printf("text %.2f %.2f %.2f %.2f %s\n", startBaseline.first / unit, startBaseline.second / unit,
                    endBaseline.first / unit, endBaseline.second / unit, Corvane::Bast::U16ToU8(shown).c_str());
    }
    void OnStrokedSegments(const std::vector<Morx::StrokeSegment>& segments, std::uint32_t color,
                           double lineWidth) override
    {
        // Segments reported together share one colour and width but get a line each. The mask
        // keeps the low 24 bits, so the colour has exactly six hex digits.
        for (const Morx::StrokeSegment& s : segments)
            std::printf("stroke %.2f %.2f %.2f %.2f width %.2f colour #%06X\n", s.x1 / unit, s.y1 / unit, s.x2 / unit,
                        s.y2 / unit, lineWidth, unsigned(color & 0xFFFFFFu));
    }

private:
    double unit;
};

// strokes FILE PAGE
int StrokesCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-') return Usage();
    double number = 0;
    // The page must be a whole number from 1 up, so 2.5 is refused before the file is opened.
    if (!ParseReal(args[1], number) || number < 1 || number != std::floor(number)) return Usage();
    try {
        Morx::Options options;
        ConversionPdf pdf(args[0], password, options);
        Morx::PDF::Document& doc = pdf.Doc();
        // Compared while still a double, so the cast to 32 bits further down only sees a number
        // within the page count.
        if (number > doc.GetPageCount()) throw Corvane::Varn::PageMissing("tavro-tool", number, doc.GetPageCount());
        const double unit = options.Scale > 0 ? options.Scale : 1.0;
        // The drawer is given this object's address, so it is declared first and outlives the
        // drawer.
        PrintingReceiver receiver(unit);
        const auto page = doc.GetPDFPage(std::uint32_t(number));
        const auto drawer = page->CreateTrivialDrawer(true, true, &receiver);
        drawer->Draw(nullptr);
        for (const std::wstring& w : drawer->Warnings())
            std::cerr << "warning: page " << args[1] << ": " << Corvane::Bast::U16ToU8(w) << "\n";
    } catch (const Corvane::Bast::Errors& e) {
        // The findings go through printf, so they are flushed to come out ahead of the error text.
        std::fflush(stdout);
        PrintErrors(e);
        return 1;
    }
    return 0;
}

CommandRegistration strokesReg(
    "strokes", &StrokesCommand,
    "  strokes FILE PAGE            the page's text runs ('text X0 Y0 X1 Y1 TEXT', baseline ends) and\n"
    "                               stroked segments after clipping ('stroke X0 Y0 X1 Y1 width W colour\n"
    "                               #RRGGBB'), in page points from the top-left corner\n");

}  // namespace

}  // namespace Tavro::Tool
