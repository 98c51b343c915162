#pragma once
// Renditions, rendition actions and media clips of the document access
// layer: what a rendition action names, for the application to show.
//
// Nothing here plays, decodes, fetches or runs anything: a rendition's
// script is kept as text, a clip whose data is a URL is only reported, and
// the one thing done with media is writing an embedded clip's bytes into a
// file. The application offers that file to the user and opens it only
// after the user confirmed its name and content type, through the desktop
// opener with an argument list, never as a program and never through a
// shell. File names from the document are for display; the only path made
// from one goes through GetSafeFileName into a folder the caller chose (for
// playing: a private temporary folder).
//
// The objects are built from the typed dictionaries, share them with the
// typed store and never change afterwards. A rendition action is written
// back from its dictionary as it stands (Action::MakeADPObject), so its
// rendition, selector renditions included, its script stream and every key
// no member models come back unchanged.
//
// Build and use them under the document lock.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/adp/Media.h"
#include "varn/dal/Action.h"

namespace Corvane::Varn::DAL {

class Core;
class Screen;

enum class RenditionType : std::int32_t { Media = 0, Selector = 1 };
enum class MediaClipType : std::int32_t { Data = 0, Section = 1 };

class MediaClip {
public:
    using Handle = ADP::Memory::SwapablePtr<ADP::Dictionary_MediaClip>;

    virtual ~MediaClip();
    MediaClip(const MediaClip&) = delete;
    MediaClip& operator=(const MediaClip&) = delete;

    // A MediaClipData or a MediaClipSection, as the dictionary's S says. An
    // empty handle raises ERR_MM_GENERAL_FAILURE (from the handle), another
    // kind ERR_INCONSISTENCY (the kind).
    static std::shared_ptr<MediaClip> Create(const Handle& clip, const std::shared_ptr<Core>& core);

    MediaClipType GetMediaClipType() const noexcept { return type; }
    const Handle& GetHandle() const noexcept { return clip; }

protected:
    // An empty handle, then a null core, raise ERR_WRONG_PARAM.
    MediaClip(MediaClipType type, const Handle& clip, const std::shared_ptr<Core>& core);

    std::shared_ptr<Core> core;
    Handle clip;
    MediaClipType type;
};

class MediaClipData final : public MediaClip {
public:
    using FileSpecHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification>;
    // Where the clip's data are.
    enum class DataSource : std::int32_t { Embedded = 0, URL = 1, None = 2 };
    // The most bytes an embedded clip is read with unless told otherwise.
    static constexpr std::uint64_t kMaxClipBytes = std::uint64_t{1} << 31;

    MediaClipData(const Handle& clip, const std::shared_ptr<Core>& core);
    ~MediaClipData() override;

    // UF, else F, else DOS (bytes read as UTF-8 when they are, else one
    // character per byte), the empty string when none is set. For display
    // only. No file specification (a form XObject or nothing as D) raises
    // ERR_OBJECT_NOT_FOUND.
    std::wstring GetFileName() const;
    // CT as UTF-8 (bytes that are no UTF-8 read one character per byte);
    // empty without CT.
    const std::string& GetContentType() const noexcept { return contentType; }
    // Embedded when EF holds a UF, F or DOS stream; else URL for a file
    // specification of the URL file system (kept, never fetched); else None.
    DataSource GetDataSource() const;
    // The decoded bytes of EF's UF, else F, else DOS stream (Mac and Unix
    // are not used), through the document's decode budget; more than
    // maxBytes raise ERR_OUT_OF_RANGE. No file specification, no EF or none
    // of the three raise ERR_OBJECT_NOT_FOUND.
    std::string GetEmbededFileStream(std::uint64_t maxBytes = kMaxClipBytes) const;
    // Writes the embedded bytes to path: into a new file (mode 0600) beside
    // it, made exclusively without following links, then moved into place.
    // An existing path (a symbolic link included, never followed) is refused
    // with ERR_WRONG_PARAM (the path) and left as it was unless replace is
    // set; a folder is always refused. Nothing is touched when the bytes
    // cannot be read; a failure leaves no file behind.
    void ExportEmbededFileStream(const std::wstring& path, bool replace = false,
                                 std::uint64_t maxBytes = kMaxClipBytes) const;
    // The export into the folder dir under GetSafeFileName of the file name;
    // returns the path written.
    std::wstring ExportToFolder(const std::wstring& dir, bool replace = false,
                                std::uint64_t maxBytes = kMaxClipBytes) const;

private:
    std::string contentType;
    FileSpecHandle spec;
};

class MediaClipSection final : public MediaClip {
public:
    MediaClipSection(const Handle& clip, const std::shared_ptr<Core>& core);
    ~MediaClipSection() override;
};

class Rendition {
public:
    using Handle = ADP::Memory::SwapablePtr<ADP::Dictionary_Rendition>;

