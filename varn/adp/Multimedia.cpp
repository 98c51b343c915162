#include "varn/adp/Multimedia.h"

#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

const KeyDef Dictionary_3D_Reference::keys[1] = {Key<&Dictionary_3D_Reference::stream>("3DD")};

const KeyDef Dictionary_3D_Activation::keys[6] = {
    NameKey<&A::activate>("A"),
    NameKey<&A::activeState>("AIS"),
    NameKey<&A::deactivate>("D"),
    NameKey<&A::inactiveState>("DIS"),
    Key<&A::toolbar>("TB", optional, 1),
    Key<&A::navigationPanel>("NP"),
};

const KeyDef Dictionary_3D_View::keys[7] = {
    Key<&V::externalName>("XN"),
    Key<&V::internalName>("IN"),
    NameKey<&V::matrixSelection>("MS"),
    Key<&V::nodePath>("U3DPath"),
    Key<&V::orbitDistance>("CO"),
    Key<&V::overlay>("O"),
    Key<&V::nodesRestore>("NR"),
};

const KeyDef Dictionary_3D_AnnotationsMarkupExternalData::keys[4] = {
    NameKey<&X::subtype>("Subtype"),
    Key<&X::annotation>("3DA"),
    Key<&X::view>("3DV"),
    Key<&X::checksum>("MD5"),
};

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

}  // namespace Corvane::Varn::ADP
