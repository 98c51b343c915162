#include "Qira/Dialogs/ErrorMessageDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Widgets/BasicControls.h"

namespace Corvane::Qira {

namespace {

ErrorMessageDialog::Display& DisplayHook()
{
    static ErrorMessageDialog::Display hook;
    return hook;
}

constexpr int kMaxTextWidth = 850;
constexpr int kMinTextWidth = 420;
// Room the window frame (title bar and borders) takes on most desktops.
constexpr int kWindowFrameAllowance = 40;

// A text width at the UI scale; before start-up has settled the scale the
// width at scale 1, never none (a word-wrapped label of no width cannot be
// laid out).
int ErrorTextWidth(int length)
{
    const int scaled = UIScaled(length);
    return scaled > 0 ? scaled : length;
}

}  // namespace

ErrorMessageDialog::ErrorMessageDialog(const Bast::Errors& errors, QWidget* parent)
    : MessageDialog(":/Images/MessageBox/Error.svg", parent), text(ErrorSentenceToQString(errors, QString()))
{
    // The user reads what went wrong in words; the records go to the log.
    LogMessage(LOG_AT("Corvane::Qira::ErrorMessageDialog::ErrorMessageDialog"), ErrorsToQString(errors));
    Build();
}

ErrorMessageDialog::ErrorMessageDialog(const QString& message, QWidget* parent)
    : MessageDialog(":/Images/MessageBox/Error.svg", parent), text(message)
{
    Build();
}

int ErrorMessageDialog::MaxTextHeight(int availableHeight)
{
    // Margins above and below, the gap and spacing before the button row,
    // the button band, and the window frame.
    const int taken = UIScaled(10) * 4 + UIScaled(Dialog::kButtonBandHeight) + UIScaled(kWindowFrameAllowance);
    return std::max(UIScaled(45), availableHeight - taken);
}

void ErrorMessageDialog::Build()
{
    setWindowTitle(tr("Error"));

    label = new Label(QString(), this);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setMaximumWidth(ErrorTextWidth(kMaxTextWidth));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setAttribute(Qt::WA_TranslucentBackground);
    area->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    area->setWidget(label);

    // The area takes the text's size, up to the height the screen leaves.
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int available = screen != nullptr ? screen->availableGeometry().height() : 768;
    const int cap = MaxTextHeight(available);
    // A sentence or two is not squeezed into a narrow column either.
    const int width = std::min(ErrorTextWidth(kMaxTextWidth), std::max(ErrorTextWidth(kMinTextWidth), label->sizeHint().width()));
    const int height = label->heightForWidth(width) > 0 ? label->heightForWidth(width) : label->sizeHint().height();
    if (height > cap) {
        const int bar = area->verticalScrollBar()->sizeHint().width();
        area->setFixedSize(width + bar, cap);
    } else {
        area->setFixedSize(width, height);
    }
    MessageRow()->addWidget(area);

    copyButton = new StandardButton(tr("Co&py"), this);
    connect(copyButton, &QPushButton::clicked, this, &ErrorMessageDialog::CopyErrorToClipboard);
    AddButtonBar(nullptr, OkButton(), copyButton);
}

void ErrorMessageDialog::CopyErrorToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

void ErrorMessageDialog::ShowError(const Bast::Errors& errors, QWidget* parent)
{
    if (DisplayHook()) {
        DisplayHook()(ErrorsToQString(errors), parent);
        return;
    }
    ErrorMessageDialog dialog(errors, parent);
    dialog.exec();
}

void ErrorMessageDialog::ShowMessage(const QString& message, QWidget* parent)
{
    if (DisplayHook()) {
        DisplayHook()(message, parent);
        return;
    }
    ErrorMessageDialog dialog(message, parent);
    dialog.exec();
}

ErrorMessageDialog::Display ErrorMessageDialog::SetDisplay(Display display)
{
    Display old = std::move(DisplayHook());
    DisplayHook() = std::move(display);
    return old;
}

void ShowWidgetError(int code, const char* function, int line, QWidget* parent, const std::wstring& d1,
                     const std::wstring& d2, const std::wstring& d3)
{
    const Bast::Errors errors(ToErrorInfo(static_cast<ErrorCode>(code)), function, line, d1, d2, d3);
    LogMessage(LOG_AT(function), ErrorsToQString(errors));
    ErrorMessageDialog::ShowError(errors, parent);
}

}  // namespace Corvane::Qira
