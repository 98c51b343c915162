#pragma once
// Actions: what a link, a bookmark, a page or the document's opening does.
// One class holds every action type; S names the type and decides which
// members mean anything. Keys no member models are written back as read.
//
// Several members share a key where the standard lets it take several
// forms; at most one of them holds the value (the destination as an array,
// a name or a string; a file specification as a dictionary or a string).

#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Containers.h"
#include "varn/adp/Destination.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Navigation.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class Dictionary_3D_View;
class Dictionary_Annotation;
class Dictionary_InteractiveForm_Field;
class Dictionary_OC_Group;
class Dictionary_Rendition;
class Stream_Sound;
class TypedWalk;

namespace Names {
inline constexpr NameChoice actionType[] = {{"GoTo", 0}, {"GoToR", 1}, {"GoToE", 2}, {"Launch", 3},
    {"Thread", 4}, {"URI", 5}, {"Sound", 6}, {"Movie", 7}, {"Hide", 8}, {"Named", 9}, {"SubmitForm", 10},
    {"ResetForm", 11}, {"ImportData", 12}, {"JavaScript", 13}, {"SetOCGState", 14}, {"Rendition", 15},
    {"Trans", 16}, {"GoTo3DView", 17}};
}  // namespace Names

// The target of an embedded go-to action (T): one step from a document to
// a document embedded in it, or to its parent, and the step after it.
class Dictionary_Target final : public TypedDictionary<Dictionary_Target> {
public:
    Dictionary_Target() { SetKeyDefaults(); }
    Dictionary_Target(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string relationship;  // R: P (the parent) or C (a child), as a name
    std::string fileName;      // N: the embedded file's name in the EmbeddedFiles tree, bytes as stored
    // P: the page of the file attachment annotation, by its index from 0 or
    // by a named destination (a string); A: the annotation, by its index on
    // that page or by its NM (a string).
    OneOf<IntegerForm, StringForm> page, annotation;
    Memory::SwapablePtr<Dictionary_Target> next;  // T
    using T = Dictionary_Target;
    static constexpr KeyDef keys[] = {
        NameKey<&T::relationship>("R"),
        Key<&T::fileName>("N"),
        Key<&T::page>("P"),
        Key<&T::annotation>("A"),
        Key<&T::next>("T"),
    };
    // A reference is looked at first: only a dictionary binds.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsDictionary(); }
};

// The most steps a target chain runs through.
inline constexpr std::size_t kMaxTargetChain = 256;

// The target and the targets after it, in order, each once: a target met
// again ends the chain, as do the cap and a target that cannot be loaded
// (its errors added to problems).
std::vector<Memory::SwapablePtr<Dictionary_Target>> ListTargetChain(
    const Memory::SwapablePtr<Dictionary_Target>& first, Bast::Errors* problems = nullptr);

// The Windows parameters of a launch action (Win). Data only: nothing here
// starts a program or opens a file.
class Dictionary_WindowsLaunchParameter final : public TypedDictionary<Dictionary_WindowsLaunchParameter> {
public:
    Dictionary_WindowsLaunchParameter() { SetKeyDefaults(); }
    Dictionary_WindowsLaunchParameter(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::string fileName;          // F, bytes as stored
    std::string defaultDirectory;  // D
    std::string operation;         // O: "open" or "print"
    std::string parameters;        // P
    using W = Dictionary_WindowsLaunchParameter;
    static constexpr KeyDef keys[] = {
        Key<&W::fileName>("F"),
        Key<&W::defaultDirectory>("D"),
        Key<&W::operation>("O"),
        Key<&W::parameters>("P"),
    };
};

class Dictionary_Action final : public TypedDictionary<Dictionary_Action> {
public:
    enum Type : std::int32_t {
        GoTo, GoToR, GoToE, Launch, Thread, URI, Sound, Movie, Hide, Named, SubmitForm, ResetForm, ImportData,
        JavaScript, SetOCGState, Rendition, Trans, GoTo3DView
    };
    template <class T>
    using H = Memory::SwapablePtr<T>;

    Dictionary_Action() { SetKeyDefaults(); }
    // A Type other than Action, an S that is missing or not an action type,
    // the URI of a URI action that is no string or the N of a named action
    // that is no name raise ERR_PDF_SYNTAX.
    Dictionary_Action(Document& doc, const COS::ObjectPtr& object);
    // The name of the action type ("GoTo").
    const char* TypeName() const noexcept;

