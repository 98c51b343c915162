// A PDF's pages converted into a document: exact-layout or flowing RTF, an
// ODF text package or plain text, chosen by the output's extension.

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "morx/Options.h"
#include "morx/TextConversion.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/OutputFiles.h"
#include "tools/ConversionSession.h"
#include "tools/Tool.h"

namespace {

namespace Morx = Corvane::Morx;

// NAME=VALUE for the options the document writers and the layout read, by
// the options' field names; FlowingRtf selects flowing RTF.
bool SetConvertOption(const std::string& assignment, Morx::Options& o, bool& flowing)
{
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = assignment.substr(0, eq);
    double v = 0;
    if (!Tavro::Tool::ParseReal(assignment.substr(eq + 1), v) || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
    const bool b = v != 0;
    const int i = int(v);
    const std::map<std::string, std::function<void()>> setters = {
        {"FlowingRtf", [&] { flowing = b; }},
        {"ConvertHyperlinks", [&] { o.ConvertHyperlinks = b; }},
        {"WriteBold", [&] { o.WriteBold = b; }},
        {"WriteStrikeout", [&] { o.WriteStrikeout = b; }},
        {"WritePlainTabStops", [&] { o.WritePlainTabStops = b; }},
        {"ReorderRightToLeft", [&] { o.ReorderRightToLeft = b; }},
        {"UseLandscapeForWidePages", [&] { o.UseLandscapeForWidePages = b; }},
        {"FontSizeRoundingBias", [&] { o.FontSizeRoundingBias = v; }},
        {"MaxCharScale", [&] { o.MaxCharScale = std::uint8_t(std::clamp(i, 100, 255)); }},
        {"MarginsMode", [&] { o.MarginsMode = i; }},
        {"MarginLeft", [&] { o.MarginLeft = v; }},
        {"MarginRight", [&] { o.MarginRight = v; }},
        {"MarginTop", [&] { o.MarginTop = v; }},
        {"MarginBottom", [&] { o.MarginBottom = v; }},
        {"WriteHeader", [&] { o.WriteHeader = b; }},
        {"WriteFooter", [&] { o.WriteFooter = b; }},
        {"HeaderSize", [&] { o.SetHeaderSize(v); }},
        {"FooterSize", [&] { o.SetFooterSize(v); }},
        {"DecimalComma", [&] { o.DecimalComma = b; }},
        {"AutoRotationPercent", [&] { o.AutoRotationPercent = v; }},
        {"DetectRuledTables", [&] { o.DetectRuledTables = b; }},
    };
    const auto found = setters.find(name);
    if (found == setters.end()) return false;
    found->second();
    return true;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// convert FILE OUT.rtf|OUT.odt|OUT.txt [--pages A-B] [--options NAME=VALUE ...] [--replace]
int ConvertCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.size() < 2 || args[0].empty() || args[0][0] == '-' || args[1].empty()) return Tavro::Tool::Usage();
    const std::string out = args[1];
    std::string range;
    bool replace = false, flowing = false;
    Morx::Options options;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) range = args[++i];
        else if (args[i] == "--replace") replace = true;
        else if (args[i] == "--options" && i + 1 < args.size()) {
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                if (!SetConvertOption(args[++i], options, flowing)) {
                    std::cerr << "unknown option or value: " << args[i] << "\n";
                    return 2;
                }
            }
        } else return Tavro::Tool::Usage();
    }
    const bool rtf = EndsWith(out, ".rtf"), odt = EndsWith(out, ".odt"), txt = EndsWith(out, ".txt");
    if (!rtf && !odt && !txt) {
        std::cerr << "the output must end in .rtf, .odt or .txt\n";
        return 2;
    }
    const std::wstring outPath = Corvane::Bast::U8ToU16(out);
    try {
        Tavro::Tool::ConversionPdf pdf(args[0], password, options);
        Morx::PDF::Document& doc = pdf.Doc();
        const std::uint32_t count = doc.GetPageCount();
        std::uint32_t first = 1, last = count;
        if (!range.empty() && !Tavro::Tool::ParsePageRange(range, count, first, last)) return Tavro::Tool::Usage();
        std::vector<Morx::PageSelection> list;
        for (std::uint32_t n = first; n <= last && count > 0; ++n) {
            const auto page = doc.GetPage(n);
            list.push_back({page, {page->GetUnrotatedPageRect()}});
        }
        if (txt) {
            std::wstring text;
            Morx::PDF2Text(list, doc.GetOptions(), text, nullptr);
            const std::string bytes = Corvane::Bast::U16ToU8(text);
            Morx::File file(outPath, false, true, replace);
            file.Write(bytes.data(), bytes.size());
            file.Close();
        } else {
            Morx::DocumentInformation info;
            doc.GetDocumentInformation(info);
            std::string unused;
            std::vector<std::wstring> tempFiles;
            std::vector<Morx::ConversionWarning> warnings;
            const Morx::DocumentOutputKind kind = odt       ? Morx::DocumentOutputKind::odfText
                                                  : flowing ? Morx::DocumentOutputKind::flowingRtf
                                                            : Morx::DocumentOutputKind::exactRtf;
            Morx::PDF2Document(info, list, doc.GetOptions(), outPath, unused, tempFiles, nullptr, kind, replace,
                               &warnings);
            for (const Morx::ConversionWarning& w : warnings)
                std::cerr << "warning: page " << w.page << ": " << Corvane::Bast::U16ToU8(w.text) << "\n";
        }
        std::cout << "written " << out << " " << Corvane::Bast::GetFileSize(outPath) << "\n";
    } catch (const Corvane::Bast::Errors& e) {
        Tavro::Tool::PrintErrors(e);
        return 1;
    }
    return 0;
}

Tavro::Tool::CommandRegistration convertReg(
    "convert", &ConvertCommand,
    "  convert FILE OUT.rtf|OUT.odt|OUT.txt [--pages A-B] [--options NAME=VALUE ...] [--replace]\n"
    "                               the pages as exact-layout RTF (FlowingRtf=1: flowing), an ODF text\n"
    "                               package or plain text: 'written OUT BYTES', warnings as 'warning: page\n"
    "                               N: TEXT' on standard error; an existing OUT is replaced only with\n"
    "                               --replace and only after success\n");

}  // namespace
