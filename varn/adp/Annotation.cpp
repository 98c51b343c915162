/*
 * Reads an annotation dictionary into typed members, answers questions about it and writes it
 * back. Keys common to all annotations are in one table; those of a subtype are in a group with a
 * table of its own, and subtype picks the group. The constructor, SaveRules and Walk each switch
 * on subtype, so a new family has to be added to all three. Border and InkList are also read by
 * hand, because damaged values there are tolerated rather than raised. ListReplyChain links
 * annotations through inReplyTo.
 */
#include "varn/adp/Annotation.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Font.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

const KeyDef AnnotationTextKeys::keys[4] = {Key<&G::open>("Open"), NameKey<&G::icon>("Name", optional, "Note"),
                                  Key<&G::state>("State"), Key<&G::stateModel>("StateModel")};

// The default of H is a code from Names::highlightingMode, not a name, so it depends on the
// numbering of that table.
const KeyDef AnnotationLinkKeys::keys[5] = {
    Key<&G::action>("A"), Key<&G::destination>("Dest"),
    ChoiceKey<&G::highlight, Names::highlightingMode>("H", optional, 1), Key<&G::uriAction>("PA"),
    Key<&G::quadPoints>("QuadPoints")};

const KeyDef AnnotationFreeTextKeys::keys[7] = {Key<&G::defaultAppearance>("DA"), Key<&G::quadding>("Q"),
                                  Key<&G::defaultStyle>("DS"), Key<&G::callout>("CL"),
                                  Key<&G::borderEffect>("BE"), Key<&G::rectDiff>("RD"),
                                  NameKey<&G::lineEnding>("LE", optional, "None")};

// LE fills lineEndings here and in the polygon table and is given no default, while the free text
// table reads the same key into a single lineEnding that defaults to None.
const KeyDef AnnotationLineKeys::keys[10] = {Key<&G::line>("L"), NameKey<&G::lineEndings>("LE"),
                                  Key<&G::interiorColor>("IC"), Key<&G::leaderLength>("LL"),
                                  Key<&G::leaderExtension>("LLE"), Key<&G::caption>("Cap"),
                                  Key<&G::leaderOffset>("LLO"),
                                  NameKey<&G::captionPosition>("CP", optional, "Inline"),
                                  Key<&G::measure>("Measure"), Key<&G::captionOffset>("CO")};

const KeyDef AnnotationShapeKeys::keys[3] = {Key<&G::interiorColor>("IC"), Key<&G::borderEffect>("BE"),
                                  Key<&G::rectDiff>("RD")};

const KeyDef AnnotationPolyKeys::keys[5] = {Key<&G::vertices>("Vertices"), NameKey<&G::lineEndings>("LE"),
                                  Key<&G::interiorColor>("IC"), Key<&G::borderEffect>("BE"),
                                  Key<&G::measure>("Measure")};

// One table for four subtypes: highlight, underline, squiggly and strike-out all go through the
// textMarkup member.
const KeyDef AnnotationTextMarkupKeys::keys[1] = {Key<&AnnotationTextMarkupKeys::quadPoints>("QuadPoints")};

// Name is the icon key of four families, each with its own default: Note for text, Draft here,
// PushPin for file attachments and Speaker for sounds. An absent Name can therefore be understood
// only together with the subtype.
const KeyDef AnnotationStampKeys::keys[2] = {NameKey<&G::icon>("Name", optional, "Draft"), Key<&G::rotate>("Rotate")};

const KeyDef AnnotationCaretKeys::keys[2] = {Key<&G::rectDiff>("RD"), NameKey<&G::symbol>("Sy", optional, "None")};

const KeyDef AnnotationPopupKeys::keys[2] = {Key<&G::parent>("Parent"), Key<&G::open>("Open")};

const KeyDef AnnotationFileAttachmentKeys::keys[2] = {Key<&G::file>("FS"),
                                  NameKey<&G::icon>("Name", optional, "PushPin")};

const KeyDef AnnotationSoundKeys::keys[2] = {Key<&G::sound>("Sound"), NameKey<&G::icon>("Name", optional, "Speaker")};

const KeyDef AnnotationMovieKeys::keys[2] = {Key<&G::movie>("Movie"), Key<&G::activation>("A")};

