/*
 * Chooses installed TrueType fonts for characters, shapes text with them through HarfBuzz into
 * two-byte codes, and builds the embedded PDF fonts those codes belong to. FaceFor gives the face
 * number that Shape takes; shaping records in that face the glyphs used and the CIDs handed out.
 * MakeFonts reads those records, so it has to run after the last text is shaped, and Register then
 * adds the parts of a made font to a document. The candidate lists are shared by the process under
 * a lock, while faces, choices and shaped runs belong to one object and are used without one. The
 * static functions at the end answer questions of script and direction through ICU and need no
 * face.
 */
#include "varn/dal/helpers/TextFallback.h"

#include <fontconfig/fontconfig.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "varn/adp/Document.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/adp/FontStreams.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/ShapingLibrary.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// One installed font fontconfig offers, in its order of closeness.
struct FallbackCandidate {
    std::string path;
    std::string family;
    // Which face of the file is meant, since a font collection holds several; FaceFor passes it on
    // to face_create.
    int index = 0;
    FcCharSet* charset = nullptr;  // held for the life of the process
};

using FallbackCandidates = std::vector<FallbackCandidate>;

// The sorted installed TrueType fonts for a family and style, asked of
// fontconfig once per process.
std::shared_ptr<const FallbackCandidates> FallbackCandidatesFor(const std::string& family, bool bold, bool italic)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const FallbackCandidates>> known;
    const std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
    // Held during the whole query, so two threads asking for the same key do not both sort the
    // fonts. An empty result is kept too, so a failed query is not repeated.
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    auto list = std::make_shared<FallbackCandidates>();
    const std::shared_ptr<_FcConfig> config = Fonts::FontCollector::DefaultConfig();
    if (config) {
        FcPattern* pattern = FcPatternCreate();
        // Without a family name the pattern leaves it open, and fontconfig's own defaults decide.
        if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Sorting expects a pattern to which the configuration's rules and then the defaults have
        // been applied, so both calls come before it.
        FcConfigSubstitute(config.get(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Trimming is off (FcFalse). With it, a font whose characters an earlier one covers would
        // be left out, even where that earlier font is dropped below for not being TrueType.
        if (FcFontSet* set = FcFontSort(config.get(), pattern, FcFalse, nullptr, &result)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* p = set->fonts[i];
                FcChar8* file = nullptr;
                FcChar8* format = nullptr;
                FcCharSet* charset = nullptr;
                int index = 0;
                if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
                if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch || charset == nullptr) continue;
                // Glyph outlines of the TrueType kind only: they embed as a
                // CIDFontType2 program.
                if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch || format == nullptr ||
                    std::string_view(reinterpret_cast<const char*>(format)) != "TrueType")
                    continue;
                FcPatternGetInteger(p, FC_INDEX, 0, &index);
                FcChar8* family = nullptr;
                FcPatternGetString(p, FC_FAMILY, 0, &family);
                // The strings belong to the font set, which is destroyed after the loop. The entry
                // therefore takes copies of them and its own reference to the character set.
                list->push_back({reinterpret_cast<const char*>(file),
                                 family != nullptr ? reinterpret_cast<const char*>(family) : "", index,
                                 FcCharSetCopy(charset)});
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pattern);
    }
    known.emplace(key, list);
    return list;
}

constexpr hb_tag_t FallbackTag(const char (&s)[5]) { return HB_TAG(s[0], s[1], s[2], s[3]); }

// Reads a signed 16-bit number stored high byte first: bytes FF 38 give -200. The casts to
// unsigned char keep a low byte above 7F from spreading its sign over the high one.
std::int16_t FallbackInt16(const char* p)
{
    return static_cast<std::int16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// A PDF name from a font's PostScript name: letters, digits and a few
// marks, at most 63 bytes.
std::string FallbackCleanName(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        if (out.size() >= 63) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out += c;
    }
    // A name with no usable character still needs something to stand after the subset tag's plus
    // sign.
    return out.empty() ? std::string("Fallback") : out;
}

