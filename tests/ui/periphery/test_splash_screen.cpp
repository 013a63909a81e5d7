#include "ui/splash_screen.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/brantol_app.h"
#include "app/gui_root.h"
#include "ui/app/app_test_support.h"
#include "cad/view_test_support.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "root/composition_root.h"

namespace {

// Notes, for every box, whether the splash was still there when it opened.
class SplashWatchingMessages : public RecordingMessageService {
public:
    int show(const MessageRequest& request) override
    {
        // Noted before the request is passed on, so the entry tells the state at the moment the
        // box opens. Either sign of a splash, the window or the shown flag, counts as still there.
        splashAtBox.push_back(utSplashScreen::Window() != nullptr || CMySplashWnd::IsShown());
        return RecordingMessageService::show(request);
    }
    std::vector<bool> splashAtBox;
};

// What the splash looked like while the start-up made the main frame.
struct SplashDuringStart {
    bool exists = false;
    bool visible = false;
    int bitmap = 0;
    QSize size;
    bool visibleAfterClick = false;
    bool visibleAfterCloseRequest = false;
    // Starts as true so that a run in which no close request was sent fails the check for a
    // refused one.
    bool closeRequestAccepted = true;
};

class SplashStart : public ::testing::Test {
protected:
    // The start picture unless a test asks for the fonts to be prepared.
    SplashStart() { WriteAppProfileInt("Settings", "SkipFontInit", 1); }

    BrantolApp::StartupOptions options()
    {
        BrantolApp::StartupOptions o;
        o.programPath = (install / "bin" / "brantol").string();
        // Runs in the middle of InitInstance. The splash is observed first, so a box opened by
        // duringFrame cannot change what was seen.
        o.makeFrame = [this] {
            observe();
            if (duringFrame) {
                duringFrame();
            }
            auto made = std::make_unique<RecordingFrame>();
            // The start takes the ownership; this bare pointer only lets a test look at the frame
            // while the application keeps it. A further start overwrites it.
            frame = made.get();
            return made;
        };
        o.makeTemplate = [this] { return std::make_unique<FakeTemplate>(log); };
        return o;
    }

    // The user clicks the splash and asks it to close (Xvfb has no window
    // manager to turn Alt+F4 into that request, so the request is sent).
    void observe()
    {
        utCSplashWnd* splash = utSplashScreen::Window();
        seen.exists = splash != nullptr;
        // Having no splash is a proper outcome that some tests expect; the other fields then keep
        // their starting values.
        if (splash == nullptr) {
            return;
        }
        seen.visible = splash->isVisible();
        seen.bitmap = splash->GetBitmapResource();
        seen.size = splash->size();
        QTest::mouseClick(splash, Qt::LeftButton, {}, splash->rect().center());
        seen.visibleAfterClick = splash->isVisible() && utSplashScreen::Window() == splash;
        QCloseEvent request;
        QCoreApplication::sendEvent(splash, &request);
        // A close event is born accepted, so false here means that the splash itself turned it
        // down.
        seen.closeRequestAccepted = request.isAccepted();
        // The request is tried a second way: QWidget::close() returns false when the widget
        // refuses to close.
        seen.visibleAfterCloseRequest = splash->isVisible() && !splash->close();
    }

    // Members are made before the constructor's body runs, so the setting it writes finds the
    // configuration home already in place.
    ScopedConfigHome config;
    ScopedDataHome data;
    TempDir install;
    SplashWatchingMessages messages;
    TestInputState input;
    RecordingSnap snap;
    DocumentLog log;
    RecordingFrame* frame = nullptr;
    SplashDuringStart seen;
    std::function<void()> duringFrame;
    BrantolApp app;
    ApplicationServiceSet appSet{app};
    // Comes last because it is given the services above; it is then also the first to be
    // destroyed, while they still exist.
    CompositionRoot root{servicesOf(appSet, messages, input, snap)};
};

}  // namespace

