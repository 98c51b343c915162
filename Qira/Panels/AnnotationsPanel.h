#pragma once
// The "PDF Annotations" panel of the right dock: the tool buttons that
// start adding annotations (or the delete tool), the properties of the
// selected annotation or of those the active tool will create (icon,
// colour, opacity), and the comment threads of the document. The panel does
// no PDF work: it talks to the view's annotation controller only through
// signals, which the controller connects when it is bound to the panel, and
// it learns the active tool from the view's interaction mode. Values the
// program puts into the controls are set with their signals blocked, so
// only the user's own edits become requests.

#include <QColor>
#include <QPushButton>

#include <optional>

#include "Qira/Annotations/annotation.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/PageRenderingJob.h"

class QStackedLayout;

namespace Corvane::Qira {

class CheckBox;
class ColorPickerButton;
class ComboBox;
class CommentsTreeWidget;
class Label;
class SpinBox;

class PDFAnnotationsPanel : public RightSidePanel {
    Q_OBJECT
public:
    // The tools in button order; the interaction mode's tool numbers.
    enum Tool { StickyNoteTool, LinkTool, StampTool, HighlightTool, UnderlineTool, SquigglyTool, StrikeOutTool,
                CaretTool, FileAttachmentTool, WatermarkTool, DeleteTool, ToolCount };
    static int ModeToolOf(int tool);

    explicit PDFAnnotationsPanel(QWidget* parent);

    void SetMainDocView(MainDocView* view) override;
    void OnInteractionModeChanged(const InteractionMode& mode) override;

    QColor GetColor(bool* noColor) const;
    QString GetStickyNoteIconName() const;
    QString GetFileAttachmentIconName() const;
    double GetOpacity() const;
    void SetColor(bool noColor, const QColor& color);

    CommentsTreeWidget* GetCommentTree() const { return commentTree; }
    ToolButton* GetToolButton(int tool) const { return buttons[tool]; }
    ComboBox* GetStickyNoteIconCombo() const { return stickyNoteIconCombo; }
    ComboBox* GetFileAttachmentIconCombo() const { return fileAttachmentIconCombo; }
    CheckBox* GetColorCheckBox() const { return colorCheckBox; }
    ColorPickerButton* GetColorButton() const { return colorButton; }
    SpinBox* GetOpacitySpinBox() const { return opacitySpinBox; }
    Label* GetIconLabel() const { return iconLabel; }
    int GetIconPage() const;

signals:
    void AddReplyRequested(AnnotationPtr annotationPtr);
    void AnnotationCommentChangeRequested(AnnotationPtr annotationPtr, QString text);
    void AnnotationSelectionRequest(AnnotationPtr annotationPtr);
    void DeleteReplyRequested(AnnotationPtr annotationPtr, AnnotationPtr parentAnnotationPtr, int indexInParent);
    void DeleteRootAnnotationRequest(AnnotationPtr annotationPtr, int index);
    void MarkStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationMarkedState state);
    void ReviewStateSetRequest(AnnotationPtr annotationPtr, Corvane::Qira::AnnotationReviewState state);
    void StickyNoteToolActivated();
    void LinkToolSelected();
    void StampToolSelected();
    void HighlightToolActivated();
    void UnderlineToolActivated();
    void SquigglyToolActivated();
    void StrikeOutToolActivated();
    void CaretToolActivated();
    void FileAttachmentToolSelected();
    void WatermarkToolSelected();
    void DeleteToolActivated();
    void ToolDeactivated();
    void StickyNoteIconNameChanged(QString name);
    void FileAttachmentIconNameChanged(QString name);
    void ColorChanged(bool noColor, QColor color);
    void OpacityChanged(double opacity);

public slots:
    void OnAnnotationCommentChanged(AnnotationPtr annotation);
    void OnCurrentAnnotationChanged(AnnotationPtr annotation);
    void OnAnnotationReplyAdded(AnnotationPtr parentAnnotation, AnnotationPtr annotationReply, int indexInParentAnnotation);
    void OnAnnotationReplyRemoved(AnnotationPtr annotation);
    void OnAnnotationStateSet(AnnotationPtr annotation);
    void OnAnnotationMarkedStateSet(AnnotationPtr annotation);
    void OnRootAnnotationAdded(AnnotationPtr annotationPtr, int index);
    void OnRootAnnotationRemoved(AnnotationPtr annotation);

private slots:
    void OnStickyNoteToolButtonClicked(bool checked) { OnToolButtonClicked(StickyNoteTool, checked); }
    void OnLinkToolButtonClicked(bool checked) { OnToolButtonClicked(LinkTool, checked); }
    void OnStampToolButtonClicked(bool checked) { OnToolButtonClicked(StampTool, checked); }
    void OnHighlightToolButtonClicked(bool checked) { OnToolButtonClicked(HighlightTool, checked); }
    void OnUnderlineToolButtonClicked(bool checked) { OnToolButtonClicked(UnderlineTool, checked); }
    void OnSquigglyToolButtonClicked(bool checked) { OnToolButtonClicked(SquigglyTool, checked); }
    void OnStrikeOutToolButtonClicked(bool checked) { OnToolButtonClicked(StrikeOutTool, checked); }
    void OnCaretToolButtonClicked(bool checked) { OnToolButtonClicked(CaretTool, checked); }
    void OnAttachmentToolButtonClicked(bool checked) { OnToolButtonClicked(FileAttachmentTool, checked); }
    void OnDeleteToolButtonClicked(bool checked) { OnToolButtonClicked(DeleteTool, checked); }
    void OnWatermarkToolButtonClicked() { OnToolButtonClicked(WatermarkTool, false); }
    void OnStickyNoteIconNameComboBoxCurrentTextChanged(const QString& text);
    void OnFileAttachmentIconNameComboBoxCurrentTextChanged(const QString& text);
    void OnToolButtonClicked(int tool, bool checked);
    void OnColorUsageChanged(bool useColor);
    void OnColorValueChanged(QColor newColor);
    void OnOpacityValueChanged(int opacityPercents);

private:
    bool IsAnnotationToolActive() const;
    // Shows a tool's colour (signals blocked).
    void ApplyDefaultColor(bool useColor, const QColor& color);
    // The tool's colour and opacity, or what the user set for the next
    // annotation.
    void ApplyToolPreset(int tool);
    void SetOpacityValue(double value);
    void ResetProperties();
    void EnableStickyNoteProperties();
    void EnableFileAttachmentProperties();
    void EnableMarkupProperties();
    void ShowAnnotationColor(const AnnotationPtr& annotation);
    void ShowAnnotationOpacity(const AnnotationPtr& annotation);
    void BuildCommentTree(bool fill);
    void DropCommentTree();

    MainDocView* view = nullptr;
    InteractionMode mode;
    QWidget* commentsContainer;
    CommentsTreeWidget* commentTree = nullptr;
    ToolButton* buttons[ToolCount] = {};
    Label* iconLabel;
    QStackedLayout* iconPages;
    ComboBox* stickyNoteIconCombo;
    ComboBox* fileAttachmentIconCombo;
    CheckBox* colorCheckBox;
    ColorPickerButton* colorButton;
    Label* opacityLabel;
    SpinBox* opacitySpinBox;
    double savedOpacity = 0.8;
    // What the user set in the properties while a tool was active: it
    // wins over a tool's own colour and opacity for every later tool.
    std::optional<bool> presetUseColor;
    std::optional<QColor> presetColor;
    std::optional<double> presetOpacity;
};

}  // namespace Corvane::Qira
