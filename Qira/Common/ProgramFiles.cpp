#include "Qira/Common/ProgramFiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <sys/stat.h>

namespace Corvane::Qira {

namespace {

constexpr qint64 kHeadBytes = 64 * 1024;

const QString& Executable()
{
    static const QString s = QStringLiteral("executable");
    return s;
}
const QString& Script()
{
    static const QString s = QStringLiteral("script");
    return s;
}
const QString& DesktopEntry()
{
    static const QString s = QStringLiteral("desktop entry");
    return s;
}
const QString& WebPage()
{
    static const QString s = QStringLiteral("web page");
    return s;
}
const QString& Program()
{
    static const QString s = QStringLiteral("program");
    return s;
}

// Extensions (lower case) of files the desktop runs, installs, or opens in a
// browser.
const QHash<QString, QString>& Suffixes()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const char* s : {"exe", "com", "scr", "pif", "cpl", "dll", "ocx", "sys", "elf", "so", "bin", "run",
                              "appimage", "x86_64", "out"})
            t.insert(QString::fromLatin1(s), Executable());
        for (const char* s : {"sh",  "bash", "csh", "ksh", "zsh", "fish", "command", "tool", "py",  "pyw", "pyc",
                              "pyo", "pyz",  "pl",  "pm",  "rb",  "php",  "phar",    "lua",  "tcl", "js",  "mjs",
                              "cjs", "jse",  "vbs", "vbe", "wsf", "wsh",  "ps1",     "psm1", "bat", "cmd", "awk",
                              "applescript", "scpt"})
            t.insert(QString::fromLatin1(s), Script());
        for (const char* s : {"desktop", "directory", "kdelnk"}) t.insert(QString::fromLatin1(s), DesktopEntry());
        for (const char* s : {"html", "htm", "xhtml", "xht", "shtml", "mht", "mhtml", "svg", "svgz", "hta", "xsl",
                              "xslt", "url", "webloc", "website"})
            t.insert(QString::fromLatin1(s), WebPage());
        for (const char* s : {"jar", "jnlp", "class", "msi", "msp", "deb", "rpm", "apk", "snap", "flatpak",
                              "flatpakref", "flatpakrepo", "lnk", "reg", "inf", "app", "dmg", "pkg", "action",
                              "workflow", "ipa", "xpi", "crx", "kwinscript", "plasmoid", "swf", "xbap", "application",
                              "appref-ms", "gadget", "msc", "service"})
            t.insert(QString::fromLatin1(s), Program());
        return t;
    }();
    return table;
}

// The MIME types (and those inheriting from them) whose content the
// desktop runs or shows in a browser.
const QString& ByType(const QMimeType& type)
{
    static const struct {
        const char* name;
        const QString& (*reason)();
    } types[] = {
        {"application/x-executable", Executable},
        {"application/x-sharedlib", Executable},
        {"application/x-pie-executable", Executable},
        {"application/x-ms-dos-executable", Executable},
        {"application/x-msdownload", Executable},
        {"application/x-mach-binary", Executable},
        {"application/x-desktop", DesktopEntry},
        {"application/x-shellscript", Script},
        {"application/x-executable-script", Script},
        {"text/x-python", Script},
        {"text/x-python3", Script},
        {"application/x-perl", Script},
        {"application/x-ruby", Script},
        {"application/x-php", Script},
        {"application/javascript", Script},
        {"text/html", WebPage},
        {"application/xhtml+xml", WebPage},
        {"image/svg+xml", WebPage},
        {"application/x-java-archive", Program},
        {"application/x-java", Program},
        {"application/x-msi", Program},
        {"application/vnd.debian.binary-package", Program},
        {"application/x-rpm", Program},
        {"application/vnd.android.package-archive", Program},
        {"application/x-ms-shortcut", Program},
    };
    static const QString none;
    if (!type.isValid()) return none;
    for (const auto& t : types)
        if (type.inherits(QLatin1String(t.name))) return t.reason();
    return none;
}

// What the first bytes of a file say it is.
QString ContentRefusal(const QByteArray& head)
{
    QByteArray data = head;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    if (data.startsWith("\x7f" "ELF") || data.startsWith("MZ")) return Executable();
    for (const char* magic : {"\xFE\xED\xFA\xCE", "\xFE\xED\xFA\xCF", "\xCE\xFA\xED\xFE", "\xCF\xFA\xED\xFE",
                              "\xCA\xFE\xBA\xBE"})
        if (data.startsWith(QByteArray(magic, 4))) return Executable();
    if (data.startsWith("#!")) return Script();
    // A desktop entry may open with comments and blank lines; the desktop
    // reads any file holding the group as one.
    if (data.contains("[Desktop Entry]") || data.contains("[KDE Desktop Entry]")) return DesktopEntry();
    if (data.startsWith("PK\x03\x04") && data.contains("META-INF/MANIFEST.MF")) return Program();
    // Markup a browser shows, after white space (and in UTF-16 too).
    QByteArray text = data.left(4096);
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        QByteArray narrow;
        for (int i = text.startsWith("\xFF\xFE") ? 2 : 3; i < text.size(); i += 2) narrow.append(text[i]);
        text = narrow;
    }
    text = text.trimmed().toLower();
    for (const char* start : {"<!doctype html", "<html", "<head", "<body", "<script", "<iframe", "<svg", "<meta"})
        if (text.startsWith(start)) return WebPage();
    if (text.startsWith("<?xml") && (text.contains("<html") || text.contains("<svg") ||
                                     text.contains("xhtml") || text.contains("<?xml-stylesheet")))
        return WebPage();
    return ByType(QMimeDatabase().mimeTypeForData(head));
}

}  // namespace

QString ProgramNameRefusal(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix.isEmpty()) return QString();
    const auto it = Suffixes().constFind(suffix);
    if (it != Suffixes().constEnd()) return it.value();
    return ByType(QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

QString ProgramFileRefusal(const QString& path, const QString& name)
{
    const QString byName = ProgramNameRefusal(name.isEmpty() ? QFileInfo(path).fileName() : name);
    if (!byName.isEmpty()) return byName;
    if (!name.isEmpty()) {
        // The path's own name counts as well: it is what the desktop sees.
        const QString own = ProgramNameRefusal(QFileInfo(path).fileName());
        if (!own.isEmpty()) return own;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return Executable();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return ContentRefusal(file.read(kHeadBytes));
}

}  // namespace Corvane::Qira