    virtual ~Rendition();
    Rendition(const Rendition&) = delete;
    Rendition& operator=(const Rendition&) = delete;

    // A MediaRendition or a SelectorRendition, as the dictionary's S says.
    // An empty handle raises ERR_WRONG_PARAM, another kind ERR_INCONSISTENCY.
    static std::shared_ptr<Rendition> Create(const Handle& rendition, const std::shared_ptr<Core>& core);

    // The kind, read from the dictionary on every call.
    RenditionType GetRenditionType() const;
    const Handle& GetHandle() const noexcept { return rendition; }

protected:
    // An empty handle, then a null core, raise ERR_WRONG_PARAM.
    Rendition(RenditionType kind, const Handle& rendition, const std::shared_ptr<Core>& core);

    std::shared_ptr<Core> core;
    Handle rendition;
    RenditionType kind;
};

class MediaRendition final : public Rendition {
public:
    MediaRendition(const Handle& rendition, const std::shared_ptr<Core>& core);
    ~MediaRendition() override;

    // A new clip object over C on every call; without C the handle raises
    // ERR_MM_GENERAL_FAILURE.
    std::shared_ptr<MediaClip> GetMediaClip() const;
    const MediaClip::Handle& GetClipHandle() const noexcept { return clip; }
    // W of the screen parameters' must-honour part, 0 to 3; 0 when absent
    // or outside.
    std::int32_t GetWindowType() const noexcept { return windowType; }

private:
    std::int32_t windowType = 0;
    MediaClip::Handle clip;
};

// A selector rendition: its alternatives are not read.
class SelectorRendition final : public Rendition {
public:
    SelectorRendition(const Handle& rendition, const std::shared_ptr<Core>& core);
    ~SelectorRendition() override;
};

class RenditionAction final : public Action {
public:
    // A dictionary of another action type raises ERR_INCONSISTENCY; OP
    // outside 0 to 4 ERR_PDF_STRUCTURE (the value); AN that is no screen
    // annotation ERR_WRONG_PARAM (from the screen). A screen without its P
    // entry is taken on the page whose Annots list it; one that no page
    // lists gives no screen.
    RenditionAction(const Handle& action, const std::shared_ptr<Core>& core);
    ~RenditionAction() override;

    // Null without R.
    const std::shared_ptr<Rendition>& GetRendition() const noexcept { return rendition; }
    // Null without AN, or when AN has no page (see above).
    const std::shared_ptr<Screen>& GetScreen() const noexcept { return screen; }
    // OP, 0 when absent.
    std::int32_t GetOperation() const noexcept { return operation; }
    // JS as text (a string's, or a stream's decoded text); never run.
    const std::wstring& GetScript() const noexcept { return script; }

private:
    std::shared_ptr<Rendition> rendition;
    std::shared_ptr<Screen> screen;
    std::int32_t operation = 0;
    std::wstring script;
};

}  // namespace Corvane::Varn::DAL
