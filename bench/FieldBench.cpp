// Filling in 1,000 text fields of a generated form (100 widgets on each of
// 10 pages) with their appearance streams and saving it incrementally,
// beside a pikepdf script that sets the same V values, builds appearance
// streams with generate_appearance_streams() and saves (a full save:
// pikepdf has no incremental one). The ratio of the two is the figure to
// watch (at most 1.0). FieldSetButtons and FieldSetButtonsPikepdf do the
// same for 1,000 check boxes and 100 radio groups of 10 widgets: every box
// checked and the last button of every group selected (V and AS), then
// saved.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "varn/dal/Document.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/TextField.h"
#include "varn/io/File.h"
#include "BenchPdf.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bench = Tavro::Bench;

// At most 104 fields fit the 4-column layout on a page: row 25 starts at y = 770 and would end at
// 790, under the 792 media box. The 100 used here end at y = 760.
constexpr int kFieldPages = 10;
constexpr int kFieldsPerPage = 100;

// Objects: 1 catalog, 2 pages, 3 the Helvetica font, 4.. the pages, then
// the fields page by page.
std::string FieldBenchFile()
{
    // The first field is object 14, and field i of page p is 14 + 100 * p + i, so the last is
    // 1013. These numbers are written out before the objects exist, so the bodies below must be
    // appended in exactly this order.
    const int firstField = 4 + kFieldPages;
    std::string all;
    for (int i = 0; i < kFieldPages * kFieldsPerPage; ++i) all += std::to_string(firstField + i) + " 0 R ";
    // Each field is one object with its widget, so the same references appear here and in a page's
    // /Annots. The form's /DA is only the default, as every field carries its own with a 10-point
    // size; /Helv resolves through /DR to object 3.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + all +
                                    "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>"};
    std::string kids;
    for (int p = 0; p < kFieldPages; ++p) kids += std::to_string(4 + p) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kFieldPages) +
                     " /MediaBox [0 0 612 792] >>");
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int p = 0; p < kFieldPages; ++p) {
        std::string annots;
        for (int i = 0; i < kFieldsPerPage; ++i)
            annots += std::to_string(firstField + p * kFieldsPerPage + i) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
    }
    for (int p = 0; p < kFieldPages; ++p)
        for (int i = 0; i < kFieldsPerPage; ++i) {
            // Four columns at x = 20, 165, 310 and 455 with boxes 140 wide, so the last one ends
            // at 595 of 612. Rows are 30 apart and boxes 20 high, so none overlap.
            const int x = 20 + (i % 4) * 145, y = 20 + (i / 4) * 30;
            bodies.push_back("<< /FT /Tx /T (f" + std::to_string(p * kFieldsPerPage + i) +
                             ") /Type /Annot /Subtype /Widget /F 4 /P " + std::to_string(4 + p) + " 0 R /Rect [" +
                             std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 140) + " " +
                             std::to_string(y + 20) + "] /DA (/Helv 10 Tf 0 g) /MK << /BC [0 0 1] >> >>");
        }
    return Bench::AssemblePdf(bodies);
}

const std::string& FieldBenchPath()
{
    // Built once, on the first call, and shared by both text benchmarks. They call this before
    // their loops, so generating the form is not timed, and the returned path stays valid while
    // the program runs.
    static const Bench::TempPdf file("field-bench", FieldBenchFile());
    return file.path;
}

