#pragma once
// The one check for every file a document hands to the desktop (an
// attachment from the panel or its page icon, a Launch target, a
// rendition's clip): the desktop runs programs, scripts and desktop
// entries, and opens web pages in a browser where their scripts run, so
// such files are never handed over. The file is judged on its bare name and
// on its content, since the desktop decides by either.

#include <QString>

namespace Corvane::Qira {

// Why the file at path, shown under the bare name (the path's own file name
// when empty), must not be handed to the desktop: "executable" (machine
// code, executable bits), "script", "desktop entry", "web page" or
// "program" (another type the desktop runs or installs); an empty string
// when it may be opened. A file that cannot be read is judged on its name
// alone.
QString ProgramFileRefusal(const QString& path, const QString& name = QString());

// The same judgement on a bare name alone (nothing is read).
QString ProgramNameRefusal(const QString& name);

}  // namespace Corvane::Qira
