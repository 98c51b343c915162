// Adding 1,000 drawn annotations with their appearance streams to a
// 100-page file (per page four lines with endings, three squares, two ink
// strokes of 100 points and a stamp) and saving it incrementally, beside a
// pikepdf script that writes the same objects (a full save: pikepdf has no
// incremental one; its appearances are written out by the script). The
// ratio of the two is the figure to watch (at most 1.0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Document.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

// Four lines, three squares, two ink strokes and a stamp make ten a page, so 1,000 in all.
constexpr int kTypesPages = 100;

// Blank pages as objects 3 to 102, after the catalog and the page tree. They inherit their size
// from the tree node.
std::string TypesBenchFile()
{
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int p = 0; p < kTypesPages; ++p) kids += std::to_string(3 + p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kTypesPages) +
                     " /MediaBox [0 0 612 792] >>");
    for (int p = 0; p < kTypesPages; ++p) bodies.push_back("<< /Type /Page /Parent 2 0 R >>");
    return Bench::AssemblePdf(bodies);
}

// Both benchmarks read this one file, which is written on the first call.
const std::string& TypesBenchPath()
{
    static const Bench::TempPdf file("annot-types-bench", TypesBenchFile());
    return file.path;
}

// The stamp icons come from the data folder beside tavro-tool.

