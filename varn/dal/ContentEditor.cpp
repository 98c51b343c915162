/*
 * Walks a content's operator list and builds tokens for text, text blocks and images, each from
 * the operator where it starts. The two text calls share CollectText, which follows fonts and
 * marked content to decide where a token may begin; the image call looks for inline images and
 * image XObjects. A token reports its last operator and the walk resumes after it, so the results
 * follow the order of the list.
 */
#include "varn/dal/ContentEditor.h"

#include "varn/adp/Image.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/ImageToken.h"
#include "varn/dal/TextBlock.h"
#include "varn/dal/TextMeasure.h"
#include "varn/dal/TextToken.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

namespace {
// CollectText leaves out text inside a BMC section of this name.
constexpr const char* kBatesTag = "Varn::BatesNumber";

// Room for the next hundred tokens at every hundredth.
template <class V>
void Grow(V& out)
{
    const std::size_t n = out.size();
    // Meant to run before push_back. At size 0 it reserves 100 places; at size 100 with a capacity
    // of 128, it reserves 200.
    if (n % 100 == 0 && out.capacity() < n + 100) out.reserve(n + 100);
}
}  // namespace

ContentEditor::ContentEditor(std::shared_ptr<Core> c, std::shared_ptr<Content> ct)
    : core(std::move(c)), guard(core), content(std::move(ct))
{
    if (!content) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::ContentEditor::ContentEditor");
}

ContentEditor::~ContentEditor() = default;

template <class T>
void ContentEditor::CollectText(std::vector<std::shared_ptr<T>>& out, const char* fn)
{
    const Content::Position end = content->End();
    bool inText = false, fontSet = false;
    // Inside a Bates-number section: the marked-content depth within it
    // (BMC and BDC both open a level; the EMC of the tagged BMC ends it).
    std::size_t batesDepth = 0;
    Content::ResourcesHandle resources;
    bool resourcesRead = false;
    for (Content::Position p = content->Begin(); p != end; ++p) {
        // An empty pointer differs from an Operator_Null, which stands for a deleted operator and
        // falls through to the default case.
        if (!*p) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        const AC::Operator& op = **p;
        switch (op.GetType()) {
        case AC::Code::BT: inText = true; break;
        case AC::Code::ET: inText = false; break;
        case AC::Code::Tf:
            if (inText) fontSet = true;
            break;
        case AC::Code::gs: {
            // Graphics states are looked up only until a font is known, and the resources are
            // fetched once, at the first need.
            if (fontSet) break;
            if (!resourcesRead) {
                resources = content->GetResources();
                resourcesRead = true;
            }
            TextDetail::FontHandle font;
            double size = 0;
            try {
                if (TextDetail::FontOfGState(*core, resources, static_cast<const AC::Operator_gs&>(op).name, font, size, fn))
                    fontSet = true;
            } catch (const Bast::Errors&) {
                // A Font entry that cannot be read sets no font.
            }
            break;
        }
        case AC::Code::BMC:
            // For example, the tagged BMC gives 1, a BDC inside it 2, and the two EMC that follow
            // 1 and 0, after which text is collected again.
            if (batesDepth > 0) ++batesDepth;
            else if (static_cast<const AC::Operator_BMC&>(op).name == kBatesTag) batesDepth = 1;
            break;
        case AC::Code::BDC:
            if (batesDepth > 0) ++batesDepth;
            break;
        case AC::Code::EMC:
            // An EMC outside a tagged section is ignored; the unsigned depth would wrap below
            // zero.
            if (batesDepth > 0) --batesDepth;
            break;
        case AC::Code::TJ:
            if (fontSet && batesDepth == 0) {
                auto token = std::make_shared<T>(core, content, p);
                Grow(out);
                // The loop then steps past this operator. It is read before push_back, which
                // leaves token empty.
                p = token->GetTokenLastOpIt();
                out.push_back(std::move(token));
            }
            break;
        default: break;
        }
    }
}

void ContentEditor::GetTextTokens(std::vector<std::shared_ptr<TextToken>>& out)
{
    out.clear();
    // The option decides which of the two text calls delivers; the other just empties out.
    if (core->GetOptions().textBlockMode) return;
    CollectText(out, "Corvane::Varn::DAL::ContentEditor::GetTextTokens");
}

void ContentEditor::GetTextBlocks(std::vector<std::shared_ptr<TextBlock>>& out)
{
    out.clear();
    if (!core->GetOptions().textBlockMode) return;
    CollectText(out, "Corvane::Varn::DAL::ContentEditor::GetTextBlocks");
}

void ContentEditor::GetImageTokens(std::vector<std::shared_ptr<ImageToken>>& out)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::ContentEditor::GetImageTokens";
    out.clear();
    const Content::ResourcesHandle resources = content->GetResources();
    const Content::Position end = content->End();
    for (Content::Position p = content->Begin(); p != end; ++p) {
        if (!*p) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        const std::int32_t t = (*p)->GetType();
        bool image = t == AC::Code::BI_ID_EI;
        // A Do counts only when its name leads to a non-empty image entry, so form XObjects are
        // passed over and not searched for images. Without resources, only inline images are
        // found.
        if (t == AC::Code::Do && resources && resources->xObject) {
            const auto& images = resources->xObject->entries1;
            const auto it = images.find(static_cast<const AC::Operator_Do&>(**p).name);
            image = it != images.end() && it->second;
        }
        if (!image) continue;
        std::shared_ptr<ImageToken> token(new ImageToken(core, content, p));
        Grow(out);
        p = token->GetTokenLastOpIt();
        out.push_back(std::move(token));
    }
}

}  // namespace Corvane::Varn::DAL
