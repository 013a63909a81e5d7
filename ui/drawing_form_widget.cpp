/*
 * Ties a form's Qt controls to its logic object through the numbers in their object names. Typing
 * and clicks go to the logic first, and its resulting states are then copied back onto the form.
 * Controls must be built and named before they are connected, since the search finds only existing
 * children, and connecting does no first mirroring of its own.
 */
#include "ui/drawing_form_widget.h"

#include <vector>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>

#include "cad/drawing_form_base.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

namespace {

// Reads the number behind the prefix: "idc_1086" gives 1086, while "idc_" or "idc_name" gives -1,
// which callers skip.
int controlId(const QWidget* control)
{
    const QString name = control->objectName();
    if (!name.startsWith(QLatin1String("idc_")))
        return -1;
    bool ok = false;
    const int id = name.mid(4).toInt(&ok);
    return ok ? id : -1;
}

}  // namespace

// The connections end with the form, but the logic is held as a plain pointer and must live as
// long as they do.
void uiConnectFormControls(utTaskPanelDlg* form, kxDrawingFormBase* logic)
{
    // If handling an action deletes the form, the guard turns null and the mirroring is skipped.
    QPointer<utTaskPanelDlg> guard(form);
    auto mirror = [guard, logic] {
        if (guard)
            uiMirrorFormControls(guard, *logic);
    };
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        const int id = controlId(edit);
        if (id < 0)
            continue;
        // textEdited fires for the user's typing and not for setText, so mirroring a value back
        // doesn't report it as typed again.
        QObject::connect(edit, &QLineEdit::textEdited, form, [logic, id, mirror](const QString& text) {
            logic->EditTyped(id, text.toStdString());
            mirror();
        });
    }
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        const int id = controlId(button);
        if (id < 0)
            continue;
        QObject::connect(button, &QAbstractButton::clicked, form, [logic, id, mirror] {
            logic->Clicked(id);
            mirror();
        });
    }
}

void uiMirrorFormControls(utTaskPanelDlg* form, const kxDrawingFormBase& logic)
{
    uiFormBinding(form, &logic.Controls()).Apply();
    // A value the form empties leaves its label empty, not at its caption.
    for (int id : logic.OwnedTexts()) {
        if (auto* label = uiFindControl<QLabel>(form, id)) {
            const QString text = QString::fromStdString(logic.Controls().Control(id).text);
            if (label->text() != text)
                label->setText(text);
        }
    }
    for (const auto& [id, state] : logic.Pictures())
        form->SetImageState(id, state, true);
}

// A negative id leaves the label without a number, so it can't be found by id later.
QLabel* uiBoldLabel(QWidget* parent, const QString& text, int id)
{
    auto* label = new QLabel(text, parent);
    if (id >= 0)
        uiNamed(label, id);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Buttons must already exist under the parent; ids not found are skipped. Without a group, Qt
// would make all radio buttons of one parent exclude each other.
QButtonGroup* uiRadioGroup(QWidget* parent, std::initializer_list<int> ids)
{
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (int id : ids) {
        if (auto* button = uiFindControl<QAbstractButton>(parent, id))
            group->addButton(button);
    }
    return group;
}

QWidget* uiAnchorGrid(QWidget* parent, std::initializer_list<int> idsInTabOrder, std::initializer_list<int> positions)
{
    auto* grid = new QFrame(parent);
    grid->setFrameShape(QFrame::Box);
    grid->setFrameShadow(QFrame::Sunken);
    grid->setFixedSize(64, 64);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(2, 2, 2, 2);
    const std::vector<int> ids(idsInTabOrder);
    const std::vector<int> where(positions);
    auto* group = new QButtonGroup(grid);
    // Ids and positions pair up by index, and the shorter list ends the loop.
    for (size_t i = 0; i < ids.size() && i < where.size(); ++i) {
        auto* button = uiNamed(new QRadioButton(grid), ids[i]);
        group->addButton(button);
        static const int rows[] = {0, 0, 2, 2, 1};
        static const int columns[] = {0, 2, 0, 2, 1};
        // The position indexes both tables: 3 gives row 2, column 2, and 4 gives row 1, column 1.
        // Outside 0 to 4 the button joins the group but gets no cell.
        const int position = where[i];
        if (position >= 0 && position < 5)
            layout->addWidget(button, rows[position], columns[position], Qt::AlignCenter);
    }
    return grid;
}
