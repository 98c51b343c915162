// tavro-tool commands over a document's form fields, through the field
// objects of the document access layer: the list of fields, one field's
// look, filling in, resetting and restyling text fields (saved
// incrementally), and drawing one widget.
#include <png.h>

#include <cmath>
#include <set>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tools/AnnotDetail.h"
#include "tools/DalSession.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/FormField.h"
#include "varn/cos/Document.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/cos/sign/SignTypes.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/ChoiceField.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/Image.h"
#include "varn/dal/PushButton.h"
#include "varn/dal/SignatureField.h"
#include "varn/dal/Font.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/TextField.h"
#include "varn/dal/helpers/Resources.h"

namespace Tavro::Tool {
// The button form of fields-reset (tools/ActionCommands.cpp).
int ActFieldsResetButton(const std::string& file, const std::string& out, const std::string& button,
                         const std::optional<std::string>& password);
}  // namespace Tavro::Tool

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;
namespace Bast = Corvane::Bast;
using Tavro::Tool::DalSession;
using Tavro::Tool::AnnotLineText;
using Tavro::Tool::AnnotNumber;

struct FieldWidget {
    std::uint32_t page = 0;  // 1-based
    std::shared_ptr<DAL::FormField> object;
    std::wstring name;
};

// Every widget of the document's pages in page and Annots order, as the
// class of its field.
std::vector<FieldWidget> FieldWidgets(DAL::Document& doc, Bast::Errors& problems)
{
    std::vector<FieldWidget> out;
    const auto core = doc.GetCore();
    for (std::uint32_t n = 1; n <= doc.GetPageCount(); ++n) {
        const auto page = doc.GetPage(n);
        DAL::FormFieldPairs pairs;
        DAL::FormFieldProblems skipped;
        DAL::EnumTerminalFormFields(*page, pairs, &skipped);
        problems.insert(problems.end(), skipped.errors.begin(), skipped.errors.end());
        for (const auto& p : pairs) {
            try {
                const std::shared_ptr<DAL::FormField> object =
                    DAL::FormField::Create(core, page->GetHandle(), p.field, p.widget);
                out.push_back({n, object, object->GetName()});
            } catch (const Bast::Errors& e) {
                problems.insert(problems.end(), e.begin(), e.end());
            }
        }
    }
    return out;
}

std::vector<FieldWidget> FieldNamed(const std::vector<FieldWidget>& all, const std::wstring& name)
{
    std::vector<FieldWidget> out;
    for (const auto& w : all)
        if (w.name == name) out.push_back(w);
    return out;
}

const char* FieldKindName(DAL::FormField::Kind k)
{
    static constexpr const char* names[] = {"pushbutton", "radio", "checkbox", "text", "combo", "list", "signature"};
    return k >= 0 && k <= 6 ? names[k] : "?";
}

std::string FieldNumbers(const std::vector<double>& v)
{
    if (v.empty()) return "none";
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? " " : "") + AnnotNumber(v[i]);
    return out;
}

std::string FieldObjId(const Corvane::Varn::ADP::Memory::SwapablePtrBase& h)
{
    if (!h.IsIndirect()) return "direct";
    const auto id = h.GetObjID();
    return std::to_string(id.number) + " " + std::to_string(id.generation);
}

std::string FieldAPEntry(const ADP::Dictionary_Appearance::Appearances& entry)
{
    if (const auto f = entry.Get<ADP::Stream_XObject_Form>()) return "stream " + FieldObjId(f);
    if (const auto states = entry.Get<ADP::Dictionary_Appearance::StateForms>()) {
        std::string out = "states";
        for (const auto& [name, f] : states->entries) out += " " + name;
        return out;
    }
    return "none";
}

int FieldSave(DAL::Document& doc, const std::string& out)
{
    doc.SaveAs(Bast::U8ToU16(out), nullptr);
    Tavro::Tool::PrintSaveWarnings(doc.GetCore()->GetStore().GetSaveWarnings());
    Tavro::Tool::PrintProblems("warning", doc.GetCore()->GetFieldWarnings());
    return 0;
}

// ---------------------------------------------------------------- fields