// The digit count is a minimum, filled up with zeros: 0x41 at four digits gives "0041", but
// 0x1F600 would give five. Callers that need exactly four have to split such values first.
std::string FallbackHex(std::uint32_t v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

}  // namespace

// One opened font file with its HarfBuzz objects, the glyphs used from it and the CIDs given to
// them. It owns the three objects and releases them in its destructor, which is why copying is
// deleted.
struct FallbackFonts::Face {
    const ShapingLibrary& hb;
    FallbackCandidate candidate;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned upem = 1000;
    std::set<std::uint32_t> used;  // glyph ids
    // CIDs by glyph and the text it shows there (a glyph that shows another
    // text elsewhere, or none as the second glyph of a cluster, gets a CID
    // of its own), from 1; CID 0 is the program's .notdef.
    std::map<std::pair<std::uint32_t, std::u32string>, std::uint32_t> cids;
    // Both lists are indexed by CID and grow together, so the size of either is the next free CID.
    // Entry 0 stands for .notdef and shows no text.
    std::vector<std::uint32_t> cidGlyph{0};
    std::vector<std::u32string> cidText{std::u32string()};

    // Gives the CID for a glyph that shows a certain text, making a new one at first sight. If
    // glyph 36 shows "A" it may get CID 1; the same glyph with no text gets another CID, and
    // asking again for "A" gives 1 again.
    std::uint32_t CidOf(std::uint32_t gid, const std::u32string& shows)
    {
        const auto key = std::make_pair(gid, shows);
        if (const auto it = cids.find(key); it != cids.end()) return it->second;
        // Codes are two bytes, so CIDs end at 65535. Past that, a glyph with an earlier CID is
        // still drawn correctly, though the text recorded for it may be a different one.
        if (cidGlyph.size() > 0xFFFF) {
            // Every code taken: the glyph's first CID, else .notdef's.
            for (const auto& [k, cid] : cids)
                if (k.first == gid) return cid;
            return 0;
        }
        const auto cid = static_cast<std::uint32_t>(cidGlyph.size());
        cidGlyph.push_back(gid);
        cidText.push_back(shows);
        cids.emplace(key, cid);
        return cid;
    }

