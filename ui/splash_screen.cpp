#include "ui/splash_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <string>

namespace {

bool g_splashShown = false;
int g_startupBitmap = CMySplashWnd::kStartBitmap;
std::unique_ptr<utCSplashWnd> g_splash;

}  // namespace

utCSplashWnd::utCSplashWnd()
    : QSplashScreen(QPixmap(), Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
}

utCSplashWnd::~utCSplashWnd() = default;

bool utCSplashWnd::LoadBitmap()
{
    const QPixmap picture(QStringLiteral(":/bitmaps/%1.png").arg(m_bitmapId));
    if (picture.isNull()) {
        return false;
    }
    setPixmap(picture);
    return true;
}

bool utCSplashWnd::Create()
{
    if (!LoadBitmap()) {
        // Nothing to show: a window of no size that still comes and goes.
        setPixmap(QPixmap());
        resize(0, 0);
    }
    // Centred on the screen (the window has no owner to centre on).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    show();
    return true;
}

void utCSplashWnd::mousePressEvent(QMouseEvent* event)
{
    // QSplashScreen hides on a click; this one stays until the start-up is done.
    event->accept();
}

void utCSplashWnd::closeEvent(QCloseEvent* event)
{
    if (m_allowClose) {
        QSplashScreen::closeEvent(event);
    } else {
        event->ignore();
    }
}

CMySplashWnd::CMySplashWnd()
{
    SetBitmapResource(g_startupBitmap);
    g_splashShown = true;
}

CMySplashWnd::~CMySplashWnd()
{
    g_splashShown = false;
}

bool CMySplashWnd::IsShown()
{
    return g_splashShown;
}

void CMySplashWnd::SetStartupBitmap(int id)
{
    g_startupBitmap = id;
}

int CMySplashWnd::StartupBitmap()
{
    return g_startupBitmap;
}

bool utSplashScreen::Show(const WindowMaker& makeWindow)
{
    if (g_splash) {
        HideDefault();
    }
    std::unique_ptr<utCSplashWnd> window = makeWindow ? makeWindow() : nullptr;
    if (!window) {
        return false;
    }
    g_splash = std::move(window);
    g_splash->Create();
    Repaint();
    return true;
}

bool utSplashScreen::Hide(QWidget* focusWindow)
{
    if (!g_splash) {
        return false;
    }
    QWidget* focus = focusWindow != nullptr ? focusWindow : QApplication::activeWindow();
    if (focus != nullptr && focus != g_splash.get()) {
        focus->raise();
        focus->activateWindow();
    }
    g_splash->AllowClose();
    g_splash->close();
    // Deleting the window clears the splash-shown flag.
    g_splash.reset();
    return true;
}

utCSplashWnd* utSplashScreen::Window()
{
    return g_splash.get();
}

void utSplashScreen::Repaint()
{
    if (g_splash) {
        // QSplashScreen::repaint also hands the window system its events,
        // so the picture appears although no event loop runs yet.
        g_splash->repaint();
    }
}
