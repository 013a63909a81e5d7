/*
 * Builds the controls of the two text dialogs and keeps them in step with a uiTextAutoLayoutForm,
 * which holds the form's state. A user action takes a round trip: a signal handler hands the value
 * to the logic, and Apply then copies the logic's state back onto the controls. Most handlers
 * listen to signals Qt raises for the user alone, so the copying back does not start another
 * round; the text field has no such signal and relies on the m_applying flag. BuildTemplate has to
 * run before OnInitDialog, which reads the font list it made. The logic reaches back through two
 * callbacks that live from the constructor to the destructor.
 */
#include "ui/text_form_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "generated/dialog_ids.h"
#include "ui/font_preview_combo.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/text_edit_dialog.h"

namespace {

using F = uiTextAutoLayoutForm;

// An id of 0 leaves the label without a control name. The font is copied, changed and set again,
// so family and size stay those of the parent and only the weight differs.
QLabel* boldLabel(const QString& caption, int id, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    if (id != 0) {
        uiNamed(label, id);
    }
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// An auto-default button in a dialog can be pressed by Enter while a line edit has the focus, so
// that is switched off for the form's push buttons.
QPushButton* button(const QString& caption, int id, QWidget* parent)
{
    auto* made = uiNamed(new QPushButton(caption, parent), id);
    made->setAutoDefault(false);
    return made;
}

}  // namespace

// The callbacks are installed before BuildTemplate has made any control, which is why
// clearTextSelection tests m_text first.
uiTextAutoLayoutFormWidget::uiTextAutoLayoutFormWidget(std::unique_ptr<uiTextAutoLayoutForm> logic, QWidget* parent)
    : utTaskPanelDlg(parent), m_logic(std::move(logic))
{
    SetExclusive(true);
    m_logic->clearTextSelection = [this] {
        if (m_text != nullptr) {
            // textCursor() returns a copy, but its edits go to the field's own document. The
            // removal raises textChanged, so outside Apply the logic receives the shortened text
            // by the same way as typed text; with nothing highlighted the call does nothing.
            m_text->textCursor().removeSelectedText();
        }
    };
    // Captures nothing of the widget, because the frame is asked to destroy the form here and the
    // toolbars are built after that.
    m_logic->closed = [] {
        if (kxCadFrame* frame = kxFrame()) {
            frame->DestroyCurrentForm();
            frame->CreateDrawingToolbars();
        }
    };
}

// m_logic is destroyed after this body, so the callbacks are cut first and cannot reach a half
// destroyed widget. The replaced flag is set here for the same reason, while the logic still
// exists: it becomes true only when a text form is registered and it is not this one, and false
// when there is none.
uiTextAutoLayoutFormWidget::~uiTextAutoLayoutFormWidget()
{
    m_logic->clearTextSelection = nullptr;
    m_logic->closed = nullptr;
    const kxTextFormSeam* shown = GetTextForm();
    m_logic->replaced = shown != nullptr && shown != this;
}

// An unknown template id is turned down before anything is created. The width, margin and stretch
// controls exist in the auto layout role only and the anchor fields in the other, so m_vertical
// and m_horizontal stay null for draw text. No values are set here; the first Apply fills the
// controls.
bool uiTextAutoLayoutFormWidget::BuildTemplate(int templateId)
{
    const bool autoLayout = templateId == IDD_AUTO_LAYOUT_TEXT_FORM.value;
    if (!autoLayout && templateId != IDD_TEXT_FORM.value) {
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(boldLabel(QStringLiteral("Text"), F::kTextLabel, this));
    m_text = uiNamed(new QPlainTextEdit(this), F::kText);
    m_text->setMinimumHeight(70);
    layout->addWidget(m_text);
    auto* larger = button(QStringLiteral("Larger Edit ..."), F::kLargerEdit, this);
    layout->addWidget(larger);

    layout->addWidget(boldLabel(QStringLiteral("Font"), F::kFontLabel, this));
    auto* kinds = new QHBoxLayout;
    auto* trueType = uiNamed(new QRadioButton(QStringLiteral("TrueType "), this), F::kTrueTypeRadio);
    auto* singleLine = uiNamed(new QRadioButton(QStringLiteral("Single Line"), this), F::kSingleLineRadio);
    // All radio buttons have this widget as parent, and Qt makes sibling radios exclusive among
    // themselves. Without a group for each set, choosing an alignment would switch off the font
    // kind.
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->addButton(trueType);
    kindGroup->addButton(singleLine);
    kinds->addWidget(trueType);
    kinds->addWidget(singleLine);
    layout->addLayout(kinds);
    m_fonts = uiNamed(new uiFontPreviewCombo(this), F::kTrueTypeList);
    layout->addWidget(m_fonts);
    m_singleLine = uiNamed(new QComboBox(this), F::kSingleLineList);
    layout->addWidget(m_singleLine);
    auto* styles = new QHBoxLayout;
    auto* bold = uiNamed(new QCheckBox(QStringLiteral("Bold"), this), F::kBold);
    auto* italic = uiNamed(new QCheckBox(QStringLiteral("Italic"), this), F::kItalic);
    for (QCheckBox* box : {bold, italic}) {
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
        styles->addWidget(box);
    }
    layout->addLayout(styles);

    layout->addWidget(boldLabel(QStringLiteral("Text Alignment"), F::kAlignmentLabel, this));
    auto* alignment = new QHBoxLayout;
    auto* alignGroup = new QButtonGroup(this);
    const std::pair<const char*, int> aligns[] = {{"Left", F::kAlignLeft}, {"Center", F::kAlignCentre},
                                                  {"Right", F::kAlignRight}};
    for (const auto& [caption, id] : aligns) {
        auto* radio = uiNamed(new QRadioButton(QString::fromLatin1(caption), this), id);
        alignGroup->addButton(radio);
        alignment->addWidget(radio);
        // clicked is raised by the user's click and not by setChecked, so mirroring the state does
        // not come back as a choice. The id is copied into each handler, as the loop's binding is
        // gone by the time it runs.
        connect(radio, &QRadioButton::clicked, this, [this, id = id] {
            m_logic->OnRadioClicked(id);
            Apply();
        });
    }
    layout->addLayout(alignment);

    auto* sizes = new QGridLayout;
    // With a box the width takes row 0 and the height row 1; without one the height takes row 0.
    int row = 0;
    if (autoLayout) {
        layout->addWidget(boldLabel(QStringLiteral("Bounding Box Dimensions"), F::kBoxLabel, this));
        auto* widthLabel = new QLabel(QStringLiteral("Width:"), this);
        auto* width = uiNamed(new QLineEdit(this), F::kWidth);
        widthLabel->setBuddy(width);
        sizes->addWidget(widthLabel, row, 0);
        sizes->addWidget(width, row, 1);
        sizes->addWidget(uiNamed(new QLabel(this), F::kWidthUnits), row, 2);
        ++row;
        connect(width, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_logic->OnEditChanged(F::kWidth, text.toStdString());
            Apply();
        });
    }
    // One control id serves both roles: the height of the box in auto layout, the height of the
    // text otherwise.
    auto* heightLabel = new QLabel(autoLayout ? QStringLiteral("Height:") : QStringLiteral("Text Height:"), this);
    auto* height = uiNamed(new QLineEdit(this), F::kHeight);
    heightLabel->setBuddy(height);
    sizes->addWidget(heightLabel, row, 0);
    sizes->addWidget(height, row, 1);
    sizes->addWidget(uiNamed(new QLabel(this), F::kHeightUnits), row, 2);
    layout->addLayout(sizes);
    connect(height, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic->OnEditChanged(F::kHeight, text.toStdString());
        Apply();
    });

