#pragma once
// A small element-only view of an XML document over the POCO DOM.
//
// Names and values cross as wide text and are stored as UTF-8. Lookups are one
// level deep and match one element name exactly (a prefix is part of the
// name). Comments, processing instructions and CDATA sections are ignored.
//
// The POCO headers stay out of this one: the DOM types are only declared.

#include <string>
#include <vector>

namespace Poco::XML {
class Document;
class Element;
}  // namespace Poco::XML

namespace Corvane::Bast::XML {

// Holds one reference to a reference-counted POCO object.
template <class T>
class PocoAutoPtr {
public:
    PocoAutoPtr() noexcept = default;
    // Takes over the caller's reference, or adds one when addReference is set.
    explicit PocoAutoPtr(T* object, bool addReference = false);
    PocoAutoPtr(const PocoAutoPtr& other);
    PocoAutoPtr(PocoAutoPtr&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    PocoAutoPtr& operator=(PocoAutoPtr other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~PocoAutoPtr();

    // Both raise Bast::inconsistency on an empty holder.
    T* operator->() const;
    T& operator*() const;

    T* Get() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }
    void Swap(PocoAutoPtr& other) noexcept
    {
        T* p = ptr;
        ptr = other.ptr;
        other.ptr = p;
    }

private:
    T* ptr = nullptr;
};

extern template class PocoAutoPtr<Poco::XML::Document>;

using DocumentPtr = PocoAutoPtr<Poco::XML::Document>;

// Names one element; copies share the document and name the same element.
// The node keeps the whole tree alive.
class Node {
public:
    // Both must be set (Bast::wrongParam otherwise).
    Node(const DocumentPtr& document, Poco::XML::Element* element);
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    virtual ~Node();

    std::wstring GetName() const;

    // The first text child; the empty text when there is none.
    std::wstring GetValue() const;
    // Replaces the first text child or appends one. A value with characters
    // that XML cannot hold raises Bast::wrongParam.
    void SetValue(const std::wstring& value);

    // The attribute of that name; the empty text when there is none.
    std::wstring GetAttribute(const std::wstring& name) const;

    bool Has(const std::wstring& name) const;
    // The first child element of that name; Bast::itemNotFound when none.
    Node Get(const std::wstring& name) const;
    // Child elements in document order; all of them when name is empty.
    void Enumerate(std::vector<Node>& out, const std::wstring& name) const;
    // Appends a new child element (names must be valid XML names).
    Node Add(const std::wstring& name);

private:
    DocumentPtr document;
    Poco::XML::Element* element;
};

// Owns one parsed document.
class Doc {
public:
    // A new document with one empty root element, with xml:lang when the
    // language is not empty.
    Doc(const std::wstring& rootName, const std::string& language);
    explicit Doc(const std::string& xmlText);
    explicit Doc(const std::wstring& path);
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    Doc(Doc&&) noexcept = default;
    Doc& operator=(Doc&&) noexcept = default;
    virtual ~Doc();

    // Both replace the document. Malformed or hostile input raises
    // Bast::wrongFormat with the parser's message; no external entity or DTD
    // is ever fetched.
    void Load(const std::string& xmlText);
    void Load(const std::wstring& path);

    // Writes the document to a temporary file beside the target and renames
    // it over the target, so a failed save leaves an existing file as it was.
    void Save(const std::wstring& path) const;

    Node GetRootNode() const;

private:
    DocumentPtr document;
};

}  // namespace Corvane::Bast::XML
