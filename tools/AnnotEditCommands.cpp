// tavro-tool commands that add and delete annotations through the document
// access layer, and the --detail block of annots.
#include <charconv>
#include <fstream>
#include <span>
#include <sstream>
#include <cmath>
#include <map>
#include <cstdio>
#include <iostream>
#include <string>
#include <unordered_set>

#include "bast/Strings.h"
#include "tools/AnnotDetail.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/ErrorText.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Form.h"
#include "varn/cos/Document.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/Destination.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/Font.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/Image.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/WatermarkAnnotation.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/io/Buffers.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace DAL = Corvane::Varn::DAL;
namespace IO = Corvane::Varn::IO;
namespace Bast = Corvane::Bast;
namespace Varn = Corvane::Varn;
using Tavro::Tool::DalSession;

using Tavro::Tool::AnnotLineText;
using Tavro::Tool::AnnotNumber;

// Gives "NUM GEN" for an indirect object. AnnotLine, AnnotDetail and the commands print references
// through it, so they share one form.
std::string AnnotObjId(const ADP::Memory::SwapablePtrBase& h)
{
    // An empty handle or a direct object has no number of its own. Two dashes keep the line at the
    // same count of fields for whoever splits it on spaces.
    if (!h || !h.IsIndirect()) return "- -";
    const auto id = h.GetObjID();
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// The annots line of one annotation on page n.
std::string AnnotLine(std::uint32_t n, const DAL::AnnotHandle& h)
{
    // The handle is dereferenced at once, so the caller must pass one that is not empty.
    const auto r = h->NormalizedRect();
    return std::to_string(n) + " " + AnnotObjId(h) + " " + h->SubtypeName() + " " + AnnotNumber(r[0]) + " " +
           AnnotNumber(r[1]) + " " + AnnotNumber(r[2]) + " " + AnnotNumber(r[3]);
}

// The numbers following args[i] up to the next option.
bool AnnotNumbers(const std::vector<std::string>& args, std::size_t& i, std::vector<double>& out)
{
    // A word ends the list when it starts with "--" and is longer than that, so -5 is still read
    // as a number. For "--rect 10 -5 20 30 --nm a" the loop stops with i on 30, and the caller's
    // own ++i then lands on --nm.
    while (i + 1 < args.size() && !(args[i + 1].size() > 2 && args[i + 1].compare(0, 2, "--") == 0)) {
        double v = 0;
        // The numbers read before the bad one stay in out, so a caller must drop the list on
        // false.
        if (!Tavro::Tool::ParseReal(args[++i], v)) return false;
        out.push_back(v);
    }
    // No numbers at all is also true. The callers that need a certain count test the size
    // themselves.
    return true;
}

// A full save of the document as it stands: every object copied under its
// own number into a new file.
void AnnotSaveFull(DAL::Document& doc, const std::string& out)
{
    // The copy goes by way of memory: SaveTo writes the present state of the document into bytes,
    // that text is opened as a document of its own, and SaveFullCopy writes it to the output path.
    // The second buffer may be made only after SaveTo has run, since it has to hold the finished
    // file.
    std::string bytes;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(bytes), nullptr);
    auto saved = std::make_shared<IO::StringBuffer>(bytes);
    COS::DocumentOptions options;
    // The options are read when src is constructed, so they have to be set before it.
    options.keepDanglingReferences = true;
    COS::Document src(saved, false, nullptr, 0, options, nullptr);
    Tavro::Tool::SaveFullCopy(src, out, nullptr, false);
}

// "X Y X Y ...;X Y ..." into strokes; false for a number that does not read
// or an odd count.
bool AnnotInkArg(const std::string& text, DAL::Ink::Strokes& out)
{
    // The bound includes text.size(), which lets the part after a trailing semicolon count: "1 2;"
    // gives a stroke of one point and then a stroke with no points.
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further semicolon find gives npos, which min cuts down to the end of the text.
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::vector<double> v;
        std::size_t i = start;
        while (i < end) {
            while (i < end && text[i] == ' ') ++i;
            // From i to j is one word without spaces. Trailing spaces leave j equal to i at the
            // end of the part, so nothing is parsed there.
            std::size_t j = i;
            while (j < end && text[j] != ' ') ++j;
            if (j > i) {
                double x = 0;
                if (!Tavro::Tool::ParseReal(text.substr(i, j - i), x)) return false;
                v.push_back(x);
            }
            i = j;
        }
        // The count is tested stroke by stroke, so "1 2 3;4" is refused although it holds four
        // numbers in total.
        if (v.size() % 2 != 0) return false;
        DAL::Ink::Stroke stroke;
        for (std::size_t k = 0; k < v.size(); k += 2) stroke.push_back({v[k], v[k + 1]});
        out.push_back(std::move(stroke));
        // Steps over the semicolon. After the last part this is one past text.size(), which ends
        // the loop.
        start = end + 1;
    }
    return !out.empty();
}

// Pairs a flat list X Y X Y into points. A last number without a partner is dropped; the --points
// option has refused odd counts before it gets here.
DAL::PolyAnnotation::Points AnnotPointsOf(const std::vector<double>& v)
{
    DAL::PolyAnnotation::Points points;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
    return points;
}

// What the drawn types share among the options of annot-add and annot-edit.
struct AnnotShapeOptions {
    // An empty optional means the option was not given. For interior, a vector that is present but
    // empty stands for "none", which takes the colour away, so the two cases must be kept apart.
    std::optional<std::vector<double>> line, points, interior, callout;
    std::optional<DAL::Ink::Strokes> ink;
    std::optional<std::pair<ADP::LineEndingStyle, ADP::LineEndingStyle>> le;
    std::optional<double> cloudy, angle;
    // Set when --le had one name. The pair le then holds that name twice, and AnnotApplyShape uses
    // this flag to tell a free text's single ending from the two of a line or polygon.
    bool leSingle = false;
};

// Reads one of the shared options at args[i]; 0 not one of them, 1 read,
// -1 a bad value.
int AnnotShapeArg(const std::vector<std::string>& args, std::size_t& i, AnnotShapeOptions& o)
{
    // The reference stays on the option word while i moves on to its values, so a can still be
    // compared after ++i, as the --cloudy and --angle branch does.
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    std::vector<double> v;
    if (a == "--line") {
        // An option that is repeated replaces the earlier value here, because v is new on each
        // call.
        if (!AnnotNumbers(args, i, v) || v.size() != 4) return -1;
        o.line = v;
    } else if (a == "--points") {
        if (!AnnotNumbers(args, i, v) || v.size() < 4 || v.size() % 2 != 0) return -1;
        o.points = v;
    } else if (a == "--interior") {
        // "none" has to be tested before AnnotNumbers, which would fail on the word.
        if (hasValue && args[i + 1] == "none") {
            ++i;
            o.interior = std::vector<double>{};
        } else {
            if (!AnnotNumbers(args, i, v) || v.size() != 3) return -1;
            o.interior = v;
        }
    } else if (a == "--ink" && hasValue) {
        DAL::Ink::Strokes strokes;
        if (!AnnotInkArg(args[++i], strokes)) return -1;
        o.ink = strokes;
    } else if (a == "--le" && hasValue) {
        // START END, or one END (a free text's callout).
        ADP::LineEndingStyle s, e;
        // The words are looked at without moving i, since it is not yet known whether one or two
        // of them belong to the option.
        if (!DAL::ParseLineEnding(args[i + 1], s)) return -1;
        // The second name is optional. In "--le END --undo" the word --undo is not the name of an
        // ending, so the pair becomes END END, i moves by one and --undo is left for the caller's
        // loop.
        if (i + 2 < args.size() && DAL::ParseLineEnding(args[i + 2], e)) {
            o.le = std::make_pair(s, e);
            i += 2;
        } else {
            o.le = std::make_pair(s, s);
            o.leSingle = true;
            i += 1;
        }
    } else if (a == "--callout") {
        // Two points make a straight callout and three a bent one, so other counts are refused.
        if (!AnnotNumbers(args, i, v) || (v.size() != 4 && v.size() != 6)) return -1;
        o.callout = v;
    } else if ((a == "--cloudy" || a == "--angle") && hasValue) {
        double x = 0;
        if (!Tavro::Tool::ParseReal(args[++i], x)) return -1;
        (a == "--cloudy" ? o.cloudy : o.angle) = x;
    } else {
        // i has not moved when this is reached, so the caller can test the same word against its
        // own options. A shared option that lacks its value also ends here, and the caller's last
        // branch then answers with the usage text.
        return 0;
    }
    return 1;
}

