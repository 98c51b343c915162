// qira-svg2png IN.svg=OUT.png[@SIZE]...: renders each SVG at its own size (or
// SIZE x SIZE) into a PNG with a transparent background. Used by the build.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Handles the arguments in order: a malformed one ends the run at once with 2, keeping the PNGs
// already written, while a bad SVG or failed write is counted and the rest still run, giving 1 at
// the end.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The first '=' splits the pair, so OUT may contain '=' but IN cannot.
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq < 0) {
            std::fprintf(stderr, "qira-svg2png: %s: expected IN=OUT\n", argv[i]);
            return 2;
        }
        const QString in = arg.left(eq);
        QString out = arg.mid(eq + 1);
        QSize size;
        const int at = out.lastIndexOf(QLatin1Char('@'));
        // For "a.svg=b.png@32", size becomes 32 x 32 and out "b.png".
        if (at > 0) {
            const int s = out.mid(at + 1).toInt();
            size = QSize(s, s);
            out = out.left(at);
        }
        QSvgRenderer renderer(in);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "qira-svg2png: %s: not a valid SVG\n", qPrintable(in));
            ++failures;
            continue;
        }
        // A default QSize is -1 x -1, hence invalid, when no SIZE was given.
        if (!size.isValid()) size = renderer.defaultSize();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialized pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        QDir().mkpath(QFileInfo(out).path());
        if (!image.save(out, "PNG")) {
            std::fprintf(stderr, "qira-svg2png: %s: cannot write\n", qPrintable(out));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
