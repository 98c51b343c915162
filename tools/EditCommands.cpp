// The page-content editing layer from outside: the text blocks of a page
// with their lines and glyph boxes, one token edit saved under a new name,
// and the quadrilaterals of the text under a rectangle.

#include <cstdio>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/dal/ContentEditor.h"
#include "varn/dal/Document.h"
#include "varn/dal/Font.h"
#include "varn/dal/TextObject.h"
#include "varn/dal/ImageToken.h"
#include "varn/dal/Library.h"
#include "varn/dal/Page.h"
#include "varn/dal/TextBlock.h"
#include "varn/dal/TextToken.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace {

namespace DAL = Corvane::Varn::DAL;
namespace Varn = Corvane::Varn;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
namespace Bast = Corvane::Bast;
using Tavro::Tool::ParseReal;
using Tavro::Tool::Usage;

// The layer over a file with the text-block mode chosen.
class EditSession {
public:
    // Reads and edits page text and images through the content editor. EditSession starts the
    // library and opens the file in text-block or text-token mode; each command checks its
    // arguments first, then opens a session, locks the document and fetches the page. The numbers
    // printed by text-blocks are the indexes that edit takes when neither --tokens nor --set-text
    // is used. An edit picks one token, takes a snapshot, applies a single change and ends in
    // SaveFull, which rewrites the document through memory.
    EditSession(const std::string& path, const std::optional<std::string>& password, bool textBlocks)
    {
        // Thrown before the try block, so a library that failed to start is not stopped.
        if (Bast::Errors e = DAL::Initialize({}, std::wstring(), nullptr, 1, 3, 6, true); !e.empty()) throw e;
        DAL::DocumentOptions options;
        // The mode is chosen before the document is built, because the options are handed to its
        // constructor.
        options.textBlockMode = textBlocks;
        try {
            auto file = std::make_shared<IO::File>(Bast::U8ToU16(path), false, true);
            if (password) {
                doc = std::make_unique<DAL::Document>(
                    file, std::make_shared<COS::StandardSecurityHandler>(Bast::U8ToU16(*password)), &options, nullptr);
                return;
            }
            try {
                doc = std::make_unique<DAL::Document>(file, nullptr, &options, nullptr);
            } catch (const Bast::Errors& e) {
                // Only the missing-handler error leads to a second attempt, with an empty
                // password; the rest pass to the outer catch.
                if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
                doc = std::make_unique<DAL::Document>(file, std::make_shared<COS::StandardSecurityHandler>(std::wstring()),
                                                      &options, nullptr);
            }
        } catch (...) {
            // The destructor does not run when the constructor throws, so its two steps are
            // repeated here in the same order.
            doc.reset();
            DAL::UnInitialize();
            throw;
        }
    }
    ~EditSession()
    {
        // Members are destroyed after the destructor body. Without this reset the document would
        // outlive the library's shutdown.
        doc.reset();
        DAL::UnInitialize();
    }
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;
    DAL::Document& Doc() { return *doc; }

private:
    std::unique_ptr<DAL::Document> doc;
};

std::string Num(double v)
{
    char buf[64];
    // Negative zero compares equal to 0 and is replaced, so it prints as 0.000 and not -0.000.
    std::snprintf(buf, sizeof buf, "%.3f", v == 0 ? 0.0 : v);
    return buf;
}