std::string FieldsValue(const ADP::FieldEntry& f, const DAL::Text* text)
{
    if (!f.hasValue) return "-";
    // A password field's value is not shown.
    if (f.type == ADP::Dictionary_InteractiveForm_Field::TextField && (f.flags & ADP::kFieldFlagPassword) != 0)
        return "(password)";
    if (text && f.valueText) return AnnotLineText(text->GetText());
    if (f.valueName) return f.valueName->value;
    if (f.valueText) {
        const bool list = f.type == ADP::Dictionary_InteractiveForm_Field::Choice && (f.flags & 0x20000) == 0;
        return list ? "[" + AnnotLineText(f.valueText->text) + "]" : AnnotLineText(f.valueText->text);
    }
    if (f.valueList) {
        // A list box's selection: [A|B].
        std::string out = "[";
        bool first = true;
        for (const auto& t : f.valueList->items) {
            if (!first) out += "|";
            first = false;
            if (t) out += AnnotLineText(t->text);
        }
        return out + "]";
    }
    if (f.valueSignature) return "(signature)";
    return "-";
}

int FieldsCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 1) return Tavro::Tool::Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    const auto core = doc.GetCore();
    const auto catalog = core->GetCatalog();
    if (!catalog || !catalog->acroForm) return 0;
    Bast::Errors problems;
    // The field objects of the pages, by field, so that text values are
    // read as the text field reads them.
    Bast::Errors widgetProblems;
    std::map<const void*, std::shared_ptr<DAL::FormField>> objects;
    for (const auto& w : FieldWidgets(doc, widgetProblems))
        objects.emplace(w.object->GetFieldHandle().GetRep(), w.object);
    static constexpr const char* typeNames[] = {"-", "Btn", "Tx", "Ch", "Sig"};
    for (const ADP::FieldEntry& f : ADP::ListTerminalFields(catalog->acroForm, &problems)) {
        try {
            const auto it = objects.find(f.field.GetRep());
            const auto* text = it == objects.end() ? nullptr : dynamic_cast<const DAL::Text*>(it->second.get());
            std::cout << AnnotLineText(f.fullName) << " " << typeNames[f.type] << " " << FieldsValue(f, text) << "\n";
        } catch (const Bast::Errors& e) {
            Tavro::Tool::PrintErrors(e);
            problems.insert(problems.end(), e.begin(), e.end());
        }
    }
    std::cout.flush();
    if (!problems.empty()) {
        Tavro::Tool::PrintErrors(problems);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- field-info

std::string FieldOptionLines(const std::vector<DAL::ComboBox::Option>& options, const std::set<std::uint32_t>& chosen)
{
    std::string out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto& o = options[i];
        out += "option " + std::to_string(i) + (chosen.count(static_cast<std::uint32_t>(i)) ? " * " : " - ") +
               AnnotLineText(o.exportValue);
        if (o.pair) out += " (" + AnnotLineText(o.displayText) + ")";
        out += "\n";
    }
    return out;
}

// The lines of the field's own kind.
void FieldInfoKind(DAL::Document& doc, const DAL::FormField& f)
{
    if (const auto* b = dynamic_cast<const DAL::StateButton*>(&f)) {
        std::string names;
        for (const std::string& n : b->GetOwnStateNames()) names += " " + n;
        std::cout << "on-state" << names << "\n";
        std::cout << "checked " << (b->IsChecked() ? "yes" : "no") << "\n";
        std::cout << "export " << AnnotLineText(b->GetExportValue()) << "\n";
    } else if (const auto* c = dynamic_cast<const DAL::ComboBox*>(&f)) {
        const auto sel = c->GetSelection();
        std::set<std::uint32_t> chosen;
        if (sel.kind == 1) chosen.insert(static_cast<std::uint32_t>(sel.index));
        std::cout << FieldOptionLines(c->GetOptions(), chosen);
        if (sel.kind == 2) std::cout << "free-text " << AnnotLineText(sel.text) << "\n";
    } else if (const auto* l = dynamic_cast<const DAL::ListBox*>(&f)) {
        const auto sel = l->GetSelection();
        std::cout << FieldOptionLines(l->GetOptions(), std::set<std::uint32_t>(sel.begin(), sel.end()));
        std::cout << "top-index " << l->GetTopIndex() << "\n";
        std::cout << "rows " << l->GetVisibleRows() << "\n";
    } else if (const auto* p = dynamic_cast<const DAL::PushButton*>(&f)) {
        static constexpr const char* modes[] = {"caption-n ", "caption-r ", "caption-d "};
        for (int m = 0; m < 3; ++m) std::cout << modes[m] << AnnotLineText(p->GetCaption(m)) << "\n";
    } else if (const auto* sig = dynamic_cast<const DAL::Signature*>(&f)) {
        if (!sig->HasValue()) {
            std::cout << "verify unsigned\n";
            return;
        }
        try {
            std::cout << "verify " << Tavro::Tool::SignatureVerdictLine(sig->GetStatus(nullptr)) << "\n";
        } catch (const Bast::Errors& e) {
            std::cout << "verify error, " << Bast::U16ToU8(e.ToString(true)) << "\n";
        }
    }
    (void)doc;
}

int FieldInfoCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() != 2) return Tavro::Tool::Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    const auto widgets = FieldNamed(FieldWidgets(doc, problems), Bast::U8ToU16(args[1]));
    if (widgets.empty()) {
        if (!problems.empty()) Tavro::Tool::PrintErrors(problems);
        std::cerr << "tavro-tool: no field named " << args[1] << "\n";
        return 1;
    }
    static constexpr const char* styles[] = {"solid", "dashed", "beveled", "inset", "underline"};
    for (const auto& w : widgets) {
        const DAL::FormField& f = *w.object;
        const auto field = f.GetFieldHandle();
        const auto widget = f.GetWidgetHandle();
        const auto r = f.GetRect();
        std::cout << "name " << AnnotLineText(w.name) << "\n";
        std::cout << "kind " << f.GetKind() << " " << FieldKindName(f.GetKind()) << "\n";
        std::cout << "page " << w.page << "\n";
        std::cout << "widget " << FieldObjId(widget) << "\n";
        std::cout << "flags " << DAL::FormField::GetInheritedFlags(field) << "\n";
        std::cout << "rect " << AnnotNumber(r[0]) << " " << AnnotNumber(r[1]) << " " << AnnotNumber(r[2]) << " "
                  << AnnotNumber(r[3]) << "\n";
        std::cout << "rotation " << f.GetRotation() << "\n";
        std::cout << "da-font " << f.GetDAFontName() << "\n";
        std::cout << "da-size " << AnnotNumber(f.GetDAFontSize()) << "\n";
        std::cout << "da-color " << FieldNumbers(f.GetDAColor()) << "\n";
        const std::int32_t style = f.GetBorderStyle();
        std::cout << "border-style " << (style >= 0 && style <= 4 ? styles[style] : "?") << "\n";
        std::cout << "border-width " << AnnotNumber(f.GetBorderWidth()) << "\n";
        std::cout << "border-color " << FieldNumbers(f.GetBorderColorRaw()) << "\n";
        std::cout << "bg-color " << FieldNumbers(f.GetBGColorRaw()) << "\n";
        const auto ap = widget->appearance;
        std::cout << "ap-n " << (ap ? FieldAPEntry(ap->normal) : "none") << "\n";
        std::cout << "ap-r " << (ap ? FieldAPEntry(ap->rollover) : "none") << "\n";
        std::cout << "ap-d " << (ap ? FieldAPEntry(ap->down) : "none") << "\n";
        std::cout << "as " << (widget->appearanceState.empty() ? "-" : widget->appearanceState) << "\n";
        // Scripts are never run: the triggers are only listed.
        std::string scripts;
        const auto addIf = [&](bool present, const char* key) {
            if (present) scripts += std::string(scripts.empty() ? "" : " ") + key;
        };
        for (const auto& node : {field, widget}) {
            const auto aa = node->additionalActions;
            if (!aa) continue;
            addIf(static_cast<bool>(aa->keystroke), "K");
            addIf(static_cast<bool>(aa->format), "F");
            addIf(static_cast<bool>(aa->validate), "V");
            addIf(static_cast<bool>(aa->close), "C");
            break;
        }
        std::cout << "scripts " << (scripts.empty() ? "none" : scripts) << "\n";
        const auto form = doc.GetCore()->GetCatalog()->acroForm;
        std::cout << "need-appearances " << (form && form->needAppearances ? "yes" : "no") << "\n";
        if (const auto* text = dynamic_cast<const DAL::Text*>(&f)) {
            const bool secret = text->GetFlag(DAL::FormField::Password);
            std::cout << "value " << (secret ? "(password)" : AnnotLineText(text->GetText())) << "\n";
            std::cout << "max-len " << text->GetMaxLen() << "\n";
        }
        FieldInfoKind(doc, f);
    }
    if (!problems.empty()) Tavro::Tool::PrintErrors(problems);
    return 0;
}