// The shared options applied to a drawn annotation; false when one does
// not belong to its type.
bool AnnotApplyShape(DAL::Annotation& a, const AnnotShapeOptions& o, bool checkOnly = false)
{
    // Each pointer is null unless the annotation is of that class. The refusal test below and the
    // setters after it rest on these pointers alone, so a new option needs its line in both
    // places.
    auto* line = dynamic_cast<DAL::Line*>(&a);
    auto* poly = dynamic_cast<DAL::PolyAnnotation*>(&a);
    auto* ink = dynamic_cast<DAL::Ink*>(&a);
    auto* shape = dynamic_cast<DAL::ShapeAnnotation*>(&a);
    auto* stamp = dynamic_cast<DAL::Stamp*>(&a);
    auto* watermark = dynamic_cast<DAL::Watermark*>(&a);
    auto* freeText = dynamic_cast<DAL::FreeText*>(&a);
    // One line for each way an option can miss its type. A free text takes a single --le name and
    // a line, polygon or polyline takes two; --cloudy is for shapes, free texts and polygons, so
    // the type is asked again to keep polylines out.
    if ((o.line && !line) || (o.points && !poly) || (o.ink && !ink) || (o.le && !line && !poly && !freeText) ||
        (o.le && freeText && !o.leSingle) || (o.le && !freeText && o.leSingle) ||
        (o.interior && !line && !poly && !shape) || (o.angle && !stamp && !watermark) ||
        (o.cloudy && !shape && !freeText && !(poly && a.GetType() == ADP::Polygon)) ||
        (o.callout && !freeText))
        return false;
    // Callers ask with checkOnly first and get the answer before a setter has run. Past this point
    // an option that is set has a class to take it, so the setters dereference without a further
    // test.
    if (checkOnly) return true;
    if (o.callout) {
        const std::vector<double>& c = *o.callout;
        // With four numbers the third point is passed as -1 -1; with six it is the last pair.
        freeText->SetCalloutCoordinates({c[0], c[1], c[2], c[3], c.size() == 6 ? c[4] : -1, c.size() == 6 ? c[5] : -1});
    }
    // A free text got here with one name, which fills both halves of the pair, so first is that
    // name.
    if (o.le && freeText) freeText->SetLineEndingStyle(o.le->first);
    if (o.angle && watermark) watermark->SetRotation(DAL::RotationAngle(*o.angle, false));
    if (o.line) line->SetCoordinates((*o.line)[0], (*o.line)[1], (*o.line)[2], (*o.line)[3]);
    if (o.points) poly->SetPoints(AnnotPointsOf(*o.points));
    if (o.ink) ink->SetLines(*o.ink);
    if (o.le && line) line->SetLineEnding(o.le->first, o.le->second);
    if (o.le && poly) poly->SetLineEnding(o.le->first, o.le->second);
    if (o.interior) {
        // The empty vector of "--interior none" becomes ColorRGB::None(), and three numbers become
        // a colour. One value then serves whichever of the classes the annotation is.
        const DAL::Annotation::ColorRGB c = o.interior->empty() ? DAL::Annotation::ColorRGB::None()
                                                                : DAL::Annotation::ColorRGB(*o.interior);
        if (line) line->SetInteriorColor(c);
        if (poly) poly->SetInteriorColor(c);
        if (shape) shape->SetInteriorColor(c);
    }
    // The first argument switches the effect and the second is its strength: --cloudy 1.5 passes 1
    // and 1.5, while --cloudy 0 passes 0 and 0 and so turns it off.
    if (o.cloudy && shape) shape->SetBorderEffect(*o.cloudy > 0 ? 1 : 0, *o.cloudy);
    if (o.cloudy && poly) poly->SetBorderEffect(*o.cloudy > 0 ? 1 : 0, *o.cloudy);
    if (o.cloudy && freeText) freeText->SetBorderEffect(*o.cloudy > 0 ? 1 : 0, *o.cloudy);
    if (o.angle && stamp) stamp->SetRotation(DAL::RotationAngle(*o.angle, false));
    return true;
}

