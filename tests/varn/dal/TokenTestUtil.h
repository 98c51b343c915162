#pragma once
// The tokens' tests: a one-page document whose content is a given string,
// tokens made directly at an operator position, and the content written
// out and read back.

#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {
// The editor is the one maker of tokens; the tests make them here.
struct TokenTestAccess {
    template <class T, class... A>
    static std::shared_ptr<T> Make(A&&... args)
    {
        return std::shared_ptr<T>(new T(std::forward<A>(args)...));
    }
};
}  // namespace Corvane::Varn::DAL

namespace TokenTest {

using namespace DalTest;
namespace AC = Corvane::Varn::ADP::Content;
using Position = DAL::Content::Position;

// A 2 x 2 RGB image: red, green / blue, white.
inline std::string ImageObject()
{
    const std::string samples("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    return StreamObject(samples,
                        " /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8");
}
// A form that paints a unit square.
inline std::string FormObject()
{
    return StreamObject("0 0 1 1 re f", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]");
}
// Page resources naming both: Im0 (object 5) and Fm0 (object 6).
inline const std::string kXObjects = "/XObject << /Im0 5 0 R /Fm0 6 0 R >>";

class TokenFixture : public DalFixture {
protected:
    // The document goes before the library stops.
    void TearDown() override
    {
        content.reset();
        core.reset();
        doc = nullptr;
        DalFixture::TearDown();
    }

    // A one-page document (media box 0 0 300 300) whose content is ops;
    // resources are the page's Resources entries (none when empty).
    // extra: further objects (numbers from 7 on) the resources may name.
    std::shared_ptr<DAL::Content> Load(const std::string& ops, const std::string& resources = kXObjects,
                                       const std::map<std::uint64_t, std::string>& extra = {})
    {
        const std::string res = resources.empty() ? "" : " /Resources << " + resources + " >>";
        std::map<std::uint64_t, std::string> objects{
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R" + res + " >>"},
            {4, StreamObject(ops)},
            {5, ImageObject()},
            {6, FormObject()},
        };
        objects.insert(extra.begin(), extra.end());
        content.reset();
        core.reset();
        doc = &Open(BuildPdf(objects));
        core = doc->GetCore();
        content = core->GetContent(doc->GetPage(1)->GetHandle());
        return content;
    }

    Position At(std::size_t n) { return std::next(content->Begin(), static_cast<std::ptrdiff_t>(n)); }

    template <class T>
    std::shared_ptr<T> Make(std::size_t n)
    {
        return DAL::TokenTestAccess::Make<T>(core, content, At(n));
    }

    // The content as it would be written, without the final space.
    std::string Text() const
    {
        std::string s = AC::WriteOperators(content->GetOperators(), 7);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
        return s;
    }

    // The CTM of the n-th painting operator of the written content, read back.
    static AC::CTMCache::BaseMatrix CTMOfPainting(const std::string& text, std::size_t n)
    {
        AC::Operators ops = AC::ReadOperators(text, 7);
        AC::CTMCache::BaseMatrix ctm;
        std::vector<AC::CTMCache::BaseMatrix> stack;
        for (const auto& op : ops) {
            if (op->GetType() == AC::Code::q) stack.push_back(ctm);
            if (op->GetType() == AC::Code::Q && !stack.empty()) {
                ctm = stack.back();
                stack.pop_back();
            }
            if (op->GetType() == AC::Code::cm) {
                const auto& v = static_cast<const AC::Operator_cm&>(*op).Values();
                ctm = AC::CTMCache::BaseMatrix(v[0], v[1], v[2], v[3], v[4], v[5]).Times(ctm);
            }
            if (op->AsDrawing() && n-- == 0) return ctm;
        }
        ADD_FAILURE() << "no painting operator " << n << " in " << text;
        return ctm;
    }

    DAL::Document* doc = nullptr;
    std::shared_ptr<DAL::Core> core;
    std::shared_ptr<DAL::Content> content;
};

// Six numbers within 1e-7 of each other (content numbers carry ten decimals).
inline ::testing::AssertionResult Near(const AC::CTMCache::BaseMatrix& got, const AC::CTMCache::BaseMatrix& want)
{
    const double g[6] = {got.a, got.b, got.c, got.d, got.e, got.f};
    const double w[6] = {want.a, want.b, want.c, want.d, want.e, want.f};
    for (int i = 0; i < 6; ++i)
        if (!(std::abs(g[i] - w[i]) <= 1e-7))
            return ::testing::AssertionFailure()
                   << "matrix " << got.a << " " << got.b << " " << got.c << " " << got.d << " " << got.e << " "
                   << got.f << " != " << want.a << " " << want.b << " " << want.c << " " << want.d << " " << want.e
                   << " " << want.f;
    return ::testing::AssertionSuccess();
}

}  // namespace TokenTest