// ---------------------------------------------------------------- field-set, fields-reset

// The field objects of a name (one per widget); a name of no field is
// reported.
bool FieldObjects(const std::vector<FieldWidget>& all, const std::string& name,
                  std::vector<std::shared_ptr<DAL::FormField>>& out)
{
    const auto widgets = FieldNamed(all, Bast::U8ToU16(name));
    if (widgets.empty()) {
        std::cerr << "tavro-tool: no field named " << name << "\n";
        return false;
    }
    for (const auto& w : widgets) out.push_back(w.object);
    return true;
}

std::vector<std::wstring> FieldSplit(const std::wstring& text, wchar_t sep)
{
    std::vector<std::wstring> out(1);
    for (const wchar_t c : text) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::int32_t FieldOptionIndex(const std::vector<DAL::ComboBox::Option>& options, const std::wstring& value)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].exportValue == value) return static_cast<std::int32_t>(i);
    return -1;
}

// Sets one field's value as its kind takes it; false (reported) for a value
// the field cannot take.
bool FieldSetValue(const std::vector<std::shared_ptr<DAL::FormField>>& objects, const std::string& name,
                   const std::string& valueBytes)
{
    const std::wstring value = Bast::U8ToU16(valueBytes);
    const auto& first = objects.front();
    const auto refuse = [&](const std::string& why) {
        std::cerr << "tavro-tool: " << name << ": " << why << "\n";
        return false;
    };
    if (auto text = std::dynamic_pointer_cast<DAL::Text>(first)) {
        // Through one widget: the field's others show the value too.
        text->SetText(value);
        return true;
    }
    if (auto box = std::dynamic_pointer_cast<DAL::CheckBox>(first)) {
        if (valueBytes != "on" && valueBytes != "off") return refuse("a check box takes on or off");
        box->SetChecked(valueBytes == "on");
        return true;
    }
    if (std::dynamic_pointer_cast<DAL::RadioButton>(first)) {
        for (const auto& o : objects) {
            auto radio = std::static_pointer_cast<DAL::RadioButton>(o);
            if (value == L"Off") {
                if (radio->IsChecked()) radio->SetChecked(false);
            } else if (radio->GetExportValue() == value) {
                radio->SetChecked(true);
                return true;
            }
        }
        if (value == L"Off") return true;
        return refuse("no button exports " + valueBytes);
    }
    if (auto combo = std::dynamic_pointer_cast<DAL::ComboBox>(first)) {
        DAL::ComboBox::Selection sel;
        const std::int32_t i = FieldOptionIndex(combo->GetOptions(), value);
        if (i >= 0) sel = {1, i, {}};
        else if (combo->GetFlag(DAL::FormField::Edit)) sel = {2, -1, value};
        else return refuse("no option exports " + valueBytes);
        combo->SetSelection(sel);
        return true;
    }
    if (auto list = std::dynamic_pointer_cast<DAL::ListBox>(first)) {
        DAL::ListBox::Selection sel;
        const auto options = list->GetOptions();
        if (!value.empty())
            for (const std::wstring& v : FieldSplit(value, L'|')) {
                const std::int32_t i = FieldOptionIndex(options, v);
                if (i < 0) return refuse("no option exports " + Bast::U16ToU8(v));
                sel.push_back(static_cast<std::uint32_t>(i));
            }
        list->SetSelection(sel);
        return true;
    }
    if (auto button = std::dynamic_pointer_cast<DAL::PushButton>(first)) {
        button->SetCaption(0, value);
        return true;
    }
    return refuse("a signature field is signed with field-sign");
}

int FieldSetCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 4 || args.size() % 2 != 0) return Tavro::Tool::Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    const auto all = FieldWidgets(doc, problems);
    for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
        std::vector<std::shared_ptr<DAL::FormField>> objects;
        if (!FieldObjects(all, args[i], objects)) return 1;
        if (!FieldSetValue(objects, args[i], args[i + 1])) return 1;
    }
    return FieldSave(doc, args[1]);
}

int FieldsResetCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 2) return Tavro::Tool::Usage();
    if (args.size() == 4 && args[2] == "--button")
        return Tavro::Tool::ActFieldsResetButton(args[0], args[1], args[3], password);
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    const auto all = FieldWidgets(doc, problems);
    std::vector<std::shared_ptr<DAL::FormField>> objects;
    if (args.size() == 2) {
        for (const auto& w : all) objects.push_back(w.object);
    } else {
        for (std::size_t i = 2; i < args.size(); ++i)
            if (!FieldObjects(all, args[i], objects)) return 1;
    }
    // A field's first widget resets it (and shows the default on all of
    // them); a signature keeps its value unless named.
    std::set<const void*> done;
    for (const auto& o : objects) {
        if (!done.insert(o->GetFieldHandle().GetRep()).second) continue;
        if (args.size() == 2 && o->GetKind() == DAL::FormField::SignatureKind) continue;
        o->Reset(true);
    }
    return FieldSave(doc, args[1]);
}

// ---------------------------------------------------------------- field-sign

// A PNG file as 8-bit RGB rows; false with a reason for a file that is no
// usable PNG or is too large.
bool FieldReadPng(const std::string& path, std::uint32_t& width, std::uint32_t& height,
                  std::vector<std::uint8_t>& pixels, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    constexpr std::uint64_t kMaxPixels = 1u << 26;
    if (image.width == 0 || image.height == 0 || std::uint64_t(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        error = "the picture is too large";
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    width = image.width;
    height = image.height;
    return true;
}

int FieldSignCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::vector<std::string> rest;
    std::string p12, p12Password, picturePath;
    bool havePassword = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--p12" && hasValue) p12 = args[++i];
        else if (args[i] == "--p12-password" && hasValue) p12Password = args[++i], havePassword = true;
        else if (args[i] == "--picture" && hasValue) picturePath = args[++i];
        else rest.push_back(args[i]);
    }
    if (rest.size() != 3 || p12.empty() || !havePassword) return Tavro::Tool::Usage();
    DalSession session(rest[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    const auto all = FieldWidgets(doc, problems);
    std::vector<std::shared_ptr<DAL::FormField>> objects;
    if (!FieldObjects(all, rest[2], objects)) return 1;
    auto sig = std::dynamic_pointer_cast<DAL::Signature>(objects.front());
    if (!sig) {
        std::cerr << "tavro-tool: " << rest[2] << " is a " << FieldKindName(objects.front()->GetKind())
                  << " field, not a signature field\n";
        return 1;
    }
    if (sig->HasValue()) {
        std::cerr << "tavro-tool: " << rest[2] << " is signed already\n";
        return 1;
    }
    std::shared_ptr<DAL::Image> picture;
    if (!picturePath.empty()) {
        std::uint32_t w = 0, h = 0;
        std::vector<std::uint8_t> pixels;
        std::string error;
        if (!FieldReadPng(picturePath, w, h, pixels, error)) {
            std::cerr << "tavro-tool: " << picturePath << ": " << error << "\n";
            return 1;
        }
        picture = doc.AddImage(w, w * 3, h, 3, 8, pixels);
    }
    Corvane::Varn::COS::SignParams params;
    params.file.path = Bast::U8ToU16(p12);
    params.file.password = Bast::U8ToU16(p12Password);
    if (!Tavro::Tool::CheckSigningFile(params.file, p12)) return 1;
    sig->Sign(picture, params);
    return FieldSave(doc, rest[1]);
}

// ---------------------------------------------------------------- field-look

bool FieldReals(const std::vector<std::string>& args, std::size_t& i, std::size_t n, std::vector<double>& out)
{
    out.clear();
    for (std::size_t k = 0; k < n; ++k) {
        double v = 0;
        if (i + 1 >= args.size() || !Tavro::Tool::ParseReal(args[i + 1], v)) return false;
        out.push_back(v);
        ++i;
    }
    return true;
}

int FieldLookCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 5) return Tavro::Tool::Usage();
    DalSession session(args[0], password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    const auto all = FieldWidgets(doc, problems);
    std::vector<std::shared_ptr<DAL::FormField>> texts;
    if (!FieldObjects(all, args[2], texts)) return 1;
    const auto core = doc.GetCore();
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::vector<double> v;
        if (a == "--font" && i + 1 < args.size()) {
            const std::string name = args[++i];
            DAL::StdFontRecord row = DAL::GetStdFontRecordByResName(name);
            for (int id = 0; id < 14 && row.baseFont.empty(); ++id)
                if (DAL::GetStdFontRecord(id).baseFont == name) row = DAL::GetStdFontRecord(id);
            if (row.baseFont.empty()) {
                std::cerr << "tavro-tool: " << name << " is no standard font\n";
                return 2;
            }
            for (const auto& t : texts) t->SetFont(std::make_shared<DAL::Font>(core, row.id));
        } else if (a == "--font-size" && FieldReals(args, i, 1, v)) {
            for (const auto& t : texts) t->SetFontSize(v[0]);
        } else if (a == "--font-color" && FieldReals(args, i, 3, v)) {
            for (const auto& t : texts) t->SetFontColor({v[0], v[1], v[2]});
        } else if (a == "--border-color" && FieldReals(args, i, 3, v)) {
            for (const auto& t : texts) t->SetBorderColor({v[0], v[1], v[2], false});
        } else if (a == "--bg-color" && FieldReals(args, i, 3, v)) {
            for (const auto& t : texts) t->SetBGColor({v[0], v[1], v[2], false});
        } else if (a == "--border-width" && FieldReals(args, i, 1, v)) {
            for (const auto& t : texts) t->SetBorderWidth(v[0]);
        } else if (a == "--border-style" && i + 1 < args.size()) {
            static const std::map<std::string, std::int32_t> styles = {
                {"solid", 0}, {"dashed", 1}, {"beveled", 2}, {"inset", 3}, {"underline", 4},
                {"S", 0},     {"D", 1},      {"B", 2},       {"I", 3},     {"U", 4}};
            const auto it = styles.find(args[++i]);
            if (it == styles.end()) return Tavro::Tool::Usage();
            for (const auto& t : texts) t->SetBorderStyle(it->second);
        } else if (a == "--rect" && FieldReals(args, i, 4, v)) {
            for (const auto& t : texts) t->SetRect({v[0], v[1], v[2], v[3]});
        } else {
            return Tavro::Tool::Usage();
        }
    }
    return FieldSave(doc, args[1]);
}

