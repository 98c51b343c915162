#include "varn/adp/Values.h"

#include <utility>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/TextString.h"

namespace Corvane::Varn::ADP {

namespace {

void RequireKind(const COS::ObjectPtr& object, COS::Object::Kind kind, const char* function)
{
    if (!object->Is(kind)) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(COS::GetKindName(object->GetKind())));
}

// The kept source while it still reads as the member, else empty.
template <class T, class Read>
COS::ObjectPtr Unchanged(const COS::ObjectPtr& source, const T& member, Read read)
{
    if (!source) return {};
    try {
        return read(*source) == member ? COS::NewObject(*source) : COS::ObjectPtr();
    } catch (const Bast::Errors&) {
        return {};
    }
}

bool IsRealText(const std::string& text) { return text.find('.') != std::string::npos; }

}  // namespace

Number::Number(Document&, const COS::ObjectPtr& object) : CommonProperties(kindValue, object)
{
    RequireKind(object, COS::Object::Kind::Number, "Corvane::Varn::ADP::Number::Number");
    if (IsRealText(object->Text())) {
        SetReal(object->ToDouble());
    } else {
        SetInteger(object->ToInt());
    }
    source = object;
}

void Number::SaveSerialize(COS::ObjectPtr& out) const
{
    if (source && IsRealText(source->Text()) == isReal) {
        out = isReal ? Unchanged(source, value.d, [](const COS::Object& o) { return o.ToDouble(); })
                     : Unchanged(source, value.i, [](const COS::Object& o) { return o.ToInt(); });
        if (out) return;
    }
    out = isReal ? COS::NewObject(value.d) : COS::NewObject(value.i);
}

Integer::Integer(Document&, const COS::ObjectPtr& object) : CommonProperties(kindValue, object)
{
    RequireKind(object, COS::Object::Kind::Number, "Corvane::Varn::ADP::Integer::Integer");
    value = object->ToInt();
    source = object;
}

void Integer::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, value, [](const COS::Object& o) { return o.ToInt(); });
    if (!out) out = COS::NewObject(value);
}

Boolean::Boolean(Document&, const COS::ObjectPtr& object) : CommonProperties(kindValue, object)
{
    RequireKind(object, COS::Object::Kind::Boolean, "Corvane::Varn::ADP::Boolean::Boolean");
    value = object->ToBoolean();
    source = object;
}

void Boolean::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, value, [](const COS::Object& o) { return o.ToBoolean(); });
    if (!out) out = COS::NewObject(value);
}

Name::Name(Document&, const COS::ObjectPtr& object) : CommonProperties(kindValue, object)
{
    RequireKind(object, COS::Object::Kind::Name, "Corvane::Varn::ADP::Name::Name");
    value = object->Text();
    source = object;
}

namespace {

const std::string& TextOf(const COS::Object& o) { return o.Text(); }

}  // namespace

void Name::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, value, TextOf);
    if (!out) out = COS::NewName(value);
}

String::String(Document& doc, const COS::ObjectPtr& object)
    : StringBase(doc, object), value(object->Text()), source(object)
{
}

void String::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, value, TextOf);
    if (!out) out = COS::NewString(value);
}

ByteString::ByteString(Document& doc, const COS::ObjectPtr& object)
    : StringBase(doc, object), value(object->Text()), source(object)
{
}

void ByteString::SaveSerialize(COS::ObjectPtr& out) const
{
    out = Unchanged(source, value, TextOf);
    if (!out) out = COS::NewString(value);
}

// ---------------------------------------------------------------- text

std::wstring DecodeTextLeniently(const std::string& bytes)
{
    std::wstring out;
    const std::size_t n = bytes.size();
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // UTF-8 after its marker (PDF 2.0); bytes that are no UTF-8 read as
    // PDFDocEncoding like any other string.
    if (n >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        try {
            return Bast::U8ToU16(bytes.substr(3));
        } catch (const Bast::Errors&) {
        }
    }
    if (n < 2 || byte(0) != 0xFE || byte(1) != 0xFF) {
        COS::TextStringDecode(out, bytes, false);  // PDFDocEncoding never fails
        return out;
    }
    // Rebuild a clean UTF-16BE string: whole code units only, escapes removed.
    std::string clean = "\xFE\xFF";
    clean.reserve(n);
    const std::size_t end = n - (n % 2);
    const auto isEscape = [&](std::size_t i) { return byte(i) == 0x00 && byte(i + 1) == 0x1B; };
    for (std::size_t i = 2; i < end; i += 2) {
        if (!isEscape(i)) {
            clean.append(bytes, i, 2);
            continue;
        }
        std::size_t close = i + 2;
        while (close < end && !isEscape(close)) close += 2;
        if (close >= end) break;  // an escape left open hides the rest
        i = close;
    }
    COS::TextStringDecode(out, clean, false);  // cannot fail on clean input
    return out;
}

TextString::TextString(Document& doc, const COS::ObjectPtr& object) : StringBase(doc, object)
{
    Fill(doc, object, true);
}

bool TextString::Fill(Document& doc, const COS::ObjectPtr& object, bool strict)
{
    static const char* const fn = "Corvane::Varn::ADP::TextString::Fill";
    COS::ObjectPtr value = object;
    if (value && value->IsReference()) {
        COS::ObjectPtr found;
        Bast::Errors errors = doc.GetCOSObject(value, found);
        if (!errors.empty()) {
            if (!strict && errors.LastCode() == GetErrorCodeName(ERR_OBJECT_NOT_FOUND)) return false;
            throw errors;
        }
        value = found;
    }
    if (!value || !value->IsString()) {
        if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
        return false;
    }
    sourceBytes = value->Text();
    text = DecodeTextLeniently(sourceBytes);
    sourceText = text;
    return true;
}

void TextString::SaveSerialize(COS::ObjectPtr& out) const
{
    out = COS::NewString(text == sourceText && !sourceBytes.empty() ? sourceBytes : COS::TextStringEncode(text));
}

TextStream::TextStream(Document& doc, const COS::ObjectPtr& object)
    : StreamBase(doc, object), text(DecodeTextLeniently(GetData()))
{
}

void TextStream::SaveSerialize(COS::ObjectPtr& out) const
{
    // Text left as read keeps the stream's bytes and coding.
    if (text == DecodeTextLeniently(GetData())) {
        SaveStream(out, nullptr);
        return;
    }
    const std::string bytes = COS::TextStringEncode(text);
    SaveStream(out, &bytes);
}

// ---------------------------------------------------------------- Stub

Stub::Stub(Document&, const COS::ObjectPtr& source)
    : CommonProperties(kindStream, source), object(COS::NewObject(*source))
{
}

void Stub::SaveSerialize(COS::ObjectPtr& out) const
{
    if (!object) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Stub::SaveSerialize");
    out = COS::NewObject(*object);
}

}  // namespace Corvane::Varn::ADP
