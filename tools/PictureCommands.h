#pragma once
// The picture outputs of convert: each page as a PNG or JPEG image, or as
// a drawing-exchange file.

#include <optional>
#include <string>
#include <vector>

namespace Tavro::Tool {

// Whether convert's output name asks for pictures (.png, .jpg, .jpeg, .dxf).
bool IsPictureOutput(const std::string& out);
// convert FILE OUT.png|OUT.jpg|OUT.dxf [--pages A-B] [--options NAME=VALUE ...] [--replace]
int ConvertPictures(const std::vector<std::string>& args, const std::optional<std::string>& password);

}  // namespace Tavro::Tool
