#pragma once
// The item of a field's kind, for the main view or a thumbnail. Kinds whose
// live widget is not here yet (push buttons, choices, signatures) get an
// item that shows the field's pictures only.

#include "Qira/AcroForms/acroformfielditem.h"

namespace Corvane::Qira {

class PicturesOnlyMainViewItem : public MainViewAcroFormFieldItem {
    Q_OBJECT
public:
    PicturesOnlyMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field, BasicPageItem* pageItem,
                             QObject* parent = nullptr);
    ~PicturesOnlyMainViewItem() override;
    void UpdateGeometry() override;
    void SetPictures(QVector<QImage> pictures) override;
    void UpdateState() override;
    void SetActive(bool active) override;
    void SetEnabled(bool enabled) override;
    void UpdateProperties() override {}

private:
    AcroFormFieldBackgroundItem* background;
};

// Null for a null field. Raises what the field wrapper raises.
AcroFormFieldItem* MakeFormFieldItem(AcroFormFieldItem::ViewKind view, const QVector<QImage>& pictures,
                                     const AcroFormPtr& field, BasicPageItem* pageItem);
// The kind's name as the tools print it.
QString FormFieldKindName(int kind);

}  // namespace Corvane::Qira
