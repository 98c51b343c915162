#pragma once
// The typed value objects: single PDF values held through typed handles.
// Each has a loading constructor (doc, COS object) that checks the object's
// kind, a SaveSerialize that builds a fresh COS object from the members, and
// a handle factory GetSwapablePtr<T> (Bases.h) with the Accepts rule below.
//
// A value read from a document keeps the COS value it was read from and
// writes that back, byte for byte, while its member still equals what the
// value reads as (3.7 read into an Integer stays 3.7 while the Integer is 3;
// a real of twelve digits keeps them); a changed member is written anew.

#include <cstdint>
#include <string>

#include "varn/adp/Bases.h"

namespace Corvane::Varn::ADP {

class Number : public CommonProperties {
public:
    Number() noexcept : CommonProperties(kindValue) { value.i = 0; }
    // Number text with a "." is a real, any other an integer: else ERR_PDF_SYNTAX.
    Number(Document& doc, const COS::ObjectPtr& object);
    Number(const Number&) = default;
    Number& operator=(const Number& other) = default;

    // Unchanged: the number as read. Changed: a real in fixed notation (10
    // decimals at most), else the integer.
    void SaveSerialize(COS::ObjectPtr& out) const override;
    double GetValue() const noexcept { return isReal ? value.d : static_cast<double>(value.i); }
    void SetInteger(std::int64_t v) noexcept { value.i = v, isReal = false; }
    void SetReal(double v) noexcept { value.d = v, isReal = true; }

    union {
        std::int64_t i;
        double d;
    } value;
    bool isReal = false;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsNumber(); }

private:
    COS::ObjectPtr source;  // as read; shared with the file layer, never changed
};

class Integer : public CommonProperties {
public:
    Integer() noexcept : CommonProperties(kindValue) {}
    // The integer part of a number (90.5 gives 90): else ERR_PDF_SYNTAX.
    Integer(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::int64_t value = 0;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsNumber(); }

private:
    COS::ObjectPtr source;
};

class Boolean : public CommonProperties {
public:
    Boolean() noexcept : CommonProperties(kindValue) {}
    Boolean(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    bool value = false;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsBoolean(); }

private:
    COS::ObjectPtr source;
};

class Name : public CommonProperties {
public:
    explicit Name(std::string bytes) noexcept : CommonProperties(kindValue), value(std::move(bytes)) {}
    Name(Document& doc, const COS::ObjectPtr& object);
    // A name with a zero byte raises ERR_WRONG_PARAM.
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::string value;  // without the leading "/"

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsName(); }

private:
    COS::ObjectPtr source;
};

// A PDF string such as a default-appearance string: bytes as they are.
class String : public StringBase {
public:
    String() noexcept = default;
    String(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::string value;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsString(); }

private:
    COS::ObjectPtr source;
};

// A byte string such as a file identifier; behaves as String.
class ByteString : public StringBase {
public:
    ByteString() noexcept = default;
    ByteString(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::string value;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsString(); }

private:
    COS::ObjectPtr source;
};

// Decodes PDF text bytes without ever failing (UTF-16BE after FE FF, UTF-8
// after EF BB BF, else PDFDocEncoding): a UTF-16 string of odd
// length loses its last byte, a language escape (00 1B up to the next 00 1B,
// of any length) is dropped and one left open ends the text.
std::wstring DecodeTextLeniently(const std::string& bytes);

// A PDF text string, decoded to wide text (code points).
class TextString : public StringBase {
public:
    TextString() noexcept = default;
    // Decodes leniently (DecodeTextLeniently): text from a document is
    // never refused for damage.
    TextString(Document& doc, const COS::ObjectPtr& object);
    // Unchanged text writes back the bytes it was read from (byte-order mark,
    // language escapes and all); changed text is encoded anew
    // (COS::TextStringEncode).
    void SaveSerialize(COS::ObjectPtr& out) const override;

    // Sets text from a string, or a reference to one read through doc.
    // strict: a non-string raises ERR_PDF_SYNTAX, read errors are raised as
    // they came. Lenient: a non-string or a missing object answers false and
    // leaves text; other read errors are raised.
    bool Fill(Document& doc, const COS::ObjectPtr& object, bool strict);

    std::wstring text;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsString(); }

private:
    std::string sourceBytes;   // the bytes last decoded
    std::wstring sourceText;   // what they decoded to
};

// A stream whose data are a PDF text string (JavaScript, for instance).
class TextStream : public StreamBase {
public:
    TextStream() noexcept = default;
    TextStream(Document& doc, const COS::ObjectPtr& object);
    // The stream with its data replaced by the encoded text.
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::wstring text;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsStream(); }
};

// The placeholder for an entry no typed class models yet: it keeps a
// private copy of the COS value as it stands and writes it back unchanged.
// Its factory binds any reference unread and takes any direct value.
class Stub : public CommonProperties {
public:
    Stub() noexcept : CommonProperties(kindStream) {}
    Stub(Document& doc, const COS::ObjectPtr& object);
    // A further copy of the kept object; none kept raises ERR_INCONSISTENCY.
    void SaveSerialize(COS::ObjectPtr& out) const override;
    std::uint64_t GetMemorySize() const noexcept override { return object ? object->Text().capacity() : 0; }

    COS::ObjectPtr object;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object&, bool) noexcept { return true; }
};

}  // namespace Corvane::Varn::ADP
