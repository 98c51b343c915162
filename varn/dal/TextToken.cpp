#include "varn/dal/TextToken.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

namespace {

// The first UTF-16 unit of c, as the font errors name a character.
unsigned long TextTokenLeadUnit(char32_t c)
{
    return c > 0xFFFF ? 0xD800 + ((static_cast<unsigned long>(c) - 0x10000) >> 10) : static_cast<unsigned long>(c);
}

// Whether a laid-out text needs more than the one font in force: a piece in
// an installed font, or one drawn right to left.
bool TextTokenNeedsFallback(const Helpers::TypeSetter& setter)
{
    for (const auto& column : setter.Columns())
        for (const auto& line : column.lines)
            for (const auto& piece : line.pieces)
                if (piece.font >= 0 || piece.level % 2 != 0) return true;
    return false;
}

}  // namespace

TextToken::TextToken(std::shared_ptr<Core> c, std::shared_ptr<Content> ct, const Position& position)
    : TextObject(kTextToken, std::move(c), std::move(ct), position)
{
}

TextToken::~TextToken() = default;

void TextToken::SetText(const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextToken::SetText";
    RequireLive(fn);
    FontHandle font;
    double size = 0;
    const Position fontAt = GetTffsOpIt(First());
    OpItToTffs(fontAt, font, size);
    if (!font) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    if (text.empty()) return;
    const std::shared_ptr<Helpers::BasicFont> helper = GetCore()->GetFonts().CacheFont(font);

    // Laid out on one line with installed fonts for what the font cannot
    // show; the size only scales the widths, which the operators do not use.
    auto fallback = std::make_shared<Helpers::FallbackFonts>(helper->BaseFontName());
    Helpers::TypeSetter::Options options;
    options.SetBox({0, 0, Helpers::TypeSetter::maxCoordinate, 1000})
        .SetFont(helper)
        .SetFallback(fallback)
        .SetFontName("F")
        .SetFontSize(1)
        .SetText(text)
        .SetMultiline(false);
    const Helpers::TypeSetter setter(options);
    if (!TextTokenNeedsFallback(setter)) {
        // The font shows it all: one string in it. Encoding fails before
        // anything changes when a character has no code.
        const std::string codes = helper->EncodeString(Bast::WStrToUtf16(text));
        if (codes.empty()) return;
        RequireWritable(fn);
        std::vector<AC::Operator_TJ::Item> items{AC::Operator_TJ::Item::Text(codes)};
        GetContent()->ReplaceOperator(First(), std::make_unique<AC::Operator_TJ>(std::move(items)));
        return;
    }
    if (!setter.Unshown().empty())
        CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, fn, Bast::ToWStr(TextTokenLeadUnit(setter.Unshown()[0])));

    // The runs in visual order, each font switched to with Tf; a line feed
    // only ends a run (the token is one line).
    AC::Operators ops;
    std::int32_t face = -1;
    for (const auto& column : setter.Columns())
        for (const auto& line : column.lines) setter.AppendLineOps(ops, line, face);
    if (face >= 0) ops.push_back(std::make_unique<AC::Operator_Tf>("F", size));
    const auto firstShow = std::find_if(ops.begin(), ops.end(), [](const AC::Operator::Ptr& op) {
        return op->GetType() == AC::Code::TJ;
    });
    if (firstShow == ops.end()) return;

    // The resource names: the fallback fonts under new ones, the font in
    // force under the name its Tf gives it (a font an ExtGState sets is
    // added as a Font resource too, to switch back to).
    std::vector<std::pair<std::string, FontHandle>> wanted;
    std::vector<std::string> fallbackNames;
    for (auto& [name, made] : fallback->MakeFonts()) {
        fallbackNames.push_back(name);
        wanted.emplace_back("FbF", made);
    }
    std::string own;
    if ((*fontAt)->GetType() == AC::Code::Tf) own = static_cast<const AC::Operator_Tf&>(**fontAt).font;
    else wanted.emplace_back("F", font);
    // Every font switched to was made (a program that cannot be cut down
    // to its glyphs makes none): else nothing changes.
    for (const auto& op : ops) {
        if (op->GetType() != AC::Code::Tf) continue;
        const std::string& was = static_cast<const AC::Operator_Tf&>(*op).font;
        if (was != "F" && std::find(fallbackNames.begin(), fallbackNames.end(), was) == fallbackNames.end())
            CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, fn, Bast::StrToWStr(was));
    }
    RequireWritable(fn);
    const std::vector<std::string> names = GetContent()->AddFontResources(wanted);
    for (std::size_t k = 0; k < fallbackNames.size(); ++k)
        Helpers::FallbackFonts::Register(GetCore()->GetStore(), wanted[k].second);
    if (own.empty()) own = names.back();
    for (auto& op : ops) {
        if (op->GetType() != AC::Code::Tf) continue;
        const std::string& was = static_cast<const AC::Operator_Tf&>(*op).font;
        std::string now = own;
        for (std::size_t k = 0; k < fallbackNames.size(); ++k)
            if (was == fallbackNames[k]) now = names[k];
        op = std::make_unique<AC::Operator_Tf>(now, size);
    }

    // The first run takes the token's place; what comes before it goes
    // before the token, the rest after it.
    const Position after = std::next(First());
    for (auto it = ops.begin(); it != firstShow; ++it) GetContent()->InsertOperator(First(), std::move(*it));
    GetContent()->ReplaceOperator(First(), std::move(*firstShow));
    for (auto it = std::next(firstShow); it != ops.end(); ++it) GetContent()->InsertOperator(after, std::move(*it));
}

}  // namespace Corvane::Varn::DAL
