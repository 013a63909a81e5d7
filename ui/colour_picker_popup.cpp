/*
 * Shows a picker's entries as a popup menu and turns the user's choice into a colour value.
 * uiRunColourPicker builds one action per entry, each carrying its index, and passes the chosen
 * index to ChosenColour. For the entry with more colours it first runs runDialog and passes that
 * result along. Colours travel as packed integers and become QColor only where Qt draws or edits
 * them.
 */
#include "ui/colour_picker_popup.h"

#include <QAction>
#include <QColorDialog>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

namespace {

QIcon swatch(uint32_t colourRef)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(uiColourOf(colourRef));
    return QIcon(pixmap);
}

std::optional<uint32_t> runDialog(const utColourPicker& picker, QWidget* parent)
{
    // Qt's list of user colours is shared by every colour dialog: it becomes
    // the picker's list, the remaining slots emptied.
    const auto& userColours = picker.UserColours();
    // The list is static in QColorDialog, so it is filled again before each dialog is built.
    // Colours beyond customCount() get no slot.
    for (int slot = 0; slot < QColorDialog::customCount(); ++slot) {
        const bool listed = slot < static_cast<int>(userColours.size());
        QColorDialog::setCustomColor(slot, listed ? uiColourOf(userColours[static_cast<size_t>(slot)])
                                                  : QColor(Qt::white));
    }
    QColorDialog dialog(uiColourOf(picker.Shown()), parent);
    dialog.setObjectName(QStringLiteral("colour_dialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid()) {
        return std::nullopt;
    }
    return uiColourRefOf(dialog.selectedColor());
}

}  // namespace

// The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is ignored.
QColor uiColourOf(uint32_t colourRef)
{
    return QColor(int(colourRef & 0xFF), int((colourRef >> 8) & 0xFF), int((colourRef >> 16) & 0xFF));
}

// The inverse of uiColourOf for the three colour bytes; alpha is dropped.
uint32_t uiColourRefOf(const QColor& colour)
{
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

std::optional<uint32_t> uiRunColourPicker(const utColourPicker& picker, QWidget* button)
{
    QMenu menu(button);
    menu.setObjectName(QStringLiteral("colour_picker"));
    const std::vector<utColourPickerEntry> entries = picker.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const utColourPickerEntry& entry = entries[i];
        QAction* action = nullptr;
        switch (entry.kind) {
        case utColourPickerEntry::Kind::Default:
            action = menu.addAction(swatch(entry.colour), QStringLiteral("Default"));
            menu.addSeparator();
            break;
        case utColourPickerEntry::Kind::UserColour:
            action = menu.addAction(swatch(entry.colour), QString());
            action->setToolTip(uiColourOf(entry.colour).name());
            break;
        case utColourPickerEntry::Kind::MoreColours:
            menu.addSeparator();
            action = menu.addAction(QStringLiteral("More Colors ..."));
            break;
        }
        action->setObjectName(QStringLiteral("colour_entry_%1").arg(i));
        // The index is what leads from the chosen action back to its entry. Separators get none,
        // as action holds only the entry's own action.
        action->setData(static_cast<int>(i));
    }
    const QPoint under = button != nullptr ? button->mapToGlobal(QPoint(0, button->height())) : QPoint();
    // Blocks until the menu closes, and gives null when it was dismissed without a choice.
    QAction* chosen = menu.exec(under);
    if (chosen == nullptr) {
        return std::nullopt;
    }
    const int index = chosen->data().toInt();
    // A cancelled dialog passes an empty optional, so ChosenColour still decides the outcome.
    if (entries[static_cast<size_t>(index)].kind == utColourPickerEntry::Kind::MoreColours) {
        return picker.ChosenColour(index, runDialog(picker, button));
    }
    return picker.ChosenColour(index);
}
