#pragma once
// The window of the 2D view: it shows the image kxCadImageView paints,
// turns Qt's mouse, wheel and key events into the view's input calls (key
// codes and key-state flags as the window system gave them), and serves the
// view's window requests: capture, scroll bars, cursors, showing a changed
// rectangle. Printing and print preview paint through the same routine.

#include <QHash>
#include <QWidget>

#include "cad/view.h"

class QPrinter;
class QScrollBar;
class kxDrawingDocument;

class CadViewWidget : public QWidget, public kxCadViewWindow {
    Q_OBJECT

public:
    explicit CadViewWidget(kxDrawingDocument* document, QWidget* parent = nullptr);
    ~CadViewWidget() override;

    kxCadImageView& view() { return m_view; }
    // The scroll bars the view drives (may be null).
    void setScrollBars(QScrollBar* horizontal, QScrollBar* vertical);

    // Runs a command the view handles (zoom, tools, printing); false for
    // another id.
    bool runCommand(int id);
    // Paints the view's client area onto the printer's page, scaled to fit.
    void printTo(QPrinter& printer);

    // The window system's virtual-key code of a Qt key; 0 for none.
    static int virtualKeyOf(int qtKey);
    // kxMouseFlag bits of buttons and modifiers.
    static int mouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

    // kxCadViewWindow
    void ShowImageRect(const QRect& rect) override;
    void SchedulePaint() override;
    void SetMouseCapture(bool capture) override;
    bool IsMouseCaptured() const override;
    void SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position) override;
    void SetViewCursor(int resourceId) override;
    bool IsViewVisible() const override;
    bool IsMainWindowMaximised() const override;
    QSize MainWindowRestoredSize() const override;
    void ActivateWindow(const std::string& title) override;
    void SetWindowTitle(const std::string& title) override;

signals:
    // The visible part of the world changed (the rulers follow it).
    void viewMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scrollAction(bool horizontal, int action);
    void noticeViewMoved();

    kxCadImageView m_view;
    QScrollBar* m_horizontalBar = nullptr;
    QScrollBar* m_verticalBar = nullptr;
    bool m_settingScrollBar = false;
    QHash<int, QCursor> m_cursors;
    gePoint2 m_shownOrigin;
    double m_shownScale = 0.0;
    QSize m_shownSize;
};