const KeyDef AnnotationScreenKeys::keys[3] = {Key<&G::characteristics>("MK"), Key<&G::action>("A"),
                                  Key<&G::additionalActions>("AA")};

const KeyDef AnnotationPrinterMarkKeys::keys[1] = {NameKey<&AnnotationPrinterMarkKeys::markName>("MN")};

const KeyDef AnnotationTrapNetKeys::keys[3] = {Key<&G::lastModified>("LastModified"), NameKey<&G::annotStates>("AnnotStates"),
                                  Key<&G::fontFauxing>("FontFauxing")};

const KeyDef AnnotationWatermarkKeys::keys[2] = {Key<&AnnotationWatermarkKeys::fixedPrint>("FixedPrint"),
                                                 Key<&AnnotationWatermarkKeys::rotate>("Rotate")};

const KeyDef AnnotationThreeDKeys::keys[5] = {Key<&G::stream>("3DD"), Key<&G::view>("3DV"),
                                  Key<&G::activation>("3DA"), Key<&G::interactive>("3DI", optional, 1),
                                  Key<&G::viewBox>("3DB")};

// The order of the rows matters beyond reading: SaveRules looks up CA in this table and puts a new
// annotation's opacity ahead of the keys listed after it. A row moved across CA changes the order
// in which new annotations are written. A subtype that Names::annotationSubtype does not list
// becomes Other.
const KeyDef Dictionary_Annotation::keys[24] = {
    ChoiceKey<&A::subtype, Names::annotationSubtype>("Subtype", required, Other),
    Key<&A::rect>("Rect", required),
    Key<&A::contents>("Contents"),
    Key<&A::page>("P"),
    Key<&A::name>("NM"),
    Key<&A::modified>("M"),
    FlagsKey<&A::flags>("F"),
    Key<&A::appearance>("AP"),
    NameKey<&A::appearanceState>("AS"),
    Key<&A::border>("Border"),
    Key<&A::borderStyle>("BS"),
    Key<&A::color>("C"),
    Key<&A::structParent>("StructParent", optional, -1),
    Key<&A::oc>("OC"),
    Key<&A::title>("T"),
    Key<&A::popup>("Popup"),
    Key<&A::opacity>("CA", optional, 1),
    Key<&A::richText>("RC"),
    Key<&A::creationDate>("CreationDate"),
    Key<&A::inReplyTo>("IRT"),
    Key<&A::subject>("Subj"),
    ChoiceKey<&A::replyType, Names::replyType>("RT"),
    NameKey<&A::intent>("IT"),
    Key<&A::externalData>("ExData"),
};

namespace {

// LineEndingOf casts the position in this list to LineEndingStyle, so the order must be that of
// the enum: Diamond, third here, becomes value 2.
constexpr std::string_view annotLineEndings[] = {"Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "None",
                                                 "Butt", "ROpenArrow", "RClosedArrow", "Slash"};

}  // namespace

// Relies on the order of AnnotationSubtype: whatever lies from FreeText to Sound counts as markup,
// except Popup, and Text is tested by itself. An enumerator inserted into that range becomes
// markup without any change here, and SaveRules would then write CA for new annotations of that
// subtype.
bool IsMarkupSubtype(AnnotationSubtype subtype) noexcept
{
    return subtype == Text || (subtype >= FreeText && subtype <= Sound && subtype != Popup);
}

// The match is exact, including case; an empty or unknown name gives LineEndNone.
LineEndingStyle LineEndingOf(const std::string& name) noexcept
{
    for (std::size_t i = 0; i < std::size(annotLineEndings); ++i)
        if (annotLineEndings[i] == name) return static_cast<LineEndingStyle>(i);
    return LineEndNone;
}

Dictionary_Annotation::Dictionary_Annotation()
{
    SetKeyDefaults();
    // Set after SetKeyDefaults, which would otherwise overwrite it. SaveRules thus writes the text
    // family for a new annotation unless the caller picks another subtype.
    subtype = Text;
}

