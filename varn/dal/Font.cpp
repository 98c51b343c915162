#include "varn/dal/Font.h"

#include <utility>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FontRegistry.h"
#include "varn/adp/Form.h"
#include "varn/adp/Resource.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/SystemFont.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL {

using ADP::Memory::SwapablePtr;

// ---------------------------------------------------------------- Font

Font::Font(std::shared_ptr<Core> c, FontHandle f) : core(std::move(c)), font(std::move(f))
{
    if (!core || !font || font.IsDirect()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Font::Font");
}

Font::Font(std::shared_ptr<Core> c, std::int32_t id) : core(std::move(c)), standardId(id)
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Font::Font");
}

Font::~Font() = default;

std::string Font::GetName() const
{
    if (!font) return GetStdFontRecord(standardId).baseFont;
    return core->GetFonts().CacheFont(font)->BaseFontName();
}

bool Font::GetBoundingBox(FontBox& box) const
{
    FontHandle dict = font;
    if (!dict) {
        if (!temporary) temporary = core->CreateStdFontADP(standardId, true);
        dict = temporary;
    }
    Helpers::FontBox b;
    const bool fromProgram = core->GetFonts().CacheFont(dict)->GetBoundingBox(b);
    box = FontBox(b.left, b.bottom, b.right, b.top);
    return fromProgram;
}

// ---------------------------------------------------------------- listing

void ResourceFonts::Add(const FontHandle& font)
{
    if (!font || !font.IsIndirect()) return;
    if (listed.insert(font.GetRep()).second) fonts.push_back(font);
}

namespace {

using ResourcesHandle = SwapablePtr<ADP::Dictionary_Resource>;

void DocFontProblem(ResourceFonts& fonts, const Bast::Errors& e)
{
    constexpr std::size_t kMostKept = 64;
    if (fonts.problems && fonts.problems->size() < kMostKept)
        fonts.problems->insert(fonts.problems->end(), e.begin(), e.end());
}

// The fonts of one resource dictionary; the resources of the forms it names
// that are not visited yet go to forms, in map order.
void DocFontEnter(const ResourcesHandle& resources, ResourceFonts& fonts, std::vector<ResourcesHandle>& forms)
{
    // A resource dictionary, a Font map or an XObject map shared by many
    // pages or forms is read once.
    auto firstTime = [&](const ADP::Memory::RefPtr& h) {
        if (!fonts.visited.insert(h.GetRep()).second) return false;
        fonts.held.push_back(h);
        return true;
    };
    if (!firstTime(resources)) return;
    const auto& fontMap = resources->font;
    if (fontMap && firstTime(fontMap))
        for (const auto& [name, font] : fontMap->entries) fonts.Add(font);
    const auto& xObjects = resources->xObject;
    if (xObjects && firstTime(xObjects)) {
        for (const auto& [name, form] : xObjects->entries3) {
            if (!form || !firstTime(form)) continue;
            try {
                if (ResourcesHandle inner = form->resources) forms.push_back(std::move(inner));
            } catch (const Bast::Errors& e) {
                DocFontProblem(fonts, e);
            }
        }
    }
}

}  // namespace

void CollectResourceFonts(const ResourcesHandle& resources, ResourceFonts& fonts)
{
    if (!resources) return;
    // Depth first through the forms, without recursion: each frame holds
    // the form resources one dictionary names and the next one to enter.
    struct Frame {
        std::vector<ResourcesHandle> forms;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](const ResourcesHandle& r) {
        Frame frame;
        try {
            DocFontEnter(r, fonts, frame.forms);
        } catch (const Bast::Errors& e) {
            DocFontProblem(fonts, e);
        }
        stack.push_back(std::move(frame));
    };
    enter(resources);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.forms.size()) {
            stack.pop_back();
            continue;
        }
        const ResourcesHandle inner = top.forms[top.next++];
        if (stack.size() > ResourceFonts::kMaxFormDepth) {
            static constexpr const char* fn = "Corvane::Varn::DAL::CollectResourceFonts";
            DocFontProblem(fonts, Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), fn, __LINE__,
                                               Bast::ToWStr(std::uint64_t(stack.size()))));
            continue;
        }
        enter(inner);
    }
}

void Document::GetDocumentFonts(std::vector<std::shared_ptr<Font>>& out, Bast::Errors* problems) const
{
    out.clear();
    ResourceFonts found;
    found.problems = problems;
    for (const auto& page : core->GetPages()) {
        if (!page) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::Document::GetDocumentFonts");
        try {
            CollectResourceFonts(PageGetResourcesADP(page), found);
        } catch (const Bast::Errors& e) {
            DocFontProblem(found, e);
        }
    }
    const auto& catalog = core->GetCatalog();
    try {
        if (const auto& registry = catalog->corvStdFonts)
            for (std::size_t slot = 0; slot < ADP::kStandardFontSlots; ++slot) found.Add(registry->Slot(slot));
    } catch (const Bast::Errors& e) {
        DocFontProblem(found, e);
    }
    try {
        if (const auto& registry = catalog->corvSysFonts)
            for (const ADP::SysFontEntry& entry : registry->entries) found.Add(entry.Font);
    } catch (const Bast::Errors& e) {
        DocFontProblem(found, e);
    }
    out.reserve(found.fonts.size());
    for (const FontHandle& font : found.fonts) out.push_back(std::make_shared<Font>(core, font));
}

// ---------------------------------------------------------------- adding fonts

SwapablePtr<ADP::Dictionary_Font> Core::AddStdFontResADP(int id)
{
    if (id < 0 || id >= static_cast<int>(ADP::kStandardFontSlots))
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::AddStdFontResADP");
    return ADP::UseStandardFont(store, catalog, static_cast<std::size_t>(id));
}

void Document::GetSystemFonts(std::vector<SystemFont>& out) const
{
    out.clear();
    const auto& records = core->GetFonts().Collector().Records();
    out.reserve(records.size());
    for (const Helpers::InstalledFont& r : records) out.push_back(SystemFont{r.name, r.filePath});
}

std::shared_ptr<Font> Document::AddSystemFont(const std::wstring& path, bool embed)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Document::AddSystemFont";
    // Only the installed list's files are opened, never a path because a
    // document's registry names it.
    const Helpers::InstalledFont* installed = nullptr;
    for (const Helpers::InstalledFont& r : core->GetFonts().Collector().Records()) {
        if (r.filePath == path) {
            installed = &r;
            break;
        }
    }
    if (!installed) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, path);

    // A registered font is reused only when it is the font the file makes.
    FontHandle reused;
    if (const auto& registry = core->GetCatalog()->corvSysFonts) {
        std::vector<FontHandle> candidates;
        try {
            for (const ADP::SysFontEntry& entry : registry->entries)
                if (entry.FilePath == path && entry.Embedded == embed && entry.Font && entry.Font.IsIndirect())
                    candidates.push_back(entry.Font);
        } catch (const Bast::Errors&) {
            candidates.clear();  // an unreadable registry offers nothing
        }
        if (!candidates.empty()) {
            const Detail::SystemFontProgram program(path);
            const ADP::FontExpectation expected = program.Expectation(embed);
            for (const FontHandle& font : candidates) {
                try {
                    if (ADP::FontMatches(*font, expected)) {
                        reused = font;
                        break;
                    }
                } catch (const Bast::Errors&) {
                    // A font that cannot be loaded is not reused.
                }
            }
        }
    }
    if (!reused) reused = core->AddSysFontResADP(installed->name, path, embed);
    return std::make_shared<Font>(core, reused);
}

}  // namespace Corvane::Varn::DAL
