/*
 * Builds the annotation tool grid, the property controls and the comment area, and keeps them in
 * step with the interaction mode and the current annotation. A tool click loads that tool's preset
 * into the controls and then emits a signal; button states and enabled controls are settled when
 * OnInteractionModeChanged delivers a mode. The user's edits branch on that stored mode: with an
 * annotation tool active, colour and opacity are kept for coming annotations, otherwise they go
 * out as change requests. The comment tree belongs to the current view's PDF document and is
 * replaced with it, so it may be null and the handlers test for that.
 */
#include "Qira/Panels/AnnotationsPanel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

#include "Qira/Annotations/StickyNote/stickynoteannotation.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/TextMarkup.h"

namespace Corvane::Qira {

namespace {

// One button of the tool grid. The %1 in image is filled with the UI image suffix when the button
// is made. modeTool is the number under which the interaction mode reports the tool, or -1 for a
// button that starts no mode.
struct ToolRow {
    int row, column;
    const char* image;
    const char* tip;
    int modeTool;
};

// Indexed by the Tool enum, so the rows must stand in its order: HighlightTool is 3, and row 3
// gives grid cell (0, 4) and mode tool 5. A new tool needs an enum value before ToolCount and a
// row at the same place.
const ToolRow kTools[PDFAnnotationsPanel::ToolCount] = {
    {0, 1, ":/Images/SidePanels/PDFAnnotations-AddStickyNote.%1", "Add Sticky Note", 2},
    {0, 2, ":/Images/SidePanels/PDFAnnotations-AddLink.%1", "Add Link", 3},
    {0, 3, ":/Images/SidePanels/PDFAnnotations-AddStamp.%1", "Add Stamp", 4},
    {0, 4, ":/Images/SidePanels/PDFAnnotations-AddHighlight.%1", "Add Highlight", 5},
    {1, 1, ":/Images/SidePanels/PDFAnnotations-AddUnderline.%1", "Add Underline", 6},
    {1, 2, ":/Images/SidePanels/PDFAnnotations-AddSquiggly.%1", "Add Squiggly", 7},
    {1, 3, ":/Images/SidePanels/PDFAnnotations-AddStrikeOut.%1", "Add Strike Out", 8},
    {1, 4, ":/Images/SidePanels/PDFAnnotations-AddCaret.%1", "Add Caret", 9},
    {2, 1, ":/Images/SidePanels/PDFAnnotations-AddAttachment.%1", "Add Attachment", 10},
    {2, 2, ":/Images/SidePanels/PDFAnnotations-AddWatermark.%1", "Add Watermark", -1},
    {3, 1, ":/Images/SidePanels/PDFAnnotations-Delete.%1", "Delete Annotation", 11},
};

// What a tool's annotation gets when the user set nothing: the colour and
// opacity the library gives a new annotation of that kind. The text
// markups take theirs from the library (a highlight is a light yellow, so
// the text under it stays readable); notes, links and attachments have no
// colour of their own, a caret is blue.
struct ToolPreset {
    bool color;     // the tool sets the colour controls
    bool useColor;  // the annotation has a colour
    QColor value;
    double opacity;  // negative: the tool leaves the opacity alone
};

QColor MarkupColor(Corvane::Varn::ADP::AnnotationSubtype type)
{
    const auto c = Corvane::Varn::DAL::TextMarkupDefaultColor(type);
    return QColor(c.red, c.green, c.blue);
}

// The default covers the delete tool, whose preset changes neither colour nor opacity. A stamp
// leaves the colour controls alone too, but does set the opacity to 100 %.
ToolPreset PresetOf(int tool)
{
    namespace ADP = Corvane::Varn::ADP;
    const auto markup = [](ADP::AnnotationSubtype type) {
        return ToolPreset{true, true, MarkupColor(type), Corvane::Varn::DAL::TextMarkupDefaultOpacity(type)};
    };
    switch (tool) {
    case PDFAnnotationsPanel::StickyNoteTool:
    case PDFAnnotationsPanel::LinkTool:
    case PDFAnnotationsPanel::FileAttachmentTool: return {true, false, QColor(), 1.0};
    case PDFAnnotationsPanel::StampTool: return {false, false, QColor(), 1.0};
    case PDFAnnotationsPanel::HighlightTool: return markup(ADP::Highlight);
    case PDFAnnotationsPanel::UnderlineTool: return markup(ADP::Underline);
    case PDFAnnotationsPanel::SquigglyTool: return markup(ADP::Squiggly);
    case PDFAnnotationsPanel::StrikeOutTool: return markup(ADP::StrikeOut);
    case PDFAnnotationsPanel::CaretTool: return {true, true, QColor(0, 0, 255), 1.0};
    default: return {false, false, QColor(), -1};
    }
}

// The names are shown untranslated and serve as the icon names in the panel's signals.
// OnCurrentAnnotationChanged looks an annotation's icon up by exactly this text, so a changed
// spelling would no longer be found.
const char* const kStickyNoteIcons[] = {"Comment", "Help", "Insert", "Key", "NewParagraph", "Note",
                                        "Paragraph", "Check", "Checkmark", "Circle", "Cross", "CrossHairs",
                                        "RightArrow", "RightPointer", "Star", "UpArrow", "UpLeftArrow"};
const char* const kFileAttachmentIcons[] = {"Graph", "Paperclip", "PushPin", "Tag"};

}  // namespace

// ---------------------------------------------------------------- panel

int PDFAnnotationsPanel::ModeToolOf(int tool) { return tool >= 0 && tool < ToolCount ? kTools[tool].modeTool : -1; }

// Starting values go into the controls before their change signals are connected, so building the
// panel sends no requests and records no presets. The property controls stay disabled until a tool
// or an annotation enables them.
PDFAnnotationsPanel::PDFAnnotationsPanel(QWidget* parent)
    : RightSidePanel(tr("PDF Annotations"), QStringLiteral(":/Images/SidePanels/TabBar-Conversion-PDFAnnotations.%1"),
                     parent)
{
    auto* main = new QVBoxLayout;
    main->setContentsMargins(UIScaled(10), UIScaled(10), UIScaled(10), UIScaled(10));
    main->setSpacing(UIScaled(10));

    auto* tools = new GroupBox(tr("Annotations"), this);
    auto* toolGrid = new QGridLayout(tools);
    toolGrid->setSpacing(UIScaled(10));
    toolGrid->addWidget(new Label(tr("Add:"), tools), 0, 0);
    toolGrid->addWidget(new Label(tr("Delete:"), tools), 3, 0);
    // The labels' column takes the room the group has over: the tools stay
    // together at its right edge.
    toolGrid->setColumnStretch(0, 1);
    for (int t = 0; t < ToolCount; ++t) {
        auto* b = new ToolButton(QString::fromLatin1(kTools[t].image).arg(GetUIImageSuffix()), UIScaled(20),
                                 UIScaled(20), tools);
        // The watermark button triggers a single action and has no active state to show, so it is
        // the one that cannot be checked.
        b->setCheckable(t != WatermarkTool);
        b->setToolTip(tr(kTools[t].tip));
        b->setFocusPolicy(Qt::NoFocus);
        // Centred at its own size: a tool's frame hugs its picture instead
        // of spreading over the column.
        toolGrid->addWidget(b, kTools[t].row, kTools[t].column, Qt::AlignCenter);
        buttons[t] = b;
    }
    using Panel = PDFAnnotationsPanel;
    // The clicked signal comes from a click and not from setChecked, so marking the active tool's
    // button in OnInteractionModeChanged does not start the tool again. The watermark is connected
    // apart because its slot takes no checked argument.
    const std::pair<int, void (Panel::*)(bool)> handlers[] = {
        {StickyNoteTool, &Panel::OnStickyNoteToolButtonClicked}, {LinkTool, &Panel::OnLinkToolButtonClicked},
        {StampTool, &Panel::OnStampToolButtonClicked},           {HighlightTool, &Panel::OnHighlightToolButtonClicked},
        {UnderlineTool, &Panel::OnUnderlineToolButtonClicked},   {SquigglyTool, &Panel::OnSquigglyToolButtonClicked},
        {StrikeOutTool, &Panel::OnStrikeOutToolButtonClicked},   {CaretTool, &Panel::OnCaretToolButtonClicked},
        {FileAttachmentTool, &Panel::OnAttachmentToolButtonClicked}, {DeleteTool, &Panel::OnDeleteToolButtonClicked}};
    for (const auto& [tool, handler] : handlers) connect(buttons[tool], &QPushButton::clicked, this, handler);
    connect(buttons[WatermarkTool], &QPushButton::clicked, this, &Panel::OnWatermarkToolButtonClicked);
    main->addWidget(tools);

    auto* properties = new GroupBox(tr("Properties"), this);
    auto* grid = new QGridLayout(properties);
    grid->setSpacing(UIScaled(10));
    iconLabel = new Label(tr("Icon:"), properties);
    iconLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    grid->addWidget(iconLabel, 0, 0);
    auto* pagesHolder = new QWidget(properties);
    // The page order is relied on elsewhere: 0 is the disabled blank combo, 1 the sticky note
    // icons and 2 the attachment icons. ResetProperties and the Enable methods switch pages by
    // these indexes.
    iconPages = new QStackedLayout(pagesHolder);
    auto* blank = new ComboBox(pagesHolder);
    stickyNoteIconCombo = new ComboBox(pagesHolder);
    fileAttachmentIconCombo = new ComboBox(pagesHolder);
    for (ComboBox* c : {blank, stickyNoteIconCombo, fileAttachmentIconCombo}) {
        c->setMinimumWidth(UIScaled(90 + 20));
        c->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        iconPages->addWidget(c);
    }
    blank->setEnabled(false);
    for (const char* name : kStickyNoteIcons) stickyNoteIconCombo->addItem(QString::fromLatin1(name));
    for (const char* name : kFileAttachmentIcons) fileAttachmentIconCombo->addItem(QString::fromLatin1(name));
    stickyNoteIconCombo->setCurrentText(QStringLiteral("Note"));
    fileAttachmentIconCombo->setCurrentText(QStringLiteral("PushPin"));
    stickyNoteIconCombo->setEditable(false);
    fileAttachmentIconCombo->setEditable(false);
    connect(stickyNoteIconCombo, &QComboBox::currentTextChanged, this,
            &PDFAnnotationsPanel::OnStickyNoteIconNameComboBoxCurrentTextChanged);
    connect(fileAttachmentIconCombo, &QComboBox::currentTextChanged, this,
            &PDFAnnotationsPanel::OnFileAttachmentIconNameComboBoxCurrentTextChanged);
    iconPages->setCurrentIndex(0);
    grid->addWidget(pagesHolder, 0, 1, 1, 3);
    colorCheckBox = new CheckBox(tr("Color:"), properties);
    colorCheckBox->setChecked(false);
    colorCheckBox->setEnabled(false);
    connect(colorCheckBox, &QCheckBox::toggled, this, &PDFAnnotationsPanel::OnColorUsageChanged);
    grid->addWidget(colorCheckBox, 1, 0);
    colorButton = new ColorPickerButton(properties);
    colorButton->setMinimumWidth(UIScaled(20));
    colorButton->setFixedHeight(UIScaled(20));
    colorButton->setEnabled(false);
    connect(colorButton, &ColorPickerButton::ColorChanged, this, &PDFAnnotationsPanel::OnColorValueChanged);
    grid->addWidget(colorButton, 1, 1);
    opacityLabel = new Label(tr("Opacity:"), properties);
    opacityLabel->setEnabled(false);
    grid->addWidget(opacityLabel, 2, 0);
    opacitySpinBox = new SpinBox(properties);
    opacitySpinBox->setMinimumWidth(UIScaled(20));
    opacitySpinBox->setFixedHeight(UIScaled(22));
    opacitySpinBox->setRange(0, 100);
    opacitySpinBox->setSingleStep(1);
    opacitySpinBox->setValue(80);
    opacitySpinBox->setSuffix(QStringLiteral(" %"));
    // With keyboard tracking off, typing 75 reports one change to 75 when the entry is finished,
    // not 7 and then 75, so one edit gives one opacity request.
    opacitySpinBox->setKeyboardTracking(false);
    opacitySpinBox->setEnabled(false);
    savedOpacity = opacitySpinBox->value() / 100.0;
    connect(opacitySpinBox, qOverload<int>(&QSpinBox::valueChanged), this, &PDFAnnotationsPanel::OnOpacityValueChanged);
    grid->addWidget(opacitySpinBox, 2, 1);
    properties->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    main->addWidget(properties);

    auto* comments = new GroupBox(tr("Comments"), this);
    auto* commentsLayout = new QVBoxLayout(comments);
    commentsLayout->setSpacing(UIScaled(10));
    commentsContainer = new QWidget(comments);
    auto* containerLayout = new QVBoxLayout(commentsContainer);
    containerLayout->setSpacing(UIScaled(10));
    containerLayout->setContentsMargins(0, 0, 0, 0);
    commentsContainer->setMinimumWidth(UIScaled(280));
    commentsLayout->addWidget(commentsContainer);
    comments->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    main->addWidget(comments);

    ContentWidget()->setLayout(main);
    FinishLayout(false);
}

// noColor may be null for a caller that wants just the colour. The button's colour is returned
// even when the box is unchecked, so it is in use only if noColor comes back false.
QColor PDFAnnotationsPanel::GetColor(bool* noColor) const
{
    if (noColor != nullptr) *noColor = !colorCheckBox->isChecked();
    return colorButton->GetColor();
}

QString PDFAnnotationsPanel::GetStickyNoteIconName() const { return stickyNoteIconCombo->currentText(); }

QString PDFAnnotationsPanel::GetFileAttachmentIconName() const { return fileAttachmentIconCombo->currentText(); }

double PDFAnnotationsPanel::GetOpacity() const { return opacitySpinBox->value() / 100.0; }

int PDFAnnotationsPanel::GetIconPage() const { return iconPages->currentIndex(); }

// Shows a colour without reporting it. The blocked checkbox does not run OnColorUsageChanged, so
// the button's enabled state has to be set here by hand. The colour is stored even with noColor
// and is there again when the user checks the box.
void PDFAnnotationsPanel::SetColor(bool noColor, const QColor& color)
{
    {
        const QSignalBlocker block(colorCheckBox);
        colorCheckBox->setChecked(!noColor);
    }
    const QSignalBlocker block(colorButton);
    colorButton->SetColor(color);
    colorButton->setEnabled(!noColor);
}

// Decides whether an edit belongs to annotations still to be made or goes out as a request. The
// range takes in the delete tool, 11, and leaves out tool 1 of the same mode kind.
bool PDFAnnotationsPanel::IsAnnotationToolActive() const
{
    return mode.kind == 3 && mode.annotationTool >= 2 && mode.annotationTool <= 11;
}

// Unlike SetColor, this leaves the button's enabled state alone; EnableMarkupProperties derives it
// from the checkbox when the tool's mode arrives.
void PDFAnnotationsPanel::ApplyDefaultColor(bool useColor, const QColor& color)
{
    const QSignalBlocker a(colorCheckBox);
    const QSignalBlocker b(colorButton);
    colorCheckBox->setChecked(useColor);
    colorButton->SetColor(color);
}

// What the user chose wins over the preset, item by item. With presetOpacity at 0.5 and nothing
// else chosen, the underline tool shows its own colour at 50 %. For a tool without a colour the
// button keeps the colour it shows, and just the box is unchecked.
void PDFAnnotationsPanel::ApplyToolPreset(int tool)
{
    const ToolPreset preset = PresetOf(tool);
    if (preset.color)
        ApplyDefaultColor(presetUseColor.value_or(preset.useColor),
                          presetColor.value_or(preset.useColor ? preset.value : colorButton->GetColor()));
    if (preset.opacity >= 0) SetOpacityValue(presetOpacity.value_or(preset.opacity));
}

// Rounding matters: 0.29 * 100 comes out just below 29 in a double, and a bare int cast would show
// 28. The spin box clamps the result to its range of 0 to 100.
void PDFAnnotationsPanel::SetOpacityValue(double value)
{
    const QSignalBlocker block(opacitySpinBox);
    opacitySpinBox->setValue(int(std::round(value * 100)));
}

// checked is the button's state after the click: true starts the tool, false ends it. The
// watermark slot passes false as well, so that tool has to be handled before the test, or it would
// emit ToolDeactivated.
void PDFAnnotationsPanel::OnToolButtonClicked(int tool, bool checked)
{
    if (tool == WatermarkTool) {
        emit WatermarkToolSelected();
        return;
    }
    if (!checked) {
        // Puts back what stood in the box before the highlight: with 80 % shown at activation,
        // unchecking shows 80 % again. An opacity the user picked in between stays in
        // presetOpacity and returns with the next tool that sets one.
        if (tool == HighlightTool) SetOpacityValue(savedOpacity);
        emit ToolDeactivated();
        return;
    }
    // The tool's own colour and opacity are shown (and used) before its
    // signal goes out; the highlight keeps the value it replaced for its
    // unchecking.
    if (tool == HighlightTool) savedOpacity = opacitySpinBox->value() / 100.0;
    ApplyToolPreset(tool);
    switch (tool) {
    case StickyNoteTool: emit StickyNoteToolActivated(); break;
    case LinkTool: emit LinkToolSelected(); break;
    case StampTool: emit StampToolSelected(); break;
    case HighlightTool: emit HighlightToolActivated(); break;
    case UnderlineTool: emit UnderlineToolActivated(); break;
    case SquigglyTool: emit SquigglyToolActivated(); break;
    case StrikeOutTool: emit StrikeOutToolActivated(); break;
    case CaretTool: emit CaretToolActivated(); break;
    case FileAttachmentTool: emit FileAttachmentToolSelected(); break;
    case DeleteTool: emit DeleteToolActivated(); break;
    default: break;
    }
}

// While a tool is active no request goes out. The chosen name just stays in the combo, where
// GetStickyNoteIconName returns it.
void PDFAnnotationsPanel::OnStickyNoteIconNameComboBoxCurrentTextChanged(const QString& text)
{
    if (!IsAnnotationToolActive()) emit StickyNoteIconNameChanged(text);
}

// Same split as for the sticky note icon; the waiting name is returned by
// GetFileAttachmentIconName.
void PDFAnnotationsPanel::OnFileAttachmentIconNameComboBoxCurrentTextChanged(const QString& text)
{
    if (!IsAnnotationToolActive()) emit FileAttachmentIconNameChanged(text);
}

// ColorChanged takes noColor, the opposite of the box's state, hence the negation. With a tool
// active, unchecking is stored as a choice too: a stored false leaves the box unchecked for later
// tools whose preset would check it.
void PDFAnnotationsPanel::OnColorUsageChanged(bool useColor)
{
    colorButton->setEnabled(useColor);
    if (IsAnnotationToolActive()) presetUseColor = useColor;
    else emit ColorChanged(!useColor, colorButton->GetColor());
}

void PDFAnnotationsPanel::OnColorValueChanged(QColor newColor)
{
    // A colour picked for the next annotation is also the choice of having
    // one (the button takes clicks only while the box is checked).
    if (IsAnnotationToolActive()) {
        presetColor = newColor;
        presetUseColor = colorCheckBox->isChecked();
    } else {
        emit ColorChanged(!colorCheckBox->isChecked(), newColor);
    }
}

// The box counts in whole percent, the preset and the signal in fractions: 45 becomes 0.45.
void PDFAnnotationsPanel::OnOpacityValueChanged(int opacityPercents)
{
    if (IsAnnotationToolActive()) presetOpacity = opacityPercents / 100.0;
    else emit OpacityChanged(opacityPercents / 100.0);
}

// Disables the controls but keeps their values. The two icon combos are not disabled themselves;
// page 0 puts the blank one in their place.
void PDFAnnotationsPanel::ResetProperties()
{
    iconPages->setCurrentIndex(0);
    for (QWidget* w : {static_cast<QWidget*>(iconLabel), static_cast<QWidget*>(colorCheckBox),
                       static_cast<QWidget*>(colorButton), static_cast<QWidget*>(opacityLabel),
                       static_cast<QWidget*>(opacitySpinBox)})
        w->setEnabled(false);
}

// The button follows the checkbox, so a tool or annotation without a colour comes up with the box
// usable and the button still disabled.
void PDFAnnotationsPanel::EnableMarkupProperties()
{
    colorCheckBox->setEnabled(true);
    colorButton->setEnabled(colorCheckBox->isChecked());
    opacityLabel->setEnabled(true);
    opacitySpinBox->setEnabled(true);
}

void PDFAnnotationsPanel::EnableStickyNoteProperties()
{
    iconPages->setCurrentIndex(1);
    iconLabel->setEnabled(true);
    EnableMarkupProperties();
}

void PDFAnnotationsPanel::EnableFileAttachmentProperties()
{
    iconPages->setCurrentIndex(2);
    iconLabel->setEnabled(true);
    EnableMarkupProperties();
}

// The member is cleared before the delete, so that code reached meanwhile finds null and not a
// half-destroyed tree, and the disconnect keeps signals sent during destruction from the panel.
// Since the delete is immediate, no method of the tree may still be running when this is called.
void PDFAnnotationsPanel::DropCommentTree()
{
    if (commentTree == nullptr) return;
    // At once, not later: its comments hold annotations of a document that
    // may go right after the view does.
    CommentsTreeWidget* tree = std::exchange(commentTree, nullptr);
    disconnect(tree, nullptr, this, nullptr);
    commentsContainer->layout()->removeWidget(tree);
    delete tree;
}

// Leaves commentTree null when there is no view or its document is no PDF. An existing tree has to
// be dropped first, since the pointer is simply overwritten. fill is false for a busy document;
// OnInteractionModeChanged replaces a tree built empty once the document is free.
void PDFAnnotationsPanel::BuildCommentTree(bool fill)
{
    auto* document = view != nullptr ? qobject_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    if (document == nullptr) return;
    commentTree = new CommentsTreeWidget(fill, document, commentsContainer);
    // The tree's requests are joined signal to signal, so the panel passes them on unchanged. The
    // undo stack's connection further down has the tree as its receiver, so Qt drops it when the
    // tree is deleted.
    connect(commentTree, &CommentsTreeWidget::DeleteReplyRequested, this, &PDFAnnotationsPanel::DeleteReplyRequested);
    connect(commentTree, &CommentsTreeWidget::DeleteRootAnnotationRequest, this,
            &PDFAnnotationsPanel::DeleteRootAnnotationRequest);
    connect(commentTree, &CommentsTreeWidget::AddReplyRequested, this, &PDFAnnotationsPanel::AddReplyRequested);
    connect(commentTree, &CommentsTreeWidget::AnnotationSelectionRequest, this,
            &PDFAnnotationsPanel::AnnotationSelectionRequest);
    connect(commentTree, &CommentsTreeWidget::AnnotationCommentChangeRequested, this,
            &PDFAnnotationsPanel::AnnotationCommentChangeRequested);
    connect(commentTree, &CommentsTreeWidget::MarkStateSetRequest, this, &PDFAnnotationsPanel::MarkStateSetRequest);
    connect(commentTree, &CommentsTreeWidget::ReviewStateSetRequest, this, &PDFAnnotationsPanel::ReviewStateSetRequest);
    commentsContainer->layout()->addWidget(commentTree);
    // Every edit, undo and redo may change an annotation's modification date.
    if (UndoStack* undoStack = view->GetUndoStack())
        connect(undoStack, &UndoStack::DocumentChanged, commentTree, &CommentsTreeWidget::ShowModificationDates);
}

// view must be set first, as BuildCommentTree takes the document from it. At the end the view's
// current annotation is shown by a direct call, because it was selected before the new tree
// existed.
void PDFAnnotationsPanel::SetMainDocView(MainDocView* newView)
{
    view = newView;
    DropCommentTree();
    if (view == nullptr) return;
    BuildCommentTree(!view->GetInteractionMode().busy);
    if (AnnotationController* controller = view->GetAnnotationController())
        if (AnnotationPtr current = controller->GetCurrentAnnotation()) OnCurrentAnnotationChanged(current);
}

void PDFAnnotationsPanel::OnInteractionModeChanged(const InteractionMode& newMode)
{
    // The test reads newMode because mode still holds the previous one at this point.
    if (commentTree != nullptr && commentTree->IsBuiltEmpty() && !newMode.busy) {
        DropCommentTree();
        BuildCommentTree(true);
    }
    mode = newMode;
    setEnabled(!mode.busy);
    // A busy document is not read: the threads fill on when it is free.
    if (commentTree != nullptr) commentTree->SetFillPaused(mode.busy);
    // The buttons are set from the mode and not from the click, so a tool that was ended elsewhere
    // loses its mark too. With annotation tool 5 the highlight button is checked and the others
    // are unchecked.
    for (int t = 0; t < ToolCount; ++t) {
        if (t == WatermarkTool) continue;
        const QSignalBlocker block(buttons[t]);
        buttons[t]->setChecked(mode.kind == 3 && mode.annotationTool == kTools[t].modeTool);
    }
    // Tool 1 of this kind keeps the properties as they stand. For the others the reset has to come
    // before the switch, which enables just what the active tool uses.
    if (!(mode.kind == 3 && mode.annotationTool == 1)) ResetProperties();
    if (mode.kind == 3) {
        // Stamp (4), caret (9) and delete (11) fall to the default and leave the controls
        // disabled, even though the stamp and caret presets have put values into them.
        switch (mode.annotationTool) {
        case 2: EnableStickyNoteProperties(); break;
        case 3:
        case 5:
        case 6:
        case 7:
        case 8: EnableMarkupProperties(); break;
        case 10: EnableFileAttachmentProperties(); break;
        default: break;
        }
    } else if (mode.kind == 1 && mode.selectionTool == 0 && view != nullptr) {
        // The reset above has just switched the controls off, so they are filled again from the
        // annotation that is still selected.
        if (AnnotationController* controller = view->GetAnnotationController())
            if (AnnotationPtr current = controller->GetCurrentAnnotation()) OnCurrentAnnotationChanged(current);
    }
}

void PDFAnnotationsPanel::ShowAnnotationOpacity(const AnnotationPtr& annotation)
{
    SetOpacityValue(annotation->GetOpacity());
}

void PDFAnnotationsPanel::ShowAnnotationColor(const AnnotationPtr& annotation)
{
    bool noColor = false;
    const QColor color = annotation->GetColor(noColor);
    SetColor(noColor, color);
}

// Besides being a slot, this is called directly to show a selection again. A null annotation means
// that nothing is selected; the tree is told before the null test, so that it hears of this as
// well.
void PDFAnnotationsPanel::OnCurrentAnnotationChanged(AnnotationPtr annotation)
{
    ResetProperties();
    if (commentTree != nullptr) {
        EnsureWidgetVisibleLater(commentTree, 50, 50);
        commentTree->OnCurrentAnnotationChanged(commentTree->FindCommentWidget(annotation));
    }
    if (!annotation) return;
    // An icon name outside the list leaves the combo as it was. The signals are blocked so that
    // showing an icon does not ask to change it.
    const auto showIcon = [](ComboBox* combo, const QString& name) {
        const int i = combo->findText(name);
        if (i < 0) return;
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(i);
    };
    switch (annotation->GetType()) {
    case StickyNote:
        EnableStickyNoteProperties();
        // The cast guards the icon alone: an object that reports this type but is of another class
        // still gets its colour and opacity shown.
        if (auto* note = dynamic_cast<StickyNoteAnnotation*>(annotation.get()))
            showIcon(stickyNoteIconCombo, note->GetIconType());
        ShowAnnotationColor(annotation);
        ShowAnnotationOpacity(annotation);
        break;
    case Link:
    case Highlight:
    case Underline:
    case Squiggly:
    case StrikeOut:
    // The drawn kinds have a colour (their stroke; a free text's fill) and an
    // opacity the colour and opacity commands change as well.
    case FreeText:
    case Line:
    case Square:
    case Circle:
    case Polygon:
    case PolyLine:
    case Ink:
        EnableMarkupProperties();
        ShowAnnotationColor(annotation);
        ShowAnnotationOpacity(annotation);
        break;
    // The caret's opacity is displayed while the controls stay disabled, and its colour is not
    // shown.
    case Caret: ShowAnnotationOpacity(annotation); break;
    case FileAttachment:
        EnableFileAttachmentProperties();
        if (auto* file = dynamic_cast<FileAttachmentAnnotation*>(annotation.get()))
            showIcon(fileAttachmentIconCombo, file->GetIconType());
        ShowAnnotationColor(annotation);
        ShowAnnotationOpacity(annotation);
        break;
    // A watermark offers opacity and no colour, so these two widgets are enabled directly instead
    // of the whole set in EnableMarkupProperties.
    case Watermark:
        opacityLabel->setEnabled(true);
        opacitySpinBox->setEnabled(true);
        ShowAnnotationOpacity(annotation);
        break;
    default: break;
    }
    // Showing the values must not have enabled the colour button of a box
    // left unchecked.
    if (!colorCheckBox->isChecked()) colorButton->setEnabled(false);
}

// Refreshes one comment and makes it the current one. If the annotation has no comment in the
// tree, neither a text nor the selection changes.
void PDFAnnotationsPanel::OnAnnotationCommentChanged(AnnotationPtr annotation)
{
    if (commentTree == nullptr) return;
    EnsureWidgetVisibleLater(commentTree, 50, 50);
    CommentWidget* comment = commentTree->FindCommentWidget(annotation);
    if (comment == nullptr) return;
    comment->ShowContents();
    comment->ShowModificationDate();
    // The previous comment is deselected first, so that two are not marked at once. A comment that
    // is current already is not switched off and on again.
    if (CommentWidget* old = commentTree->GetCurrentComment(); old != nullptr && old != comment) old->Deselect();
    comment->Select();
    commentTree->SetCurrentComment(comment);
    commentTree->ScrollToLater(comment);
}

// index is the reply's place under its parent. commentTree is null while the view has no PDF
// document, and then there is nothing to update.
void PDFAnnotationsPanel::OnAnnotationReplyAdded(AnnotationPtr parentAnnotation, AnnotationPtr reply, int index)
{
    if (commentTree == nullptr) return;
    EnsureWidgetVisibleLater(commentTree, 50, 50);
    commentTree->OnAnnotationReplyAdded(parentAnnotation, reply, index);
}

// A removal does not bring the tree into view, unlike additions and state changes.
void PDFAnnotationsPanel::OnAnnotationReplyRemoved(AnnotationPtr annotation)
{
    if (commentTree != nullptr) commentTree->OnAnnotationReplyRemoved(annotation);
}

void PDFAnnotationsPanel::OnAnnotationStateSet(AnnotationPtr annotation)
{
    if (commentTree == nullptr) return;
    EnsureWidgetVisibleLater(commentTree, 50, 50);
    commentTree->OnAnnotationStateSet(annotation);
}

void PDFAnnotationsPanel::OnAnnotationMarkedStateSet(AnnotationPtr annotation)
{
    if (commentTree == nullptr) return;
    EnsureWidgetVisibleLater(commentTree, 50, 50);
    commentTree->OnAnnotationMarkedStateSet(annotation);
}

void PDFAnnotationsPanel::OnRootAnnotationAdded(AnnotationPtr annotation, int index)
{
    if (commentTree == nullptr) return;
    EnsureWidgetVisibleLater(commentTree, 50, 50);
    commentTree->OnRootAnnotationAdded(annotation, index);
}

void PDFAnnotationsPanel::OnRootAnnotationRemoved(AnnotationPtr annotation)
{
    if (commentTree != nullptr) commentTree->OnRootAnnotationRemoved(annotation);
}

}  // namespace Corvane::Qira