// Runs in fixed stages: read the words, refuse combinations that cannot work, open the file, check
// values against the document, take a snapshot, create the annotation, set what the types have in
// common, save and print. A refusal before the snapshot leaves the document untouched; after it,
// the change has to be undone before returning.
int AnnotAddCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    // A caret gets the symbol P unless --symbol says none.
    std::string file, out, type, nm, icon, symbol = "P", da, font, imagePath, attachPath;
    std::optional<std::wstring> desc;
    long destPage = 0;
    bool popup = false, undo = false;
    std::optional<std::wstring> text;
    std::vector<double> size;
    std::optional<double> align, spacing;
    std::optional<std::wstring> contents, title;
    std::vector<double> quads, color, rectArg;
    std::optional<std::vector<double>> dash;
    std::optional<double> opacity, border;
    AnnotShapeOptions shape;
    long pageNumber = 0;
    bool full = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // The shared options are tried first. A result of 1 means i already stands on the option's
        // last value, and the chain below is skipped.
        if (const int r = AnnotShapeArg(args, i, shape); r != 0) {
            if (r < 0) return Usage();
        } else if (a == "--page" && hasValue) {
            double v = 0;
            // The range is tested before the cast, because turning a double that does not fit into
            // a long is undefined. The last test refuses fractions such as 2.5.
            if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 1e9 || v != static_cast<long>(v)) return Usage();
            pageNumber = static_cast<long>(v);
        } else if (a == "--type" && hasValue) {
            type = args[++i];
        } else if (a == "--quads") {
            // The numbers are added to quads, so a repeated --quads gives further quadrilaterals.
            // A repeated --rect or --color goes past its fixed count and is refused.
            if (!AnnotNumbers(args, i, quads)) return Usage();
        } else if (a == "--rect") {
            if (!AnnotNumbers(args, i, rectArg) || rectArg.size() != 4) return Usage();
        } else if (a == "--dash") {
            std::vector<double> v;
            if (!AnnotNumbers(args, i, v)) return Usage();
            // --dash without numbers gives an empty pattern, which still counts as given and is
            // passed on.
            dash = v;
        } else if (a == "--color") {
            if (!AnnotNumbers(args, i, color) || color.size() != 3) return Usage();
        } else if ((a == "--opacity" || a == "--border") && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v)) return Usage();
            (a == "--opacity" ? opacity : border) = v;
        } else if (a == "--contents" && hasValue) {
            contents = Bast::U8ToU16(args[++i]);
        } else if (a == "--title" && hasValue) {
            title = Bast::U8ToU16(args[++i]);
        } else if (a == "--nm" && hasValue) {
            nm = args[++i];
        } else if (a == "--icon" && hasValue) {
            icon = args[++i];
        } else if (a == "--da" && hasValue) {
            da = args[++i];
        } else if (a == "--text" && hasValue) {
            text = Bast::U8ToU16(args[++i]);
        } else if (a == "--font" && hasValue) {
            font = args[++i];
        } else if (a == "--image" && hasValue) {
            imagePath = args[++i];
        } else if (a == "--size") {
            // One number is a font size and two are the width and height of an image. Which of
            // them fits is decided once the type is known.
            if (!AnnotNumbers(args, i, size) || size.empty() || size.size() > 2) return Usage();
        } else if ((a == "--align" || a == "--spacing") && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v)) return Usage();
            (a == "--align" ? align : spacing) = v;
        } else if (a == "--file" && hasValue) {
            attachPath = args[++i];
        } else if (a == "--desc" && hasValue) {
            desc = Bast::U8ToU16(args[++i]);
        } else if (a == "--dest" && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 1e9 || v != static_cast<long>(v)) return Usage();
            destPage = static_cast<long>(v);
        } else if (a == "--popup") {
            popup = true;
        } else if (a == "--undo") {
            undo = true;
        } else if (a == "--symbol" && hasValue) {
            symbol = args[++i];
            if (symbol != "P" && symbol != "none") return Usage();
        } else if (a == "--full") {
            full = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            // Bare words fill the input path and then the output path. A third one, an empty one
            // or an unknown word with a leading dash falls through to the usage text.
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    static const std::map<std::string, ADP::AnnotationSubtype> types{
        {"Highlight", ADP::Highlight}, {"Underline", ADP::Underline}, {"Squiggly", ADP::Squiggly},
        {"StrikeOut", ADP::StrikeOut}, {"Line", ADP::Line},           {"Polygon", ADP::Polygon},
        {"PolyLine", ADP::PolyLine},   {"Ink", ADP::Ink},             {"Square", ADP::Square},
        {"Circle", ADP::Circle},       {"Caret", ADP::Caret},         {"Stamp", ADP::Stamp},
        {"FreeText", ADP::FreeText},   {"Watermark", ADP::Watermark}, {"Text", ADP::Text},
        {"FileAttachment", ADP::FileAttachment}, {"Link", ADP::Link}};
    const auto found = types.find(type);
    // A missing --type looks up the empty string and ends here too.
    if (found == types.end()) return Usage();
    const ADP::AnnotationSubtype subtype = found->second;
    // The four text markups are told by their range, which holds only while their enumerators stay
    // next to each other, from Highlight to StrikeOut.
    const bool markup = subtype >= ADP::Highlight && subtype <= ADP::StrikeOut;
    if (file.empty() || out.empty() || pageNumber < 1) return Usage();
    // A text markup over the quadrilaterals given, or over the text under --rect.
    if (markup && (quads.empty() == rectArg.empty() || quads.size() % 8 != 0)) return Usage();
    // The other types are placed by their rectangle, and the calls below take it from rect.
    if (!markup && rectArg.size() != 4) return Usage();
    // The first two tests demand the option and its type together: a path exactly for a file
    // attachment, a target page exactly for a link. A description is allowed for attachments alone
    // but not demanded.
    if ((subtype == ADP::FileAttachment) == attachPath.empty() || (subtype == ADP::Link) != (destPage > 0) ||
        (desc && subtype != ADP::FileAttachment))
        return Usage();
    // The popup is added through made, which stays null for a link and a watermark, so the request
    // has to be refused here.
    if (popup && (subtype == ADP::Link || subtype == ADP::Watermark)) return Usage();
    // The switch below dereferences these values without asking again, so each type's required
    // options have to be present from here on.
    if ((subtype == ADP::Line && !shape.line) || ((subtype == ADP::Polygon || subtype == ADP::PolyLine) && !shape.points) ||
        (subtype == ADP::Ink && !shape.ink) || (subtype == ADP::Stamp && icon.empty()) ||
        (subtype == ADP::FreeText && !contents))
        return Usage();
    // A watermark of text (a standard font by name, one size) or of an image
    // (a binary PPM, width and height).
    const bool textMark = subtype == ADP::Watermark && text;
    // The first comparison is true when both or neither of --text and --image are given. Of the
    // two kinds, text needs a font and one size, an image needs two.
    if (subtype == ADP::Watermark && (textMark == !imagePath.empty() || (textMark && (font.empty() || size.size() != 1)) ||
                                      (!textMark && size.size() != 2)))
        return Usage();
    // The value is later cast to an integer, so only the three whole numbers may pass.
    if (align && (*align != 0 && *align != 1 && *align != 2)) return Usage();

    // No file is opened before the command line has been found complete.
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    // Held until the function returns. It is declared after the session, so it is released before
    // the session is destroyed.
    auto lock = doc.Lock();
    const std::shared_ptr<DAL::Core> core = doc.GetCore();
    // The page is used in two forms: pageObject has the methods that add an annotation, and page
    // is the handle to its dictionary, which the constructors and newDict need.
    const auto pageObject = doc.GetPage(static_cast<std::uint32_t>(pageNumber));
    const DAL::AnnotPageHandle page = pageObject->GetHandle();
    // The QuadPoints order of the file (upper left, upper right, lower
    // left, lower right for upright text) into the points of the classes.
    DAL::TextMarkupAnnotation::Points points;
    // The points go round the quadrilateral from the lower left: lower left, lower right, upper
    // right, upper left. For 0 10 20 10 0 0 20 0 the result is (0,0), (20,0), (20,10), (0,10).
    for (std::size_t i = 0; i < quads.size(); i += 8) {
        points.push_back({quads[i + 4], quads[i + 5]});
        points.push_back({quads[i + 6], quads[i + 7]});
        points.push_back({quads[i + 2], quads[i + 3]});
        points.push_back({quads[i + 0], quads[i + 1]});
    }
    const std::wstring name = Bast::U8ToU16(nm);
    // Everything the classes would refuse is refused before the document changes.
    const char* fn = "tavro-tool annot-add";
    // The name is compared on this page alone, so another page may hold the same one.
    if (!DAL::AnnotIsNameUnique(page, name)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, name);
    std::optional<DAL::Annotation::ColorRGB> rgb;
    // Kept as an optional, so that black, given as 0 0 0, differs from no colour at all.
    if (!color.empty()) rgb = DAL::Annotation::ColorRGB(color);
    // Built so that the constructor sees the values now; AnnotApplyShape makes the colour it uses
    // later. An empty list means "none" and needs no check.
    if (shape.interior && !shape.interior->empty()) DAL::Annotation::ColorRGB check(*shape.interior);
    // Written as the negation of the allowed range so that NaN, which fails both comparisons, is
    // refused as well. The border and --cloudy tests do the same.
    if (opacity && !(*opacity >= 0 && *opacity <= 1)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, Bast::ToWStr(*opacity));
    if (border && !(*border >= 0 && *border < 1e6)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, Bast::ToWStr(*border));
    if (dash) DAL::AnnotDraw::RequireDash({*dash, 0}, fn);
    if (shape.cloudy && !(*shape.cloudy >= 0 && *shape.cloudy <= 2)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn);
    // Also built for the constructor's sake and then dropped, ahead of its real use in
    // AnnotApplyShape.
    if (shape.angle) DAL::RotationAngle(*shape.angle, false);
    DAL::AnnotRect rect;
    // The rectangle is missing only for a text markup given by --quads; rect then keeps its
    // default and is not used to place the annotation.
    if (!rectArg.empty()) {
        rect = DAL::AnnotRect(rectArg[0], rectArg[1], rectArg[2], rectArg[3]);
        for (const double v : rectArg)
            if (!std::isfinite(v)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn);
        // The corners must come lower left first. A reversed or flat rectangle such as 10 10 10 50
        // is refused and not put in order.
        if (!(rect.x0 < rect.x1) || !(rect.y0 < rect.y1)) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn);
    }
    // The result is dropped. The call stands here so that an icon it cannot provide is met before
    // the snapshot.
    if (subtype == ADP::Stamp) DAL::Stamp::GetIconDocument(icon);
    // The icon of a note or an attachment is looked up before the document changes.
    if (!icon.empty() && (subtype == ADP::Text || subtype == ADP::FileAttachment)) DAL::Annotation::GetExtPDFResDoc(subtype, icon, 0);
    // The upper limit needs the page count, so it cannot be tested with the other numbers on the
    // command line.
    if (destPage > 0 && static_cast<std::uint32_t>(destPage) > doc.GetPageCount())
        throw Varn::PageMissing(fn, static_cast<std::uint64_t>(destPage), doc.GetPageCount());
    // Index of the font among the 14 standard ones, or -1 while none has matched. The name must be
    // equal to the record's baseFont, including case. The loop does not run at all unless this is
    // a text watermark.
    int stdId = -1;
    for (int id = 0; id < 14 && textMark; ++id)
        if (DAL::GetStdFontRecord(id).baseFont == font) stdId = id;
    if (textMark && stdId < 0) CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, Bast::U8ToU16(font));
    std::string ppm;
    std::uint32_t ppmW = 0, ppmH = 0;
    std::size_t ppmAt = 0;
    if (!imagePath.empty()) {
        // A path that cannot be opened leaves ppm empty, and the header test below then refuses it
        // like a damaged file.
        std::ifstream in(imagePath, std::ios::binary);
        ppm.assign(std::istreambuf_iterator<char>(in), {});
        // P6, width, height, 255, one white-space byte, the samples.
        std::istringstream head(ppm.substr(0, 64));
        // The header is looked for in the first 64 bytes only. A comment line in it does not read
        // as a number, so w or h stays 0 and the image is refused.
        std::string magic;
        long long w = 0, h = 0, maxval = 0;
        head >> magic >> w >> h >> maxval;
        // The stream stops right behind 255, and the one white-space byte is stepped over by the
        // +1. For "P6", "2 2" and "255" on three lines that is 10 + 1, so the samples begin at
        // byte 11.
        ppmAt = head ? static_cast<std::size_t>(head.tellg()) + 1 : 0;
        // The sizes are tested before the product is formed. With both at most 20000 it stays
        // within 1.2e9, and the file must hold at least that many bytes from ppmAt on.
        if (magic != "P6" || w < 1 || h < 1 || w > 20000 || h > 20000 || maxval != 255 ||
            ppm.size() < ppmAt + static_cast<std::size_t>(w * h * 3))
            CORVANE_THROW(Varn::ERR_WRONG_PARAM, fn, Bast::U8ToU16(imagePath));
        ppmW = static_cast<std::uint32_t>(w), ppmH = static_cast<std::uint32_t>(h);
    }
    DAL::RequirePdfText(name, fn);
    if (contents) DAL::RequirePdfText(*contents, fn);
    if (title) DAL::RequirePdfText(*title, fn);

    // Undo returns to this point. It comes after the checks and before the first change, so that
    // one Undo takes away the whole addition.
    doc.TakeSnapshot();
    // The kinds the page adds go through it; the others get a new
    // dictionary of the page here.
    DAL::AnnotHandle annot;
    const DAL::PageRect prect(rect.x0, rect.y0, rect.x1, rect.y1);
    // Makes the dictionary for types built by constructor: it is tied to its page, becomes an
    // object of the store, and is then put in the page's list. It fills the outer annot, so it is
    // meant to be called once per run, as the switch does.
    const auto newDict = [&] {
        annot.New();
        annot->page = page;
        core->GetStore().AddNewObject(annot);
        DAL::PageAddAnnot(page, annot);
        return annot;
    };
    // madeAnnot ends up holding whatever was created, while made is filled only for markup
    // annotations. Further down, a null made is how a link or a watermark is recognised.
    std::shared_ptr<DAL::Annotation> madeAnnot;
    std::shared_ptr<DAL::MarkupAnnotation> made;
    const AnnotShapeOptions& o = shape;
    // Without --le both ends are plain. Line, Polygon and PolyLine pass this pair to their
    // constructors.
    const auto le = o.le ? *o.le : std::make_pair(ADP::LineEndNone, ADP::LineEndNone);
    // Without quadrilaterals a text markup goes over the text under --rect, and the page finds the
    // places itself. Otherwise the points made above are used.
    const bool overText = markup && quads.empty();
    switch (subtype) {
    case ADP::Highlight:
        if (overText) made = pageObject->AddRootHighlight(prect, true, name);
        else made = std::make_shared<DAL::Highlight>(core, newDict(), page, points, DAL::QuadPairs{}, name);
        break;
    case ADP::Underline:
        if (overText) made = pageObject->AddRootUnderline(prect, true, name);
        else made = std::make_shared<DAL::Underline>(core, newDict(), page, points, DAL::QuadPairs{}, name);
        break;
    case ADP::Squiggly:
        if (overText) made = pageObject->AddRootSquiggly(prect, true, name);
        else made = std::make_shared<DAL::Squiggly>(core, newDict(), page, points, DAL::QuadPairs{}, name);
        break;
    case ADP::StrikeOut:
        if (overText) made = pageObject->AddRootStrikeOut(prect, true, name);
        else made = std::make_shared<DAL::StrikeOut>(core, newDict(), page, points, DAL::QuadPairs{}, name);
        break;
    case ADP::Text: {
        const auto note = pageObject->AddRootStickyNote(prect, name);
        // Set only when asked for, so that the note keeps the icon it was created with.
        if (!icon.empty()) note->SetIcon(icon);
        made = note;
        break;
    }
    case ADP::FileAttachment: {
        const auto att = pageObject->AddRootFileAttachment(prect, Bast::U8ToU16(attachPath), desc ? *desc : L"", name);
        if (!icon.empty()) att->SetIcon(icon);
        made = att;
        break;
    }
    case ADP::Link: {
        const auto dest = std::make_shared<DAL::Destination>(core, false, static_cast<std::uint32_t>(destPage), false);
        // Goes to madeAnnot and not to made, so title and popup do not apply to it.
        madeAnnot = pageObject->AddRootLink(prect, true, nullptr, dest, name);
        break;
    }
    case ADP::Line:
        made = std::make_shared<DAL::Line>(core, newDict(), page, rect, (*o.line)[0], (*o.line)[1], (*o.line)[2],
                                           (*o.line)[3], le.first, le.second, name);
        break;
    case ADP::Polygon:
        made = std::make_shared<DAL::Polygon>(core, newDict(), page, rect, AnnotPointsOf(*o.points), le.first, le.second, name);
        break;
    case ADP::PolyLine:
        made = std::make_shared<DAL::PolyLine>(core, newDict(), page, rect, AnnotPointsOf(*o.points), le.first, le.second, name);
        break;
    case ADP::Ink: made = std::make_shared<DAL::Ink>(core, newDict(), page, rect, *o.ink, name); break;
    case ADP::Square: made = std::make_shared<DAL::Square>(core, newDict(), page, rect, name); break;
    case ADP::Circle: made = std::make_shared<DAL::Circle>(core, newDict(), page, rect, name); break;
    // The symbol is passed as a number, 1 for P and 0 for none.
    case ADP::Caret: made = pageObject->AddRootCaret(prect, symbol == "P" ? 1 : 0, name); break;
    case ADP::FreeText: {
        auto ft = pageObject->AddRootFreeText(prect, name);
        if (!da.empty()) ft->SetDefaultAppearance(da);
        made = ft;
        break;
    }
    case ADP::Watermark: {
        // Made upright in the rectangle, then turned as turning a watermark
        // does: about the rectangle's centre, with a rectangle that holds
        // the whole turned drawing (one made turned would be fitted into
        // the rectangle asked for, and cut or squeezed by it).
        const DAL::RotationAngle angle(0, false);
        if (textMark) {
            const auto f = std::make_shared<DAL::Font>(core, stdId);
            // Text without --color is black. The colour is part of making the watermark, which is
            // why SetColor further down skips this type.
            const DAL::Annotation::ColorRGB c = rgb ? *rgb : DAL::Annotation::ColorRGB(0, 0, 0);
            madeAnnot = pageObject->AddRootWatermark(prect, *text, f, size[0], c.red, c.green, c.blue,
                                                     align ? static_cast<std::int32_t>(*align) : 0,
                                                     spacing ? *spacing : 1.0, angle, name);
        } else {
            // A view into ppm and not a copy, so ppm must stay alive and unchanged until AddImage
            // has returned.
            const auto samples = std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(ppm.data()) + ppmAt, std::size_t(ppmW) * ppmH * 3);
            // The second argument is the length of a row in bytes: three components of 8 bits, so
            // a width of 100 gives 300.
            const auto image = doc.AddImage(ppmW, ppmW * 3, ppmH, 3, 8, samples);
            madeAnnot = pageObject->AddRootWatermark(prect, image, size[0], size[1], angle, name);
        }
        break;
    }
    // Stamp is the one type of the table above without a case of its own. A type added to the
    // table needs its case, or it would be made as a stamp.
    default: made = pageObject->AddRootStamp(prect, icon, name); break;
    }
    // From here on madeAnnot is set for whichever type was made, and annot is taken from it
    // because the page's own methods do not fill annot.
    if (!madeAnnot) madeAnnot = made;
    annot = madeAnnot->GetHandle();
    if (contents) madeAnnot->SetContents(*contents);
    // A title belongs to markup annotations; for a link or a watermark it is passed over.
    if (title && made) made->SetTitle(*title);
    if (border) madeAnnot->SetBorderLineWidth(*border);
    if (dash) madeAnnot->SetBorderDashPattern({*dash, 0});
    // A watermark was given its colour when it was made.
    if (rgb && subtype != ADP::Watermark) madeAnnot->SetColor(*rgb);
    // The geometry is the constructor's; the rest of the shared options here.
    AnnotShapeOptions rest = o;
    // These were used by the constructors and would be applied a second time. A free text keeps
    // its ending, since AddRootFreeText was not given one.
    rest.line.reset(), rest.points.reset(), rest.ink.reset();
    if (subtype != ADP::FreeText) rest.le.reset();
    // The check needs the finished object, because it asks for its class. A refusal therefore
    // undoes the addition and returns before the save, and no output file is written.
    if (!AnnotApplyShape(*madeAnnot, rest, true)) {
        doc.Undo(false);
        return Usage();
    }
    AnnotApplyShape(*madeAnnot, rest);
    if (opacity && made) made->SetOpacity(*opacity);
    // Only a watermark can take an opacity without being a markup annotation. For a link the
    // addition is undone and the usage text shown.
    if (opacity && !made) {
        const auto watermark = std::dynamic_pointer_cast<DAL::Watermark>(madeAnnot);
        if (!watermark) {
            doc.Undo(false);
            return Usage();
        }
        watermark->SetOpacity(*opacity);
    }
    // made is set here, because --popup was refused for a link and a watermark before the file was
    // opened.
    if (popup) made->AddMarkupPopup();
    // The line is put together before a possible Undo, which takes the annotation away again.
    std::string line = AnnotLine(static_cast<std::uint32_t>(pageNumber), annot) + " nm=" + AnnotLineText(madeAnnot->GetName());
    // Read after AddMarkupPopup, which is what gives the annotation its popup.
    if (popup) line += " popup " + AnnotObjId(annot->popup);
    // The save below still takes place, so --undo gives an output file made from the restored
    // state.
    if (undo) doc.Undo(false);

    if (full) {
        AnnotSaveFull(doc, out);
    } else {
        doc.SaveAs(Bast::U8ToU16(out), nullptr);
        Tavro::Tool::PrintSaveWarnings(core->GetStore().GetSaveWarnings());
    }
    // Printed after the save, so a save that throws leaves no "added" line behind.
    std::cout << "added " << line << "\n";
    if (undo) std::cout << "undone\n";
    return 0;
}

