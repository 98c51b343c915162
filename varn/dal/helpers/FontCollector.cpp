/*
 * Chooses an installed font file to stand in for a PDF font that has no usable program of its own.
 * The faces fontconfig lists, or a saved copy of that list, are turned by Build into records of a
 * name and its words, to which alias records and fifteen standard slots are added. RequestOf
 * reduces a font dictionary to a name, flags and a language, and MapRequest tries one rule after
 * another on it, from the exact design file down to a plain style fallback. KnownMapping is a
 * shortcut that answers common names without the list. The list, the configuration and the shared
 * collector are made once per process, each under its own lock.
 */
#include "varn/dal/helpers/FontCollector.h"

#include <fontconfig/fontconfig.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/helpers/StandardMetrics.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

using Collector = Fonts::FontCollector;

bool CollectorContains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// The size test comes first because the subtraction is unsigned: a tail longer than the text would
// otherwise wrap around to a huge offset.
bool CollectorEndsNoCase(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && IsEqualNoCase(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// A run of spaces, or one at either end, yields no empty word: "Arial  Bold " gives "Arial" and
// "Bold". The clear after the move puts the moved-from string back into a known empty state.
std::vector<std::string> CollectorSplitSpaces(const std::string& s)
{
    std::vector<std::string> words;
    std::string cur;
    for (char c : s) {
        if (c == ' ') {
            if (!cur.empty()) words.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

// The standard substitute names and the style word each may carry.
// Whether the record's words are the wanted ones in order, with nothing
// else between them but "PS", "MT", "MS" and the style word.
bool CollectorWordsMatch(const InstalledFont& record, const std::vector<std::string>& wanted, const char* styleWord)
{
    // Counts the wanted words met so far. For the wanted "Times New Roman", a record with the
    // words Times, New, Roman, PS, MT brings it to 3, skips the last two as filler and matches;
    // one with Times, New, Roman, Bold stops at Bold and does not. A wanted word is tested before
    // the filler, so a name that asks for "MT" itself can still be met.
    std::size_t next = 0;
    for (const std::string& w : record.words) {
        if (next < wanted.size() && w == wanted[next]) {
            ++next;
            continue;
        }
        if (w == "PS" || w == "MT" || w == "MS") continue;
        if (styleWord != nullptr && w == styleWord) continue;
        return false;
    }
    return next == wanted.size();
}

// A standard substitute: the name its font must have and one extra word the font may carry
// besides, null when none is allowed.
struct CollectorSlot {
    const char* name;
    const char* style;
};
// The position in this table is the slot number used as a bare figure in SetSubstitutes, Build,
// StyleFallback and MapRequest: 0 to 3 are Arial, 4 and 5 its narrow cuts, 6 the condensed sans, 7
// to 10 Times New Roman and 11 to 14 Courier New. Moving an entry means changing those figures
// too.
constexpr CollectorSlot collectorSlots[Collector::substituteCount] = {
    {"Arial", "Regular"},
    {"Arial Bold", nullptr},
    {"Arial Italic", nullptr},
    {"Arial Bold Italic", nullptr},
    {"Arial Narrow", nullptr},
    {"Arial Narrow Bold", nullptr},
    {"Gill Sans Condensed", "Regular"},
    {"Times New Roman", "Regular"},
    {"Times New Roman Bold", nullptr},
    {"Times New Roman Italic", nullptr},
    {"Times New Roman Bold Italic", nullptr},
    {"Courier New", "Regular"},
    {"Courier New Bold", nullptr},
    {"Courier New Italic", nullptr},
    {"Courier New Bold Italic", nullptr},
};

// What fontconfig tells about a font beyond its record.
struct CollectorFcInfo {
    // The record is what the collector keeps; the fields after it live only while Build runs, to
    // pick between formats and to find a family in a given style.
    InstalledFont record;
    std::string family;
    int formatRank = 3;  // TrueType 0, CFF 1, Type 1 2
    bool bold = false, italic = false, mono = false;
};

// Copies the n-th value, since the string fontconfig hands back belongs to the pattern. A missing
// value and an empty one both come back as an empty string.
std::string CollectorFcString(FcPattern* p, const char* object, int n = 0)
{
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, n, &s) != FcResultMatch || s == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(s));
}

// The values the collector reads of a face fontconfig lists.
ListedFace CollectorFaceOf(FcPattern* p)
{
    ListedFace f;
    f.format = CollectorFcString(p, FC_FONTFORMAT);
    f.file = CollectorFcString(p, FC_FILE);
    FcPatternGetInteger(p, FC_INDEX, 0, &f.index);
    // The end of the names is known only by asking for one too many: the first missing or empty
    // value stops the loop.
    for (int n = 0;; ++n) {
        std::string s = CollectorFcString(p, FC_FULLNAME, n);
        if (s.empty()) break;
        f.fullNames.push_back(std::move(s));
    }
    f.postscriptName = CollectorFcString(p, FC_POSTSCRIPT_NAME);
    f.family = CollectorFcString(p, FC_FAMILY);
    // Set before the reads below, because fontconfig leaves the variable alone when the pattern
    // has no such value; a face that tells nothing counts as regular, upright and proportional.
    f.weight = FC_WEIGHT_REGULAR, f.slant = FC_SLANT_ROMAN, f.spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &f.weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &f.slant);
    FcPatternGetInteger(p, FC_SPACING, 0, &f.spacing);
    // Pairs each name with the language at the same index. A name without a language stays in the
    // list with an empty one, so that the two sequences keep in step.
    const auto named = [p](const char* object, const char* languageObject) {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0;; ++i) {
            FcChar8* value = nullptr;
            if (FcPatternGetString(p, object, i, &value) != FcResultMatch) break;
            FcChar8* language = nullptr;
            out.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "",
                             FcPatternGetString(p, languageObject, i, &language) == FcResultMatch && language != nullptr
                                 ? reinterpret_cast<const char*>(language)
                                 : "");
        }
        return out;
    };
    f.familyNames = named(FC_FAMILY, FC_FAMILYLANG);
    f.fullNamesByLanguage = named(FC_FULLNAME, FC_FULLNAMELANG);
    f.styleNames = named(FC_STYLE, FC_STYLELANG);
    // The weight is read a second time as a floating-point number, which keeps a fraction that the
    // integer above loses.
    f.weightValue = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(p, FC_WEIGHT, 0, &f.weightValue);
    return f;
}

// The record and style of a listed face; false when it is not a scalable
// outline font of a kind the helpers read.
bool CollectorFromFace(const ListedFace& f, CollectorFcInfo& info)
{
    // The rank decides which file wins when several carry the same name, the lowest first. Any
    // other format ends here.
    if (f.format == "TrueType") info.formatRank = 0;
    else if (f.format == "CFF") info.formatRank = 1;
    else if (f.format == "Type 1") info.formatRank = 2;
    else return false;
    if (f.file.empty()) return false;
    if ((f.index & 0xFFFF0000) != 0) return false;  // a named instance of a variable font
    // A file name that is no UTF-8 cannot be held as a path in wide text:
    // that face is left out, not the whole list.
    try {
        info.record.filePath = Bast::U8SysToU16(f.file);
    } catch (const Bast::Errors&) {
        return false;
    }
    info.record.faceIndex = f.index;
    // Of several full names, the first spelled with spaces.
    std::string fullName;
    // The first name is kept as a fallback and replaced by the first one with a space, which
    // SplitFontName can cut into words: of "FooSansBold" and "Foo Sans Bold" the second is taken.
    // When no name has a space, the first one stays.
    for (const std::string& s : f.fullNames) {
        if (fullName.empty()) fullName = s;
        if (s.find(' ') != std::string::npos) {
            fullName = s;
            break;
        }
    }
    // A full name is cut at its spaces. Without one the words are worked out from the capitals of
    // the PostScript name, which also gives the record its name. A face that yields no word at all
    // cannot be scored and is left out.
    if (!fullName.empty()) {
        info.record.name = fullName;
        if (!Collector::SplitFontName(info.record, {})) return false;
    } else if (!Collector::SplitFontName(info.record, f.postscriptName)) {
        return false;
    }
    // Semi-bold and heavier count as bold, and an oblique face counts as italic, so the four
    // styles asked for later cover every listed face.
    info.family = f.family;
    info.bold = f.weight >= FC_WEIGHT_DEMIBOLD;
    info.italic = f.slant != FC_SLANT_ROMAN;
    info.mono = f.spacing == FC_MONO;
    return true;
}

