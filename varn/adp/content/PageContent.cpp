#include "varn/adp/content/PageContent.h"

#include "varn/Errors.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::ADP::Content {

PageContent::PageContent(Document& d, const Memory::SwapablePtr<Dictionary_Page>& p, bool strict) : doc(d), page(p)
{
    version = doc.GetFormat().versionCode;
    std::string bytes;
    // The streams of an array join into one text, held to what one decoded
    // stream may be: an array that names one stream many times would
    // otherwise make a small file take any amount of memory.
    const std::size_t limit = COS::Filter::GetDecodeLimit();
    bool full = false;
    auto add = [&](const Memory::SwapablePtr<Stream>& s) {
        if (!s.IsSet() || full) return;
        try {
            const std::string& data = s->GetData();
            if (bytes.size() > limit || data.size() > limit - bytes.size()) {
                full = true;
                CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, "Corvane::Varn::ADP::Content::PageContent::PageContent",
                              L"decode limit", Bast::ToWStr(static_cast<unsigned long long>(limit)));
            }
            bytes += data;
        } catch (const Bast::Errors& e) {
            if (strict) throw;
            complete = false;
            report.Add(e);
        }
        if (!full) bytes += '\n';  // streams divide at token boundaries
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