// The annotation named by --nm or --obj on any page: its page number and handle.
bool AnnotFind(DAL::Document& doc, const std::string& nm, long obj, std::uint32_t& pageNumber, DAL::AnnotHandle& found)
{
    // A positive obj selects the search by number, and nm is then ignored. Pages are walked from
    // the first, and the first match ends the search; a name that occurs on two pages finds the
    // one on the earlier page.
    const std::wstring name = Bast::U8ToU16(nm);
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto annots = doc.GetPage(n)->GetHandle()->annots;
        if (!annots) continue;
        for (const auto& item : annots->items) {
            // Entries without a readable annotation have nothing to compare and are skipped.
            if (!item.second) continue;
            // The generation is not compared. An annotation stored directly in the page's list has
            // no number and can be found by its name only.
            const bool match = obj > 0 ? item.second.IsIndirect() &&
                                             item.second.GetObjID().number == static_cast<std::uint64_t>(obj)
                                       : item.second->name == name;
            if (match) {
                pageNumber = n;
                found = item.second;
                return true;
            }
        }
    }
    return false;
}

// Finds the target, takes a snapshot, deletes, and reports from the result that AnnotDelete fills.
// The output file is written with --undo as well, and then from the restored document.
int AnnotDeleteCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, nm;
    long obj = 0;
    bool undo = false, byName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--nm" && hasValue) {
            nm = args[++i];
            // Kept apart from nm so that --nm with an empty string still counts as given.
            byName = true;
        } else if (a == "--obj" && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 9999999999.0 || v != static_cast<long>(v))
                return Usage();
            obj = static_cast<long>(v);
        } else if (a == "--undo") {
            undo = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    // True when both or neither of --nm and --obj are given; exactly one of them is wanted.
    if (file.empty() || out.empty() || byName == (obj > 0)) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle annot;
    // Returns before the snapshot and the save, so no output file is made for an unknown name or
    // number.
    if (!AnnotFind(doc, nm, obj, pageNumber, annot)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    doc.TakeSnapshot();
    // deleted lists the objects that went, with id and subtype, and detached holds handles to
    // those that were let go but still exist.
    DAL::AnnotDeleteResult result;
    DAL::AnnotDelete(doc.GetCore(), doc.GetPage(pageNumber)->GetHandle(), annot, &result);
    for (const auto& d : result.deleted)
        std::cout << "deleted " << d.id.number << " " << d.id.generation << " " << d.subtype << "\n";
    for (const auto& h : result.detached) std::cout << "detached " << AnnotObjId(h) << "\n";
    if (undo) {
        // The report above has been printed already, so it shows what was deleted even though it
        // comes back here.
        doc.Undo(false);
        std::cout << "undone\n";
    }
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(doc.GetCore()->GetStore().GetSaveWarnings());
    return 0;
}

// The state line of a root or reply; "-" for a lookup the file's state
// replies make fail.
std::string AnnotStateLine(const DAL::Annotation& a)
{
    // For other annotations the line is left out altogether, not printed with dashes.
    if (!a.IsRoot() && !a.IsReply()) return {};
    // The values returned by GetStateMarked and GetStateReview index these tables, so their order
    // has to follow the two enums. AnnotEditCommand uses the same order the other way round.
    static constexpr const char* marked[] = {"Marked", "Unmarked"};
    static constexpr const char* review[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
    std::string m = "-", r = "-";
    // The two lookups are caught apart, so a failure of one leaves its own dash and the other
    // state is still shown: "state - Accepted".
    try {
        m = marked[a.GetStateMarked()];
    } catch (const Bast::Errors&) {
    }
    try {
        r = review[a.GetStateReview()];
    } catch (const Bast::Errors&) {
    }
    return "  state " + m + " " + r + "\n";
}

// The annots line and --detail block of one annotation.
std::string AnnotBlock(std::uint32_t n, const std::shared_ptr<DAL::Core>& core, const DAL::AnnotPageHandle& page,
                       const DAL::AnnotHandle& h)
{
    // Errors from these two calls go on to the caller, while those from the parts below are caught
    // here.
    std::string out = AnnotLine(n, h) + "\n" + Tavro::Tool::AnnotDetail(*h.Get());
    // The text is appended after the call has returned, so a failure costs these lines alone and
    // the block goes on.
    try {
        out += Tavro::Tool::AnnotNoteDetail(core, page, h);
    } catch (const Bast::Errors&) {
    }
    // Caught for itself again, so that a note part that failed above does not take the state line
    // with it.
    try {
        out += AnnotStateLine(DAL::Annotation(h, page, core));
    } catch (const Bast::Errors&) {
    }
    return out;
}

// The target of --nm NAME or --obj NUM at args[i].
bool AnnotTargetArg(const std::vector<std::string>& args, std::size_t& i, std::string& nm, long& obj, bool& byName)
{
    // Refused without moving i, when the option is the last word.
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--nm") {
        nm = args[++i];
        byName = true;
        return true;
    }
    // Both callers come here with --nm or --obj only, so whatever is not --nm is read as an object
    // number: whole and at least 1, which lets 0 mean that none was given.
    double v = 0;
    if (!Tavro::Tool::ParseReal(args[++i], v) || v < 1 || v > 9999999999.0 || v != static_cast<long>(v)) return false;
    obj = static_cast<long>(v);
    return true;
}

// Gives the bit itself and not its position: "print" is third and gives 4, "lockedcontents" is
// tenth and gives 512. An unknown name gives 0, which no flag uses.
int AnnotFlagBit(const std::string& name)
{
    // A name's place is its bit number. AnnotDetail holds the same list for printing, and the two
    // must be kept in the same order.
    static constexpr const char* names[] = {"invisible", "hidden", "print", "nozoom", "norotate",
                                            "noview", "readonly", "locked", "togglenoview", "lockedcontents"};
    for (int i = 0; i < 10; ++i)
        if (name == names[i]) return 1 << i;
    return 0;
}

// Checks everything about the target and its class first and only then takes the snapshot, so the
// setters below run in one step that a single Undo reverses. What is printed at the end is read
// back after that Undo.
int AnnotEditCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, out, nm, replyTo, state, author;
    long obj = 0;
    bool undo = false, byName = false, authorGiven = false;
    std::optional<std::wstring> contents, title, subject;
    std::optional<std::vector<double>> color, rect, dash;
    std::optional<double> opacity, border;
    std::optional<int> style;
    // Kept in the order given, so when a flag is named twice the later setting wins.
    std::vector<std::pair<int, bool>> flags;
    AnnotShapeOptions shape;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (const int r = AnnotShapeArg(args, i, shape); r != 0) {
            if (r < 0) return Usage();
        } else if (a == "--nm" || a == "--obj") {
            if (!AnnotTargetArg(args, i, nm, obj, byName)) return Usage();
        } else if ((a == "--contents" || a == "--title" || a == "--subject") && hasValue) {
            (a == "--contents" ? contents : a == "--title" ? title : subject) = Bast::U8ToU16(args[++i]);
        } else if (a == "--color") {
            if (hasValue && args[i + 1] == "none") {
                ++i;
                // An empty list is "none" and differs from an optional that is not set, which
                // leaves the colour as it is.
                color = std::vector<double>{};
            } else {
                std::vector<double> v;
                if (!AnnotNumbers(args, i, v) || v.size() != 3) return Usage();
                color = v;
            }
        } else if (a == "--rect") {
            std::vector<double> v;
            if (!AnnotNumbers(args, i, v) || v.size() != 4) return Usage();
            rect = v;
        } else if (a == "--dash") {
            std::vector<double> v;
            if (!AnnotNumbers(args, i, v)) return Usage();
            dash = v;
        } else if ((a == "--opacity" || a == "--border") && hasValue) {
            double v = 0;
            if (!Tavro::Tool::ParseReal(args[++i], v)) return Usage();
            (a == "--opacity" ? opacity : border) = v;
        } else if (a == "--style" && hasValue) {
            static const std::string styles = "SDBIU";
            const std::string v = args[++i];
            // The length is tested first, because only the first character is looked up; without
            // it "SD" would pass as S.
            if (v.size() != 1 || styles.find(v[0]) == std::string::npos) return Usage();
            // The position in "SDBIU" becomes the BorderStyleKind, so S is 0 and U is 4. The
            // letters must stay in the order of that enum.
            style = static_cast<int>(styles.find(v[0]));
        } else if (a == "--flag" && i + 2 < args.size()) {
            // Both words are looked at before i moves: the name must have a bit and the second
            // word must be on or off.
            const int bit = AnnotFlagBit(args[i + 1]);
            const std::string on = args[i + 2];
            if (bit == 0 || (on != "on" && on != "off")) return Usage();
            flags.emplace_back(bit, on == "on");
            i += 2;
        } else if (a == "--reply-to" && hasValue) {
            replyTo = args[++i];
        } else if (a == "--state" && hasValue) {
            state = args[++i];
        } else if (a == "--author" && hasValue) {
            author = args[++i];
            // An empty author is allowed, so the option is remembered and not judged by its text.
            authorGiven = true;
        } else if (a == "--undo") {
            undo = true;
        } else if (file.empty() && !a.empty() && a[0] != '-') {
            file = a;
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    static constexpr const char* marked[] = {"Marked", "Unmarked"};
    static constexpr const char* review[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
    // The name alone decides which kind of state is meant, since no word is in both lists:
    // "Unmarked" gives markedState 1, "None" gives reviewState 4. -1 leaves that kind alone.
    int markedState = -1, reviewState = -1;
    for (int k = 0; k < 2; ++k)
        if (state == marked[k]) markedState = k;
    for (int k = 0; k < 5; ++k)
        if (state == review[k]) reviewState = k;
    // A state must be one of the seven names and needs --author, because it is set together with
    // the author's name.
    if (!state.empty() && ((markedState < 0 && reviewState < 0) || !authorGiven)) return Usage();
    if (file.empty() || out.empty() || byName == (obj > 0)) return Usage();

    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle handle, target;
    if (!AnnotFind(doc, nm, obj, pageNumber, handle)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    std::uint32_t targetPage = 0;
    // The annotation to reply to is searched by name on every page, and its page is noted because
    // it may not be the page of the edited one.
    if (!replyTo.empty() && !AnnotFind(doc, replyTo, 0, targetPage, target)) {
        std::cerr << "tavro-tool: no annotation " << replyTo << "\n";
        return 1;
    }
    const std::shared_ptr<DAL::Core> core = doc.GetCore();
    const DAL::AnnotPageHandle page = doc.GetPage(pageNumber)->GetHandle();
    // The object is made for the dictionary's subtype, and the casts after it find out what it can
    // take.
    const auto annot = DAL::Annotation::Create(core, page, handle);
    auto* markup = dynamic_cast<DAL::MarkupAnnotation*>(annot.get());
    auto* watermark = dynamic_cast<DAL::Watermark*>(annot.get());
    // The setters below use markup without a test, so title, subject and opacity are refused here
    // when it is null. Opacity is let through for a watermark, which has its own setter.
    if ((title || subject || (opacity && !watermark)) && !markup) {
        std::cerr << "tavro-tool: not a markup annotation\n";
        return 1;
    }
    // A trial run that changes nothing, made before the snapshot so that a wrong option needs no
    // undo.
    if (!AnnotApplyShape(*annot, shape, true)) {
        std::cerr << "tavro-tool: an option that is not of this annotation's type\n";
        return 1;
    }
    doc.TakeSnapshot();
    if (contents) annot->SetContents(*contents);
    if (title) markup->SetTitle(*title);
    if (subject) markup->SetSubject(*subject);
    if (rect) annot->SetRect(DAL::AnnotRect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]));
    // bit comes from AnnotFlagBit, so it is a mask and not an index.
    for (const auto& [bit, on] : flags) annot->SetFlag(static_cast<DAL::AnnotationFlag>(bit), on);
    if (border) annot->SetBorderLineWidth(*border);
    if (dash) annot->SetBorderDashPattern({*dash, 0});
    if (style) annot->SetBorderStyle(static_cast<ADP::BorderStyleKind>(*style));
    if (color) annot->SetColor(DAL::Annotation::ColorRGB(*color));
    if (opacity && markup) markup->SetOpacity(*opacity);
    if (opacity && watermark) watermark->SetOpacity(*opacity);
    // Comes after SetRect, so with both --rect and, for example, --line the geometry of the line
    // is set last.
    AnnotApplyShape(*annot, shape);
    // The edited annotation becomes the reply and the one named by --reply-to its parent. The
    // parent is opened on its own page.
    if (target) DAL::Annotation::Create(core, doc.GetPage(targetPage)->GetHandle(), target)->AddReply(handle);
    // At most one of the two state calls runs, as a name fits one list only.
    if (markedState >= 0) annot->SetStateMarked(static_cast<DAL::Annotation::StateMarked>(markedState), Bast::U8ToU16(author));
    if (reviewState >= 0) annot->SetStateReview(static_cast<DAL::Annotation::StateReview>(reviewState), Bast::U8ToU16(author));
    if (undo) doc.Undo(false);
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(core->GetStore().GetSaveWarnings());
    // The page is fetched again, so the block shows the document as it stands after the edit or
    // after its undo, not the values asked for.
    const DAL::AnnotPageHandle after = doc.GetPage(pageNumber)->GetHandle();
    std::cout << AnnotBlock(pageNumber, core, after, handle);
    return 0;
}

// Reads only and writes no file. It finds the start like the other commands and prints it, with
// the replies below it, one line each.
int AnnotThreadCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    using Tavro::Tool::Usage;
    std::string file, nm;
    long obj = 0;
    bool byName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--nm" || args[i] == "--obj") {
            if (!AnnotTargetArg(args, i, nm, obj, byName)) return Usage();
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return Usage();
        }
    }
    if (file.empty() || byName == (obj > 0)) return Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    std::uint32_t pageNumber = 0;
    DAL::AnnotHandle root;
    if (!AnnotFind(doc, nm, obj, pageNumber, root)) {
        std::cerr << "tavro-tool: no such annotation\n";
        return 1;
    }
    // Built once from the annotations of this page. Replies are then looked up in it without
    // another walk over the list.
    const DAL::AnnotChildIndex index(doc.GetPage(pageNumber)->GetHandle());
    // Depth first with a work list; an annotation met again is not
    // followed, and a thread deeper than the chain cap is cut there.
    std::vector<std::pair<DAL::AnnotHandle, std::size_t>> work{{root, 0}};
    // Annotations are told apart by the object behind the handle. The start is in the set from the
    // beginning, so a ring of replies that leads back to it ends there.
    std::unordered_set<const void*> seen{root.GetRep()};
    while (!work.empty()) {
        // The pair is copied, as a reference into the vector would be left hanging by the pop_back
        // that follows.
        const auto [h, depth] = work.back();
        work.pop_back();
        std::cout << std::string(depth * 2, ' ') << AnnotLine(pageNumber, h) << "\n";
        const DAL::AnnotList replies = index.Get(h, DAL::AnnotChildIndex::Reply);
        // The dots stand one level deeper, where the replies would have been. They appear only
        // when there are replies to leave out.
        if (!replies.empty() && depth + 1 >= ADP::kMaxAnnotationChain) {
            std::cout << std::string((depth + 1) * 2, ' ') << "...\n";
            continue;
        }
        // Pushed in reverse because the last one pushed is taken first. With replies A and B, B
        // goes in before A, so A and its whole subtree are printed before B.
        for (auto it = replies.rbegin(); it != replies.rend(); ++it)
            if (seen.insert(it->GetRep()).second) work.emplace_back(*it, depth + 1);
    }
    return 0;
}

