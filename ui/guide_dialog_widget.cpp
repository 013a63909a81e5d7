/*
 * Builds a modal form for a guide line's position, lock and parallel copies, and ties it to the
 * logic object it holds. Each Qt signal is passed to a logic handler, after which Apply() usually
 * mirrors the logic's control states back onto the widgets. The m_applying flag separates changes
 * made by the program from those made by the user. No guide is touched here directly; the pointers
 * are only handed on to the logic.
 */
#include "ui/guide_dialog_widget.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "ui/form_binding.h"

namespace {
using G = uiGuidePropertiesDialog;
}  // namespace

// Works in three stages whose order matters: build and name the controls, connect their signals,
// then start the logic and show its states. The names come first because Apply() finds controls by
// them.
uiGuidePropertiesDialogWidget::uiGuidePropertiesDialogWidget(kxGuideLine* guide, kxCadImageView* view,
                                                 kxDrawingDocument* document, QWidget* parent)
    : QDialog(parent), m_logic(guide, view, document)
{
    setWindowTitle(QString::fromStdString(appString(IDS_GUIDE_DIALOG_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    // Changes a copy of the label's own font, so the heading keeps the family and size of the
    // dialog and only gains weight.
    auto bold = [this](const QString& caption, int id) {
        auto* label = uiNamed(new QLabel(caption, this), id);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    };
    layout->addWidget(bold(QStringLiteral("Selected Guide"), G::kSelectedLabel));
    auto* top = new QGridLayout;
    top->addWidget(uiNamed(new QLabel(QStringLiteral("Current Position"), this), G::kCurrentLabel), 0, 0);
    top->addWidget(uiNamed(new QLabel(QStringLiteral("123.4567 inches"), this), G::kCurrentPosition), 0, 1, 1, 2);
    auto* newLabel = uiNamed(new QLabel(QStringLiteral("New Position"), this), G::kNewLabel);
    auto* newPosition = uiNamed(new QLineEdit(this), G::kNewPosition);
    newLabel->setBuddy(newPosition);
    top->addWidget(newLabel, 1, 0);
    top->addWidget(newPosition, 1, 1);
    top->addWidget(uiNamed(new QLabel(QStringLiteral("inches"), this), G::kNewUnits), 1, 2);
    layout->addLayout(top);
    auto* lock = uiNamed(new QCheckBox(QStringLiteral("Lock guide (prevent dragging)"), this), G::kLock);
    layout->addWidget(lock);
    auto* row = new QHBoxLayout;
    auto* remove = uiNamed(new QPushButton(QStringLiteral("Delete Guide"), this), G::kDelete);
    auto* apply = uiNamed(new QPushButton(QStringLiteral("Apply"), this), G::kApply);
    // Enter in an edit presses this button, as the other three push buttons are taken out of the
    // choice below.
    apply->setDefault(true);
    row->addWidget(remove);
    row->addWidget(apply);
    layout->addLayout(row);

    layout->addWidget(bold(QStringLiteral("Create New Parallel Guide(s)"), G::kCreateLabel));
    auto* absolute = uiNamed(new QRadioButton(QStringLiteral("Absolute position"), this), G::kAbsolute);
    auto* relative = uiNamed(new QRadioButton(QStringLiteral("Relative to guide"), this), G::kRelative);
    layout->addWidget(absolute);
    layout->addWidget(relative);
    auto* grid = new QGridLayout;
    auto* numberLabel = uiNamed(new QLabel(QStringLiteral("Number:"), this), G::kNumberLabel);
    auto* count = uiNamed(new QLineEdit(this), G::kCount);
    // Limits typing to whole numbers from 0 to 99999. The validator is a child of the edit and is
    // deleted with it.
    count->setValidator(new QIntValidator(0, 99999, count));
    // Only its arrows matter: each step is read and the count written back.
    auto* spin = uiNamed(new QSpinBox(this), G::kSpin);
    // The box rests at 0 and is set back there after each step, so the limits on either side are
    // not reached by clicking.
    spin->setRange(-1000000, 1000000);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setFixedWidth(20);
    numberLabel->setBuddy(count);
    grid->addWidget(numberLabel, 0, 0);
    grid->addWidget(count, 0, 1);
    grid->addWidget(spin, 0, 2);
    auto* positionLabel = uiNamed(new QLabel(QStringLiteral("Position / Offset"), this), G::kPositionLabel);
    auto* position = uiNamed(new QLineEdit(this), G::kPositionOrOffset);
    positionLabel->setBuddy(position);
    grid->addWidget(positionLabel, 1, 0);
    grid->addWidget(position, 1, 1);
    grid->addWidget(uiNamed(new QLabel(QStringLiteral("inches"), this), G::kPositionUnits), 1, 2);
    layout->addLayout(grid);
    auto* create = uiNamed(new QPushButton(QStringLiteral("Create New Guides(s)"), this), G::kCreate);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), G::kClose);
    for (QPushButton* plain : {remove, create, close}) {
        plain->setAutoDefault(false);
    }
    layout->addWidget(create);
    layout->addWidget(close);

    connect(newPosition, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text written by Apply() fires this signal too; the test stops it from calling the logic
        // and Apply() again from within Apply().
        if (!m_applying) {
            m_logic.OnEditChanged(G::kNewPosition, text.toStdString());
            Apply();
        }
    });
    // Both edits share one handler that differs only in the captured id. textEdited stays silent
    // when Apply() sets a text, so the flag is not tested here.
    for (QLineEdit* edit : {count, position}) {
        const int id = edit == count ? G::kCount : G::kPositionOrOffset;
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            m_logic.OnEditChanged(id, text.toStdString());
        });
    }
    // clicked comes from the user and not from setChecked(), so mirroring the lock state does not
    // call the logic again. The radio buttons below rely on the same rule.
    connect(lock, &QCheckBox::clicked, this, [this](bool on) {
        m_logic.OnLockClicked(on);
        Apply();
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        m_logic.OnApply();
        Apply();
    });
    // Closes with its own result code instead of calling Apply(), so the caller can see that the
    // guide was deleted.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_logic.OnDelete();
        done(G::kDeletedResult);
    });
    connect(absolute, &QRadioButton::clicked, this, [this] {
        m_logic.OnAbsoluteClicked();
        Apply();
    });
    connect(relative, &QRadioButton::clicked, this, [this] {
        m_logic.OnRelativeClicked();
        Apply();
    });
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int value) {
        // Ignores the change back to 0 made a few lines below, which is no step of the user.
        if (m_applying) {
            return;
        }
        // The arrows move the value away from 0; which way is the step.
        m_logic.OnSpin(-value);
        // The flag is cleared again before Apply() runs, since Apply() sets and clears it on its
        // own. An up click arrives as 1, goes to the logic as -1, and the box is back at 0 for the
        // next click.
        m_applying = true;
        spin->setValue(0);
        m_applying = false;
        Apply();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        m_logic.OnCreate();
        Apply();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come before Apply(), which would otherwise mirror states that the logic has not set
    // up yet.
    m_logic.OnInitDialog();
    Apply();
}

// The binding is a temporary that only borrows the logic's states, so nothing has to be kept in
// step between calls. The flag is simply false afterwards, so calls must not be nested.
void uiGuidePropertiesDialogWidget::Apply()
{
    m_applying = true;
    uiFormBinding(this, &m_logic.Controls()).Apply();
    m_applying = false;
}
