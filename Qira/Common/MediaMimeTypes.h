#pragma once
// File-name extensions for the MIME types of media clips the program
// knows: a clip written out for the desktop's player is named by it.

#include <QString>

namespace Corvane::Qira {

// The extension (without the dot) for mimeType, compared exactly (letter
// case and parameters count); a null string when the table lacks it.
QString GetMediaFileExtension(const QString& mimeType);

}  // namespace Corvane::Qira
