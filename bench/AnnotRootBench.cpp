// Adding 1,000 top-level annotations of mixed kinds through the page's
// AddRoot* calls to a 100-page file (per page two notes, a link, the four
// text markups over no text, a free text, a stamp and a caret) and saving
// it incrementally, beside a pikepdf script that writes like objects with
// their appearance streams (a full save: pikepdf has no incremental one).
// The ratio of the two is the figure to watch (at most 1.0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Action.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

// Each page gets ten annotations, which makes the 1,000; a change here or in the calls per page
// has to be made in the pikepdf script too.
constexpr int kRootPages = 100;

// The source file is built on the first call and shared by both benchmarks. The static keeps the
// returned reference valid until the program ends.
const std::string& RootBenchPath()
{
    static const Bench::TempPdf file("annot-root-bench", [] {
        std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
        std::string kids;
        for (int p = 0; p < kRootPages; ++p) kids += std::to_string(3 + p) + " 0 R ";
        // The page size stands on the tree node and the pages inherit it, which is why their own
        // bodies have no /MediaBox.
        bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kRootPages) +
                         " /MediaBox [0 0 612 792] >>");
        for (int p = 0; p < kRootPages; ++p) bodies.push_back("<< /Type /Page /Parent 2 0 R >>");
        return Bench::AssemblePdf(bodies);
    }());
    return file.path;
}

// Times the whole round trip: open the file, add ten annotations to each page, save. The script
// beside it opens and saves as well, so the two cover like work.
void AnnotRootAdd(benchmark::State& state)
{
    // Declared ahead of the loop, so its set-up is not timed and it outlives every document opened
    // below.
    Bench::DataDirLibrary library;
    // Saving under another name leaves the source without annotations, so each iteration starts
    // from the same file.
    const std::string out = RootBenchPath() + ".out.pdf";
    const auto uri = std::make_shared<DAL::URIAction>("https://example.org/", false);
    for (auto _ : state) {
        // A new file and document for each iteration; with one kept open, the annotations would
        // pile up and later iterations would save more than earlier ones.
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(RootBenchPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        // Declared after the document, so it is released before the document is destroyed.
        auto lock = doc.Lock();
        // GetPage counts pages from 1, hence the inclusive upper bound.
        for (std::uint32_t n = 1; n <= kRootPages; ++n) {
            const auto page = doc.GetPage(n);
            page->AddRootStickyNote({40, 740, 60, 760}, L"");
            page->AddRootStickyNote({70, 740, 90, 760}, L"");
            page->AddRootLink({72, 700, 300, 720}, false, uri, nullptr, L"");
            page->AddRootHighlight({72, 660, 300, 680}, false, L"");
            page->AddRootUnderline({72, 620, 300, 640}, false, L"");
            page->AddRootSquiggly({72, 580, 300, 600}, false, L"");
            page->AddRootStrikeOut({72, 540, 300, 560}, false, L"");
            page->AddRootFreeText({72, 440, 300, 520}, L"");
            // The same icon that the script reads from Stamp-Approved-N.pdf, at the same place on
            // the page.
            page->AddRootStamp({300, 100, 500, 150}, "Approved", L"");
            page->AddRootCaret({350, 700, 370, 720}, 1, L"");
        }
        // Part of the timed work. Each iteration writes to the same path, so one removal after the
        // loop is enough.
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(AnnotRootAdd)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration starts a new Python process, so interpreter start and imports count too. The work
// happens in a child process, which the benchmark's CPU time leaves out: compare the wall times.
void AnnotRootAddPikepdf(benchmark::State& state)
{
    const std::string script = RootBenchPath() + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python runs it. Its arguments are the source, the output and the stamp icon. quads
    // turns a rectangle into corners in the order top left, top right, bottom left, bottom right:
    // [72, 660, 300, 680] becomes 72 680 300 680 72 660 300 660. The stamp's form is made anew for
    // each page from the icon's content, with the icon's own page box as its BBox.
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
def annot(page, subtype, rect, ops, **keys):
    d = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=subtype, Rect=rect, F=4, C=[1, 1, 0],
        NM=pikepdf.String("n"), M=pikepdf.String("D:20260101000000Z"), P=page.obj, **keys)
    if ops is not None:
        d.AP = pikepdf.Dictionary(N=form(ops, rect))
    return pdf.make_indirect(d)
def quads(r):
    return [r[0], r[3], r[2], r[3], r[0], r[1], r[2], r[1]]
for page in pdf.pages:
    a = pikepdf.Array()
    for x in (40, 70):
        r = [x, 740, x + 20, 760]
        a.append(annot(page, pikepdf.Name.Text, r, b"1 1 0 rg %d 740 20 20 re f 0 G %d 740 20 20 re S" % (x, x),
            Name=pikepdf.Name.Note, CreationDate=pikepdf.String("D:20260101000000Z")))
    a.append(annot(page, pikepdf.Name.Link, [72, 700, 300, 720], None, Border=[0, 0, 0],
        A=pikepdf.Dictionary(S=pikepdf.Name.URI, URI=pikepdf.String("https://example.org/"))))
    for sub, y, ops in ((pikepdf.Name.Highlight, 660, b"/GS0 gs 1 1 0 rg 72 660 228 20 re f"),
                        (pikepdf.Name.Underline, 620, b"1 1 0 RG 72 621 m 300 621 l S"),
                        (pikepdf.Name.Squiggly, 580, b"1 1 0 RG 72 581 m 76 583 l 80 581 l 84 583 l S"),
                        (pikepdf.Name.StrikeOut, 540, b"1 1 0 RG 72 550 m 300 550 l S")):
        r = [72, y, 300, y + 20]
        a.append(annot(page, sub, r, ops, QuadPoints=quads(r), CreationDate=pikepdf.String("D:20260101000000Z")))
    a.append(annot(page, pikepdf.Name.FreeText, [72, 440, 300, 520], b"1 1 1 rg 72 440 228 80 re f 0 G 72 440 228 80 re S",
        DA=pikepdf.String("1 0 0 rg /Helv 7.92 Tf"), CreationDate=pikepdf.String("D:20260101000000Z")))
    a.append(annot(page, pikepdf.Name.Stamp, [300, 100, 500, 150], None, Name=pikepdf.Name.Approved,
        AP=pikepdf.Dictionary(N=form(icon_ops, icon_box))))
    a.append(annot(page, pikepdf.Name.Caret, [350, 700, 370, 720], b"0 0 1 rg 350 700 m 360 720 l 370 700 l f",
        Sy=pikepdf.Name.P, CreationDate=pikepdf.String("D:20260101000000Z")))
    page.Annots = a
pdf.save(sys.argv[2])
)";
    const std::string out = RootBenchPath() + ".pikepdf.pdf";
    // Tried once ahead of the loop, so that a machine without pikepdf reports a skipped benchmark
    // rather than a failed script.
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string icon = std::string(TAVRO_DATA_DIR) + "/Annots/Stamp-Approved-N.pdf";
    // The order must match sys.argv in the script: source, output, icon. The quotes keep a path
    // with spaces together as one argument.
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + RootBenchPath() + "' '" + out + "' '" + icon + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
// The same fixed count as AnnotRootAdd, so both means rest on five runs.
BENCHMARK(AnnotRootAddPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