// Frees the configuration on every way out, including the throws in ListFromFile.
struct CollectorConfig {
    FcConfig* config = nullptr;
    ~CollectorConfig()
    {
        if (config != nullptr) FcConfigDestroy(config);
    }
};

// Holds one reference to a pattern and gives it back at the end of the scope, which covers the
// early returns of the match functions. Copying is ruled out because two holders would release the
// same reference twice.
struct CollectorPattern {
    FcPattern* p = nullptr;
    explicit CollectorPattern(FcPattern* pattern) noexcept : p(pattern) {}
    CollectorPattern(const CollectorPattern&) = delete;
    CollectorPattern& operator=(const CollectorPattern&) = delete;
    ~CollectorPattern()
    {
        if (p != nullptr) FcPatternDestroy(p);
    }
};

// Alias records: Windows names on metric-compatible fonts.
struct CollectorAlias {
    // The families are in order of preference, and a null one is skipped. The two flags pick the
    // face within the family and have to agree with the style words in the name.
    const char* name;
    const char* families[2];
    bool bold, italic;
};
// These entries are used only for names that no installed font carries. The names are spelled as
// CollectorRenamed builds them, with Narrow before Bold before Italic, so that a renamed request
// finds all its words in them.
constexpr CollectorAlias collectorAliases[] = {
    {"Arial", {"Liberation Sans", "Nimbus Sans"}, false, false},
    {"Arial Bold", {"Liberation Sans", "Nimbus Sans"}, true, false},
    {"Arial Italic", {"Liberation Sans", "Nimbus Sans"}, false, true},
    {"Arial Bold Italic", {"Liberation Sans", "Nimbus Sans"}, true, true},
    {"Arial Narrow", {"Liberation Sans Narrow", "Nimbus Sans Narrow"}, false, false},
    {"Arial Narrow Bold", {"Liberation Sans Narrow", "Nimbus Sans Narrow"}, true, false},
    {"Arial Narrow Italic", {"Liberation Sans Narrow", "Nimbus Sans Narrow"}, false, true},
    {"Arial Narrow Bold Italic", {"Liberation Sans Narrow", "Nimbus Sans Narrow"}, true, true},
    {"Times New Roman", {"Liberation Serif", "Nimbus Roman"}, false, false},
    {"Times New Roman Bold", {"Liberation Serif", "Nimbus Roman"}, true, false},
    {"Times New Roman Italic", {"Liberation Serif", "Nimbus Roman"}, false, true},
    {"Times New Roman Bold Italic", {"Liberation Serif", "Nimbus Roman"}, true, true},
    {"Courier New", {"Liberation Mono", "Nimbus Mono PS"}, false, false},
    {"Courier New Bold", {"Liberation Mono", "Nimbus Mono PS"}, true, false},
    {"Courier New Italic", {"Liberation Mono", "Nimbus Mono PS"}, false, true},
    {"Courier New Bold Italic", {"Liberation Mono", "Nimbus Mono PS"}, true, true},
    {"Symbol", {"Standard Symbols PS", nullptr}, false, false},
};

// Of several faces in the wanted style the one with the lowest format rank wins, and among equals
// the first in the vector. The result points into the vector, so it is good only while that is
// left unchanged.
const CollectorFcInfo* CollectorFindStyle(const std::vector<CollectorFcInfo>& infos, const char* family, bool bold,
                                          bool italic)
{
    const CollectorFcInfo* best = nullptr;
    for (const auto& i : infos)
        if (IsEqualNoCase(i.family, family) && i.bold == bold && i.italic == italic &&
            (best == nullptr || i.formatRank < best->formatRank))
            best = &i;
    return best;
}

// Guards the pointer below, and is held while the shared collector is built so that a second
// thread waits for it rather than building another.
std::mutex collectorInstanceLock;
std::shared_ptr<Collector> collectorInstance;

// The order is tied to the probe table below, which is read with the same index. The codes are
// also the ones RequestOf puts into a request and the ones the saved answers are keyed by.
constexpr const char* collectorLanguages[] = {"ja", "zh-cn", "zh-tw", "ko"};
// Characters a font for each of those languages must have when no installed
// font claims the language as a whole (fontconfig's coverage rules are strict:
// a fallback font with most of a script is not listed for it).
constexpr char32_t collectorLanguageProbes[][5] = {
    {0x65E5, 0x672C, 0x8A9E, 0x3042, 0x30A2},  // ja: 日本語 あ ア
    {0x4E2D, 0x6587, 0x7B80, 0x4F53, 0x6C49},  // zh-cn: 中文简体汉
    {0x4E2D, 0x6587, 0x7E41, 0x9AD4, 0x6F22},  // zh-tw: 中文繁體漢
    {0xD55C, 0xAD6D, 0xC5B4, 0xAC00, 0xD7A3},  // ko: 한국어 가 힣
};

// The record of a file's face, or null.
const InstalledFont* CollectorRecordAt(const std::vector<InstalledFont>& records, const std::string& file, int index)
{
    // The path is converted just as CollectorFromFace converts it, so the two compare equal. Both
    // path and index have to agree, since one collection file holds several faces.
    const std::wstring path = Bast::U8SysToU16(file);
    for (const auto& r : records)
        if (r.filePath == path && r.faceIndex == index) return &r;
    return nullptr;
}

// fontconfig's best scalable match for pattern (the caller owns it), or null.
FcPattern* CollectorBestMatch(FcConfig* config, FcPattern* pattern)
{
    // The order matters to fontconfig: the configuration's rules come first, then the defaults
    // fill in what is still open, and only then can the pattern be matched. The pattern is changed
    // on the way but stays the caller's.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    if (found != nullptr && result != FcResultMatch) {
        FcPatternDestroy(found);
        found = nullptr;
    }
    return found;
}

// Copies file and index out of the pattern, so the answer outlives it and can be saved with the
// list.
ListedAnswer CollectorAnswerOf(FcPattern* found)
{
    ListedAnswer a;
    a.found = true;
    FcPatternGetInteger(found, FC_INDEX, 0, &a.index);
    a.file = CollectorFcString(found, FC_FILE);
    return a;
}

// The record of a face fontconfig answered, or null.
const InstalledFont* CollectorRecordOf(const std::vector<InstalledFont>& records, const ListedAnswer* answer)
{
    // Null means the question was never put, and an answer that is not found means fontconfig had
    // nothing to offer; both leave the caller without a record.
    if (answer == nullptr || !answer->found) return nullptr;
    return CollectorRecordAt(records, answer->file, answer->index);
}

