#pragma once
// File-name extensions for the MIME types of media clips the program
// knows: a clip written out for the desktop's player is named by it.

#include <QString>

namespace Corvane::Qira {

// The extension (without the dot) for mimeType, compared exactly (letter
// case and parameters count); a null string when the table lacks it.
QString GetMediaFileExtension(const QString& mimeType);

// The extension a media clip is written under: that of its type (the
// table's, else the MIME database's), the type read from the bare name when
// the clip states none. Only audio, video and image types have one (and no
// type that runs or opens in a browser, as an SVG picture does); an empty
// string for any other.
QString MediaClipExtension(const QString& mimeType, const QString& bareName);

}  // namespace Corvane::Qira
