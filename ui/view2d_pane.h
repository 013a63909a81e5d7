#pragma once
// The 2D view as the child frame shows it: rulers above and left of the view
// drawn in world units, the corner between them, the view and its two
// scroll bars. Presses on the rulers and the corner go to the view as
// presses beside its client area (a new guide dragged from a ruler; the
// corner hides or shows the guides).

#include <QWidget>

class CadViewWidget;
class QScrollBar;
class kxDrawingDocument;

// One ruler strip; horizontal above the view, vertical left of it.
class CadViewRuler : public QWidget {
    Q_OBJECT

public:
    // The thickness of the rulers in pixels.
    static constexpr int kThickness = 20;

    CadViewRuler(Qt::Orientation orientation, CadViewWidget* view, QWidget* parent = nullptr);
    Qt::Orientation orientation() const { return m_orientation; }
    // The world step between labelled ticks for a scale (pixels per unit):
    // 1, 2 or 5 times a power of ten, at least kLabelPixels apart.
    static double labelStep(double scale);
    static constexpr int kLabelPixels = 50;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forward(QMouseEvent* event, bool leftDown);

    Qt::Orientation m_orientation;
    CadViewWidget* m_view;
};

// The square where the rulers meet.
class CadViewRulerCorner : public QWidget {
    Q_OBJECT

public:
    explicit CadViewRulerCorner(CadViewWidget* view, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forward(QMouseEvent* event, bool leftDown);

    CadViewWidget* m_view;
};

class CadViewPane : public QWidget {
    Q_OBJECT

public:
    explicit CadViewPane(kxDrawingDocument* document, QWidget* parent = nullptr);

    CadViewWidget* viewWidget() const { return m_view; }
    CadViewRuler* horizontalRuler() const { return m_horizontalRuler; }
    CadViewRuler* verticalRuler() const { return m_verticalRuler; }
    CadViewRulerCorner* corner() const { return m_corner; }
    QScrollBar* horizontalScrollBar() const { return m_horizontalBar; }
    QScrollBar* verticalScrollBar() const { return m_verticalBar; }

private:
    CadViewWidget* m_view;
    CadViewRuler* m_horizontalRuler;
    CadViewRuler* m_verticalRuler;
    CadViewRulerCorner* m_corner;
    QScrollBar* m_horizontalBar;
    QScrollBar* m_verticalBar;
};