// fontconfig's match for a family (or any) in a style, for a language when
// one is given (the match must claim it); none without one.
ListedAnswer CollectorMatch(FcConfig* config, const char* family, const char* lang, bool bold, bool italic)
{
    // Null for the family or the language leaves that property out of the question. Weight and
    // slant are given in each case, so the four styles of a family are four separate questions.
    CollectorPattern pattern{FcPatternCreate()};
    if (family != nullptr) FcPatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Without the generic-family rules of a full configuration, spacing still tells monospace.
    if (family != nullptr && std::string_view(family) == "monospace") FcPatternAddInteger(pattern.p, FC_SPACING, FC_MONO);
    if (lang != nullptr) FcPatternAddString(pattern.p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddInteger(pattern.p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    CollectorPattern found{CollectorBestMatch(config, pattern.p)};
    if (found.p == nullptr) return {};
    // fontconfig answers with the nearest font even when it does not cover the language, so the
    // claim is checked on the font it found. The language set belongs to the found pattern and is
    // not freed here.
    if (lang != nullptr) {
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(found.p, FC_LANG, 0, &langs) != FcResultMatch ||
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangDifferentLang)
            return {};
    }
    return CollectorAnswerOf(found.p);
}

// A font that has the probe characters, for a language no font claims.
ListedAnswer CollectorMatchChars(FcConfig* config, const char32_t (&probe)[5])
{
    // The pattern keeps its own reference to the character set, which is why the local one can be
    // released straight after it is added.
    CollectorPattern pattern{FcPatternCreate()};
    FcCharSet* chars = FcCharSetCreate();
    for (char32_t c : probe) FcCharSetAddChar(chars, FcChar32(c));
    FcPatternAddCharSet(pattern.p, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
    CollectorPattern found{CollectorBestMatch(config, pattern.p)};
    if (found.p == nullptr) return {};
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(found.p, FC_CHARSET, 0, &has) != FcResultMatch) return {};
    // The nearest match may have only some of the characters; one missing out of the five turns
    // the font down.
    for (char32_t c : probe)
        if (!FcCharSetHasChar(has, FcChar32(c))) return {};
    return CollectorAnswerOf(found.p);
}

// The names go into the keys of the saved answers. Build asks with the same three spellings, so a
// change here has to be made there too.
constexpr const char* collectorGenericFamilies[] = {"sans-serif", "serif", "monospace"};

// What the collector takes from a configuration (see ListFromFile).
InstalledFontList CollectorListFrom(FcConfig* config)
{
    // A null configuration gives a list with neither faces nor answers.
    InstalledFontList list;
    if (config == nullptr) return list;
    {
        CollectorPattern pattern{FcPatternCreate()};
        FcPatternAddBool(pattern.p, FC_SCALABLE, FcTrue);
        FcPatternAddBool(pattern.p, FC_OUTLINE, FcTrue);
        // File and index tell every face apart, so each is listed once
        // whatever else is asked.
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FULLNAME,
                                           FC_FULLNAMELANG, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, FC_FONTFORMAT,
                                           FC_WEIGHT, FC_SLANT, FC_SPACING, nullptr);
        // The set and its patterns belong to this function. CollectorFaceOf copies what it needs,
        // so the set can be destroyed once the loop is done.
        FcFontSet* set = FcFontList(config, pattern.p, os);
        FcObjectSetDestroy(os);
        if (set != nullptr) {
            list.faces.reserve(std::size_t(set->nfont));
            for (int i = 0; i < set->nfont; ++i) list.faces.push_back(CollectorFaceOf(set->fonts[i]));
            FcFontSetDestroy(set);
        }
    }
    // Every question the collector may ask the matcher: the generic
    // families in the four styles (for the standard slots no font fills)
    // and the CJK languages (by name, then by characters).
    for (const char* family : collectorGenericFamilies)
        for (int style = 0; style < 4; ++style) {
            // Bit 0 of the style is bold and bit 1 italic: 0 is regular, 1 bold, 2 italic and 3
            // bold italic. CollectorAnswersAll walks the same four values to look for the same
            // keys.
            const bool bold = (style & 1) != 0, italic = (style & 2) != 0;
            // The answer is stored even when nothing was found. The key's presence is what shows
            // that the question was asked, so a system without a monospaced font does not look
            // like an incomplete list.
            list.answers[InstalledFontList::StyleKey(family, bold, italic)] =
                CollectorMatch(config, family, nullptr, bold, italic);
        }
    // Both questions are put for each language whatever the first one gives, because LanguageFont
    // turns to the second when the first answer has no record in the collector.
    for (std::size_t i = 0; i < std::size(collectorLanguages); ++i) {
        list.answers[InstalledFontList::LanguageKey(collectorLanguages[i])] =
            CollectorMatch(config, nullptr, collectorLanguages[i], false, false);
        list.answers[InstalledFontList::CharactersKey(collectorLanguages[i])] =
            CollectorMatchChars(config, collectorLanguageProbes[i]);
    }
    list.StampFrom(config);
    return list;
}

// Whether a saved list answers every question CollectorListFrom asks.
bool CollectorAnswersAll(const InstalledFontList& list)
{
    // Only a missing key counts as unanswered. There are 20 keys to find: 3 families in 4 styles,
    // and 2 for each of the 4 languages. When one is absent, DefaultList passes over the saved
    // copy and asks fontconfig afresh.
    for (const char* family : collectorGenericFamilies)
        for (int style = 0; style < 4; ++style)
            if (list.Answer(InstalledFontList::StyleKey(family, (style & 1) != 0, (style & 2) != 0)) == nullptr)
                return false;
    for (const char* language : collectorLanguages)
        if (list.Answer(InstalledFontList::LanguageKey(language)) == nullptr ||
            list.Answer(InstalledFontList::CharactersKey(language)) == nullptr)
            return false;
    return true;
}

// The requested name after the renames of the standard names and the
// style flags, as the scoring compares it. ultraCompressed tells a
// Helvetica UltraCompressed, which first takes the narrow slots.
std::string CollectorRenamed(std::string name, std::uint32_t flags, bool& ultraCompressed)
{
    // Turns names such as "Helvetica-BoldOblique" into the spelling the records use, in a fixed
    // order: the standard families first, then the symbol fonts, then the words the flags call
    // for. The text is only compared by ComputeScore and the later rules, and need not be the name
    // of a real font.
    ultraCompressed = false;
    // Renames of the standard names.
    if (CollectorContains(name, "Extra") && !CollectorContains(name, "MT")) name.replace(name.find("Extra"), 5, "     ");
    // These compare the whole name, so "Times-Bold" becomes "Times New Roman Bold" while a name
    // with anything before or after it is left as it is.
    if (name == "Times-Roman") name = "Times New Roman";
    else if (name == "Times-Bold") name = "Times New Roman Bold";
    else if (name == "Times-Italic") name = "Times New Roman Italic";
    else if (name == "Times-BoldItalic") name = "Times New Roman Bold Italic";
    // The name is rebuilt from nothing, which drops any prefix and suffix.
    // "Helvetica-Condensed-BoldOblique" contains Cond, Bold and Oblique and becomes "Arial Narrow
    // Bold Italic"; "Helvetica-Light" has none of the words and becomes plain "Arial".
    if (CollectorContains(name, "Helvetica")) {
        if (CollectorContains(name, "UltraCompressed")) ultraCompressed = true;
        std::string n = "Arial";
        if (CollectorContains(name, "Cond") || CollectorContains(name, "Narrow") || CollectorContains(name, "Thin") ||
            CollectorContains(name, "Compressed"))
            n += " Narrow";
        if (CollectorContains(name, "Bold") || CollectorContains(name, "Black")) n += " Bold";
        if (CollectorContains(name, "Oblique")) n += " Italic";
        name = n;
    }
    if (name == "Courier") name = "Courier New";
    else if (name == "Courier-Bold") name = "Courier New Bold";
    else if (name == "Courier-Oblique") name = "Courier New Italic";
    else if (name == "Courier-BoldOblique") name = "Courier New Bold Italic";
    // Covers a subset prefix as well as a suffix: both "ABCDEF+Symbol" and "SymbolMT" become
    // "Symbol".
    if (CollectorContains(name, "+Symbol") || name.rfind("Symbol", 0) == 0) name = "Symbol";
    // The numbered fonts are tested first, because their names contain "Wingdings" too and would
    // end in the last branch.
    if (CollectorContains(name, "Wingdings3") || CollectorContains(name, "Wingdings.3")) name = "Wingdings 3";
    else if (CollectorContains(name, "Wingdings2") || CollectorContains(name, "Wingdings.2")) name = "Wingdings 2";
    else if (CollectorContains(name, "Wingdings")) name = "Wingdings";

    // Style flags.
    if ((flags & 0x40) != 0 && !CollectorContains(name, "Italic")) name += " Italic";
    // With both flags set, "Verdana" has become "Verdana Italic" by now and ends as "Verdana
    // Italic Bold"; the order does no harm, since the scoring looks only for words within the
    // text. A name that has Bold as well as Black loses its first "Bold", so that it does not
    // score on a bold face's word.
    if (!CollectorContains(name, "Bold")) {
        if ((flags & 0x40000) != 0 && !CollectorContains(name, "bold")) name += " Bold";
    } else if (CollectorContains(name, "Black")) {
        name.erase(name.find("Bold"), 4);
    }
    return name;
}


