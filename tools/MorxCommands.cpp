// The conversion library's commands: the installed-font catalogue with its
// slots and matches, the content summary of a document's pages, and the PDF
// input as the conversion sees it: page boxes and sizes, fonts, image
// bitmaps and page renderings.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "morx/FontEnum.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/pdf/ContentAnalyzer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Image.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Image.h"
#include "varn/dal/helpers/Colors.h"
#include "varn/dal/helpers/Resources.h"
#include <cmath>
#include <cstring>
#include "morx/pdf/Page.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/ErrorText.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/adp/Font.h"
#include "varn/adp/Form.h"
#include "varn/adp/Resource.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Font.h"
#include <set>

namespace {

using Corvane::Bast::Errors;
using Corvane::Bast::U16ToU8;
namespace Morx = Corvane::Morx;

// The conversion library started for a command's lifetime.
class MorxSession {
public:
    MorxSession()
    {
        // If starting fails, the constructor throws and the destructor does not run, so
        // UnInitialize is called only after an Initialize that succeeded.
        if (Errors e = Morx::Initialize({}, std::wstring(), nullptr); !e.empty()) throw e;
    }
    ~MorxSession() { Morx::UnInitialize(); }
    // A copy would call UnInitialize a second time for one Initialize, so copying is ruled out.
    MorxSession(const MorxSession&) = delete;
    MorxSession& operator=(const MorxSession&) = delete;
};

bool ParseNumber(const std::string& text, std::uint64_t& out)
{
    // At most nine digits are taken, so the largest value is 999999999. That keeps stoull from
    // throwing and lets callers narrow the result to 32 bits without loss. Signs, blanks and empty
    // text are refused, and out is then left as it was.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoull(text);
    return true;
}

// Declared early because the font command hands over to it, while its definition needs the
// document and handle types introduced further down.
int MorxPageFonts(const std::string& file, const std::optional<std::string>& password);

// morx-fonts [--match NAME [--flags N]] | morx-fonts FILE
int MorxFontsCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    // A single argument that is not an option selects the per-document listing; no argument at all
    // falls through to the catalogue.
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return MorxPageFonts(args[0], password);
    std::optional<std::string> match;
    std::uint64_t flags = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--match" && i + 1 < args.size()) match = args[++i];
        else if (args[i] == "--flags" && i + 1 < args.size() && match && ParseNumber(args[i + 1], flags)) ++i;
        else return Tavro::Tool::Usage();
    }
    MorxSession session;
    // Taken after the library has started and declared after the session, so the lock is released
    // before the library shuts down.
    std::lock_guard<std::mutex> lock(Morx::FontEnum_Lock());
    const auto catalogue = Morx::FontEnum_Catalogue();
    if (!match) {
        for (const auto& r : catalogue->Records())
            std::cout << U16ToU8(r->fullName) << " | " << U16ToU8(r->faceName) << " | " << r->weight << " | "
                      << (r->italic ? 1 : 0) << " | " << r->format << " | " << U16ToU8(r->file) << "#"
                      << r->faceIndex << "\n";
        for (int key = 0; key < Morx::FontCatalogue::slotCount; ++key) {
            int k = key;
            // The call gets its own copy of the slot number, so that neither the loop nor the
            // number printed depends on what it does with that argument.
            std::wstring full, face;
            Morx::GetCommonFontData(k, full, face);
            std::cout << "slot " << key << ": " << U16ToU8(Morx::FontCatalogue::SlotName(key)) << " -> "
                      << U16ToU8(full) << "\n";
        }
        return 0;
    }
    const std::wstring name = Corvane::Bast::U8ToU16(*match);
    std::wstring full, face;
    // The name alone is tried first; the flags matter only when it finds nothing. The output
    // starts with by-name or by-flags to show which way was taken.
    if (Morx::FontEnum_MatchByName(name, full, face)) {
        std::cout << "by-name " << U16ToU8(full) << " | " << U16ToU8(face) << "\n";
    } else {
        Morx::FontTraits traits;
        traits.name = name;
        // The bits are those of a PDF font descriptor's Flags, given in decimal: 66 is 0x42, which
        // sets serif (2) and italic (0x40) and leaves fixed pitch and script off.
        traits.fixedPitch = (flags & 1) != 0;
        traits.serif = (flags & 2) != 0;
        traits.script = (flags & 8) != 0;
        traits.italic = (flags & 0x40) != 0;
        catalogue->GetBestMatch(traits, false, full, face);
        std::cout << "by-flags " << U16ToU8(full) << " | " << U16ToU8(face) << "\n";
    }
    // The Unicode match is made in either case and from fresh traits that hold just the name, so
    // the flags given have no influence on it. It overwrites full, which has already been printed.
    Morx::FontTraits unicode;
    unicode.name = name;
    catalogue->GetBestMatch(unicode, true, full, face);
    std::cout << "unicode " << U16ToU8(full) << "\n";
    return 0;
}

