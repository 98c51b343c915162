#pragma once
// Named objects of a document: named destinations (the catalog's Dests
// dictionary, looked up by PDF name, and the Dests name tree of the Names
// dictionary, looked up by string) and embedded files (the EmbeddedFiles
// name tree).
//
// A destination's name is looked for in both places before it counts as
// missing: by name the Dests dictionary first, then the name tree; by
// string the other way round.
//
// Look-ups choose kids by their Limits with a binary search; when that
// finds nothing (Limits out of order, overlapping or missing), every kid
// whose Limits enclose the key and every kid without Limits is searched in
// order, so a damaged tree still answers. The walks keep a set of the
// nodes entered and stop at ADP::kMaxTreeDepth levels, so Kids that lead
// back to a node never loop. A kid that is empty or cannot be loaded is
// stepped over, as is a leaf entry without a usable value: one damaged
// entry costs that entry, never the whole list. Keys compare byte by byte.
//
// Pins are taken while a walk reads a node; handles handed out share their
// objects with the tree and stay valid after it is released.

#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/NameTree.h"

namespace Corvane::Varn::DAL {

class Core;

using DestsTreeNode = ADP::Dictionary_Name::DestsTree;
using EmbeddedFilesTreeNode = ADP::Dictionary_Name::EmbeddedFilesTree;
using DestHandle = ADP::Memory::SwapablePtr<ADP::Destination>;
using FileSpecHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification>;

// The destination named name. A null core or an empty name raises
// ERR_WRONG_PARAM; a name neither the Dests dictionary nor the Dests name
// tree holds raises ERR_OBJECT_NOT_FOUND. A destination dictionary without
// D gives an empty handle.
DestHandle NameTreeGetDestADPName(const std::shared_ptr<Core>& core, const std::string& name);
// The destination named by the string key, the name tree asked first.
// Errors as NameTreeGetDestADPName.
DestHandle NameTreeGetDestADPStr(const std::shared_ptr<Core>& core, const std::string& key);

// The file specification of the embedded file key; empty when the tree
// does not hold it. A null core or an empty key raises ERR_WRONG_PARAM; a
// document without an EmbeddedFiles tree raises ERR_OBJECT_NOT_FOUND.
FileSpecHandle NameTreeGetEmbeddedFileADP(const std::shared_ptr<Core>& core, const std::string& key);
// Every embedded file in the tree's stored order: names and specs are
// cleared first, then filled in step. A null core raises ERR_WRONG_PARAM;
// a document without the tree gives two empty lists. Entries and nodes that
// were stepped over are recorded in problems when given.
void NameTreeGetEmbeddedFilesADP(const std::shared_ptr<Core>& core, std::vector<std::string>& names,
                                 std::vector<FileSpecHandle>& specs, Bast::Errors* problems = nullptr);

// The value of key below node, empty when not found. An empty node raises
// ERR_WRONG_PARAM.
FileSpecHandle TreeGetRecursive(const ADP::Memory::SwapablePtr<EmbeddedFilesTreeNode>& node, const std::string& key);
// The entry of key below node; not found: an entry with an empty key and
// both values empty. An empty node raises ERR_WRONG_PARAM.
DestsTreeNode::Entry Tree2GetRecursive(const ADP::Memory::SwapablePtr<DestsTreeNode>& node, const std::string& key);
// TreeGetRecursive of each key in turn, the same answers; a leaf whose
// keys are out of order is scanned once for the whole list, not once per
// key. An empty node raises ERR_WRONG_PARAM.
std::vector<FileSpecHandle> TreeGetEach(const ADP::Memory::SwapablePtr<EmbeddedFilesTreeNode>& node,
                                        const std::vector<std::string>& keys);
// Appends every leaf entry below node that has a value, depth-first in
// stored order. An empty node raises ERR_WRONG_PARAM; what was stepped
// over is recorded in problems when given.
void TreeGatherRecursive(const ADP::Memory::SwapablePtr<EmbeddedFilesTreeNode>& node, std::vector<std::string>& names,
                         std::vector<FileSpecHandle>& specs, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::DAL
