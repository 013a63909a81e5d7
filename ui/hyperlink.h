#pragma once
// A text that behaves like a web link: coloured, a hand cursor, underlined
// while the pointer is over it, the target as its tooltip, and a click that
// opens the target with the desktop's opener. GotoURL is also how the
// program opens its help files and web pages.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include <string>

class utHyperLink : public QLabel {
public:
    // The opener's answers: above kOpenedThreshold the target was handed to
    // an opener; kNoOpener when neither the desktop nor "xdg-open" took it.
    static constexpr int kOpenedThreshold = 32;
    static constexpr int kOpened = 42;
    static constexpr int kNoOpener = 31;

    explicit utHyperLink(QWidget* parent = nullptr);
    utHyperLink(const QString& text, QWidget* parent = nullptr);

    const QColor linkColour{0, 0, 238};
    const QColor visitedColour{85, 26, 139};
    const QColor hoverColour{255, 0, 0};

    void SetURL(const std::string& url);
    const std::string& GetURL() const { return m_url; }
    bool IsVisited() const { return m_visited; }
    bool IsHovering() const { return m_hovering; }
    void SetAutoSize(bool on) { m_autoSize = on; }

    // The attaching steps, run at the first show when not run before: an
    // empty target takes the text and an empty text the target, the fonts
    // are made, the control fits its text, and the tooltip shows the target.
    void Attach();
    // Resizes the control to its text, keeping its top (or, centred
    // vertically, its middle) and its left, centre or right edge by alignment.
    void PositionWindow();

    // Hands the target (an address or a file path) to the desktop, then to
    // "xdg-open" with the target as its one argument; never through a shell.
    // Above kOpenedThreshold when it was handed over, else kNoOpener.
    static int GotoURL(const std::string& target);
    // "Unable to open hyperlink:\n\n" and the text for an opener's answer.
    static std::string FailureText(int result);

protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startHovering();
    // The 100 ms check: hovering ends once the pointer has left.
    void checkHover();
    void applyColour();
    void onClicked();

    QTimer m_hoverTimer;
    bool m_hovering = false;
    bool m_visited = false;
    bool m_underlineWhileHovering = true;
    bool m_autoSize = true;
    bool m_attached = false;
    std::string m_url;
    QFont m_normalFont;
    QFont m_underlinedFont;
};
