/*
 * Sets up what a page-walking drawer shares with its derived classes, then throws if the arguments
 * cannot serve; the walk itself is left to those classes. The raw document and receiver pointers
 * are not deleted here.
 */
#include "morx/TrivialDrawer.h"

#include "morx/Errors.h"
#include "morx/Page.h"

namespace Corvane::Morx {

TrivialDrawer::TrivialDrawer(Document* doc, std::shared_ptr<Page> p, bool text, bool strokes,
                             TrivialDrawerReceiver* r)
    : document(doc), page(std::move(p)), receiver(r), reportText(text), reportStrokes(strokes)
{
    static constexpr const char* fn = "Corvane::Morx::TrivialDrawer::TrivialDrawer";
    if (doc == nullptr) CORVANE_THROW(wrongParam, fn, L"document");
    if (r == nullptr) CORVANE_THROW(wrongParam, fn, L"receiver");
    if (!text && !strokes) CORVANE_THROW(wrongParam, fn, L"nothing to report");
}

TrivialDrawer::~TrivialDrawer() = default;

}  // namespace Corvane::Morx
