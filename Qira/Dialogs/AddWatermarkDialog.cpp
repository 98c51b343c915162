/*
 * Lets the user compose a watermark from an image or a text, with its look, place and page range,
 * and keeps the controls and a WatermarkOptions object in step. ApplyOptions fills the controls,
 * at the end of the constructor from the shared options and later from a template; StoreOptions
 * goes the other way, for a template or, on OK, into the shared options. Changes by the user reach
 * small slots that refresh the preview, the state of OK, or both. The page range is not part of
 * the options and is available only through the getters.
 */
#include "Qira/Dialogs/AddWatermarkDialog.h"

#include <QFormLayout>
#include <QImageReader>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/StoredPosition.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/WatermarkOptions.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Corvane::Qira {

namespace {

// Made at the first call and shared by all watermark dialogs while the program runs.
StoredDialogPosition& WatermarkDialogPosition()
{
    static StoredDialogPosition position;
    return position;
}

const QString kTemplateFilter = QStringLiteral("Watermark Template Files (*.wmkt)");

// The row whose item data is number; -1 when none.
int RowOfNumber(const QComboBox* box, int number)
{
    return box->findData(number);
}

// The number goes into the item data, which the getters and RowOfNumber use. Reordering a table
// therefore keeps stored numbers valid, but not the rows that are set by index: 0 for the
// alignment and 4 for the anchor.
void Fill(ComboBox* box, const AddWatermarkDialog::Table& table)
{
    for (const auto& [number, text] : table) box->addItem(text, number);
}

void ExpandingFixed(QWidget* w) { w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

void ShowImageFailure(const QString& cause)
{
    // A free function has no tr() of its own, so it borrows the dialog's translation context.
    ErrorMessageDialog::ShowMessage(AddWatermarkDialog::tr("Image load failed!\nCause: %1").arg(cause), nullptr);
}

}  // namespace

AddWatermarkDialog::AlignedSpinBox::AlignedSpinBox(Qt::Alignment alignment, QWidget* parent) : SpinBox(parent)
{
    setAlignment(alignment);
}

const AddWatermarkDialog::Table& AddWatermarkDialog::AlignmentTable()
{
    // Built once, at the first call: the texts keep the language that was installed then. Center
    // comes first because row 0 is both the starting row and the fallback for an unknown
    // alignment.
    static const Table table{{Qt::AlignHCenter, tr("Center")}, {Qt::AlignLeft, tr("Left")}, {Qt::AlignRight, tr("Right")}};
    return table;
}

const AddWatermarkDialog::Table& AddWatermarkDialog::AnchorTable()
{
    // The numbers run row by row through a 3 x 3 grid, so a number is 3 * row + column: Right, in
    // the middle row and last column, is 3 * 1 + 2 = 5. Rows and numbers coincide here, which
    // makes row 4 Middle.
    static const Table table{{0, tr("Top Left")},    {1, tr("Top")},    {2, tr("Top Right")},
                             {3, tr("Left")},        {4, tr("Middle")}, {5, tr("Right")},
                             {6, tr("Bottom Left")}, {7, tr("Bottom")}, {8, tr("Bottom Right")}};
    return table;
}

// A null document is allowed: the dialog then works with one page and fetches no system fonts.
AddWatermarkDialog::AddWatermarkDialog(PdfDocument* document_, QWidget* parent)
    : Dialog(parent), pageCount(document_ != nullptr ? static_cast<int>(document_->GetPageCount()) : 1),
      document(document_)
{
    setWindowTitle(tr("Add Watermark"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // A document without pages counts as one page, so that the page boxes get a valid range
    // starting at 1.
    pageCount = std::max(1, pageCount);

    // The preview fills column 0 beside two rows: the source group across columns 1 to 4, and
    // below it the four small groups. The template buttons form the third row.
    auto* outer = new QGridLayout;
    // The preview.
    auto* previewGroup = new GroupBox(tr("Preview"), this);
    previewGroup->setMinimumSize(UIScaled(240), UIScaled(240));
    auto* previewGrid = new QGridLayout(previewGroup);
    previewLabel = new Label(QString(), previewGroup);
    previewLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    previewLabel->setFrameStyle(QFrame::Panel);
    previewLabel->setAlignment(Qt::AlignCenter);
    previewGrid->addWidget(previewLabel, 0, 0);
    outer->addWidget(previewGroup, 0, 0, 2, 1);

    // The source: an image or a text.
    auto* source = new GroupBox(tr("Source"), this);
    auto* grid = new QGridLayout(source);
    imageChoice = new RadioButton(tr("Image:"), source);
    connect(imageChoice, &QAbstractButton::toggled, this, &AddWatermarkDialog::OnImageRadioToggled);
    grid->addWidget(imageChoice, 0, 0);
    imagePathField = new LineEdit(source);
    imagePathField->setMinimumWidth(UIScaled(200));
    imagePathField->setEnabled(false);
    grid->addWidget(imagePathField, 0, 1, 1, 5);
    browseButton = new StandardButton(tr("Browse..."), source);
    browseButton->setEnabled(false);
    connect(browseButton, &QPushButton::clicked, this, &AddWatermarkDialog::OnImageBrowseButtonClicked);
    grid->addWidget(browseButton, 0, 6);
    scaleLabel = new Label(tr("Scale:"), source);
    scaleLabel->setEnabled(false);
    grid->addWidget(scaleLabel, 1, 1);
    scaleBox = new AlignedSpinBox(Qt::AlignRight, source);
    ExpandingFixed(scaleBox);
    scaleBox->setFixedSize(UIScaled(70), UIScaled(22));
    scaleBox->setRange(WatermarkOptions::kMinScale, WatermarkOptions::kMaxScale);
    // The values set in this constructor matter even though ApplyOptions runs at its end: that
    // method fills only the controls of the source named by the options. With a text watermark
    // stored, the scale stays at this 100.
    scaleBox->setValue(100);
    scaleBox->setSingleStep(1);
    scaleBox->setSuffix(QStringLiteral("%"));
    // A typed number is reported when the typing ends, so the preview is refreshed once and not
    // after each digit.
    scaleBox->setKeyboardTracking(false);
    scaleBox->setEnabled(false);
    // Connected after the range and the value are set, as for the other boxes, so that no slot
    // runs while the dialog is still being built.
    connect(scaleBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddWatermarkDialog::OnScaleChanged);
    grid->addWidget(scaleBox, 1, 2);

    textChoice = new RadioButton(tr("Text:"), source);
    connect(textChoice, &QAbstractButton::toggled, this, &AddWatermarkDialog::OnTextRadioToggled);
    grid->addWidget(textChoice, 2, 0, Qt::AlignTop);
    textField = new TextEdit(source);
    textField->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    textField->setMinimumWidth(UIScaled(200));
    textField->setFixedHeight(UIScaled(50));
    // Pasted text loses its formatting on arrival. GetText() returns plain text only, so the field
    // shows nothing that the watermark would not keep.
    textField->setAcceptRichText(false);
    // Tab moves on to the next control instead of putting a tab into the watermark's text.
    textField->setTabChangesFocus(true);
    connect(textField, &QTextEdit::textChanged, this, &AddWatermarkDialog::OnTextChanged);
    // Spans two rows and four columns, which leaves columns 5 and 6 free for the alignment above
    // the spacing.
    grid->addWidget(textField, 2, 1, 2, 4);
    alignmentLabel = new Label(tr("Align:"), source);
    grid->addWidget(alignmentLabel, 2, 5);
    alignmentBox = new ComboBox(source);
    ExpandingFixed(alignmentBox);
    alignmentBox->setMinimumWidth(UIScaled(50));
    Fill(alignmentBox, AlignmentTable());
    alignmentBox->setCurrentIndex(0);
    connect(alignmentBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AddWatermarkDialog::OnTextAlignmentChanged);
    grid->addWidget(alignmentBox, 2, 6);
    spacingLabel = new Label(tr("Spacing:"), source);
    grid->addWidget(spacingLabel, 3, 5);
    spacingBox = new DoubleSpinBox(source);
    ExpandingFixed(spacingBox);
    spacingBox->setMinimumWidth(UIScaled(50));
    spacingBox->setFixedHeight(UIScaled(22));
    spacingBox->setRange(WatermarkOptions::kMinLineSpacing, WatermarkOptions::kMaxLineSpacing);
    spacingBox->setValue(1.15);
    spacingBox->setSingleStep(0.05);
    spacingBox->setSuffix(QStringLiteral("  line(s)"));
    spacingBox->setKeyboardTracking(false);
    spacingBox->setEnabled(false);
    connect(spacingBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &AddWatermarkDialog::OnTextLineSpacingChanged);
    grid->addWidget(spacingBox, 3, 6);
    fontLabel = new Label(tr("Font:"), source);
    grid->addWidget(fontLabel, 4, 1);
    fontBox = new FontComboBox(FontComboBox::kSystemFonts, source);
    fontBox->setMaxVisibleItems(25);
    ExpandingFixed(fontBox);
    fontBox->setMinimumWidth(UIScaled(200));
    fontBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (document != nullptr) {
        QMap<QString, PdfFont::Ptr> fonts;
        try {
            document->GetSystemFonts(fonts);
        } catch (...) {
            // The document has logged why; the list shows what was found.
        }
        FontComboBox::FontMap shown;
        for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it) shown.insert(it.key(), it.value());
        fontBox->SetSysFonts(shown);
    }
    // Comes after SetSysFonts so that the list includes those fonts, and runs without a document
    // as well.
    fontBox->RebuildList();
    connect(fontBox, &FontComboBox::FontNameChanged, this, &AddWatermarkDialog::OnFontNameChanged);
    grid->addWidget(fontBox, 4, 2);
    sizeLabel = new Label(tr("Size:"), source);
    grid->addWidget(sizeLabel, 4, 3);
    sizeBox = new FontSizeComboBox(source);
    ExpandingFixed(sizeBox);
    sizeBox->setMinimumWidth(UIScaled(50));
    sizeBox->SetSizeList(true);
    sizeBox->SetFontSize(72);
    connect(sizeBox, &FontSizeComboBox::FontSizeChanged, this, &AddWatermarkDialog::OnFontSizeChanged);
    // Finishing an edit in the size field has its own slot beside FontSizeChanged; both record the
    // size and refresh the preview.
    connect(sizeBox->lineEdit(), &QLineEdit::editingFinished, this, &AddWatermarkDialog::OnFontSizeEditingFinished);
    grid->addWidget(sizeBox, 4, 4);
    colorLabel = new Label(tr("Color:"), source);
    grid->addWidget(colorLabel, 4, 5);
    colorButton = new ColorPickerButton(source);
    colorButton->setMinimumWidth(UIScaled(20));
    ExpandingFixed(colorButton);
    colorButton->setFixedHeight(UIScaled(20));
    colorButton->SetColor(Qt::blue);
    connect(colorButton, &ColorPickerButton::ColorChanged, this, &AddWatermarkDialog::OnTextColorChanged);
    grid->addWidget(colorButton, 4, 6);
    outer->addWidget(source, 0, 1, 1, 4);

    // Makes the narrow number boxes for opacity, rotation and margin. The value is set in here and
    // the caller connects the signal afterwards, so the starting value triggers no slot.
    auto smallBox = [this](QWidget* parent, int low, int high, int value, int step, const QString& suffix) {
        auto* box = new AlignedSpinBox(Qt::AlignRight, parent);
        ExpandingFixed(box);
        box->setFixedSize(UIScaled(50), UIScaled(22));
        box->setRange(low, high);
        box->setValue(value);
        box->setSingleStep(step);
        box->setSuffix(suffix);
        box->setKeyboardTracking(false);
        return box;
    };
    // The appearance.
    auto* appearance = new GroupBox(tr("Appearance"), this);
    auto* appearanceGrid = new QGridLayout(appearance);
    appearanceGrid->addWidget(new Label(tr("Opacity:"), appearance), 0, 0);
    opacityBox = smallBox(appearance, WatermarkOptions::kMinOpacity, WatermarkOptions::kMaxOpacity, 20, 10,
                          QStringLiteral("%"));
    connect(opacityBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddWatermarkDialog::OnOpacityChanged);
    appearanceGrid->addWidget(opacityBox, 0, 1);
    appearanceGrid->addWidget(new Label(tr("Rotation:"), appearance), 1, 0);
    rotationBox = smallBox(appearance, WatermarkOptions::kMinAngle, WatermarkOptions::kMaxAngle, 45, 5,
                           QStringLiteral("\u00B0"));
    // Stepping past one end of the range continues at the other, as suits an angle.
    rotationBox->setWrapping(true);
    connect(rotationBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddWatermarkDialog::OnRotationChanged);
    appearanceGrid->addWidget(rotationBox, 1, 1);
    outer->addWidget(appearance, 1, 1);

    // The margin.
    auto* pageGroup = new GroupBox(tr("Page"), this);
    auto* pageForm = new QFormLayout(pageGroup);
    auto* marginRow = new QHBoxLayout;
    marginBox = smallBox(pageGroup, WatermarkOptions::kMinMargin, WatermarkOptions::kMaxMargin, 10, 1,
                         QStringLiteral("%"));
    connect(marginBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddWatermarkDialog::OnMarginChanged);
    marginRow->addWidget(marginBox);
    marginRow->addWidget(new Label(tr("of narrow side"), pageGroup));
    pageForm->addRow(new Label(tr("Margin:"), pageGroup), marginRow);
    outer->addWidget(pageGroup, 1, 2);

    // The anchor.
    auto* position = new GroupBox(tr("Position"), this);
    auto* positionForm = new QFormLayout(position);
    positionForm->setSpacing(UIScaled(10));
    positionForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    positionForm->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    positionForm->setLabelAlignment(Qt::AlignLeft);
    anchorBox = new ComboBox(position);
    anchorBox->setFixedWidth(UIScaled(90));
    Fill(anchorBox, AnchorTable());
    // Row 4 is Middle.
    anchorBox->setCurrentIndex(4);
    connect(anchorBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AddWatermarkDialog::OnAnchorComboBoxChanged);
    positionForm->addRow(new Label(tr("Anchor:"), position), anchorBox);
    outer->addWidget(position, 1, 3);

    // The page range.
    auto* range = new GroupBox(tr("Page Range"), this);
    auto* rangeGrid = new QGridLayout(range);
    firstLabel = new Label(tr("First:"), range);
    rangeGrid->addWidget(firstLabel, 0, 0);
    firstPageBox = new AlignedSpinBox(Qt::AlignRight, range);
    firstPageBox->setFixedWidth(UIScaled(50));
    firstPageBox->setRange(1, pageCount);
    firstPageBox->setValue(1);
    firstPageBox->setKeyboardTracking(false);
    // The slot calls UpdateOKButton, which reads lastPageBox and okButton. Neither exists yet, so
    // the first page must have its range and value before this connection is made.
    connect(firstPageBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddWatermarkDialog::OnFirstPageChanged);
    rangeGrid->addWidget(firstPageBox, 0, 1);
    lastLabel = new Label(tr("Last:"), range);
    rangeGrid->addWidget(lastLabel, 1, 0);
    lastPageBox = new AlignedSpinBox(Qt::AlignRight, range);
    lastPageBox->setFixedWidth(UIScaled(50));
    lastPageBox->setRange(1, pageCount);
    // First 1 and last pageCount cover the whole document until the user narrows the range.
    lastPageBox->setValue(pageCount);
    lastPageBox->setKeyboardTracking(false);
    connect(lastPageBox, qOverload<int>(&QSpinBox::valueChanged), this, &AddWatermarkDialog::OnLastPageChanged);
    rangeGrid->addWidget(lastPageBox, 1, 1);
    // With a single page there is nothing to choose; both boxes stay at 1, which UpdateOKButton
    // accepts as a valid range.
    for (QWidget* w : {static_cast<QWidget*>(firstLabel), static_cast<QWidget*>(firstPageBox),
                       static_cast<QWidget*>(lastLabel), static_cast<QWidget*>(lastPageBox)})
        w->setEnabled(pageCount > 1);
    outer->addWidget(range, 1, 4);

    // The templates.
    auto* templates = new QHBoxLayout;
    templates->setSpacing(UIScaled(10));
    templates->addStretch();
    loadButton = new StandardButton(tr("&Load Template..."), this);
    connect(loadButton, &QPushButton::clicked, this, &AddWatermarkDialog::OnLoadFromFileClicked);
    templates->addWidget(loadButton);
    saveButton = new StandardButton(tr("&Save Template..."), this);
    connect(saveButton, &QPushButton::clicked, this, &AddWatermarkDialog::OnSaveToFileClicked);
    templates->addWidget(saveButton);
    outer->addLayout(templates, 2, 1, 1, 4);

    MainLayout()->addLayout(outer);
    okButton = new StandardButton(tr("&OK"), this);
    cancelButton = new StandardButton(tr("&Cancel"), this);
    // Goes through a slot of its own, not straight to accept(), because the options have to be
    // stored first.
    connect(okButton, &QPushButton::clicked, this, &AddWatermarkDialog::OnOKButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, &AddWatermarkDialog::OnFinished);
    AddButtonBar(nullptr, okButton, cancelButton);

    // Must come after all controls and buttons are made: it sets most of them and ends by updating
    // OK and the preview.
    ApplyOptions(GetWatermarkOptions());
    WatermarkDialogPosition().Restore(this);
}

AddWatermarkDialog::~AddWatermarkDialog() = default;

// ---- getters ----------------------------------------------------------------------

bool AddWatermarkDialog::IsImageWatermark() const { return imageChoice->isChecked(); }
bool AddWatermarkDialog::IsTextWatermark() const { return textChoice->isChecked(); }
QString AddWatermarkDialog::GetImagePath() const { return imagePathField->text(); }
// Factors, not percentages: a scale of 50 % is returned as 0.5. The same holds for GetOpacity and
// GetMargin, while StoreOptions writes the plain percentages.
double AddWatermarkDialog::GetImageScale() const { return scaleBox->value() / 100.0; }
QString AddWatermarkDialog::GetText() const { return textField->toPlainText(); }
int AddWatermarkDialog::GetTextAlignment() const { return alignmentBox->currentData().toInt(); }
double AddWatermarkDialog::GetLineSpacing() const { return spacingBox->value(); }
// May be null; StoreOptions then stores an empty font name.
PdfFont::ConstPtr AddWatermarkDialog::GetFont() const { return fontBox->GetCurrentFont(); }
double AddWatermarkDialog::GetFontSize() const { return sizeBox->GetFontSize(); }
QColor AddWatermarkDialog::GetTextColor() const { return colorButton->GetColor(); }
double AddWatermarkDialog::GetOpacity() const { return opacityBox->value() / 100.0; }
int AddWatermarkDialog::GetRotation() const { return rotationBox->value(); }
double AddWatermarkDialog::GetMargin() const { return marginBox->value() / 100.0; }
int AddWatermarkDialog::GetAnchor() const { return anchorBox->currentData().toInt(); }
int AddWatermarkDialog::GetFirstPage() const { return firstPageBox->value(); }
int AddWatermarkDialog::GetLastPage() const { return lastPageBox->value(); }

QPointF AddWatermarkDialog::GetWatermarkPosition(int anchor, const QSize& pageSize, double margin, double angle,
                                                 const QSize& size)
{
    return WatermarkPlacement::GetWatermarkPosition(anchor, pageSize, margin, angle, size);
}

// ---- options ------------------------------------------------------------------------

void AddWatermarkDialog::StoreOptions(WatermarkOptions& options) const
{
    // Starting from the defaults clears what an earlier use left in the object. Only the fields of
    // the checked source are written after that, so storing an image watermark puts the text, font
    // and colour back to their defaults.
    options.SetDefaults();
    // Opacity, margin and image scale are stored as the whole percentages shown in the boxes: 20 %
    // is stored as 20, although GetOpacity() returns 0.2. ApplyOptions puts the same numbers back
    // unchanged.
    options.SetOpacity(opacityBox->value());
    options.SetAngle(rotationBox->value());
    options.SetMarginRatio(marginBox->value());
    options.SetAnchor(GetAnchor());
    if (IsImageWatermark()) {
        options.SetType(WatermarkOptions::kImage);
        options.SetImagePath(GetImagePath());
        options.SetImageScale(scaleBox->value());
    } else if (IsTextWatermark()) {
        options.SetType(WatermarkOptions::kText);
        options.SetText(GetText());
        options.SetTextAlignment(GetTextAlignment());
        options.SetLineSpacing(GetLineSpacing());
        const PdfFont::ConstPtr font = GetFont();
        options.SetFontName(font ? font->GetName() : QString());
        options.SetFontSize(GetFontSize());
        options.SetTextColor(GetTextColor());
    }
}

void AddWatermarkDialog::ApplyOptions(const WatermarkOptions& options)
{
    {
        // These four boxes change silently, and the update at the end of the method covers them
        // together. The inner braces end the blocking before the source is handled.
        const QSignalBlocker b1(opacityBox), b2(rotationBox), b3(marginBox), b4(anchorBox);
        opacityBox->setValue(options.GetOpacity());
        rotationBox->setValue(options.GetAngle());
        marginBox->setValue(options.GetMarginRatio());
        int row = RowOfNumber(anchorBox, options.GetAnchor());
        // The number can come from a template file, so an unknown one is reported and replaced by
        // Middle; otherwise the box would be left without a current row.
        if (row < 0) {
            ErrorMessageDialog::ShowMessage(tr("Wrong anchor value: ") + QString::number(options.GetAnchor()), this);
            row = 4;
        }
        anchorBox->setCurrentIndex(row);
    }
    if (options.GetType() == WatermarkOptions::kImage) {
        const QSignalBlocker b1(imageChoice), b2(imagePathField), b3(scaleBox);
        imageChoice->setChecked(true);
        // Reads the picture from disk again, since the options hold only its path. If the file is
        // gone or unreadable, the user is told and the dialog is left without an image, which
        // keeps OK disabled.
        LoadImage(options.GetImagePath());
        scaleBox->setValue(options.GetImageScale());
    } else if (options.GetType() == WatermarkOptions::kText) {
        const QSignalBlocker b1(textChoice), b2(textField), b3(alignmentBox), b4(spacingBox), b5(fontBox),
            b6(sizeBox), b7(colorButton);
        textChoice->setChecked(true);
        textField->setPlainText(options.GetText());
        int row = RowOfNumber(alignmentBox, options.GetTextAlignment());
        if (row < 0) {
            ErrorMessageDialog::ShowMessage(tr("Wrong alignment value: ") + QString::number(options.GetTextAlignment()),
                                            this);
            // Falls back to Center, the first row of the alignment table.
            row = 0;
        }
        alignmentBox->setCurrentIndex(row);
        spacingBox->setValue(options.GetLineSpacing());
        fontBox->SelectSysFontByName(options.GetFontName());
        sizeBox->SetFontSize(options.GetFontSize());
        colorButton->SetColor(options.GetTextColor());
    }
    if (options.GetType() == WatermarkOptions::kImage) browseButton->setFocus(Qt::OtherFocusReason);
    else textField->setFocus(Qt::OtherFocusReason);
    // Needed here because the controls were set with their signals blocked and LoadImage updates
    // neither of the two.
    UpdateOKButton();
    UpdatePreview();
}

// ---- the image ------------------------------------------------------------------------

bool AddWatermarkDialog::ReadImage(const QString& path, QImage& out, QString& cause)
{
    QImageReader reader(path);
    // The content decides the format, not the file name's extension, so a PNG file named .jpg can
    // still be read.
    reader.setDecideFormatFromContent(true);
    // The size is asked for before the pixels are decoded, so that an oversized picture is refused
    // without the memory for it being taken. A format that does not tell its size is refused as
    // well.
    const QSize size = reader.size();
    if (!size.isValid()) {
        // Tells two failures apart: a picture that can be read but gives no size, and a file that
        // cannot be read, for which the reader has its own message.
        cause = reader.canRead() ? tr("The image's size is unknown.") : reader.errorString();
        return false;
    }
    // One factor is widened before the multiplication: 50000 x 50000 is 2,500,000,000, more than a
    // 32-bit int holds.
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
        qint64(size.width()) * size.height() > kMaxImagePixels) {
        cause = tr("The image is too large (%1 x %2 pixels).").arg(size.width()).arg(size.height());
        return false;
    }
    // Decoded into a local image, so out changes only when the whole read succeeds.
    QImage read;
    if (!reader.read(&read)) {
        cause = reader.errorString();
        return false;
    }
    out = std::move(read);
    return true;
}

void AddWatermarkDialog::LoadImage(const QString& path)
{
    QString cause;
    QImage read;
    // The path field and the image are set as a pair: both from the new file, or both emptied when
    // it fails, which also drops an image loaded earlier. Callers update OK and the preview
    // themselves.
    const bool ok = ReadImage(path, read, cause);
    {
        const QSignalBlocker blocker(imagePathField);
        imagePathField->setText(ok ? path : QString());
    }
    image = ok ? std::move(read) : QImage();
    if (!ok) ShowImageFailure(cause);
}

void AddWatermarkDialog::OnImageBrowseButtonClicked()
{
    const QString path =
        GetOpenFileName(this, tr("Images (*.bmp *.jpg *.jpeg *.png *.gif *.tif *.tiff)"), nullptr, QString());
    // Cancelling the file dialog gives an empty path and keeps the present image.
    if (!path.isEmpty()) {
        LoadImage(path);
        if (!image.isNull()) scaleBox->setFocus(Qt::TabFocusReason);
    }
    UpdateOKButton();
    UpdatePreview();
}

// ---- templates ---------------------------------------------------------------------------

void AddWatermarkDialog::OnLoadFromFileClicked()
{
    const QString path = GetOpenFileName(this, kTemplateFilter + QStringLiteral(";;") + kTemplateFilter, nullptr,
                                         QString());
    if (path.isEmpty()) return;
    // Loaded into a local object; the shared options change only when the user presses OK.
    WatermarkOptions options;
    if (!options.Load(path)) {
        // A damaged file changes none of the controls.
        ErrorMessageDialog::ShowMessage(tr("The file is not a watermark template that can be read: ") + path, this);
        return;
    }
    ApplyOptions(options);
}

void AddWatermarkDialog::OnSaveToFileClicked()
{
    // A pass that could not write its file proposes that file again.
    QString previous;
    // Ends when the file is saved or the user cancels. After a failure the message is shown and
    // the file dialog opens again.
    for (;;) {
        const QString path = GetSaveFileName(this, previous, kTemplateFilter, nullptr, QString(), false);
        if (path.isEmpty()) return;
        previous = path;
        WatermarkOptions options;
        // Takes the controls as they are now. The template can be saved while OK is disabled, and
        // it does not contain the page range.
        StoreOptions(options);
        // The file is replaced only once the new one is complete.
        if (options.Save(path)) return;
        ErrorMessageDialog::ShowMessage(tr("Cannot access file: ") + path, nullptr);
    }
}

// ---- slots ----------------------------------------------------------------------------------

void AddWatermarkDialog::OnImageRadioToggled(bool)
{
    // The argument is not needed, as both updates read the radio buttons themselves. A switch
    // between the two sources may run both toggled slots, which only repeats the refresh.
    UpdateOKButton();
    UpdatePreview();
}

void AddWatermarkDialog::OnTextRadioToggled(bool)
{
    UpdateOKButton();
    UpdatePreview();
}

void AddWatermarkDialog::OnTextChanged()
{
    UpdateOKButton();
    UpdatePreview();
}

// The page range decides whether OK is allowed, but it does not refresh the preview.
void AddWatermarkDialog::OnFirstPageChanged(int) { UpdateOKButton(); }
void AddWatermarkDialog::OnLastPageChanged(int) { UpdateOKButton(); }

void AddWatermarkDialog::OnFontSizeEditingFinished()
{
    // editingFinished carries no value, so the size is read back from the box.
    lastFontSize = sizeBox->GetFontSize();
    UpdatePreview();
}

void AddWatermarkDialog::OnFontSizeChanged(double size)
{
    lastFontSize = size;
    UpdatePreview();
}

// This slot and those after it, down to the anchor's, refresh only the preview: none of their
// values takes part in the test for OK.
void AddWatermarkDialog::OnScaleChanged(int) { UpdatePreview(); }
void AddWatermarkDialog::OnTextAlignmentChanged(int) { UpdatePreview(); }
void AddWatermarkDialog::OnTextLineSpacingChanged(double) { UpdatePreview(); }
void AddWatermarkDialog::OnFontNameChanged(Corvane::Qira::PdfFont::ConstPtr) { UpdatePreview(); }
void AddWatermarkDialog::OnTextColorChanged(QColor) { UpdatePreview(); }
void AddWatermarkDialog::OnOpacityChanged(int) { UpdatePreview(); }
void AddWatermarkDialog::OnRotationChanged(int) { UpdatePreview(); }
void AddWatermarkDialog::OnMarginChanged(int) { UpdatePreview(); }
void AddWatermarkDialog::OnAnchorComboBoxChanged(int) { UpdatePreview(); }

// Called for OK and Cancel alike, so the position is kept in both cases.
void AddWatermarkDialog::OnFinished(int) { WatermarkDialogPosition().Remember(this); }

void AddWatermarkDialog::OnOKButtonClicked()
{
    // Stored before accept(), so the shared options are up to date when the dialog reports its
    // end. After Cancel they are as they were before.
    StoreOptions(GetWatermarkOptions());
    accept();
}

void AddWatermarkDialog::UpdateOKButton()
{
    // An image counts only once it is loaded, not merely named. A text counts when it has at least
    // one character, even a space.
    const bool source = (IsImageWatermark() && !image.isNull()) ||
                        (IsTextWatermark() && !textField->toPlainText().isEmpty());
    // The two page boxes do not limit each other, so a range such as 5 to 3 can be entered; it
    // disables OK until it is corrected.
    okButton->setEnabled(source && lastPageBox->value() >= firstPageBox->value());
}

void AddWatermarkDialog::keyPressEvent(QKeyEvent* event)
{
    // Return does not close this dialog, unlike the link and stamp dialogs: pressing it to finish
    // a number in a box must not add the watermark. The base class is not called, so its default
    // button handling does not apply either.
    if (event->key() == Qt::Key_Escape) reject();
    event->accept();
}

}  // namespace Corvane::Qira