Dictionary_Annotation::Dictionary_Annotation(Document& doc, const COS::ObjectPtr& object)
    : AnnotsDictionary(doc, object)
{
    // Tested ahead of ReadKeys, so that a dictionary that is no annotation raises before any key
    // is read.
    if (!Accepts(*object, true))
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Dictionary_Annotation::Dictionary_Annotation", L"Subtype");
    ReadKeys(doc);
    borderAsRead = ReadBorder(doc);
    // subtype has just been filled by ReadKeys, which is why the groups cannot be read earlier.
    // Only one group is read; the others do not take values from keys that happen to share a name,
    // such as A of links, movies and screens.
    switch (subtype) {
    case Text: text.ReadGroup(doc, object); break;
    case Link: link.ReadGroup(doc, object); break;
    case FreeText:
        freeText.ReadGroup(doc, object);
        freeText.ForgetOddQuadding();
        break;
    case Line: line.ReadGroup(doc, object); break;
    case Square: square.ReadGroup(doc, object); break;
    case Circle: circle.ReadGroup(doc, object); break;
    case Polygon: polygon.ReadGroup(doc, object); break;
    case PolyLine: polyLine.ReadGroup(doc, object); break;
    case Highlight:
    case Underline:
    case Squiggly:
    case StrikeOut: textMarkup.ReadGroup(doc, object); break;
    case Stamp: stamp.ReadGroup(doc, object); break;
    case Caret: caret.ReadGroup(doc, object); break;
    case Ink:
        inkList = ReadInkList(doc);
        // The second copy and the flag let SaveRules tell an edited list from an untouched one.
        // The flag is set even when the file had no InkList, so SaveRules asks for the key as
        // well.
        inkListAsRead = inkList;
        inkRead = true;
        break;
    case Popup: popupKeys.ReadGroup(doc, object); break;
    case FileAttachment: {
        fileAttachment.ReadGroup(doc, object);
        // An icon given as a string names it all the same (written back as
        // the name it should have been).
        const COS::ObjectPtr icon = Detail::ResolveForValueForm(doc, Value("Name"));
        // An empty string is passed over, and icon keeps what ReadGroup gave it.
        if (icon && icon->IsString() && !icon->Text().empty()) fileAttachment.icon = icon->Text();
        break;
    }
    case Sound: sound.ReadGroup(doc, object); break;
    case Movie: movie.ReadGroup(doc, object); break;
    case Screen: screen.ReadGroup(doc, object); break;
    case PrinterMark: printerMark.ReadGroup(doc, object); break;
    case TrapNet: trapNet.ReadGroup(doc, object); break;
    case Watermark: watermark.ReadGroup(doc, object); break;
    case ThreeD: threeD.ReadGroup(doc, object); break;
    case Other: break;
    }
}

// Gives one entry for each stroke in the file, also for those that cannot be read, so positions
// stay the same. If the second of three strokes is damaged, the result is the first, an empty one
// and the third. A missing InkList, or one that is no array, gives no strokes.
std::vector<std::vector<double>> Dictionary_Annotation::ReadInkList(Document& doc) const
{
    // The list, each stroke and each coordinate may be given by reference.
    std::vector<std::vector<double>> strokes;
    const COS::ObjectPtr value = Detail::ResolveForValueForm(doc, Value("InkList"));
    if (!value || !value->IsArray()) return strokes;
    for (const COS::ObjectPtr& stroke : value->GetArray()) {
        std::vector<double> points;
        try {
            if (!GetArrayOfDoubleT1(false, stroke, doc, points)) points.clear();
        } catch (const Bast::Errors&) {
            // Drops numbers that were stored before the failure, so a stroke is either complete or
            // empty.
            points.clear();
        }
        strokes.push_back(std::move(points));
    }
    return strokes;
}

namespace {

// An unturned stamp or watermark has no Rotate, also after it was turned back.
void AnnotDropZeroRotate(COS::Dictionary& dict)
{
    const COS::ObjectPtr r = dict.Get("Rotate");
    if (r && r->IsNumber() && r->ToDouble() == 0) dict.Remove("Rotate");
}

}  // namespace

