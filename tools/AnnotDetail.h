// The --detail block of one annotation, as annots and the annotation
// editing commands print it.
#pragma once

#include <optional>
#include <string>

#include <memory>

#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class Dictionary_Annotation;
class Dictionary_Page;
}
namespace Corvane::Varn::DAL {
class Core;
}

namespace Tavro::Tool {

// A number as the listings print it: the shortest form that reads back,
// never -0.
std::string AnnotNumber(double v);
// Text for one line: UTF-8, line breaks and tabs shown as escapes.
std::string AnnotLineText(const std::wstring& text);

// Indented lines: nm, contents, title, subject (UTF-8, line breaks as
// escapes), color R G B|none, opacity, flags N (names), irt NUM GEN
// reply|group and popup NUM GEN when set, ap N,R,D|none.
std::string AnnotDetail(const Corvane::Varn::ADP::Dictionary_Annotation& annot);

// annots FILE --detail: the annots lines, each annotation's followed by its
// detail block and, for roots and replies, "state MARKED REVIEW" ("-" for
// a state the file's state replies leave unreadable).
int AnnotsDetail(const std::string& file, const std::optional<std::string>& password);

// The lines of sticky notes, sounds, file attachments, links and popups in
// the --detail block: icon NAME, file NAME SIZE, dest page N|none, parent
// NUM GEN ("-" for a value the file leaves unreadable).
std::string AnnotNoteDetail(const std::shared_ptr<Corvane::Varn::DAL::Core>& core,
                            const Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Dictionary_Page>& page,
                            const Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Dictionary_Annotation>& annot);

// annots FILE --roots: one annots line per top-level annotation of each
// page, with " replies N"; entries that cannot be read are reported after.
int AnnotsRoots(const std::string& file, const std::optional<std::string>& password);

}  // namespace Tavro::Tool