// content-info FILE [--pages A-B] [--invisible-text]
int ContentInfoCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::optional<std::string> file;
    // A last page of 0 stands for no upper limit given and is replaced by the page count once the
    // document is open.
    std::uint64_t first = 1, last = 0;
    bool invisible = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--invisible-text") {
            invisible = true;
        } else if (args[i] == "--pages" && i + 1 < args.size()) {
            unsigned long long from = 0, to = 0;
            if (!Tavro::Tool::ParsePagesArgument(args[++i], from, to)) return Tavro::Tool::Usage();
            first = from;
            last = to;
        } else if (!file && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return Tavro::Tool::Usage();
        }
    }
    if (!file) return Tavro::Tool::Usage();
    // Started before the document session is opened, so it is also destroyed after it.
    MorxSession morx;
    Tavro::Tool::DalSession session(*file, password);
    Morx::Options options;
    options.ConvertInvisibleText = invisible;
    const std::uint32_t count = session.Doc().GetPageCount();
    if (last == 0) {
        last = count;
    } else {
        unsigned long long from = first, to = last;
        // A range that ClampPageRange refuses for this page count ends the command with status 1
        // before any page line is printed.
        if (!Tavro::Tool::ClampPageRange(from, to, count)) return 1;
        last = to;
    }
    int status = 0;
    // The counter is wider than the 32-bit page count, so the step past the last page cannot wrap
    // to 0. A document without pages runs no round and returns 0.
    for (std::uint64_t n = first; n <= last; ++n) {
        try {
            const auto page = session.Doc().GetPage(static_cast<std::uint32_t>(n));
            // A new analyzer for each page keeps its warnings apart, so those printed below belong
            // to page n alone.
            Morx::PDF::BasicContentAnalyzer analyzer(session.Doc().GetCore(), options);
            const Morx::ContentInfo info = analyzer.AnalyzePage(
                page->GetHandle(), Morx::PDF::BasicContentAnalyzer::PageHasWidgets(page->GetHandle()));
            Tavro::Tool::PrintProblems("warning: page " + std::to_string(n), analyzer.Warnings());
            std::cout << "page " << n << ": valid" << (info.HasText() ? " text" : "")
                      << (info.HasBitmap() ? " bitmap" : "") << (info.HasVG() ? " vg" : "")
                      << (info.HasVGPattern() ? " pattern" : "") << (info.HasForm() ? " form" : "") << "\n";
        } catch (const Errors& e) {
            // A page that fails gets its own error line and sets the exit status, and the pages
            // after it are still analysed.
            std::cout << "page " << n << ": error " << e.LastCode() << "\n";
            Tavro::Tool::PrintErrors(e);
            status = 1;
        }
    }
    return status;
}

