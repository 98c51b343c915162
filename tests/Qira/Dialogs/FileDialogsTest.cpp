// The file choosers over Qt's own file dialog (offscreen): where each starts,
// what it returns and remembers, cancel remembering nothing, a deleted
// remembered folder, the empty save name, and the overwrite question.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include "DialogTestUtil.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/FileDialogs.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Runs the open and save choosers in a temporary folder tree, with a function acting on the real
// QFileDialog from inside its loop. The state they share is the remembered folder: SetUp points it
// at folder b, a completed choice moves it, and a cancelled one must not. Where the exact start
// path matters, a test swaps in its own function for the dialog, notes the path it is handed and
// puts the old function back.
class FileDialogsTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        for (const char* name : {"a", "b"}) fs::create_directories(env.Root() / "choose" / name);
        folderA = Q(env.Root() / "choose" / "a");
        folderB = Q(env.Root() / "choose" / "b");
        for (const char* name : {"one.pdf", "two.pdf"}) WriteFile(env.Root() / "choose" / "a" / name, "%PDF-1.4\n");
        // Set to the folder without files, while the tests choose from the other one, so a change
        // of the remembered folder can be seen. The folder has to exist by now, since a missing
        // one is not used.
        SetLastFileOpenDir(folderB);
    }
    // Runs a chooser while act handles its dialog.
    template <typename Run>
    static auto WithFileDialog(const std::function<void(QFileDialog*)>& act, Run run)
    {
        return WhileModal(
            [act](QDialog* d) {
                auto* chooser = qobject_cast<QFileDialog*>(d);
                // On failure this returns from the inner function only, and WhileModal then
                // rejects the dialog, so the test fails without hanging.
                ASSERT_NE(chooser, nullptr);
                act(chooser);
            },
            run);
    }
    static QString Dir(QFileDialog* d) { return d->directory().absolutePath(); }
    QString folderA, folderB;
};

TEST_F(FileDialogsTest, ChosenFilesAreReturnedAndTheirFolderRemembered)
{
    const QString one = folderA + "/one.pdf", two = folderA + "/two.pdf";
    QString start;
    const QString path = WithFileDialog(
        [&](QFileDialog* d) {
            start = Dir(d);
            d->selectFile(one);
            // QFileDialog makes accept() protected. Through the QDialog base it can be called, and
            // being virtual it still runs the file dialog's version.
            static_cast<QDialog*>(d)->accept();
        },
        [&] { return GetOpenFileName(nullptr, "PDF Files (*.pdf)"); });
    EXPECT_EQ(start, folderB);  // the remembered folder
    EXPECT_EQ(path, QDir::toNativeSeparators(one));
    EXPECT_EQ(GetLastFileOpenDir(), folderA);

    // Put back to folder b, so that a start in folder a can only come from the caller's argument.
    SetLastFileOpenDir(folderB);
    const QStringList paths = WithFileDialog(
        [&](QFileDialog* d) {
            start = Dir(d);
            EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
            // Qt reads quoted names separated by a space as several files. They are names only,
            // yet the result must hold full paths.
            d->selectFile("\"one.pdf\" \"two.pdf\"");
            static_cast<QDialog*>(d)->accept();
        },
        [&] { return GetOpenFileNames(nullptr, "PDF Files (*.pdf)", nullptr, folderA); });
    EXPECT_EQ(start, folderA);  // the caller's folder
    EXPECT_EQ(paths, QStringList({one, two}));
    EXPECT_EQ(GetLastFileOpenDir(), folderA);
}

// Folder and file names in other scripts come back and are remembered as
// they are.
TEST_F(FileDialogsTest, NamesInOtherScripts)
{
    // Right-to-left scripts and letters built from several characters are among the names, so a
    // lossy conversion anywhere on the way would show.
    for (const char* name : {"Документы", "Ελληνικά", "עברית", "العربية", "文件夹", "हिन्दी"}) {
        SCOPED_TRACE(name);
        const QString folder = folderA + "/" + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/" + QString::fromUtf8(name) + ".pdf";
        WriteFile(file.toStdString(), "%PDF-1.4\n");
        const QString path = WithFileDialog(
            [&](QFileDialog* d) {
                d->selectFile(file);
                static_cast<QDialog*>(d)->accept();
            },
            [&] { return GetOpenFileName(nullptr, "PDF Files (*.pdf)", nullptr, folder); });
        EXPECT_EQ(path, file);
        EXPECT_EQ(GetLastFileOpenDir(), folder);
        QString start;
        // Nothing is answered here: the proposed path is read and WhileModal rejects the dialog.
        // No folder is passed either, so the name must be joined to the folder remembered by the
        // open just above.
        WithFileDialog([&](QFileDialog* d) { start = d->selectedFiles().value(0); },
                       [&] { return GetSaveFileName(nullptr, QString::fromUtf8(name) + ".rtf", "*.rtf"); });
        EXPECT_EQ(start, folder + "/" + QString::fromUtf8(name) + ".rtf");
    }
}