    Type type;
    // Next: one action or an array of them.
    using ActionList = Array<H<Dictionary_Action>>;
    OneOf<Dictionary_Action, ActionList> next;
    // D: of the go-to actions a destination, or a named destination (a name
    // or a string); of the thread action the thread, its index in the
    // thread list or its title (a string).
    OneOf<Destination, NameForm, StringForm, Dictionary_Thread, IntegerForm> destination;
    // F of the actions that name a file: a file specification or its
    // string form.
    OneOf<Dictionary_FileSpecification, StringForm> file;
    bool newWindow;
    // B of the thread action: the bead, or its index in the thread.
    OneOf<Dictionary_Bead, IntegerForm> bead;
    std::string uri;  // bytes as stored
    bool isMap;
    std::string named;  // N of a named action
    // JS: the script as a string or a stream.
    OneOf<TextForm, TextStream> script;
    H<Dictionary_Transition> transition;
    H<Dictionary_Target> target;                    // T of an embedded go-to action
    H<Dictionary_WindowsLaunchParameter> windows;  // Win of a launch action
    // Of a rendition action: the rendition (R), the screen annotation (AN)
    // and the operation (OP).
    H<Dictionary_Rendition> rendition;
    H<Dictionary_Annotation> screen;
    H<Integer> operation;
    // Of a sound action: the sound, its volume as read (Volume() gives the
    // one to play) and whether it plays synchronously, repeats and mixes.
    H<Stream_Sound> sound;
    double volume;
    bool synchronous, repeat, mix;
    // Of a movie action: the movie annotation and the operation as read
    // (MovieOperation() gives the one to run).
    H<Dictionary_Annotation> movie;
    std::wstring movieTitle;  // T: the movie's title, when no annotation names it
    std::string movieOperation;
    // Of a hide action: the targets (T), one annotation, a field's fully
    // qualified name or an array of either; and hide (true) or show them.
    using HideTargets = Array2<H<Dictionary_Annotation>, H<TextString>>;
    OneOf<Dictionary_Annotation, TextForm, HideTargets> hideTargets;
    bool hide;
    // Of the submit-form and reset-form actions: the fields (Fields), each a
    // field or a fully qualified name; and Flags as read (FormFlags() gives
    // the bits that mean something).
    using FieldList = Array2<H<Dictionary_InteractiveForm_Field>, H<TextString>>;
    H<FieldList> fields;
    std::int64_t flags;
    // Of a go-to-3D-view action: the 3D annotation (TA) and the view (V): a
    // view, its index, its name (a text) or a name (F, L or D).
    H<Dictionary_Annotation> annotation3D;
    OneOf<Dictionary_3D_View, IntegerForm, TextForm, NameForm> view3D;
    // Of a set-OCG-state action: whether the radio-button groups of the
    // configuration are kept (PreserveRB), and the state changes in order,
    // each a state (ON, OFF or Toggle) and the groups it applies to. A State
    // that is no such list leaves states empty; it stays as read.
    bool preserveRB;
    enum OCGState : std::int32_t { On, Off, Toggle };
    struct StateChange {
        OCGState state;
        std::vector<H<Dictionary_OC_Group>> groups;
    };
    std::vector<StateChange> states;

    static const KeyDef keys[31];
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;

    // Volume of a sound action: outside -1 to 1 it is 1.
    double Volume() const noexcept { return volume < -1 || volume > 1 ? 1.0 : volume; }
    // Operation of a movie action: Play, Stop, Pause or Resume; Play for any
    // other name.
    std::string MovieOperation() const;
    // The defined flags of a submit-form (bits 1 to 12 and 14) or reset-form
    // action (bit 1); 0 for every other action.
    std::uint32_t FormFlags() const noexcept;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    void ReadStates(Document& doc);
    void WriteStates(COS::Dictionary& dict) const;
    std::vector<StateChange> readStates;  // states as read
};

extern template class Array2<Memory::SwapablePtr<Dictionary_Annotation>, Memory::SwapablePtr<TextString>>;
extern template class Array2<Memory::SwapablePtr<Dictionary_InteractiveForm_Field>, Memory::SwapablePtr<TextString>>;

// The most actions an action's Next chain runs through.
inline constexpr std::size_t kMaxActionChain = 1000;

// The action and the actions its Next leads to, in the order they run
// (each action before its Next, a Next array in order), each once: an
// action met again ends that branch, as do the cap and an action that
// cannot be loaded (its errors added to problems).
std::vector<Memory::SwapablePtr<Dictionary_Action>> ListActionChain(
    const Memory::SwapablePtr<Dictionary_Action>& first, Bast::Errors* problems = nullptr);

// The catalog's URI dictionary: the base of relative URIs.
class Dictionary_URI final : public TypedDictionary<Dictionary_URI> {
public:
    Dictionary_URI() { SetKeyDefaults(); }
    Dictionary_URI(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    std::string base;
    static constexpr KeyDef keys[] = {Key<&Dictionary_URI::base>("Base")};
};

}  // namespace Corvane::Varn::ADP
