// The container's side of writing and saving: its writing operations handed
// to its DocumentWriter, and what that writer reaches of the container.

#include "varn/Errors.h"
#include "varn/cos/Document.h"

namespace Corvane::Varn::COS {

void Document::WriteIndirectObject(const ObjID& id, const Object& object)
{
    writer.WriteObject(id, object);
}

void Document::CopyIndirectObject(Document& source, const ObjID& id)
{
    writer.CopyObject(source, id);
}

void Document::CopyAllObjects(Document& source)
{
    writer.CopyAll(source);
}

void Document::SetXRefStreams(bool use, bool compress)
{
    writer.SetXRefStreams(use, compress);
}

bool Document::Finalize(Bast::ProgressMonitor* progress)
{
    const bool written = writer.FinalizeHeld(progress);
    writer.CommitSave(written);
    return written;
}

bool Document::FinalizeHeld(Bast::ProgressMonitor* progress)
{
    return writer.FinalizeHeld(progress);
}

void Document::CommitSave(bool written) noexcept
{
    writer.CommitSave(written);
}

void Document::AbortSave()
{
    writer.AbortSave();
}

void Document::EncryptData(Object& object, const ObjID& id)
{
    EncryptObjectData(object, id);
}

void Document::Compress(Object& object)
{
    EncodeIndirectObjectInternal(object, Flate, false, 0, 0, 0, std::string());
}

ObjectPtr Document::ReadStored(const ObjID& id, bool decrypt)
{
    return ReadIndirectObjectInternal(id, false, false, decrypt);
}

}  // namespace Corvane::Varn::COS