TEST_F(FileDialogsTest, CancelRemembersNothing)
{
    const auto cancel = [](QFileDialog* d) { d->reject(); };
    // A cancelled chooser gives a null string, which is stricter than an empty one.
    EXPECT_TRUE(WithFileDialog(cancel, [] { return GetOpenFileName(nullptr, "PDF Files (*.pdf)"); }).isNull());
    // The caller's folder is passed, yet after the cancel the remembered one must still be folder
    // b: a start folder alone is not remembered.
    EXPECT_TRUE(WithFileDialog(cancel, [&] { return GetOpenFileNames(nullptr, "*.pdf", nullptr, folderA); }).isEmpty());
    EXPECT_TRUE(WithFileDialog(cancel, [&] { return GetSaveFileName(nullptr, "x.pdf", "*.pdf", nullptr, folderA); })
                    .isNull());
    EXPECT_EQ(GetLastFileOpenDir(), folderB);
}

TEST_F(FileDialogsTest, SaveStartsAtTheNameInTheFolder)
{
    struct Case {
        QString name;
        QString folder;  // null: the remembered one
        QString startDir;
        QString startFile;  // the path handed to the dialog
    };
    // An empty name hands over the folder itself, without a slash at the end. A bare name is
    // joined to the given folder, or to the remembered one when the folder is null.
    const Case cases[] = {
        {"", folderA, folderA, folderA},
        {"new.pdf", folderA, folderA, folderA + "/new.pdf"},
        {"new.pdf", QString(), folderB, folderB + "/new.pdf"},
        // A full path stays as it is.
        {folderA + "/one.pdf", QString(), folderA, folderA + "/one.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString dir;
        // The dialog is left open and so gets rejected. That keeps folder b remembered for the
        // later cases that pass no folder.
        WithFileDialog([&](QFileDialog* d) { dir = Dir(d); },
                       [&] { return GetSaveFileName(nullptr, c.name, "*.pdf", nullptr, c.folder); });
        EXPECT_EQ(dir, c.startDir);
        QString handed;
        // The real dialog shows only the folder it opened in. This replacement sees the whole
        // start path, and its null answer counts as a cancel.
        const auto old = SetSaveFileNameFunction([&](QWidget*, const QString& start, const QString&) {
            handed = start;
            return QString();
        });
        GetSaveFileName(nullptr, c.name, "*.pdf", nullptr, c.folder);
        // The replacement refers to a variable of this loop turn, so it must be gone before the
        // turn ends.
        SetSaveFileNameFunction(old);
        EXPECT_EQ(handed, c.startFile);
    }
}

TEST_F(FileDialogsTest, ADeletedRememberedFolderIsNotUsed)
{
    const QString gone = Q(env.Root() / "choose" / "gone");
    // The folder has to exist while it is being remembered, and is removed only after the check
    // that it was taken. Otherwise the fallbacks below would prove nothing.
    fs::create_directories(env.Root() / "choose" / "gone");
    SetLastFileOpenDir(gone);
    ASSERT_EQ(GetLastFileOpenDir(), gone);
    fs::remove(env.Root() / "choose" / "gone");
    // Without a documents folder the dialogs start at home: a dialog
    // started in a missing folder offers its name as the file to open.
    const QString standard = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    // The test home must not have a documents folder yet, or the step to the home folder could not
    // be seen.
    ASSERT_FALSE(QFileInfo::exists(standard));
    EXPECT_EQ(GetLastFileOpenDir(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(standard));
    // Nothing was set in between, so the fallback is worked out anew at each call: once the
    // documents folder exists, it is preferred to home.
    EXPECT_EQ(GetLastFileOpenDir(), standard);
    // A value no folder has, so a replacement that was never called can be told from one that was
    // handed an empty path.
    QString start = "unset";
    const auto old = SetOpenFileNameFunction([&](QWidget*, const QString& dir, const QString&) {
        start = dir;
        return QString();
    });
    EXPECT_TRUE(GetOpenFileName(nullptr, "*.pdf").isNull());
    SetOpenFileNameFunction(old);
    EXPECT_EQ(start, standard);
}

TEST_F(FileDialogsTest, OverwriteQuestion)
{
    const QString existing = folderA + "/one.pdf";
    for (bool noQuestion : {false, true}) {
        SCOPED_TRACE(noQuestion);
        // Set only when a visible question box is found, so it tells a question that was answered
        // from one that never came up.
        bool asked = false;
        const QString path = WithFileDialog(
            [&](QFileDialog* d) {
                // The question comes up inside accept(): answer it from the loop.
                QTimer::singleShot(0, [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                            asked = true;
                            box->button(QMessageBox::Yes)->click();
                        }
                });
                d->selectFile(existing);
                static_cast<QDialog*>(d)->accept();
                // With the question turned off accept() may return before the queued search has
                // run. Running it here means both cases have looked for a box before the check.
                QCoreApplication::processEvents();
            },
            [&] { return GetSaveFileName(nullptr, "one.pdf", "*.pdf", nullptr, folderA, noQuestion); });
        EXPECT_EQ(asked, !noQuestion);
        // The path comes back either way: after a Yes, or directly when no question is wanted.
        EXPECT_EQ(path, existing);
    }
}

}  // namespace
}  // namespace Tavro::Test
