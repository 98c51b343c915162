#include "varn/adp/content/PageContent.h"

#include "varn/Errors.h"
#include "varn/adp/GraphicsBase.h"

namespace Corvane::Varn::ADP::Content {

PageContent::PageContent(Document& d, const Memory::SwapablePtr<Dictionary_Page>& p, bool strict) : doc(d), page(p)
{
    version = doc.GetFormat().versionCode;
    std::string bytes;
    auto add = [&](const Memory::SwapablePtr<Stream>& s) {
        if (!s.IsSet()) return;
        try {
            bytes += s->GetData();
        } catch (const Bast::Errors& e) {
            if (strict) throw;
            complete = false;
            report.Add(e);
        }
        bytes += '\n';  // streams divide at token boundaries
    };
    const Memory::SwapablePtr<Stream> contents = page->contents.Get<Stream>();
    const auto array = page->contents.Get<Dictionary_Page::ContentStreams>();
    if (contents.IsSet()) {
        // One stream is read where its decoded data lie.
        const std::string* data = nullptr;
        try {
            data = &contents->GetData();
        } catch (const Bast::Errors& e) {
            if (strict) throw;
            complete = false;
            report.Add(e);
        }
        if (data != nullptr && !data->empty()) ops = ReadOperators(*data, version, strict, &report);
        return;
    }
    if (array.IsSet()) {
        const std::vector<Memory::SwapablePtr<Stream>> streams = array->items;
        for (const auto& s : streams) add(s);
    }
    if (!bytes.empty()) ops = ReadOperators(bytes, version, strict, &report);
}

void PageContent::Save(bool force)
{
    if (!modified && !force) return;
    if (!complete)
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, "Corvane::Varn::ADP::Content::PageContent::Save", L"content");
    std::string bytes = WriteEditedContent(ops, version);
    auto stream = Memory::SwapablePtr<Stream>::Make(std::make_unique<Stream>());
    stream->SetData(std::move(bytes));
    doc.AddNewObject(stream);
    page.SetModified();
    page->contents = stream;
    modified = false;
}

}  // namespace Corvane::Varn::ADP::Content