// ---------------------------------------------------------------- field-render

int FieldRenderCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    std::string file, name, out;
    std::int32_t mode = 0;
    double dpi = 72;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-o" && hasValue) {
            out = args[++i];
        } else if (a == "--mode" && hasValue) {
            const std::string m = args[++i];
            if (m == "n") mode = 0;
            else if (m == "r") mode = 1;
            else if (m == "d") mode = 2;
            else return Tavro::Tool::Usage();
        } else if (a == "--dpi" && hasValue) {
            if (!Tavro::Tool::ParseReal(args[++i], dpi) || dpi < 1 || dpi > 2400) return Tavro::Tool::Usage();
        } else if (file.empty()) {
            file = a;
        } else if (name.empty()) {
            name = a;
        } else {
            return Tavro::Tool::Usage();
        }
    }
    if (file.empty() || name.empty() || out.empty()) return Tavro::Tool::Usage();
    DalSession session(file, password);
    DAL::Document& doc = session.Doc();
    auto lock = doc.Lock();
    Bast::Errors problems;
    const auto widgets = FieldNamed(FieldWidgets(doc, problems), Bast::U8ToU16(name));
    if (widgets.empty()) {
        std::cerr << "tavro-tool: no field named " << name << "\n";
        return 1;
    }
    DAL::FormField& f = *widgets.front().object;
    const auto r = f.GetRect();
    const double scale = dpi / 72;
    const double wd = std::ceil((r[2] - r[0]) * scale), hd = std::ceil((r[3] - r[1]) * scale);
    if (!(wd >= 1) || !(hd >= 1) || wd * hd > 1e8) {
        std::cerr << "tavro-tool: the widget has no drawable size\n";
        return 1;
    }
    const auto w = static_cast<std::uint32_t>(wd), h = static_cast<std::uint32_t>(hd);
    std::vector<unsigned char> pixels(std::size_t(w) * h * 3, 255);
    // The raster covers whole pixels from the Rect's lower-left corner.
    const std::array<double, 4> target{r[0], r[1], r[0] + w / scale, r[1] + h / scale};
    // A negative stride: rows top down, as the PNG holds them.
    f.Render(mode, pixels.data(), w, h, 3, {}, false, -std::int32_t(w * 3), target, 0);
    std::string error;
    if (!Tavro::Tool::WritePng(out, w, h, 3, pixels.data(), error)) {
        std::cerr << "tavro-tool: " << out << ": " << error << "\n";
        return 1;
    }
    return 0;
}

