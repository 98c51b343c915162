// The document information dialog: the four fields as plain, read-only text
// (markup stays characters, line breaks stay lines), Return closing it; the
// controller reading a document's information, or doing nothing without a
// PDF view.

#include <QTest>

#include <cstdio>

#include "DialogTestUtil.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/DocumentInformationDialog.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class DocumentInformationDialogTest : public WidgetTest {};

TEST_F(DocumentInformationDialogTest, FieldsArePlainReadOnlyText)
{
    const DocumentProperties properties{{"Title", "<img src=\"file:///etc/hostname\">"},
                                        {"Author", "A &amp; <b>B</b>"},
                                        {"Keywords", "one\ntwo\n<i>three</i>"}};
    DocumentInformationDialog d(nullptr);
    EXPECT_EQ(d.windowTitle(), "Document Information");
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
    d.SetProperties(properties);
    EXPECT_EQ(d.TitleField()->text(), properties["Title"]);
    EXPECT_EQ(d.AuthorField()->text(), properties["Author"]);
    EXPECT_EQ(d.SubjectField()->text(), "");  // not in the map
    EXPECT_EQ(d.KeywordsField()->toPlainText(), properties["Keywords"]);
    EXPECT_EQ(d.KeywordsField()->document()->blockCount(), 3);
    EXPECT_FALSE(d.KeywordsField()->acceptRichText());
    for (QLineEdit* field : {static_cast<QLineEdit*>(d.TitleField()), static_cast<QLineEdit*>(d.AuthorField()),
                             static_cast<QLineEdit*>(d.SubjectField())})
        EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(d.KeywordsField()->isReadOnly());
    EXPECT_EQ(d.CloseButton()->text(), "&Close");
    EXPECT_TRUE(d.CloseButton()->isDefault());
    // Typing changes nothing.
    QTest::keyClicks(d.TitleField(), "x");
    EXPECT_EQ(d.TitleField()->text(), properties["Title"]);
}

// The fields look like the read-only text they are: no white box, the
// dialog's own background inside them, in both themes; their text can still
// be selected.
TEST_F(DocumentInformationDialogTest, FieldsLookReadOnlyAndTheirTextIsSelectable)
{
    for (const UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        SetTheme(theme);
        DocumentInformationDialog d(nullptr);
        d.SetProperties({{"Title", "Quarterly report"}, {"Keywords", "k"}});
        const QImage image = Grab(d);
        // Beside the dialog's fields and inside the empty subject field.
        QWidget* subject = d.SubjectField();
        const QPoint inside = subject->mapTo(&d, QPoint(subject->width() / 2, subject->height() / 2));
        const QPoint outside = subject->mapTo(&d, QPoint(subject->width() / 2, -UIScaled(4)));
        EXPECT_EQ(At(image, inside.x(), inside.y()), At(image, outside.x(), outside.y()));
        QWidget* keywords = d.KeywordsField()->viewport();
        const QPoint below = keywords->mapTo(&d, QPoint(keywords->width() / 2, keywords->height() - UIScaled(4)));
        EXPECT_EQ(At(image, below.x(), below.y()), At(image, outside.x(), outside.y()));
        EXPECT_NE(At(image, inside.x(), inside.y()), GetUIColor(theme, 10));
        // The text is drawn in the label colour of the theme, readable on it.
        EXPECT_TRUE(d.TitleField()->styleSheet().contains(RoleToStyleSheet(theme, 15)));
        d.TitleField()->selectAll();
        EXPECT_EQ(d.TitleField()->selectedText(), "Quarterly report");
        EXPECT_TRUE(d.KeywordsField()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

TEST_F(DocumentInformationDialogTest, ReturnAndEscapeClose)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        DocumentInformationDialog d(nullptr);
        bool closed = false;
        const int result = WhileModal(
            [&](QDialog*) {
                QTest::keyClick(&d, key);
                closed = !d.isVisible();
            },
            [&] { return d.ShowProperties({{"Title", "T"}}); });
        EXPECT_TRUE(closed) << key;
        EXPECT_EQ(result, QDialog::Rejected);
    }
}

class DocumentPropertiesControllerTest : public DocumentFixture {
protected:
    void TearDown() override
    {
        DocumentPropertiesEditingController::SetDisplay({});
        DocumentFixture::TearDown();
    }
};

TEST_F(DocumentPropertiesControllerTest, ReadsTheViewsDocument)
{
    QList<DocumentProperties> shown;
    DocumentPropertiesEditingController::SetDisplay(
        [&](const DocumentProperties& p, QWidget*) { shown << p; });
    DocumentPropertiesEditingController controller(nullptr);
    // No view (the start page): nothing is shown, the log says why.
    controller.DoPropertiesEditing();
    EXPECT_TRUE(shown.isEmpty());
    FILE* log = MessagesLogger::GetInstance()->GetFile();
    ASSERT_NE(log, nullptr);
    std::fflush(log);
    EXPECT_NE(ReadFile(MessagesLogger::GetPath().toStdString()).find("Error, current doc view is null object"),
              std::string::npos);

    struct Case {
        std::string info;  // empty: no Info dictionary
        DocumentProperties expected;
    };
    const Case cases[] = {
        {"<< /Title (Report) /Author (Ann) /Subject (Sales) /Keywords (a\\nb) >>",
         {{"Title", "Report"}, {"Author", "Ann"}, {"Subject", "Sales"}, {"Keywords", "a\nb"}}},
        // UTF-16BE with a character beyond the BMP; PDFDocEncoding 0xA0 is the euro sign.
        {"<< /Title <FEFF0041D83DDE00> /Author (\\240 5) >>",
         {{"Title", QString::fromUtf8("A\xF0\x9F\x98\x80")}, {"Author", QString::fromUtf8("\xE2\x82\xAC 5")},
          {"Subject", ""}, {"Keywords", ""}}},
        {"", {{"Title", ""}, {"Author", ""}, {"Subject", ""}, {"Keywords", ""}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        const QString path = Put("info" + std::to_string(n++) + ".pdf", MakePdf({TestPage{}}, "", c.info));
        std::unique_ptr<MainDocView> view(MainDocView::Create(new PdfDocument(path, QString(), nullptr), nullptr, nullptr));
        const std::string before = Bytes(path);
        controller.SetDocView(view.get());
        shown.clear();
        controller.DoPropertiesEditing();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], c.expected);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_FALSE(view->IsDocumentModified());
        controller.SetDocView(nullptr);
    }
}

}  // namespace
}  // namespace Tavro::Test