    if (autoLayout) {
        layout->addWidget(boldLabel(QStringLiteral("Margin Size"), F::kMarginLabel, this));
        auto* margins = new QHBoxLayout;
        auto* marginGroup = new QButtonGroup(this);
        const std::pair<const char*, int> kindsOfMargin[] = {
            {"None", F::kMarginNone}, {"Normal", F::kMarginNormal}, {"Wide", F::kMarginWide}};
        for (const auto& [caption, id] : kindsOfMargin) {
            auto* radio = uiNamed(new QRadioButton(QString::fromLatin1(caption), this), id);
            marginGroup->addButton(radio);
            margins->addWidget(radio);
            connect(radio, &QRadioButton::clicked, this, [this, id = id] {
                m_logic->OnRadioClicked(id);
                Apply();
            });
        }
        layout->addLayout(margins);
        layout->addWidget(boldLabel(QStringLiteral("Vertical Stretch"), F::kVerticalLabel, this));
        m_vertical = uiNamed(new QComboBox(this), F::kVerticalStretch);
        // The row number goes to the logic unchanged and comes back from VerticalStretchIndex(),
        // so the order of these entries must match what the logic means by each index. The same
        // holds for the horizontal list.
        m_vertical->addItems({QStringLiteral("None"), QStringLiteral("Space Lines to Fit"),
                              QStringLiteral("Stretch Characters")});
        layout->addWidget(m_vertical);
        layout->addWidget(boldLabel(QStringLiteral("Horizontal Stretch"), F::kHorizontalLabel, this));
        m_horizontal = uiNamed(new QComboBox(this), F::kHorizontalStretch);
        m_horizontal->addItems({QStringLiteral("None"), QStringLiteral("Stretch Spaces"),
                                QStringLiteral("Stretch Kerning"), QStringLiteral("Stretch Characters")});
        layout->addWidget(m_horizontal);
        for (QComboBox* list : {m_vertical, m_horizontal}) {
            const int id = list == m_vertical ? F::kVerticalStretch : F::kHorizontalStretch;
            // activated is raised for a choice by the user, not for setCurrentIndex, so Apply can
            // set the row without calling the logic again.
            connect(list, &QComboBox::activated, this, [this, id](int index) {
                m_logic->OnListChosen(id, index);
                Apply();
            });
        }
    } else {
        layout->addWidget(boldLabel(QStringLiteral("Anchor Point"), F::kAnchorLabel, this));
        auto* anchor = new QGridLayout;
        const std::pair<const char*, int> axes[] = {{"X:", F::kAnchorX}, {"Y:", F::kAnchorY}};
        int axisRow = 0;
        for (const auto& [caption, id] : axes) {
            auto* label = new QLabel(QString::fromLatin1(caption), this);
            auto* edit = uiNamed(new QLineEdit(this), id);
            label->setBuddy(edit);
            anchor->addWidget(label, axisRow, 0);
            anchor->addWidget(edit, axisRow, 1);
            ++axisRow;
            connect(edit, &QLineEdit::textEdited, this, [this, id = id](const QString& text) {
                m_logic->OnEditChanged(id, text.toStdString());
                Apply();
            });
        }
        layout->addLayout(anchor);
        layout->addWidget(new QLabel(QStringLiteral("(Click on drawing to set position)"), this));
    }