Tavro::Tool::CommandRegistration fieldsReg("fields", &FieldsCommand,
                                           "  fields FILE          one line per terminal field: FULLNAME TYPE VALUE\n");
Tavro::Tool::CommandRegistration fieldInfoReg(
    "field-info", &FieldInfoCommand,
    "  field-info FILE NAME one block per widget of the field: kind, flags, rect, rotation,\n"
    "                       DA font, size and colour, border, colours, AP entries, scripts\n");
Tavro::Tool::CommandRegistration fieldSetReg(
    "field-set", &FieldSetCommand,
    "  field-set FILE OUT NAME VALUE [NAME VALUE]...\n"
    "                       fills in fields and saves incrementally into OUT: text; check box\n"
    "                       on|off; radio the export value to select (or Off); combo box an\n"
    "                       export value (free text with Edit); list box A|B|C; push button\n"
    "                       its caption\n");
Tavro::Tool::CommandRegistration fieldsResetReg(
    "fields-reset", &FieldsResetCommand,
    "  fields-reset FILE OUT [NAME...] | FILE OUT --button NAME\n"
    "                       resets the named (or every unsigned) field to its default;\n"
    "                       --button runs the reset-form action of button NAME\n");
Tavro::Tool::CommandRegistration fieldSignReg(
    "field-sign", &FieldSignCommand,
    "  field-sign FILE OUT NAME --p12 FILE --p12-password PW [--picture PNG]\n"
    "                       signs the empty signature field NAME and saves into OUT\n");
Tavro::Tool::CommandRegistration fieldLookReg(
    "field-look", &FieldLookCommand,
    "  field-look FILE OUT NAME (--font STD | --font-size N | --font-color R G B |\n"
    "                       --border-color R G B | --bg-color R G B | --border-style S |\n"
    "                       --border-width W | --rect X0 Y0 X1 Y1)...\n");
Tavro::Tool::CommandRegistration fieldRenderReg(
    "field-render", &FieldRenderCommand,
    "  field-render FILE NAME -o OUT.png [--mode n|r|d] [--dpi N]\n"
    "                       draws one widget of the field (the first)\n");

}  // namespace

namespace Tavro::Tool {

std::string SignatureVerdictLine(const Corvane::Varn::COS::SignatureStatus& status)
{
    const Corvane::Varn::COS::SignatureVerdict verdict = Corvane::Varn::COS::JudgeSignature(status);
    // The signer is the verified certificate's, never the document's claim.
    const std::wstring signer = status.signers.empty() ? L"-" : status.signers.front().commonName;
    return std::string(verdict.Word()) + "; digest " + (verdict.digestMatches ? "matches" : "differs") +
           "; certificate " + verdict.ChainText() + "; " +
           (verdict.changedAfterSigning ? "changed after signing" : "covers the whole file") +
           "; signer: " + Bast::U16ToU8(signer);
}

bool CheckSigningFile(const Corvane::Varn::COS::CertFileInfo& file, const std::string& path)
{
    namespace COS = Corvane::Varn::COS;
    try {
        COS::OpenSSLCheckCert(file);
        return true;
    } catch (const Bast::Errors& e) {
        if (COS::IsWrongPkcs12Password(e)) {
            std::cerr << "tavro-tool: the password of " << path << " is not correct\n";
        } else if (Corvane::Varn::CheckErrorCode(e, Corvane::Varn::ERR_FILE_OPEN)) {
            std::cerr << "tavro-tool: cannot open " << path << "\n";
        } else if (Corvane::Varn::CheckErrorCode(e, Corvane::Varn::ERR_WRONG_FORMAT)) {
            std::cerr << "tavro-tool: " << path << " holds no private key with its certificate\n";
        } else {
            std::cerr << "tavro-tool: " << path << " is not a PKCS#12 file that can be read\n";
        }
        return false;
    }
}

}  // namespace Tavro::Tool