    explicit Face(const ShapingLibrary& library) : hb(library) {}
    ~Face()
    {
        // The null checks matter because FaceFor drops a face that is only partly built when its
        // file cannot be used.
        if (font != nullptr) hb.font_destroy(font);
        if (face != nullptr) hb.face_destroy(face);
        if (blob != nullptr) hb.blob_destroy(blob);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    // 1000 units per em.
    double Scaled(double v) const { return v * 1000.0 / double(upem); }
};

namespace {

// The family and style a PDF font name asks for.
void FallbackStyleOf(const std::string& baseFontName, std::string& family, bool& bold, bool& italic)
{
    std::string name = baseFontName;
    // Drops a subset tag of six characters and a plus sign: "ABCDEF+Arial-BoldMT" goes on as
    // "Arial-BoldMT", which gives bold and the family "Arial".
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    std::string lower;
    for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The style is read from the whole name in small letters, before the family is cut off at the
    // first hyphen or comma, since the style words usually stand after it.
    bold = lower.find("bold") != std::string::npos || lower.find("black") != std::string::npos ||
           lower.find("heavy") != std::string::npos;
    italic = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
    family = name.substr(0, name.find_first_of("-,"));
    // The PDF names of the standard families end in style words fontconfig
    // knows as aliases ("Times" for "Times-Roman", "Arial" for "ArialMT").
    if (family.size() > 2 && family.compare(family.size() - 2, 2, "MT") == 0) family.resize(family.size() - 2);
    // A suffix is cut only while something remains before it, so a family called just "Bold" is
    // kept. "TimesNewRomanPSMT" has lost its "MT" above and loses "PS" here, leaving
    // "TimesNewRoman".
    for (const char* suffix : {"Bold", "Italic", "Oblique", "PS"}) {
        const std::size_t n = std::char_traits<char>::length(suffix);
        while (family.size() > n && family.compare(family.size() - n, n, suffix) == 0) family.resize(family.size() - n);
    }
}

}  // namespace

FallbackFonts::FallbackFonts(const std::string& baseFontName, std::string resourcePrefix) : prefix(std::move(resourcePrefix))
{
    FallbackStyleOf(baseFontName, family, bold, italic);
}

// Lists distinct family names in fontconfig's order of closeness, at most as many as asked for. No
// font file is opened, so a family listed here may still be refused by FaceFor.
std::vector<std::string> FallbackFonts::Families(const std::string& baseFontName, std::size_t most)
{
    std::string family;
    bool bold = false, italic = false;
    FallbackStyleOf(baseFontName, family, bold, italic);
    std::vector<std::string> out;
    for (const FallbackCandidate& c : *FallbackCandidatesFor(family, bold, italic)) {
        if (out.size() >= most) break;
        if (!c.family.empty() && std::find(out.begin(), out.end(), c.family) == out.end()) out.push_back(c.family);
    }
    return out;
}

// Defined here, where Face is a complete type: destroying the owning pointers in faces requires
// that.
FallbackFonts::~FallbackFonts() = default;

// Walks the candidates in order of closeness and takes the first whose font really maps the
// character. The answer is remembered for the character, a failure (-1) as well, so the walk
// happens once for it.
int FallbackFonts::FaceFor(char32_t c)
{
    if (const auto it = chosen.find(c); it != chosen.end()) return it->second;
    // Without the shaper no face is used: the caller keeps its own font's
    // replacement mark.
    const ShapingLibrary* hb = Shaping();
    if (hb == nullptr) {
        chosen.emplace(c, -1);
        return -1;
    }
    const std::shared_ptr<const FallbackCandidates> list = FallbackCandidatesFor(family, bold, italic);
    // In candidateFace, -2 means not tried yet, -1 not usable, and 0 or more is an index into
    // faces. The candidate list for a family and style does not change once made, so this fills
    // the array once.
    if (candidateFace.size() != list->size()) candidateFace.assign(list->size(), -2);
    int found = -1;
    for (std::size_t i = 0; i < list->size() && found < 0; ++i) {
        const FallbackCandidate& cand = (*list)[i];
        // The character set from fontconfig is tested before any file is opened, so a font that
        // does not claim the character costs no loading.
        if (candidateFace[i] == -1 || !FcCharSetHasChar(cand.charset, c)) continue;
        if (candidateFace[i] == -2) {
            auto f = std::make_unique<Face>(*hb);
            f->candidate = cand;
            f->blob = hb->blob_create_from_file_or_fail(cand.path.c_str());
            if (f->blob != nullptr) f->face = hb->face_create(f->blob, static_cast<unsigned>(cand.index));
            hb_blob_t* glyf = f->face != nullptr ? hb->face_reference_table(f->face, FallbackTag("glyf")) : nullptr;
            // HarfBuzz gives an empty blob for a table the font lacks, so the length has to be
            // tested as well as the pointer.
            const bool usable = glyf != nullptr && hb->blob_get_length(glyf) > 0;
            if (glyf != nullptr) hb->blob_destroy(glyf);
            if (!usable) {
                candidateFace[i] = -1;
                continue;
            }
            f->font = hb->font_create(f->face);
            // The floor of 16 keeps Scaled from dividing by zero for a damaged font. With the
            // scale set to the units per em, HarfBuzz answers in font units, which Scaled turns
            // into thousandths: 1024 of 2048 becomes 500.
            f->upem = std::max(16u, hb->face_get_upem(f->face));
            hb->font_set_scale(f->font, static_cast<int>(f->upem), static_cast<int>(f->upem));
            faces.push_back(std::move(f));
            candidateFace[i] = static_cast<int>(faces.size() - 1);
        }
        // The character set may list a character for which the font has no nominal glyph; the loop
        // then goes on to the next candidate.
        hb_codepoint_t g = 0;
        if (hb->font_get_nominal_glyph(faces[static_cast<std::size_t>(candidateFace[i])]->font, c, &g) && g != 0)
            found = candidateFace[i];
    }
    chosen.emplace(c, found);
    return found;
}

// Appends the shaped run to out, which may already hold earlier runs. An index outside faces, such
// as the -1 from FaceFor, or an empty text adds nothing.
void FallbackFonts::Shape(int index, std::u32string_view text, bool rightToLeft, Glyphs& out)
{
    if (index < 0 || static_cast<std::size_t>(index) >= faces.size() || text.empty()) return;
    // Short runs shaped before are taken as they came out (a long text
    // repeats its characters and words).
    std::u32string key;
    if (text.size() <= kShapedKeyLength) {
        // The first character of the key holds face and direction together, so the same text in
        // another face or direction has its own entry: face 3 from right to left gives 7.
        key += static_cast<char32_t>(index * 2 + (rightToLeft ? 1 : 0));
        key += text;
        if (const auto it = shaped.find(key); it != shaped.end()) {
            const Glyphs& g = it->second;
            // Positions are byte offsets into the codes, so they are shifted by the length of
            // out.codes before the new codes are added: with 4 bytes present, an adjustment at 2
            // lands at 6. A kept run needs nothing recorded in the face, because its first shaping
            // did that.
            for (const auto& [at, v] : g.adjustments) out.adjustments.emplace_back(out.codes.size() + at, v);
            out.codes += g.codes;
            out.width += g.width;
            out.needsActualText = out.needsActualText || g.needsActualText;
            return;
        }
    }
    Glyphs fresh;
    ShapeRun(index, text, rightToLeft, fresh);
    for (const auto& [at, v] : fresh.adjustments) out.adjustments.emplace_back(out.codes.size() + at, v);
    out.codes += fresh.codes;
    out.width += fresh.width;
    out.needsActualText = out.needsActualText || fresh.needsActualText;
    // The cache stops growing at its limit; later runs are simply shaped each time. An empty key
    // marks a text too long to keep. The moves come last because fresh is read above.
    if (!key.empty() && shaped.size() < kShapedKept) shaped.emplace(std::move(key), std::move(fresh));
}

// Shapes one run from pen position 0. The index is not checked here; Shape has done so. Glyphs
// come back in visual order, from left to right, for both directions.
void FallbackFonts::ShapeRun(int index, std::u32string_view text, bool rightToLeft, Glyphs& out)
{
    Face& f = *faces[static_cast<std::size_t>(index)];
    hb_buffer_t* buffer = f.hb.buffer_create();
    f.hb.buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                          0, static_cast<int>(text.size()));
    // The direction is set before the guess, which fills in only what is still unset, here the
    // script and the language. Otherwise the script would decide the direction.
    f.hb.buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    f.hb.buffer_guess_segment_properties(buffer);
    f.hb.shape(f.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = f.hb.buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = f.hb.buffer_get_glyph_positions(buffer, nullptr);
    // Where each cluster's text ends.
    std::set<std::uint32_t> starts;
    // Clusters are indices into text. In a right-to-left run they come in falling order, so the
    // end of a cluster's text is found in this sorted set and not from the next glyph.
    for (unsigned i = 0; i < count; ++i) starts.insert(info[i].cluster);
    // The glyph of each cluster that shows its text: the one that advances
    // most (the base, not its marks or a vowel sign moved before it).
    std::map<std::uint32_t, unsigned> speaker;
    for (unsigned i = 0; i < count; ++i) {
        // On equal advances the earlier glyph stays the speaker.
        const auto [it, fresh] = speaker.emplace(info[i].cluster, i);
        if (!fresh && pos[i].x_advance > pos[it->second].x_advance) it->second = i;
    }
    // pen follows the shaper's positions, while pdfPen follows where a PDF viewer arrives by
    // adding up the font's plain widths. An adjustment is written where the two part.
    double pdfPen = 0, pen = 0;  // thousandths of an em
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t gid = info[i].codepoint;
        const std::uint32_t cluster = info[i].cluster;
        const double defaultAdvance = f.Scaled(f.hb.font_get_glyph_h_advance(f.font, gid));
        const double at = pen + f.Scaled(pos[i].x_offset);
        if (std::fabs(at - pdfPen) > 0.01) {
            // The sign is turned because PDF subtracts these numbers from the position. If a glyph
            // is 500 wide but kerning advances it by 450, the next one stands at 450 with pdfPen
            // at 500, and the adjustment is 50.
            out.adjustments.emplace_back(out.codes.size(), -(at - pdfPen));
            pdfPen = at;
        }
        std::u32string shows;
        // The speaker shows the text from its cluster to the start of the next one. For an "fi"
        // ligature at cluster 0 with the next cluster at 2, that is "fi".
        if (speaker[cluster] == i) {
            const auto next = starts.upper_bound(cluster);
            const std::size_t end = next == starts.end() ? text.size() : std::min<std::size_t>(*next, text.size());
            if (cluster < end) shows = text.substr(cluster, end - cluster);
        }
        // A glyph without text of its own means the codes alone do not tell the whole story, which
        // the caller learns through this flag.
        if (shows.empty()) out.needsActualText = true;
        const std::uint32_t cid = f.CidOf(gid, shows);
        // Two bytes for a code, high byte first, as the Identity-H encoding set in MakeFonts reads
        // them.
        out.codes += static_cast<char>((cid >> 8) & 0xFF);
        out.codes += static_cast<char>(cid & 0xFF);
        pdfPen += defaultAdvance;
        pen += f.Scaled(pos[i].x_advance);
        f.used.insert(gid);
    }
    // Brings the viewer's position to where shaping ended, so text appended after this run starts
    // in the right place.
    if (std::fabs(pen - pdfPen) > 0.01) out.adjustments.emplace_back(out.codes.size(), -(pen - pdfPen));
    out.width += pen / 1000.0;
    f.hb.buffer_destroy(buffer);
}