// Where the distribution installs the fonts of the alias records: for each
// alias, its files in the order the list prefers them (the collector takes
// the first family that has the style, TrueType before CFF before Type 1,
// the lower path first).
struct CollectorKnownFiles {
    // One alias with the file names that may serve it, without folder or extension;
    // CollectorKnownRecords adds those.
    const char* alias;
    const char* liberation;  // the Liberation file's stem, or null
    const char* urw;         // the URW file's stem
};
// The aliases are the names of collectorAliases, one row for each, because a mapping made from
// here has to agree with the one the full list would give. The narrow italic cuts are called
// Oblique in the URW files.
constexpr CollectorKnownFiles collectorKnownFiles[] = {
    {"Arial", "LiberationSans-Regular", "NimbusSans-Regular"},
    {"Arial Bold", "LiberationSans-Bold", "NimbusSans-Bold"},
    {"Arial Italic", "LiberationSans-Italic", "NimbusSans-Italic"},
    {"Arial Bold Italic", "LiberationSans-BoldItalic", "NimbusSans-BoldItalic"},
    {"Arial Narrow", "LiberationSansNarrow-Regular", "NimbusSansNarrow-Regular"},
    {"Arial Narrow Bold", "LiberationSansNarrow-Bold", "NimbusSansNarrow-Bold"},
    {"Arial Narrow Italic", "LiberationSansNarrow-Italic", "NimbusSansNarrow-Oblique"},
    {"Arial Narrow Bold Italic", "LiberationSansNarrow-BoldItalic", "NimbusSansNarrow-BoldOblique"},
    {"Times New Roman", "LiberationSerif-Regular", "NimbusRoman-Regular"},
    {"Times New Roman Bold", "LiberationSerif-Bold", "NimbusRoman-Bold"},
    {"Times New Roman Italic", "LiberationSerif-Italic", "NimbusRoman-Italic"},
    {"Times New Roman Bold Italic", "LiberationSerif-BoldItalic", "NimbusRoman-BoldItalic"},
    {"Courier New", "LiberationMono-Regular", "NimbusMonoPS-Regular"},
    {"Courier New Bold", "LiberationMono-Bold", "NimbusMonoPS-Bold"},
    {"Courier New Italic", "LiberationMono-Italic", "NimbusMonoPS-Italic"},
    {"Courier New Bold Italic", "LiberationMono-BoldItalic", "NimbusMonoPS-BoldItalic"},
    {"Symbol", nullptr, "StandardSymbolsPS"},
};

// stat follows links, so a link to a regular file counts as one. A path that cannot be looked up
// counts as no file.
bool CollectorIsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a folder exists and holds anything.
bool CollectorFolderHasEntries(const std::string& path)
{
    // Any entry counts, not only a font: a subfolder may hold fonts that are not looked for here.
    // The error codes keep a missing folder from throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return false;
    return std::filesystem::directory_iterator(path, ec) != std::filesystem::directory_iterator();
}

// Whether only the distribution's fonts can be installed: no fontconfig
// file or folder chosen by the environment, nothing in the user's or the
// local font folders, no Microsoft core fonts (they bring the real Arial,
// Times New Roman and Courier New), and no font in the data folders beside
// the dingbats.
bool CollectorOnlyDistributionFonts()
{
    // A variable that is set but empty is treated like one that is not set.
    for (const char* variable : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        const char* v = std::getenv(variable);
        if (v != nullptr && *v != 0) return false;
    }
    // The machine's own fontconfig settings may alias these names elsewhere.
    if (CollectorIsFile("/etc/fonts/local.conf")) return false;
    std::vector<std::string> folders = {"/usr/local/share/fonts", "/usr/share/fonts/truetype/msttcorefonts",
                                        "/usr/share/fonts/truetype/ttf-ms-fonts"};
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && *home != 0) folders.push_back(std::string(home) + "/.fonts");
    // XDG_DATA_HOME takes the place of the .local/share folder under HOME when it is set, while
    // the older .fonts folder is looked at in both cases.
    if (dataHome != nullptr && *dataHome != 0) folders.push_back(std::string(dataHome) + "/fonts");
    else if (home != nullptr && *home != 0) folders.push_back(std::string(home) + "/.local/share/fonts");
    for (const std::string& f : folders)
        if (CollectorFolderHasEntries(f)) return false;
    for (const std::wstring& dir : COS::GetDataDirs()) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(dir) / "Fonts";
        // A data folder without a Fonts folder has nothing to add and does not settle the
        // question.
        if (!std::filesystem::is_directory(folder, ec)) continue;
        // Stepped with an error code: a folder that cannot be read to its
        // end leaves the decision to the font list.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string file = it->path().filename().string();
            if ((CollectorEndsNoCase(file, ".ttf") || CollectorEndsNoCase(file, ".pfb")) &&
                !CollectorContains(file, "ZAPFDING.TTF"))
                return false;
        }
        if (ec) return false;
    }
    return true;
}

// The alias records the list would have, on the files found where the
// distribution puts them; empty when other fonts may be installed. Made
// once per process.
const std::vector<InstalledFont>& CollectorKnownRecords()
{
    // A static local is made under the language's own lock, so threads may arrive together. The
    // result stays as it is until the process ends, even if fonts are installed later.
    static const std::vector<InstalledFont> known = [] {
        std::vector<InstalledFont> out;
        if (!CollectorOnlyDistributionFonts()) return out;
        static constexpr const char* liberationFolders[] = {"/usr/share/fonts/truetype/liberation/",
                                                            "/usr/share/fonts/truetype/liberation2/"};
        for (const CollectorKnownFiles& k : collectorKnownFiles) {
            // The candidates stand in order of preference, and the first that exists becomes the
            // record. "Arial" has four of them, two Liberation folders and then the OpenType and
            // Type 1 URW files; "Symbol" has only the last two. An alias with no file on disk gets
            // no record.
            std::vector<std::string> paths;
            if (k.liberation != nullptr)
                for (const char* folder : liberationFolders) paths.push_back(std::string(folder) + k.liberation + ".ttf");
            paths.push_back(std::string("/usr/share/fonts/opentype/urw-base35/") + k.urw + ".otf");
            paths.push_back(std::string("/usr/share/fonts/type1/urw-base35/") + k.urw + ".t1");
            for (const std::string& path : paths) {
                if (!CollectorIsFile(path)) continue;
                InstalledFont r;
                r.name = k.alias;
                r.filePath = Bast::U8SysToU16(path);
                r.faceIndex = 0;
                // Fills in the words, without which ComputeScore passes over the record. With a
                // name already set, the second argument is not looked at.
                Collector::SplitFontName(r, {});
                out.push_back(std::move(r));
                break;
            }
        }
        return out;
    }();
    return known;
}

// Counts calls, not loads, and nested calls count as well: the first GetInstance adds 1 for
// itself, 1 for InstalledList and 1 more for DefaultConfig when the saved copy cannot be used. A
// later GetInstance adds just 1.
std::atomic<std::uint64_t> collectorListRequests{0};
// When the process's fontconfig configuration was loaded: a list made from
// it knows the fonts as they were then.
std::atomic<std::time_t> collectorConfigLoadedAt{0};
}  // namespace

std::shared_ptr<Fonts::FontCollector> Fonts::FontCollector::GetInstance()
{
    ++collectorListRequests;
    // The nested locks are taken in one order: this one, then that of InstalledList, then that of
    // DefaultConfig. Code run inside the inner two must not call back here. If building throws,
    // the pointer stays null and the next call tries again.
    std::lock_guard<std::mutex> lock(collectorInstanceLock);
    if (!collectorInstance) collectorInstance = std::make_shared<FontCollector>(*InstalledList());
    return collectorInstance;
}

std::shared_ptr<const InstalledFontList> Fonts::FontCollector::InstalledList()
{
    ++collectorListRequests;
    static std::mutex lock;
    static std::shared_ptr<const InstalledFontList> list;
    std::lock_guard<std::mutex> guard(lock);
    // Assigned only when DefaultList returns, so a failure leaves the pointer null and is not
    // remembered here.
    if (!list) list = std::make_shared<const InstalledFontList>(DefaultList(InstalledFontList::DefaultPath()));
    return list;
}


