// The --detail block of one annotation, as annots and the annotation
// editing commands print it.
#pragma once

#include <string>

namespace Corvane::Varn::ADP {
class Dictionary_Annotation;
}

namespace Tavro::Tool {

// Indented lines: nm, contents, title, subject (UTF-8, line breaks as
// escapes), color R G B|none, opacity, flags N (names), irt NUM GEN
// reply|group and popup NUM GEN when set, ap N,R,D|none.
std::string AnnotDetail(const Corvane::Varn::ADP::Dictionary_Annotation& annot);

}  // namespace Tavro::Tool
