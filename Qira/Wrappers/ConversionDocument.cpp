#include "Qira/Wrappers/ConversionDocument.h"

#include <QFileInfo>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Main/Renderer.h"

namespace Corvane::Qira {

ConversionDocument::ConversionDocument(const QString& filePathName_, QObject* parent)
    : QObject(parent), filePathName(filePathName_)
{
    renderer = std::make_unique<Renderer>(*this);
}

ConversionDocument::~ConversionDocument()
{
    StopThreads();
    morxDocument.reset();
}

void ConversionDocument::StopThreads()
{
    if (!renderer) return;
    renderer->Stop();
    renderer->wait();
    renderer.reset();
}

QString ConversionDocument::GetFileName() const { return QFileInfo(filePathName).fileName(); }

MorxLock ConversionDocument::LockMorx() { return MorxLock(); }

void ConversionDocument::SetMorxDocument(std::shared_ptr<Morx::Document> document) { morxDocument = std::move(document); }

void ConversionDocument::Convert()
{
    CORVANE_THROW(ERR_NOT_IMPLEMENTED, "Corvane::Qira::ConversionDocument::Convert");
}

void ConversionDocument::Search()
{
    CORVANE_THROW(ERR_NOT_IMPLEMENTED, "Corvane::Qira::ConversionDocument::Search");
}

ConversionSelection* ConversionDocument::GetConversionSelection()
{
    if (conversionSelection == nullptr) {
        conversionSelection = new ConversionSelection(this);
        connect(conversionSelection, &ConversionSelection::SelectionOnPageChangedSignal, this,
                &ConversionDocument::SelectionOnPageChangedSlot);
        conversionSelection->InitPageSelections();
    }
    return conversionSelection;
}

bool ConversionDocument::IsWholePageSelected(quint32 pageNo)
{
    return GetConversionSelection()->IsWholePageSelected(pageNo);
}

const QList<QRectF>& ConversionDocument::GetSelectionRectsFromPage(quint32 pageNo)
{
    return GetConversionSelection()->GetSelectionRectsFromPage(pageNo);
}

void ConversionDocument::DeselectAllFromPage(quint32 pageNo) { GetConversionSelection()->DeselectAllFromPage(pageNo); }

void ConversionDocument::DeselectAll() { GetConversionSelection()->DeselectAll(); }

void ConversionDocument::EmitConversionSelection() { emit ConversionSelectionChanged(this); }

void ConversionDocument::SelectionOnPageChangedSlot(int pageNo) { emit SelectionOnPageChangedSignal(pageNo); }

ConversionPage::ConversionPage(ConversionDocument* document_, QObject* parent) : QObject(parent), document(document_) {}

ConversionPage::~ConversionPage() = default;

void ConversionPage::SetConversionPage(std::shared_ptr<Morx::Page> page) { morxPage = std::move(page); }

void ConversionPage::GetConversionTokens(QVector<ConversionToken>& tokens) const
{
    // Without the conversion library's page there are no tokens.
    tokens.resize(0);
}

namespace {

bool Overlaps(const RectAltXUS& r, const RectAltXUS& area)
{
    return r.x0 < r.x1 && r.y0 < r.y1 && r.x0 < area.x1 && r.y0 < area.y1 && r.x1 > area.x0 && r.y1 > area.y0;
}

}  // namespace

void ConversionPage::GetConversionTokensInRect(const RectAltXUS& area, QVector<ConversionToken>& tokens) const
{
    tokens.resize(0);
    if (area.IsEmpty()) return;
    QVector<ConversionToken> all;
    GetConversionTokens(all);
    for (const ConversionToken& t : all)
        if (Overlaps(t.rect, area)) tokens.append(t);
}

RectAltXUS ConversionPage::GetConversionTokensBoundingRect(const RectAltXUS& area) const
{
    RectAltXUS result;
    QVector<ConversionToken> all;
    GetConversionTokens(all);
    for (const ConversionToken& t : all) {
        if (!Overlaps(t.rect, area)) continue;
        if (result.IsEmpty()) {
            result = t.rect;
        } else {
            result = RectAltXUS(std::fmin(result.x0, t.rect.x0), std::fmin(result.y0, t.rect.y0),
                                std::fmax(result.x1, t.rect.x1), std::fmax(result.y1, t.rect.y1));
        }
    }
    return result;
}

bool ConversionPage::IsOcrPage() const
{
    // Needs the conversion library's content summary.
    return false;
}

}  // namespace Corvane::Qira