std::shared_ptr<_FcConfig> Fonts::FontCollector::DefaultConfig()
{
    ++collectorListRequests;
    static std::mutex lock;
    static std::shared_ptr<_FcConfig> config;
    static bool tried = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!tried) {
        // Set before the load, so a configuration that could not be loaded is not tried again:
        // later calls get null at once.
        tried = true;
        // Taken before the load rather than after it, so that a change made while fontconfig is
        // reading carries a time no earlier than this one.
        collectorConfigLoadedAt.store(std::time(nullptr));
        if (FcConfig* loaded = FcInitLoadConfigAndFonts()) config.reset(loaded, [](FcConfig* c) { FcConfigDestroy(c); });
    }
    return config;
}

std::uint64_t Fonts::FontCollector::InstalledListRequests() noexcept { return collectorListRequests.load(); }

// Zero until DefaultConfig has been called for the first time.
std::time_t Fonts::FontCollector::DefaultConfigLoadedAt() noexcept { return collectorConfigLoadedAt.load(); }

// Answers from the known alias files alone, and gives no value whenever the full list might decide
// otherwise. It has to follow MapRequest step by step: the same cut of the name, the same renames
// and the same scoring.
std::optional<FontMapping> Fonts::FontCollector::KnownMapping(const FontRequest& request)
{
    const std::vector<InstalledFont>& known = CollectorKnownRecords();
    if (known.empty()) return std::nullopt;
    std::string name = request.baseFont.substr(0, std::min<std::size_t>(request.baseFont.size(), 127));
    // Standard names are drawn by their design files, CJK requests may go
    // to a language's font: both are for the list to decide.
    if (name.empty() || StandardFontMetrics::Of(name) != nullptr || !request.language.empty()) return std::nullopt;
    bool ultraCompressed = false;
    name = CollectorRenamed(std::move(name), request.flags, ultraCompressed);
    // MapRequest sends these two to a condensed slot and to the dingbats file, which the known
    // records cannot tell about.
    if (ultraCompressed || CollectorContains(name, "ZapfDingbats")) return std::nullopt;
    // The best alias as the scoring takes it; only one that has every word
    // it asks for: no other installed font can then score higher.
    const InstalledFont* best = nullptr;
    Score bestScore;
    for (const InstalledFont& r : known) {
        const Score s = ComputeScore(name, r);
        if (!s.candidate || s.score == 0) continue;
        if (best == nullptr || s.score > bestScore.score || (s.score == bestScore.score && s.misses < bestScore.misses)) {
            best = &r;
            bestScore = s;
        }
    }
    // A single missed word is enough to hand the request to the list, where a font with a closer
    // name may exist. "Verdana" contains the main word of no alias, so it has no best record and
    // goes there as well.
    if (best == nullptr || bestScore.misses != 0) return std::nullopt;
    FontMapping m;
    m.name = best->name;
    m.path = best->filePath;
    m.faceIndex = best->faceIndex;
    m.stage = "score";
    return m;
}

Fonts::FontCollector::FontCollector(const std::string& fontconfigFile) : library(std::make_shared<FreeType::Library>())
{
    // An empty name means the process-wide list; any other file gets a list of its own that is not
    // shared or saved. The FreeType library has to exist before this call, since Build opens the
    // data folders' fonts with it.
    Build(fontconfigFile.empty() ? *InstalledList() : ListFromFile(fontconfigFile));
}

Fonts::FontCollector::FontCollector(const InstalledFontList& list) : library(std::make_shared<FreeType::Library>())
{
    Build(list);
}

Fonts::FontCollector::~FontCollector() = default;

// Works on a private configuration, apart from the one DefaultConfig keeps. The file has to be
// parsed and the font sets built before anything can be listed. A failure in either step names the
// file in the error.
InstalledFontList Fonts::FontCollector::ListFromFile(const std::string& fontconfigFile)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::Fonts::FontCollector::FontCollector";
    CollectorConfig cfg;
    cfg.config = FcConfigCreate();
    if (cfg.config != nullptr &&
        (!FcConfigParseAndLoad(cfg.config, reinterpret_cast<const FcChar8*>(fontconfigFile.c_str()), FcTrue) ||
         !FcConfigBuildFonts(cfg.config)))
        CORVANE_THROW(ERR_NOT_INITIALIZED, fn, Bast::U8SysToU16(fontconfigFile));
    if (cfg.config == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    return CollectorListFrom(cfg.config);
}

InstalledFontList Fonts::FontCollector::DefaultList(const std::string& savedCopy)
{
    // With a complete saved copy fontconfig is not loaded at all, which is the costly part.
    if (auto saved = InstalledFontList::Read(savedCopy); saved && CollectorAnswersAll(*saved)) return std::move(*saved);
    const std::shared_ptr<_FcConfig> config = DefaultConfig();
    if (!config) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Varn::DAL::Helpers::Fonts::FontCollector::FontCollector");
    // The time of the load, not of this call: the configuration may have been loaded earlier by
    // another caller, and it knows the fonts as they were then.
    const std::time_t started = DefaultConfigLoadedAt();
    InstalledFontList list = CollectorListFrom(config.get());
    // A list made while fonts or settings were changing is not kept.
    if (list.SettledBefore(started)) list.Write(savedCopy);
    return list;
}