void Dictionary_Annotation::SaveRules(COS::Dictionary& dict) const
{
    // A new annotation says what it is, ahead of its other keys, and a new
    // markup annotation states its opacity in its place among them, also
    // when it is the default. One read from a file keeps these entries (or
    // their lack) as they were.
    if (!GetSource()) {
        const bool addType = !dict.Get("Type");
        const bool addOpacity = IsMarkup() && !dict.Get("CA");
        // Finds the row of CA. Without such a row the result is the table's size, after() is then
        // false for every key, and CA goes to the end.
        const std::size_t opacityAt = [] {
            for (std::size_t i = 0; i < std::size(keys); ++i)
                if (keys[i].key == "CA") return i;
            return std::size(keys);
        }();
        auto after = [&](const std::string& key) {
            for (std::size_t i = opacityAt + 1; i < std::size(keys); ++i)
                if (keys[i].key == key) return true;
            return false;
        };
        // Entries are moved out and set again because their order is what changes here. With
        // Subtype, Rect, T and Subj present, a new text annotation comes out as Type, Subtype,
        // Rect, T, CA, Subj: Subj is the first key whose row lies after CA. Family keys are added
        // by the switch further down and so follow all of these.
        std::vector<std::pair<std::string, COS::ObjectPtr>> entries;
        for (const auto& e : dict) entries.emplace_back(e.key, e.value);
        dict.Clear();
        if (addType) dict.Set("Type", COS::NewName("Annot"));
        bool opacityDone = !addOpacity;
        for (auto& [key, value] : entries) {
            if (!opacityDone && after(key)) {
                dict.Set("CA", COS::NewObject(opacity));
                opacityDone = true;
            }
            dict.Set(key, std::move(value));
        }
        // Reached when no key from after CA was present.
        if (!opacityDone) dict.Set("CA", COS::NewObject(opacity));
    }
    // With contentsHeld set, empty contents still leave a Contents key, holding an empty string.
    if (contentsHeld && contents.empty() && !dict.Get("Contents")) {
        COS::ObjectPtr empty;
        MakeTextString(empty, L"");
        dict.Set("Contents", std::move(empty));
    }
    // An author or subject emptied by its user goes: the key is written as
    // an empty string only where the file held one.
    for (const auto& [key, member] : {std::pair<std::string_view, const std::wstring*>{"T", &title},
                                      std::pair<std::string_view, const std::wstring*>{"Subj", &subject}}) {
        if (!member->empty()) continue;
        const COS::ObjectPtr written = dict.Get(key), read = Value(key);
        const auto emptyString = [](const COS::ObjectPtr& v) { return v && v->IsString() && v->Text().empty(); };
        // If the file had T as (Draft) and title is now empty, the empty string written for it is
        // removed. If the file itself had (), the key stays.
        if (emptyString(written) && read && !emptyString(read)) dict.Remove(key);
    }
    // A dash given to Border follows its three numbers, in an array of its own.
    if (border.size() == 3 && !borderDash.empty()) {
        COS::ObjectPtr array = COS::NewArray();
        for (const double v : border) array->GetArray().PushBack(COS::NewObject(v));
        COS::ObjectPtr dash = COS::NewArray();
        for (const double v : borderDash) dash->GetArray().PushBack(COS::NewObject(v));
        array->GetArray().PushBack(std::move(dash));
        dict.Set("Border", std::move(array));
    }
    // Only the annotation's own family is written: a subtype changed since
    // reading writes its new family, and the keys of the old one stay as
    // they were read.
    switch (subtype) {
    case Text: text.WriteGroup(dict); break;
    case Link: link.WriteGroup(dict); break;
    case FreeText: freeText.WriteGroup(dict); break;
    case Line: line.WriteGroup(dict); break;
    case Square: square.WriteGroup(dict); break;
    case Circle: circle.WriteGroup(dict); break;
    case Polygon: polygon.WriteGroup(dict); break;
    case PolyLine: polyLine.WriteGroup(dict); break;
    case Highlight:
    case Underline:
    case Squiggly:
    case StrikeOut: textMarkup.WriteGroup(dict); break;
    case Stamp:
        stamp.WriteGroup(dict);
        AnnotDropZeroRotate(dict);
        break;
    case Caret: caret.WriteGroup(dict); break;
    case Ink: {
        // Unchanged strokes keep the array as read, empty strokes and all.
        if (inkRead && inkList == inkListAsRead && Value("InkList")) break;
        // Reached for edited strokes, for a new annotation and for one turned into an ink
        // annotation after reading; the last two write InkList even when it is empty. Strokes that
        // could not be read are written here as empty arrays, since that is how ReadInkList kept
        // them.
        COS::ObjectPtr array = COS::NewArray();
        for (const std::vector<double>& stroke : inkList) {
            COS::ObjectPtr points = COS::NewArray();
            for (const double v : stroke) points->GetArray().PushBack(COS::NewObject(v));
            array->GetArray().PushBack(std::move(points));
        }
        dict.Set("InkList", std::move(array));
        break;
    }
    case Popup: popupKeys.WriteGroup(dict); break;
    case FileAttachment: fileAttachment.WriteGroup(dict); break;
    case Sound: sound.WriteGroup(dict); break;
    case Movie: movie.WriteGroup(dict); break;
    case Screen: screen.WriteGroup(dict); break;
    case PrinterMark: printerMark.WriteGroup(dict); break;
    case TrapNet: trapNet.WriteGroup(dict); break;
    case Watermark:
        watermark.WriteGroup(dict);
        AnnotDropZeroRotate(dict);
        break;
    case ThreeD: threeD.WriteGroup(dict); break;
    case Other: break;
    }
}

