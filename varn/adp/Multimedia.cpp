/*
 * Ties PDF dictionary keys to class members through constant tables and holds the two constructors
 * that check more than the tables do. A constructor first hands the object to its base, then calls
 * ReadKeys to fill the members. For the 3D classes that is the whole read, while movie activations
 * and sounds then check their choice entry and raise an error on a bad one. A new sound also gets
 * its Type on saving.
 */
#include "varn/adp/Multimedia.h"

#include "varn/Errors.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

const KeyDef Dictionary_3D_Reference::keys[2] = {NameKey<&Dictionary_3D_Reference::type>("Type"),
                                                  Key<&Dictionary_3D_Reference::stream>("3DD")};

// The short alias is declared in the class and is found here because names after the qualified
// declarator are looked up in class scope. The four classes below without such an alias get a
// file-level one instead.
const KeyDef Dictionary_3D_Activation::keys[6] = {
    NameKey<&A::activate>("A"),
    NameKey<&A::activeState>("AIS"),
    NameKey<&A::deactivate>("D"),
    NameKey<&A::inactiveState>("DIS"),
    Key<&A::toolbar>("TB", optional, 1),
    Key<&A::navigationPanel>("NP"),
};

using MmLight = Dictionary_3D_LightingScheme;
const KeyDef Dictionary_3D_LightingScheme::keys[2] = {Key<&MmLight::type>("Type"), Key<&MmLight::subtype>("Subtype")};

using MmRender = Dictionary_RenderMode;
const KeyDef Dictionary_RenderMode::keys[5] = {
    Key<&MmRender::type>("Type"),       Key<&MmRender::subtype>("Subtype"), Key<&MmRender::faceColor>("FC"),
    Key<&MmRender::opacity>("O"),       Key<&MmRender::crease>("CV"),
};

using MmBackground = Dictionary_3D_Background;
const KeyDef Dictionary_3D_Background::keys[5] = {
    Key<&MmBackground::type>("Type"), Key<&MmBackground::subtype>("Subtype"), Key<&MmBackground::colorSpace>("CS"),
    Key<&MmBackground::color>("C"),   Key<&MmBackground::entireAnnotation>("EA"),
};

using MmProjection = Dictionary_Projection;
// Key names count per dictionary: CS is the clipping name here but the colour space in a
// background.
const KeyDef Dictionary_Projection::keys[8] = {
    Key<&MmProjection::subtype>("Subtype"),  Key<&MmProjection::clipping>("CS"),
    Key<&MmProjection::farClip>("F"),        Key<&MmProjection::nearClip>("N"),
    Key<&MmProjection::fieldOfView>("FOV"),  Key<&MmProjection::scale>("PS"),
    Key<&MmProjection::orthoScale>("OS"),    Key<&MmProjection::orthoBinding>("OB"),
};

const KeyDef Dictionary_3D_View::keys[12] = {
    NameKey<&V::type>("Type"),
    Key<&V::externalName>("XN"),
    Key<&V::internalName>("IN"),
    NameKey<&V::matrixSelection>("MS"),
    Key<&V::nodePath>("U3DPath"),
    Key<&V::orbitDistance>("CO"),
    Key<&V::projection>("P"),
    Key<&V::overlay>("O"),
    Key<&V::background>("BG"),
    Key<&V::renderMode>("RM"),
    Key<&V::lighting>("LS"),
    Key<&V::nodesRestore>("NR"),
};

// The 3DA and MD5 members are strings like Type and Subtype, but hold stored bytes rather than
// names, hence Key and not NameKey.
const KeyDef Dictionary_3D_AnnotationsMarkupExternalData::keys[5] = {
    NameKey<&X::type>("Type"),
    NameKey<&X::subtype>("Subtype"),
    Key<&X::annotation>("3DA"),
    Key<&X::view>("3DV"),
    Key<&X::checksum>("MD5"),
};

// The numbers in the choice table must match the Mode enumerators, as with Repeat, which is 2 in
// both.
const KeyDef Dictionary_MovieActivation::keys[5] = {
    Key<&M::rate>("Rate", optional, 1),
    Key<&M::volume>("Volume", optional, 1),
    Key<&M::showControls>("ShowControls"),
    ChoiceKey<&M::mode, Names::moviePlayMode>("Mode", optional, Once),
    Key<&M::synchronous>("Synchronous"),
};

const KeyDef Stream_Sound::keys[5] = {
    Key<&S::rate>("R"),
    Key<&S::channels>("C", optional, 1),
    Key<&S::bits>("B", optional, 8),
    ChoiceKey<&S::encoding, Names::soundEncoding>("E", optional, Raw),
    NameKey<&S::compression>("CO"),
};

using Detail::RequireChoice;

Dictionary_MovieActivation::Dictionary_MovieActivation(Document& doc, const COS::ObjectPtr& object)
    : TypedDictionary(doc, object)
{
    ReadKeys(doc);
    // Accepts tests Mode against this same table, so a name added there changes both checks
    // together.
    RequireChoice(doc, Value("Mode"), Names::moviePlayMode,
                  "Corvane::Varn::ADP::Dictionary_MovieActivation::Dictionary_MovieActivation");
}

Stream_Sound::Stream_Sound(Document& doc, const COS::ObjectPtr& object) : TypedStream(doc, object)
{
    // Comes before ReadKeys, so a stream of another Type raises before its entries are read.
    CheckDictionaryType(doc, object, "Sound", true, true);
    ReadKeys(doc);
    RequireChoice(doc, Value("E"), Names::soundEncoding, "Corvane::Varn::ADP::Stream_Sound::Stream_Sound");
}

void Stream_Sound::SaveRules(COS::Dictionary& dict) const
{
    // A sound read without a Type is written back without one; Accepts allows the key to be
    // absent.
    if (!GetSource() && !dict.Get("Type")) dict.Set("Type", COS::NewName("Sound"));
}

}  // namespace Corvane::Varn::ADP
