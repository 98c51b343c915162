#pragma once
// Office automation: the writers' publication and presentation modes put
// text into a running office application through dispatch objects. The
// application is reached through DispatchDriver, an interface of our own;
// the only implementation this system ships, UnavailableDispatchDriver,
// answers every call with operationNotAvailable and every name lookup with
// automationUnknownName, so a conversion that asks for automation fails
// cleanly. OfficeAutomationWrapper holds one object and offers one member
// function per dispatch member the writers call (its name gives the
// dispatch identifier).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

class FontTrackers;
class Options;
class Token;

// Automation value type codes.
enum class VariantType : std::uint16_t { empty = 0, i4 = 3, r4 = 4, r8 = 5, bstr = 8, dispatch = 9, variant = 12 };

enum class InvokeKind { method = 1, propertyGet = 2, propertyPut = 4 };

class DispatchDriver;

// One automation value. r4 and r8 keep their number in real (an r4 as the
// float it holds).
struct AutomationValue {
    VariantType type{VariantType::empty};
    std::int32_t integer{0};
    double real{0};
    std::wstring text;
    std::shared_ptr<DispatchDriver> object;

    static AutomationValue I4(std::int32_t v);
    static AutomationValue R4(float v);
    static AutomationValue R8(double v);
    static AutomationValue Text(const std::wstring& v);
};

// Sets the value to an r8 holding value; returns it.
AutomationValue& MakeDoubleVariant(AutomationValue& variant, double value);

// Result codes of a name lookup or a property put.
constexpr std::int32_t automationOk = 0;
constexpr std::int32_t automationUnknownName = std::int32_t(0x80020006u);
constexpr std::int32_t automationNoObject = std::int32_t(0x80004003u);
// The object's member failed (an automation exception).
constexpr std::int32_t automationCallFailed = std::int32_t(0x80020009u);

// The dispatch interface of one automation object.
class DispatchDriver {
public:
    virtual ~DispatchDriver() = default;
    // The dispatch identifier of a member name: automationOk, or the
    // failure code (id is then left alone).
    virtual std::int32_t GetIDsOfNames(const std::wstring& name, std::int32_t& id) = 0;
    // One call of a member; a dispatch result comes back as an object. A
    // failure raises Bast::Errors.
    virtual AutomationValue Invoke(std::int32_t id, InvokeKind kind, VariantType resultType,
                                   const std::vector<AutomationValue>& arguments) = 0;
};

// No office application is driven on this platform.
class UnavailableDispatchDriver final : public DispatchDriver {
public:
    std::int32_t GetIDsOfNames(const std::wstring& name, std::int32_t& id) override;
    AutomationValue Invoke(std::int32_t id, InvokeKind kind, VariantType resultType,
                           const std::vector<AutomationValue>& arguments) override;
};

// One automation object and its wrapper functions. Copies share the
// object; it is let go with the last wrapper holding it. A call on an empty
// wrapper fails with operationNotAvailable.
class OfficeAutomationWrapper {
public:
    OfficeAutomationWrapper() = default;
    explicit OfficeAutomationWrapper(std::shared_ptr<DispatchDriver> object) : object(std::move(object)) {}

    bool Empty() const { return !object; }
    DispatchDriver* Get() const { return object.get(); }
    AutomationValue InvokeHelper(std::int32_t id, InvokeKind kind, VariantType resultType,
                                 const std::vector<AutomationValue>& arguments = {}) const;
    // A dispatch result taken over by a new wrapper.
    OfficeAutomationWrapper GetObject(std::int32_t id, InvokeKind kind,
                                      const std::vector<AutomationValue>& arguments = {}) const;

    OfficeAutomationWrapper Call20(const AutomationValue& left, const AutomationValue& top,
                                   const AutomationValue& width, const AutomationValue& height) const;
    OfficeAutomationWrapper Call19(const AutomationValue& left, const AutomationValue& top,
                                   const AutomationValue& width, const AutomationValue& height) const;
    OfficeAutomationWrapper Call26(std::int32_t first) const;
    void Call4() const;
    OfficeAutomationWrapper Item1() const;
    OfficeAutomationWrapper Get3() const;
    OfficeAutomationWrapper Get12() const;
    OfficeAutomationWrapper Get17() const;
    OfficeAutomationWrapper Get50() const;
    OfficeAutomationWrapper Get80() const;
    OfficeAutomationWrapper Get121() const;
    float Get111() const;
    OfficeAutomationWrapper Get2004() const;
    OfficeAutomationWrapper Get2005() const;
    OfficeAutomationWrapper Get2023() const;
    void Put3(std::int32_t value) const;
    void Put3Zero() const;
    void Put5(const AutomationValue& v) const;
    void Put6(const AutomationValue& v) const;
    void Put7(const AutomationValue& v) const;
    void Put8(const AutomationValue& v) const;
    void Put9(const AutomationValue& v) const;
    void Put10(const AutomationValue& v) const;
    void Put11() const;
    void Put14(const AutomationValue& v) const;
    void Put15(const AutomationValue& v) const;
    void Put16(const AutomationValue& v) const;
    void Put17(const AutomationValue& v) const;
    void Put100(float v) const;
    void Put101(float v) const;
    void Put102(float v) const;
    void Put103(float v) const;
    void Put2003(float v) const;
    void Put2009Zero() const;

private:
    void Put(std::int32_t id, const AutomationValue& v) const;

    std::shared_ptr<DispatchDriver> object;
};

// The publication objects of the writers: the shapes collection text frames
// are added to, three further objects, the paragraph counter, the region's
// top and depth in points, and the current text range.
struct PDF2Document::MSPubData {
    OfficeAutomationWrapper shapes, application, document, storedRange;
    std::int32_t paragraphCounter{0}, regionTop{0}, regionDepth{0};
    OfficeAutomationWrapper textRange;
};

// The presentation objects: the slide's shapes collection first.
struct PDF2Document::MSPPTData {
    OfficeAutomationWrapper shapes, application, presentation, slide;
};

// The 1-based index of the tab stop at position (points) in the paragraph
// of a text range, added when missing (at most 20 tab stops); 0 below 1.
int EnsurePublicationTabStop(OfficeAutomationWrapper textRange, double position);
int EnsurePresentationTabStop(OfficeAutomationWrapper textRange, double position);
// The paragraph format of a publication text range, then a paragraph mark.
void SetPublicationParagraphFormat(OfficeAutomationWrapper textRange, std::int32_t leftIndent,
                                   std::int32_t indentTwips, double spacing);

// Sets a property by name: the name lookup's failure code, or the put's.
std::int32_t SetDispatchProperty(DispatchDriver* object, const std::wstring& name, const AutomationValue& value);
// The character formatting of one inserted piece from the font registry;
// either range may be absent.
void ApplyAutomationFont(const OfficeAutomationWrapper* publicationRange,
                         const OfficeAutomationWrapper* presentationRange, std::shared_ptr<FontTrackers> fonts,
                         int fontId, double scale);
// Inserts one item's text into the ranges, a piece per font, each
// formatted; characters above 255 go in as symbols.
void InsertAutomationText(const Options& options, Token* item, std::shared_ptr<FontTrackers> fonts,
                          const OfficeAutomationWrapper* publicationRange,
                          const OfficeAutomationWrapper* presentationRange, int& currentFontId, double scale,
                          bool lineBreakBefore, int tabCount, bool trailingSpace, bool lineBreakAfter,
                          bool endOfLine);

}  // namespace Corvane::Morx