// Ties the command's name to its function and its help text. The text is written by hand, so a
// change to the options read above has to be made here too.
Tavro::Tool::CommandRegistration annotEditReg(
    "annot-edit", &AnnotEditCommand,
    "  annot-edit FILE OUT (--nm NAME | --obj NUM) [--contents T] [--title T] [--subject T] [--color R G B|none]\n"
    "            [--opacity A] [--rect X0 Y0 X1 Y1] [--flag NAME on|off] [--border W] [--dash D...]\n"
    "            [--style S|D|B|I|U] [--reply-to NAME] [--state STATE --author NAME] [--undo]\n"
    "            [--line X1 Y1 X2 Y2] [--points X Y ...] [--le START END] [--ink \"X Y ...;X Y ...\"]\n"
    "            [--interior R G B|none] [--cloudy I] [--angle DEG] [--callout X1 Y1 X2 Y2 [X3 Y3]] [--le END]\n"
    "                       edits one annotation in one snapshot (--undo: undone) and saves OUT; prints\n"
    "                       its annots line and --detail block\n");
Tavro::Tool::CommandRegistration annotThreadReg(
    "annot-thread", &AnnotThreadCommand,
    "  annot-thread FILE (--nm NAME | --obj NUM)\n"
    "                       the reply tree below the annotation, two spaces per level\n");
