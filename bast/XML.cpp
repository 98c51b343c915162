#include "bast/XML.h"

#include "bast/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMBuilder.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>
#include <Poco/SAX/EntityResolver.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/XML/XMLWriter.h>

#include "bast/Error.h"
#include "bast/Strings.h"

namespace Corvane::Bast::XML {

namespace {

constexpr const char* kLoad = "Corvane::Bast::XML::Doc::Load";
constexpr const char* kSave = "Corvane::Bast::XML::Doc::Save";

// Option files, templates and downloaded indexes are small; anything near
// this is not one of ours and is refused before it is read into memory.
constexpr std::int64_t kMaxFileSize = 64 * 1024 * 1024;

// Deep enough for every file we write, shallow enough that the DOM's
// recursive teardown and writer stay well inside the stack.
constexpr int kMaxDepth = 256;

std::wstring MessageText(const std::string& text)
{
    try {
        return U8SysToU16(text);
    } catch (const Errors&) {
        return ToWStr(text);
    }
}

bool IsNameStart(char32_t c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An element name the parser will accept again when the file is read back.
// The parser's tables for characters beyond ASCII are older and narrower
// than the XML 1.0 name rules (ideographs of the extension blocks, several
// scripts and every character beyond 16 bits are no name characters to it),
// so such a name is put to the parser itself: a name it would refuse must
// not be written, or the whole file could not be read again.
bool IsXmlName(const std::wstring& name)
{
    if (name.empty() || !IsNameStart(static_cast<char32_t>(name[0]))) return false;
    bool ascii = true;
    for (wchar_t c : name) {
        if (!IsNameChar(static_cast<char32_t>(c))) return false;
        if (static_cast<char32_t>(c) >= 0x80) ascii = false;
    }
    if (ascii) return true;
    const std::string text = "<" + U16ToU8Sys(name) + "/>";
    try {
        Poco::XML::SAXParser parser;
        // Only the name is in question here, not whether its prefix is bound.
        parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
        parser.parseMemoryNP(text.data(), text.size());
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Characters XML 1.0 can hold; the writer emits others raw, which would make
// the saved file unreadable.
bool IsXmlText(const std::wstring& text)
{
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!ok) return false;
    }
    return true;
}

// Files are read with namespaces on, so a prefixed name is readable only
// where the prefix is in scope: the predefined "xml", or the prefix of an
// element at or above its place that was read with its namespace (the writer
// declares it there again; declarations themselves are not kept).
bool PrefixIsBound(const Poco::XML::Element* parent, const std::string& name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) return true;
    if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string::npos) return false;
    const std::string prefix = name.substr(0, colon);
    if (prefix == "xml") return true;
    if (prefix == "xmlns") return false;
    for (const Poco::XML::Node* n = parent; n != nullptr && n->nodeType() == Poco::XML::Node::ELEMENT_NODE;
         n = n->parentNode())
        if (n->prefix() == prefix && !n->namespaceURI().empty()) return true;
    return false;
}

// Refuses every external entity or DTD the document names: nothing is
// fetched from the network or read from other files.
class RefusingResolver : public Poco::XML::EntityResolver {
public:
    Poco::XML::InputSource* resolveEntity(const Poco::XML::XMLString*, const Poco::XML::XMLString& systemId) override
    {
        throw Poco::XML::SAXException("external entity refused: " + systemId);
    }
    void releaseInputSource(Poco::XML::InputSource*) override {}
};

class DepthLimitedBuilder : public Poco::XML::DOMBuilder {
public:
    explicit DepthLimitedBuilder(Poco::XML::XMLReader& reader) : DOMBuilder(reader) {}

protected:
    void startElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                      const Poco::XML::XMLString& qname, const Poco::XML::Attributes& attributes) override
    {
        if (++depth > kMaxDepth) throw Poco::XML::SAXException("elements nested too deeply");
        DOMBuilder::startElement(uri, localName, qname, attributes);
    }
    void endElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                    const Poco::XML::XMLString& qname) override
    {
        --depth;
        DOMBuilder::endElement(uri, localName, qname);
    }

private:
    int depth = 0;
};