// A PDF opened as a conversion document (the session outlives it).
struct MorxPdf {
    MorxPdf(const std::string& file, const std::optional<std::string>& password, const Morx::Options& options = {})
        : session(file, password), doc(std::make_shared<Morx::PDF::Document>(options, session.Shared(), nullptr))
    {
    }
    ~MorxPdf()
    {
        // The document is released here, under the session's lock, instead of being left to member
        // destruction, which would run after this lock is gone. A command that takes the lock
        // itself must declare it after its MorxPdf, so that it is released before this destructor
        // asks for it.
        auto lock = session.Doc().Lock();
        doc.reset();
    }
    // The order of these members is a rule: they are built from top to bottom and destroyed in
    // reverse, so the library starts before the session and stops after it, and doc is built from
    // a session that already exists.
    MorxSession morx;
    Tavro::Tool::DalSession session;
    std::shared_ptr<Morx::PDF::Document> doc;
};

std::string Num(double v)
{
    char text[64];
    // Negative zero compares equal to 0 and is replaced, so it prints as 0 and not -0. Ten
    // significant digits without trailing zeros give 612 for 612.0 and 595.276 for 595.276.
    std::snprintf(text, sizeof text, "%.10g", v == 0 ? 0.0 : v);
    return text;
}

// morx-pages FILE
int MorxPagesCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return Tavro::Tool::Usage();
    MorxPdf pdf(args[0], password);
    // Page numbers start at 1, so the count itself is the last valid one. Errors are not caught
    // here: a page that throws ends the listing.
    for (std::uint32_t n = 1; n <= pdf.doc->GetPageCount(); ++n) {
        const auto page = pdf.doc->GetPDFPage(n);
        const auto& box = page->GetBox();
        const auto size = page->GetSize();
        std::cout << "page " << n << ": box " << Num(box.x0) << " " << Num(box.y0) << " " << Num(box.x1) << " "
                  << Num(box.y1) << " rotate " << page->GetRotation().Get() << " size " << Num(size.width) << " "
                  << Num(size.height) << "\n";
    }
    return 0;
}

using FontHandle = Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Dictionary_Font>;
using ResourcesHandle = Corvane::Varn::ADP::Memory::SwapablePtr<Corvane::Varn::ADP::Dictionary_Resource>;

// The fonts of resources and of the forms they hold, each once, in
// resource-name order; forms are followed at most 32 deep.
void CollectFonts(const ResourcesHandle& resources, std::set<const void*>& seen, std::vector<FontHandle>& out,
                  int depth)
{
    // One set serves resources, fonts and forms alike, since each is known by the address of its
    // dictionary. A form that uses the resources of its own page therefore stops here at once
    // instead of looping. Null resources, as in a form that has none, also end here.
    if (!resources || depth > 32 || !seen.insert(resources.GetRep()).second) return;
    const auto& r = *resources;
    if (r.font)
        for (const auto& [name, font] : r.font->entries)
            if (font && seen.insert(font.GetRep()).second) out.push_back(font);
    // Forms are in entries3 of the XObject resources; the images, which morx-image looks up, are
    // in entries1. A form's fonts follow all the fonts of the resources that hold it.
    if (r.xObject)
        for (const auto& [name, form] : r.xObject->entries3)
            if (form && seen.insert(form.GetRep()).second) CollectFonts(form->resources, seen, out, depth + 1);
}

