#pragma once
// The multimedia dictionaries: media criteria, players and timing, media
// clips, renditions with their screen and play parameters, and the movie
// dictionary. Data only: nothing here plays, decodes, fetches or runs
// anything.
//
// Constructors check strictly: a Type of another name, a required key that
// is missing or a kind name (S) outside the class's set raise
// ERR_PDF_SYNTAX. Handle factories are lenient: a direct dictionary of
// another Type gives an empty handle; one that fails its constructor gives
// an empty handle too and is noted in the holder's problems, which the typed
// walk reports as warnings. Either way the holder keeps the value as read.
//
// Write-back starts from the dictionary as read, so keys no member models
// (a software identifier's L, H and OS, a URL alias's C, a movie's Aspect,
// the entries of the other kind of a clip or rendition), values of a kind a
// member does not take, and an unchanged object as a whole come back as
// they were. A new object writes its Type first.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class Dictionary_FileSpecification;
class Stream;
class Stream_XObject_Form;
class TypedWalk;

namespace Detail {

// Whether the dictionary o has no Type or the Type name typeName.
bool MediaTypeAbsentOr(const COS::Object& o, std::string_view typeName) noexcept;
// The strict Type check of a constructor (ERR_PDF_SYNTAX from
// CheckDictionaryNameValue).
void MediaCheckType(Document& doc, const COS::ObjectPtr& object, std::string_view typeName);
// The name under key, read strictly (a value that is no name raises
// ERR_PDF_SYNTAX from GetName); absent raises ERR_PDF_SYNTAX from function.
std::string MediaRequireName(Document& doc, const COS::ObjectPtr& object, std::string_view key,
                             const char* function);
// A required key: absent raises ERR_PDF_SYNTAX from function.
void MediaRequire(const COS::ObjectPtr& object, std::string_view key, const char* function);
// Records in problems why the direct dictionary under key could not be
// built: one ERR_PDF_STRUCTURE record naming the key and the class, then
// the constructor's own errors.
void MediaNoteRefused(Bast::Errors& problems, std::string_view key, const std::string& className,
                      const Bast::Errors& errors);
// Reports problems to the walk as warnings of the object being walked.
void MediaWarn(TypedWalk& walk, const Bast::Errors& problems);

}  // namespace Detail

// The base of the media dictionaries: C::keys is its key table and
// C::typeName its Type (null for none).
template <class C>
class MediaDictionary : public TypedDictionary<C> {
public:
    void SaveSerialize(COS::ObjectPtr& out) const override
    {
        COS::ObjectPtr dict = this->BeginSave();
        if constexpr (C::typeName != nullptr)
            if (!this->GetSource()) dict->GetDictionary().Set("Type", COS::NewName(C::typeName));
        this->WriteKeys(dict->GetDictionary(), static_cast<const C*>(this), C::keys);
        this->SaveRules(dict->GetDictionary());
        out = std::move(dict);
    }
    // A media dictionary is small: its look is its write-back.
    void PeekSerialize(COS::ObjectPtr& out) const override { SaveSerialize(out); }
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        if constexpr (C::typeName != nullptr) {
            return o.IsDictionary() && Detail::MediaTypeAbsentOr(o, C::typeName);
        } else {
            return o.IsDictionary();
        }
    }
    // Why direct sub-dictionaries could not be built (see above).
    const Bast::Errors& GetProblems() const noexcept { return problems; }
    void Walk(TypedWalk& walk) const { Detail::MediaWarn(walk, problems); }

protected:
    // The write-back of a new dictionary of two kinds: Type, its kind (the
    // table's first key), the entries of its kind (SaveRules), then the
    // rest of the table. One read from a file keeps the order it had.
    void SaveKindFirst(COS::ObjectPtr& out) const
    {
        if (this->GetSource()) {
            MediaDictionary::SaveSerialize(out);
            return;
        }
        COS::ObjectPtr dict = this->BeginSave();
        COS::Dictionary& entries = dict->GetDictionary();
        entries.Set("Type", COS::NewName(C::typeName));
        const std::span<const KeyDef> table(C::keys);
        this->WriteKeys(entries, static_cast<const C*>(this), table.first(1));
        this->SaveRules(entries);
        this->WriteKeys(entries, static_cast<const C*>(this), table.subspan(1));
        out = std::move(dict);
    }

    MediaDictionary() noexcept = default;
    MediaDictionary(Document& doc, const COS::ObjectPtr& object) : TypedDictionary<C>(doc, object)
    {
        if constexpr (C::typeName != nullptr) Detail::MediaCheckType(doc, object, C::typeName);
    }
    // After the keys were read: notes a direct dictionary under key that
    // class T would take but whose construction raised.
    template <class T>
    void NoteRefused(Document& doc, std::string_view key, const Memory::SwapablePtrBase& member)
    {
        if (member) return;
        const COS::ObjectPtr& source = this->GetSource();
        const COS::ObjectPtr value = source ? source->GetDictionary().Get(key) : COS::ObjectPtr();
        if (!value || value->IsReference() || !T::Accepts(*value, true)) return;
        try {
            T probe(doc, value);
        } catch (const Bast::Errors& e) {
            Detail::MediaNoteRefused(problems, key, Detail::WalkName<T>(), e);
        }
    }

    Bast::Errors problems;
};

