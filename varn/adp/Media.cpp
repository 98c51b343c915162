/*
 * Turns the dictionaries of media clips, renditions, players, play and screen parameters into
 * typed objects, and writes them back. Each class has a key table that ReadKeys fills its members
 * from; constructors check the entries they cannot do without first, and hand child members to
 * NoteRefused afterwards, so a damaged child can be reported by its holder. Clips, renditions,
 * offsets and durations choose their form by the name under S. For clips and renditions that kind
 * also selects which extra key group is read, saved and walked, so kind and group have to stay in
 * step.
 */
#include "varn/adp/Media.h"

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace Detail {

// The object must be a dictionary already, so callers test that first. Type is looked at as
// stored, as there is no document here to resolve a reference through.
bool MediaTypeAbsentOr(const COS::Object& o, std::string_view typeName) noexcept
{
    const COS::ObjectPtr v = o.GetDictionary().Get("Type");
    return !v || v->IsName(typeName);
}

// An absent Type passes, and so does one whose reference cannot be read; any other mismatch raises
// ERR_PDF_SYNTAX.
void MediaCheckType(Document& doc, const COS::ObjectPtr& object, std::string_view typeName)
{
    CheckDictionaryType(doc, object, typeName, true, true);
}

// The caller passes its own name as function, so that a missing entry is reported from the
// constructor that needed it. A value that is there goes through GetName with raising on.
std::string MediaRequireName(Document& doc, const COS::ObjectPtr& object, std::string_view key, const char* function)
{
    const COS::ObjectPtr value = object->GetDictionary().Get(key);
    if (!value) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    std::string name;
    GetName(true, value, doc, name);
    return name;
}

// Tests presence only. A value of the wrong kind gets past this and is left to whatever reads it
// next.
void MediaRequire(const COS::ObjectPtr& object, std::string_view key, const char* function)
{
    if (!object->GetDictionary().Get(key)) CORVANE_THROW(ERR_PDF_SYNTAX, function);
}

// Adds a leading record with the entry's key and the class expected there, then the child's own
// errors, so that a reader of the list can tell which entry the errors after it belong to.
void MediaNoteRefused(Bast::Errors& problems, std::string_view key, const std::string& className,
                      const Bast::Errors& errors)
{
    constexpr std::size_t kMostRecords = 64;  // a hostile file's many damaged children
    // Tested before adding, never in the middle of a child: with 63 records held, the next child
    // is still noted in full and may take the list past 64, and from then on nothing more is
    // added.
    if (problems.size() >= kMostRecords) return;
    const Bast::Errors note(ToErrorInfo(ERR_PDF_STRUCTURE), "Corvane::Varn::ADP::MediaDictionary::NoteRefused",
                            __LINE__, Bast::ToWStr(std::string(key)), Bast::ToWStr(className));
    problems.insert(problems.end(), note.begin(), note.end());
    problems.insert(problems.end(), errors.begin(), errors.end());
}

// An empty list makes no call, so an object without problems leaves no warning on the walk.
void MediaWarn(TypedWalk& walk, const Bast::Errors& problems)
{
    if (!problems.empty()) walk.Warn(problems);
}

}  // namespace Detail

namespace {

// The kind named by S among choices; another name raises ERR_PDF_SYNTAX
// from function.
std::int32_t MediaKindOf(Document& doc, const COS::ObjectPtr& object, std::span<const NameChoice> choices,
                         const char* function)
{
    // The name must match a choice exactly. The choice's value, not its position in the list, is
    // returned, and callers cast it to their own Kind.
    const std::string s = Detail::MediaRequireName(doc, object, "S", function);
    for (const NameChoice& c : choices)
        if (c.name == s) return c.value;
    CORVANE_THROW(ERR_PDF_SYNTAX, function);
}

}  // namespace

// ---------------------------------------------------------------- criteria, players, timing

using MdBitDepth = Dictionary_MinimumBitDepth;
const KeyDef Dictionary_MinimumBitDepth::keys[2] = {
    Key<&MdBitDepth::depth>("V", required),
    Key<&MdBitDepth::monitor>("M"),
};