int MorxPageFonts(const std::string& file, const std::optional<std::string>& password)
{
    MorxPdf pdf(file, password);
    // Declared after pdf, so it is released before the destructor of pdf takes the same lock to
    // drop the document.
    auto lock = pdf.session.Doc().Lock();
    const auto core = pdf.doc->GetCore();
    // Every page's fonts are gathered before the first one is looked up, so
    // that reading the pages overlaps the font catalogue's load; a page's
    // errors are still reported just before its lines.
    struct PageFonts {
        std::vector<FontHandle> fonts;
        std::optional<Errors> errors;
    };
    std::vector<PageFonts> pages(pdf.doc->GetPageCount());
    for (std::uint32_t n = 1; n <= pages.size(); ++n) {
        // The set starts empty for each page, so a font shared by two pages is listed under both
        // and only repeats within one page are dropped.
        std::set<const void*> seen;
        try {
            CollectFonts(pdf.doc->GetPDFPage(n)->GetResourcesADP(), seen, pages[n - 1].fonts, 0);
        } catch (const Errors& e) {
            // The fonts found before the error are already in the page's list, because
            // CollectFonts appends to it directly; they are still printed after the error.
            pages[n - 1].errors = e;
        }
    }
    Morx::FontTrackers registry;
    // What a font dictionary's line says after its page number: the same on
    // every page that uses it (the handles above keep each dictionary, and
    // so its key, alive), so a font that many pages share is matched and
    // measured once. A font that fails is tried again on each page.
    std::map<const void*, std::string> listed;
    int status = 0;
    for (std::uint32_t n = 1; n <= pages.size(); ++n) {
        if (pages[n - 1].errors) {
            Tavro::Tool::PrintErrors(*pages[n - 1].errors);
            status = 1;
        }
        for (const FontHandle& handle : pages[n - 1].fonts) {
            if (const auto known = listed.find(handle.GetRep()); known != listed.end()) {
                std::cout << "page " << n << known->second;
                continue;
            }
            try {
                auto font = std::make_shared<Morx::PDF::Font>(pdf.doc->GetOptions(), core, handle,
                                                              core->GetFonts().CacheFont(handle));
                // Add returns the key under which Get finds the tracker. One registry serves the
                // whole run, so all the fonts measured go through it.
                const auto tracker = registry.Get(registry.Add(0, false, font, 12));
                double advance = 0;
                // The advances of the five letters are summed one by one, so the figure is the
                // plain sum of the single widths.
                for (const char16_t c : std::u16string(u"Hello")) advance += tracker->GetCharAdvance(0, c);
                char text[32];
                std::snprintf(text, sizeof text, "%.4f", advance);
                // The text leaves out the page number and begins with a blank, so the stored copy
                // can follow "page N" for any N.
                const std::string line = " " + U16ToU8(font->name) + " -> " + U16ToU8(font->matchedFullName) +
                                         (font->simulatedBold ? " simulated-bold" : "") + " unicode " +
                                         U16ToU8(font->unicodeFullName) + " advance(\"Hello\") " + text + "\n";
                // The line is stored only after everything that can fail for this font has
                // succeeded; emplace returns the stored entry, which is what gets printed.
                std::cout << "page " << n << listed.emplace(handle.GetRep(), line).first->second;
            } catch (const Errors& e) {
                std::cout << "page " << n << " error " << e.LastCode() << "\n";
                Tavro::Tool::PrintErrors(e);
                status = 1;
            }
        }
    }
    return status;
}

bool WritePng(const std::string& path, std::uint32_t width, std::uint32_t height, bool gray,
              const std::vector<std::uint8_t>& pixels)
{
    std::string error;
    // The call is qualified because the bare name would find this wrapper itself. The pixels must
    // hold one byte each for gray and three for colour, so the gray flag has to match the format
    // in which the caller produced them.
    if (Tavro::Tool::WritePng(path, width, height, gray ? 1 : 3, pixels.data(), error)) return true;
    std::cerr << "tavro-tool: " << path << ": " << error << "\n";
    return false;
}

using Tavro::Tool::ParseReal;

void PrintWarnings(const Errors& warnings) { Tavro::Tool::PrintProblems("warning", warnings); }

