#pragma once
// Seen by the pattern header, which needs this one opened first.
#define TAVRO_ADP_RESOURCE_H_OPENED
// A resource dictionary: the named graphics states, colour spaces, patterns,
// shadings, XObjects, fonts, procedure sets and property lists a content
// stream uses. Each entry is classed from its own dictionary (Subtype, Type,
// PatternType, ShadingType); no stream is decoded to class it, and an entry
// no class takes is kept as it is.

#include <string>
#include <vector>

#include "varn/adp/Containers.h"
#include "varn/adp/Font.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Image.h"
#include "varn/adp/Pattern.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Shading.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

namespace Detail {
// A procedure-set list: names kept in their order, any other element (a
// reference is followed to its name) skipped rather than refusing the list.
extern const KeyKind procSetKind;
}  // namespace Detail

class Dictionary_Resource final : public TypedDictionary<Dictionary_Resource> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;
    using ExtGStateMap = Dictionary<H<Dictionary_GraphicsStateParameter>>;
    using ColorSpaceMap = Dictionary<H<ColorSpace>>;
    using PatternMap = Dictionary2<H<Stream_Pattern_Type1>, H<Dictionary_Pattern_Type2>>;
    using ShadingMap = Dictionary<H<Shading>>;
    using XObjectMap = Dictionary3<H<Stream_XObject_Image>, H<Stream_XObject_PostScript>, H<Stream_XObject_Form>>;
    using FontMap = Dictionary<H<Dictionary_Font>>;
    using PropertiesMap = Dictionary3<H<Dictionary_OC_Group>, H<Dictionary_OC_Membership>, H<Stub>>;

    Dictionary_Resource() { SetKeyDefaults(); }
    // Sub-dictionaries of the wrong kind leave their members empty.
    Dictionary_Resource(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object) { ReadKeys(doc); }

    H<ExtGStateMap> extGState;
    H<ColorSpaceMap> colorSpace;
    H<PatternMap> pattern;
    H<ShadingMap> shading;
    H<XObjectMap> xObject;
    H<FontMap> font;
    std::vector<std::string> procSet;  // names without "/"
    H<PropertiesMap> properties;


    using R = Dictionary_Resource;
    static constexpr KeyDef keys[] = {
        Key<&R::extGState>("ExtGState"),
        Key<&R::colorSpace>("ColorSpace"),
        Key<&R::pattern>("Pattern"),
        Key<&R::shading>("Shading"),
        Key<&R::xObject>("XObject"),
        Key<&R::font>("Font"),
        KeyDef{"ProcSet", &Detail::procSetKind, &Detail::MemberAt<&R::procSet>, optional, {}},
        Key<&R::properties>("Properties"),
    };
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Dictionary2<Memory::SwapablePtr<Stream_Pattern_Type1>,
    Memory::SwapablePtr<Dictionary_Pattern_Type2>>;
extern template class Dictionary3<Memory::SwapablePtr<Dictionary_OC_Group>,
    Memory::SwapablePtr<Dictionary_OC_Membership>, Memory::SwapablePtr<Stub>>;
extern template class Dictionary3<Memory::SwapablePtr<Stream_XObject_Image>,
    Memory::SwapablePtr<Stream_XObject_PostScript>, Memory::SwapablePtr<Stream_XObject_Form>>;
extern template class Dictionary<Memory::SwapablePtr<Dictionary_Font>>;
extern template class Dictionary<Memory::SwapablePtr<Dictionary_GraphicsStateParameter>>;
extern template class Dictionary<Memory::SwapablePtr<Shading>>;

}  // namespace Corvane::Varn::ADP