// The steps depend on their order. Records come from the list and the data folders first, so that
// an alias is added only for a name neither has; unwanted records are removed before the slots are
// filled, so no slot can hold one; the matcher's answers come last and fill only what the names
// left open.
void Fonts::FontCollector::Build(const InstalledFontList& list)
{
    // Kept for LanguageFont, which looks languages up after the list itself may be gone.
    answers = list.answers;
    // Every scalable outline font of the list.
    std::vector<CollectorFcInfo> infos;
    for (const ListedFace& face : list.faces) {
        CollectorFcInfo info;
        if (CollectorFromFace(face, info)) infos.push_back(std::move(info));
    }
    // One record per full name (TrueType before CFF before Type 1), sorted.
    std::sort(infos.begin(), infos.end(), [](const CollectorFcInfo& a, const CollectorFcInfo& b) {
        // The four keys leave no two faces tied, so the records do not depend on the order in
        // which fontconfig listed them. That matters later, because scoring keeps the first of
        // equal records.
        if (a.record.name != b.record.name) return a.record.name < b.record.name;
        if (a.formatRank != b.formatRank) return a.formatRank < b.formatRank;
        if (a.record.filePath != b.record.filePath) return a.record.filePath < b.record.filePath;
        return a.record.faceIndex < b.record.faceIndex;
    });
    // unique drops only neighbours, which is why the sort comes first, and it keeps the first of
    // each run. If "Foo Sans" exists as TrueType (rank 0) and as CFF (rank 1), the TrueType file
    // stays.
    infos.erase(std::unique(infos.begin(), infos.end(),
                            [](const CollectorFcInfo& a, const CollectorFcInfo& b) { return a.record.name == b.record.name; }),
                infos.end());
    for (const auto& i : infos) records.push_back(i.record);

    // The data folders' own fonts.
    std::vector<std::wstring> extra;
    for (const std::wstring& dir : COS::GetDataDirs()) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(dir) / "Fonts";
        if (!std::filesystem::is_directory(folder, ec)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string file = entry.path().filename().string();
            if (!CollectorEndsNoCase(file, ".ttf") && !CollectorEndsNoCase(file, ".pfb")) continue;
            // The dingbats file is not scored as an ordinary font; MapRequest finds it by its
            // path.
            if (CollectorContains(file, "ZAPFDING.TTF")) continue;
            extra.push_back(Bast::U8SysToU16(entry.path().string()));
        }
    }
    // A folder is read in no fixed order, so the paths are sorted to give the same records on each
    // run.
    std::sort(extra.begin(), extra.end());
    for (const std::wstring& path : extra) {
        InstalledFont r;
        if (LoadFontRecord(path, r)) records.push_back(std::move(r));
        else skipped.push_back(path);  // unreadable: left out, the others still count
    }

    // Windows names on metric-compatible fonts, where no font has them.
    for (const CollectorAlias& a : collectorAliases) {
        // A font that really has the name wins over any alias.
        if (std::any_of(records.begin(), records.end(), [&](const InstalledFont& r) { return r.name == a.name; })) continue;
        for (const char* family : a.families) {
            if (family == nullptr) continue;
            if (const CollectorFcInfo* src = CollectorFindStyle(infos, family, a.bold, a.italic)) {
                // The alias is a further record on the same file; the font's own record stays
                // under its own name. With Liberation Sans installed and no Arial, "Arial Bold"
                // points at the bold Liberation file, and Nimbus Sans is tried only when
                // Liberation has no face in that style.
                InstalledFont r;
                r.name = a.name;
                r.filePath = src->record.filePath;
                r.faceIndex = src->record.faceIndex;
                SplitFontName(r, {});
                records.push_back(std::move(r));
                break;
            }
        }
    }
    // The URW dingbats, kept apart as the second choice when the data folders have no dingbats
    // file of their own.
    if (const CollectorFcInfo* z = CollectorFindStyle(infos, "D050000L", false, false)) zapfDingbats = z->record;

    // Fonts with Gothic in their name are taken out altogether, so neither scoring nor a slot nor
    // a language answer can return one.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const InstalledFont& r) { return CollectorContains(r.name, "Gothic"); }),
                  records.end());
    SetSubstitutes();

    // Slots still empty: fontconfig's generic family in the slot's style.
    auto recordAt = [&](const std::string& file, int index) { return CollectorRecordAt(records, file, index); };
    // The answer is a file that has to be among the records. One that was dropped above, as a
    // duplicate name for instance, gives null and leaves the slot to the next rule.
    auto match = [&](const char* family, bool bold, bool italic) {
        return CollectorRecordOf(records, list.Answer(InstalledFontList::StyleKey(family, bold, italic)));
    };
    if (!records.empty()) {
        for (int slot = 0; slot < substituteCount; ++slot) {
            if (standardSubstitutes.count(slot) != 0) continue;
            // Follows the ranges of collectorSlots. The narrow and condensed slots 4 to 6 ask for
            // plain sans-serif, as the questions put to fontconfig know no width.
            const char* family = slot <= 6 ? "sans-serif" : slot <= 10 ? "serif" : "monospace";
            const bool bold = slot == 1 || slot == 3 || slot == 5 || slot == 8 || slot == 10 || slot == 12 || slot == 14;
            const bool italic = slot == 2 || slot == 3 || slot == 9 || slot == 10 || slot == 13 || slot == 14;
            const InstalledFont* r = match(family, bold, italic);
            // Fixed-pitch slots take a monospaced font where the match gave none.
            auto isMono = [&](const InstalledFont* f) {
                return std::any_of(infos.begin(), infos.end(), [&](const CollectorFcInfo& i) {
                    return i.mono && i.record.filePath == f->filePath && i.record.faceIndex == f->faceIndex;
                });
            };
            if (slot >= 11 && (r == nullptr || !isMono(r))) {
                const CollectorFcInfo* best = nullptr;
                // Takes the first monospaced face, then swaps it once for one in the exact style.
                // For slot 12 (bold, upright) a regular face found first gives way to a bold one
                // found later, and stays if there is none.
                for (const auto& i : infos)
                    if (i.mono && (best == nullptr || (i.bold == bold && i.italic == italic && (best->bold != bold || best->italic != italic))))
                        best = &i;
                // The face replaces the matcher's answer only if it has a record; otherwise that
                // answer, or none, remains.
                if (best != nullptr)
                    if (const InstalledFont* m = recordAt(Bast::U16ToU8Sys(best->record.filePath), int(best->record.faceIndex))) r = m;
            }
            // A slot for which nothing was found has no entry at all, and Substitute returns null
            // for it.
            if (r != nullptr) standardSubstitutes[slot] = *r;
        }
    }
}

const InstalledFont* Fonts::FontCollector::LanguageFont(const std::string& language) const
{
    // fontconfig's answer for the language, else for its characters.
    std::lock_guard<std::mutex> guard(languageLock);
    // An entry without a font is a remembered miss, so a language that has none is not searched
    // for again.
    if (const auto known = languageFonts.find(language); known != languageFonts.end())
        return known->second ? &*known->second : nullptr;
    // Indexing makes the empty entry before the search, so each return below leaves the outcome
    // behind in the cache. The pointer handed out leads into that entry.
    std::optional<InstalledFont>& slot = languageFonts[language];
    if (records.empty()) return nullptr;
    // A language outside the four known ones matches nothing here and stays a miss.
    for (const char* known : collectorLanguages) {
        if (language != known) continue;
        const auto answer = [&](const std::string& key) -> const ListedAnswer* {
            const auto it = answers.find(key);
            return it == answers.end() ? nullptr : &it->second;
        };
        const InstalledFont* r = CollectorRecordOf(records, answer(InstalledFontList::LanguageKey(known)));
        if (r == nullptr) r = CollectorRecordOf(records, answer(InstalledFontList::CharactersKey(known)));
        if (r != nullptr) slot = *r;
    }
    return slot ? &*slot : nullptr;
}

void Fonts::FontCollector::SetSubstitutes()
{
    // A record can fill one slot of each group at most, as the search in a group ends at its first
    // match.
    static constexpr int groupA[] = {0, 4, 5};
    static constexpr int groupB[] = {6, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14};
    // The slots' names and their words, made once for all records.
    std::vector<std::string> names(substituteCount);
    std::vector<std::vector<std::string>> words(substituteCount);
    for (int slot = 0; slot < substituteCount; ++slot) {
        names[slot] = collectorSlots[slot].name;
        words[slot] = CollectorSplitSpaces(names[slot]);
    }
    const auto exact = [&](const InstalledFont& r, int slot) {
        return r.name == names[slot] || CollectorWordsMatch(r, words[slot], collectorSlots[slot].style);
    };
    // Assignment overwrites, so of several records that match a slot the last one stays. A record
    // with the words Arial and Regular fills slot 0 through its allowed style word; one with Arial
    // and Bold does not, as Bold is no filler, and goes to slot 1.
    for (const InstalledFont& r : records) {
        for (int slot : groupA)
            if (exact(r, slot)) {
                standardSubstitutes[slot] = r;
                break;
            }
        for (int slot : groupB)
            if (exact(r, slot)) {
                standardSubstitutes[slot] = r;
                break;
            }
    }
}

const Fonts::FontCollector::StandardSubstitute* Fonts::FontCollector::Substitute(int slot) const
{
    const auto it = standardSubstitutes.find(slot);
    return it == standardSubstitutes.end() ? nullptr : &it->second;
}

