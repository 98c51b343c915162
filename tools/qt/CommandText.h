// The lines and numbers tavro-qt's commands print. Every line goes out at
// once (a caller reading the output line by line sees each as it is
// written); errors carry the program's name.
#pragma once

#include <cmath>
#include <cstdio>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

namespace TavroQt {

inline void PrintLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

inline void PrintError(const QString& line)
{
    std::fprintf(stderr, "tavro-qt: %s\n", line.toUtf8().constData());
}

// v with a fixed number of decimals ("12.50").
inline QString FixedText(double v, int decimals) { return QString::number(v, 'f', decimals); }

// v rounded to 1/scale, in its shortest form, a rounded negative zero as 0.
inline QString RoundedText(double v, double scale)
{
    const double r = std::round(v * scale) / scale;
    return QString::number(r == 0 ? 0.0 : r, 'g', 15);
}

// Lets queued events and short timers (layouts, deferred updates) run.
inline void SettleEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace TavroQt
