// Form filling in the main window's view, headless, over a generated
// one-page form of 1,000 widgets (text fields, check boxes, radio buttons,
// list and combo boxes): from the view's creation to the page's image and to
// every field item made; and 100 text fields filled through their items, then
// the 100 steps undone.

#include <benchmark/benchmark.h>

#if defined(TAVRO_BENCH_QIRA)

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchPdf.h"
#include "QiraBench.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/DocumentPrompts.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Widgets/MainWindow.h"
#include "tools/qt/ViewSession.h"

namespace {

using namespace Corvane::Qira;
using Clock = std::chrono::steady_clock;

// The five kinds take turns, so 1000 widgets are 200 of each kind in 20 columns by 50 rows, and
// the radio buttons make 50 groups. FillAndUndo fills t0 to t99, and t99 is widget 495, so it
// needs at least 496 widgets.
constexpr int kFormWidgets = 1000;
constexpr int kFormColumns = 20;
constexpr int kFormRadiosPerGroup = 4;

// A Letter page with a grid of kFormWidgets widgets, the kinds in turn: text
// field "tN" (value "N"), check box "cN", a button of radio group "rN"
// (four buttons a group), list box "lN" and combo box "oN" (options A, B,
// C). Written once.
std::string FormDocument()
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tavro-form-bench-1000.pdf";
    // A file left by an earlier run is taken as it stands, so a change to the constants above or
    // the bodies below shows only under another file name or once the old file is deleted.
    if (std::filesystem::exists(path)) return path.string();
    // Object n is bodies[n - 1]. The first eight have fixed numbers: catalogue, page tree, form,
    // font, page, heading, on look and off look. The form (3) and the page (5) are filled last,
    // since they list the widgets numbered in the loop.
    std::vector<std::string> bodies(8);
    // Adds an empty body and returns its object number, so that a reference can be written before
    // the body is. The first widget gets 9.
    const auto reserve = [&bodies] {
        bodies.emplace_back();
        return static_cast<int>(bodies.size());
    };
    const auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    const std::string heading = "BT /F1 14 Tf 16 776 Td (A form of one thousand fields) Tj ET";
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    bodies[1] = "<< /Type /Pages /Count 1 /Kids [5 0 R] >>";
    bodies[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    bodies[5] = "<< /Length " + std::to_string(heading.size()) + " >>\nstream\n" + heading + "\nendstream";
    // The on and off looks every check box and radio button shares.
    const std::string on = "0 g 2 2 8 8 re f";
    const std::string off = "0 G 0.5 w 0.5 0.5 11 11 re S";
    bodies[6] = "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length " + std::to_string(on.size()) +
                " >>\nstream\n" + on + "\nendstream";
    bodies[7] = "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length " + std::to_string(off.size()) +
                " >>\nstream\n" + off + "\nendstream";
    std::string fields, annots;
    int group = -1, groupObject = 0;
    std::string groupKids;
    // Writes the parent field of the open group, which needs the references of all its buttons; so
    // it runs before each new group and once after the loop. It does nothing while groupObject is
    // 0, before the first group. The kids are cleared so that the next group does not list them
    // again.
    const auto closeGroup = [&] {
        if (groupObject == 0) return;
        bodies[groupObject - 1] = "<< /FT /Btn /Ff 49152 /T (r" + std::to_string(group) + ") /V /Off /Kids [" +
                                  groupKids + "] >>";
        groupKids.clear();
    };
    int radios = 0;
    for (int k = 0; k < kFormWidgets; ++k) {
        // Widget 47 is in column 7 of row 2, at x = 16 + 203 = 219 and y = 756 - 30 = 726. The
        // last one, 999, reaches x = 593 and y = 21, still on the page.
        const int column = k % kFormColumns, row = k / kFormColumns;
        const double x = 16 + column * 29.0, y = 756 - row * 15.0;
        std::ostringstream rect;
        rect << "/Rect [" << x << ' ' << y << ' ' << x + 26 << ' ' << y + 12 << ']';
        const std::string common = "/Type /Annot /Subtype /Widget /P 5 0 R /F 4 " + rect.str();
        const std::string n = std::to_string(k / 5);
        const int object = reserve();
        switch (k % 5) {
        case 0:
            bodies[object - 1] = "<< " + common + " /FT /Tx /T (t" + n + ") /V (" + n +
                                 ") /DA (/Helv 8 Tf 0 g) /MK << /BC [0 0 0] >> >>";
            break;
        case 1:
            bodies[object - 1] = "<< " + common + " /FT /Btn /T (c" + n +
                                 ") /V /Off /AS /Off /AP << /N << /Yes 7 0 R /Off 8 0 R >> >> >>";
            break;
        case 2:
            // Every fourth radio button opens a group: widgets 2, 7, 12 and 17 belong to r0. The
            // old group is closed before group and groupObject move on, because closeGroup reads
            // both; in the other order its kids would be written under the next group's name.
            if (radios % kFormRadiosPerGroup == 0) {
                closeGroup();
                ++group;
                groupObject = reserve();
                fields += ref(groupObject) + ' ';
            }
            // Each button of a group has an on state of its own, /b0 to /b3, which tells the
            // choices apart. Type and name come from the parent.
            bodies[object - 1] = "<< " + common + " /Parent " + ref(groupObject) + " /AS /Off /AP << /N << /b" +
                                 std::to_string(radios % kFormRadiosPerGroup) + " 7 0 R /Off 8 0 R >> >> >>";
            groupKids += ref(object) + ' ';
            ++radios;
            break;
        case 3:
            bodies[object - 1] = "<< " + common + " /FT /Ch /T (l" + n +
                                 ") /Opt [(A) (B) (C)] /V (A) /DA (/Helv 6 Tf 0 g) >>";
            break;
        default:
            bodies[object - 1] = "<< " + common + " /FT /Ch /Ff 131072 /T (o" + n +
                                 ") /Opt [(A) (B) (C)] /V (B) /DA (/Helv 8 Tf 0 g) >>";
            break;
        }
        // Radio buttons reach /Fields through their group, so they are left out here: 800 widgets
        // and 50 groups make 850 entries, while /Annots holds all 1000 widgets.
        if (k % 5 != 2) fields += ref(object) + ' ';
        annots += ref(object) + ' ';
    }
    closeGroup();
    bodies[2] = "<< /Fields [" + fields + "] /DR << /Font << /Helv 4 0 R >> >> /DA (/Helv 0 Tf 0 g) >>";
    bodies[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 6 0 R /Annots [" + annots + "] >>";
    const std::string pdf = Tavro::Bench::AssemblePdf(bodies, "%PDF-1.7\n");
    // Written under another name and then renamed, so that a run stopped halfway leaves no partial
    // file for the exists check above to accept. The temporary stream closes at the end of its
    // statement, before the rename.
    const std::filesystem::path part = path.string() + ".part";
    std::ofstream(part, std::ios::binary) << pdf;
    std::filesystem::rename(part, path);
    return path.string();
}

double FormMs(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The value of text field name on the view's first page as the document
// holds it; none when there is no such field or it cannot be read.
std::optional<QString> FormText(MainDocView& view, const QString& name)
{
    // The cast gives null for a document of another kind, and the result is then none. Callers
    // compare the result with a string, and none equals no string, so a missing field fails their
    // check too.
    auto* pdf = qobject_cast<PdfDocument*>(view.GetDocument());
    const auto page = pdf != nullptr ? pdf->GetPdfPage(1) : nullptr;
    if (!page) return std::nullopt;
    try {
        for (const AcroFormPtr& f : page->GetFormFields())
            if (const auto text = std::dynamic_pointer_cast<TextAcroForm>(f); text && text->GetName() == name)
                return text->GetText();
    } catch (const Corvane::Bast::Errors&) {
    }
    return std::nullopt;
}

// The main window's controller, no dialog shown: a question is answered no
// (nothing is saved at the close), errors go to standard error.
struct FormSession {
    // Declared before controller because members are initialised in that order: the answering
    // function is in place before the controller is made.
    QuestionMessageDialog::Asker oldAsker;
    MainController controller;

    FormSession()
        : oldAsker(QuestionMessageDialog::SetAsker(
              [](const QString&, int, int, const QString&, QWidget*) { return int(QuestionMessageDialog::No); }))
    {
        ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) {
            std::fprintf(stderr, "tavro-bench: %s\n", text.toUtf8().constData());
        });
        SetPasswordPrompt([](const QString&, bool, QString&) { return false; });
        SetOpenErrorPrompt([](const QString& name, const Corvane::Bast::Errors&, bool) {
            std::fprintf(stderr, "tavro-bench: %s: could not be opened\n", name.toUtf8().constData());
        });
    }
    // Closes the window and runs the pending events while questions are still answered no, and
    // only then puts the old asker back. The controller is destroyed after this body. The other
    // three handlers stay set.
    ~FormSession()
    {
        controller.GetMainWindow()->close();
        QCoreApplication::processEvents();
        QuestionMessageDialog::SetAsker(oldAsker);
    }

    // Asks for the file to be opened into a tab; the window is shown once the
    // opening finished. The caller's poll runs the event loop meanwhile.
    void RequestOpen(const std::string& file)
    {
        // Connected before the request, so that an opening that finishes early is not missed.
        QObject::connect(&controller, &MainController::OpeningsFinished, &controller,
                         [this] { controller.GetMainWindow()->show(); });
        controller.OnOpenFilesRequested({{QString::fromStdString(file), QString()}});
    }
};

// Opens the form in a new session per iteration and notes when a poll first sees the view, the
// page image and all field items. The reported time runs from the view to the later of the other
// two; the opening before it goes only to open_to_view_ms.
void FormItemsShown(benchmark::State& state)
{
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = FormDocument();
    double viewMs = 0, pixelsMs = 0, itemsMs = 0, items = 0;
    for (auto _ : state) {
        FormSession session;
        const auto asked = Clock::now();
        std::optional<Clock::time_point> created, pixels, made;
        session.RequestOpen(file);
        const bool done = TavroBench::RunUntil(
            [&] {
                MainDocView* view = session.controller.GetCurrentView();
                if (view == nullptr) return false;
                // One clock reading per poll serves all three marks, so states first seen in the
                // same poll get the same time. Each mark is set once and then kept.
                const auto now = Clock::now();
                if (!created) created = now;
                const BasicPageItem* page = view->GetPageItem(1);
                if (page == nullptr) return false;
                if (!pixels && !page->GetImage().isNull()) pixels = now;
                if (!made && page->AreFormItemsInserted() && page->GetFormFieldItems().size() >= kFormWidgets) made = now;
                return pixels && made;
            },
            60000);
        if (!done) {
            MainDocView* view = session.controller.GetCurrentView();
            const BasicPageItem* page = view != nullptr ? view->GetPageItem(1) : nullptr;
            std::fprintf(stderr, "tavro-bench: %d field items of %d, page image %s\n",
                         page != nullptr ? int(page->GetFormFieldItems().size()) : -1, kFormWidgets,
                         page != nullptr && !page->GetImage().isNull() ? "shown" : "not shown");
            state.SkipWithError("the page or its field items were not shown");
            return;
        }
        viewMs += FormMs(*created - asked);
        pixelsMs += FormMs(*pixels - *created);
        itemsMs += FormMs(*made - *created);
        items = double(session.controller.GetCurrentView()->GetPageItem(1)->GetFormFieldItems().size());
        // With the view seen at 300 ms, the image at 420 and the items at 750, this iteration
        // counts 450 ms, and the three sums grow by 300, 120 and 450.
        state.SetIterationTime(std::chrono::duration<double>(std::max(*pixels, *made) - *created).count());
    }
    const double n = double(state.iterations());
    state.counters["open_to_view_ms"] = viewMs / n;
    state.counters["pixels_ms"] = pixelsMs / n;
    state.counters["items_ms"] = itemsMs / n;
    // Negative when, on average, the items came before the image.
    state.counters["items_after_pixels_ms"] = (itemsMs - pixelsMs) / n;
    state.counters["items"] = items;
}
BENCHMARK(FormItemsShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Fills kFormFills text fields through their items and then undoes them in the same session. The
// two spans are timed apart, so that checking the document's values between and after them is not
// counted.
void FillAndUndo(benchmark::State& state)
{
    if (!TavroBench::DocumentLibraries()) {
        state.SkipWithError("the libraries did not start");
        return;
    }
    const std::string file = FormDocument();
    constexpr int kFormFills = 100;
    for (auto _ : state) {
        FormSession session;
        session.RequestOpen(file);
        MainDocView* view = nullptr;
        if (!TavroBench::RunUntil(
                [&] {
                    view = session.controller.GetCurrentView();
                    const BasicPageItem* page = view != nullptr ? view->GetPageItem(1) : nullptr;
                    return page != nullptr && page->GetFormFieldItems().size() >= kFormWidgets;
                },
                60000)) {
            state.SkipWithError("the form was not shown");
            return;
        }
        view->SetInteractionMode(InteractionMode{1, 0, 0, 0});
        // What the mode change sets off has to be finished before the clock starts, or the first
        // fills would be charged for it.
        if (!TavroQt::SettleView(*view)) {
            state.SkipWithError("the view did not settle");
            return;
        }
        UndoStack* stack = view->GetUndoStack();
        const int before = stack->GetIndex();
        const auto start = Clock::now();
        for (int i = 0; i < kFormFills; ++i) {
            AcroFormFieldItem* item = TavroQt::FindItem(*view, QStringLiteral("t%1").arg(i));
            if (item == nullptr || !TavroQt::FillItem(*view, item, QStringLiteral("Filled %1").arg(i))) {
                state.SkipWithError("a text field was not filled");
                return;
            }
        }
        const auto filled = Clock::now();
        // This is 100 when each fill makes one step. It is reported, not checked: with two steps a
        // fill, the 100 undos below would leave 100, which left_after_undo would show.
        const int steps = stack->GetIndex() - before;
        const QString last = QStringLiteral("t%1").arg(kFormFills - 1);
        if (FormText(*view, last) != QStringLiteral("Filled %1").arg(kFormFills - 1)) {
            state.SkipWithError("a filled text field does not hold its typing");
            return;
        }
        const auto undoing = Clock::now();
        for (int i = 0; i < kFormFills; ++i) stack->Undo();
        // Work that the undos leave to the event loop is part of their cost, so it is run before
        // end is read.
        QCoreApplication::processEvents();
        if (!TavroQt::SettleView(*view)) {
            state.SkipWithError("the view did not settle after the undos");
            return;
        }
        const auto end = Clock::now();
        // FormDocument gave tN the value N, so t99 must hold 99 again.
        if (FormText(*view, last) != QString::number(kFormFills - 1)) {
            state.SkipWithError("an undone text field does not hold its first value");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>((filled - start) + (end - undoing)).count());
        state.counters["fills_ms"] = FormMs(filled - start);
        state.counters["undos_ms"] = FormMs(end - undoing);
        state.counters["undo_steps"] = steps;
        state.counters["left_after_undo"] = stack->GetIndex() - before;
    }
}
BENCHMARK(FillAndUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#endif
