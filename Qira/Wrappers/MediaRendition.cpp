#include "Qira/Wrappers/MediaRendition.h"

#include "Qira/Wrappers/MediaClipData.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/dal/Rendition.h"

namespace Corvane::Qira {

Rendition::Rendition(std::shared_ptr<Varn::DAL::Rendition> r, PdfDocument* doc, QObject* parent)
    : QObject(parent), document(doc), rendition(std::move(r))
{
}

Rendition::~Rendition() = default;

MediaRendition::MediaRendition(std::shared_ptr<Varn::DAL::MediaRendition> r, PdfDocument* doc, QObject* parent)
    : Rendition(r, doc, parent), mediaRendition(std::move(r))
{
}

MediaRendition::~MediaRendition() = default;

int MediaRendition::GetType() const { return 1; }

MediaClip* MediaRendition::GetMediaClip()
{
    return QIRA_ACTION_OR_VALUE("Corvane::Qira::MediaRendition::GetMediaClip", nullptr, static_cast<MediaClip*>(nullptr), [&] {
        std::shared_ptr<Varn::DAL::MediaClip> clip;
        {
            auto lock = document->Lock();
            if (!mediaRendition->GetClipHandle()) return static_cast<MediaClip*>(nullptr);
            clip = mediaRendition->GetMediaClip();
        }
        if (auto data = std::dynamic_pointer_cast<Varn::DAL::MediaClipData>(clip))
            return static_cast<MediaClip*>(new MediaClipData(std::move(data), document, this));
        if (auto section = std::dynamic_pointer_cast<Varn::DAL::MediaClipSection>(clip))
            return static_cast<MediaClip*>(new MediaClipSection(std::move(section), document, this));
        return static_cast<MediaClip*>(nullptr);
    });
}

SelectorRendition::SelectorRendition(std::shared_ptr<Varn::DAL::SelectorRendition> r, PdfDocument* doc,
                                     QObject* parent)
    : Rendition(r, doc, parent), selectorRendition(std::move(r))
{
}

SelectorRendition::~SelectorRendition() = default;

int SelectorRendition::GetType() const { return 2; }

}  // namespace Corvane::Qira