template <class R>
std::string Box(const R& r)
{
    return Num(r.x0) + " " + Num(r.y0) + " " + Num(r.x1) + " " + Num(r.y1);
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // unsigned char keeps bytes from 0x80 up positive, so both digit lookups stay within 0 to 15:
    // byte 0xA7 gives digits 10 and 7, "A7".
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

bool ParseCount(const std::string& text, long& out)
{
    double v = 0;
    // The limit of 1e9 is tested before the cast, so the value fits a 32-bit long. A fraction
    // fails the last comparison: 2.5 is not 2. Zero passes, which suits token indexes; page
    // numbers are tested against 1 by the callers.
    if (!ParseReal(text, v) || v < 0 || v > 1e9 || v != static_cast<long>(v)) return false;
    out = static_cast<long>(v);
    return true;
}

// text-blocks FILE PAGE
int TextBlocksCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    long pageNumber = 0;
    if (args.size() != 2 || !ParseCount(args[1], pageNumber) || pageNumber < 1) return Usage();
    EditSession session(args[0], password, true);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto page = doc.GetPage(static_cast<std::uint32_t>(pageNumber));
    std::vector<std::shared_ptr<DAL::TextBlock>> blocks;
    page->GetContentEditor()->GetTextBlocks(blocks);
    std::list<DAL::TextBlock::Line> lines;
    int status = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        DAL::TextObject::Matrix m;
        try {
            // The matrix and the lines are fetched before anything is printed for the block, so a
            // failure here leaves no half-written block in the output.
            m = blocks[b]->GetTransMtxF();
            blocks[b]->GetLines(lines);
        } catch (const Bast::Errors& e) {
            // One block that cannot be measured (a damaged font) does not
            // lose the others.
            std::cerr << "block " << b << ": ";
            Tavro::Tool::PrintErrors(e);
            status = 1;
            // The loop index still advances, so later blocks keep the numbers that edit expects.
            continue;
        }
        auto toPage = [&](const DAL::TextObject::TextRect& r) {
            // Line and glyph rectangles are in the block's own space. The result is the upright
            // box around the transformed one: a 10 by 2 box turned by 90 degrees comes out 2 by
            // 10.
            return m.TransformBoundingRect(Bast::Rect<Varn::ContentSpace>(r.x0, r.y0, r.x1, r.y1));
        };
        std::cout << "block " << b << " " << Box(blocks[b]->GetBoundingRectF()) << "\n";
        std::size_t l = 0;
        for (const auto& line : lines) {
            std::cout << "line " << b << " " << l << " " << Box(toPage(line.rect)) << "\n";
            for (const auto& c : line.chars) {
                std::string text = Bast::U16ToU8(c.text);
                // Line breaks and tabs become spaces so that a glyph stays on one output line.
                for (char& ch : text)
                    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
                std::cout << "glyph " << b << " " << l << " " << Box(toPage(c.rect)) << " " << Hex(c.code) << " "
                          << text << "\n";
            }
            ++l;
        }
    }
    return status;
}

// quads FILE PAGE L B R T [--tokens]
int QuadsCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    long pageNumber = 0;
    bool tokens = false;
    std::vector<std::string> rest;
    // --tokens may stand anywhere; the six remaining words are FILE, PAGE and the rectangle, in
    // that order.
    for (const auto& a : args) {
        if (a == "--tokens") tokens = true;
        else rest.push_back(a);
    }
    double r[4];
    if (rest.size() != 6 || !ParseCount(rest[1], pageNumber) || pageNumber < 1) return Usage();
    for (int i = 0; i < 4; ++i)
        if (!ParseReal(rest[std::size_t(i) + 2], r[i])) return Usage();
    EditSession session(rest[0], password, !tokens);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto page = doc.GetPage(static_cast<std::uint32_t>(pageNumber));
    std::vector<DAL::Page::QuadPoint> points;
    std::vector<DAL::Page::QuadExtent> extents;
    page->GetAnnotQuadPoints(DAL::PageRect(r[0], r[1], r[2], r[3]), true, points, extents);
    // Four points make one quadrilateral, and an incomplete group at the end is left out: with 10
    // points the loop runs for 0 and 4 and stops at 8, since 11 is not below 10.
    for (std::size_t i = 0; i + 3 < points.size(); i += 4) {
        std::cout << "quad";
        for (std::size_t k = 0; k < 4; ++k) std::cout << " " << Num(points[i + k].x) << " " << Num(points[i + k].y);
        // Extents are counted per quadrilateral, so the one starting at point 4 uses extent 1. If
        // there is none, the line ends after the points.
        if (i / 4 < extents.size()) std::cout << " extent " << Num(extents[i / 4].first) << " " << Num(extents[i / 4].second);
        std::cout << "\n";
    }
    return 0;
}

