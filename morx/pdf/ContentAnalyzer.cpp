/*
 * Classifies what a page or form draws by setting bits in the flags inherited from ContentInfo.
 * AnalyzePage and AnalyzeForm reset the flags, load the resources, and then run one of two scans:
 * OpByOp over operators the core already holds, or Parse, which streams decoded bytes through
 * Consume. Both scans feed the same small rules, and those depend on state left by earlier
 * operators: a pending clip, the text rendering mode and the marked-content stack, so operators
 * must arrive in content order. XObjectRule goes into a drawn form with a second analyzer that
 * shares the Walk, then merges its flags and warnings back.
 */
#include "morx/pdf/ContentAnalyzer.h"

#include <algorithm>

#include "morx/Errors.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/Operator.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/filters/Filter.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/io/Buffers.h"

namespace Corvane::Morx::PDF {

namespace C = Varn::ADP::Content;

namespace {

constexpr const char* kConsume = "Corvane::Morx::PDF::BasicContentAnalyzer::Consume";
constexpr std::size_t kMaxWarnings = 16;

// The one operand of an operator: present and of the kind asked for.
const Varn::COS::Object& OneOperand(const Varn::COS::Content::Operator& op, std::size_t count, std::size_t index,
                                    Varn::COS::Object::Kind kind)
{
    // The count must match exactly, so surplus operands are refused as well as absent ones. The
    // returned reference belongs to op and must not be kept beyond it.
    if (op.operands.size() != count) CORVANE_THROW(pdfSyntax, kConsume, Bast::ToWStr(op.keyword));
    const Varn::COS::ObjectPtr& o = op.operands[index];
    if (!o) CORVANE_THROW(inconsistency, kConsume, Bast::ToWStr(op.keyword));
    if (!o->Is(kind)) CORVANE_THROW(pdfSyntax, kConsume, Bast::ToWStr(op.keyword));
    return *o;
}

// An empty string gives false, the same as one made up of spaces.
bool HasNonSpace(const std::string& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c != ' '; });
}

}  // namespace

// Starts a fresh Walk for a top-level scan; the private constructor takes an existing one, so
// nested forms see the forms already open above them.
BasicContentAnalyzer::BasicContentAnalyzer(std::shared_ptr<Varn::DAL::Core> c, const Options& o)
    : BasicContentAnalyzer(std::move(c), o, std::make_shared<Walk>())
{
}

BasicContentAnalyzer::BasicContentAnalyzer(std::shared_ptr<Varn::DAL::Core> c, const Options& o,
                                           std::shared_ptr<Walk> w)
    : core(std::move(c)), options(o), walk(std::move(w))
{
    // Tests the member, since the parameter was moved from in the initializer list.
    if (!core) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::BasicContentAnalyzer::BasicContentAnalyzer");
}

BasicContentAnalyzer::~BasicContentAnalyzer() = default;

void BasicContentAnalyzer::Warn(const Bast::Errors& e)
{
    // The limit is tested before a whole batch goes in, so the list can end above 16: with 15
    // records held, a batch of 5 leaves 20.
    if (warnings.size() < kMaxWarnings) warnings.insert(warnings.end(), e.begin(), e.end());
}

void BasicContentAnalyzer::BitmapRule()
{
    // Testing the flag first saves asking the marked-content stack once a bitmap is known.
    if ((flags & bitmap) == 0 && !markedContent.GetDoNotConvert()) flags |= valid | bitmap;
}

void BasicContentAnalyzer::PaintRule()
{
    // A path that also sets the clip (W, then f) does not count as vector graphics. The pending
    // clip belongs to one path, so it is cleared whether or not the path counted; otherwise the
    // next painted path would be passed over too.
    if (!clipPending && (flags & vg) == 0 && !markedContent.GetDoNotConvert()) flags |= valid | vg;
    clipPending = false;
}

bool BasicContentAnalyzer::TextGate() const
{
    // Also false once text is known, which spares the callers from checking operands and strings
    // that can no longer change the result.
    if ((flags & text) != 0 || markedContent.GetDoNotConvert()) return false;
    // Mode 3 paints neither fill nor stroke, so such text counts only when the options or the
    // enclosing marked content ask for it.
    return renderingMode != 3 || options.ConvertInvisibleText || markedContent.GetConvertInvisibleText();
}