Tavro::Tool::CommandRegistration annotAddReg(
    "annot-add", &AnnotAddCommand,
    "  annot-add FILE OUT --page N --type Highlight|Underline|Squiggly|StrikeOut (--quads X1 Y1 ... X8 Y8 ... |\n"
    "            --rect X0 Y0 X1 Y1: over the text under it)\n"
    "  annot-add FILE OUT --page N --type T --rect X0 Y0 X1 Y1 with, by type: Line --line X1 Y1 X2 Y2\n"
    "            [--le START END]; Polygon|PolyLine --points X Y ... [--le START END] (Polygon [--cloudy I]);\n"
    "            Ink --ink \"X Y ...;X Y\"; Square|Circle [--interior R G B] [--cloudy I]; Caret [--symbol P|none];\n"
    "            Stamp --icon NAME [--angle DEG]; FreeText --contents TEXT [--da DA] [--cloudy I]\n"
    "            [--callout X1 Y1 X2 Y2 [X3 Y3] --le END];\n"
    "            Watermark (--text TEXT --font STDNAME --size S [--align 0|1|2] [--spacing LS] | --image FILE.ppm\n"
    "            --size W H) [--angle DEG]; Text [--icon NAME]; FileAttachment --file PATH [--desc TEXT]\n"
    "            [--icon NAME]; Link --dest PAGE [--border W]; all [--border W] [--dash D...] (angles\n"
    "            counter-clockwise) [--contents TEXT] [--title TEXT] [--color R G B] [--opacity A] [--nm NAME]\n"
    "            [--popup] [--undo] [--full]\n"
    "                       adds an annotation (quads in QuadPoints order, colours 0..1; --popup: with a\n"
    "                       popup; --undo: undone again) and saves OUT incrementally (--full: rewritten);\n"
    "                       prints added, the annots line, nm=NAME and popup NUM GEN\n");
