// What the action and media commands share about renditions.
#pragma once

#include <string>

namespace Corvane::Varn::DAL {
class RenditionAction;
}

namespace Tavro::Tool {

// "rendition media|selector op N screen K|none", and for a media rendition
// " clip data|section|none type \"T\" file \"F\"" (a section: of the clip it
// is a section of). Nothing is played or fetched.
std::string DescribeRenditionAction(const Corvane::Varn::DAL::RenditionAction& action);

}  // namespace Tavro::Tool