void FieldSet(benchmark::State& state)
{
    // Declared before the loop so that it outlives every document opened in it and its setup stays
    // out of the timing.
    Bench::DalLibrary library;
    const std::string out = FieldBenchPath() + ".out.pdf";
    for (auto _ : state) {
        // Opening is part of the timed work. Each iteration starts from the same blank form,
        // because the result is saved to another path and the input is left alone.
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(FieldBenchPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        int n = 0;
        // Pages count from 1, while n runs on across them and gives Value 0 to Value 999, as in
        // the script. The unchecked cast relies on the form holding nothing but /Tx fields; adding
        // another kind needs a checked cast.
        for (std::uint32_t p = 1; p <= kFieldPages; ++p)
            for (const auto& field : DAL::EnumerateFormFields(*doc.GetPage(p)))
                static_cast<DAL::Text&>(*field).SetText(L"Value " + std::to_wstring(n++));
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(FieldSet)->Unit(benchmark::kMillisecond)->Iterations(5);

void FieldSetPikepdf(benchmark::State& state)
{
    const std::string script = FieldBenchPath() + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python reads it. NeedAppearances is set first because generate_appearance_streams()
    // does nothing without that flag.
    std::ofstream(script) << R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
n = 0
for page in pdf.pages:
    for annot in page.Annots:
        annot.V = pikepdf.String("Value %d" % n)
        n += 1
pdf.Root.AcroForm.NeedAppearances = True
pdf.generate_appearance_streams()
pdf.save(sys.argv[2])
)";
    const std::string out = FieldBenchPath() + ".pikepdf.pdf";
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + FieldBenchPath() + "' '" + out + "'";
    // The time covers a whole process: shell, interpreter start, import, open, fill and save. That
    // work runs in a child process, so compare the wall time; the CPU column does not count it.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
BENCHMARK(FieldSetPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---------------------------------------------------------------- buttons

constexpr int kButtonPages = 10;
constexpr int kBoxesPerPage = 100;
constexpr int kGroupsPerPage = 10;
// The name of the last state, s9, follows from this count and is written literally in
// FieldSetButtons and in the pikepdf script; change all three together.
constexpr int kRadiosPerGroup = 10;

// Objects: 1 catalog, 2 pages, 3 and 4 the Off and on looks, 5.. the pages,
// then per page its check boxes, then its radio groups (the group field
// followed by its kids).
std::string FieldButtonsFile()
{
    // The first 14 slots are reserved, since the catalog, page tree and pages need reference lists
    // known only after the loop. Everything appended then starts at object 15, which is what first
    // holds.
    std::vector<std::string> bodies(4 + kButtonPages);
    const int first = 5 + kButtonPages;
    // Must equal bodies.size() + 1 at each push_back, or references point at the wrong objects. A
    // page takes 210 numbers (100 boxes and 10 groups of 11), so page 0 starts at 15 and page 1 at
    // 225.
    int next = first;
    std::string fields, kids;
    for (int p = 0; p < kButtonPages; ++p) {
        std::string annots;
        const std::string pageRef = std::to_string(5 + p) + " 0 R";
        for (int i = 0; i < kBoxesPerPage; ++i) {
            const int x = 20 + (i % 10) * 50, y = 20 + (i / 10) * 30;
            bodies.push_back("<< /FT /Btn /T (b" + std::to_string(p * kBoxesPerPage + i) +
                             ") /Type /Annot /Subtype /Widget /F 4 /P " + pageRef + " /Rect [" + std::to_string(x) +
                             " " + std::to_string(y) + " " + std::to_string(x + 20) + " " + std::to_string(y + 20) +
                             "] /AS /Off /AP << /N << /Off 3 0 R /Yes 4 0 R >> >> >>");
            // The number is used twice and advances only on the second use, so these two lines
            // must keep their order.
            fields += std::to_string(next) + " 0 R ";
            annots += std::to_string(next++) + " 0 R ";
        }
        for (int g = 0; g < kGroupsPerPage; ++g) {
            // The group takes its number before its buttons, which follow it directly: group 115
            // has kids 116 to 125. Only the group is listed in /Fields; the buttons are reached
            // through /Kids and go into the page's /Annots.
            const int group = next++;
            fields += std::to_string(group) + " 0 R ";
            std::string groupKids;
            for (int k = 0; k < kRadiosPerGroup; ++k) groupKids += std::to_string(group + 1 + k) + " 0 R ";
            bodies.push_back("<< /FT /Btn /Ff 49152 /T (g" + std::to_string(p * kGroupsPerPage + g) + ") /Kids [" +
                             groupKids + "] >>");
            for (int k = 0; k < kRadiosPerGroup; ++k) {
                // The radio rows start at y = 330, above the check boxes, whose top row ends at
                // 310.
                const int x = 20 + k * 50, y = 330 + g * 30;
                // Every button of a group has its own on state, s0 to s9, so the group's value
                // identifies a single button.
                const std::string state = "s" + std::to_string(k);
                bodies.push_back("<< /Parent " + std::to_string(group) + " 0 R /Type /Annot /Subtype /Widget /F 4 /P " +
                                 pageRef + " /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::to_string(x + 20) + " " + std::to_string(y + 20) + "] /AS /Off /AP << /N << /Off "
                                 "3 0 R /" + state + " 4 0 R >> >> >>");
                annots += std::to_string(next++) + " 0 R ";
            }
        }
        bodies[4 + p] = "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>";
        kids += pageRef + " ";
    }
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kButtonPages) +
                " /MediaBox [0 0 612 792] >>";
    // /Length is written by hand and must match the 14 bytes of drawing operators, here and in the
    // next body. The Off look strokes the square and the on look fills it.
    bodies[2] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 14 >>\nstream\n0 0 20 20 re S\nendstream";
    bodies[3] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 14 >>\nstream\n0 0 20 20 re f\nendstream";
    return Bench::AssemblePdf(bodies);
}

const std::string& FieldButtonsPath()
{
    static const Bench::TempPdf file("field-buttons-bench", FieldButtonsFile());
    return file.path;
}

void FieldSetButtons(benchmark::State& state)
{
    Bench::DalLibrary library;
    const std::string out = FieldButtonsPath() + ".out.pdf";
    for (auto _ : state) {
        auto file = std::make_shared<IO::File>(Corvane::Bast::U8ToU16(FieldButtonsPath()), false, true);
        DAL::Document doc(file, nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        for (std::uint32_t p = 1; p <= kButtonPages; ++p)
            for (const auto& field : DAL::EnumerateFormFields(*doc.GetPage(p))) {
                // Boxes and radio buttons come mixed, so the kind is tested at run time. A radio
                // button is set only if its last state name is s9, which picks one per group; the
                // others get no call of their own.
                if (auto box = std::dynamic_pointer_cast<DAL::CheckBox>(field)) box->SetChecked(true);
                else if (auto radio = std::dynamic_pointer_cast<DAL::RadioButton>(field);
                         radio && radio->GetOwnStateNames().back() == "s9")
                    radio->SetChecked(true);
            }
        doc.SaveAs(Corvane::Bast::U8ToU16(out), nullptr);
    }
    std::filesystem::remove(out);
}
BENCHMARK(FieldSetButtons)->Unit(benchmark::kMillisecond)->Iterations(5);

void FieldSetButtonsPikepdf(benchmark::State& state)
{
    const std::string script = FieldButtonsPath() + ".py";
    // The script walks the form's field list instead of the pages and tells groups from boxes by
    // /Kids. For a group, V goes on the parent and AS on every kid, with Off for those lacking an
    // s9 look.
    std::ofstream(script) << R"(import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for field in pdf.Root.AcroForm.Fields:
    if "/Kids" in field:
        field.V = pikepdf.Name("/s9")
        for kid in field.Kids:
            kid.AS = pikepdf.Name("/s9" if "/s9" in kid.AP.N else "/Off")
    else:
        field.V = pikepdf.Name("/Yes")
        field.AS = pikepdf.Name("/Yes")
pdf.generate_appearance_streams()
pdf.save(sys.argv[2])
)";
    const std::string out = FieldButtonsPath() + ".pikepdf.pdf";
    if (std::system("/usr/bin/python3 -c 'import pikepdf' >/dev/null 2>&1") != 0) {
        state.SkipWithError("pikepdf is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + FieldButtonsPath() + "' '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("pikepdf failed");
    std::filesystem::remove(out);
    std::filesystem::remove(script);
}
BENCHMARK(FieldSetButtonsPikepdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
