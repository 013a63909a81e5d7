// The machining time form on a real display: what it shows for known
// toolpaths, what typing does, and what Close keeps.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/app_profile.h"
#include "core/entity_group.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/toolpath_fixtures.h"
#include "machining/toolpath_manager.h"
#include "support/temp_dir.h"
#include "ui/form_binding.h"
#include "ui/task_panel.h"
#include "ui/toolpath_list.h"
#include "ui/toolpath_summary_form_widget.h"

namespace {

// Counts the panel layouts Close asks for.
class CloseHost : public uiToolpathListHost {
public:
    bool HasOpenDesign() const override { return true; }
    kxCadLayer* GetToolpathPreviewLayer() override { return nullptr; }
    void InvalidateFirstView() override {}
    void OnEditToolpath() override {}
    bool RefreshToolpathPanel() override
    {
        ++refreshes;
        return true;
    }
    int refreshes = 0;
};

// A toolpath of given lengths of feed, plunge and rapid moves (in its own
// units) with a tool of the given rates in mm/min.
std::unique_ptr<mcToolpath> timedToolpath(const std::string& name, double feed, double plunge, double rapid,
                                          double feedRate = 1200.0, double plungeRate = 600.0, bool inches = false)
{
    // The rates are set on the tool in mm/min whatever the toolpath's units, so inch lengths have
    // to be converted before they are divided by a rate: 50 inches are 1270 mm, at 1200 mm/min
    // 63.5 s.
    auto tool = tpfix::endMill();
    tool->Data().feedRate = feedRate;
    tool->Data().plungeRate = plungeRate;
    tool->Data().rateUnits = mcRateMmPerMinute;
    mcToolpathPosData pos = tpfix::posData();
    pos.unitsMm = !inches;
    auto toolpath = std::make_unique<mcToolpath>(name, std::move(tool), pos, nullptr);
    moves::BlockWriter w;
    // The moves stand between a start and an end record. Each starts again from the origin, so its
    // length is exactly the number passed in and does not depend on the move before. A length of
    // zero leaves its move out.
    w.point(mcRecordStart, {0, 0, 0, 0});
    if (rapid > 0)
        w.move(mcRecordRapid, {0, 0, 0, 0}, {float(rapid), 0, 0, 0});
    if (plunge > 0)
        w.move(mcRecordPlunge, {0, 0, 0, 0}, {0, 0, -float(plunge), 0});
    if (feed > 0)
        w.move(mcRecordFeed, {0, 0, 0, 0}, {float(feed), 0, 0, 0});
    w.point(mcRecordEnd, {0, 0, 0, 0});
    toolpath->SetMoves(w.bytes);
    return toolpath;
}

// Opens the machining time form on the fixture's own manager, types into its fields and reads back
// the times, the total and whether Close is allowed. A test adds its toolpaths, and any stored
// settings it needs, before open(), since the form takes its starting values then. Close is
// observed through the counting host and the application profile.
class ToolpathSummaryFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        CToolpathListDialog::SetHost(&host);
        // The time settings are static state of mcToolpath, kept apart from the profile.
        // Forgetting them before and after each test keeps one test's rates and factor out of the
        // next.
        mcToolpath::ForgetMachiningTimeSettings();
    }
    void TearDown() override
    {
        // The form is destroyed before its host is withdrawn and while the manager still exists.
        form.reset();
        CToolpathListDialog::SetHost(nullptr);
        mcToolpath::ForgetMachiningTimeSettings();
    }
    void open()
    {
        form = std::make_unique<ToolpathSummaryFormWidget>(&manager);
        ASSERT_TRUE(form->Create(IDD_TOOLPATH_SUMMARY_FORM.value, nullptr));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    template <typename T>
    T* control(ControlId id) const
    {
        return uiFindControl<T>(form.get(), id.value);
    }
    std::string total() const { return control<QLabel>(IDC_SUMMARY_TOTAL_TIME)->text().toStdString(); }
    // Replaces the field's text key by key, so the form reacts to each intermediate text and not
    // only to the last.
    void type(ControlId id, const char* text)
    {
        QLineEdit* edit = control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    bool canClose() const { return control<QPushButton>(IDC_FORM_CLOSE)->isEnabled(); }

    // Declared first, so it is in place before the other members are made and is removed after
    // them.
    ScopedConfigHome config;
    mcScopedJobServices job;
    CloseHost host;
    mcToolpathManager manager;
    std::unique_ptr<ToolpathSummaryFormWidget> form;
};

}  // namespace