void AnnotTypesAdd(benchmark::State& state)
{
    // Stands outside the loop, so its set-up is not timed and it is still there when the last
    // document closes.
    Bench::DataDirLibrary library;
    const std::string out = TypesBenchPath() + ".out.pdf";
    for (auto _ : state) {
        // Opened afresh each time: the output goes to another path, so every iteration adds to the
        // same blank pages.
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(TypesBenchPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        // Coming after the document, the lock is let go before the document is destroyed.
        auto lock = doc.Lock();
        const auto core = doc.GetCore();
        for (std::uint32_t n = 1; n <= kTypesPages; ++n) {
            const auto page = doc.GetPage(n)->GetHandle();
            // Makes a new annotation object, ties it to the page, puts it into the store and lists
            // it on the page. It has no kind yet; the DAL constructor that receives the handle
            // comes next, so every shape needs its own call. The lambda is made inside the page
            // loop because it uses the current page.
            const auto add = [&] {
                DAL::AnnotHandle h;
                h.New();
                h->page = page;
                core->GetStore().AddNewObject(h);
                DAL::PageAddAnnot(page, h);
                return h;
            };
            for (int i = 0; i < 4; ++i) {
                // The lines start at 700, 660, 620 and 580 and rise by 20, so they stay clear of
                // each other.
                const double y = 700 - 40.0 * i;
                // The wrapper object is dropped at the end of the statement; what lasts is the
                // annotation behind the handle from add().
                DAL::Line(core, add(), page, {72, y, 300, y + 20}, 72, y, 300, y + 20, ADP::LineEndOpenArrow,
                          ADP::LineEndClosedArrow, L"");
            }
            // Three boxes of 100 x 40 points with their lower edges at 700, 640 and 580, right of
            // the lines.
            for (int i = 0; i < 3; ++i) DAL::Square(core, add(), page, {350, 700 - 60.0 * i, 450, 740 - 60.0 * i}, L"");
            for (int i = 0; i < 2; ++i) {
                DAL::Ink::Stroke stroke;
                // A zigzag from x = 72 to 468 in steps of 4, with y going between 300 and 310 for
                // the first stroke and between 400 and 410 for the second.
                for (int k = 0; k < 100; ++k) stroke.push_back({72 + 4.0 * k, 300 + 100.0 * i + (k % 2) * 10});
                DAL::Ink(core, add(), page, {72, 300, 472, 400}, {stroke}, L"");
            }
            DAL::Stamp(core, add(), page, {300, 100, 500, 150}, "Approved", L"");
        }
        // Timed together with the opening and the adding, as the script's time also holds its
        // save.
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(AnnotTypesAdd)->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs the script as a child process once per iteration. Its time includes starting Python, and it
// shows in the wall time, not in the benchmark's CPU time.
void AnnotTypesAddPikepdf(benchmark::State& state)
{
    const std::string script = TypesBenchPath() + ".py";
    // The stream is a temporary, so the script is flushed and closed before it is run. Each form's
    // BBox equals the annotation's Rect, except for the stamp, which uses the icon's page box. The
    // 0.99 and 0.09 in the line endings are roughly the cosine and sine of the line's slope, 20 up
    // over 228 across or about 5 degrees. The squares are drawn 99 x 39 from half a point inside,
    // so that a stroke one point wide stays within the 100 x 40 rectangle.
    std::ofstream(script) << R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
icon = pikepdf.open(sys.argv[3])
icon_ops = icon.pages[0].Contents.read_bytes()
icon_box = [float(v) for v in icon.pages[0].MediaBox]
def form(data, box):
    f = pikepdf.Stream(pdf, data)
    f.Type = pikepdf.Name.XObject
    f.Subtype = pikepdf.Name.Form
    f.BBox = box
    return pdf.make_indirect(f)
def annot(page, subtype, rect, ap, **keys):
    return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=subtype, Rect=rect, F=4, CA=1,
        C=[1, 0, 0], NM=pikepdf.String("n"), M=pikepdf.String("D:20260101000000Z"),
        CreationDate=pikepdf.String("D:20260101000000Z"), P=page.obj, AP=pikepdf.Dictionary(N=ap), **keys))
for page in pdf.pages:
    annots = pikepdf.Array()
    for i in range(4):
        y = 700 - 40 * i
        ops = b"1 0 0 RG 72 %d m 300 %d l S q 0.99 0.09 -0.09 0.99 290 %d cm -3.5 0 m 3.5 3.5 l -3.5 7 l S Q " % (y, y + 20, y + 16)
        ops += b"q -0.99 -0.09 0.09 -0.99 76 %d cm -3.5 0 m 3.5 3.5 l -3.5 7 l -3.5 0 l S Q" % (y + 4)
        rect = [63.6, y - 8.4, 308.4, y + 28.4]
        annots.append(annot(page, pikepdf.Name.Line, rect, form(ops, rect), L=[72, y, 300, y + 20],
            LE=[pikepdf.Name.OpenArrow, pikepdf.Name.ClosedArrow]))
    for i in range(3):
        rect = [350, 700 - 60 * i, 450, 740 - 60 * i]
        annots.append(annot(page, pikepdf.Name.Square, rect,
            form(b"1 0 0 RG %g %g 99 39 re s" % (350.5, 700.5 - 60 * i), rect)))
    for i in range(2):
        points = []
        for k in range(100):
            points += [72 + 4 * k, 300 + 100 * i + (k % 2) * 10]
        ops = b"1 0 0 RG " + b" ".join(b"%g %g %s" % (points[2 * k], points[2 * k + 1], b"l" if k else b"m")
                                        for k in range(100)) + b" S"
        rect = [66, 294, 474, 406]
        annots.append(annot(page, pikepdf.Name.Ink, rect, form(ops, rect), InkList=[points]))
    annots.append(annot(page, pikepdf.Name.Stamp, [300, 100, 500, 150], form(icon_ops, icon_box),
        Name=pikepdf.Name.Approved))
    page.Annots = annots
pdf.save(sys.argv[2])
)";
    const std::string out = TypesBenchPath() + ".pikepdf.pdf";
    // The import alone is tried first, with its output thrown away; the exit code tells whether
    // the script can run at all.
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string icon = std::string(TAVRO_DATA_DIR) + "/Annots/Stamp-Approved-N.pdf";
    // Becomes sys.argv[1] to [3] in the script: source, output, icon. A change of order here needs
    // the same change there.
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + TypesBenchPath() + "' '" + out + "' '" + icon + "'";
    // std::system waits for the process to end, so one iteration is one complete run; an exit code
    // other than 0 marks the benchmark as failed.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
// Five runs, as for AnnotTypesAdd, so the ratio compares means over equal counts.
BENCHMARK(AnnotTypesAddPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
