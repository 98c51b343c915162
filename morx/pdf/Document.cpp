#include "morx/pdf/Document.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/Progress.h"
#include "morx/Search.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/Page.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/DocInfo.h"
#include "varn/adp/FormField.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/Fonts.h"

namespace Corvane::Morx::PDF {

std::uint8_t ColorByte(double value) noexcept
{
    if (!(value > 0.0)) return 0;  // also NaN
    if (value >= 1.0) return 255;
    return static_cast<std::uint8_t>(value * 255.0);
}

Document::Document(const Options& options, std::shared_ptr<Varn::DAL::Document> doc, ProgressMonitor* monitor)
    : Morx::Document(options), document(std::move(doc))
{
    if (!document) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Document::Document");
    // Pages are read under the document's lock and analysed apart from it.
    SetSearchThreads(SearchThreadsOfMachine());
    core = document->GetCore();
    auto lock = LockPDF();
    // The core's page list: the page tree walked once, cycles and kids that
    // cannot be loaded skipped and counted there, so one bad kid loses only
    // itself and the pages are numbered as everywhere else.
    const Varn::DAL::PageList& list = core->GetPages();
    ProgressReporter reporter(monitor, list.size(), 5);
    pages.resize(list.size());
    // Plain pages are sized from their entries alone, now, and made on their first request (MakePage); the
    // rest are made now through the typed model, whose reads may raise, as they always did here.
    std::vector<std::optional<Varn::DAL::PagePlainSizes>> plain = Varn::DAL::ReadPlainPageSizes(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!plain[i])
            pages[i] = std::make_shared<Page>(core, list[i], Page::BoxHandle(), Page::BoxHandle(),
                                              Page::RotateHandle(), this, static_cast<int>(i + 1));
        reporter.SetProgress(i + 1);
    }
    unmadePages = list;
    unmadeSizes = std::move(plain);
}

Document::~Document()
{
    // Pages hold typed handles: release them under the lock.
    auto lock = LockPDF();
    keptFonts.clear();
    pages.clear(), unmadePages.clear();
    core.reset();
}

std::shared_ptr<Font> Document::FontOfDictionary(const Options& options,
                                                 const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font>& dict)
{
    auto lock = LockPDF();
    std::shared_ptr<Varn::DAL::Helpers::BasicFont> helper = core->GetFonts().CacheFont(dict);
    ++fontUses;
    auto same = keptFonts.end();
    for (auto it = keptFonts.begin(); it != keptFonts.end(); ++it)
        if (it->dictionary.GetRep() == dict.GetRep()) {
            same = it;
            break;
        }
    // A font made under other text cleaning switches holds other texts.
    if (same != keptFonts.end() && same->font->GetLibraryFont() == helper &&
        same->font->GetTextSettings() == GlyphTextSettingsOf(options)) {
        same->lastUse = fontUses;
        return same->font;
    }
    auto made = std::make_shared<Font>(options, core, dict, std::move(helper));
    // A font whose helper was made again replaces its entry; a new one
    // takes the place of the one used longest ago when the list is full.
    if (same == keptFonts.end() && keptFonts.size() >= kKeptFonts)
        same = std::min_element(keptFonts.begin(), keptFonts.end(),
                                [](const KeptFont& a, const KeptFont& b) { return a.lastUse < b.lastUse; });
    if (same != keptFonts.end()) *same = KeptFont{dict, made, fontUses};
    else keptFonts.push_back(KeptFont{dict, made, fontUses});
    return made;
}

template <class Read>
auto Document::ReadInfo(Read read) const
{
    auto lock = LockPDF();
    const auto& info = core->GetInfo();
    return read(info ? &*info : nullptr);
}

std::wstring Document::GetTitle() const
{
    return ReadInfo([](const Varn::ADP::Dictionary_DocumentInformation* i) { return i ? i->title : std::wstring(); });
}
std::wstring Document::GetAuthor() const
{
    return ReadInfo([](const Varn::ADP::Dictionary_DocumentInformation* i) { return i ? i->author : std::wstring(); });
}
std::wstring Document::GetSubject() const
{
    return ReadInfo([](const Varn::ADP::Dictionary_DocumentInformation* i) { return i ? i->subject : std::wstring(); });
}
std::wstring Document::GetKeywords() const
{
    return ReadInfo([](const Varn::ADP::Dictionary_DocumentInformation* i) { return i ? i->keywords : std::wstring(); });
}
std::wstring Document::GetCreator() const
{
    return ReadInfo([](const Varn::ADP::Dictionary_DocumentInformation* i) { return i ? i->creator : std::wstring(); });
}
std::wstring Document::GetProducer() const
{
    return ReadInfo([](const Varn::ADP::Dictionary_DocumentInformation* i) { return i ? i->producer : std::wstring(); });
}

namespace {

bool FillDate(const std::string* text, DocumentDate& date)
{
    date = DocumentDate();
    date.year = 0;
    date.month = date.day = 0;
    Varn::ADP::Date parsed;
    if (text == nullptr || !Varn::ADP::Dictionary_DocumentInformation::ParseDate(*text, parsed)) return false;
    date.present = true;
    date.year = parsed.year;
    date.month = parsed.month;
    date.day = parsed.day;
    date.hour = parsed.hour;
    date.minute = parsed.minute;
    date.second = parsed.second;
    date.utOffsetHours = static_cast<std::uint8_t>(parsed.utOffsetHours);
    date.utOffsetMinutes = static_cast<std::uint8_t>(parsed.utOffsetMinutes);
    return true;
}

}  // namespace

bool Document::GetCreationDate(DocumentDate& date) const
{
    return ReadInfo([&](const Varn::ADP::Dictionary_DocumentInformation* i) { return FillDate(i ? &i->creationDate : nullptr, date); });
}

bool Document::GetModificationDate(DocumentDate& date) const
{
    return ReadInfo([&](const Varn::ADP::Dictionary_DocumentInformation* i) { return FillDate(i ? &i->modDate : nullptr, date); });
}

std::shared_ptr<Page> Document::GetPDFPage(std::uint32_t number) const
{
    return std::dynamic_pointer_cast<Page>(GetPage(number));
}

Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource> Document::GetAcroFormResources() const
{
    const auto& catalog = core->GetCatalog();
    if (!catalog || !catalog->acroForm)
        CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Document::GetAcroFormResources");
    return catalog->acroForm->defaultResources;
}

int Document::GetColorSpaceVarn(int format)
{
    if (format < 0 || format > 4)
        CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Document::GetColorSpaceVarn", Bast::ToWStr(format));
    return format + 1;
}

std::uint32_t Document::ColorValuesToColor(int format, const std::vector<double>& values)
{
    if (format < 0 || format > 4)
        CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::Document::ColorValuesToColor", Bast::ToWStr(format));
    auto at = [&](std::size_t i) { return i < values.size() ? ColorByte(values[i]) : std::uint8_t(0); };
    const std::uint32_t r = at(0), g = format <= 1 ? r : at(1), b = format <= 1 ? r : at(2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::shared_ptr<Morx::Page> Document::MakePage(std::uint32_t number) const
{
    // The page's handle is copied under the PDF document's lock, as every
    // handle is; the slot is filled under the page list's own lock after it.
    auto lock = LockPDF();
    const std::lock_guard<std::mutex> guard(pagesMutex);
    std::shared_ptr<Morx::Page>& slot = pages[number - 1];
    if (!slot)
        slot = std::make_shared<Page>(core, unmadePages[number - 1], *unmadeSizes[number - 1],
                                      const_cast<Document*>(this), static_cast<int>(number));
    return slot;
}

}  // namespace Corvane::Morx::PDF