// A group of keys read and written only for one kind of a dictionary (the
// data or section keys of a clip).
template <class G>
class MediaKeyGroup : protected KeyedSource {
public:
    void ReadGroup(Document& doc, const COS::ObjectPtr& source)
    {
        KeepSource(source);
        ReadKeys(doc, static_cast<G*>(this), G::keys, false);
    }
    void WriteGroup(COS::Dictionary& dict) const { WriteKeys(dict, static_cast<const G*>(this), G::keys); }
    void WalkGroup(TypedWalk& walk) const { Detail::ReachKeys(walk, static_cast<const G*>(this), G::keys); }
};

template <class T>
using MediaHandle = Memory::SwapablePtr<T>;

// ---------------------------------------------------------------- criteria, players, timing

class Dictionary_MinimumBitDepth final : public MediaDictionary<Dictionary_MinimumBitDepth> {
public:
    Dictionary_MinimumBitDepth() { SetKeyDefaults(); }
    // V missing raises ERR_PDF_SYNTAX; V no integer ERR_PDF_SYNTAX from GetInteger.
    Dictionary_MinimumBitDepth(Document& doc, const COS::ObjectPtr& object);

    std::uint32_t depth;    // V
    std::int32_t monitor;   // M
    static const KeyDef keys[2];
    static constexpr const char* typeName = "MinBitDepth";
};

