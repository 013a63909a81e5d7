// Every task-panel form page fits the panel it is shown in: at the default
// font and the panel's width, no text is cut off, nothing reaches past the
// panel's edge and no two controls lie over each other.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../app/app_under_test.h"
#include "../view3d/gl_test_support.h"
#include "cad/cad_test_support.h"
#include "cad/toolpath_form.h"
#include "core/app_profile.h"
#include "core/contour_group.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "ui/form_binding.h"
#include "ui/task_panel_dlg.h"
#include "ui/toolbox.h"

namespace {

namespace fs = std::filesystem;

// Names a widget in a failure message by class, object name and, for labels and buttons, its text.
// Label text is cut to 40 characters to keep the line readable.
std::string describe(const QWidget* widget)
{
    std::string text = widget->metaObject()->className();
    text += " '" + widget->objectName().toStdString() + "'";
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text += " \"" + label->text().left(40).toStdString() + "\"";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text += " \"" + button->text().toStdString() + "\"";
    }
    return text;
}

std::string size(const QSize& s)
{
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// The controls a user reads or works: composite controls (spin boxes,
// combos) count as one.
std::vector<QWidget*> controlsOf(QWidget* form)
{
    std::vector<QWidget*> controls;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the form did, so controls hidden by
        // the form itself are left out. Widgets without area can neither cut text nor cover
        // anything.
        if (!widget->isVisibleTo(form) || widget->width() <= 0 || widget->height() <= 0) {
            continue;
        }
        const bool control = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QAbstractSpinBox*>(widget);
        if (!control) {
            continue;
        }
        // Walks up the parents as far as the form. The line edit inside a spin box has the spin
        // box above it and is dropped; otherwise every spin box would be reported as overlapping
        // its own editor. Group boxes are not in the list, so the controls inside them still
        // count.
        bool inside = false;
        for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != form;
             parent = parent->parentWidget()) {
            if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent) ||
                qobject_cast<QAbstractButton*>(parent) || qobject_cast<QLineEdit*>(parent)) {
                inside = true;
            }
        }
        if (!inside) {
            controls.push_back(widget);
        }
    }
    return controls;
}

// Maps the widget's corner into the form's coordinates, since its own position is relative to its
// direct parent. Without this, controls in different group boxes could not be compared.
QRect rectIn(QWidget* form, QWidget* widget)
{
    return QRect(widget->mapTo(form, QPoint(0, 0)), widget->size());
}