void BasicContentAnalyzer::TextTest(const std::string& bytes)
{
    if (HasNonSpace(bytes)) flags |= valid | text;
}

void BasicContentAnalyzer::XObjectRule(const std::string& name)
{
    if (!resources || !resources->xObject) return;
    const auto& xobjects = *resources->xObject;
    // Names in entries1 count as bitmaps without being opened; those in entries3 are forms, whose
    // content has to be scanned.
    if (xobjects.entries1.count(name) != 0) {
        BitmapRule();
        return;
    }
    const auto form = xobjects.entries3.find(name);
    if (form == xobjects.entries3.end() || !form->second.IsSet()) return;
    // The address behind the handle identifies the form, so one form reached under two resource
    // names is still recognised as open.
    const void* key = form->second.GetRep();
    // The page itself runs at depth 0. With 32 forms open inside one another depth is 32, and the
    // next one is refused with a warning. A form that draws itself, directly or through others, is
    // stopped earlier by openForms.
    if (walk->depth >= kMaxFormDepth || walk->openForms.count(key) != 0) {
        Warn(Bast::Errors(ToErrorInfo(pdfStructure), "Corvane::Morx::PDF::BasicContentAnalyzer::AnalyzeForm", __LINE__,
                          Bast::ToWStr(name)));
        return;
    }
    walk->openForms.insert(key);
    ++walk->depth;
    try {
        BasicContentAnalyzer sub(core, options, walk);
        // The nested scan starts from its own flags, so it stops early only on what this form and
        // its children hold, not on what the page has already shown.
        const ContentInfo found = sub.AnalyzeForm(form->second);
        Warn(sub.warnings);
        // Reached only when the form was scanned to its end; after an error its partial flags are
        // not merged.
        flags = (*this | found).GetFlags();
    } catch (const Bast::Errors& e) {
        Warn(e);  // the form is lost, the page is not
    }
    // Runs after success and after a caught error alike. Without it a form drawn twice in a row
    // would be taken for a recursive one, and depth would grow with each form drawn rather than
    // with nesting.
    --walk->depth;
    walk->openForms.erase(key);
}

void BasicContentAnalyzer::CheckResources()
{
    if (!resources) return;
    const auto& r = *resources;
    // Patterns and shadings are judged by their presence in the resources, used or not, and
    // entries skipped while loading count as well. This bit is not among those Done waits for.
    if ((r.pattern && (!r.pattern->entries1.empty() || !r.pattern->entries2.empty() || r.pattern->Skipped().Count() != 0)) ||
        (r.shading && (!r.shading->entries.empty() || r.shading->Skipped().Count() != 0))) {
        flags |= valid | vgPattern;
        return;
    }
    if (!r.colorSpace) return;
    for (const auto& [name, space] : r.colorSpace->entries)
        if (space.IsSet() && space->family == Varn::ADP::ColorSpaceParams::Pattern) {
            flags |= valid | vgPattern;
            return;
        }
}

