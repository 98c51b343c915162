// The conversion drivers over a page they have never seen: the input's first
// byte picks the driver (plain text, exact or flowing RTF, ODF text, a
// word-processing package, a workbook or delimited text) and a few layout
// switches, the rest is the content stream of a one-page document whose
// resources hold a simple font, a form, an image and an optional-content
// group. The page goes through the driver's whole pipeline (drawing, the
// layout passes, the writer) into a file of the fuzz program's private
// folder; every failure of the conversion as a whole is allowed, a crash, a
// hang or a leak is not.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "fuzz/PageFile.h"
#include "morx/FontEnum.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/TextConversion.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/Spreadsheet.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

namespace Morx = Corvane::Morx;

std::string Stream(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string PageFile(const std::string& content)
{
    return Tavro::Fuzz::AssembleFile({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [8 0 R] /D << /OFF [8 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /Fm 6 0 R /Im 7 0 R >> /Properties << /L 8 0 R >> /ExtGState << /G0 << /ca 0.3 >> >> >> >>",
        Stream("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 90 /Widths [250 0 0 0 0 0 0 0 "
        "0 0 0 0 0 0 0 0 278 556 556 556 556 556 556 556 556 556 556 0 0 0 0 0 0 0 600 700 800] >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> /XObject << "
               "/Im 7 0 R >> >>",
               "BT /F1 9 Tf 10 10 Td (AB 12) Tj ET q 20 0 0 20 50 50 cm /Im Do Q"),
        Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
               std::string(192, '\x80')),
        "<< /Type /OCG /Name (Layer) >>",
    });
}

// The private folder the outputs go to.
std::wstring outputFolder;

void Start()
{
    const std::wstring folder = Corvane::Bast::StrToWStr(Tavro::Fuzz::StartLibraries());
    outputFolder = folder;
    if (!Morx::Initialize({folder}, folder, nullptr).empty()) {
        std::fprintf(stderr, "cannot start the conversion library\n");
        std::abort();
    }
    std::atexit([] { Morx::UnInitialize(); });
    // The installed-font catalogue loads in the background: it is waited
    // for here, so that its allocations fall in no input's run.
    try {
        std::lock_guard<std::mutex> guard(Morx::FontEnum_Lock());
        Morx::FontEnum_Catalogue();
    } catch (const Corvane::Bast::Errors&) {
    }
}

}  // namespace

int ConvertOne(const std::uint8_t* data, std::size_t size);

// Loading fontconfig's configuration leaves a few blocks of its own that
// nothing frees (once per process); the leak check reports every leak once
// an input has allocated more than it freed (a writer's cache filling up).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Start();
    // Every driver once over a page of text: the font catalogue and the
    // writers' caches they fill on first use are in place before the first
    // input, so they count as no leak of it.
    for (unsigned kind = 0; kind < 8; ++kind) {
        const std::string input = std::string(1, char(kind)) + "BT /F1 10 Tf 20 20 Td (Warm 12) Tj ET";
        ConvertOne(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return ConvertOne(data, size); }

int ConvertOne(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const unsigned switches = data[0];
    std::string bytes = PageFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Morx::Options options;
    options.AutoRotationPercent = 0;
    options.ConvertInvisibleText = (switches & 0x10) != 0;
    options.ConvertRotatedText = (switches & 0x20) != 0;
    const bool tableLayout = (switches & 0x40) != 0;
    const std::wstring& folder = outputFolder;
    try {
        auto pdf = std::make_shared<Corvane::Varn::DAL::Document>(
            std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::PDF::Document doc(options, pdf, nullptr);
        const auto page = doc.GetPage(1);
        const std::vector<Morx::PageSelection> list{{page, {page->GetUnrotatedPageRect()}}};
        Morx::DocumentInformation info;
        std::string text;
        switch (switches % 8) {
        case 0: {
            std::wstring out;
            Morx::PDF2Text(list, doc.GetOptions(), out, nullptr);
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            const Morx::DocumentOutputKind kind = switches % 8 == 1   ? Morx::DocumentOutputKind::exactRtf
                                                  : switches % 8 == 2 ? Morx::DocumentOutputKind::flowingRtf
                                                  : switches % 8 == 3 ? Morx::DocumentOutputKind::odfText
                                                                      : Morx::DocumentOutputKind::wordprocessingML;
            const std::wstring name = kind == Morx::DocumentOutputKind::odfText            ? L"/out.odt"
                                      : kind == Morx::DocumentOutputKind::wordprocessingML ? L"/out.docx"
                                                                                           : L"/out.rtf";
            std::vector<std::wstring> tempFiles;
            Morx::PDF2Document(info, list, doc.GetOptions(), folder + name, text, tempFiles, nullptr, kind, true);
            break;
        }
        default: {
            Morx::SheetRowList rows;
            const Morx::SpreadsheetOutputKind kind = switches % 8 == 5   ? Morx::SpreadsheetOutputKind::XLSXPackage
                                                     : switches % 8 == 6 ? Morx::SpreadsheetOutputKind::DelimitedText
                                                                         : Morx::SpreadsheetOutputKind::RowList;
            const std::wstring path = kind == Morx::SpreadsheetOutputKind::XLSXPackage ? folder + L"/out.xlsx"
                                                                                      : std::wstring();
            Morx::PDF2Spreadsheet(info, list, doc.GetOptions(), tableLayout, path, text, rows, nullptr, kind, true);
            break;
        }
        }
    } catch (const Corvane::Bast::Errors&) {
    }
    return 0;
}