void Dictionary_Annotation::Walk(TypedWalk& walk) const
{
    // The subtype's own family of keys, as reading chose it.
    switch (subtype) {
    case Text: text.WalkGroup(walk); break;
    case Link: link.WalkGroup(walk); break;
    case FreeText: freeText.WalkGroup(walk); break;
    case Line: line.WalkGroup(walk); break;
    case Square: square.WalkGroup(walk); break;
    case Circle: circle.WalkGroup(walk); break;
    case Polygon: polygon.WalkGroup(walk); break;
    case PolyLine: polyLine.WalkGroup(walk); break;
    case Highlight:
    case Underline:
    case Squiggly:
    case StrikeOut: textMarkup.WalkGroup(walk); break;
    case Stamp: stamp.WalkGroup(walk); break;
    case Caret: caret.WalkGroup(walk); break;
    case Popup: popupKeys.WalkGroup(walk); break;
    case FileAttachment: fileAttachment.WalkGroup(walk); break;
    case Sound: sound.WalkGroup(walk); break;
    case Movie: movie.WalkGroup(walk); break;
    case Screen: screen.WalkGroup(walk); break;
    case PrinterMark: printerMark.WalkGroup(walk); break;
    case TrapNet: trapNet.WalkGroup(walk); break;
    case Watermark: watermark.WalkGroup(walk); break;
    case ThreeD: threeD.WalkGroup(walk); break;
    // Ink strokes are plain numbers held outside any key group, so there is no group to walk.
    case Ink:
    case Other: break;
    }
}

// For Other the name comes from the entry as read, so an unlisted subtype still gives its own
// name. Without such an entry, or when it is no name, the result is empty.
std::string Dictionary_Annotation::SubtypeName() const
{
    if (subtype != Other) {
        for (const NameChoice& c : Names::annotationSubtype)
            if (c.value == subtype) return std::string(c.name);
    }
    const COS::ObjectPtr value = Value("Subtype");
    return value && value->IsName() ? value->Text() : std::string();
}