// The number is the face's index in faces, so the name is already settled before MakeFonts builds
// the font, and leaving out unused faces does not renumber the others.
std::string FallbackFonts::ResourceName(int face) const { return prefix + std::to_string(face); }

// A face that FaceFor opened but no text was shaped with does not count.
bool FallbackFonts::Used() const
{
    for (const auto& f : faces)
        if (!f->used.empty()) return true;
    return false;
}

// Builds a Type 0 font with a subset program, widths and a text map for each face that has glyphs
// in use. A face whose subsetting fails is left out of the result without an error.
std::vector<std::pair<std::string, FallbackFonts::FontHandle>> FallbackFonts::MakeFonts() const
{
    std::vector<std::pair<std::string, FontHandle>> made;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const Face& f = *faces[k];
        if (f.used.empty()) continue;
        // The program cut to the glyphs used, each at its own index.
        hb_subset_input_t* input = f.hb.subset_input_create_or_fail();
        if (input == nullptr) continue;
        hb_set_t* glyphs = f.hb.subset_input_glyph_set(input);
        // Glyph 0 is kept even when no text used it, because CID 0 maps to it.
        f.hb.set_add(glyphs, 0);
        for (const std::uint32_t g : f.used) f.hb.set_add(glyphs, g);
        // The layout tables among these did their work when the text was shaped; codes in the PDF
        // name glyphs directly. The set belongs to input and goes with it, as does the glyph set.
        hb_set_t* drop = f.hb.subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char* tag : {"GSUB", "GPOS", "GDEF", "morx", "kern", "JSTF", "BASE", "DSIG", "hdmx", "VDMX", "LTSH"})
            f.hb.set_add(drop, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
        // Glyph ids have to stay as they are, because cidGlyph holds the ids of the full font.
        // Renumbered glyphs would make the CID map point at wrong shapes.
        f.hb.subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
        hb_face_t* subset = f.hb.subset_or_fail(f.face, input);
        f.hb.subset_input_destroy(input);
        if (subset == nullptr) continue;
        hb_blob_t* blob = f.hb.face_reference_blob(subset);
        unsigned length = 0;
        const char* data = f.hb.blob_get_data(blob, &length);
        // The bytes are copied because they belong to the blob, which is released next.
        std::string program(data != nullptr ? data : "", data != nullptr ? length : 0);
        f.hb.blob_destroy(blob);
        f.hb.face_destroy(subset);
        if (program.empty()) continue;

        // The name: a tag from the glyphs used, then the PostScript name.
        char psName[128] = {};
        unsigned psSize = sizeof psName;
        f.hb.ot_name_get_utf8(f.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &psSize, psName);
        // The set is walked in rising order, so the tag depends on which glyphs were used and not
        // on when. Letters come from the remainders by 26, lowest first: a final value of 27 would
        // give "BBAAAA".
        std::uint32_t hash = 2166136261u;
        for (const std::uint32_t g : f.used) hash = (hash ^ g) * 16777619u;
        std::string tag;
        for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
        const std::string baseFont = tag + "+" + FallbackCleanName(psName);

        // Metrics in thousandths of an em.
        hb_font_extents_t extents{};
        f.hb.font_get_h_extents(f.font, &extents);
        // This box from the font's extents stands unless the head table below is present and long
        // enough.
        double box[4] = {0, f.Scaled(extents.descender), 1000, f.Scaled(extents.ascender)};
        if (hb_blob_t* head = f.hb.face_reference_table(f.face, FallbackTag("head"))) {
            unsigned n = 0;
            const char* h = f.hb.blob_get_data(head, &n);
            // The box is four 16-bit values from byte 36 on, so it ends at byte 44.
            if (h != nullptr && n >= 44)
                for (int i = 0; i < 4; ++i) box[i] = f.Scaled(FallbackInt16(h + 36 + 2 * i));
            f.hb.blob_destroy(head);
        }

        auto descriptor = std::make_unique<ADP::Dictionary_FontDescriptor>();
        descriptor->Type = "FontDescriptor";
        descriptor->FontName = baseFont;
        // In the PDF flags, 4 marks a symbolic font and 64 an italic one.
        descriptor->Flags = 4 | (italic ? 64 : 0);
        descriptor->FontBBox.New();
        descriptor->FontBBox->llx.SetInteger(std::llround(box[0]));
        descriptor->FontBBox->lly.SetInteger(std::llround(box[1]));
        descriptor->FontBBox->urx.SetInteger(std::llround(box[2]));
        descriptor->FontBBox->ury.SetInteger(std::llround(box[3]));
        const auto number = [](ADP::Memory::SwapablePtr<ADP::Number>& slot, double v) {
            slot.New();
            slot->SetInteger(std::llround(v));
        };
        number(descriptor->ItalicAngle, italic ? -12 : 0);
        number(descriptor->Ascent, f.Scaled(extents.ascender));
        number(descriptor->Descent, f.Scaled(extents.descender));
        number(descriptor->CapHeight, f.Scaled(extents.ascender));
        number(descriptor->StemV, bold ? 140 : 80);
        descriptor->FontFile2.New();
        descriptor->FontFile2->Length1.New();
        // The length has to be taken before the program is moved away in the next statement.
        descriptor->FontFile2->Length1->value = static_cast<std::int64_t>(program.size());
        descriptor->FontFile2->SetData(std::move(program));

        auto cid = std::make_unique<ADP::Dictionary_CID_Font>();
        cid->Type = "Font";
        cid->Subtype = ADP::CIDFontSubtype::CIDFontType2;
        cid->BaseFont = baseFont;
        cid->CIDSystemInfo.New();
        cid->CIDSystemInfo->Registry = "Adobe";
        cid->CIDSystemInfo->Ordering = "Identity";
        cid->CIDSystemInfo->Supplement = 0;
        cid->FontDescriptor = ADP::Memory::SwapablePtr<ADP::Dictionary_FontDescriptor>::Make(std::move(descriptor));
        // The widths below cover the CIDs from 1 on, so this default applies to CID 0.
        cid->DW = 1000;
        // The glyph of each CID (the subset keeps the program's glyph ids).
        std::string map;
        // A CID's glyph stands at byte 2 × CID, high byte first. The list starts with CID 0, so no
        // offset is needed.
        for (const std::uint32_t g : f.cidGlyph) {
            map += static_cast<char>((g >> 8) & 0xFF);
            map += static_cast<char>(g & 0xFF);
        }
        cid->CIDToGIDMap.New();
        cid->CIDToGIDMap->SetData(std::move(map));
        for (std::uint32_t c = 1; c < f.cidGlyph.size(); ++c) {
            const double w = std::round(f.Scaled(f.hb.font_get_glyph_h_advance(f.font, f.cidGlyph[c])));
            // Neighbouring CIDs of equal width share one range: widths 500, 500 and 600 for CIDs 1
            // to 3 become 1–2 at 500 and 3–3 at 600.
            if (!cid->W.empty() && cid->W.back().Last + 1 == c && cid->W.back().Width == w)
                cid->W.back().Last = c;
            else
                cid->W.push_back({c, c, w});
        }

        // Each glyph's text, a hundred entries a block.
        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<std::pair<std::uint32_t, std::string>> entries;
        for (std::uint32_t g = 1; g < f.cidText.size(); ++g) {
            const std::u32string& t = f.cidText[g];
            std::string hex;
            for (const char32_t c : t) {
                // The map takes UTF-16, so a character above FFFF is written as a surrogate pair:
                // 1F600 becomes D83D DE00.
                if (c >= 0x10000) {
                    hex += FallbackHex(0xD800 + ((c - 0x10000) >> 10), 4);
                    hex += FallbackHex(0xDC00 + ((c - 0x10000) & 0x3FF), 4);
                } else {
                    hex += FallbackHex(c, 4);
                }
            }
            // CIDs that show no text get no entry.
            if (!hex.empty()) entries.emplace_back(g, hex);
        }
        // A block may hold at most 100 entries and states its count first: 250 entries make blocks
        // of 100, 100 and 50.
        for (std::size_t i = 0; i < entries.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
            cmap += std::to_string(n) + " beginbfchar\n";
            for (std::size_t j = i; j < i + n; ++j)
                cmap += "<" + FallbackHex(entries[j].first, 4) + "> <" + entries[j].second + ">\n";
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

        auto font = std::make_unique<ADP::Dictionary_Font>();
        font->Type = "Font";
        font->Subtype = ADP::FontSubtype::Type0;
        font->BaseFont = baseFont;
        font->Encoding = "Identity-H";
        font->ToUnicode.New();
        font->ToUnicode->SetData(std::move(cmap));
        font->DescendantFonts.New();
        font->DescendantFonts->items.push_back(ADP::Memory::SwapablePtr<ADP::Dictionary_CID_Font>::Make(std::move(cid)));
        made.emplace_back(ResourceName(static_cast<int>(k)), FontHandle::Make(std::move(font)));
    }
    return made;
}