bool BasicContentAnalyzer::Consume(const Varn::COS::Content::Operator& op)
{
    using Kind = Varn::COS::Object::Kind;
    const std::string& k = op.keyword;
    try {
        if (op.IsInlineImage()) {
            BitmapRule();
        } else if (k == "Do") {
            // Without resources the name cannot be resolved, so the operator is passed over
            // without checking its operand.
            if (resources) XObjectRule(OneOperand(op, 1, 0, Kind::Name).Text());
        } else if (k == "BMC" || k == "BDC") {
            markedContent.PushItem(op);
        } else if (k == "EMC") {
            markedContent.Pop();
        } else if (k == "S" || k == "s" || k == "f" || k == "F" || k == "f*" || k == "B" || k == "B*" || k == "b" ||
                   k == "b*") {
            PaintRule();
        } else if (k == "n") {
            // n ends the path without painting, so a clip set by W n is finished here and the next
            // path starts clear.
            clipPending = false;
        } else if (k == "W" || k == "W*") {
            clipPending = true;
        } else if (k == "Tr") {
            const Varn::COS::Object& o = OneOperand(op, 1, 0, Kind::Number);
            const std::string& t = o.Text();
            // Only digits and signs pass, so "3" gives mode 3, while "3.5" becomes -1 and fails
            // the range test below. The throw comes before the assignment, so a bad Tr leaves the
            // previous mode in force.
            const bool integer = !t.empty() && t.find_first_not_of("+-0123456789") == std::string::npos;
            const std::int64_t mode = integer ? o.ToInt() : -1;
            if (mode < 0 || mode > 7) CORVANE_THROW(pdfSyntax, kConsume, Bast::ToWStr(t));
            renderingMode = static_cast<int>(mode);
        } else if (k == "Tj" || k == "'") {
            if (TextGate()) TextTest(OneOperand(op, 1, 0, Kind::String).Text());
        } else if (k == "\"") {
            // This operator takes word spacing, character spacing and then the string, hence index
            // 2 of 3.
            if (TextGate()) TextTest(OneOperand(op, 3, 2, Kind::String).Text());
        } else if (k == "TJ") {
            if (TextGate()) {
                const Varn::COS::Array& array = OneOperand(op, 1, 0, Kind::Array).GetArray();
                bool badElement = false;
                for (const Varn::COS::ObjectPtr& e : array) {
                    // Stops at the first string that counts as text; elements after it are not
                    // checked.
                    if ((flags & text) != 0) break;
                    // Numbers between the strings are position adjustments and are ignored.
                    // Anything else marks the array as bad, giving one warning per array however
                    // many such elements it has.
                    if (e && e->IsString()) TextTest(e->Text());
                    else if (!e || !e->IsNumber()) badElement = true;
                }
                if (badElement) Warn(Bast::Errors(ToErrorInfo(pdfSyntax), kConsume, __LINE__, L"TJ"));
            }
        }
    } catch (const Bast::Errors& e) {
        Warn(e);  // this operator is skipped; the scan goes on
    }
    // False tells the reader to stop, as nothing further could add to the three main kinds.
    return !Done();
}

// Applies the rules of Consume to typed operators, which need no operand checks here. Null entries
// are skipped.
void BasicContentAnalyzer::OpByOp(const C::Operators& ops)
{
    for (const C::Operator::Ptr& op : ops) {
        if (!op) continue;
        switch (op->GetType()) {
        case C::Code::S:
        case C::Code::s:
        case C::Code::f:
        case C::Code::f_star:
        case C::Code::B:
        case C::Code::B_star:
        case C::Code::b:
        case C::Code::b_star: PaintRule(); break;
        case C::Code::n: clipPending = false; break;
        case C::Code::W:
        case C::Code::W_star: clipPending = true; break;
        case C::Code::Tr: renderingMode = static_cast<const C::Operator_Tr&>(*op).Get(); break;
        case C::Code::TJ:
            if (TextGate())
                for (const auto& item : static_cast<const C::Operator_TJ&>(*op).Items())
                    if (!item.IsAdjustment()) {
                        TextTest(item.AsStr());
                        // Leaves only the loop over the items; the break after it ends the case.
                        if ((flags & text) != 0) break;
                    }
            break;
        case C::Code::BI_ID_EI: BitmapRule(); break;
        case C::Code::Do:
            if (resources) {
                const auto* d = dynamic_cast<const C::Operator_Do*>(op.get());
                if (d == nullptr)
                    CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::BasicContentAnalyzer::OpByOp");
                XObjectRule(d->name);
            }
            break;
        case C::Code::BMC: markedContent.Push(static_cast<const C::Operator_BMC&>(*op)); break;
        case C::Code::BDC: markedContent.PushWithProperties(static_cast<const C::Operator_BDC&>(*op)); break;
        case C::Code::EMC: markedContent.Pop(); break;
        default: break;
        }
        if (Done()) return;
    }
}