// Puts the lower left corner first whichever corners the file gave: [200 300 100 50] gives 100,
// 50, 200, 300. Without a rectangle all four are 0, which a caller cannot tell from a real
// rectangle of that size.
std::array<double, 4> Dictionary_Annotation::NormalizedRect() const
{
    if (!rect) return {0, 0, 0, 0};
    const auto r = rect.Get();
    const double x0 = r->llx.GetValue(), y0 = r->lly.GetValue(), x1 = r->urx.GetValue(), y1 = r->ury.GetValue();
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

std::string Dictionary_Annotation::RectFault() const
{
    // Far beyond any page (a page's side is at most 14,400 units).
    constexpr double kFar = 1e7;
    const char* notFour = "Rect is not an array of four numbers";
    // Numbers by reference are left to the typed reading, which resolves
    // them: only a rectangle it could not read counts then.
    const auto byReference = [&] { return rect ? std::string() : std::string(notFour); };
    // Judges the entry as it stands in the file, not the rect member, and returns the first fault
    // found or an empty string. Once a reference turns up, only whether rect could be read is
    // tested: the distance and inversion tests are skipped.
    const COS::ObjectPtr value = Value("Rect");
    if (value && value->IsReference()) return byReference();
    if (!value || !value->IsArray() || value->GetArray().Count() != 4) return notFour;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const COS::ObjectPtr e = value->GetArray().Get(i);
        if (e && e->IsReference()) return byReference();
        if (!e || !e->IsNumber()) return notFour;
        try {
            v[i] = e->ToDouble();
        } catch (const Bast::Errors&) {
            return notFour;
        }
        // NaN needs the isfinite test, as it compares false with kFar and would also pass the
        // inversion test below.
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > kFar) return "Rect reaches beyond 1e7 units";
    }
    // Equal edges are no fault: [10 10 10 40] passes, while [100 0 50 20] is inverted because 100
    // is greater than 50.
    if (v[0] > v[2] || v[1] > v[3]) return "Rect is inverted (taken normalised)";
    return {};
}

std::string Dictionary_Annotation::Intent() const
{
    // An intent that only repeats the subtype's name says nothing more and is given as empty. The
    // next test brings one variant in capitalisation to a single spelling, so callers have one
    // name to compare; the intent member keeps the name as read.
    if (intent == SubtypeName()) return {};
    if (subtype == FreeText && intent == "FreeTextTypewriter") return "FreeTextTypeWriter";
    return intent;
}

Dictionary_Annotation::BorderValues Dictionary_Annotation::ReadBorder(Document& doc) const
{
    // The array, each number, the dash array and each dash may be given by
    // reference; a chain of references ends at its cap.
    BorderValues values;
    const COS::ObjectPtr value = Detail::ResolveForValueForm(doc, Value("Border"));
    if (!value || !value->IsArray()) return values;
    const COS::Array& a = value->GetArray();
    // An array of another length leaves BorderValues as it starts out, just like a missing Border.
    if (a.Count() != 3 && a.Count() != 4) return values;
    double numbers[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        try {
            // The first number that cannot be read ends the loop and the ones after it stay 0: in
            // [2 /X 3] the radius 2 is kept and the width is 0, because the 3 is never reached.
            if (!GetDouble(false, a.Get(i), doc, numbers[i])) break;
        } catch (const Bast::Errors&) {
            break;
        }
    }
    values.horizontalRadius = numbers[0];
    values.verticalRadius = numbers[1];
    values.width = numbers[2];
    // A dash array that cannot be read costs only the dash; the three numbers above are kept.
    if (a.Count() == 4) {
        try {
            if (!GetArrayOfDoubleT1(false, a.Get(3), doc, values.dash)) values.dash.clear();
        } catch (const Bast::Errors&) {
            values.dash.clear();
        }
    }
    return values;
}

// Lists what the annotation replies to, nearest first and without the annotation itself: if C
// replies to B and B to A, the list for C is B, A.
std::vector<Memory::SwapablePtr<Dictionary_Annotation>> ListReplyChain(
    const Memory::SwapablePtr<Dictionary_Annotation>& annotation, Bast::Errors* problems)
{
    std::vector<Memory::SwapablePtr<Dictionary_Annotation>> chain;
    std::set<const void*> seen;
    if (!annotation) return chain;
    // The starting annotation counts as met, so a chain that leads back to it ends there instead
    // of listing it.
    seen.insert(annotation.GetRep());
    Memory::SwapablePtr<Dictionary_Annotation> at = annotation;
    while (chain.size() < kMaxAnnotationChain) {
        Memory::SwapablePtr<Dictionary_Annotation> next;
        try {
            // A failure here ends the chain but keeps what is listed, including the annotation
            // whose inReplyTo was being read, as it was added one round earlier.
            next = at->inReplyTo;
        } catch (const Bast::Errors& e) {
            if (problems) problems->insert(problems->end(), e.begin(), e.end());
            break;
        }
        if (!next || !seen.insert(next.GetRep()).second) break;
        chain.push_back(next);
        at = next;
    }
    return chain;
}

}  // namespace Corvane::Varn::ADP