// A full save of the document as it stands: every object copied under its
// own number into a new file.
void SaveFull(DAL::Document& doc, const std::string& out)
{
    // Declared first and so destroyed last: both buffers and src work on this string.
    std::string bytes;
    // The edited state is first saved to memory and then opened as a plain file document, which is
    // what SaveFullCopy takes as its source.
    doc.SaveTo(std::make_shared<IO::StringBuffer>(bytes), nullptr);
    auto saved = std::make_shared<IO::StringBuffer>(bytes);
    COS::DocumentOptions options;
    options.keepDanglingReferences = true;
    COS::Document src(saved, false, nullptr, 0, options, nullptr);
    Tavro::Tool::SaveFullCopy(src, out, nullptr, false);
}

// edit FILE OUT --page N [--tokens] OPERATION
// Replaces a text token's text; what its font cannot show comes from an
// installed font. A character no installed font has either is named, with
// the font and whether that font is an embedded subset (a name with a
// six-letter tag and "+"), which holds only the glyphs the file used.
bool SetTextOrSay(DAL::TextObject& shown, const std::wstring& text)
{
    try {
        shown.SetText(text);
        return true;
    } catch (const Bast::Errors& e) {
        // Only an unmappable character is explained here. Other errors go on to the caller.
        if (!Varn::CheckErrorCode(e, Varn::ERR_CANNOT_MAP_CHARACTER)) throw;
        std::string fontName;
        try {
            if (const auto font = shown.GetFont()) fontName = font->GetName();
        } catch (const Bast::Errors&) {
            // A direct font dictionary has no name to give.
        }
        // The character: the one whose first UTF-16 unit the record names.
        char32_t missing = 0;
        const std::wstring& unit = e.back().Data1;
        // The error record carries the UTF-16 unit as decimal text; anything else counts as 0,
        // which is then looked up like any other value.
        const unsigned long long first =
            !unit.empty() && unit.find_first_not_of(L"0123456789") == std::wstring::npos ? std::stoull(unit) : 0;
        for (const wchar_t c : text) {
            // Where wchar_t holds whole code points, those above 0xFFFF are turned into their
            // leading surrogate for the comparison. U+1F600 gives 0xD800 + (0xF600 >> 10) =
            // 0xD83D. The first character that matches is taken.
            const unsigned long long lead = c > 0xFFFF ? 0xD800 + ((unsigned long long)(c - 0x10000) >> 10) : c;
            if (lead == first) {
                missing = char32_t(c);
                break;
            }
        }
        // For ABCDEF+Name the first character outside A to Z is the plus at index 6. The size test
        // asks for at least one character after it.
        const bool subset = fontName.size() > 7 && fontName[6] == '+' &&
                            fontName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == 6;
        char code[16];
        // If no character of the text matched, the unit from the error record is printed instead,
        // and the quoted character is left out.
        std::snprintf(code, sizeof code, "U+%04X", unsigned(missing != 0 ? missing : char32_t(first)));
        std::string shownChar = missing != 0 ? Bast::U16ToU8(std::wstring(1, wchar_t(missing))) : std::string();
        std::cerr << "tavro-tool: edit --set-text: the character " << (shownChar.empty() ? "" : "\"" + shownChar + "\" ")
                  << "(" << code << ") is not in the font" << (fontName.empty() ? "" : " " + fontName)
                  << (subset ? ": the font's embedded subset lacks it (a subset holds only the glyphs the file used)"
                             : ": the font lacks it")
                  << ", and no installed font has it\n";
        return false;
    }
}

int EditCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, out, op, text;
    long pageNumber = 0, index = -1;
    bool tokens = false;
    std::vector<double> numbers;
    // Advances the caller's i past each number it takes, and stops with false at a missing or
    // unreadable one.
    auto numbersAfter = [&](std::size_t& i, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            double v = 0;
            if (i + 1 >= args.size() || !ParseReal(args[++i], v)) return false;
            numbers.push_back(v);
        }
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--page" && i + 1 < args.size()) {
            if (!ParseCount(args[++i], pageNumber) || pageNumber < 1) return Usage();
        } else if (a == "--tokens") {
            tokens = true;
        } else if (a == "--move-image" || a == "--move-text" || a == "--delete-text" || a == "--fill-color" ||
                   a == "--line-width" || a == "--set-text") {
            // op is still empty only for the first operation, so a second one on the same command
            // line ends in Usage.
            if (!op.empty() || i + 1 >= args.size() || !ParseCount(args[++i], index)) return Usage();
            op = a;
            // How many numbers follow the index. --delete-text and --set-text take none; the text
            // of --set-text is read separately below.
            const std::size_t count = op == "--move-image" || op == "--move-text" ? 2
                                      : op == "--fill-color"                       ? 3
                                      : op == "--line-width"                       ? 1
                                                                                   : 0;
            if (op == "--fill-color") {
                // A colour is three numbers from 0 to 1: anything else is
                // said in one sentence and nothing is written.
                const char* what = nullptr;
                std::string bad;
                for (std::size_t k = 0; k < 3 && !what; ++k) {
                    double v = 0;
                    if (i + 1 >= args.size()) {
                        what = "takes three numbers R G B after the token index, from 0 to 1";
                    } else if (!ParseReal(args[i + 1], v)) {
                        bad = args[i + 1];
                        what = "takes three numbers R G B after the token index, from 0 to 1";
                    } else if (!(v >= 0 && v <= 1)) {
                        // Written as a negated range so that a NaN, which fails both comparisons,
                        // is refused as well.
                        bad = args[i + 1];
                        what = "takes colour numbers from 0 to 1";
                    } else {
                        numbers.push_back(v);
                        ++i;
                    }
                }
                double extra = 0;
                // A fourth number is refused here, because the main loop could otherwise read it
                // as FILE or OUT. It follows that a file name that parses as a number cannot come
                // directly after the colour.
                if (!what && i + 1 < args.size() && ParseReal(args[i + 1], extra)) {
                    bad = args[i + 1];
                    what = "takes three numbers R G B after the token index, not more";
                }
                if (what) {
                    std::cerr << "tavro-tool: edit --fill-color " << what
                              << (bad.empty() ? std::string() : " (not \"" + bad + "\")") << "\n";
                    // Returns before a session exists, so neither the input nor OUT is touched.
                    return 2;
                }
            } else if (!numbersAfter(i, count)) {
                return Usage();
            }
            if (op == "--set-text") {
                if (i + 1 >= args.size()) return Usage();
                // Taken as it stands, so the new text may be empty or begin with a dash.
                text = args[++i];
            }
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    if (file.empty() || out.empty() || pageNumber < 1 || op.empty()) return Usage();
    // Replacing text works on text tokens (a block keeps its text).
    if (op == "--set-text") tokens = true;

    // The mode has to suit the list read below: text blocks by default, text tokens with --tokens
    // or --set-text.
    EditSession session(file, password, !tokens);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto page = doc.GetPage(static_cast<std::uint32_t>(pageNumber));
    const std::shared_ptr<DAL::ContentEditor> editor = page->GetContentEditor();
    const char* fn = "tavro-tool edit";
    std::shared_ptr<DAL::Token> token;
    if (op == "--move-image") {
        std::vector<std::shared_ptr<DAL::ImageToken>> images;
        editor->GetImageTokens(images);
        // index is not negative here, since ParseCount refuses such values, so the cast keeps it.
        // With 3 images 0 to 2 are valid and 3 throws.
        if (static_cast<std::size_t>(index) >= images.size())
            CORVANE_THROW(Varn::ERR_OUT_OF_RANGE, fn, Bast::ToWStr(static_cast<long long>(index)),
                          Bast::ToWStr(static_cast<long long>(images.size())));
        token = images[std::size_t(index)];
    } else {
        std::vector<std::shared_ptr<DAL::TextObject>> texts;
        if (tokens) {
            std::vector<std::shared_ptr<DAL::TextToken>> list;
            editor->GetTextTokens(list);
            // Both kinds of text are copied into one list of their common base, so the range check
            // and the choice of the token are written once.
            texts.assign(list.begin(), list.end());
        } else {
            std::vector<std::shared_ptr<DAL::TextBlock>> list;
            editor->GetTextBlocks(list);
            texts.assign(list.begin(), list.end());
        }
        if (static_cast<std::size_t>(index) >= texts.size())
            CORVANE_THROW(Varn::ERR_OUT_OF_RANGE, fn, Bast::ToWStr(static_cast<long long>(index)),
                          Bast::ToWStr(static_cast<long long>(texts.size())));
        token = texts[std::size_t(index)];
    }
    // Printed before the change, as the token's box may differ afterwards.
    std::cout << "box " << Box(token->GetBoundingRectF()) << "\n";
    doc.TakeSnapshot();
    if (op == "--move-image" || op == "--move-text") {
        token->Translate({numbers[0], numbers[1]});
    } else if (op == "--delete-text") {
        token->Delete();
    } else {
        // The image operation was handled above, so the token comes from the text list and the
        // cast to TextObject succeeds.
        auto& shown = dynamic_cast<DAL::TextObject&>(*token);
        if (op == "--fill-color") shown.SetFillColor(3, {numbers[0], numbers[1], numbers[2]});
        else if (op == "--line-width") shown.SetLineWidth(numbers[0]);
        else if (!SetTextOrSay(shown, Bast::U8ToU16(text))) return 1;
    }
    // A token that is null after the edit has no box to print, so the second line is left out.
    if (!token->IsNull()) std::cout << "after " << Box(token->GetBoundingRectF()) << "\n";
    // Reached only when the edit went through: a refused --set-text has already returned 1, and
    // OUT is not written.
    SaveFull(doc, out);
    return 0;
}

