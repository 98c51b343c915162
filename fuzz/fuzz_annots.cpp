// The annotation model over annotations it has never seen: the input holds
// up to 16 annotation dictionaries, separated by lines "%%", written as
// objects 4 and up of a one-page document whose Annots lists them all (so
// they may name each other by Popup, Parent and IRT as "4 0 R" and on).
// Each is wrapped by its class, read, its states looked up and drawn into
// a small raster; a text markup is recoloured; then the first is deleted
// with what hangs on it. Everything must end without a crash, a hang or a
// leak; errors are allowed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/PageFile.h"
#include "varn/dal/AnnotDrawing.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Document.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/TextMarkup.h"
#include "varn/dal/WatermarkAnnotation.h"
#include "varn/io/Buffers.h"

namespace {

namespace DAL = Corvane::Varn::DAL;

constexpr std::size_t kMaxAnnots = 16;

std::string AnnotsFile(const std::string& input)
{
    std::vector<std::string> annots;
    std::size_t at = 0;
    while (annots.size() < kMaxAnnots) {
        const std::size_t end = input.find("\n%%\n", at);
        annots.push_back(input.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 4;
    }
    std::string list = "[";
    for (std::size_t i = 0; i < annots.size(); ++i) list += std::to_string(4 + i) + " 0 R ";
    list += "]";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + list + " /Contents 40 0 R >>",
    };
    objects.insert(objects.end(), annots.begin(), annots.end());
    while (objects.size() < 39) objects.push_back("null");
    objects.push_back("<< /Length 18 >>\nstream\n0 0 1 rg 0 0 9 9 re f\nendstream");
    return Tavro::Fuzz::AssembleFile(objects);
}

template <class F>
void Try(F&& f)
{
    try {
        f();
    } catch (const Corvane::Bast::Errors&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Tavro::Fuzz::StartLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes = AnnotsFile(std::string(reinterpret_cast<const char*>(data), size));
    try {
        DAL::Document doc(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        const auto core = doc.GetCore();
        const auto page = doc.GetPage(1)->GetHandle();
        const auto annots = page->annots;
        if (!annots) return 0;
        const std::vector<DAL::AnnotHandle> handles = [&] {
            std::vector<DAL::AnnotHandle> out;
            for (const auto& item : annots->items)
                if (item.second) out.push_back(item.second);
            return out;
        }();
        for (const DAL::AnnotHandle& h : handles) {
            std::shared_ptr<DAL::Annotation> a;
            Try([&] { a = DAL::Annotation::Create(core, page, h); });
            if (!a) continue;
            Try([&] { (void)a->GetColor(); });
            Try([&] { (void)a->GetBorderDashPattern(); });
            Try([&] { (void)a->FindActiveAppearanceStream(); });
            Try([&] { (void)a->GetReplies(); });
            Try([&] { (void)a->GetStateMarked(); });
            Try([&] { (void)a->GetStateReview(); });
            Try([&] {
                std::vector<unsigned char> pixels(8 * 8 * 4);
                const DAL::AnnotRect area = a->GetRect();
                a->Render(0, pixels.data(), 8, 8, 3, {}, true, -32, &area, nullptr);
            });
            // The drawn types rebuild their appearance from the file's entries;
            // the turned ones turn whatever their forms hold.
            if (auto* d = dynamic_cast<DAL::DrawnMarkup*>(a.get())) {
                Try([&] { d->SetColor(DAL::Annotation::ColorRGB(10, 20, 30)); });
                Try([&] { d->SetBorderLineWidth(3); });
                Try([&] { d->SetOpacity(0.5); });
            }
            if (auto* s = dynamic_cast<DAL::Stamp*>(a.get())) {
                Try([&] { (void)s->GetTransMtxF(); });
                Try([&] { s->SetRotation(DAL::RotationAngle(30, true)); });
                Try([&] { s->SetOpacity(0.4); });
            }
            if (auto* w = dynamic_cast<DAL::Watermark*>(a.get())) {
                Try([&] { (void)w->GetTransMtxF(); });
                Try([&] { w->SetRotation(DAL::RotationAngle(30, true)); });
                Try([&] { w->SetOpacity(0.4); });
                Try([&] { w->SetRect({0, 0, 50, 50}); });
            }
            if (auto* t = dynamic_cast<DAL::TextMarkupSubtype*>(a.get())) {
                Try([&] { (void)t->GetQuadPoints(); });
                Try([&] { t->SetColor(DAL::Annotation::ColorRGB(10, 20, 30)); });
                Try([&] { t->SetOpacity(0.5); });
            }
        }
        if (!handles.empty()) Try([&] { DAL::AnnotDelete(core, page, handles.front()); });
    } catch (const Corvane::Bast::Errors&) {
    }
    return 0;
}