class Dictionary_MinimumScreenSize final : public MediaDictionary<Dictionary_MinimumScreenSize> {
public:
    Dictionary_MinimumScreenSize() { SetKeyDefaults(); }
    Dictionary_MinimumScreenSize(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Array<MediaHandle<Integer>>> size;  // V: width and height
    std::int32_t monitor;                            // M
    static const KeyDef keys[2];
    static constexpr const char* typeName = "MinScreenSize";
};

// A software identifier: which software, and which of its versions. Its
// Type is kept as read; L, H and OS are kept as read.
class Dictionary_SoftwareIdentifier final : public MediaDictionary<Dictionary_SoftwareIdentifier> {
public:
    Dictionary_SoftwareIdentifier() { SetKeyDefaults(); }
    Dictionary_SoftwareIdentifier(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<String> uri;                              // U
    MediaHandle<Boolean> lowInclusive, highInclusive;     // LI, HI
    static const KeyDef keys[3];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_Media_Criteria final : public MediaDictionary<Dictionary_Media_Criteria> {
public:
    Dictionary_Media_Criteria() { SetKeyDefaults(); }
    Dictionary_Media_Criteria(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Boolean> audioDescriptions, captions, overdubs, subtitles;  // A, C, O, S
    MediaHandle<Integer> bandwidth;                                        // R
    MediaHandle<Dictionary_MinimumBitDepth> bitDepth;                      // D
    MediaHandle<Dictionary_MinimumScreenSize> screenSize;                  // Z
    MediaHandle<Array<MediaHandle<Dictionary_SoftwareIdentifier>>> viewers;  // V
    MediaHandle<Array<MediaHandle<Name>>> pdfVersions;                     // P
    MediaHandle<Array<MediaHandle<TextString>>> languages;                 // L
    static const KeyDef keys[10];
    static constexpr const char* typeName = "MediaCriteria";
};

class Dictionary_Media_PlayerInfo final : public MediaDictionary<Dictionary_Media_PlayerInfo> {
public:
    Dictionary_Media_PlayerInfo() { SetKeyDefaults(); }
    // PID missing raises ERR_PDF_SYNTAX.
    Dictionary_Media_PlayerInfo(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Dictionary_SoftwareIdentifier> software;  // PID
    MediaHandle<Stub> mustHonour, bestEffort;             // MH, BE, kept untyped
    static const KeyDef keys[3];
    static constexpr const char* typeName = "MediaPlayerInfo";
};

// A URL alias of web-capture source information; C is kept as read.
class Dictionary_URL_Alias final : public MediaDictionary<Dictionary_URL_Alias> {
public:
    Dictionary_URL_Alias() { SetKeyDefaults(); }
    Dictionary_URL_Alias(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<String> url;  // U
    static const KeyDef keys[1];
    static constexpr const char* typeName = nullptr;
    // A reference is read first: only a dictionary binds.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
};

class Dictionary_Timespan final : public MediaDictionary<Dictionary_Timespan> {
public:
    Dictionary_Timespan() { SetKeyDefaults(); }
    // S must be the name S (absent: ERR_PDF_OBJECT_DAMAGED, another value
    // ERR_PDF_SYNTAX, from CheckDictionaryNameValue); V missing raises
    // ERR_PDF_SYNTAX.
    Dictionary_Timespan(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Number> seconds;  // V
    static const KeyDef keys[1];
    static constexpr const char* typeName = "Timespan";
    static bool Accepts(const COS::Object& o, bool direct) noexcept;
};

namespace Names {
inline constexpr NameChoice mediaOffsetKind[] = {{"T", 0}, {"F", 1}, {"M", 2}};
inline constexpr NameChoice mediaDurationKind[] = {{"I", 0}, {"F", 1}, {"T", 2}};
inline constexpr NameChoice mediaClipKind[] = {{"MCD", 0}, {"MCS", 1}};
inline constexpr NameChoice renditionKind[] = {{"MR", 0}, {"SR", 1}};
}  // namespace Names

class Dictionary_MediaOffset final : public MediaDictionary<Dictionary_MediaOffset> {
public:
    enum Kind : std::int32_t { Time = 0, Frame = 1, Marker = 2 };
    Dictionary_MediaOffset() { SetKeyDefaults(); }
    // S missing or outside T, F, M, or the entry of its kind missing, raise
    // ERR_PDF_SYNTAX; the entries of the other kinds are not read.
    Dictionary_MediaOffset(Document& doc, const COS::ObjectPtr& object);

    Kind kind;                              // S
    MediaHandle<Dictionary_Timespan> time;  // T
    MediaHandle<Integer> frame;             // F
    MediaHandle<TextString> marker;         // M
    static const KeyDef keys[4];
    static constexpr const char* typeName = "MediaOffset";
};

class Dictionary_Media_Duration final : public MediaDictionary<Dictionary_Media_Duration> {
public:
    enum Kind : std::int32_t { Intrinsic = 0, Infinite = 1, TimeSpan = 2 };
    Dictionary_Media_Duration() { SetKeyDefaults(); }
    Dictionary_Media_Duration(Document& doc, const COS::ObjectPtr& object);

    Kind kind;                              // S
    MediaHandle<Dictionary_Timespan> time;  // T, of kind TimeSpan only
    static const KeyDef keys[2];
    static constexpr const char* typeName = "MediaDuration";
};

// The must-honour or best-effort entries of media play parameters.
class Dictionary_Media_PlayParameters_MH_BE final : public MediaDictionary<Dictionary_Media_PlayParameters_MH_BE> {
public:
    Dictionary_Media_PlayParameters_MH_BE() { SetKeyDefaults(); }
    Dictionary_Media_PlayParameters_MH_BE(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Integer> volume;                    // V
    MediaHandle<Boolean> showController;           // C
    MediaHandle<Integer> fit;                       // F
    MediaHandle<Dictionary_Media_Duration> duration;  // D
    MediaHandle<Boolean> autoPlay;                  // A
    MediaHandle<Number> repeatCount;                // RC
    static const KeyDef keys[6];
    static constexpr const char* typeName = nullptr;
};

// ---------------------------------------------------------------- clips

// Texts in several languages: pairs of a language identifier and a text.
// A pair of another kind, or a last element without a partner, is kept in
// the array as read: while the pairs are left as they were, the array is
// written back unchanged.
class MultiLanguageText final : public FixedArray2<MediaHandle<String>, MediaHandle<ByteString>> {
public:
    MultiLanguageText() noexcept = default;
    MultiLanguageText(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

private:
    std::vector<std::pair<const void*, const void*>> Layout() const;
    COS::ObjectPtr source;
    std::vector<std::pair<const void*, const void*>> readLayout;
};

class Dictionary_Media_Permissions final : public MediaDictionary<Dictionary_Media_Permissions> {
public:
    enum TempFile : std::int32_t { TempNever = 0, TempExtract = 1, TempAccess = 2, TempAlways = 3 };
    Dictionary_Media_Permissions() { SetKeyDefaults(); }
    Dictionary_Media_Permissions(Document& doc, const COS::ObjectPtr& object);
    // TF as a permission: its string compared byte for byte; anything else
    // (a name, another string, none) is TempNever.
    TempFile GetTempFilePermission() const noexcept;

    std::string tempFile;  // TF, a string's bytes; a name stays as read
    static const KeyDef keys[1];
    static constexpr const char* typeName = "MediaPermissions";
};

class Dictionary_Media_Players;

class Dictionary_Media_ClipData_MH_BE final : public MediaDictionary<Dictionary_Media_ClipData_MH_BE> {
public:
    Dictionary_Media_ClipData_MH_BE() { SetKeyDefaults(); }
    Dictionary_Media_ClipData_MH_BE(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<String> baseURL;  // BU: kept, never fetched
    static const KeyDef keys[1];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_Media_ClipSection_MH_BE final : public MediaDictionary<Dictionary_Media_ClipSection_MH_BE> {
public:
    Dictionary_Media_ClipSection_MH_BE() { SetKeyDefaults(); }
    Dictionary_Media_ClipSection_MH_BE(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Dictionary_MediaOffset> begin, end;  // B, E
    static const KeyDef keys[2];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_MediaClip;

// The keys of media clip data (S MCD).
struct MediaClipDataKeys : MediaKeyGroup<MediaClipDataKeys> {
    // D: a file specification or a form XObject.
    OneOf<Dictionary_FileSpecification, Stream_XObject_Form> data;
    MediaHandle<String> contentType;  // CT
    MediaHandle<Dictionary_Media_Permissions> permissions;  // P
    MediaHandle<MultiLanguageText> alternateText;           // Alt
    MediaHandle<Dictionary_Media_Players> players;          // PL
    MediaHandle<Dictionary_Media_ClipData_MH_BE> mustHonour, bestEffort;
    static const KeyDef keys[7];
};

// The keys of a media clip section (S MCS).
struct MediaClipSectionKeys : MediaKeyGroup<MediaClipSectionKeys> {
    MediaHandle<Dictionary_MediaClip> clip;         // D
    MediaHandle<MultiLanguageText> alternateText;   // Alt
    MediaHandle<Dictionary_Media_ClipSection_MH_BE> mustHonour, bestEffort;
    static const KeyDef keys[4];
};

class Dictionary_MediaClip final : public MediaDictionary<Dictionary_MediaClip> {
public:
    enum Kind : std::int32_t { Data = 0, Section = 1 };
    // A new clip: media clip data with nothing else.
    Dictionary_MediaClip() { SetKeyDefaults(); }
    // S missing or not MCD or MCS, or a section without D, raise ERR_PDF_SYNTAX.
    Dictionary_MediaClip(Document& doc, const COS::ObjectPtr& object);
    // A new clip writes Type and S, the entries of its kind, then N.
    void SaveSerialize(COS::ObjectPtr& out) const override { SaveKindFirst(out); }
    void Walk(TypedWalk& walk) const;

    // D of clip data as a file specification; empty for a form XObject, a
    // section or none.
    MediaHandle<Dictionary_FileSpecification> GetFileSpecification() const;
    // CT's bytes; empty when absent or not a string.
    std::string GetContentType() const;

    Kind kind;                // S
    MediaHandle<TextString> name;  // N
    MediaClipDataKeys dataKeys;
    MediaClipSectionKeys sectionKeys;
    static const KeyDef keys[2];
    static constexpr const char* typeName = "MediaClip";

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

// The movie dictionary of a movie annotation. Aspect is kept as read.
class Dictionary_Movie final : public MediaDictionary<Dictionary_Movie> {
public:
    Dictionary_Movie() { SetKeyDefaults(); }
    Dictionary_Movie(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Dictionary_FileSpecification> file;  // F
    MediaHandle<Integer> rotate;                     // Rotate
    OneOf<Boolean, Stream> poster;                   // Poster: a flag or the image
    static const KeyDef keys[3];
    static constexpr const char* typeName = nullptr;
};

// ---------------------------------------------------------------- renditions, screens, play parameters

class Dictionary_Media_Players final : public MediaDictionary<Dictionary_Media_Players> {
public:
    using PlayerList = Array<MediaHandle<Dictionary_Media_PlayerInfo>>;
    Dictionary_Media_Players() { SetKeyDefaults(); }
    Dictionary_Media_Players(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<PlayerList> mustUse, mayUse, mustNotUse;  // MU, A, NU
    static const KeyDef keys[3];
    static constexpr const char* typeName = "MediaPlayers";
};

class Dictionary_Rendition_MH_BE final : public MediaDictionary<Dictionary_Rendition_MH_BE> {
public:
    Dictionary_Rendition_MH_BE() { SetKeyDefaults(); }
    Dictionary_Rendition_MH_BE(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Dictionary_Media_Criteria> criteria;  // C
    static const KeyDef keys[1];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_Media_PlayParameters final : public MediaDictionary<Dictionary_Media_PlayParameters> {
public:
    Dictionary_Media_PlayParameters() { SetKeyDefaults(); }
    Dictionary_Media_PlayParameters(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Dictionary_Media_Players> players;  // PL
    MediaHandle<Dictionary_Media_PlayParameters_MH_BE> mustHonour, bestEffort;
    static const KeyDef keys[3];
    static constexpr const char* typeName = "MediaPlayParams";
};

class Dictionary_FloatingWindowParameters final : public MediaDictionary<Dictionary_FloatingWindowParameters> {
public:
    Dictionary_FloatingWindowParameters() { SetKeyDefaults(); }
    Dictionary_FloatingWindowParameters(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Array<MediaHandle<Integer>>> dimensions;  // D
    MediaHandle<Integer> relativeTo, position, offScreen;  // RT, P, O
    MediaHandle<Boolean> titleBar, userClose;               // T, UC
    MediaHandle<Integer> resize;                            // R
    MediaHandle<MultiLanguageText> title;                   // TT
    static const KeyDef keys[8];
    static constexpr const char* typeName = "FWParams";
};

class Dictionary_Media_ScreenParameters_MH_BE final
    : public MediaDictionary<Dictionary_Media_ScreenParameters_MH_BE> {
public:
    Dictionary_Media_ScreenParameters_MH_BE() { SetKeyDefaults(); }
    Dictionary_Media_ScreenParameters_MH_BE(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Integer> window;                            // W
    MediaHandle<Array<MediaHandle<Number>>> background;     // B
    MediaHandle<Number> opacity;                            // O
    MediaHandle<Integer> monitor;                           // M
    MediaHandle<Dictionary_FloatingWindowParameters> floating;  // F
    static const KeyDef keys[5];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_Media_ScreenParameters final : public MediaDictionary<Dictionary_Media_ScreenParameters> {
public:
    Dictionary_Media_ScreenParameters() { SetKeyDefaults(); }
    Dictionary_Media_ScreenParameters(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Dictionary_Media_ScreenParameters_MH_BE> mustHonour, bestEffort;
    static const KeyDef keys[2];
    static constexpr const char* typeName = "MediaScreenParams";
};

class Dictionary_Rendition;

// The keys of a media rendition (S MR).
struct RenditionMediaKeys : MediaKeyGroup<RenditionMediaKeys> {
    MediaHandle<Dictionary_MediaClip> clip;                     // C
    MediaHandle<Dictionary_Media_PlayParameters> play;          // P
    MediaHandle<Dictionary_Media_ScreenParameters> screen;      // SP
    static const KeyDef keys[3];
};

// The keys of a selector rendition (S SR).
struct RenditionSelectorKeys : MediaKeyGroup<RenditionSelectorKeys> {
    MediaHandle<Array<MediaHandle<Dictionary_Rendition>>> renditions;  // R, in order of preference
    static const KeyDef keys[1];
};

class Dictionary_Rendition final : public MediaDictionary<Dictionary_Rendition> {
public:
    enum Kind : std::int32_t { Media = 0, Selector = 1 };
    // A new media rendition with nothing else.
    Dictionary_Rendition() { SetKeyDefaults(); }
    // S missing or not MR or SR, or a selector without R, raise ERR_PDF_SYNTAX.
    Dictionary_Rendition(Document& doc, const COS::ObjectPtr& object);
    // A new rendition writes Type and S, the entries of its kind, then N, MH
    // and BE.
    void SaveSerialize(COS::ObjectPtr& out) const override { SaveKindFirst(out); }
    void Walk(TypedWalk& walk) const;

    Kind kind;                                       // S
    MediaHandle<TextString> name;                    // N
    MediaHandle<Dictionary_Rendition_MH_BE> mustHonour, bestEffort;
    RenditionMediaKeys media;
    RenditionSelectorKeys selector;
    static const KeyDef keys[4];
    static constexpr const char* typeName = "Rendition";

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP
