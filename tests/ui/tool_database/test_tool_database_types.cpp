// The tool types the tool database offers for a new tool, by the way it was
// opened: the Toolpaths menu's database keeps every kind a tool can be built
// of (the drill, form tool and diamond drag among them), each toolpath form
// the kinds it accepts. The window keeps its size and place between openings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRect>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../app/app_under_test.h"
#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/profile_form.h"
#include "cad/toolpath_form.h"
#include "generated/control_ids.h"
#include "ui/form_binding.h"

namespace {

using TypeEntries = std::vector<std::pair<std::string, int>>;

// Runs what opens the modal tool database; while it is up, presses New ...
// and reads the type combo, then cancels.
TypeEntries typesOfANewTool(const std::function<void()>& open)
{
    TypeEntries entries;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        seen = true;
        if (auto* newTool = uiFindControl<QPushButton>(dialog, IDC_TOOL_DB_NEW.value)) {
            newTool->click();
        }
        if (auto* types = uiFindControl<QComboBox>(dialog, IDC_TOOL_DB_TYPE.value); types && types->isVisible()) {
            for (int i = 0; i < types->count(); ++i) {
                entries.emplace_back(types->itemText(i).toStdString(), types->itemData(i).toInt());
            }
        }
        dialog->reject();
    });
    open();
    EXPECT_TRUE(seen) << "the tool database opened";
    return entries;
}

class ToolDatabaseTypes : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    ToolDatabaseTypes() { Start(); }
};

const TypeEntries kCutting = {{"End Mill", 1},  {"Radiused End Mill", 2}, {"V-Bit", 3},
                              {"Ball Nose", 0}, {"Engraving", 4},         {"Radiused Engraving", 5}};

}  // namespace

TEST_F(ToolDatabaseTypes, NewOffersTheKindsOfWhereTheDatabaseWasOpened)
{
    ASSERT_TRUE(started);
    ASSERT_NE(NewDesign(), nullptr);
    TypeEntries drilling = kCutting;
    drilling.emplace_back("Drill", 6);
    struct Case {
        const char* opener;
        std::function<void()> open;
        TypeEntries expected;
    };
    const Case cases[] = {
        {"Toolpaths menu",
         [this] { app.Router().Route(ID_TOOL_DATABASE); },
         {{"Ball Nose", 0},
          {"End Mill", 1},
          {"Radiused End Mill", 2},
          {"V-Bit", 3},
          {"Engraving", 4},
          {"Radiused Engraving", 5},
          {"Drill", 6},
          {"Form Tool", 8},
          {"Diamond Drag", 9}}},
        {"profile form", [] { uiProfileMachineForm().OnSelectTool(); }, kCutting},
        {"pocket form", [] { uiPocketMachineForm().OnSelectTool(); }, kCutting},
        {"drilling form", [] { uiDrillForm().OnSelectTool(); }, drilling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        EXPECT_EQ(typesOfANewTool(c.open), c.expected);
    }
}

// The database opens where and as large as the user left it, so its OK
// button is where it was; and it does not change size between openings
// whose first tools differ.
TEST_F(ToolDatabaseTypes, TheDatabaseKeepsItsSizeAndPlaceBetweenOpenings)
{
    ASSERT_TRUE(started);
    ASSERT_NE(NewDesign(), nullptr);
    struct Seen {
        QRect geometry;
        QPoint okButton;
    };
    const auto open = [this](const std::function<void(QDialog&)>& act) {
        Seen seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            act(*dialog);
            QCoreApplication::processEvents();
            seen.geometry = dialog->geometry();
            if (auto* ok = uiFindControl<QPushButton>(dialog, IDC_OK.value)) {
                seen.okButton = ok->mapToGlobal(QPoint(0, 0));
            }
            dialog->reject();
        });
        app.Router().Route(ID_TOOL_DATABASE);
        return seen;
    };
    const QRect left(140, 90, 880, 640);
    open([&](QDialog& dialog) { dialog.setGeometry(left); });
    const Seen again = open([](QDialog&) {});
    EXPECT_EQ(again.geometry.size(), left.size());
    EXPECT_EQ(again.geometry.topLeft(), left.topLeft());
    // A new tool shows other groups than the first tool did; the next opening
    // is still the same.
    const Seen afterNew = open([](QDialog& dialog) {
        if (auto* newTool = uiFindControl<QPushButton>(&dialog, IDC_TOOL_DB_NEW.value)) {
            newTool->click();
        }
    });
    const Seen last = open([](QDialog&) {});
    EXPECT_EQ(last.geometry, again.geometry);
    EXPECT_EQ(last.okButton, again.okButton);
    EXPECT_FALSE(afterNew.geometry.isEmpty());
}