// Adds the streams and dictionaries the font refers to before the font itself, and passes over
// those that are already indirect. PDF requires streams to be indirect objects, so the text map,
// the program and the CID map cannot stay inside their dictionaries. A null font is ignored.
void FallbackFonts::Register(ADP::Document& store, const FontHandle& font)
{
    if (!font) return;
    if (font->ToUnicode && !font->ToUnicode.IsIndirect()) store.AddNewObject(font->ToUnicode);
    if (const auto descendant = font->DescendantFont()) {
        const auto descriptor = descendant->FontDescriptor;
        if (descriptor && descriptor->FontFile2 && !descriptor->FontFile2.IsIndirect())
            store.AddNewObject(descriptor->FontFile2);
        if (descriptor && !descriptor.IsIndirect()) store.AddNewObject(descriptor);
        if (descendant->CIDToGIDMap && !descendant->CIDToGIDMap.IsIndirect()) store.AddNewObject(descendant->CIDToGIDMap);
        if (!descendant.IsIndirect()) store.AddNewObject(descendant);
    }
    if (!font.IsIndirect()) store.AddNewObject(font);
}

bool FallbackFonts::ShapedInRuns(char32_t c)
{
    // The script from ICU's character data (the shaper's own holds the same
    // Unicode version), so that typesetting Latin text opens no shaper.
    UErrorCode error = U_ZERO_ERROR;
    // In these scripts a glyph's form or place can depend on its neighbours, so characters shaped
    // one at a time could come out wrong.
    switch (uscript_getScript(static_cast<UChar32>(c), &error)) {
    case USCRIPT_ARABIC:
    case USCRIPT_HEBREW:
    case USCRIPT_SYRIAC:
    case USCRIPT_THAANA:
    case USCRIPT_NKO:
    case USCRIPT_MONGOLIAN:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_TIBETAN:
    case USCRIPT_MYANMAR:
    case USCRIPT_KHMER:
    case USCRIPT_INHERITED:  // combining marks go with their base
        return true;
    default:
        return false;
    }
}

