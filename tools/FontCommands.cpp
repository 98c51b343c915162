// tavro-tool font commands: the system font a name maps to, and the glyphs
// of the text a page shows (its content, its forms and the normal
// appearances of its annotations).

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/ErrorText.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Document.h"
#include "varn/adp/DocumentWalk.h"
#include "varn/adp/Font.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/adp/content/PageContent.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/Fonts.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace Helpers = Corvane::Varn::DAL::Helpers;
using Corvane::Bast::Errors;

// fontmap NAME [--flags N]: the record chosen, its file and the stage.
int FontMapCommand(const std::vector<std::string>& args, const std::optional<std::string>&)
{
    if (args.size() != 1 && args.size() != 3) return Tavro::Tool::Usage();
    Helpers::FontRequest request;
    request.baseFont = args[0];
    if (args.size() == 3) {
        if (args[1] != "--flags" || args[2].empty() || args[2].size() > 10 ||
            args[2].find_first_not_of("0123456789") != std::string::npos)
            return Tavro::Tool::Usage();
        request.flags = std::uint32_t(std::stoull(args[2]));
    }
    const auto collector = Helpers::Fonts::FontCollector::GetInstance();
    const Helpers::FontMapping m = collector->MapRequest(request);
    std::cout << "map=\"" << m.name << "\" file=" << (m.path.empty() ? std::string("-") : Corvane::Bast::U16ToU8(m.path))
              << " index=" << m.faceIndex << " stage=" << m.stage << "\n";
    return m.path.empty() ? 1 : 0;
}

void AppendUtf8(std::string& out, char32_t c)
{
    out += Corvane::Bast::U16ToU8(std::wstring(1, wchar_t(c)));
}

