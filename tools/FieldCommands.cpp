// tavro-tool commands over a document's form fields, through the field
// objects of the document access layer: the list of fields, one field's
// look, filling in, resetting and restyling text fields (saved
// incrementally), and drawing one widget.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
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
#include "varn/dal/Core.h"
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

// The base's members for a field whose class is not there yet.
class FieldView final : public DAL::FormField {
public:
    FieldView(Kind kind, std::shared_ptr<DAL::Core> core, PageHandle page, DAL::FieldHandle field,
              DAL::FieldHandle widget)
        : FormField(kind, std::move(core), std::move(page), std::move(field), std::move(widget))
    {
    }
    bool HasValue() const override { return false; }
    void Reset(bool) override {}
};

struct FieldWidget {
    std::uint32_t page = 0;  // 1-based
    std::shared_ptr<DAL::FormField> object;
    std::wstring name;
};

// Every widget of the document's pages in page and Annots order, as the
// class of its field when there is one, else as a view of the base.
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
                std::shared_ptr<DAL::FormField> object;
                const DAL::FormField::Kind kind = DAL::FormField::GetType(p.field);
                if (kind == DAL::FormField::TextKind)
                    object = DAL::FormField::Create(core, page->GetHandle(), p.field, p.widget);
                else
                    object = std::make_shared<FieldView>(kind, core, page->GetHandle(), p.field, p.widget);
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
    for (const auto& w : doc.GetCore()->GetFieldWarnings())
        std::cerr << "warning: " << Bast::U16ToU8(w.ToString(true)) << "\n";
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
    if (f.valueText) return AnnotLineText(f.valueText->text);
    if (f.valueList) {
        std::string out;
        bool first = true;
        for (const auto& t : f.valueList->items) {
            if (!first) out += ";";
            first = false;
            if (t) out += AnnotLineText(t->text);
        }
        return out;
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
    }
    if (!problems.empty()) Tavro::Tool::PrintErrors(problems);
    return 0;
}

// ---------------------------------------------------------------- field-set, fields-reset

// The text-field objects of each name; a name of no field or of another
// kind is reported.
bool FieldTexts(const std::vector<FieldWidget>& all, const std::string& name,
                std::vector<std::shared_ptr<DAL::Text>>& out)
{
    const auto widgets = FieldNamed(all, Bast::U8ToU16(name));
    if (widgets.empty()) {
        std::cerr << "tavro-tool: no field named " << name << "\n";
        return false;
    }
    for (const auto& w : widgets) {
        auto text = std::dynamic_pointer_cast<DAL::Text>(w.object);
        if (!text) {
            std::cerr << "tavro-tool: " << name << " is a " << FieldKindName(w.object->GetKind())
                      << " field, not a text field\n";
            return false;
        }
        out.push_back(text);
    }
    return true;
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
        std::vector<std::shared_ptr<DAL::Text>> texts;
        if (!FieldTexts(all, args[i], texts)) return 1;
        // Through one widget: the field's others show the value too.
        texts.front()->SetText(Bast::U8ToU16(args[i + 1]));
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
    std::vector<std::shared_ptr<DAL::Text>> texts;
    if (args.size() == 2) {
        for (const auto& w : all)
            if (auto t = std::dynamic_pointer_cast<DAL::Text>(w.object)) texts.push_back(t);
    } else {
        for (std::size_t i = 2; i < args.size(); ++i)
            if (!FieldTexts(all, args[i], texts)) return 1;
    }
    // A field's first widget resets it; its others then have nothing left.
    for (const auto& t : texts) t->Reset(true);
    return FieldSave(doc, args[1]);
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
    std::vector<std::shared_ptr<DAL::Text>> texts;
    if (!FieldTexts(all, args[2], texts)) return 1;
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
    f.Render(mode, pixels.data(), w, h, 3, {}, false, std::int32_t(w * 3), target, 0);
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
    "                       fills in text fields and saves incrementally into OUT\n");
Tavro::Tool::CommandRegistration fieldsResetReg(
    "fields-reset", &FieldsResetCommand,
    "  fields-reset FILE OUT [NAME...] | FILE OUT --button NAME\n"
    "                       resets the named (or every) text field to its default;\n"
    "                       --button runs the reset-form action of button NAME\n");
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