    auto* buttons = new QHBoxLayout;
    auto* apply = button(QStringLiteral("Apply"), F::kApply, this);
    auto* close = button(QStringLiteral("Close"), F::kClose, this);
    buttons->addWidget(apply);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    layout->addStretch();

    // textChanged is also raised by setPlainText. Without the test, text written by Apply would be
    // reported to the logic as if the user had typed it.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applying) {
            return;
        }
        m_logic->OnEditChanged(F::kText, m_text->toPlainText().toStdString());
        Apply();
    });
    connect(larger, &QPushButton::clicked, this, &uiTextAutoLayoutFormWidget::onLargerEdit);
    connect(trueType, &QRadioButton::clicked, this, [this] {
        m_logic->OnTrueTypeClicked();
        Apply();
    });
    connect(singleLine, &QRadioButton::clicked, this, [this] {
        m_logic->OnSingleLineClicked();
        Apply();
    });
    connect(m_fonts, &QComboBox::activated, this, [this](int index) {
        m_logic->OnListChosen(F::kTrueTypeList, index);
        Apply();
    });
    connect(m_singleLine, &QComboBox::activated, this, [this](int index) {
        m_logic->OnSingleLineFontChanged(index);
        Apply();
    });
    // No Apply follows for the two style boxes: a clicked box already shows its new state.
    connect(bold, &QCheckBox::clicked, this, [this](bool on) { m_logic->OnChecked(F::kBold, on); });
    connect(italic, &QCheckBox::clicked, this, [this](bool on) { m_logic->OnChecked(F::kItalic, on); });
    connect(apply, &QPushButton::clicked, this, [this] {
        m_logic->OnApply();
        Apply();
    });
    // Nothing touches the widget after OnClose, since the closed callback has the frame destroy
    // this form.
    connect(close, &QPushButton::clicked, this, [this] { m_logic->OnClose(); });
    return true;
}

// Uses m_fonts at once, so the controls must already be built. The logic is started only after the
// base class has succeeded and the faces are handed over.
bool uiTextAutoLayoutFormWidget::OnInitDialog()
{
    m_fonts->SetPreviewHeight(kPreviewHeight, true);
    if (!utTaskPanelDlg::OnInitDialog()) {
        return false;
    }
    std::vector<std::string> faces;
    faces.reserve(static_cast<size_t>(m_fonts->count()));
    // Face i of the vector is row i of the list, which lets Apply use TrueTypeIndex() directly as
    // a row.
    for (int i = 0; i < m_fonts->count(); ++i) {
        faces.push_back(m_fonts->itemText(i).toStdString());
    }
    m_logic->SetTrueTypeFaces(std::move(faces));
    // No single-line font is registered with this program, so the list stays empty.
    m_logic->OnInitDialog();
    Apply();
    return true;
}

// The logic's answer is returned as it is, but the controls are mirrored whether it is true or
// false.
bool uiTextAutoLayoutFormWidget::UpdateControls()
{
    const bool result = m_logic->UpdateControls();
    Apply();
    return result;
}

void uiTextAutoLayoutFormWidget::SetAnchorPoint(double x, double y)
{
    m_logic->SetAnchorPoint(x, y);
    Apply();
}

// Does nothing before the controls exist or when it is reached again from within itself. The flag
// stays set for the whole pass, so the text field's signal is ignored until the last control is
// written.
void uiTextAutoLayoutFormWidget::Apply()
{
    if (m_text == nullptr || m_applying) {
        return;
    }
    m_applying = true;
    const QString text = QString::fromStdString(m_logic->Controls().Control(F::kText).text);
    // setPlainText moves the caret to the start and clears the undo history. As Apply runs after
    // every typed character, equal text must be left alone or typing would become impossible.
    if (m_text->toPlainText() != text) {
        m_text->setPlainText(text);
    }
    if (m_fonts->currentIndex() != m_logic->TrueTypeIndex()) {
        m_fonts->setCurrentIndex(m_logic->TrueTypeIndex());
    }
    // The list is refilled only when the number of fonts differs from the number of rows, so an
    // ordinary pass does not rebuild it.
    if (m_singleLine->count() != static_cast<int>(m_logic->SingleLineFonts().size())) {
        m_singleLine->clear();
        for (const std::string& name : m_logic->SingleLineFonts()) {
            m_singleLine->addItem(QString::fromStdString(name));
        }
    }
    m_singleLine->setCurrentIndex(m_logic->SingleLineIndex());
    // Both stretch lists are created together, so one null test covers the pair.
    if (m_vertical != nullptr) {
        m_vertical->setCurrentIndex(m_logic->VerticalStretchIndex());
        m_horizontal->setCurrentIndex(m_logic->HorizontalStretchIndex());
    }
    uiFormBinding(this, &m_logic->Controls()).Apply();
    m_applying = false;
}

// The dialog starts from the field's text and exec() waits for the user; cancelling changes
// nothing. An accepted text goes to the logic first, and Apply then writes it into the field with
// the flag set, so it is not reported a second time.
void uiTextAutoLayoutFormWidget::onLargerEdit()
{
    // Owned by the main window, as the form passes no parent.
    uiLargeEditDialog dialog(window());
    dialog.SetText(m_text->toPlainText().toStdString());
    if (dialog.exec() == QDialog::Accepted) {
        m_logic->OnLargerEditDone(dialog.Text());
        Apply();
    }
}