Dictionary_MinimumBitDepth::Dictionary_MinimumBitDepth(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_MinimumBitDepth::Dictionary_MinimumBitDepth";
    Detail::MediaRequire(object, "V", fn);
    // v is thrown away: the read is made for its error. A V that is not an integer is refused here
    // instead of leaving depth at its default.
    std::int64_t v = 0;
    GetInteger(true, object->GetDictionary().Get("V"), doc, v);
    ReadKeys(doc);
}

using MdScreenSize = Dictionary_MinimumScreenSize;
const KeyDef Dictionary_MinimumScreenSize::keys[2] = {
    Key<&MdScreenSize::size>("V", required),
    Key<&MdScreenSize::monitor>("M"),
};

Dictionary_MinimumScreenSize::Dictionary_MinimumScreenSize(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    // Only the presence of V is settled before reading; unlike the bit depth, its kind gets no
    // separate check here.
    Detail::MediaRequire(object, "V",
                         "Corvane::Varn::ADP::Dictionary_MinimumScreenSize::Dictionary_MinimumScreenSize");
    ReadKeys(doc);
}

using MdSoftware = Dictionary_SoftwareIdentifier;
const KeyDef Dictionary_SoftwareIdentifier::keys[3] = {
    Key<&MdSoftware::uri>("U"),
    Key<&MdSoftware::lowInclusive>("LI"),
    Key<&MdSoftware::highInclusive>("HI"),
};

