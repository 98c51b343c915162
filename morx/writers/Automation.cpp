// Office automation: the dispatch wrappers, the composite tab-stop and
// paragraph routines and the automation text runs.

#include "morx/writers/Automation.h"

#include <algorithm>
#include <cmath>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kInvoke = "Corvane::Morx::OfficeAutomationWrapper::InvokeHelper";

using Args = std::vector<AutomationValue>;

AutomationValue R4Value(float v) { return AutomationValue::R4(v); }

// A Windows colour value: red in the low byte, then green, then blue.
std::int32_t WindowsColour(std::uint32_t rgb)
{
    // 0x112233 becomes 0x332211. Bits above the low 24 are dropped, so the result is not negative.
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::int32_t(b << 16 | g << 8 | r);
}

bool NameEndsWith(const std::wstring& s, const std::wstring& tail)
{
    // The length test comes first, because the subtraction would wrap around for a string shorter
    // than tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Cuts towards zero: 2.7 gives 2 and -2.7 gives -2. The clamp precedes the cast because converting
// an out-of-range double to an integer is undefined; NaN and infinities give 0.
std::int32_t TruncInt(double v)
{
    if (!std::isfinite(v)) return 0;
    return std::int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

AutomationValue AutomationValue::I4(std::int32_t v)
{
    AutomationValue a;
    a.type = VariantType::i4;
    a.integer = v;
    return a;
}

// R4 and R8 both store their number in real, and the type tag alone tells them apart, so a reader
// of either looks at the same field.
AutomationValue AutomationValue::R4(float v)
{
    AutomationValue a;
    a.type = VariantType::r4;
    a.real = v;
    return a;
}

AutomationValue AutomationValue::R8(double v)
{
    AutomationValue a;
    return MakeDoubleVariant(a, v);
}

AutomationValue AutomationValue::Text(const std::wstring& v)
{
    AutomationValue a;
    a.type = VariantType::bstr;
    a.text = v;
    return a;
}

AutomationValue& MakeDoubleVariant(AutomationValue& variant, double value)
{
    // The reset clears any text, integer or object left from an earlier use, so the variant holds
    // nothing but the double.
    variant = AutomationValue();
    variant.type = VariantType::r8;
    variant.real = value;
    return variant;
}

// --- the stand-in

std::int32_t UnavailableDispatchDriver::GetIDsOfNames(const std::wstring&, std::int32_t&)
{
    // The id is left as it was. SetDispatchProperty passes this code on to its caller and does not
    // reach Invoke.
    return automationUnknownName;
}

AutomationValue UnavailableDispatchDriver::Invoke(std::int32_t, InvokeKind, VariantType, const Args&)
{
    // Calls by fixed id skip the name look-up, so with this driver they fail here with an
    // exception rather than a result code.
    CORVANE_THROW(operationNotAvailable, "Corvane::Morx::UnavailableDispatchDriver::Invoke");
}

// --- the wrapper family

AutomationValue OfficeAutomationWrapper::InvokeHelper(std::int32_t id, InvokeKind kind, VariantType resultType,
                                                      const Args& arguments) const
{
    // The wrapper's other calls end up here, so this one test covers an empty wrapper for all of
    // them.
    if (!object) CORVANE_THROW(operationNotAvailable, kInvoke);
    return object->Invoke(id, kind, resultType, arguments);
}

// Wraps the object found in the result. If the result carries none, the returned wrapper is empty
// and the failure shows up at the next call made on it, not here.
OfficeAutomationWrapper OfficeAutomationWrapper::GetObject(std::int32_t id, InvokeKind kind, const Args& arguments) const
{
    return OfficeAutomationWrapper(InvokeHelper(id, kind, VariantType::dispatch, arguments).object);
}

// The result is dropped; a failed put reaches the caller as an exception from the driver.
void OfficeAutomationWrapper::Put(std::int32_t id, const AutomationValue& v) const
{
    InvokeHelper(id, InvokeKind::propertyPut, VariantType::empty, {v});
}

// The four measures follow a fixed leading 1, in the order left, top, width, height. The caller
// picks their variant type. Call19 differs in the id alone.
OfficeAutomationWrapper OfficeAutomationWrapper::Call20(const AutomationValue& left, const AutomationValue& top,
                                                        const AutomationValue& width,
                                                        const AutomationValue& height) const
{
    return GetObject(20, InvokeKind::method, {AutomationValue::I4(1), left, top, width, height});
}

OfficeAutomationWrapper OfficeAutomationWrapper::Call19(const AutomationValue& left, const AutomationValue& top,
                                                        const AutomationValue& width,
                                                        const AutomationValue& height) const
{
    return GetObject(19, InvokeKind::method, {AutomationValue::I4(1), left, top, width, height});
}

OfficeAutomationWrapper OfficeAutomationWrapper::Call26(std::int32_t first) const
{
    return GetObject(26, InvokeKind::method, {AutomationValue::I4(first), AutomationValue::I4(1)});
}

void OfficeAutomationWrapper::Call4() const { InvokeHelper(4, InvokeKind::method, VariantType::empty); }
// Id 0 is the default member in COM dispatch, and the item index counts from 1.
OfficeAutomationWrapper OfficeAutomationWrapper::Item1() const
{
    return GetObject(0, InvokeKind::method, {AutomationValue::I4(1)});
}
// An id means something only together with the object it is sent to. Here 3 fetches an object,
// while EnsurePublicationTabStop uses 3 for the number of stops on one object and for a stop's
// position on another.
OfficeAutomationWrapper OfficeAutomationWrapper::Get3() const { return GetObject(3, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get12() const { return GetObject(12, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get17() const { return GetObject(17, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get50() const { return GetObject(50, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get80() const { return GetObject(80, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get121() const { return GetObject(121, InvokeKind::propertyGet); }
float OfficeAutomationWrapper::Get111() const
{
    return float(InvokeHelper(111, InvokeKind::propertyGet, VariantType::r4).real);
}
OfficeAutomationWrapper OfficeAutomationWrapper::Get2004() const { return GetObject(2004, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get2005() const { return GetObject(2005, InvokeKind::propertyGet); }
OfficeAutomationWrapper OfficeAutomationWrapper::Get2023() const { return GetObject(2023, InvokeKind::propertyGet); }
void OfficeAutomationWrapper::Put3(std::int32_t value) const { Put(3, AutomationValue::I4(value)); }
void OfficeAutomationWrapper::Put3Zero() const { Put(3, AutomationValue::I4(0)); }
void OfficeAutomationWrapper::Put5(const AutomationValue& v) const { Put(5, v); }
void OfficeAutomationWrapper::Put6(const AutomationValue& v) const { Put(6, v); }
void OfficeAutomationWrapper::Put7(const AutomationValue& v) const { Put(7, v); }
void OfficeAutomationWrapper::Put8(const AutomationValue& v) const { Put(8, v); }
void OfficeAutomationWrapper::Put9(const AutomationValue& v) const { Put(9, v); }
void OfficeAutomationWrapper::Put10(const AutomationValue& v) const { Put(10, v); }
void OfficeAutomationWrapper::Put11() const { Put(11, AutomationValue::I4(4)); }
void OfficeAutomationWrapper::Put14(const AutomationValue& v) const { Put(14, v); }
void OfficeAutomationWrapper::Put15(const AutomationValue& v) const { Put(15, v); }
void OfficeAutomationWrapper::Put16(const AutomationValue& v) const { Put(16, v); }
void OfficeAutomationWrapper::Put17(const AutomationValue& v) const { Put(17, v); }
// The setters that take a float fix the type as single precision, while Put5 to Put10 and Put14 to
// Put17 send whatever variant type the caller built.
void OfficeAutomationWrapper::Put100(float v) const { Put(100, R4Value(v)); }
void OfficeAutomationWrapper::Put101(float v) const { Put(101, R4Value(v)); }
void OfficeAutomationWrapper::Put102(float v) const { Put(102, R4Value(v)); }
void OfficeAutomationWrapper::Put103(float v) const { Put(103, R4Value(v)); }
void OfficeAutomationWrapper::Put2003(float v) const { Put(2003, R4Value(v)); }
void OfficeAutomationWrapper::Put2009Zero() const { Put(2009, AutomationValue::I4(0)); }

// --- composite routines

int EnsurePublicationTabStop(OfficeAutomationWrapper textRange, double position)
{
    // Returns the 1-based index of the stop at this position, adding one if needed. Positions are
    // compared as whole numbers, so 72.9 counts as 72, and anything below 1 returns 0 without
    // touching the object.
    const std::int32_t p = TruncInt(position);
    if (p < 1) return 0;
    const OfficeAutomationWrapper format = textRange.Get17();
    const OfficeAutomationWrapper tabs = format.Get12();
    const std::int32_t n = tabs.InvokeHelper(3, InvokeKind::propertyGet, VariantType::i4).integer;
    int passed = 0;
    // Relies on the stops being in ascending order. With stops at 36, 72 and 144 and p = 100, two
    // are passed, the walk ends at 144, and the new stop gets index 3. An exact hit returns its
    // own index, so no duplicate is added.
    for (std::int32_t i = 1; i <= n; ++i) {
        const OfficeAutomationWrapper tab = tabs.GetObject(0, InvokeKind::method, {AutomationValue::I4(i)});
        const std::int32_t at = TruncInt(float(tab.InvokeHelper(3, InvokeKind::propertyGet, VariantType::variant).real));
        if (at == p) return i;
        if (p <= at) break;
        ++passed;
    }
    // A list of 20 or more stops is left alone; the result is then the index the new stop would
    // have had.
    if (n < 20)
        tabs.InvokeHelper(5, InvokeKind::method, VariantType::empty,
                          {AutomationValue::I4(p), AutomationValue::I4(0), AutomationValue::I4(0)});
    return passed + 1;
}

int EnsurePresentationTabStop(OfficeAutomationWrapper textRange, double position)
{
    // The same walk as for publications, with the ids of the presentation objects. Keep the two in
    // step when changing the comparison or the limit.
    const std::int32_t p = TruncInt(position);
    if (p < 1) return 0;
    const OfficeAutomationWrapper format = textRange.GetObject(2005, InvokeKind::propertyGet);
    const OfficeAutomationWrapper tabs = format.GetObject(2003, InvokeKind::propertyGet);
    const std::int32_t n = tabs.InvokeHelper(11, InvokeKind::propertyGet, VariantType::i4).integer;
    int passed = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const OfficeAutomationWrapper tab = tabs.GetObject(0, InvokeKind::method, {AutomationValue::I4(i)});
        const std::int32_t at = TruncInt(float(tab.InvokeHelper(2004, InvokeKind::propertyGet, VariantType::r4).real));
        if (at == p) return i;
        if (p <= at) break;
        ++passed;
    }
    // Sends the position with its fraction, where the publication routine sends the whole number.
    // A stop stored at 72.9 is still found later, because the comparison cuts both sides to 72.
    if (n < 20) tabs.GetObject(2004, InvokeKind::method, {AutomationValue::I4(1), R4Value(float(position))});
    return passed + 1;
}

void SetPublicationParagraphFormat(OfficeAutomationWrapper textRange, std::int32_t leftIndent,
                                   std::int32_t indentTwips, double spacing)
{
    const OfficeAutomationWrapper format = textRange.Get17();
    format.Put9(AutomationValue::R8(0.0));
    format.Put8(AutomationValue::R8(0.0));
    format.Put11();
    format.Put10(AutomationValue::R8(spacing));
    format.Put6(AutomationValue::I4(leftIndent));
    // Twips to points at 20 to the point: 720 gives 36, and 50 gives 2 because the half is cut
    // off. leftIndent above is sent unconverted.
    format.Put7(AutomationValue::I4(TruncInt(indentTwips * 0.05)));
    const OfficeAutomationWrapper range =
        textRange.GetObject(9, InvokeKind::method, {AutomationValue::I4(1), AutomationValue::I4(1)});
    // The paragraph settings are made first, and then the carriage return is written, the same
    // mark InsertAutomationText writes for endOfLine.
    range.InvokeHelper(0, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::Text(L"\r")});
}

// --- automation text runs

std::int32_t SetDispatchProperty(DispatchDriver* object, const std::wstring& name, const AutomationValue& value)
{
    // Sets a property by name and reports trouble as a code: no object, the look-up's own code
    // unchanged, or a failed call. Only Bast::Errors is turned into a code; other exceptions pass
    // through.
    if (!object) return automationNoObject;
    std::int32_t id = 0;
    const std::int32_t found = object->GetIDsOfNames(name, id);
    if (found != automationOk) return found;
    // The caller gets the put's failure as its result, as it gets the
    // lookup's.
    try {
        object->Invoke(id, InvokeKind::propertyPut, VariantType::empty, {value});
    } catch (const Bast::Errors&) {
        return automationCallFailed;
    }
    return automationOk;
}

// Either range may be null, and that side is then skipped. Without a font record, name, size,
// style and colour stay as they are, but the publication side still gets its scaling at the end.
void ApplyAutomationFont(const OfficeAutomationWrapper* publicationRange,
                         const OfficeAutomationWrapper* presentationRange, std::shared_ptr<FontTrackers> fonts,
                         int fontId, double scale)
{
    // These stay empty for an absent range, and calling an empty wrapper throws, so each use below
    // repeats the test on the range pointer.
    OfficeAutomationWrapper pubFont, pubColour, pptFont, pptColour;
    if (publicationRange) {
        pubFont = publicationRange->Get3();
        pubColour = pubFont.GetObject(21, InvokeKind::propertyGet);
    }
    if (presentationRange) {
        pptFont = presentationRange->GetObject(2022, InvokeKind::propertyGet);
        pptColour = pptFont.GetObject(2003, InvokeKind::propertyGet);
    }
    const auto record = fonts ? fonts->Get(fontId) : nullptr;
    if (record) {
        std::wstring name = record->GetName();
        // Rounds to half units with a bias downwards: 10.4 gives trunc(21.2) / 2 = 10.5, while
        // 10.2 gives trunc(20.8) / 2 = 10.
        const double size = std::trunc(record->GetSize() * 2 + 0.4) * 0.5;
        if (publicationRange) pubFont.Put5(AutomationValue::R8(size));
        if (presentationRange) {
            // Small Arial that is strongly condensed switches to the narrow face and gets part of
            // the scale back: 0.85 becomes 0.91. The name must match exactly, so a styled name
            // such as Arial Bold is not switched. The new name and scale hold for the steps that
            // follow.
            if (scale < 0.9 && name == L"Arial" && size < 11.0) {
                name = L"Arial Narrow";
                scale += 0.06;
            }
            // The presentation side gets its condensing through the size, from the unrounded
            // value: size 10 at scale 0.91 is sent as 9.2.
            pptFont.InvokeHelper(2014, InvokeKind::propertyPut, VariantType::empty,
                                 {R4Value(float(scale * record->GetSize() + 0.1))});
        }
        // Italic has to be stripped before Bold, because it comes last in the name: Arial Bold
        // Italic becomes Arial Bold and then Arial. In the other order the Bold suffix would not
        // be at the end and would be missed. The 7 and 5 count the leading space.
        const bool italic = NameEndsWith(name, L" Italic");
        if (italic) name.resize(name.size() - 7);
        // On is sent as -1 and off as 0. Both are written out, so a style the range already has is
        // cleared as well as set.
        if (publicationRange) pubFont.Put10(AutomationValue::I4(italic ? -1 : 0));
        if (presentationRange)
            pptFont.InvokeHelper(2005, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::I4(italic ? -1 : 0)});
        const bool bold = NameEndsWith(name, L" Bold");
        if (bold) name.resize(name.size() - 5);
        if (publicationRange) pubFont.Put3(bold ? -1 : 0);
        if (presentationRange)
            pptFont.InvokeHelper(2004, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::I4(bold ? -1 : 0)});
        if (publicationRange) {
            if (name == L"Arial Unicode MS") name = L"Arial";
            pubFont.InvokeHelper(0, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::Text(name)});
        }
        if (presentationRange)
            pptFont.InvokeHelper(2015, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::Text(name)});
        const AutomationValue colour = AutomationValue::I4(WindowsColour(record->GetColour()));
        if (publicationRange) pubColour.InvokeHelper(0, InvokeKind::propertyPut, VariantType::empty, {colour});
        if (presentationRange) pptColour.InvokeHelper(0, InvokeKind::propertyPut, VariantType::empty, {colour});
    }
    // The scaling has a floor of 60 and loses its fraction: 45.5 is sent as 60 and 87.9 as 87.
    if (publicationRange) pubFont.InvokeHelper(19, InvokeKind::propertyPut, VariantType::empty,
                                               {AutomationValue::I4(TruncInt(std::max(60.0, scale)))});
}

// Cuts the token's text into runs of one font and appends each to the ranges given. A character
// above 255 ends the run before it and is inserted alone as a symbol. The leading break and tabs
// go in once, ahead of the first piece, and the trailing marks go with the last. currentFontId
// comes in as the font for a token without text and goes out as the font last used.
void InsertAutomationText(const Options& options, Token* item, std::shared_ptr<FontTrackers> fonts,
                          const OfficeAutomationWrapper* publicationRange,
                          const OfficeAutomationWrapper* presentationRange, int& currentFontId, double scale,
                          bool lineBreakBefore, int tabCount, bool trailingSpace, bool lineBreakAfter, bool endOfLine)
{
    if (!item) return;
    const bool isText = item->type == textToken;
    // With a presentation range, the token's own scale replaces the caller's, for both ranges if
    // both are given.
    if (presentationRange) scale = isText ? item->AsText().fontScale : 0.0;
    std::wstring text;
    std::vector<int> ids;
    if (isText) {
        TextToken& t = item->AsText();
        // The reordered characters are written back into the token, so it keeps them after the
        // call. The double bound covers a reordering that changes the length.
        if (options.ReorderRightToLeft) {
            std::wstring order = t.GetText();
            ReorderRTLText(order);
            for (std::size_t i = 0; i < order.size() && i < t.GetText().size(); ++i)
                if (order[i] != t.GetText()[i]) t.SetCharCode(int(i), order[i]);
        }
        text = t.GetText();
        ids = t.GetFontIDs();
    }
    const std::size_t n = text.size();
    // A font list shorter than the text falls back to the token's single font id.
    auto fontAt = [&](std::size_t i) { return i < ids.size() ? ids[i] : (isText ? item->AsText().fontId : 0); };
    // The text put at the end of the presentation range, as the piece that
    // holds it.
    auto appendToPresentation = [&](const std::wstring& pptText) {
        // The count is read anew for each piece, since every insertion moves the end. With 5
        // characters, the empty piece starts at 6.
        const std::int32_t k = presentationRange->InvokeHelper(2005, InvokeKind::propertyGet, VariantType::i4).integer;
        OfficeAutomationWrapper pptPiece = presentationRange->GetObject(
            2013, InvokeKind::method, {AutomationValue::I4(k + 1), AutomationValue::I4(0)});
        pptPiece.InvokeHelper(0, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::Text(pptText)});
        return pptPiece;
    };
    // Inserts buffer at the end of each range; returns the pieces.
    auto insert = [&](const std::wstring& pubText, const std::wstring& pptText, OfficeAutomationWrapper& pubPiece,
                      OfficeAutomationWrapper& pptPiece) {
        if (publicationRange) {
            pubPiece = publicationRange->GetObject(
                9, InvokeKind::method, {AutomationValue::I4(1), AutomationValue::I4(std::int32_t(pubText.size() + 1))});
            pubPiece.InvokeHelper(0, InvokeKind::propertyPut, VariantType::empty, {AutomationValue::Text(pubText)});
        }
        if (presentationRange) pptPiece = appendToPresentation(pptText);
    };
    // Builds the break and then the tabs. The publication side uses a line feed and the
    // presentation side a vertical tab for the break inside a paragraph; a tab count of zero or
    // less adds nothing.
    auto head = [&](wchar_t lineBreak) {
        std::wstring s;
        if (lineBreakBefore) s += lineBreak;
        if (tabCount > 0) s.append(std::size_t(tabCount), L'\t');
        return s;
    };
    currentFontId = n > 0 ? fontAt(0) : currentFontId;
    std::size_t runStart = 0;
    bool wide = false;
    // The pass at d == n flushes the last run together with the trailing marks. An empty text
    // therefore still makes one pass that writes the leading and trailing marks.
    for (std::size_t d = 0; d <= n; ++d) {
        if (d < n && std::uint32_t(text[d]) > 255) wide = true;
        // A run needs at least one character before it can be cut. For "ab" in font 1 followed by
        // "c" in font 2, the cut comes at d = 2 and sends "ab".
        const bool runEnd = d == n || (d > runStart && (fontAt(d) != currentFontId || wide));
        if (runEnd) {
            // The closing run's font is taken before currentFontId moves on to the character at d;
            // swapping the two steps would format the run with its successor's font.
            const int runFont = runStart < n ? fontAt(runStart) : currentFontId;
            if (d < n) currentFontId = fontAt(d);
            // Only a run that starts at 0 carries the leading marks. If the first character was a
            // symbol, runStart is already past 0 and the marks were written in the symbol branch.
            std::wstring pubText = runStart == 0 ? head(L'\n') : std::wstring();
            std::wstring pptText = runStart == 0 ? head(L'\v') : std::wstring();
            const std::wstring part = text.substr(runStart, d - runStart);
            pubText += part;
            pptText += part;
            // When the text ends in a symbol, part is empty here and the piece holds just the
            // trailing marks. An end of line takes precedence over a line break, so at most one of
            // the two is written.
            if (d == n) {
                std::wstring tail;
                if (trailingSpace) tail += L' ';
                if (endOfLine) tail += L'\r';
                else if (lineBreakAfter) tail += L'\n';
                pubText += tail;
                pptText += tail;
            }
            OfficeAutomationWrapper pubPiece, pptPiece;
            insert(pubText, pptText, pubPiece, pptPiece);
            ApplyAutomationFont(publicationRange ? &pubPiece : nullptr, presentationRange ? &pptPiece : nullptr,
                                fonts, d < n ? runFont : currentFontId, scale);
            runStart = d;
            if (d == n) break;
        }
        // Any text before this character has been flushed above, so the symbol lands in the right
        // place. In "a", a wide character, "b", the order is "a", the symbol, then "b" with the
        // trailing marks.
        if (wide && d < n && std::uint32_t(text[d]) > 255) {
            const std::int32_t code = std::int32_t(text[d]);
            // The leading marks need their own piece when the text opens with a symbol, because
            // the symbol call carries no text and later runs no longer start at 0.
            if ((tabCount != 0 || lineBreakBefore) && d == 0) {
                OfficeAutomationWrapper pubPiece, pptPiece;
                insert(head(L'\n'), head(L'\v'), pubPiece, pptPiece);
                if (presentationRange) ApplyAutomationFont(nullptr, &pptPiece, fonts, currentFontId, scale);
            } else if (presentationRange && !(runStart > 0 && fontAt(d - 1) == currentFontId)) {
                // The presentation side alone starts the symbol's font.
                const std::wstring filler = d > 0 && fontAt(d - 1) != currentFontId ? L" " : L"";
                const OfficeAutomationWrapper pptPiece = appendToPresentation(filler);
                ApplyAutomationFont(nullptr, &pptPiece, fonts, currentFontId, scale);
            }
            if (publicationRange) {
                // The same request insert makes for an empty text, since its second argument is
                // the text length plus 1.
                const OfficeAutomationWrapper piece = publicationRange->GetObject(
                    9, InvokeKind::method, {AutomationValue::I4(1), AutomationValue::I4(1)});
                piece.InvokeHelper(24, InvokeKind::method, VariantType::empty,
                                   {AutomationValue::Text(L"Symbol"), AutomationValue::I4(code)});
                ApplyAutomationFont(&piece, nullptr, fonts, currentFontId, scale);
            }
            if (presentationRange) {
                // The count has to be read before the symbol goes in: with 5 characters, k + 1 = 6
                // is first the insertion point and afterwards the position of the symbol itself.
                const std::int32_t k =
                    presentationRange->InvokeHelper(2005, InvokeKind::propertyGet, VariantType::i4).integer;
                const OfficeAutomationWrapper at = presentationRange->GetObject(
                    2013, InvokeKind::method, {AutomationValue::I4(k + 1), AutomationValue::I4(0)});
                // The face name goes out without its style words, and empty if there is no font
                // record; the styles are set by ApplyAutomationFont afterwards.
                std::wstring face;
                if (const auto record = fonts ? fonts->Get(currentFontId) : nullptr)
                    face = Bast::StrToWStr(GetFontNameWithoutStyles(Bast::WStrToStr(record->GetName(), '?'),
                                                                    "Bold Italic"));
                at.InvokeHelper(2021, InvokeKind::method, VariantType::empty,
                                {AutomationValue::Text(face), AutomationValue::I4(code), AutomationValue::I4(-1)});
                // Now takes one character instead of none, so the font is applied to the symbol
                // just inserted and not to the text before it.
                const OfficeAutomationWrapper piece = presentationRange->GetObject(
                    2013, InvokeKind::method, {AutomationValue::I4(k + 1), AutomationValue::I4(1)});
                ApplyAutomationFont(nullptr, &piece, fonts, currentFontId, scale);
            }
            // Starts the next run past the symbol so that it is not sent a second time as text. If
            // the symbol was the last character, its font stays current for the trailing marks.
            runStart = d + 1;
            if (runStart < n) currentFontId = fontAt(runStart);
            // Left set, the flag would cut the next run after its first character.
            wide = false;
        }
    }
}

}  // namespace Corvane::Morx
