// tavro-tool commands over the document's fonts and images: the fonts the
// document access layer lists (fonts FILE --document), and adding a
// standard or installed font or an image, shown on a page and saved under a
// new name.
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Content.h"
#include "varn/dal/Font.h"
#include "varn/dal/Image.h"

namespace Tavro::Tool {
// fonts FILE --document (tavro-tool.cpp dispatches the fonts command).
int DocumentFonts(const std::string& file, const std::optional<std::string>& password);
}  // namespace Tavro::Tool

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;
namespace Bast = Corvane::Bast;
namespace Varn = Corvane::Varn;
namespace C = Corvane::Varn::ADP::Content;
using Tavro::Tool::DalSession;
using Tavro::Tool::Usage;

// Adds a font or an image to a document, draws it on a page and saves the result, and also lists a
// document's fonts. Both add commands check their arguments before opening the session, then lock
// the document, look up the page, take a snapshot and add the object. DocFontShowOnPage chooses
// the resource name and passes it to two callbacks, one that enters the object in the resources
// and one that builds the operators using it. The result line is printed after DocFontSave, so it
// appears only when the save did not throw.
std::string DocFontObjId(const ADP::Memory::SwapablePtrBase& h)
{
    // A direct or empty handle has no object number; two dashes keep the output at two columns.
    if (!h || !h.IsIndirect()) return "- -";
    const auto id = h.GetObjID();
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// A whole number from min to max written as the whole of text.
bool DocFontNumber(const std::string& text, long long min, long long max, long long& out)
{
    // Twelve characters are enough for the largest limit in use, 4294967295, and too few to
    // overflow stoll.
    if (text.empty() || text.size() > 12) return false;
    std::size_t used = 0;
    try {
        // stoll stops at the first character it cannot use, so "12x" gives 12 with used at 2, and
        // the length check below refuses it. out is written even when the range check then fails,
        // so callers must not use it after false.
        out = std::stoll(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size() && out >= min && out <= max;
}

// Puts a resource on the page under a new name (the page gets a resource
// dictionary of its own, so shared or inherited ones stay as they are) and
// appends what draw gives for that name, the page's own content first
// closed in q ... Q.
void DocFontShowOnPage(DAL::Document& doc, std::uint32_t pageNumber, std::string prefix,
                       const std::function<void(ADP::Dictionary_Resource&, const std::string&)>& add,
                       const std::function<std::vector<C::Operator::Ptr>(const std::string&)>& draw)
{
    const auto page = doc.GetPage(pageNumber);
    const auto& handle = page->GetHandle();
    const auto content = doc.GetCore()->GetContent(handle);
    const auto current = content->GetResources();
    ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> own;
    // The copy is what add changes below; the page is pointed at it only once the new entry is in
    // place.
    if (current) own = DAL::CopyResources(current);
    else own.New();
    // prefix goes in as the stem, "F" or "Im", and serves from here on as the resource name, so
    // the dictionary entry and the operators that refer to it agree.
    DAL::Content::GenerateUniqueName(own, prefix);
    add(*own, prefix);
    std::vector<C::Operator::Ptr> ops = draw(prefix);
    handle.SetModified();
    handle->resources = own;
    // Content a b becomes q a b Q followed by the new operators. The pair restores the graphics
    // state, so a matrix or colour the page's own content leaves set does not affect what is
    // added.
    content->InsertOperator(content->Begin(), std::make_unique<C::Operator_q>());
    content->InsertOperator(content->End(), std::make_unique<C::Operator_Q>());
    // End() is asked for again for each operator, so they land after the closing Q in the order
    // draw returned them.
    for (auto& op : ops) content->InsertOperator(content->End(), std::move(op));
}

void DocFontSave(DAL::Document& doc, const std::string& out)
{
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(doc.GetCore()->GetStore().GetSaveWarnings());
}

// add-font FILE OUT (--std ID | --system PATH [--embed]) [--page N] [--text TEXT]
int AddFontCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, out, system, text = "Tavro";
    // Page 0 means that the object is added but not drawn. The value of standard does not show
    // whether --std was given, since -1 is also accepted as input; byStandard records that.
    long long standard = -1, pageNumber = 1;
    bool embed = false, byStandard = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--std" && hasValue) {
            // Any integer: the library refuses what is no identifier.
            if (!DocFontNumber(args[++i], -1000000, 1000000, standard)) return Usage();
            byStandard = true;
        } else if (a == "--system" && hasValue) {
            system = args[++i];
        } else if (a == "--embed") {
            embed = true;
        } else if (a == "--page" && hasValue) {
            if (!DocFontNumber(args[++i], 0, 1000000000, pageNumber)) return Usage();
        } else if (a == "--text" && hasValue) {
            text = args[++i];
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    // The equality holds when both --std and --system are given (true == true) or neither is
    // (false == false), so exactly one source gets through. --embed goes with --system only.
    if (file.empty() || out.empty() || byStandard == !system.empty() || (byStandard && embed)) return Usage();
    // The text is shown through WinAnsiEncoding: printable ASCII only.
    for (const char c : text)
        if (c < 32 || c > 126) return Usage();

    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    // The page is fetched and dropped just to let a bad number fail before the font is added. A
    // document without pages skips this and the drawing, but still receives the font.
    if (pageNumber > 0 && doc.GetPageCount() > 0) doc.GetPage(static_cast<std::uint32_t>(pageNumber));  // checked first
    doc.TakeSnapshot();
    DAL::FontHandle font;
    if (byStandard) {
        font = core->AddStdFontResADP(static_cast<int>(standard));
    } else {
        // Installed fonts are listed by absolute path.
        const std::wstring path = Bast::U8ToU16(std::filesystem::absolute(system).lexically_normal().string());
        font = doc.AddSystemFont(path, embed)->GetFont();
    }
    // An empty --text adds the font without drawing.
    if (pageNumber > 0 && doc.GetPageCount() > 0 && !text.empty()) {
        DocFontShowOnPage(
            doc, static_cast<std::uint32_t>(pageNumber), "F",
            [&](ADP::Dictionary_Resource& r, const std::string& name) {
                // The page's resources may have no font dictionary yet, so one is made before the
                // entry is set.
                if (!r.font) r.font.New();
                r.font->entries[name] = font;
            },
            [&](const std::string& name) {
                std::vector<C::Operator::Ptr> ops;
                ops.push_back(std::make_unique<C::Operator_BT>());
                // Tf has to come before the text is shown, as a text object needs a font and size;
                // here it is the new name at 12 units.
                ops.push_back(std::make_unique<C::Operator_Tf>(name, 12));
                // Td moves from the origin that BT sets, so the baseline starts 72 units right of
                // and above the page origin, one inch at the default unit size.
                ops.push_back(std::make_unique<C::Operator_Td>(std::array<double, 2>{72, 72}));
                ops.push_back(std::make_unique<C::Operator_TJ>(std::vector{C::Operator_TJ::Item::Text(text)}));
                ops.push_back(std::make_unique<C::Operator_ET>());
                return ops;
            });
    }
    DocFontSave(doc, out);
    std::cout << "added " << DocFontObjId(font) << " " << font->BaseFont << "\n";
    return 0;
}

// The colour kind of a KIND word: gray, rgb, cmyk (the device spaces) or a
// kind 1 to 6; 0 for none.
std::int32_t DocFontKind(const std::string& word)
{
    if (word == "gray") return 1;
    if (word == "rgb") return 3;
    if (word == "cmyk") return 6;
    long long kind = 0;
    // Zero can stand for failure because the accepted kinds start at 1. The words and digits
    // overlap: "rgb" and "3" give the same kind.
    return DocFontNumber(word, 1, 6, kind) ? static_cast<std::int32_t>(kind) : 0;
}

bool DocFontRead(const std::string& path, std::string& bytes)
{
    const std::wstring w = Bast::U8ToU16(path);
    // A missing path is reported as false, which the caller turns into an open error naming that
    // path.
    if (!Bast::FileDirExists(w)) return false;
    Bast::FileReadContent(w, bytes);
    return true;
}

// add-image FILE OUT W H STRIDE KIND BPC SAMPLES [--mask W H STRIDE BPC FILE] [--page N]
int AddImageCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::vector<std::string> words;
    std::vector<std::string> mask;
    long long pageNumber = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mask") {
            // Five words must follow: with --mask at index 8 the last is index 13, so at least 14
            // arguments are needed. A repeated --mask replaces the earlier one.
            if (i + 5 >= args.size()) return Usage();
            mask.assign(args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(i) + 6);
            i += 5;
        } else if (args[i] == "--page" && i + 1 < args.size()) {
            if (!DocFontNumber(args[++i], 0, 1000000000, pageNumber)) return Usage();
        } else {
            // Unknown options are collected too and are caught by the count below, as a ninth word
            // or as one that does not parse.
            words.push_back(args[i]);
        }
    }
    if (words.size() != 8) return Usage();
    long long width = 0, height = 0, stride = 0, bits = 0;
    const std::int32_t kind = DocFontKind(words[5]);
    // The largest 32-bit unsigned value, so the casts in the AddImage call lose nothing.
    constexpr long long kMost = 0xFFFFFFFFll;
    if (!DocFontNumber(words[2], 0, kMost, width) || !DocFontNumber(words[3], 0, kMost, height) ||
        !DocFontNumber(words[4], 0, kMost, stride) || kind == 0 || !DocFontNumber(words[6], 0, 64, bits))
        return Usage();
    long long maskWidth = 0, maskHeight = 0, maskStride = 0, maskBits = 0;
    if (!mask.empty() &&
        (!DocFontNumber(mask[0], 0, kMost, maskWidth) || !DocFontNumber(mask[1], 0, kMost, maskHeight) ||
         !DocFontNumber(mask[2], 0, kMost, maskStride) || !DocFontNumber(mask[3], 0, 64, maskBits)))
        return Usage();
    std::string samples, maskSamples;
    const char* fn = "tavro-tool add-image";
    // Sample files are read before the session opens, so an unreadable one fails before the
    // library is started.
    if (!DocFontRead(words[7], samples)) CORVANE_THROW(Varn::ERR_FILE_OPEN, fn, Bast::U8ToU16(words[7]));
    if (!mask.empty() && !DocFontRead(mask[4], maskSamples))
        CORVANE_THROW(Varn::ERR_FILE_OPEN, fn, Bast::U8ToU16(mask[4]));

    DalSession session(words[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    // Unlike add-font there is no test for a document without pages; only --page 0 leaves the page
    // out.
    if (pageNumber > 0) doc.GetPage(static_cast<std::uint32_t>(pageNumber));  // checked first
    doc.TakeSnapshot();
    // The span does not own its bytes: samples and maskSamples must stay alive and unchanged
    // during the AddImage call.
    auto bytes = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    // The library takes width, stride, height, while the command line gives W H STRIDE. Without a
    // mask the four mask numbers are 0 and the span is empty.
    const auto image = doc.AddImage(
        std::uint32_t(width), std::uint32_t(stride), std::uint32_t(height), kind, std::uint32_t(bits), bytes(samples),
        std::uint32_t(maskWidth), std::uint32_t(maskStride), std::uint32_t(maskHeight), std::uint32_t(maskBits),
        mask.empty() ? std::span<const std::uint8_t>() : bytes(maskSamples));
    const DAL::ImageHandle& handle = image->GetImage();
    if (pageNumber > 0) {
        const auto box = doc.GetPage(static_cast<std::uint32_t>(pageNumber))->GetMediaBox();
        DocFontShowOnPage(
            doc, static_cast<std::uint32_t>(pageNumber), "Im",
            [&](ADP::Dictionary_Resource& r, const std::string& name) {
                if (!r.xObject) r.xObject.New();
                r.xObject->entries1[name] = handle;
            },
            [&](const std::string& name) {
                std::vector<C::Operator::Ptr> ops;
                // This inner q and Q keep the cm below from reaching beyond the image.
                ops.push_back(std::make_unique<C::Operator_q>());
                // PDF draws an image in the unit square, so the matrix scales it. For 200 x 100
                // samples and a corner at 0 0 it is 200 0 0 100 0 0, which takes the point 1 1 to
                // 200 100.
                ops.push_back(std::make_unique<C::Operator_cm>(
                    std::array<double, 6>{double(width), 0, 0, double(height), box.x0, box.y0}));
                ops.push_back(std::make_unique<C::Operator_Do>(name));
                ops.push_back(std::make_unique<C::Operator_Q>());
                return ops;
            });
    }
    DocFontSave(doc, words[1]);
    std::cout << "added " << DocFontObjId(handle);
    if (handle->sMask) std::cout << " mask " << DocFontObjId(handle->sMask);
    std::cout << "\n";
    return 0;
}

Tavro::Tool::CommandRegistration addFontReg(
    "add-font", &AddFontCommand,
    "  add-font FILE OUT (--std ID | --system PATH [--embed]) [--page N] [--text TEXT]\n"
    "                    adds standard font ID (0-13) or the installed font file PATH and shows TEXT\n"
    "                    (printable ASCII, default Tavro) in it at 72 72 on page N (default 1, 0: none);\n"
    "                    prints added NUM GEN BASEFONT\n");
Tavro::Tool::CommandRegistration addImageReg(
    "add-image", &AddImageCommand,
    "  add-image FILE OUT W H STRIDE KIND BPC SAMPLES [--mask W H STRIDE BPC FILE] [--page N]\n"
    "                    adds an image of W x H samples at BPC bits, KIND gray, rgb, cmyk (the device\n"
    "                    spaces) or a colour kind 1-6; SAMPLES a file of raw samples, rows STRIDE bytes\n"
    "                    apart (the last row may end after its samples); the mask one gray component;\n"
    "                    drawn W x H points at the media box corner of page N (default 1, 0: none);\n"
    "                    prints added NUM GEN [mask NUM GEN]\n");

}  // namespace

namespace Tavro::Tool {

int DocumentFonts(const std::string& file, const std::optional<std::string>& password)
{
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::vector<std::shared_ptr<DAL::Font>> fonts;
    Bast::Errors problems;
    doc.GetDocumentFonts(fonts, &problems);
    int rc = 0;
    for (const auto& font : fonts) {
        // The try is inside the loop so that a font that cannot be read gets a failure line and
        // the others are still listed.
        try {
            const std::string base = font->GetFont()->BaseFont;
            std::cout << DocFontObjId(font->GetFont()) << " " << (base.empty() ? std::string("[none]") : base) << "\n";
        } catch (const Bast::Errors& e) {
            Tavro::Tool::PrintFailure("tavro-tool: font " + DocFontObjId(font->GetFont()), e);
            rc = 1;
        }
    }
    // Problems met while collecting the fonts are printed after the list and also make the exit
    // code 1.
    if (!problems.empty()) {
        Tavro::Tool::PrintErrors(problems);
        rc = 1;
    }
    return rc;
}

}  // namespace Tavro::Tool
