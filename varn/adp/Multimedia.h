#pragma once
// The 3D, movie-activation and sound dictionaries an annotation holds. Data
// only: nothing here plays, decodes or renders; 3D streams are never
// parsed. Keys a class does not model (a render mode's AC, a face colour
// given as an array) are written back as read. No name value of the 3D
// sub-dictionaries is checked and no default applied.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "varn/adp/AnnotsBase.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class ColorSpace;
class Stream;
class Stub;
class TypedWalk;

// A 3D reference: the 3D stream another annotation holds.
class Dictionary_3D_Reference final : public TypedDictionary<Dictionary_3D_Reference> {
public:
    Dictionary_3D_Reference() { SetKeyDefaults(); }
    Dictionary_3D_Reference(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string type;  // any name, held as read
    Memory::SwapablePtr<Stream> stream;

    static const KeyDef keys[2];
    // Only a dictionary binds: 3DD is a stream or a reference dictionary.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }
};

// When 3D artwork is activated and deactivated, and the states it takes.
class Dictionary_3D_Activation final : public TypedDictionary<Dictionary_3D_Activation> {
public:
    Dictionary_3D_Activation() { SetKeyDefaults(); }
    Dictionary_3D_Activation(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string activate, activeState, deactivate, inactiveState;  // names
    bool toolbar, navigationPanel;

    using A = Dictionary_3D_Activation;
    static const KeyDef keys[6];
};

// A 3D view's lighting scheme (LS).
class Dictionary_3D_LightingScheme final : public TypedDictionary<Dictionary_3D_LightingScheme> {
public:
    Dictionary_3D_LightingScheme() { SetKeyDefaults(); }
    Dictionary_3D_LightingScheme(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type, subtype;
    static const KeyDef keys[2];
};

// A 3D view's render mode (RM).
class Dictionary_RenderMode final : public TypedDictionary<Dictionary_RenderMode> {
public:
    Dictionary_RenderMode() { SetKeyDefaults(); }
    Dictionary_RenderMode(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type, subtype;
    OneOf<Name> faceColor;                        // FC given by name, a reference checked
    Memory::SwapablePtr<Number> opacity, crease;  // O, CV
    static const KeyDef keys[5];
};

// A 3D view's background (BG).
class Dictionary_3D_Background final : public TypedDictionary<Dictionary_3D_Background> {
public:
    Dictionary_3D_Background() { SetKeyDefaults(); }
    Dictionary_3D_Background(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> type, subtype;
    OneOf<ColorSpace> colorSpace;           // CS, a reference checked
    Memory::SwapablePtr<Stub> color;        // C, kept untyped
    Memory::SwapablePtr<Boolean> entireAnnotation;  // EA
    static const KeyDef keys[5];
};

// A 3D view's projection (P).
class Dictionary_Projection final : public TypedDictionary<Dictionary_Projection> {
public:
    Dictionary_Projection() { SetKeyDefaults(); }
    Dictionary_Projection(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Name> subtype, clipping;       // Subtype, CS
    Memory::SwapablePtr<Number> farClip, nearClip, fieldOfView;  // F, N, FOV
    OneOf<Number, Name> scale;                         // PS: a number or a name
    Memory::SwapablePtr<Number> orthoScale;            // OS
    Memory::SwapablePtr<Name> orthoBinding;            // OB
    static const KeyDef keys[8];
};

class Dictionary_3D_View final : public TypedDictionary<Dictionary_3D_View> {
public:
    Dictionary_3D_View() { SetKeyDefaults(); }
    Dictionary_3D_View(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string type;                         // any name, held as read
    std::wstring externalName, internalName;  // XN, IN
    std::string matrixSelection;              // MS, a name
    std::wstring nodePath;                    // U3DPath as one string
    double orbitDistance;                     // CO
    Memory::SwapablePtr<Stream> overlay;      // O
    bool nodesRestore;                        // NR
    Memory::SwapablePtr<Dictionary_3D_LightingScheme> lighting;  // LS
    Memory::SwapablePtr<Dictionary_RenderMode> renderMode;       // RM
    Memory::SwapablePtr<Dictionary_3D_Background> background;    // BG
    Memory::SwapablePtr<Dictionary_Projection> projection;       // P

    using V = Dictionary_3D_View;
    static const KeyDef keys[12];
    // Only a dictionary binds: 3DV also takes numbers, strings and names.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }
};

// The external data of a 3D markup annotation.
class Dictionary_3D_AnnotationsMarkupExternalData final
    : public TypedDictionary<Dictionary_3D_AnnotationsMarkupExternalData> {
public:
    Dictionary_3D_AnnotationsMarkupExternalData() { SetKeyDefaults(); }
    Dictionary_3D_AnnotationsMarkupExternalData(Document& doc, const COS::ObjectPtr& object)
        : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string type, subtype;  // names, held as read
    std::string annotation;   // 3DA, bytes as stored
    Memory::SwapablePtr<Dictionary_3D_View> view;
    std::string checksum;     // MD5, bytes as stored

    using X = Dictionary_3D_AnnotationsMarkupExternalData;
    static const KeyDef keys[5];
};

namespace Names {
inline constexpr NameChoice moviePlayMode[] = {{"Once", 0}, {"Open", 1}, {"Repeat", 2}, {"Palindrome", 3}};
inline constexpr NameChoice soundEncoding[] = {{"Raw", 0}, {"Signed", 1}, {"muLaw", 2}, {"ALaw", 3}};
}  // namespace Names

class Dictionary_MovieActivation final : public TypedDictionary<Dictionary_MovieActivation> {
public:
    enum Mode : std::int32_t { Once, Open, Repeat, Palindrome };

    Dictionary_MovieActivation() { SetKeyDefaults(); }
    // A Mode that is no name, or a name outside the four, raises
    // ERR_PDF_SYNTAX (the name as data).
    Dictionary_MovieActivation(Document& doc, const COS::ObjectPtr& object);

    double rate, volume;
    bool showControls;
    Mode mode;
    bool synchronous;

    using M = Dictionary_MovieActivation;
    static const KeyDef keys[5];
    // Only a dictionary binds (a movie annotation's A may be a boolean), and
    // only one whose Mode can be read.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::ChoiceAbsentOrKnown(o, "Mode", Names::moviePlayMode);
    }
};

// A sound: its samples are the stream's data.
class Stream_Sound final : public TypedStream<Stream_Sound> {
public:
    enum Encoding : std::int32_t { Raw, Signed, MuLaw, ALaw };

    Stream_Sound() { SetKeyDefaults(); }
    // A Type other than Sound raises ERR_PDF_SYNTAX; so does an E that is no
    // name or a name outside the four (the name as data).
    Stream_Sound(Document& doc, const COS::ObjectPtr& object);

    double rate;             // R: samples per second
    std::int32_t channels;   // C
    std::int32_t bits;       // B: per sample value
    Encoding encoding;       // E
    std::string compression; // CO, a name

    using S = Stream_Sound;
    static const KeyDef keys[5];
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsStream() && Detail::KeyAbsentOrNamed(o, "Type", {"Sound"}) &&
               Detail::ChoiceAbsentOrKnown(o, "E", Names::soundEncoding);
    }

protected:
    // A new sound names its Type; one read keeps its own.
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP
