#pragma once
// Web capture and slide shows: the catalog's SpiderInfo with its commands,
// the content sets of the IDS and URLS name trees with their source
// information, and the slide shows of the AlternatePresentations tree.
// Data only: a command's URL, posted data (P) and headers (H) are kept and
// never sent; nothing is captured or played.
//
// No Type or name value is checked and no default applied. Write-back
// starts from the dictionary as read: a command settings dictionary's G and
// C, a slide show's Resources and every key no member models come back as
// they were.

#include <array>

#include "varn/adp/Media.h"

namespace Corvane::Varn::ADP {

class Date;
class Dictionary_Page;
class Stream;
class Stream_XObject_Image;

class Dictionary_WebCapture_CommandSettings final : public MediaDictionary<Dictionary_WebCapture_CommandSettings> {
public:
    Dictionary_WebCapture_CommandSettings() { SetKeyDefaults(); }
    Dictionary_WebCapture_CommandSettings(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
    {
        ReadKeys(doc);
    }
    static constexpr std::array<KeyDef, 0> keys{};
    static constexpr const char* typeName = nullptr;
};

class Dictionary_WebCapture_Command final : public MediaDictionary<Dictionary_WebCapture_Command> {
public:
    Dictionary_WebCapture_Command() { SetKeyDefaults(); }
    Dictionary_WebCapture_Command(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<String> url;                   // URL: kept, never fetched
    MediaHandle<Integer> levels, flags;        // L, F
    OneOf<String, Stream> postData;            // P: kept, never sent
    MediaHandle<String> contentType;           // CT
    MediaHandle<String> headers;               // H: kept, never sent
    MediaHandle<Dictionary_WebCapture_CommandSettings> settings;  // S
    static const KeyDef keys[7];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_WebCapture_Information final : public MediaDictionary<Dictionary_WebCapture_Information> {
public:
    using Commands = Array<MediaHandle<Dictionary_WebCapture_Command>>;
    Dictionary_WebCapture_Information() { SetKeyDefaults(); }
    Dictionary_WebCapture_Information(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Number> version;     // V
    MediaHandle<Commands> commands;  // C
    static const KeyDef keys[2];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_SourceInformation final : public MediaDictionary<Dictionary_SourceInformation> {
public:
    Dictionary_SourceInformation() { SetKeyDefaults(); }
    Dictionary_SourceInformation(Document& doc, const COS::ObjectPtr& object);

    OneOf<String, Dictionary_URL_Alias> source;       // AU
    MediaHandle<Date> timeStamp, expiration;          // TS, E
    MediaHandle<Integer> submission;                  // S
    MediaHandle<Dictionary_WebCapture_Command> command;  // C
    static const KeyDef keys[5];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_WebCapture_ContentSet final : public MediaDictionary<Dictionary_WebCapture_ContentSet> {
public:
    using Objects = Array2<MediaHandle<Dictionary_Page>, MediaHandle<Stream_XObject_Image>>;
    using Sources = Array<MediaHandle<Dictionary_SourceInformation>>;
    Dictionary_WebCapture_ContentSet() { SetKeyDefaults(); }
    Dictionary_WebCapture_ContentSet(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Name> subtype;             // S
    MediaHandle<ByteString> identifier;    // ID
    MediaHandle<Objects> objects;          // O: the pages or images of the set
    OneOf<Dictionary_SourceInformation, Sources> sources;  // SI: one or several
    MediaHandle<String> contentType;       // CT
    MediaHandle<Date> timeStamp;           // TS
    MediaHandle<TextString> title;         // T
    MediaHandle<ByteString> textIdentifier;  // TID
    OneOf<Integer, Array<MediaHandle<Integer>>> resolution;  // R: one or several
    static const KeyDef keys[9];
    static constexpr const char* typeName = nullptr;
};

class Dictionary_Slideshow final : public MediaDictionary<Dictionary_Slideshow> {
public:
    Dictionary_Slideshow() { SetKeyDefaults(); }
    Dictionary_Slideshow(Document& doc, const COS::ObjectPtr& object);

    MediaHandle<Name> subtype;             // Subtype
    MediaHandle<ByteString> startResource;  // StartResource
    static const KeyDef keys[2];
    static constexpr const char* typeName = nullptr;
};

}  // namespace Corvane::Varn::ADP
