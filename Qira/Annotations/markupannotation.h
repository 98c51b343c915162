#pragma once
// Markup annotations (author, subject, text, opacity, replies, pop-up and
// group), the text markups over page text and their four subtypes.

#include "Qira/Annotations/annotation.h"

namespace Corvane::Varn::DAL {
class Highlight;
class StrikeOut;
class Squiggly;
class TextMarkupAnnotation;
class Underline;
}  // namespace Corvane::Varn::DAL

namespace Corvane::Qira {

class MarkupAnnotation : public Annotation {
    Q_OBJECT
public:
    MarkupAnnotation(std::shared_ptr<Varn::DAL::MarkupAnnotation> annotation, PdfDocument* document,
                     std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~MarkupAnnotation() override;

    int GetType() const override { return Markup; }
    // CA, at most 1; 1 on failure.
    qreal GetOpacity() const override;
    QString GetTitle() const override;
    // Written only for a new value in 0..1.
    void SetOpacityOrThrow(qreal opacity) override;

    virtual QString GetText() const;
    virtual QString GetSubject() const;
    // Fresh wrappers of the annotation replied to and of the group's
    // primary; null without one, or for one without a markup-side class.
    virtual AnnotationPtr GetRepliedTo() const;
    virtual AnnotationPtr GetGroupPrimary() const;
    void SetTitle(const QString& title);
    void SetText(const QString& text);
    void SetSubject(const QString& subject);
    virtual void SetTitleOrThrow(const QString& title);
    virtual void SetTextOrThrow(const QString& text);
    virtual void SetSubjectOrThrow(const QString& subject);
    // A new pop-up of this annotation; null on failure.
    std::shared_ptr<PopUpAnnotation> AddPopup();

    const std::shared_ptr<Varn::DAL::MarkupAnnotation>& GetNativeMarkup() const { return markup; }

private:
    AnnotationPtr WrapRelated(const std::shared_ptr<Varn::DAL::Annotation>& related) const;

    std::shared_ptr<Varn::DAL::MarkupAnnotation> markup;
};

using MarkupAnnotationPtr = std::shared_ptr<MarkupAnnotation>;

class TextMarkupAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    TextMarkupAnnotation(std::shared_ptr<Varn::DAL::TextMarkupAnnotation> annotation, PdfDocument* document,
                         std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~TextMarkupAnnotation() override;

    int GetType() const override { return TextMarkup; }
    // A text markup always has a colour: the no-colour flag is never stored.
    void SetColorOrThrow(const QColor& color, bool noColor) override;
    // A text markup stays on its text.
    void MoveOrThrow(OffsetXUS) override {}

signals:
    void QuadPointsChanged(QVector<Corvane::Qira::PointXUS> points);

private:
    std::shared_ptr<Varn::DAL::TextMarkupAnnotation> textMarkup;
};

class HighlightAnnotation : public TextMarkupAnnotation {
    Q_OBJECT
public:
    HighlightAnnotation(std::shared_ptr<Varn::DAL::Highlight> annotation, PdfDocument* document,
                        std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~HighlightAnnotation() override;
    int GetType() const override { return Highlight; }

private:
    std::shared_ptr<Varn::DAL::Highlight> highlight;
};

class UnderlineAnnotation : public TextMarkupAnnotation {
    Q_OBJECT
public:
    UnderlineAnnotation(std::shared_ptr<Varn::DAL::Underline> annotation, PdfDocument* document,
                        std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~UnderlineAnnotation() override;
    int GetType() const override { return Underline; }

private:
    std::shared_ptr<Varn::DAL::Underline> underline;
};

class SquigglyAnnotation : public TextMarkupAnnotation {
    Q_OBJECT
public:
    SquigglyAnnotation(std::shared_ptr<Varn::DAL::Squiggly> annotation, PdfDocument* document,
                       std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~SquigglyAnnotation() override;
    int GetType() const override { return Squiggly; }

private:
    std::shared_ptr<Varn::DAL::Squiggly> squiggly;
};

class StrikeOutAnnotation : public TextMarkupAnnotation {
    Q_OBJECT
public:
    StrikeOutAnnotation(std::shared_ptr<Varn::DAL::StrikeOut> annotation, PdfDocument* document,
                        std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~StrikeOutAnnotation() override;
    int GetType() const override { return StrikeOut; }

private:
    std::shared_ptr<Varn::DAL::StrikeOut> strikeOut;
};

}  // namespace Corvane::Qira
