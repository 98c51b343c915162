#pragma once
// Cuts one page's content into editable tokens: text tokens (one per TJ),
// text blocks (runs of TJs) and image tokens (one per image painted). The
// core's text-block mode decides which of the two text kinds it delivers.
// Text inside a marked-content section tagged "Varn::BatesNumber" is never
// offered. Tokens hold the content and the core, so they outlive the editor;
// every call walks the current operator list anew.

#include <memory>
#include <vector>

#include "varn/dal/Content.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

class TextToken;
class TextBlock;
class ImageToken;

class ContentEditor {
public:
    // An empty core raises ERR_WRONG_PARAM; an empty content too.
    ContentEditor(std::shared_ptr<Core> core, std::shared_ptr<Content> content);
    virtual ~ContentEditor();
    ContentEditor(const ContentEditor&) = delete;
    ContentEditor& operator=(const ContentEditor&) = delete;

    // Each empties out, then fills it in content order. Text tokens only
    // without text-block mode, text blocks only with it.
    void GetTextTokens(std::vector<std::shared_ptr<TextToken>>& out);
    void GetTextBlocks(std::vector<std::shared_ptr<TextBlock>>& out);
    void GetImageTokens(std::vector<std::shared_ptr<ImageToken>>& out);

    const std::shared_ptr<Content>& GetContent() const noexcept { return content; }

private:
    template <class T>
    void CollectText(std::vector<std::shared_ptr<T>>& out, const char* function);

    std::shared_ptr<Core> core;
    Core::AutoContentRelease guard;
    std::shared_ptr<Content> content;
};

}  // namespace Corvane::Varn::DAL