TEST_F(ToolpathSummaryFormTest, TimesOfKnownToolpathsAndTheirTotal)
{
    manager.AddToolpath(timedToolpath("Outside", 600.0, 60.0, 1000.0));
    manager.AddToolpath(timedToolpath("Inches", 50.0, 5.0, 100.0, 1200.0, 600.0, true));
    open();
    EXPECT_TRUE(form->IsExclusive());
    EXPECT_EQ(control<QLineEdit>(IDC_SUMMARY_RAPID_RATE)->text().toStdString(), "100.0");
    EXPECT_EQ(control<QLineEdit>(IDC_SUMMARY_SCALE_FACTOR)->text().toStdString(), "2.0");
    EXPECT_EQ(control<QComboBox>(IDC_SUMMARY_RAPID_UNITS)->currentText().toStdString(), "mm/sec");
    // (30 s of feed + 6 s of plunge) x 2 + 10 s of rapids; the inch
    // toolpath's 1270 mm of feed, 127 mm of plunge and 2540 mm of rapids
    // give (63.5 + 12.7) x 2 + 25.4 s.
    EXPECT_EQ(control<QPlainTextEdit>(IDC_SUMMARY_TIMES)->toPlainText().toStdString(),
              "Outside\n      00:01:22\nInches\n      00:02:57\n");
    // 82 s and 177.8 s make 259.8 s; the fraction is dropped, not rounded, which gives 4 min 19 s.
    EXPECT_EQ(total(), "00:04:19");
    EXPECT_TRUE(canClose());

    // The factor applies to cutting only; a unit change times the rapids at once.
    type(IDC_SUMMARY_SCALE_FACTOR, "1");
    // Without the doubling, 36 + 10 s and 76.2 + 25.4 s make 147.6 s. The rapids are the same as
    // before.
    EXPECT_EQ(total(), "00:02:27");
    QComboBox* units = control<QComboBox>(IDC_SUMMARY_RAPID_UNITS);
    units->setCurrentIndex(1);
    // A combo box does not emit activated when its index is set from code, only when a user picks
    // an entry, so the test emits it.
    emit units->activated(1);  // 100 mm/min: 600 s and 1524 s of rapids
    // 36 + 600 + 76.2 + 1524 s make 2236.2 s.
    EXPECT_EQ(total(), "00:37:16");
}