// Parses with the DOM parser's usual settings (namespaces and prefixes on,
// whitespace kept) but with external entities off.
DocumentPtr Parse(const std::string& text, const std::wstring& source)
{
    try {
        Poco::XML::SAXParser parser;
        parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        RefusingResolver resolver;
        parser.setEntityResolver(&resolver);
        DepthLimitedBuilder builder(parser);
        DocumentPtr doc(builder.parseMemoryNP(text.data(), text.size()));
        if (!doc) CORVANE_THROW(wrongFormat, kLoad, source);
        return doc;
    } catch (const Errors&) {
        throw;
    } catch (const Poco::Exception& e) {
        CORVANE_THROW(wrongFormat, kLoad, MessageText(e.displayText()), source);
    } catch (const std::bad_alloc&) {
        CORVANE_THROW(notEnoughMemory, kLoad, source);
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    int Get() const { return fd; }
    // Closes now so that a failing close is seen; returns its result.
    int Close()
    {
        const int r = ::close(fd);
        fd = -1;
        return r;
    }

private:
    int fd;
};

[[noreturn]] void ThrowErrno(int err, const char* function, const std::wstring& path)
{
    throw Errors(ErrorInfo::FromErrno(err), function, __LINE__, path);
}

std::string ReadWholeFile(const std::wstring& path)
{
    const std::string osPath = U16ToU8Sys(path);
    struct stat st {};
    if (::stat(osPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) CORVANE_THROW(wrongParam, kLoad, path);
        ThrowErrno(errno, kLoad, path);
    }
    // O_NONBLOCK keeps a named pipe from stalling the open; it is refused below.
    FileDescriptor fd(::open(osPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) ThrowErrno(errno, kLoad, path);
    if (::fstat(fd.Get(), &st) != 0) ThrowErrno(errno, kLoad, path);
    if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR, kLoad, path);
    if (!S_ISREG(st.st_mode)) CORVANE_THROW(wrongParam, kLoad, L"Not a regular file", path);
    if (st.st_size > kMaxFileSize) CORVANE_THROW(wrongFormat, kLoad, L"File too large", path);

    std::string content(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd.Get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowErrno(errno, kLoad, path);
        if (n == 0) CORVANE_THROW(fileSystem, kLoad, path);  // shrank while read
        done += static_cast<std::size_t>(n);
    }
    return content;
}

// The target is either the old file or the whole new one (written beside it
// and renamed over it).
void WriteFileReplacing(const std::wstring& path, const std::string& content)
{
    const std::string osPath = U16ToU8Sys(path);
    if (osPath.empty() || osPath.back() == '/') CORVANE_THROW(wrongParam, kSave, path);
    struct stat st {};
    if (::stat(osPath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) CORVANE_THROW(wrongParam, kSave, L"Not a regular file", path);
    } else if (errno != ENOENT) {
        ThrowErrno(errno, kSave, path);
    }
    FileReplaceContent(path, content);
}

}  // namespace

// --- PocoAutoPtr -----------------------------------------------------------

template <class T>
PocoAutoPtr<T>::PocoAutoPtr(T* object, bool addReference) : ptr(object)
{
    if (ptr != nullptr && addReference) ptr->duplicate();
}

template <class T>
PocoAutoPtr<T>::PocoAutoPtr(const PocoAutoPtr& other) : ptr(other.ptr)
{
    if (ptr != nullptr) ptr->duplicate();
}

template <class T>
PocoAutoPtr<T>::~PocoAutoPtr()
{
    if (ptr != nullptr) ptr->release();
}

template <class T>
T* PocoAutoPtr<T>::operator->() const
{
    if (ptr == nullptr)
        CORVANE_THROW(inconsistency, "Corvane::Bast::XML::PocoAutoPtr<class Poco::XML::Document>::operator ->");
    return ptr;
}

template <class T>
T& PocoAutoPtr<T>::operator*() const
{
    return *operator->();
}

template class PocoAutoPtr<Poco::XML::Document>;

// --- Node ------------------------------------------------------------------

Node::Node(const DocumentPtr& doc, Poco::XML::Element* elem) : document(doc), element(elem)
{
    if (!document || element == nullptr) CORVANE_THROW(wrongParam, "Corvane::Bast::XML::Node::Node");
}

Node::~Node() = default;

std::wstring Node::GetName() const
{
    return U8SysToU16(element->nodeName());
}

std::wstring Node::GetValue() const
{
    for (Poco::XML::Node* n = element->firstChild(); n != nullptr; n = n->nextSibling())
        if (n->nodeType() == Poco::XML::Node::TEXT_NODE) return U8SysToU16(n->nodeValue());
    return {};
}

std::wstring Node::GetAttribute(const std::wstring& name) const
{
    return U8SysToU16(element->getAttribute(U16ToU8Sys(name)));
}

void Node::SetValue(const std::wstring& value)
{
    static const char* const fn = "Corvane::Bast::XML::Node::SetValue";
    if (!IsXmlText(value)) CORVANE_THROW(wrongParam, fn, L"Character not allowed in XML");
    const std::string text = U16ToU8Sys(value);
    for (Poco::XML::Node* n = element->firstChild(); n != nullptr; n = n->nextSibling()) {
        if (n->nodeType() == Poco::XML::Node::TEXT_NODE) {
            static_cast<Poco::XML::Text*>(n)->setData(text);
            return;
        }
    }
    try {
        Poco::AutoPtr<Poco::XML::Text> node = document->createTextNode(text);
        element->appendChild(node);
    } catch (const Poco::Exception& e) {
        CORVANE_THROW(inconsistency, fn, MessageText(e.displayText()));
    }
}

