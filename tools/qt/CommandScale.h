#pragma once
// The UI scale a tavro-qt command asks for, settled as start-up settles it
// but on a screen that never caps it (the screen's DPI and pixel ratio are
// kept).

#include <QGuiApplication>
#include <QScreen>

#include "Qira/Options/CommonUIOptions.h"

namespace TavroQt {

inline void UseUncappedScale(double scale)
{
    using namespace Corvane::Qira;
    ResetScreenMetrics();
    SetUIScaleFactor(scale);
    ScreenValues screen;
    screen.present = true;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        screen.logicalDpi = s->logicalDotsPerInch();
        screen.devicePixelRatio = s->devicePixelRatio();
    }
    screen.availableSize = QSize(100000, 100000);
    InitScreenMetrics(screen);
}

}  // namespace TavroQt