// morx-image FILE PAGE NAME [--region L T W H] -o OUT.png
int MorxImageCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::vector<std::string> words;
    std::string out;
    // The default is the whole image: left 0, top 0, width 1, height 1. A region of 0.5 0 0.5 1
    // would take the right half.
    double region[4] = {0, 0, 1, 1};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--region" && i + 4 < args.size()) {
            // The four values are taken here, before the test for a leading minus sign, so a
            // negative number is read as a value and not mistaken for an option.
            for (double& v : region)
                if (!ParseReal(args[++i], v)) return Tavro::Tool::Usage();
        } else if (!args[i].empty() && args[i][0] != '-') {
            words.push_back(args[i]);
        } else {
            return Tavro::Tool::Usage();
        }
    }
    std::uint64_t pageNo = 0;
    if (words.size() != 3 || out.empty() || !ParseNumber(words[1], pageNo) || pageNo == 0) return Tavro::Tool::Usage();
    MorxPdf pdf(words[0], password);
    auto lock = pdf.session.Doc().Lock();
    // Checked before the page is asked for, so that a number past the end gives the page-missing
    // error. Page 0 was already refused with the usage.
    if (pageNo > pdf.doc->GetPageCount()) {
        Tavro::Tool::PrintErrors(Corvane::Varn::PageMissing("tavro-tool", pageNo, pdf.doc->GetPageCount()));
        return 1;
    }
    const auto resources = pdf.doc->GetPDFPage(std::uint32_t(pageNo))->GetResourcesADP();
    Morx::PDF::Image::ImageHandle handle;
    // Only the images in the page's own resources are searched, by exact name. The name of a form,
    // or of an image used only inside a form, ends in the message below.
    if (resources && resources->xObject)
        if (const auto it = resources->xObject->entries1.find(words[2]); it != resources->xObject->entries1.end())
            handle = it->second;
    if (!handle) {
        std::cerr << "tavro-tool: page " << pageNo << " has no image " << words[2] << "\n";
        return 1;
    }
    Morx::PDF::Image image(pdf.doc->GetCore(), handle);
    // Gray stays gray, as pdfimages writes it; everything else is RGB.
    bool gray = handle->imageMask;
    if (!gray && handle->colorSpace) {
        const auto family = handle->colorSpace->family;
        // An indexed image has one component per pixel, but its palette may hold colours, so it is
        // written as RGB. The other one-component spaces stay gray.
        gray = family != Corvane::Varn::ADP::ColorSpaceParams::Indexed &&
               Corvane::Varn::DAL::GetCompNum(handle->colorSpace) == 1;
    }
    // The last argument must agree with gray: 0 asks for the one-byte pixels that WritePng expects
    // for gray, 2 for the three-byte ones.
    const auto bitmap = image.ProduceImage(0x000000, region, false, 0, gray ? 0 : 2);
    // Printed before the bitmap is tested, so the warnings are shown even when no bitmap came
    // back.
    PrintWarnings(image.Warnings());
    if (!bitmap) {
        std::cerr << "tavro-tool: the region is empty\n";
        return 1;
    }
    if (!WritePng(out, bitmap->Width(), bitmap->Height(), gray, bitmap->Pixels())) return 1;
    std::cout << bitmap->Width() << "x" << bitmap->Height() << (gray ? " gray" : " rgb") << "\n";
    return 0;
}

