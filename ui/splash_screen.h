#pragma once
// The picture shown while the program starts: a borderless, top-most window
// centred on the screen, without a taskbar entry. It lives on the GUI thread
// and is repainted between start-up steps. The user cannot close it: clicks
// and close requests are ignored until utSplashScreen::Hide allows closing.
// A picture that cannot be loaded gives an invisible splash that is shown
// and hidden like any other.

#include <QSplashScreen>

#include <functional>
#include <memory>

class utCSplashWnd : public QSplashScreen {
public:
    utCSplashWnd();
    ~utCSplashWnd() override;

    // Loads the picture (its failure leaves a zero-size window), then shows
    // the window centred and on top. True.
    virtual bool Create();
    // The picture of the bitmap resource; false when it cannot be loaded.
    virtual bool LoadBitmap();

    void SetBitmapResource(int id) { m_bitmapId = id; }
    int GetBitmapResource() const { return m_bitmapId; }
    // From now on a close request closes the splash.
    void AllowClose() { m_allowClose = true; }
    bool IsCloseAllowed() const { return m_allowClose; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int m_bitmapId = 0;
    bool m_allowClose = false;
};

// The program's splash: bitmap 260, or 263 while the start-up prepares the
// PostScript fonts. While one exists the process's splash-shown flag is set.
class CMySplashWnd : public utCSplashWnd {
public:
    static constexpr int kStartBitmap = 260;
    static constexpr int kFontPreparationBitmap = 263;

    CMySplashWnd();
    ~CMySplashWnd() override;

    // The splash-shown flag.
    static bool IsShown();
    // The bitmap the next splash shows (the start-up's splash bitmap setting).
    static void SetStartupBitmap(int id);
    static int StartupBitmap();
};

class utSplashScreen {
public:
    using WindowMaker = std::function<std::unique_ptr<utCSplashWnd>()>;

    // Makes the window and creates it; false when it cannot be made. A
    // splash already shown is hidden first.
    static bool Show(const WindowMaker& makeWindow);
    // Gives the focus window (else the application's active window) the
    // focus, then closes and deletes the splash. False when none was shown.
    static bool Hide(QWidget* focusWindow);
    static bool HideDefault() { return Hide(nullptr); }
    // The splash while it exists, else null.
    static utCSplashWnd* Window();
    // Paints the splash now (between start-up steps, with no event loop).
    static void Repaint();
};