// The help text lists the lines that AnnotDeleteCommand prints, in the order in which it prints
// them.
Tavro::Tool::CommandRegistration annotDeleteReg(
    "annot-delete", &AnnotDeleteCommand,
    "  annot-delete FILE OUT (--nm NAME | --obj NUM) [--undo]\n"
    "                       deletes an annotation with its popup, replies and state replies and saves OUT;\n"
    "                       one deleted NUM GEN SUBTYPE line per object, detached NUM GEN per group member\n");

}  // namespace

namespace Tavro::Tool {

std::string AnnotNumber(double v)
{
    // -0 compares equal to 0, so the assignment replaces it with a plain zero and leaves other
    // values alone.
    if (v == 0) v = 0;  // no -0
    char buf[64];
    // Without a format to_chars gives the shortest text that reads back to the same double, and it
    // does not depend on the locale. Such text is far shorter than 64 characters, so r.ec needs no
    // test.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no closing zero byte, so the end has to come from r.ptr.
    return std::string(buf, r.ptr);
}

std::string AnnotLineText(const std::wstring& text)
{
    // The text is turned into UTF-8 first and then read byte by byte. That works because the bytes
    // of a longer character are 0x80 or above and cannot be taken for a line break or a tab.
    std::string out;
    for (const char c : Corvane::Bast::U16ToU8(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// Errors are caught at two levels: the outer one gives up a page and goes on to the next, the
// inner one gives up a single annotation. A damaged entry therefore does not hide the rest of the
// listing.
int AnnotsDetail(const std::string& file, const std::optional<std::string>& password)
{
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    bool failed = false;
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        try {
            const DAL::AnnotPageHandle page = doc.GetPage(n)->GetHandle();
            const auto annots = page->annots;
            if (!annots) continue;
            for (const auto& item : annots->items) {
                try {
                    // An entry is a pair. With a second handle it gets the line and the detail
                    // block; with the first alone, just the line.
                    if (item.second) {
                        std::cout << AnnotBlock(n, doc.GetCore(), page, item.second);
                    } else if (item.first) {
                        // Printed from the first handle, with "-" where the subtype is empty, so
                        // that the line keeps its fields.
                        const auto r = item.first->NormalizedRect();
                        std::cout << n << " " << AnnotObjId(item.first) << " "
                                  << (item.first->subtype.empty() ? std::string("-") : item.first->subtype) << " "
                                  << AnnotNumber(r[0]) << " " << AnnotNumber(r[1]) << " " << AnnotNumber(r[2]) << " "
                                  << AnnotNumber(r[3]) << "\n";
                    }
                } catch (const Bast::Errors& e) {
                    PrintErrors(e);
                    // Remembered for the return value; the loop goes on.
                    failed = true;
                }
            }
        } catch (const Bast::Errors& e) {
            PrintErrors(e);
            failed = true;
        }
    }
    // 1 means that at least one error was reported, although the other lines were printed.
    return failed ? 1 : 0;
}

// The lines of the drawn types: line and endings, vertex, stroke and point
// counts, a stamp's turn and content box, a shape's cloud margin.
std::string AnnotShapeDetail(const ADP::Dictionary_Annotation& a)
{
    std::string out;
    // The file's names are turned into enum values and back, so what is printed is the name of the
    // value that was understood. A list that does not hold exactly two names prints as "None
    // None".
    const auto endings = [](const std::vector<std::string>& le) {
        if (le.size() != 2) return std::string("None None");
        return std::string(DAL::LineEndingName(ADP::LineEndingOf(le[0]))) + " " +
               DAL::LineEndingName(ADP::LineEndingOf(le[1]));
    };
    switch (a.subtype) {
    case ADP::Line: {
        const std::vector<double>& l = a.line.line;
        out += "  line";
        // A line that does not have exactly four numbers is shown as 0 0 0 0, which keeps the
        // count of fields.
        for (std::size_t i = 0; i < 4; ++i) out += " " + AnnotNumber(l.size() == 4 ? l[i] : 0);
        out += " le " + endings(a.line.lineEndings) + "\n";
        break;
    }
    case ADP::Polygon:
    case ADP::PolyLine: {
        const auto& k = a.subtype == ADP::Polygon ? a.polygon : a.polyLine;
        // The vertices are a flat list of X and Y, so half its length is the number of points.
        out += "  vertices " + std::to_string(k.vertices.size() / 2) + " le " + endings(k.lineEndings) + "\n";
        break;
    }
    case ADP::Ink: {
        std::size_t points = 0;
        // The first number printed counts the strokes, the second the points of all strokes
        // together. Strokes of 4 and 6 numbers give "ink 2 5".
        for (const auto& stroke : a.inkList) points += stroke.size() / 2;
        out += "  ink " + std::to_string(a.inkList.size()) + " " + std::to_string(points) + "\n";
        break;
    }
    case ADP::Square:
    case ADP::Circle: {
        const auto& k = a.subtype == ADP::Square ? a.square : a.circle;
        double m = 0;
        if (k.borderEffect && k.borderEffect->IsCloudy()) {
            // A width of 0 is counted as 1 in the product. Intensity 2 with width 1.5 gives 21,
            // and with width 0 it gives 14. Without a cloudy effect the margin stays 0.
            const double w = a.Border().width;
            m = k.borderEffect->intensity * (w == 0 ? 1 : w) * 7;
        }
        out += "  margin " + AnnotNumber(m) + "\n";
        break;
    }
    case ADP::Stamp:
    case ADP::Watermark: {
        out += "  rotate " + AnnotNumber(a.subtype == ADP::Stamp ? a.stamp.rotate : a.watermark.rotate) + "\n";
        if (a.appearance) {
            // The box comes from the normal appearance when that is a form with four numbers in
            // its box. Otherwise the rectc line is left out and just the rotation is shown.
            const auto f = a.appearance->normal.Get<ADP::Stream_XObject_Form>();
            if (f && f->bbox.size() == 4)
                out += "  rectc " + AnnotNumber(f->bbox[0]) + " " + AnnotNumber(f->bbox[1]) + " " +
                       AnnotNumber(f->bbox[2]) + " " + AnnotNumber(f->bbox[3]) + "\n";
        }
        break;
    }
    default: break;
    }
    return out;
}

// The lines up to flags, and the ap line, are printed for every annotation, with empty text or
// "none" where nothing is set; irt and popup appear only when present. The lines that depend on
// the type come last.
std::string AnnotDetail(const ADP::Dictionary_Annotation& a)
{
    std::string out;
    out += "  nm " + AnnotLineText(a.name) + "\n";
    out += "  contents " + AnnotLineText(a.contents) + "\n";
    out += "  title " + AnnotLineText(a.title) + "\n";
    out += "  subject " + AnnotLineText(a.subject) + "\n";
    const std::vector<double>& c = a.color;
    // Filled by the number of components: one is grey and is repeated, three are taken as they
    // are, four are CMYK. CMYK 0 1 1 0.5 gives 0.5 0 0. Any other count leaves rgb empty, which
    // prints as "none".
    std::vector<double> rgb;
    if (c.size() == 1) rgb = {c[0], c[0], c[0]};
    else if (c.size() == 3) rgb = c;
    else if (c.size() == 4) rgb = {(1 - c[3]) * (1 - c[0]), (1 - c[3]) * (1 - c[1]), (1 - c[3]) * (1 - c[2])};
    if (rgb.empty()) out += "  color none\n";
    else out += "  color " + AnnotNumber(rgb[0]) + " " + AnnotNumber(rgb[1]) + " " + AnnotNumber(rgb[2]) + "\n";
    out += "  opacity " + AnnotNumber(a.opacity) + "\n";
    // The same names in the same order as in AnnotFlagBit, so what is printed here can be given to
    // --flag.
    static constexpr const char* flagNames[] = {"invisible", "hidden", "print", "nozoom", "norotate",
                                                "noview", "readonly", "locked", "togglenoview", "lockedcontents"};
    std::string names;
    for (unsigned i = 0; i < 10; ++i) {
        if ((a.flags & (1u << i)) == 0) continue;
        if (!names.empty()) names += ",";
        names += flagNames[i];
    }
    // The whole number is printed beside the names, so bits beyond the ten named ones can still be
    // seen. Flags 132, which is 128 + 4, prints as "132 (print,locked)".
    out += "  flags " + std::to_string(a.flags) + " (" + names + ")\n";
    // Reply type 1 means grouped with the other annotation; other values are shown as a reply.
    if (a.inReplyTo) out += "  irt " + AnnotObjId(a.inReplyTo) + (a.replyType == 1 ? " group" : " reply") + "\n";
    if (a.popup) out += "  popup " + AnnotObjId(a.popup) + "\n";
    std::string ap;
    if (a.appearance) {
        const auto d = a.appearance.operator->();
        if (d->normal) ap += "N";
        // The comma is put in front only when something is there already, so an annotation with
        // just a down appearance prints "D".
        if (d->rollover) ap += ap.empty() ? "R" : ",R";
        if (d->down) ap += ap.empty() ? "D" : ",D";
    }
    out += "  ap " + (ap.empty() ? std::string("none") : ap) + "\n";
    out += AnnotShapeDetail(a);
    return out;
}

}  // namespace Tavro::Tool
