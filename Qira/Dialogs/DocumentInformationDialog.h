#pragma once
// The document information of the current tab (title, author, subject and
// keywords), shown read-only: the texts can be selected and copied, nothing
// is written back. The texts come from the document and are shown as plain
// text, never as markup.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "Qira/Dialogs/Dialog.h"

namespace Corvane::Qira {

class LineEdit;
class MainDocView;
class StandardButton;
class TextEdit;

// The properties travel with the keys "Title", "Author", "Subject" and
// "Keywords".
using DocumentProperties = QMap<QString, QString>;

class DocumentInformationDialog : public Dialog {
    Q_OBJECT

public:
    explicit DocumentInformationDialog(QWidget* parent = nullptr);

    // Fills the fields (a missing key gives an empty text), makes them
    // read-only and runs the dialog; the result of exec().
    int ShowProperties(const DocumentProperties& properties);
    // Fills the fields without running the dialog.
    void SetProperties(const DocumentProperties& properties);

    LineEdit* TitleField() const { return titleField; }
    LineEdit* AuthorField() const { return authorField; }
    LineEdit* SubjectField() const { return subjectField; }
    TextEdit* KeywordsField() const { return keywordsField; }
    StandardButton* CloseButton() const { return closeButton; }

private:
    LineEdit* titleField;
    LineEdit* authorField;
    LineEdit* subjectField;
    TextEdit* keywordsField;
    StandardButton* closeButton;
};

class DocumentPropertiesEditingController : public QObject {
    Q_OBJECT

public:
    // Shows the properties (in place of the dialog); replaceable for tests
    // and tools.
    using Display = std::function<void(const DocumentProperties& properties, QWidget* parent)>;

    DocumentPropertiesEditingController(QWidget* dialogParent, QObject* parent = nullptr);

    // The current view, or null (the start page, a tab that is no PDF
    // document).
    void SetDocView(MainDocView* view) { docView = view; }

    static Display SetDisplay(Display display);
    // The view's document information; false when it is no PDF document.
    static bool ReadProperties(MainDocView* view, DocumentProperties& properties);

public slots:
    void DoPropertiesEditing();

private:
    QPointer<MainDocView> docView;
    QWidget* dialogParent;
};

}  // namespace Corvane::Qira