void BasicContentAnalyzer::Parse(const std::string& bytes)
{
    if (bytes.empty()) return;
    Varn::COS::Content::Reader reader(core->GetStore().GetFormat().versionCode, false,
                                      std::make_shared<Varn::IO::ConstStringBuffer>(bytes));
    // Calls back into Consume for the operators it reads, so the flags are filled in by the time
    // it returns.
    reader.Enumerate(*this);
    if (reader.GetSkippedCount() != 0) Warn(reader.GetSkippedErrors());
}

ContentInfo BasicContentAnalyzer::AnalyzePage(const PageHandle& page, bool hasFormFields)
{
    clipPending = false;
    // Must come before CheckResources and the scan, which only add bits.
    flags = valid;
    resources = Varn::DAL::PageGetResourcesADP(page);
    CheckResources();
    if (hasFormFields) flags |= valid | form;
    if (core->ContentExists(page)) {
        // Declared before content, so it is destroyed after it: the local hold on the content is
        // dropped before the release runs.
        Varn::DAL::Core::AutoContentRelease release(core);
        const auto content = core->GetContent(page);
        if (content) OpByOp(content->GetOperators());
        return ContentInfo(flags);
    }
    const auto one = page->contents.Get<Varn::ADP::Stream>();
    const auto array = page->contents.Get<Varn::ADP::Dictionary_Page::ContentStreams>();
    if (one.IsSet()) {
        Parse(one->GetData());
    } else if (array.IsSet()) {
        std::string bytes;
        // Copies the list of handles, so the loop does not depend on array->items staying
        // unchanged while streams are loaded.
        const std::vector<Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream>> streams = array->items;
        // Joined, the streams are held to what one decoded stream may be:
        // an array naming one stream many times must not make a small file
        // take any amount of memory.
        const std::size_t limit = Varn::COS::Filter::GetDecodeLimit();
        for (const auto& s : streams) {
            if (!s.IsSet()) continue;
            try {
                const std::string& data = s->GetData();
                // The first test keeps the subtraction from wrapping below zero. Using >= leaves
                // room for the joining space: with a limit of 100 and 40 bytes held, 59 more fit
                // (40 + 1 + 59 = 100) and 60 do not.
                if (bytes.size() >= limit || data.size() >= limit - bytes.size()) {
                    // What does not fit is left out, once.
                    Warn(Bast::Errors(ToErrorInfo(Varn::ERR_PDF_STREAM_CORRUPTED),
                                      "Corvane::Morx::BasicContentAnalyzer::AnalyzePage", __LINE__, L"decode limit",
                                      Bast::ToWStr(static_cast<unsigned long long>(limit))));
                    // Later streams are not tried, even smaller ones, but what was joined so far
                    // is still parsed.
                    break;
                }
                // Keeps the last token of one stream apart from the first of the next: "q" and "Q"
                // would otherwise read as "qQ".
                bytes += ' ';
                bytes += data;
            } catch (const Bast::Errors& e) {
                Warn(e);  // the other streams still count
            }
        }
        Parse(bytes);
    }
    return ContentInfo(flags);
}

ContentInfo BasicContentAnalyzer::AnalyzeForm(const FormHandle& formHandle)
{
    clipPending = false;
    flags = valid;
    if (!formHandle.IsSet()) CORVANE_THROW(Varn::ERR_WRONG_PARAM, "Corvane::Varn::DAL::Core::ContentExists");
    // Only the form's own resources are used. If it has none, CheckResources finds nothing and Do
    // operators inside it are ignored.
    resources = formHandle->resources;
    CheckResources();
    // The form as the cache holds it, edits included, when it is parsed.
    if (core->ContentExists(formHandle)) {
        Varn::DAL::Core::AutoContentRelease release(core);
        if (const auto content = core->GetContent(formHandle)) OpByOp(content->GetOperators());
        return ContentInfo(flags);
    }
    Parse(formHandle->GetData());
    return ContentInfo(flags);
}

bool BasicContentAnalyzer::PageHasWidgets(const PageHandle& page)
{
    // A missing page or an absent Annots entry simply means no widgets.
    if (!page.IsSet() || !page->annots) return false;
    for (const auto& item : page->annots->items)
        if (item.first.IsSet() && item.first->IsWidget()) return true;
    return false;
}

}  // namespace Corvane::Morx::PDF
