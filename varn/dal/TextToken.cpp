#include "varn/dal/TextToken.h"

#include "bast/Strings.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

TextToken::TextToken(std::shared_ptr<Core> c, std::shared_ptr<Content> ct, const Position& position)
    : TextObject(kTextToken, std::move(c), std::move(ct), position)
{
}

TextToken::~TextToken() = default;

void TextToken::SetText(const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextToken::SetText";
    RequireLive(fn);
    const FontHandle font = GetTf(First());
    if (!font) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    const std::shared_ptr<Helpers::BasicFont> helper = GetCore()->GetFonts().CacheFont(font);
    // Encoding fails before anything changes when a character has no code.
    const std::string codes = helper->EncodeString(Bast::WStrToUtf16(text));
    if (codes.empty()) return;
    RequireWritable(fn);
    std::vector<AC::Operator_TJ::Item> items{AC::Operator_TJ::Item::Text(codes)};
    GetContent()->ReplaceOperator(First(), std::make_unique<AC::Operator_TJ>(std::move(items)));
}

}  // namespace Corvane::Varn::DAL
