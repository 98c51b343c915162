#pragma once
// The reader as the user has it: the main controller with its window, a file
// opened into a tab and drawn, and that tab closed through the window's own
// close path.

#include <memory>

#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/MainController.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/MainWindow.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {

class ReaderTabFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        using namespace Corvane::Qira;
        Tavro::Test::UseLargeTestScreen();
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { shown << text; });
        QuestionMessageDialog::SetAsker(
            [](const QString&, int, int, const QString&, QWidget*) { return int(QuestionMessageDialog::No); });
    }
    void TearDown() override
    {
        using namespace Corvane::Qira;
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuestionMessageDialog::SetAsker({});
        ErrorMessageDialog::SetDisplay({});
        RecentFiles::DestroyInstance();
        MainUIOptions::ReleaseInstance();
        ResetScreenMetrics();
        DocumentFixture::TearDown();
    }
    // The file opened into a new tab of a shown window, its visible pages
    // drawn; null when that does not happen within a minute.
    Corvane::Qira::MainDocView* OpenTab(const QString& path)
    {
        using namespace Corvane::Qira;
        if (!controller) {
            controller = std::make_unique<MainController>();
            controller->GetMainWindow()->resize(1000, 1000);
            controller->GetMainWindow()->show();
        }
        controller->OnOpenFileRequested(path, QString());
        if (!WaitFor([this] { return controller->GetDispatcher()->GetFactoryCount() == 0; })) return nullptr;
        MainDocView* view = controller->GetMainWindow()->GetMainTabWidget()->CurrentMainDocView();
        if (view == nullptr) return nullptr;
        const bool drawn = WaitFor([view] {
            return view->GetDocument()->GetRenderer()->IsIdle() && view->AreVisiblePagesCurrent();
        });
        return drawn ? view : nullptr;
    }
    // Closes the tab as its close button does; the deferred deletions run.
    bool CloseTab(Corvane::Qira::MainDocView* view)
    {
        const bool closed = controller->CloseDocView(view, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return closed;
    }
    Corvane::Qira::MainWindow& Window() const { return *controller->GetMainWindow(); }

    std::unique_ptr<Corvane::Qira::MainController> controller;
    QStringList shown;
};

}  // namespace Tavro::Test