TEST_F(ToolpathSummaryFormTest, CloseNeedsARapidRateAboveZeroAndAFactorOfAtLeastOne)
{
    manager.AddToolpath(timedToolpath("Outside", 600.0, 60.0, 1000.0));
    open();
    struct Case {
        ControlId edit;
        const char* text;
        bool canClose;
        const char* total;
    };
    // The cases share one form, so each starts from the values the last one left. Cutting takes 36
    // s, doubled to 72 s at first: a rate of zero or less is timed at 50 mm/sec, 72 + 20 s, and
    // 200 gives 72 + 5 s. A factor of 0.5 blocks Close but still counts in the total, 18 + 5 s; at
    // 1 it is 36 + 5 s.
    const Case cases[] = {
        {IDC_SUMMARY_RAPID_RATE, "0", false, "00:01:32"},  // rapids at 50 mm/sec
        {IDC_SUMMARY_RAPID_RATE, "-3", false, "00:01:32"},
        {IDC_SUMMARY_RAPID_RATE, "abc", false, "00:01:32"},  // the last good value stays
        {IDC_SUMMARY_RAPID_RATE, "200", true, "00:01:17"},
        {IDC_SUMMARY_SCALE_FACTOR, "0.5", false, "00:00:23"},
        {IDC_SUMMARY_SCALE_FACTOR, "1", true, "00:00:41"},
    };
    for (const Case& c : cases) {
        type(c.edit, c.text);
        EXPECT_EQ(canClose(), c.canClose) << c.text;
        EXPECT_EQ(total(), c.total) << c.text;
    }
    // Makes the form refuse Close again, so the click that follows must not reach the host.
    type(IDC_SUMMARY_RAPID_RATE, "0");
    QTest::mouseClick(control<QPushButton>(IDC_FORM_CLOSE), Qt::LeftButton);
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(ToolpathSummaryFormTest, StoredSettingsAreRepairedAndCloseWritesThem)
{
    // The unit index 7 and the factor 0.5 are out of range and come up as 0 and 1.0. The rapid
    // rate of 80 is valid and stays, so a bad entry does not reset the others.
    WriteAppProfileInt("ToolpathSummaryForm", "RapidUnits", 7);
    WriteAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", 0.5);
    WriteAppProfileDouble("ToolpathSummaryForm", "RapidRate", 80.0);
    manager.AddToolpath(timedToolpath("Outside", 600.0, 60.0, 1000.0));
    open();
    EXPECT_EQ(control<QComboBox>(IDC_SUMMARY_RAPID_UNITS)->currentIndex(), 0);
    EXPECT_EQ(control<QLineEdit>(IDC_SUMMARY_SCALE_FACTOR)->text().toStdString(), "1.0");
    EXPECT_EQ(control<QLineEdit>(IDC_SUMMARY_RAPID_RATE)->text().toStdString(), "80.0");

    type(IDC_SUMMARY_RAPID_RATE, "120.5");
    type(IDC_SUMMARY_SCALE_FACTOR, "1.5");
    QComboBox* units = control<QComboBox>(IDC_SUMMARY_RAPID_UNITS);
    // Index 4 is within the list, so it has to be stored as it is.
    units->setCurrentIndex(4);
    emit units->activated(4);
    QTest::mouseClick(control<QPushButton>(IDC_FORM_CLOSE), Qt::LeftButton);
    EXPECT_EQ(host.refreshes, 1);
    // The default passed here differs from the expected value, so an entry that was never written
    // would fail the test.
    EXPECT_DOUBLE_EQ(GetAppProfileDouble("ToolpathSummaryForm", "RapidRate", 0.0), 120.5);
    EXPECT_DOUBLE_EQ(GetAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", 0.0), 1.5);
    EXPECT_EQ(GetAppProfileInt("ToolpathSummaryForm", "RapidUnits", 0), 4);
}

TEST_F(ToolpathSummaryFormTest, LongTimesAndNoToolpaths)
{
    open();
    // With no toolpaths both fields hold a single space, not an empty text.
    EXPECT_EQ(total(), " ");
    EXPECT_EQ(control<QPlainTextEdit>(IDC_SUMMARY_TIMES)->toPlainText().toStdString(), " ");
    form.reset();

    // 100 hours of feed at factor 1, and a tool without a feed rate.
    WriteAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", 1.0);
    // The first form has already loaded the settings, so they are forgotten for the next form to
    // read the factor just written.
    mcToolpath::ForgetMachiningTimeSettings();
    // 7,200,000 mm at 1200 mm/min take 6000 min. The hours run past 24 without turning into days.
    manager.AddToolpath(timedToolpath("Long", 7200000.0, 0.0, 0.0));
    open();
    EXPECT_EQ(total(), "100:00:00");
    // A feed rate of zero must not end in a division that fails or a time of zero: 10 mm of feed
    // have to give a very large time that still fits an int.
    manager.AddToolpath(timedToolpath("Stalled", 10.0, 0.0, 0.0, 0.0));
    // Typing makes the open form work out its times again, now with the stalled toolpath among
    // them.
    type(IDC_SUMMARY_SCALE_FACTOR, "1");
    const int stalled = manager.GetToolpath(1)->GetMachiningTime(false);
    EXPECT_GT(stalled, 1000000);
}