// The record's name is cleared before the split, so that it is derived from the PostScript name.
// Whatever goes wrong with a file ends as false, and Build then notes the path as skipped and
// carries on.
bool Fonts::FontCollector::LoadFontRecord(const std::wstring& path, InstalledFont& record) const
{
    record.filePath = path;
    try {
        FreeType::Face face(library, path);
        if (face.NumFaces() < 1) return false;
        const std::string ps = face.GetPostscriptName();
        if (ps.empty()) return false;
        record.name.clear();
        return SplitFontName(record, ps);
    } catch (const Bast::Errors&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// Works in two ways. A record that has a name gets its words by cutting at spaces, and the name is
// left alone. Without one, the PostScript name is cut where its letters change case, and the name
// is put together from the words. "TimesNewRomanPS-BoldMT" gives Times, New, Roman, PS, Bold, MT.
// False means there was no word.
bool Fonts::FontCollector::SplitFontName(InstalledFont& record, const std::string& postscriptName)
{
    record.words.clear();
    if (!record.name.empty()) {
        record.words = CollectorSplitSpaces(record.name);
        return !record.words.empty();
    }
    // PostScript names whose spelling does not lead to the name wanted; they are compared whole
    // and replaced by a single word.
    static const std::pair<const char*, const char*> special[] = {
        {"JCsmPC", "PCMyungjo"}, {"SIL-Hei-Med-Jian", "Hei"}, {"SIL-Kai-Reg-Jian", "Kai"},
        {"JCfg", "PilGi"},       {"JCHEadA", "HeadLineA"},
    };
    for (const auto& [ps, word] : special)
        if (postscriptName == ps) {
            record.words = {word};
            record.name = word;
            return true;
        }
    enum Class { start, upper, lower, separator } prev = start;
    std::vector<std::string>& words = record.words;
    std::string cur;
    auto end = [&] {
        if (!cur.empty()) words.push_back(std::move(cur));
        cur.clear();
    };
    for (char c : postscriptName) {
        if (c >= 'A' && c <= 'Z') {
            // A capital after a small letter starts a new word, while capitals in a row stay
            // together until a small letter shows where the last word began.
            if (!cur.empty() && prev != upper) {
                end();
                cur = c;
            } else {
                cur += c;
            }
            prev = upper;
            // These pairs end as soon as their second letter is read, so "PSMT" gives PS and MT
            // rather than one word of four letters.
            if (cur.size() == 2 && (cur == "MT" || cur == "MS" || cur == "PS" || cur == "MV" || cur == "UI" ||
                                    cur == "GK" || cur == "CY")) {
                end();
                prev = separator;
            }
        } else if (c >= 'a' && c <= 'z') {
            // The last capital of a run belongs to the word that follows: at the "r" of
            // "ITCFranklin" the text so far is "ITCF", which becomes the word ITC, and F starts
            // Franklin.
            if (prev == upper && cur.size() > 1) {
                const char last = cur.back();
                cur.pop_back();
                end();
                cur = last;
            }
            cur += c;
            prev = lower;
        } else if (c >= '0' && c <= '9') {
            // After these three words a number stands alone, so "Wingdings2" becomes "Wingdings
            // 2", the spelling CollectorRenamed gives a request. Elsewhere digits stay with their
            // word, as in "Helvetica55".
            if (cur == "Wingdings" || cur == "Pinpoint" || cur == "Outline") end();
            cur += c;
            // digits keep the previous class
        } else {
            // Whatever is neither an ASCII letter nor a digit, such as a hyphen or a comma, ends
            // the word and is dropped.
            end();
            prev = separator;
        }
    }
    // The last word has no character after it to end it.
    end();
    // "Li" joins the word after it.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "Li") {
            // "LiSongPro" is cut into Li, Song and Pro and becomes LiSong and Pro. A "Li" at the
            // very end has nothing to join and stays.
            words[i] += words[i + 1];
            words.erase(words.begin() + std::ptrdiff_t(i) + 1);
        }
    record.name.clear();
    for (const auto& w : words) record.name += (record.name.empty() ? "" : " ") + w;
    return !words.empty();
}

bool Fonts::FontCollector::IsExactMatch(const InstalledFont& record, const std::string& name, const char* styleWord)
{
    // With no wanted words, a record made up only of filler words would count as a match, so an
    // empty name is refused.
    if (name.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::Fonts::FontCollector::IsExactMatch");
    return record.name == name || CollectorWordsMatch(record, CollectorSplitSpaces(name), styleWord);
}

// Scores one record against a requested name: points for words of the record found in the name,
// misses for those that are not. The name is searched as plain text with case respected, so
// "ArialBold" still contains both Arial and Bold. A record ruled out comes back with the Score as
// it was first made.
Fonts::FontCollector::Score Fonts::FontCollector::ComputeScore(const std::string& requested, const InstalledFont& record)
{
    Score s;
    const auto& words = record.words;
    if (requested.empty() || words.empty() || CollectorContains(requested, "NewCenturySchlbk")) return s;
    std::size_t first = 0;
    // A maker's prefix says little about the design, so the main word is the one after it, or
    // after "UI" when that follows. A record that has nothing else cannot match.
    if (IsEqualNoCase(words[0], "MS") || IsEqualNoCase(words[0], "MT") || IsEqualNoCase(words[0], "MV")) {
        first = 1;
        if (words.size() > 1 && IsEqualNoCase(words[1], "UI")) first = 2;
    }
    if (first >= words.size()) return s;
    const std::string& main = words[first];
    // Without the main word no other word counts. As this finds parts of words too, the lines
    // below turn away the known false hits: Berlin within Berling, New within News, RomanC within
    // RomanCondensed.
    if (!CollectorContains(requested, main)) return s;
    if (main == "Italic" && !CollectorContains(requested, " Italic")) return s;
    if (main == "RomanC" && CollectorContains(requested, "RomanCondensed")) return s;
    if (main == "Berlin" && CollectorContains(requested, "Berling")) return s;
    if (main == "New" && CollectorContains(requested, "News") && !CollectorContains(record.name, "News")) return s;
    // A main word that is itself a foundry's name is worth 1 instead of 3, so a font that shares
    // only the maker loses to one that shares the family.
    s.score = first == 0 && IsLeadingFoundryWord(main) ? 1 : 3;
    s.candidate = true;
    // For the request "Arial Narrow Bold", and if no word counts as a foundry's, the record Arial
    // Bold scores 3 + 3 = 6 with no misses, while Arial Narrow Bold scores 9 and wins. For the
    // request "Arial Bold" both score 6, but the narrow one has 3 misses for Narrow and loses.
    for (std::size_t i = first + 1; i < words.size(); ++i) {
        const std::uint32_t weight = i + 1 == words.size() && IsTrailingFoundryWord(words[i]) ? 1 : 3;
        if (CollectorContains(requested, words[i])) s.score += weight;
        else s.misses += weight;
    }
    return s;
}

// Writes the result into the record itself; the mapping functions call ComputeScore instead and
// leave the records as they are.
void Fonts::FontCollector::ScoreFontMatch(const std::string& requested, InstalledFont& record)
{
    const Score s = ComputeScore(requested, record);
    record.score = s.score;
    record.misses = s.misses;
    record.candidate = s.candidate;
}

// The stage names the rule that made the choice and has no part in the choice itself.
FontMapping Fonts::FontCollector::FromRecord(const InstalledFont& r, const char* stage) const
{
    FontMapping m;
    m.name = r.name;
    m.path = r.filePath;
    m.faceIndex = r.faceIndex;
    m.stage = stage;
    return m;
}

std::optional<FontMapping> Fonts::FontCollector::FromSlot(int slot, const char* stage) const
{
    if (const InstalledFont* r = Substitute(slot)) return FromRecord(*r, stage);
    return std::nullopt;
}

FontMapping Fonts::FontCollector::StyleFallback(const FontRequest& request) const
{
    // The empty mapping has an empty path, by which a caller can tell that there was nothing to
    // choose from.
    if (records.empty()) return {};
    const std::string& n = request.baseFont;
    const bool bold = CollectorContains(n, "Bold") || CollectorContains(n, "Black") || (request.flags & 0x40000) != 0;
    const bool italic = CollectorContains(n, "Italic") || (request.flags & 0x40) != 0;
    const bool fixed = (request.flags & 1) != 0, serif = (request.flags & 2) != 0;
    std::vector<int> order;
    // Lists the slots from the closest style to the loosest. A bold italic request with flags 3
    // (fixed and serif) gives 14, 10, 13, 9, 12, 8, 11, 7: both traits first, then italic alone,
    // then bold alone, then regular, with the fixed-pitch slot ahead of the serif one each time.
    if (bold && italic) {
        if (fixed) order.push_back(14);
        order.push_back(serif ? 10 : 3);
    }
    if (italic) {
        if (fixed) order.push_back(13);
        order.push_back(serif ? 9 : 2);
    }
    if (bold) {
        if (fixed) order.push_back(12);
        order.push_back(serif ? 8 : 1);
    }
    if (fixed) order.push_back(11);
    order.push_back(serif ? 7 : 0);
    for (int slot : order)
        if (auto m = FromSlot(slot, "style")) return *m;
    // Reached when none of the listed slots is filled. The records are not empty here, so some
    // font always comes back.
    return FromRecord(records.front(), "first");
}

// The rules run from the surest to the loosest, and the first that gives a font ends the search:
// the design file of a standard name, the condensed slots, the dingbats, the scoring, the
// families, the language and last the style. With at least one record it always returns a font.
FontMapping Fonts::FontCollector::MapRequest(const FontRequest& request) const
{
    if (records.empty()) return {};
    std::string name = request.baseFont.substr(0, std::min<std::size_t>(request.baseFont.size(), 127));
    const std::uint32_t flags = request.flags;

    // A standard name takes its URW design where the list has it (OpenType
    // before Type 1), as the font helpers draw it.
    const StandardFontMetrics* standard = StandardFontMetrics::Of(name);
    // The file is recognised by its name without the extension and has to be its first face. An
    // .otf file replaces what was found before it; otherwise the first one stays. The dingbats are
    // left to their own rule below.
    if (standard != nullptr && standard->Name() != "ZapfDingbats") {
        const InstalledFont* best = nullptr;
        for (const InstalledFont& r : records) {
            const std::filesystem::path file(r.filePath);
            if (r.faceIndex != 0 || file.stem().string() != standard->DesignFile()) continue;
            if (best == nullptr || CollectorEndsNoCase(file.string(), ".otf")) best = &r;
        }
        if (best != nullptr) return FromRecord(*best, "standard");
    }

    bool ultraCompressed = false;
    name = CollectorRenamed(std::move(name), flags, ultraCompressed);
    // When both slots are empty the request goes on with its renamed form, which for
    // "Helvetica-UltraCompressed" is "Arial Narrow".
    if (ultraCompressed) {
        if (auto m = FromSlot(6, "standard")) return *m;
        if (auto m = FromSlot(4, "standard")) return *m;
    }

    // ZapfDingbats: the data folders' own file, else the URW dingbats.
    if (CollectorContains(name, "ZapfDingbats")) {
        // The lookup throws when the file is not there, which here only means that the URW font is
        // tried next. Both ways report the name "ZapfDingbats" whatever the file calls itself.
        try {
            const std::wstring path = COS::GetResourceFullPath(L"Fonts/ZAPFDING.TTF", false);
            FontMapping m;
            m.name = "ZapfDingbats";
            m.path = path;
            m.stage = "zapfdingbats";
            return m;
        } catch (const Bast::Errors&) {
        }
        if (zapfDingbats) {
            FontMapping m = FromRecord(*zapfDingbats, "zapfdingbats");
            m.name = "ZapfDingbats";
            return m;
        }
    }

    // Scoring.
    const InstalledFont* best = nullptr;
    Score bestScore;
    for (const InstalledFont& r : records) {
        const Score s = ComputeScore(name, r);
        if (!s.candidate || s.score == 0) continue;
        // Only a strictly better record takes over, so the earlier of two equal ones stays.
        bool take = best == nullptr || s.score > bestScore.score ||
                    (s.score == bestScore.score && s.misses < bestScore.misses);
        // Goudy Stout is a display face, so it may not push aside another candidate for a Goudy
        // request that does not ask for it by name.
        if (take && best != nullptr && CollectorContains(r.name, "Goudy") && CollectorContains(r.name, "Stout") &&
            CollectorContains(name, "Goudy") && !CollectorContains(name, "Stout"))
            take = false;
        if (take) {
            best = &r;
            bestScore = s;
        }
    }
    bool rejected = false;
    if (best != nullptr) {
        // A score of 1 means that only the foundry's name was found. Such a record with Old among
        // its words is turned down, and the family rules are skipped along with it; the language
        // and style rules decide.
        if (bestScore.score == 1 && bestScore.misses > 1 &&
            std::find(best->words.begin(), best->words.end(), "Old") != best->words.end())
            rejected = true;
        else
            return FromRecord(*best, "score");
    }

    if (!rejected) {
        // Families.
        std::vector<int> order;
        const bool boldish = CollectorContains(name, "Bold") || CollectorContains(name, "Black");
        // "Futura-CondensedBold" tries slots 1, 6, 4 and 1 again, and any other Futura that is not
        // condensed goes straight to slot 1, the bold Arial.
        if (CollectorContains(name, "Futura")) {
            if (CollectorContains(name, "Condensed") && CollectorContains(name, "Bold")) order.push_back(1);
            if (CollectorContains(name, "Condensed")) {
                order.push_back(6);
                order.push_back(4);
            }
            order.push_back(1);
        } else if (CollectorContains(name, "MyriadMM")) {
            order.push_back(5);
        } else if (CollectorContains(name, "Frutiger")) {
            // "Frutiger-LightItalic" tries 4, then 2, then 0; "Frutiger-BlackItalic" tries 3, then
            // 1. An Italic added by the flags counts here too, since the renamed name is looked
            // at.
            if (CollectorContains(name, "Light")) order.push_back(4);
            if (CollectorContains(name, "Italic")) order.push_back(boldish ? 3 : 2);
            order.push_back(boldish ? 1 : 0);
        }
        for (int slot : order)
            if (auto m = FromSlot(slot, "family")) return *m;
    }

    // Asked only after the name has led nowhere, so a CJK font whose name is installed keeps its
    // own design.
    if (!request.language.empty()) {
        if (const InstalledFont* r = LanguageFont(request.language)) return FromRecord(*r, "language");
    }
    FontRequest styled = request;
    // The renamed name goes on, so that words such as Italic in place of Oblique are seen by the
    // style test.
    styled.baseFont = name;
    return StyleFallback(styled);
}

// For a Type0 font the descendant is read first: its BaseFont, then its descriptor's FontName,
// then the outer BaseFont. A missing descendant is no error here and leaves just the outer name.
// Other fonts use their own BaseFont and then their descriptor.
FontRequest Fonts::FontCollector::RequestOf(const ADP::Dictionary_Font& font)
{
    FontRequest request;
    ADP::Memory::SwapablePtr<ADP::Dictionary_FontDescriptor> descriptor;
    if (font.Subtype == ADP::FontSubtype::Type0) {
        const auto descendant = font.DescendantFont();
        if (descendant) {
            request.baseFont = descendant->BaseFont;
            descriptor = descendant->FontDescriptor;
            if (descendant->CIDSystemInfo) {
                // The character collection names the language outright. Another ordering, such as
                // Identity, leaves it empty for the descriptor's Lang to settle below.
                const std::string ordering = descendant->CIDSystemInfo->Ordering;
                if (ordering == "Japan1") request.language = "ja";
                else if (ordering == "GB1") request.language = "zh-cn";
                else if (ordering == "CNS1") request.language = "zh-tw";
                else if (ordering == "Korea1") request.language = "ko";
            }
        }
        if (request.baseFont.empty() && descriptor) request.baseFont = descriptor->FontName;
        if (request.baseFont.empty()) request.baseFont = font.BaseFont;
    } else {
        request.baseFont = font.BaseFont;
        descriptor = font.FontDescriptor;
        if (request.baseFont.empty() && descriptor) request.baseFont = descriptor->FontName;
    }
    if (descriptor) {
        request.flags = std::uint32_t(descriptor->Flags);
        if (font.Subtype == ADP::FontSubtype::Type0 && request.language.empty() && descriptor->Lang) {
            // Only the start of the tag is compared, so "ja-JP" gives "ja". Chinese is split by
            // what follows: "zh-TW" and "zh-Hant" give "zh-tw", and any other tag that starts with
            // zh gives "zh-cn".
            const std::string lang = descriptor->Lang->value;
            if (lang.rfind("ja", 0) == 0) request.language = "ja";
            else if (lang.rfind("ko", 0) == 0) request.language = "ko";
            else if (lang.rfind("zh", 0) == 0)
                request.language = CollectorContains(lang, "TW") || CollectorContains(lang, "Hant") ? "zh-tw" : "zh-cn";
        }
    }
    return request;
}

FontMapping Fonts::FontCollector::MapFont(const ADP::Dictionary_Font& font) const { return MapRequest(RequestOf(font)); }

void Fonts::FontCollector::GetFontMapping(std::string& name, std::wstring& path, const ADP::Dictionary_Font* font) const
{
    // Cleared before the null test, so a caller that catches the error does not find old values in
    // them.
    name.clear();
    path.clear();
    if (font == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::Fonts::FontCollector::GetFontMapping");
    const FontMapping m = MapFont(*font);
    name = m.name;
    path = m.path;
}

}  // namespace Corvane::Varn::DAL::Helpers
