#pragma once
// WordprocessingML helpers shared by the document writers. The runs,
// fragments, section properties, pictures and the package are members of
// PDF2Document (DocumentConversion.h); the package holds:
//   [Content_Types].xml, _rels/.rels, docProps/core.xml, docProps/app.xml,
//   word/document.xml, word/_rels/document.xml.rels and the parts rId1-rId8
//   name: styles, settings, fontTable, webSettings, theme/theme1,
//   numbering, header1 and footer1 (empty, for pages whose header and
//   footer have no lines); then links, media pictures
//   (word/media/imageN.jpeg) and the pages' header and footer parts.

#include <cstdint>
#include <string>

namespace Corvane::Morx {

// Six upper-case hexadecimal digits of the colour's low 24 bits.
std::string WordMLColour(std::uint32_t rgb);
// Whether a link target may become a relationship: web and mail
// addresses only.
bool IsWordMLLinkTarget(const std::wstring& uri);
std::string WordMLTheme();

}  // namespace Corvane::Morx