// Counts the strong right-to-left letters and the explicit embedding, override and isolate marks.
// Arabic digits have a class of their own and are not included.
bool FallbackFonts::IsRightToLeft(char32_t c)
{
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_RIGHT_TO_LEFT_EMBEDDING ||
           d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_RIGHT_TO_LEFT_ISOLATE;
}

// Gives the character index for each visual position from left to right. Runs are reversed from
// the highest level down to the lowest odd one: levels 1 1 2 2 first give 0 1 3 2, then 2 3 1 0,
// so the digits of a number in right-to-left text still read forwards.
std::vector<std::size_t> FallbackFonts::VisualOrder(std::u32string_view line)
{
    const std::vector<std::uint8_t> levels = BidiLevels(line);
    std::vector<std::size_t> order(line.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // With no odd level, lowestOdd stays at 255, the loop does not run, and the order remains the
    // logical one.
    std::uint8_t highest = 0, lowestOdd = 0xFF;
    for (const std::uint8_t l : levels) {
        highest = std::max(highest, l);
        if (l % 2) lowestOdd = std::min(lowestOdd, l);
    }
    for (std::uint8_t level = highest; level >= lowestOdd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && levels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

char32_t FallbackFonts::Mirrored(char32_t c) { return static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))); }

// Gives one embedding level for each character, even for left to right and odd for right to left.
// Where nothing in the text runs right to left, or ICU fails, they are all 0.
std::vector<std::uint8_t> FallbackFonts::BidiLevels(std::u32string_view paragraph)
{
    std::vector<std::uint8_t> levels(paragraph.size(), 0);
    if (std::none_of(paragraph.begin(), paragraph.end(), IsRightToLeft)) return levels;
    std::u16string units;
    // ICU works on UTF-16 units, so this leads from a character back to its level. For an "a", a
    // character above FFFF and a "b" it holds 0, 1 and 3.
    std::vector<std::size_t> unitOf;  // the first unit of each character
    for (const char32_t c : paragraph) {
        unitOf.push_back(units.size());
        if (c >= 0x10000 && c < 0x110000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // A lone surrogate or a value beyond Unicode becomes the replacement character, which
            // is one unit, so the positions still match.
            units += static_cast<char16_t>(c < 0x110000 && (c < 0xD800 || c > 0xDFFF) ? c : 0xFFFD);
        }
    }
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &error);
    if (bidi == nullptr || U_FAILURE(error)) {
        if (bidi != nullptr) ubidi_close(bidi);
        return levels;
    }
    // The paragraph's direction comes from its first strong character, left to right if there is
    // none. ICU keeps a pointer to the text, so units has to stay unchanged until the close.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &error);
    // The levels belong to bidi, so they are copied out before it is closed.
    const UBiDiLevel* got = U_SUCCESS(error) ? ubidi_getLevels(bidi, &error) : nullptr;
    if (got != nullptr && U_SUCCESS(error))
        for (std::size_t i = 0; i < paragraph.size(); ++i) levels[i] = got[unitOf[i]] & 0x7F;
    ubidi_close(bidi);
    return levels;
}

}  // namespace Corvane::Varn::DAL::Helpers
