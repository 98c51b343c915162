#pragma once
// File specifications (the dictionary form) and the embedded files below
// them. A file name is data: nothing here opens or writes a file named by a
// document. Embedded data are decoded through the document, under its
// per-stream limit and decode budget.
//
// The string form of a file specification is not a dictionary: holders keep
// it as a string member beside their handle under the same key, so it
// survives their write-back.

#include <cstdint>
#include <string>

#include <vector>

#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Date.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

// The Mac OS file information of an embedded file: its file type and
// creator codes (four characters held as integers) and its resource fork.
class Dictionary_MacOS_FileInformation final : public TypedDictionary<Dictionary_MacOS_FileInformation> {
public:
    Dictionary_MacOS_FileInformation() { SetKeyDefaults(); }
    Dictionary_MacOS_FileInformation(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::int64_t subtype, creator;
    Memory::SwapablePtr<Stream> resFork;
    using M = Dictionary_MacOS_FileInformation;
    static constexpr KeyDef keys[] = {
        Key<&M::subtype>("Subtype"),
        Key<&M::creator>("Creator"),
        Key<&M::resFork>("ResFork"),
    };
};

class Dictionary_EmbeddedFileParameter final : public TypedDictionary<Dictionary_EmbeddedFileParameter> {
public:
    Dictionary_EmbeddedFileParameter() { SetKeyDefaults(); }
    Dictionary_EmbeddedFileParameter(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    std::int64_t size;  // -1 when not given
    std::string creationDate, modDate;  // as stored (Dictionary_DocumentInformation::ParseDate reads them)
    Memory::SwapablePtr<Dictionary_MacOS_FileInformation> mac;
    std::string checkSum;
    using P = Dictionary_EmbeddedFileParameter;
    static constexpr KeyDef keys[] = {
        Key<&P::size>("Size", optional, -1),
        Key<&P::creationDate>("CreationDate"),
        Key<&P::modDate>("ModDate"),
        Key<&P::mac>("Mac"),
        Key<&P::checkSum>("CheckSum"),
    };
};

// An embedded file: its bytes are the stream's data.
class Stream_File final : public TypedStream<Stream_File> {
public:
    Stream_File() { SetKeyDefaults(); }
    // A Type other than EmbeddedFile raises ERR_PDF_SYNTAX (a missing one is
    // accepted).
    Stream_File(Document& doc, const COS::ObjectPtr& object);

    std::string subtype;  // the MIME type, as a name
    Memory::SwapablePtr<Dictionary_EmbeddedFileParameter> params;
    using S = Stream_File;
    static constexpr KeyDef keys[] = {
        NameKey<&S::subtype>("Subtype"),
        Key<&S::params>("Params"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_EmbeddedFileStreams final : public TypedDictionary<Dictionary_EmbeddedFileStreams> {
public:
    Dictionary_EmbeddedFileStreams() { SetKeyDefaults(); }
    Dictionary_EmbeddedFileStreams(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }
    // The first stream present of UF, F, Unix, Mac, DOS; empty for none.
    Memory::SwapablePtr<Stream_File> Preferred() const;

    Memory::SwapablePtr<Stream_File> f, uf, dos, mac, unix_;
    using E = Dictionary_EmbeddedFileStreams;
    static constexpr KeyDef keys[] = {
        Key<&E::f>("F"), Key<&E::uf>("UF"), Key<&E::dos>("DOS"), Key<&E::mac>("Mac"), Key<&E::unix_>("Unix"),
    };
};

// A related-files array: a file name (a string) and the embedded file
// stream that holds it, pair after pair. Elements of any other kind are
// kept as read.
using RelatedFilesArray = Array2<Memory::SwapablePtr<String>, Memory::SwapablePtr<Stream_File>>;

// The related files of a file specification (RF), one array per file-name
// key (F, UF, DOS, Mac, Unix).
class Dictionary_RelatedFiles final : public TypedDictionary<Dictionary_RelatedFiles> {
public:
    Dictionary_RelatedFiles() { SetKeyDefaults(); }
    Dictionary_RelatedFiles(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<RelatedFilesArray> f, uf, dos, mac, unix_;
    using R = Dictionary_RelatedFiles;
    static constexpr KeyDef keys[] = {
        Key<&R::f>("F"), Key<&R::uf>("UF"), Key<&R::dos>("DOS"), Key<&R::mac>("Mac"), Key<&R::unix_>("Unix"),
    };
};

// One related file: its name (bytes as stored) and its stream.
struct RelatedFile {
    std::string name;
    Memory::SwapablePtr<Stream_File> file;
};

// The pairs of a related-files array, in order. A name not followed by a
// stream, a stream without a name before it and an element of another kind
// are left out, one ERR_PDF_STRUCTURE (the element's index as data) added
// to problems for each; the array itself keeps them.
std::vector<RelatedFile> ListRelatedFiles(const RelatedFilesArray& array, Bast::Errors* problems = nullptr);

class Dictionary_FileSpecification final : public TypedDictionary<Dictionary_FileSpecification> {
public:
    Dictionary_FileSpecification() { SetKeyDefaults(); }
    // A Type other than Filespec, F or FileSpec raises ERR_PDF_SYNTAX.
    Dictionary_FileSpecification(Document& doc, const COS::ObjectPtr& object);
    // The name to show: UF, else F, else Unix, Mac, DOS (as bytes read as
    // PDF text). Data only: never a path to open.
    std::wstring DisplayName() const;

    std::string fs;  // the file system, as a name
    std::string f;   // bytes as stored
    std::wstring uf;
    std::string dos, mac, unix_;
    // The permanent and the changing identifier; both empty unless ID is an
    // array of exactly two strings (another value stays as read).
    std::vector<std::string> id;
    bool v;
    Memory::SwapablePtr<Dictionary_EmbeddedFileStreams> ef;
    std::wstring desc;
    Memory::SwapablePtr<Dictionary_RelatedFiles> rf;
    using F = Dictionary_FileSpecification;
    static constexpr KeyDef keys[] = {
        NameKey<&F::fs>("FS"),
        Key<&F::f>("F"),
        Key<&F::uf>("UF"),
        Key<&F::dos>("DOS"),
        Key<&F::mac>("Mac"),
        Key<&F::unix_>("Unix"),
        Key<&F::id>("ID"),
        Key<&F::v>("V"),
        Key<&F::ef>("EF"),
        Key<&F::desc>("Desc"),
        Key<&F::rf>("RF"),
    };
    // A reference is read at once, so the string form behind a reference
    // gives no handle (its holder keeps it as a string).
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept;

protected:
    void SaveRules(COS::Dictionary& dict) const override;
};

// The bytes of an embedded file, decoded through the document (its
// per-stream limit and decode budget apply); a declared Size beyond
// maxBytes, or data beyond it, raise ERR_OUT_OF_RANGE before anything is
// returned.
std::string ReadEmbeddedFile(const Stream_File& file, std::uint64_t maxBytes = std::uint64_t{1} << 31);

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array2<Memory::SwapablePtr<String>, Memory::SwapablePtr<Stream_File>>;

}  // namespace Corvane::Varn::ADP