// What does not fit, one line each; empty when the page fits.
std::vector<std::string> misfitsOf(QWidget* form)
{
    std::vector<std::string> misfits;
    const std::vector<QWidget*> controls = controlsOf(form);
    for (QWidget* widget : controls) {
        const QRect place = rectIn(form, widget);
        // QRect::right() is left + width - 1, so in a form 200 wide a control from 0 with width
        // 200 ends at 199 and fits, while one of width 201 ends at 200 and is reported.
        if (place.right() >= form->width()) {
            misfits.push_back(describe(widget) + " reaches past the panel's edge (" + std::to_string(place.right()) +
                              " of " + std::to_string(form->width()) + ")");
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // An empty label has no text to cut off. It still takes part in the overlap checks
            // below.
            if (label->text().isEmpty()) {
                continue;
            }
            // For a wrapped label the question is whether its lines fit in height at the width it
            // really has. Its size hint assumes a width of its own choosing, so the label must not
            // fall through to the general check.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height()) {
                    misfits.push_back(describe(widget) + " needs " + std::to_string(needed) + " high, has " +
                                      std::to_string(label->height()));
                }
                continue;
            }
        }
        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            // A push button's size hint holds the style's least button width; the text needs less.
            const int needed = push->fontMetrics().horizontalAdvance(push->text()) +
                               2 * push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
            if (!push->text().isEmpty() && needed > push->width()) {
                misfits.push_back(describe(widget) + " needs " + std::to_string(needed) + " wide, has " +
                                  std::to_string(push->width()));
            }
            continue;
        }
        // What gets past here is unwrapped labels and buttons with text other than push buttons,
        // such as check boxes. Line edits, combos, spin boxes and buttons without text are checked
        // only for the edge and for overlaps.
        const bool hasText = qobject_cast<QLabel*>(widget) ||
                             (qobject_cast<QAbstractButton*>(widget) &&
                              !static_cast<QAbstractButton*>(widget)->text().isEmpty());
        if (!hasText) {
            continue;
        }
        // Where the height depends on the width, the plain size hint would mislead, so the height
        // is asked for at the actual width. The minimum width is tested as well, because enough
        // height does not help a word that is too wide.
        if (widget->hasHeightForWidth()) {
            const int needed = widget->heightForWidth(widget->width());
            if (needed > widget->height() || widget->minimumSizeHint().width() > widget->width()) {
                misfits.push_back(describe(widget) + " needs " + std::to_string(needed) + " high at " +
                                  std::to_string(widget->width()) + ", has " + std::to_string(widget->height()));
            }
        } else if (widget->sizeHint().width() > widget->width() || widget->sizeHint().height() > widget->height()) {
            misfits.push_back(describe(widget) + " wants " + size(widget->sizeHint()) + ", has " +
                              size(widget->size()));
        }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 reports each pair once. Controls that merely touch do not count: one
        // covering x 0 to 9 and the next starting at 10 do not intersect.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (rectIn(form, controls[i]).intersects(rectIn(form, controls[j]))) {
                misfits.push_back(describe(controls[i]) + " overlaps " + describe(controls[j]));
            }
        }
    }
    // The pictures the form paints where their labels stand, at the size painted.
    auto* dialog = dynamic_cast<utTaskPanelDlg*>(form);
    // Only utTaskPanelDlg forms offer images to check. For any other form the findings so far are
    // the full answer.
    if (dialog == nullptr) {
        return misfits;
    }
    std::vector<std::pair<int, QRect>> pictures;
    for (const utTaskPanelDlgImage& image : dialog->Images()) {
        // Images in state 0 and null images take up no room in this check.
        if (image.state != 0 && !image.image.isNull()) {
            // Only the width of the image's rectangle is used; the height follows from the
            // picture's proportions. A 200 by 100 picture in a rectangle 100 wide is checked as
            // 100 by 50, whatever height the rectangle states.
            pictures.emplace_back(image.id, QRect(image.rect.topLeft(),
                                                  image.image.scaledToWidth(image.rect.width()).size()));
        }
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& [id, place] = pictures[i];
        const std::string name = "picture " + std::to_string(id);
        if (place.right() >= form->width()) {
            misfits.push_back(name + " reaches past the panel's edge");
        }
        for (QWidget* widget : controls) {
            if (place.intersects(rectIn(form, widget))) {
                misfits.push_back(name + " lies over " + describe(widget));
            }
        }
        // Controls are compared with every picture, but pictures only with later ones, so no pair
        // is reported twice.
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            if (place.intersects(pictures[j].second)) {
                misfits.push_back(name + " lies over picture " + std::to_string(pictures[j].first));
            }
        }
    }
    return misfits;
}

// Decides which tab is brought up before the page's command runs, and which host is then asked for
// its current form.
enum class Panel { Drawing, Toolpath };

// One row of the page table: the command that opens a page and the form that must result. The
// dialog's number gives the expected object name, and prepare may be left out when the page needs
// no setup of its own.
struct Page {
    const char* name;
    CommandId command;
    Panel panel;
    DialogId dialog;
    // Done before the command: toolpaths, settings.
    std::function<void()> prepare = {};
};

// The shipped data, a design with a selected rectangle, the real main window
// at its start-up size.
class FormPages : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    FormPages()
    {
        // The data has to be in the install folder before Start, so that the application finds it
        // when it comes up.
        fs::copy(fs::path(BRANTOL_SOURCE_DIR) / "data", install.path(), fs::copy_options::recursive);
        Start();
        app.SetSwapTo3dWhenCalcToolpath(false);
    }
    // The body of a derived destructor runs before its members and bases are destroyed, so the
    // application held by AppUnderTest still exists here. The null receiver delivers the pending
    // deletions of all objects.
    ~FormPages() override
    {
        // Forms replaced in the panels go with deleteLater: while the application lives.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are built before the constructor body, so this is already in force when Start is
    // called there.
    ScopedDataHome home;
};

