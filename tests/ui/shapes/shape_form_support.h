/*
 * Lets a test work a single form against a real document while nothing of the 2D view is shown. A
 * test puts objects on the active layer, selects some, passes a form to open() and then types and
 * clicks by control id, reading the result from the document. The input helpers look in the form
 * opened last, so open() has to come before them. Beeps and posted commands are written down in
 * order of arrival instead of being carried out. The form and the view depend on the document, so
 * they are taken down before it.
 */
#pragma once
// A design with real layers, selection, tools and undo for the drawing and
// transform forms, and a form built from its dialog template and driven
// through its controls ("idc_<id>") as a user would.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/brantol_cad_doc.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/view.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "machining/material_block.h"
#include "platform/app_services.h"
#include "platform/beep.h"
#include "platform/command_poster.h"
#include "platform/services.h"
#include "support/temp_dir.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"
#include "../support/fake_cad_doc_host.h"

// The forms' Apply button: the dialog template's OK.
inline constexpr int kApply = IDC_OK.value;

class CountingBeeps : public BeepService {
public:
    void Beep(int frequency, int duration) override { beeps.push_back({frequency, duration}); }
    std::vector<std::pair<int, int>> beeps;
};

// Keeps the ids in the order posted and runs none of them. A test that needs a command's effect
// has to bring it about itself.
class PostedCommands : public CommandPoster {
public:
    void PostCommand(int id) override { posted.push_back(id); }
    std::vector<int> posted;
};

// The window behind the design's 2D view: nothing is shown.
class QuietViewWindow : public kxCadViewWindow {
public:
    void ShowImageRect(const QRect&) override {}
    void SchedulePaint() override {}
    // Capture is the one piece of state this window keeps, so that IsMouseCaptured() answers with
    // what was last set.
    void SetMouseCapture(bool capture) override { captured = capture; }
    bool IsMouseCaptured() const override { return captured; }
    void SetScrollBar(bool, int, int, int, int) override {}
    void SetViewCursor(int) override {}
    bool IsViewVisible() const override { return true; }
    bool IsMainWindowMaximised() const override { return false; }
    QSize MainWindowRestoredSize() const override { return {}; }
    void ActivateWindow(const std::string&) override {}
    bool captured = false;
};

class DrawingFormTest : public ::testing::Test {
protected:
    DrawingFormTest()
    {
        // The document comes first because the view is built on it, and the host learns of the
        // view only once it exists.
        doc = std::make_unique<BrantolCadDoc>(fake.host());
        view = std::make_unique<kxCadImageView>(doc.get(), &window);
        fake.view = view.get();
        view->SetViewSize(400, 300);
        view->SetViewState({-20.0, -20.0}, 10.0);
        appServices().setMetric(true);
    }
    ~DrawingFormTest() override
    {
        // The order matters: the form goes while its document is still there, the selection lets
        // go of objects that still exist, and the view goes before the document it points to. The
        // document itself is destroyed later, with the members.
        form.reset();
        doc->GetSelection().DeselectAll();
        view.reset();
        // The unit setting is shared by the process, so a test that switched to inches must not
        // pass that on.
        appServices().setMetric(true);
    }

    // The design the forms act on (null once closed).
    std::function<kxDrawingDocument*()> source()
    {
        // The document is looked up on every call, so a form sees it disappear. The function holds
        // the fixture's address and must not outlive it.
        return [this]() -> kxDrawingDocument* { return doc.get(); };
    }

    template <typename Form>
    Form* open(std::unique_ptr<Form> made, int templateId)
    {
        // The fixture keeps the form under its base type, so the caller gets a pointer of the
        // form's own type. Opening another form destroys this one and ends the use of that
        // pointer.
        Form* raw = made.get();
        form = std::move(made);
        EXPECT_TRUE(form->Create(templateId, nullptr));
        form->show();
        return raw;
    }

    template <typename Control>
    Control* control(int id)
    {
        auto* found = uiFindControl<Control>(form.get(), id);
        EXPECT_NE(found, nullptr) << "idc_" << id;
        return found;
    }

    void type(int id, const QString& text)
    {
        QLineEdit* edit = control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void click(int id)
    {
        QAbstractButton* button = control<QAbstractButton>(id);
        // A disabled button would ignore the click without a word, and the test would fail later
        // somewhere less clear.
        ASSERT_TRUE(button->isEnabled()) << "idc_" << id;
        // Check boxes and radio buttons answer on their indicator, at the left.
        const bool indicator = button->isCheckable();
        QTest::mouseClick(button, Qt::LeftButton, {},
                          indicator ? QPoint(6, button->height() / 2) : button->rect().center());
    }
    // Reading the Qt property serves labels, line edits and buttons alike. A widget without such a
    // property gives an empty text.
    QString text(int id) { return control<QWidget>(id)->property("text").toString(); }
    bool enabled(int id) { return control<QWidget>(id)->isEnabled(); }

    kxCadLayer* layer() { return doc->GetLayerManager().GetActiveLayer(); }
    // Lists the objects layer by layer, in each layer's own order, so an index into the result
    // depends on both.
    std::vector<kxCadObject*> objects()
    {
        std::vector<kxCadObject*> all;
        for (kxCadLayer* each : doc->GetLayerManager().GetLayers()) {
            for (kxCadObject* object : each->GetObjects().GetObjects()) {
                all.push_back(object);
            }
        }
        return all;
    }
    kxCadObject* add(std::unique_ptr<kxCadObject> object)
    {
        // The layer takes the object over. The pointer returned is for selecting or checking it,
        // not for deleting it.
        kxCadObject* raw = object.release();
        layer()->AddObject(raw);
        return raw;
    }
    // Adds to the selection and does not replace it, so several calls select several objects.
    void select(kxCadObject* object) { doc->GetSelection().AddObject(object); }

    ScopedConfigHome config;
    ScopedSessionState session;  // the forms' remembered values start fresh
    FakeCadDocHost fake;
    mcMaterialBlock& material = fake.material;
    QuietViewWindow window;
    std::unique_ptr<BrantolCadDoc> doc;
    std::unique_ptr<kxCadImageView> view;
    std::unique_ptr<utTaskPanelDlg> form;
};