bool Node::Has(const std::wstring& name) const
{
    if (name.empty()) CORVANE_THROW(wrongParam, "Corvane::Bast::XML::Node::Has");
    const std::string wanted = U16ToU8Sys(name);
    for (Poco::XML::Node* n = element->firstChild(); n != nullptr; n = n->nextSibling())
        if (n->nodeType() == Poco::XML::Node::ELEMENT_NODE && n->nodeName() == wanted) return true;
    return false;
}

Node Node::Get(const std::wstring& name) const
{
    static const char* const fn = "Corvane::Bast::XML::Node::Get";
    if (name.empty()) CORVANE_THROW(wrongParam, fn);
    const std::string wanted = U16ToU8Sys(name);
    for (Poco::XML::Node* n = element->firstChild(); n != nullptr; n = n->nextSibling())
        if (n->nodeType() == Poco::XML::Node::ELEMENT_NODE && n->nodeName() == wanted)
            return Node(document, static_cast<Poco::XML::Element*>(n));
    CORVANE_THROW(itemNotFound, fn, name);
}

void Node::Enumerate(std::vector<Node>& out, const std::wstring& name) const
{
    out.clear();
    const std::string wanted = U16ToU8Sys(name);
    for (Poco::XML::Node* n = element->firstChild(); n != nullptr; n = n->nextSibling())
        if (n->nodeType() == Poco::XML::Node::ELEMENT_NODE && (wanted.empty() || n->nodeName() == wanted))
            out.emplace_back(document, static_cast<Poco::XML::Element*>(n));
}

Node Node::Add(const std::wstring& name)
{
    static const char* const fn = "Corvane::Bast::XML::Node::Add";
    if (name.empty()) CORVANE_THROW(wrongParam, fn);
    if (!IsXmlName(name) || !PrefixIsBound(element, U16ToU8Sys(name))) CORVANE_THROW(wrongParam, fn, name);
    try {
        Poco::AutoPtr<Poco::XML::Element> child = document->createElement(U16ToU8Sys(name));
        element->appendChild(child);
        return Node(document, child.get());
    } catch (const Poco::Exception&) {
        CORVANE_THROW(inconsistency, fn, name);
    }
}

// --- Doc -------------------------------------------------------------------

Doc::Doc(const std::wstring& rootName, const std::string& language)
{
    static const char* const fn = "Corvane::Bast::XML::Doc::Doc";
    if (rootName.empty()) CORVANE_THROW(wrongParam, fn);
    // The name goes into markup text, so it must be a name and nothing more.
    if (!IsXmlName(rootName)) CORVANE_THROW(wrongParam, fn, rootName);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<";
    text += U16ToU8Sys(rootName);
    if (!language.empty()) text += " xml:lang=\"" + language + "\"";
    text += "/>\n";
    Load(text);
}

Doc::Doc(const std::string& xmlText)
{
    Load(xmlText);
}

Doc::Doc(const std::wstring& path)
{
    Load(path);
}

Doc::~Doc() = default;

void Doc::Load(const std::string& xmlText)
{
    if (xmlText.empty()) CORVANE_THROW(wrongParam, kLoad);
    document = Parse(xmlText, {});
}

void Doc::Load(const std::wstring& path)
{
    if (path.empty()) CORVANE_THROW(wrongParam, kLoad);
    const std::string text = ReadWholeFile(path);
    if (text.empty()) CORVANE_THROW(wrongFormat, kLoad, L"Empty file", path);
    document = Parse(text, path);
}

void Doc::Save(const std::wstring& path) const
{
    if (path.empty()) CORVANE_THROW(wrongParam, kSave);
    std::ostringstream out;
    try {
        Poco::XML::DOMWriter writer;
        writer.setOptions(Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT);
        // The writer's own line ends are written as LF here and become CR LF
        // below, together with the line ends inside text.
        writer.setNewLine(Poco::XML::XMLWriter::NEWLINE_LF);
        writer.writeNode(out, document.operator->());
    } catch (const Poco::Exception& e) {
        CORVANE_THROW(wrongFormat, kSave, MessageText(e.displayText()), path);
    }
    // The writer copies line ends inside text (values, whitespace kept from a
    // loaded file) as they are. Every reader turns CR LF back into LF, so
    // writing each LF as CR LF changes no value. A CR can only come from a
    // value (a loaded file's own line ends reach the tree as LF), and a reader
    // would turn a raw one into LF: it is written as a character reference.
    const std::string text = out.str();
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\r') {
            crlf += "&#13;";
        } else {
            if (c == '\n') crlf.push_back('\r');
            crlf.push_back(c);
        }
    }
    WriteFileReplacing(path, crlf);
}

Node Doc::GetRootNode() const
{
    for (Poco::XML::Node* n = document->firstChild(); n != nullptr; n = n->nextSibling())
        if (n->nodeType() == Poco::XML::Node::ELEMENT_NODE)
            return Node(document, static_cast<Poco::XML::Element*>(n));
    CORVANE_THROW(wrongFormat, "Corvane::Bast::XML::Doc::GetRootNode");
}

}  // namespace Corvane::Bast::XML