// morx-render FILE -p N [--area X0 Y0 X1 Y1] [--scale S] [--format 0-4] -o OUT.png
int MorxRenderCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, out;
    std::uint64_t pageNo = 0, format = 2;
    double scale = 1;
    std::optional<Corvane::Bast::Rect<Morx::Space>> area;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool value = i + 1 < args.size();
        if (args[i] == "-o" && value) {
            out = args[++i];
        } else if (args[i] == "-p" && value) {
            if (!ParseNumber(args[++i], pageNo) || pageNo == 0) return Tavro::Tool::Usage();
        } else if (args[i] == "--scale" && value) {
            // Written as a negated comparison so that a NaN is refused too, along with zero and
            // negative scales; scale <= 0 would let it pass.
            if (!ParseReal(args[++i], scale) || !(scale > 0)) return Tavro::Tool::Usage();
        } else if (args[i] == "--format" && value) {
            if (!ParseNumber(args[++i], format) || format > 4) return Tavro::Tool::Usage();
        } else if (args[i] == "--area" && i + 4 < args.size()) {
            // As with the image region, the corners are read here and may be negative. The area
            // test needs four more arguments, so a shorter list falls through to the usage.
            double v[4];
            for (double& x : v)
                if (!ParseReal(args[++i], x)) return Tavro::Tool::Usage();
            area = Corvane::Bast::Rect<Morx::Space>(v[0], v[1], v[2], v[3]);
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return Tavro::Tool::Usage();
        }
    }
    if (file.empty() || out.empty() || pageNo == 0) return Tavro::Tool::Usage();
    MorxPdf pdf(file, password);
    if (pageNo > pdf.doc->GetPageCount()) {
        Tavro::Tool::PrintErrors(Corvane::Varn::PageMissing("tavro-tool", pageNo, pdf.doc->GetPageCount()));
        return 1;
    }
    const auto page = pdf.doc->GetPDFPage(std::uint32_t(pageNo));
    std::uint32_t width = 0, height = 0, row = 0;
    // Render also sets width, height and row, which is the length of a pixel row in bytes; they
    // are valid only after this call.
    const auto pixels =
        page->Render(area ? *area : page->GetPageRect(), scale, int(format), width, height, row, nullptr);
    // Formats 0 and 1 are written with one component, 2 to 4 with three. The default of 2
    // therefore gives a colour image.
    const bool gray = format <= 1;
    // The product is formed in size_t, since 32 bits could overflow: a row of 60000 bytes times
    // 80000 rows is 4.8 billion, above the limit of about 4.29 billion.
    std::vector<std::uint8_t> bytes(pixels.get(), pixels.get() + std::size_t(row) * height);
    if (!WritePng(out, width, height, gray, bytes)) return 1;
    std::cout << "page " << pageNo << ": " << width << "x" << height << (gray ? " gray" : " rgb") << "\n";
    return 0;
}

Tavro::Tool::CommandRegistration morxRenderReg(
    "morx-render", &MorxRenderCommand,
    "  morx-render FILE -p N [--area X0 Y0 X1 Y1] [--scale S] [--format 0-4] -o OUT.png  an area of the page\n"
    "                               (conversion space, the whole page by default) at S pixels per unit\n");
Tavro::Tool::CommandRegistration morxImageReg(
    "morx-image", &MorxImageCommand,
    "  morx-image FILE PAGE NAME [--region L T W H] -o OUT.png  the bitmap of the page's image NAME (region\n"
    "                               as fractions of the image) as the conversion delivers it\n");
Tavro::Tool::CommandRegistration morxPagesReg(
    "morx-pages", &MorxPagesCommand,
    "  morx-pages FILE              the conversion pages: page N: box X0 Y0 X1 Y1 rotate R size W H\n");
// One command with two forms: the first, with a single file name, is handled by MorxPageFonts, the
// others by MorxFontsCommand itself.
Tavro::Tool::CommandRegistration morxFontsReg(
    "morx-fonts", &MorxFontsCommand,
    "  morx-fonts FILE              per page and font: page N NAME -> FULL [simulated-bold] unicode FULL\n"
    "                               advance(\"Hello\") A (em, in the installed font)\n"
    "  morx-fonts [--match NAME [--flags N]]  the conversion font catalogue (FULL | FAMILY | WEIGHT | ITALIC |\n"
    "                               FORMAT | FILE#INDEX) and its slots, or the installed font chosen for NAME\n");
// The word valid is printed for a page that was analysed without an error, even if it holds
// nothing; a page that fails shows error and a code in its place.
Tavro::Tool::CommandRegistration contentInfoReg(
    "content-info", &ContentInfoCommand,
    "  content-info FILE [--pages A-B] [--invisible-text]  what each page holds: valid [text] [bitmap] [vg]\n"
    "                               [pattern] [form]\n");

}  // namespace
