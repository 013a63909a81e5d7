/*
 * Checks how a stored main window position is applied at start and written back at close, and what
 * the about box displays. Each placement test first opens a ScopedConfigHome, puts a text under
 * Settings/MainWndPos, and then creates the placement for a fresh window. The results are read
 * from the window's state and from the text that SavePlacement leaves in the profile. The about
 * box is built without being shown, and its labels are found by object name.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include "app/about_dialog.h"
#include "app/main_wnd_placement.h"
#include "core/app_profile.h"
#include "support/temp_dir.h"

namespace {

// The empty default makes a missing entry and an empty one read alike, so the empty text among the
// ignored ones compares equal either way.
std::string stored()
{
    return GetAppProfileString("Settings", "MainWndPos", "");
}

}  // namespace

TEST(MainWndPlacement, TheStoredTextRoundTripsThroughACloseAndAStart)
{
    ScopedConfigHome config;
    const std::string text = "0,1,-1,-1,-8,-8,100,80,900,700";
    WriteAppProfileString("Settings", "MainWndPos", text);
    {
        // The three blocks share one profile, so each window starts from what the block before it
        // saved. The placement is declared after its window and is therefore destroyed first.
        QMainWindow window;
        auto placement = CreateMainWndPlacement(&window, 1);
        EXPECT_FALSE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
        placement->SavePlacement();
    }
    EXPECT_EQ(stored(), text);
    // Closed maximised: flag 2 and show command 3, the normal rectangle kept.
    {
        QMainWindow window;
        auto placement = CreateMainWndPlacement(&window, 1);
        window.showMaximized();
        placement->SavePlacement();
    }
    EXPECT_EQ(stored(), "2,3,-1,-1,-8,-8,100,80,900,700");
    {
        // The saved text now begins with 2,3. A start command of 1 leaves that stored state in
        // force, so the window opens maximised.
        QMainWindow window;
        auto placement = CreateMainWndPlacement(&window, 1);
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    }
}

TEST(MainWndPlacement, AStoredMinimisedStateOpensNormal)
{
    ScopedConfigHome config;
    WriteAppProfileString("Settings", "MainWndPos", "0,2,-1,-1,-1,-1,10,20,610,420");
    QMainWindow window;
    auto placement = CreateMainWndPlacement(&window, 1);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWndPlacement, AStartShowCommandOtherThanNormalOverridesTheStoredOne)
{
    ScopedConfigHome config;
    WriteAppProfileString("Settings", "MainWndPos", "0,1,-1,-1,-1,-1,10,20,610,420");
    QMainWindow window;
    // The reverse of the round trip: the text asks for 1 and the start for 3, and the start wins.
    auto placement = CreateMainWndPlacement(&window, 3);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST(MainWndPlacement, MissingOrShortTextsAreIgnored)
{
    // Ten whole numbers are needed: these are no text, nine numbers, no number at all, and ten
    // fields whose last is a letter.
    for (const char* text : {"", "0,1,-1,-1,-1,-1,10,20,610", "junk", "0,1,-1,-1,-1,-1,10,20,610,x"}) {
        ScopedConfigHome config;
        WriteAppProfileString("Settings", "MainWndPos", text);
        QMainWindow window;
        auto placement = CreateMainWndPlacement(&window, 1);
        EXPECT_FALSE(placement->ReadPlacement()) << text;
        EXPECT_TRUE(window.isVisible()) << text;
        EXPECT_FALSE(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) << text;
        // Creating a placement must not overwrite a text it could not read.
        EXPECT_EQ(stored(), text);
    }
    EXPECT_FALSE(utWindowPlacement::FromText("1,2,3,4,5,6,7,8,9"));
    ASSERT_TRUE(utWindowPlacement::FromText("1,2,3,4,5,6,7,8,9,10"));
    EXPECT_EQ(utWindowPlacement::FromText("1,2,3,4,5,6,7,8,9,10")->ToText(), "1,2,3,4,5,6,7,8,9,10");
}

TEST(MainWndPlacement, AShowCommandOfMinusOneAppliesAtTheFirstPaint)
{
    ScopedConfigHome config;
    WriteAppProfileString("Settings", "MainWndPos", "0,1,-1,-1,-1,-1,30,40,530,440");
    QMainWindow window;
    auto placement = CreateMainWndPlacement(&window, -1);
    EXPECT_FALSE(window.isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The geometry set at the first paint reaches the widget only when the
    // display server confirms it, which may take several event rounds.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Saving inside the condition matters: the profile already holds the expected text from
        // the setup, so a comparison alone would succeed before the geometry had arrived.
        placement->SavePlacement();
        return stored() == "0,1,-1,-1,-1,-1,30,40,530,440";
    }));
    EXPECT_EQ(stored(), "0,1,-1,-1,-1,-1,30,40,530,440");
}

TEST(AboutBox, ShowsTheNameTheVersionWithTwoBlanksAndTheBuildDate)
{
    CAboutDlg about(std::nullopt);
    const auto* name = about.findChild<QLabel*>("idc_1129");
    const auto* version = about.findChild<QLabel*>("idc_1070");
    const auto* built = about.findChild<QLabel*>("idc_1071");
    ASSERT_TRUE(name && version && built);
    EXPECT_EQ(name->text(), "Brantol Halix");
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(version->text(), "1.100  ");
    // The compiler's date of the program, not of this test: the two can be
    // built on either side of midnight.
    EXPECT_EQ(built->text().toStdString(), CAboutDlg::BuildDate());
    // A one-digit day is padded with a blank, so 5 gives two blanks after the month; the class [
    // 123] accepts that padding.
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} [ 123]\\d \\d{4}$").match(built->text()).hasMatch());
    EXPECT_EQ(about.windowTitle(), "About Drovia Pro");
    EXPECT_EQ(CAboutDlg::VersionText(false), "1.100   (OS OpenGL)");
    EXPECT_EQ(CAboutDlg::VersionText(true), "1.100   (Software OpenGL)");
}