// The code points of UTF-16 text (pairs joined; a lone surrogate as it is).
std::vector<char32_t> CodePoints(const std::u16string& t)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t c = t[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

class GlyphLister {
public:
    GlyphLister(ADP::Document& doc, bool text) : doc(doc), textOnly(text) {}

    using FontDictPtr = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;

    // The operators of a content stream; a form starts with the font in
    // force where it is drawn.
    void Run(const ADP::Content::Operators& ops, const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources,
             int depth, std::shared_ptr<Helpers::BasicFont> font = nullptr, FontDictPtr fontDict = {})
    {
        namespace C = ADP::Content;
        std::vector<std::pair<std::shared_ptr<Helpers::BasicFont>, ADP::Memory::SwapablePtr<ADP::Dictionary_Font>>> saved;
        for (const C::Operator::Ptr& op : ops) {
            const std::int32_t type = op->GetType();
            if (type == C::Code::q) saved.emplace_back(font, fontDict);
            else if (type == C::Code::Q && !saved.empty()) {
                std::tie(font, fontDict) = saved.back();
                saved.pop_back();
            } else if (type == C::Code::Tf) {
                font.reset();
                fontDict = {};
                const auto& name = static_cast<const C::Operator_Tf&>(*op).font;
                try {
                    if (resources && resources->font) {
                        const auto it = resources->font->entries.find(name);
                        if (it != resources->font->entries.end() && it->second) {
                            fontDict = it->second;
                            font = cache.CacheFont(fontDict);
                        }
                    }
                } catch (const Errors& e) {
                    Report(e);
                    font.reset();
                }
            } else if (type == C::Code::TJ && font) {
                for (const auto& item : static_cast<const C::Operator_TJ&>(*op).Items())
                    if (!item.IsAdjustment()) Show(*font, fontDict, item.AsStr());
            } else if (type == C::Code::Do && resources && resources->xObject) {
                const auto& name = static_cast<const C::Operator_Do&>(*op).name;
                const auto it = resources->xObject->entries3.find(name);
                if (it != resources->xObject->entries3.end())
                    RunForm(it->second, resources, depth + 1, font, fontDict);
            }
        }
    }

    // A form's content with its own resources (else those in force); a form
    // already open (drawing itself) or nested too deep is left out.
    void RunForm(const ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>& form,
                 const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, int depth,
                 std::shared_ptr<Helpers::BasicFont> font = nullptr, const FontDictPtr& fontDict = {})
    {
        if (!form || depth > 32) return;
        const COS::ObjID id = form.IsIndirect() ? form.GetObjID() : COS::ObjID();
        if (form.IsIndirect() && !open.insert(id).second) return;
        try {
            // Every use of a form is shown, but its content is read once.
            std::shared_ptr<const ADP::Content::Operators> inner;
            if (form.IsIndirect()) {
                auto& parsed = formContents[id];
                if (!parsed)
                    parsed = std::make_shared<const ADP::Content::Operators>(ADP::Content::ReadOperators(form->GetData(), 7));
                inner = parsed;
            } else {
                inner = std::make_shared<const ADP::Content::Operators>(ADP::Content::ReadOperators(form->GetData(), 7));
            }
            Run(*inner, form->resources ? form->resources : resources, depth, std::move(font), fontDict);
        } catch (const Errors& e) {
            Report(e);
        }
        if (form.IsIndirect()) open.erase(id);
    }

    // The normal appearances of a page's annotations, in Annots order: the
    // appearance stream, or the one of the annotation's state; hidden and
    // no-view annotations are not shown.
    void RunAnnotations(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page)
    {
        const auto annots = page->annots;
        if (!annots) return;
        for (const auto& item : annots->items) {
            try {
                ADP::Memory::SwapablePtr<ADP::Dictionary_Appearance> appearance;
                std::string state;
                std::uint32_t flags = 0;
                if (item.first) {
                    appearance = item.first->appearance;
                    state = item.first->appearanceState;
                    flags = item.first->annotationFlags;
                } else if (item.second) {
                    appearance = item.second->appearance;
                    state = item.second->appearanceState;
                    flags = item.second->flags;
                }
                if (!appearance || (flags & (hiddenFlag | noViewFlag)) != 0) continue;
                ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form> form =
                    appearance->normal.Get<ADP::Stream_XObject_Form>();
                if (const auto normalStates = appearance->normal.Get<ADP::Dictionary_Appearance::StateForms>()) {
                    const auto& states = normalStates->entries;
                    const auto it = states.find(state);
                    if (it != states.end()) form = it->second;
                }
                RunForm(form, {}, 1);
            } catch (const Errors& e) {
                Report(e);
            }
        }
    }

    static constexpr std::uint32_t hiddenFlag = 2, noViewFlag = 32;

    void Show(Helpers::BasicFont& font, const ADP::Memory::SwapablePtr<ADP::Dictionary_Font>& dict, std::string_view s)
    {
        const std::string kind = font.Kind();
        const unsigned number = dict.IsIndirect() ? unsigned(dict.GetObjID().number) : 0;
        while (!s.empty()) {
            try {
                const std::size_t n = std::max<std::size_t>(1, std::min<std::size_t>(font.GetCharCodeSize(s), s.size()));
                const std::string_view code = s.substr(0, n);
                std::u16string unicode;
                font.GetU16Code(code, unicode);
                if (textOnly) {
                    for (char32_t c : CodePoints(unicode)) AppendUtf8(text, c);
                } else {
                    std::string line = std::to_string(number) + " ";
                    char buf[64];
                    for (unsigned char b : code) std::snprintf(buf, sizeof buf, "%02X", b), line += buf;
                    std::size_t length = 0;
                    line += kind == "Type0" ? " " + std::to_string(static_cast<Helpers::FontType0&>(font).GetCID(code, length))
                                            : std::string(" -");
                    line += kind == "Type3" ? std::string(" -") : " " + std::to_string(font.GetGID(code));
                    std::string points;
                    for (char32_t c : CodePoints(unicode)) {
                        std::snprintf(buf, sizeof buf, "%sU+%04X", points.empty() ? "" : ",", unsigned(c));
                        points += buf;
                    }
                    line += " " + (points.empty() ? std::string("-") : points);
                    std::string glyph;
                    if (kind != "Type0") glyph = font.GetCharName(code);
                    line += " " + (glyph.empty() ? std::string("-") : glyph);
                    std::snprintf(buf, sizeof buf, " %.4f", font.GetWidth(code));
                    std::cout << line << buf << "\n";
                }
                s.remove_prefix(n);
            } catch (const Errors& e) {
                Report(e);
                break;
            }
        }
    }

    void Report(const Errors& e)
    {
        failed = true;
        Tavro::Tool::PrintFailure("tavro-tool", e);
    }

    ADP::Document& doc;
    bool textOnly;
    bool failed = false;
    std::string text;
    Helpers::Fonts cache;
    std::set<COS::ObjID> open;
    // The content of each form read so far.
    std::map<COS::ObjID, std::shared_ptr<const ADP::Content::Operators>> formContents;
};

// glyphs FILE [PAGE] [--text]: every code the page's content shows.
int GlyphsCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::vector<std::string> rest;
    bool textOnly = false;
    for (const auto& a : args) {
        if (a == "--text") textOnly = true;
        else rest.push_back(a);
    }
    if (rest.empty() || rest.size() > 2) return Tavro::Tool::Usage();
    std::size_t only = 0;
    if (rest.size() == 2) {
        if (rest[1].empty() || rest[1].size() > 9 || rest[1].find_first_not_of("0123456789") != std::string::npos)
            return Tavro::Tool::Usage();
        only = std::stoul(rest[1]);
    }
    Tavro::Tool::TypedSession session(rest[0], password);
    const auto pages = ADP::ListDocumentPages(session.Doc());
    if (rest.size() == 2 && only == 0)
        CORVANE_THROW(Corvane::Varn::ERR_WRONG_PARAM, "tavro-tool glyphs", Corvane::Bast::U8ToU16(rest[1]));
    if (only > pages.size()) throw Corvane::Varn::PageMissing("tavro-tool glyphs", only, pages.size());
    GlyphLister lister(session.Doc(), textOnly);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (only != 0 && i + 1 != only) continue;
        ADP::Content::PageContent content(session.Doc(), pages[i].page);
        lister.Run(content.GetOperators(), pages[i].values.resources, 0);
        lister.RunAnnotations(pages[i].page);
    }
    if (textOnly) std::cout << lister.text << "\n";
    return lister.failed ? 1 : 0;
}

Tavro::Tool::CommandRegistration fontMapReg("fontmap", &FontMapCommand,
                                            "  fontmap NAME [--flags N]  the system font chosen for a font name and the stage\n");
Tavro::Tool::CommandRegistration glyphsReg(
    "glyphs", &GlyphsCommand,
    "  glyphs FILE [PAGE] [--text]  FONTNUM HEXCODE CID|- GID U+XXXX GLYPHNAME ADV per shown code (page content,\n"
    "                               forms, annotation appearances), or the text\n");

}  // namespace