Tavro::Tool::CommandRegistration textBlocksReg(
    "text-blocks", &TextBlocksCommand,
    "  text-blocks FILE PAGE\n"
    "                       the page's text blocks in page user space, one line each:\n"
    "                       block B X0 Y0 X1 Y1 / line B L X0 Y0 X1 Y1 /\n"
    "                       glyph B L X0 Y0 X1 Y1 CODEHEX TEXT (the glyph's UTF-8 text last);\n"
    "                       a block that cannot be measured is reported and skipped (exit 1)\n");
Tavro::Tool::CommandRegistration editReg(
    "edit", &EditCommand,
    "  edit FILE OUT --page N [--tokens] (--move-image I DX DY | --move-text I DX DY | --delete-text I |\n"
    "            --fill-color I R G B | --line-width I W | --set-text I TEXT)\n"
    "                       one edit of the content editor's token I (images: its image tokens; text: its\n"
    "                       text blocks, with --tokens or --set-text its text tokens), saved full to OUT;\n"
    "                       prints box X0 Y0 X1 Y1 of the token before and after X0 Y0 X1 Y1 after\n");
Tavro::Tool::CommandRegistration quadsReg(
    "quads", &QuadsCommand,
    "  quads FILE PAGE L B R T [--tokens]\n"
    "                       the text quadrilaterals under the rectangle: quad X1 Y1 .. X4 Y4 [extent B T]\n"
    "                       (baseline start and end, top end and start; --tokens: whole text tokens)\n");

}  // namespace