Dictionary_SoftwareIdentifier::Dictionary_SoftwareIdentifier(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

using MdCriteria = Dictionary_Media_Criteria;
const KeyDef Dictionary_Media_Criteria::keys[10] = {
    Key<&MdCriteria::audioDescriptions>("A"),
    Key<&MdCriteria::captions>("C"),
    Key<&MdCriteria::overdubs>("O"),
    Key<&MdCriteria::subtitles>("S"),
    Key<&MdCriteria::bandwidth>("R"),
    Key<&MdCriteria::bitDepth>("D"),
    Key<&MdCriteria::screenSize>("Z"),
    Key<&MdCriteria::viewers>("V"),
    Key<&MdCriteria::pdfVersions>("P"),
    Key<&MdCriteria::languages>("L"),
};

Dictionary_Media_Criteria::Dictionary_Media_Criteria(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
    // Both calls look at members that ReadKeys fills, so they have to come after it. The key given
    // must be the one the table binds to that member, as it is what the report names.
    NoteRefused<Dictionary_MinimumBitDepth>(doc, "D", bitDepth);
    NoteRefused<Dictionary_MinimumScreenSize>(doc, "Z", screenSize);
}

using MdPlayerInfo = Dictionary_Media_PlayerInfo;
const KeyDef Dictionary_Media_PlayerInfo::keys[3] = {
    Key<&MdPlayerInfo::software>("PID", required),
    Key<&MdPlayerInfo::mustHonour>("MH"),
    Key<&MdPlayerInfo::bestEffort>("BE"),
};

Dictionary_Media_PlayerInfo::Dictionary_Media_PlayerInfo(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    // A player entry that identifies no software is refused as a whole; MH and BE may be absent.
    Detail::MediaRequire(object, "PID", "Corvane::Varn::ADP::Dictionary_Media_PlayerInfo::Dictionary_Media_PlayerInfo");
    ReadKeys(doc);
}

const KeyDef Dictionary_URL_Alias::keys[1] = {Key<&Dictionary_URL_Alias::url>("U")};

Dictionary_URL_Alias::Dictionary_URL_Alias(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

const KeyDef Dictionary_Timespan::keys[1] = {Key<&Dictionary_Timespan::seconds>("V", required)};

Dictionary_Timespan::Dictionary_Timespan(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
{
    // The two checks raise different errors: an absent S gives ERR_PDF_OBJECT_DAMAGED, while
    // another S or an absent V gives ERR_PDF_SYNTAX.
    CheckDictionaryNameValue(doc, object, "S", "S", true, false);
    Detail::MediaRequire(object, "V", "Corvane::Varn::ADP::Dictionary_Timespan::Dictionary_Timespan");
    ReadKeys(doc);
}

bool Dictionary_Timespan::Accepts(const COS::Object& o, bool) noexcept
{
    // S is left to the constructor: a time span without it is damaged, not
    // of another class, and its holder notes it.
    return o.IsDictionary() && Detail::MediaTypeAbsentOr(o, typeName);
}

using MdOffset = Dictionary_MediaOffset;
const KeyDef Dictionary_MediaOffset::keys[4] = {
    ChoiceKey<&MdOffset::kind, Names::mediaOffsetKind>("S", required),
    Key<&MdOffset::time>("T"),
    Key<&MdOffset::frame>("F"),
    Key<&MdOffset::marker>("M"),
};

// Finds the kind first, since it decides which one of T, F and M must be present, then reads all
// entries and drops the members the kind does not use.
Dictionary_MediaOffset::Dictionary_MediaOffset(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_MediaOffset::Dictionary_MediaOffset";
    const std::int32_t k = MediaKindOf(doc, object, Names::mediaOffsetKind, fn);
    // Indexed by the kind's value, so the values in Names::mediaOffsetKind must stay 0, 1 and 2 in
    // the order time, frame, marker. With k equal to 1, F must be present, and a lone T does not
    // do.
    static constexpr const char* entry[] = {"T", "F", "M"};
    Detail::MediaRequire(object, entry[k], fn);
    ReadKeys(doc);
    // Set after ReadKeys because the table binds S to kind too; the value that passed the check
    // above is the one that stands.
    kind = static_cast<Kind>(k);
    // Only the entry of the kind means anything; the others stay as read.
    if (kind != Time) ForgetMember(keys, this, &time);
    if (kind != Frame) ForgetMember(keys, this, &frame);
    if (kind != Marker) ForgetMember(keys, this, &marker);
    // Asked for a time offset only: for the other kinds time has just been emptied on purpose, and
    // an unused T beside them is not a refused child.
    if (kind == Time) NoteRefused<Dictionary_Timespan>(doc, "T", time);
}

using MdDuration = Dictionary_Media_Duration;
const KeyDef Dictionary_Media_Duration::keys[2] = {
    ChoiceKey<&MdDuration::kind, Names::mediaDurationKind>("S", required),
    Key<&MdDuration::time>("T"),
};

Dictionary_Media_Duration::Dictionary_Media_Duration(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_Media_Duration::Dictionary_Media_Duration";
    const std::int32_t k = MediaKindOf(doc, object, Names::mediaDurationKind, fn);
    // Only an explicit time span needs T; the other durations are complete with S alone.
    if (k == TimeSpan) Detail::MediaRequire(object, "T", fn);
    ReadKeys(doc);
    kind = static_cast<Kind>(k);
    // As with offsets, a T that the kind does not use empties the member and is kept out of the
    // refusal check.
    if (kind != TimeSpan) ForgetMember(keys, this, &time);
    else NoteRefused<Dictionary_Timespan>(doc, "T", time);
}

using MdPlayMHBE = Dictionary_Media_PlayParameters_MH_BE;
const KeyDef Dictionary_Media_PlayParameters_MH_BE::keys[6] = {
    Key<&MdPlayMHBE::volume>("V"),
    Key<&MdPlayMHBE::showController>("C"),
    Key<&MdPlayMHBE::fit>("F"),
    Key<&MdPlayMHBE::duration>("D"),
    Key<&MdPlayMHBE::autoPlay>("A"),
    Key<&MdPlayMHBE::repeatCount>("RC"),
};

Dictionary_Media_PlayParameters_MH_BE::Dictionary_Media_PlayParameters_MH_BE(Document& doc,
                                                                             const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
    // ReadKeys must have run, as duration is examined here. The other entries are not put to this
    // check.
    NoteRefused<Dictionary_Media_Duration>(doc, "D", duration);
}

// ---------------------------------------------------------------- clips

MultiLanguageText::MultiLanguageText(Document& doc, const COS::ObjectPtr& object)
    : FixedArray2(doc, object), source(object), readLayout(Layout())
{
}

// Lists the identity of both handles of each pair, in order. The constructor takes this snapshot
// once the base class has filled items, and saving takes another to compare. Adding, dropping,
// replacing or reordering a pair changes the list. The pointers are only compared, not followed,
// so no text is loaded for it.
std::vector<std::pair<const void*, const void*>> MultiLanguageText::Layout() const
{
    std::vector<std::pair<const void*, const void*>> out;
    out.reserve(items.size());
    for (const Item& item : items) out.emplace_back(item.first.GetRep(), item.second.GetRep());
    return out;
}

void MultiLanguageText::SaveSerialize(COS::ObjectPtr& out) const
{
    // The pairs as read: the array as read, elements of no use included.
    if (source && Layout() == readLayout) {
        // Hands out a new object built from the source, not the source handle itself.
        out = COS::NewObject(*source);
        return;
    }
    // Reached when there is no source array, or when the pairs are no longer those read.
    FixedArray2::SaveSerialize(out);
}

const KeyDef Dictionary_Media_Permissions::keys[1] = {Key<&Dictionary_Media_Permissions::tempFile>("TF")};

Dictionary_Media_Permissions::Dictionary_Media_Permissions(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

// The position in names is cast straight to TempFile, so the enumerators must keep this order from
// 0: TEMPACCESS is found at 2 and gives the enumerator with value 2. An absent or unknown name
// gives TempNever.
Dictionary_Media_Permissions::TempFile Dictionary_Media_Permissions::GetTempFilePermission() const noexcept
{
    static constexpr std::string_view names[] = {"TEMPNEVER", "TEMPEXTRACT", "TEMPACCESS", "TEMPALWAYS"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (tempFile == names[i]) return static_cast<TempFile>(i);
    return TempNever;
}

const KeyDef Dictionary_Media_ClipData_MH_BE::keys[1] = {Key<&Dictionary_Media_ClipData_MH_BE::baseURL>("BU")};

Dictionary_Media_ClipData_MH_BE::Dictionary_Media_ClipData_MH_BE(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

const KeyDef Dictionary_Media_ClipSection_MH_BE::keys[2] = {
    Key<&Dictionary_Media_ClipSection_MH_BE::begin>("B"),
    Key<&Dictionary_Media_ClipSection_MH_BE::end>("E"),
};

Dictionary_Media_ClipSection_MH_BE::Dictionary_Media_ClipSection_MH_BE(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
    // Begin and end are checked apart, so a damaged B is reported under its own key and does not
    // hide the state of E.
    NoteRefused<Dictionary_MediaOffset>(doc, "B", begin);
    NoteRefused<Dictionary_MediaOffset>(doc, "E", end);
}

using MdClipData = MediaClipDataKeys;
// D, Alt, MH and BE occur in the section group below as well, bound to other members. The two
// groups must therefore not both be read from or written to one dictionary.
const KeyDef MediaClipDataKeys::keys[7] = {
    Key<&MdClipData::data>("D"),
    Key<&MdClipData::contentType>("CT"),
    Key<&MdClipData::permissions>("P"),
    Key<&MdClipData::alternateText>("Alt"),
    Key<&MdClipData::players>("PL"),
    Key<&MdClipData::mustHonour>("MH"),
    Key<&MdClipData::bestEffort>("BE"),
};

using MdClipSection = MediaClipSectionKeys;
const KeyDef MediaClipSectionKeys::keys[4] = {
    Key<&MdClipSection::clip>("D"),
    Key<&MdClipSection::alternateText>("Alt"),
    Key<&MdClipSection::mustHonour>("MH"),
    Key<&MdClipSection::bestEffort>("BE"),
};

using MdClip = Dictionary_MediaClip;
// Holds just the entries both kinds share; the rest live in the data and section groups, which the
// constructor, SaveRules and Walk have to handle themselves.
const KeyDef Dictionary_MediaClip::keys[2] = {
    ChoiceKey<&MdClip::kind, Names::mediaClipKind>("S", required),
    Key<&MdClip::name>("N"),
};

Dictionary_MediaClip::Dictionary_MediaClip(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
{
    constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_MediaClip::Dictionary_MediaClip";
    const std::int32_t k = MediaKindOf(doc, object, Names::mediaClipKind, fn);
    // A section is nothing without the clip it cuts from, so D is demanded; a data clip lacking D
    // is not refused here.
    if (k == Section) Detail::MediaRequire(object, "D", fn);
    ReadKeys(doc);
    kind = static_cast<Kind>(k);
    if (kind == Data) {
        // The group is read from the same dictionary as the common keys, and before the refusal
        // checks, which look at the members it fills.
        dataKeys.ReadGroup(doc, object);
        NoteRefused<Dictionary_Media_Permissions>(doc, "P", dataKeys.permissions);
        NoteRefused<Dictionary_Media_Players>(doc, "PL", dataKeys.players);
    } else {
        sectionKeys.ReadGroup(doc, object);
        // The D of a section is itself a MediaClip, so sections can be nested, each level built by
        // this same constructor.
        NoteRefused<Dictionary_MediaClip>(doc, "D", sectionKeys.clip);
        NoteRefused<Dictionary_Media_ClipSection_MH_BE>(doc, "MH", sectionKeys.mustHonour);
        NoteRefused<Dictionary_Media_ClipSection_MH_BE>(doc, "BE", sectionKeys.bestEffort);
    }
}

// The key table covers the common entries only, so the group's entries are written here. Just the
// group of the current kind is used: writing the other would put its members under the same D,
// Alt, MH and BE.
void Dictionary_MediaClip::SaveRules(COS::Dictionary& dict) const
{
    if (kind == Data) dataKeys.WriteGroup(dict);
    else sectionKeys.WriteGroup(dict);
}

// The group is walked first, then the common entries through the base class; leaving out the group
// would hide the clip's data or inner clip from the walk.
void Dictionary_MediaClip::Walk(TypedWalk& walk) const
{
    if (kind == Data) dataKeys.WalkGroup(walk);
    else sectionKeys.WalkGroup(walk);
    MediaDictionary::Walk(walk);
}

MediaHandle<Dictionary_FileSpecification> Dictionary_MediaClip::GetFileSpecification() const
{
    // A section has no data of its own; a caller wanting the file behind one must go through its
    // inner clip.
    if (kind != Data) return {};
    return dataKeys.data.Get<Dictionary_FileSpecification>();
}

std::string Dictionary_MediaClip::GetContentType() const
{
    if (kind != Data || !dataKeys.contentType) return {};
    // Keeps the content type held while it is read. The returned string is copied before pin goes
    // out of scope.
    const Memory::AutoLockPtr pin(dataKeys.contentType);
    return dataKeys.contentType->value;
}

using MdMovie = Dictionary_Movie;
const KeyDef Dictionary_Movie::keys[3] = {
    Key<&MdMovie::file>("F"),
    Key<&MdMovie::rotate>("Rotate"),
    Key<&MdMovie::poster>("Poster"),
};

Dictionary_Movie::Dictionary_Movie(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

// ---------------------------------------------------------------- renditions, screens, play parameters

using MdPlayers = Dictionary_Media_Players;
const KeyDef Dictionary_Media_Players::keys[3] = {
    Key<&MdPlayers::mustUse>("MU"),
    Key<&MdPlayers::mayUse>("A"),
    Key<&MdPlayers::mustNotUse>("NU"),
};

Dictionary_Media_Players::Dictionary_Media_Players(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

const KeyDef Dictionary_Rendition_MH_BE::keys[1] = {Key<&Dictionary_Rendition_MH_BE::criteria>("C")};

Dictionary_Rendition_MH_BE::Dictionary_Rendition_MH_BE(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
    // C is reported under the rendition's MH or BE dictionary, not under the rendition, since this
    // object is the one that holds it.
    NoteRefused<Dictionary_Media_Criteria>(doc, "C", criteria);
}

using MdPlay = Dictionary_Media_PlayParameters;
const KeyDef Dictionary_Media_PlayParameters::keys[3] = {
    Key<&MdPlay::players>("PL"),
    Key<&MdPlay::mustHonour>("MH"),
    Key<&MdPlay::bestEffort>("BE"),
};

Dictionary_Media_PlayParameters::Dictionary_Media_PlayParameters(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
    // Both entries have the same class, so the key passed is what tells their reports apart.
    NoteRefused<Dictionary_Media_PlayParameters_MH_BE>(doc, "MH", mustHonour);
    NoteRefused<Dictionary_Media_PlayParameters_MH_BE>(doc, "BE", bestEffort);
}

using MdFloating = Dictionary_FloatingWindowParameters;
const KeyDef Dictionary_FloatingWindowParameters::keys[8] = {
    Key<&MdFloating::dimensions>("D"),
    Key<&MdFloating::relativeTo>("RT"),
    Key<&MdFloating::position>("P"),
    Key<&MdFloating::offScreen>("O"),
    Key<&MdFloating::titleBar>("T"),
    Key<&MdFloating::userClose>("UC"),
    Key<&MdFloating::resize>("R"),
    Key<&MdFloating::title>("TT"),
};

Dictionary_FloatingWindowParameters::Dictionary_FloatingWindowParameters(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    // No entry is demanded beforehand, so a window description without D or any other entry is not
    // refused by a check here.
    ReadKeys(doc);
}

using MdScreenMHBE = Dictionary_Media_ScreenParameters_MH_BE;
const KeyDef Dictionary_Media_ScreenParameters_MH_BE::keys[5] = {
    Key<&MdScreenMHBE::window>("W"),
    Key<&MdScreenMHBE::background>("B"),
    Key<&MdScreenMHBE::opacity>("O"),
    Key<&MdScreenMHBE::monitor>("M"),
    Key<&MdScreenMHBE::floating>("F"),
};

Dictionary_Media_ScreenParameters_MH_BE::Dictionary_Media_ScreenParameters_MH_BE(Document& doc,
                                                                                 const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

using MdScreen = Dictionary_Media_ScreenParameters;
const KeyDef Dictionary_Media_ScreenParameters::keys[2] = {
    Key<&MdScreen::mustHonour>("MH"),
    Key<&MdScreen::bestEffort>("BE"),
};

Dictionary_Media_ScreenParameters::Dictionary_Media_ScreenParameters(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

// The entries of a media rendition. A selector has R in their place, and the kind decides which of
// the two groups is used.
const KeyDef RenditionMediaKeys::keys[3] = {
    Key<&RenditionMediaKeys::clip>("C"),
    Key<&RenditionMediaKeys::play>("P"),
    Key<&RenditionMediaKeys::screen>("SP"),
};

const KeyDef RenditionSelectorKeys::keys[1] = {Key<&RenditionSelectorKeys::renditions>("R")};

using MdRendition = Dictionary_Rendition;
const KeyDef Dictionary_Rendition::keys[4] = {
    ChoiceKey<&MdRendition::kind, Names::renditionKind>("S", required),
    Key<&MdRendition::name>("N"),
    Key<&MdRendition::mustHonour>("MH"),
    Key<&MdRendition::bestEffort>("BE"),
};

Dictionary_Rendition::Dictionary_Rendition(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
{
    constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_Rendition::Dictionary_Rendition";
    const std::int32_t k = MediaKindOf(doc, object, Names::renditionKind, fn);
    // A selector must have its list of renditions under R, while a media rendition without C, P or
    // SP still loads.
    if (k == Selector) Detail::MediaRequire(object, "R", fn);
    ReadKeys(doc);
    kind = static_cast<Kind>(k);
    // MH and BE belong to both kinds, so they are checked before the code splits by kind.
    NoteRefused<Dictionary_Rendition_MH_BE>(doc, "MH", mustHonour);
    NoteRefused<Dictionary_Rendition_MH_BE>(doc, "BE", bestEffort);
    if (kind == Media) {
        media.ReadGroup(doc, object);
        NoteRefused<Dictionary_MediaClip>(doc, "C", media.clip);
        NoteRefused<Dictionary_Media_PlayParameters>(doc, "P", media.play);
        NoteRefused<Dictionary_Media_ScreenParameters>(doc, "SP", media.screen);
    } else {
        // Only R is read for a selector; a C, P or SP found beside it fills no member.
        selector.ReadGroup(doc, object);
    }
}

// Writes the group the common key table does not know. A change of kind therefore also changes
// which group is saved.
void Dictionary_Rendition::SaveRules(COS::Dictionary& dict) const
{
    if (kind == Media) media.WriteGroup(dict);
    else selector.WriteGroup(dict);
}

// Goes through the group in use before the common entries, so the clip and parameters of a media
// rendition, or the renditions of a selector, are reached too.
void Dictionary_Rendition::Walk(TypedWalk& walk) const
{
    if (kind == Media) media.WalkGroup(walk);
    else selector.WalkGroup(walk);
    MediaDictionary::Walk(walk);
}

}  // namespace Corvane::Varn::ADP
