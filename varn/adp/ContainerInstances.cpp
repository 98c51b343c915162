// The one instantiation of each container and tree node that a class header
// declares extern (see Containers.h): the units that use those classes compile none
// of the containers' reading and writing.

#include "varn/adp/Catalog.h"
#include "varn/adp/Collection.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/adp/Form.h"
#include "varn/adp/Function.h"
#include "varn/adp/Group.h"
#include "varn/adp/Image.h"
#include "varn/adp/NameTree.h"
#include "varn/adp/OptionalContent.h"
#include "varn/adp/OutputIntent.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Prepress.h"
#include "varn/adp/Requirement.h"
#include "varn/adp/Resource.h"
#include "varn/adp/Signature.h"
#include "varn/adp/Structure.h"

namespace Corvane::Varn::ADP {

template class Array2<Memory::SwapablePtr<Dictionary_InteractiveForm_Field>,
    Memory::SwapablePtr<Dictionary_Annotation>>;
template class Array2<Memory::SwapablePtr<Dictionary_Annotation>, Memory::SwapablePtr<TextString>>;
template class Array2<Memory::SwapablePtr<Dictionary_InteractiveForm_Field>, Memory::SwapablePtr<TextString>>;
template class Array2<Memory::SwapablePtr<Dictionary_OC_Group>,
    Memory::SwapablePtr<Array2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Dictionary_OC_Group>>>>;
template class Array2<Memory::SwapablePtr<Dictionary_PageTreeNode>, Memory::SwapablePtr<Dictionary_Page>>;
template class Array2<Memory::SwapablePtr<String>, Memory::SwapablePtr<Stream_File>>;
template class Array2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Dictionary_OC_Group>>;
template class Array<Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_OC_Group>>>>;
template class Array<Memory::SwapablePtr<Boolean>>;
template class Array<Memory::SwapablePtr<ByteString>>;
template class Array<Memory::SwapablePtr<Dictionary_AlternateImage>>;
template class Array<Memory::SwapablePtr<Dictionary_Bead>>;
template class Array<Memory::SwapablePtr<Dictionary_CID_Font>>;
template class Array<Memory::SwapablePtr<Dictionary_OC_Configuration>>;
template class Array<Memory::SwapablePtr<Dictionary_OC_Group>>;
template class Array<Memory::SwapablePtr<Dictionary_PDF_X_OutputIntent>>;
template class Array<Memory::SwapablePtr<Dictionary_Page>>;
template class Array<Memory::SwapablePtr<Dictionary_Requirement>>;
template class Array<Memory::SwapablePtr<Dictionary_RequirementHandler>>;
template class Array<Memory::SwapablePtr<Dictionary_SignatureReference>>;
template class Array<Memory::SwapablePtr<Dictionary_StructureElement>>;
template class Array<Memory::SwapablePtr<Dictionary_Thread>>;
template class Array<Memory::SwapablePtr<Dictionary_UsageApplication>>;
template class Array<Memory::SwapablePtr<Dictionary_Viewport>>;
template class Array<Memory::SwapablePtr<Function>>;
template class Array<Memory::SwapablePtr<Name>>;
template class Array<Memory::SwapablePtr<Number>>;
template class Array<Memory::SwapablePtr<Stream>>;
template class Dictionary2<Memory::SwapablePtr<Destination>, Memory::SwapablePtr<Dictionary_Destination>>;
template class Dictionary2<Memory::SwapablePtr<Name>, Memory::SwapablePtr<TextString>>;
template class Dictionary2<Memory::SwapablePtr<Stream_Pattern_Type1>, Memory::SwapablePtr<Dictionary_Pattern_Type2>>;
template class Dictionary2<Memory::SwapablePtr<TextString>, Memory::SwapablePtr<Name>>;
template class Dictionary3<Memory::SwapablePtr<Dictionary_OC_Group>,
    Memory::SwapablePtr<Dictionary_OC_Membership>, Memory::SwapablePtr<Stub>>;
template class Dictionary3<Memory::SwapablePtr<Stream_XObject_Image>,
    Memory::SwapablePtr<Stream_XObject_PostScript>, Memory::SwapablePtr<Stream_XObject_Form>>;
template class Dictionary<Memory::SwapablePtr<ColorSpace>>;
template class Dictionary<Memory::SwapablePtr<Dictionary_ApplicationData>>;
template class Dictionary<Memory::SwapablePtr<Dictionary_Font>>;
template class Dictionary<Memory::SwapablePtr<Dictionary_FontDescriptor>>;
template class Dictionary<Memory::SwapablePtr<Dictionary_GraphicsStateParameter>>;
template class Dictionary<Memory::SwapablePtr<Function>>;
template class Dictionary<Memory::SwapablePtr<Name>>;
template class Dictionary<Memory::SwapablePtr<Number>>;
template class Dictionary<Memory::SwapablePtr<Shading>>;
template class Dictionary<Memory::SwapablePtr<Stream>>;

template class TreeNode<Dictionary_Name::DestsTree, Detail::NameKeyTraits,
    Detail::TreeSlot2<Memory::SwapablePtr<Destination>, Memory::SwapablePtr<Dictionary_Destination>>>;
template class TreeNode<Dictionary_Name::JavaScriptTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_Action>>>;
template class TreeNode<Dictionary_Name::EmbeddedFilesTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_FileSpecification>>>;
template class TreeNode<Dictionary_Name::AppearancesTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Stream_XObject_Form>>>;
template class TreeNode<Dictionary_Name::PagesTree, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_Page>>>;
template class TreeNode<Dictionary_NumberTreeNode<Memory::SwapablePtr<Dictionary_PageLabel>>, Detail::NumberKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_PageLabel>>>;
template class TreeNode<Dictionary_ParentTreeNode, Detail::NumberKeyTraits, Detail::ParentTreeSlot>;
template class TreeNode<Dictionary_NameTreeNode<Memory::SwapablePtr<Dictionary_StructureElement>>, Detail::NameKeyTraits,
    Detail::TreeSlot<Memory::SwapablePtr<Dictionary_StructureElement>>>;

}  // namespace Corvane::Varn::ADP
