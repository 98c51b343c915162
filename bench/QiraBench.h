#pragma once
// The one application object of the reader's benchmarks (headless), and the
// libraries and folders the document objects need, started once.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Options/CommonUIOptions.h"
#include "bast/Init.h"
#include "varn/dal/Library.h"

namespace TavroBench {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "tavro-bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto a = std::make_unique<QApplication>(argc, argv);
        Corvane::Qira::SetUIScaleFactor(1.5);  // SVG pictures, the costly case
        Corvane::Qira::ScreenValues screen;
        screen.present = true;
        screen.availableSize = QSize(8192, 8192);
        Corvane::Qira::InitScreenMetrics(screen);
        return a;
    }();
    return *app;
}

// True when the libraries are up (they stay up for the program's life).
inline bool DocumentLibraries()
{
    static const bool up = [] {
        App();
        Corvane::Qira::MessagesLogger::SetRedirectStdout(false);
        if (!Corvane::Bast::Initialize().empty()) return false;
        Corvane::Qira::InitFileSystem();
        return Corvane::Varn::DAL::Initialize({Corvane::Qira::GetLibraryDataDirPath().toStdWString()}, L"", nullptr,
                                              1, 3, 6, true)
            .empty();
    }();
    return up;
}

// A Letter document of the given pages, each with a heading and forty lines
// of Helvetica text; written once per page count.
inline std::string TextDocument(int pages)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("tavro-view-bench-" + std::to_string(pages) + ".pdf");
    if (std::filesystem::exists(path)) return path.string();
    std::ostringstream out;
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(static_cast<std::size_t>(out.tellp()));
        out << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
    };
    out << "%PDF-1.7\n";
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        std::string content = "BT /F1 18 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj /F1 10 Tf 0 -24 Td\n";
        for (int line = 0; line < 40; ++line)
            content += "(Line " + std::to_string(line + 1) +
                       " of a page of running text, set to fill the width of the column.) Tj 0 -14 Td\n";
        content += "ET";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const std::size_t xref = static_cast<std::size_t>(out.tellp());
    out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out << line;
    }
    out << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out.str();
    return path.string();
}

// Runs the event loop until done answers true; false after the limit.
// A mouse event of type at a point of target, sent at once (a press takes
// the left button; buttons are the ones held).
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace TavroBench