// Fills the global manager with two toolpaths whose second tool gets a diameter of its own. The
// overlong names are there to strain the width of pages that list toolpaths or tools.
void twoToolpathsWithDifferentTools()
{
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    toolpaths.AddToolpath(testtool::oneCutToolpath("Profile 1", 10, 10));
    auto other = testtool::oneCutToolpath("Pocket with a long name 2", 30, 10);
    // The tool is changed before the toolpath is moved into the manager, because other is empty
    // after the move.
    other->GetTool()->Data().toolDia = 3.0;
    other->GetTool()->SetName("End Mill (3 mm) with a name longer than the panel is wide");
    toolpaths.AddToolpath(std::move(other));
}

}  // namespace

TEST_F(FormPages, EveryPageFitsThePanelAtTheDefaultFont)
{
    ASSERT_TRUE(started);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    // Only an expectation: at another resolution the text has other sizes, so this line in the
    // output helps explain misfits that follow. The test still goes on to measure.
    EXPECT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0) << "the display the pages are made for";
    MainFrame& window = frame->Frame();
    window.show();
    // Widgets get their final sizes only once the window is really shown; measuring earlier would
    // judge a layout nobody sees.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // File New shows the material form on the start-up panel first.
    BrantolCadDoc* design = NewDesign();
    ASSERT_NE(design, nullptr);
    // Lets pending layout and show events run before the form is measured.
    QApplication::processEvents();
    QWidget* material = window.StartupHost().GetCurrentForm();
    ASSERT_NE(material, nullptr);
    for (const std::string& misfit : misfitsOf(material)) {
        ADD_FAILURE() << "new design's material form: " << misfit;
    }
    auto* sheet = dynamic_cast<SheetFormWidget*>(material);
    // The material form must be accepted before anything is drawn, since it is the first step of
    // the new design and all later pages work on that design.
    ASSERT_TRUE(sheet != nullptr && sheet->OnAccept());
    auto* group = new vdContourGroup(true);
    group->AddContour(makeRectangle(20, 20, 100, 50));
    kxCadObject* rectangle = design->AddContoursToActiveLayer(group, false, true, StringId{0});
    ASSERT_NE(rectangle, nullptr);

    // The same command may stand in several rows: saving is opened once with one toolpath and once
    // with two differing tools, and only prepare separates the two states of the page.
    const Page pages[] = {
        {"move", ID_MOVE, Panel::Drawing, IDD_MOVE_FORM},
        {"set size", ID_SCALE, Panel::Drawing, IDD_SIZE_FORM},
        {"rotate", ID_ROTATE, Panel::Drawing, IDD_ROTATE_FORM},
        {"mirror", ID_MIRROR, Panel::Drawing, IDD_MIRROR_FORM},
        {"join", ID_JOIN_VECTORS, Panel::Drawing, IDD_JOIN_FORM},
        {"rectangle", ID_DRAW_RECTANGLE, Panel::Drawing, IDD_RECTANGLE_FORM},
        {"ellipse", ID_DRAW_ELLIPSE, Panel::Drawing, IDD_ELLIPSE_FORM},
        {"circle", ID_CENTRE_AND_RADIUS, Panel::Drawing, IDD_CIRCLE_FORM},
        {"measure", ID_MEASURE_TOOL, Panel::Drawing, IDD_MEASURE_FORM},
        {"text", ID_DRAW_TEXT, Panel::Drawing, IDD_TEXT_FORM},
        {"auto layout text", ID_AUTO_LAYOUT_TEXT, Panel::Drawing, IDD_AUTO_LAYOUT_TEXT_FORM},
        {"job material", ID_MATERIAL_SIZE, Panel::Drawing, IDD_SHEET_FORM},
        {"material setup", ID_SETUP_MATERIAL, Panel::Toolpath, IDD_TOOLPATH_POS_FORM},
        {"profile", ID_PROFILE_TOOLPATH, Panel::Toolpath, IDD_PROFILE_FORM},
        {"pocket", ID_POCKET_TOOLPATH, Panel::Toolpath, IDD_POCKET_FORM},
        {"drilling", ID_DRILLING_TOOLPATH, Panel::Toolpath, IDD_DRILL_FORM},
        {"V-bit carving", ID_DROVIA_TOOLPATH, Panel::Toolpath, IDD_DROVIA_FORM},
        {"holding tabs", ID_ADD_TABS, Panel::Toolpath, IDD_TAB_FORM},
        {"save, one toolpath", ID_SAVE_TOOLPATH, Panel::Toolpath, IDD_SAVE_TOOLPATH,
         [] {
             WriteAppProfileInt("Toolpaths", "OutputVisibleToolpaths", 0);
             mcToolpathManager::Global().AddToolpath(testtool::oneCutToolpath("Profile 1", 10, 10));
         }},
        {"save, two tools refused", ID_SAVE_TOOLPATH, Panel::Toolpath, IDD_SAVE_TOOLPATH,
         [] {
             WriteAppProfileInt("Toolpaths", "OutputVisibleToolpaths", 1);
             twoToolpathsWithDifferentTools();
         }},
        {"toolpath timing", ID_TOOLPATH_TIMING, Panel::Toolpath, IDD_TOOLPATH_SUMMARY_FORM, twoToolpathsWithDifferentTools},
        {"preview", ID_SIMULATE_TOOLPATHS, Panel::Toolpath, IDD_PREVIEW_FORM, twoToolpathsWithDifferentTools},
        // Shift and Ctrl held, Edit Toolpath opens any toolpath as imported.
        {"imported toolpath", ID_EDIT_TOOLPATH, Panel::Toolpath, IDD_IMPORTED_TOOLPATH_FORM,
         [this] {
             auto toolpath = testtool::oneCutToolpath("Imported 1", 10, 10);
             toolpath->SetString("EditingDialog", "uiProfileMachineForm");
             mcToolpathManager::Global().AddToolpath(std::move(toolpath));
             input.shift = input.control = true;
         }},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        app.Router().Route(page.panel == Panel::Drawing ? ID_SHOW_DRAWING_TAB : ID_SHOW_TOOLPATHS_TAB);
        app.Router().RunPosted();
        // The manager is global, so toolpaths of the previous row would otherwise pile up and
        // change what the next page shows. The held keys need the same reset, since the imported
        // toolpath row leaves both pressed.
        mcToolpathManager::Global().DeleteAllToolpaths();
        input.shift = input.control = false;
        // An earlier command may have changed the selection. Clearing it and adding the rectangle
        // again gives every page the same single selected shape.
        design->ClearSelectionAndUpdate();
        ASSERT_TRUE(design->GetSelection().AddObject(rectangle));
        if (page.prepare) {
            page.prepare();
        }
        ASSERT_TRUE(app.Router().Route(page.command));
        // The form may be opened by posted work, so that and the Qt events are run before the host
        // is asked for its form.
        app.Router().RunPosted();
        QApplication::processEvents();
        BrantolAppToolbox& host =
            page.panel == Panel::Drawing ? window.DrawingHost() : window.ToolpathHost();
        QWidget* form = host.GetCurrentForm();
        ASSERT_NE(form, nullptr);
        // Makes sure the command really changed the page. Otherwise the form left by the previous
        // row could be measured again and pass under the wrong name.
        ASSERT_EQ(form->objectName(), QStringLiteral("form_%1").arg(page.dialog.value)) << "the page's own form";
        // The preview page shows the 3D view: its driver stays loaded to the exit's leak check.
        PinGlDrivers();
        ASSERT_TRUE(form->isVisible());
        const std::vector<std::string> misfits = misfitsOf(form);
        std::ostringstream report;
        for (const std::string& misfit : misfits) {
            report << "\n  " << misfit;
        }
        // All misfits of a page go into one non-fatal failure, so the loop carries on and a single
        // run reports every page that does not fit. The ASSERT lines above end the whole test
        // instead, as there would be no proper form to measure.
        EXPECT_TRUE(misfits.empty()) << page.name << " (" << form->width() << " wide):" << report.str();
    }
}