TEST_F(SplashStart, ShowsDuringTheStartIgnoresClicksAndCloseRequestsAndIsGoneAfter)
{
    ASSERT_TRUE(app.InitInstance(options()));
    EXPECT_TRUE(seen.exists);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.bitmap, CMySplashWnd::kStartBitmap);
    EXPECT_EQ(seen.size, QSize(502, 251));
    EXPECT_TRUE(seen.visibleAfterClick);
    EXPECT_FALSE(seen.closeRequestAccepted);
    EXPECT_TRUE(seen.visibleAfterCloseRequest);
    // After the start: gone, and the main window shows.
    EXPECT_EQ(utSplashScreen::Window(), nullptr);
    EXPECT_FALSE(app.IsSplashShown());
    EXPECT_TRUE(frame->window.isVisible());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SplashStart, IsNotShownWhenSwitchedOffMarkedOffOrShiftAndCtrlAreHeld)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    // Lies in "Exec", a neighbour of the "bin" folder that the options name in the program path.
    const std::filesystem::path marker = install / "Exec" / "NoSplash.txt";
    const Case cases[] = {
        {"setting", [] { WriteAppProfileInt("Settings", "ShowSplashScreen", 0); },
         [] { WriteAppProfileInt("Settings", "ShowSplashScreen", 1); }},
        {"marker file",
         [&] {
             std::filesystem::create_directories(marker.parent_path());
             std::ofstream(marker) << "";
         },
         [&] { std::filesystem::remove(marker); }},
        {"Shift+Ctrl", [this] { input.shift = input.control = true; },
         [this] { input.shift = input.control = false; }},
    };
    for (const Case& c : cases) {
        c.arrange();
        BrantolApp other;
        // Cleared for each start, so that what an earlier one saw cannot answer for this one.
        seen = {};
        ASSERT_TRUE(other.InitInstance(options())) << c.name;
        EXPECT_FALSE(seen.exists) << c.name;
        // Leaves a single reason in force per round; otherwise the next case could pass because of
        // this one.
        c.undo();
    }
    // Shift alone does not keep it away.
    input.shift = true;
    // This start also proves the undo steps: had the setting or the marker file stayed, no splash
    // would appear here either.
    BrantolApp other;
    seen = {};
    ASSERT_TRUE(other.InitInstance(options()));
    EXPECT_TRUE(seen.exists);
}

TEST_F(SplashStart, AMessageBoxDuringTheStartClosesItFirst)
{
    // The application's box from a step of the start, which then goes on.
    duringFrame = [] { AppMessageBoxFromResource(IDS_SPLASH_START_FAILED, MB_OK); };
    ASSERT_TRUE(app.InitInstance(options()));
    EXPECT_TRUE(seen.visible);
    // One entry, and that false: exactly one box opened, and the splash had gone by then.
    EXPECT_EQ(messages.splashAtBox, std::vector<bool>{false});

    // The framework's plain box of a failing start.
    SplashWatchingMessages local;
    // The watcher made just before receives the boxes from here on, so its lists hold nothing from
    // the successful start.
    BrantolApp failing;
    BrantolApp::StartupOptions o = options();
    // Only the step that loads the CAD engine is made to fail; for any other step the function
    // answers no.
    o.injectFault = [](StartupFault fault) { return fault == StartupFault::CadEngine; };
    EXPECT_FALSE(failing.InitInstance(o));
    ASSERT_EQ(local.shown.size(), 1u);
    EXPECT_EQ(local.shown[0].text, "Failed To Load CAD dll");
    EXPECT_EQ(local.splashAtBox, std::vector<bool>{false});
    EXPECT_EQ(utSplashScreen::Window(), nullptr);
}

TEST_F(SplashStart, WhileFontsArePreparedTheFontPictureShows)
{
    // The data folder has none of the fonts.
    WriteAppProfileInt("Settings", "SkipFontInit", 0);
    // The constructor had switched the font preparation off for all tests; with the setting back
    // at 0 the start has fonts to prepare.
    ASSERT_TRUE(app.InitInstance(options()));
    EXPECT_TRUE(app.PreparesPostScriptFonts());
    EXPECT_EQ(seen.bitmap, CMySplashWnd::kFontPreparationBitmap);
    EXPECT_EQ(seen.size, QSize(502, 251));
}

TEST(SplashScreen, AMissingPictureGivesAnEmptySplashThatStillHides)
{
    ASSERT_TRUE(utSplashScreen::Show([] {
        auto window = std::make_unique<CMySplashWnd>();
        window->SetBitmapResource(1);  // no such picture
        return std::unique_ptr<utCSplashWnd>(std::move(window));
    }));
    ASSERT_NE(utSplashScreen::Window(), nullptr);
    EXPECT_TRUE(CMySplashWnd::IsShown());
    EXPECT_TRUE(utSplashScreen::Window()->pixmap().isNull());
    // Without a picture there is nothing to take a size from; a width of 0 or 1 is accepted.
    EXPECT_LE(utSplashScreen::Window()->width(), 1);
    // The result tells whether there was a splash to hide: true now, false for the repeated call
    // below.
    EXPECT_TRUE(utSplashScreen::HideDefault());
    EXPECT_EQ(utSplashScreen::Window(), nullptr);
    EXPECT_FALSE(CMySplashWnd::IsShown());
    // Nothing left to hide; a window that cannot be made is a failed show.
    EXPECT_FALSE(utSplashScreen::HideDefault());
    // The factory gives back null, which must count as a failure and leave the shown flag off.
    EXPECT_FALSE(utSplashScreen::Show([] { return std::unique_ptr<utCSplashWnd>(); }));
    EXPECT_FALSE(CMySplashWnd::IsShown());
}
