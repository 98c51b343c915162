#pragma once
// The application's view of a rendition: a media rendition, which names a
// media clip, or a selector rendition of alternatives. Every call reads the
// access layer under the document's lock and never raises.

#include <QObject>

#include <memory>

namespace Corvane::Varn::DAL {
class MediaRendition;
class Rendition;
class SelectorRendition;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

class MediaClip;
class PdfDocument;

class Rendition : public QObject {
    Q_OBJECT
public:
    Rendition(std::shared_ptr<Varn::DAL::Rendition> rendition, PdfDocument* document, QObject* parent);
    ~Rendition() override;
    // 1 a media rendition, 2 a selector rendition.
    virtual int GetType() const = 0;

protected:
    PdfDocument* document;  // not owned; its lock guards every call
    std::shared_ptr<Varn::DAL::Rendition> rendition;
};

class MediaRendition : public Rendition {
public:
    MediaRendition(std::shared_ptr<Varn::DAL::MediaRendition> rendition, PdfDocument* document, QObject* parent);
    ~MediaRendition() override;
    int GetType() const override;
    // A new clip wrapper (a child of this one) for clip data or a clip
    // section; null for a rendition without a clip or after a failure.
    MediaClip* GetMediaClip();

private:
    std::shared_ptr<Varn::DAL::MediaRendition> mediaRendition;
};

class SelectorRendition : public Rendition {
    Q_OBJECT
public:
    SelectorRendition(std::shared_ptr<Varn::DAL::SelectorRendition> rendition, PdfDocument* document,
                      QObject* parent);
    ~SelectorRendition() override;
    int GetType() const override;

private:
    std::shared_ptr<Varn::DAL::SelectorRendition> selectorRendition;
};

}  // namespace Corvane::Qira
