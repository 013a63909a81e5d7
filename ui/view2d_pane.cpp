/*
 * Surrounds the 2D view with rulers, a corner square and scroll bars, and passes left presses and
 * releases on the rulers and corner to the view in its own client coordinates. The rulers hold no
 * copy of the view's state: each paint reads the scale and visible box afresh, and the view's
 * viewMoved signal asks for that paint. The pane creates the view first because the rulers and the
 * corner are given a pointer to it.
 */
#include "ui/view2d_pane.h"

#include <cmath>

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "core/number_text.h"
#include "ui/view2d_widget.h"

namespace {

constexpr QColor kRulerBackground(240, 240, 240);
constexpr QColor kRulerInk(60, 60, 60);
// Minor ticks divide a labelled step into this many parts.
constexpr int kMinorTicks = 5;

}  // namespace

// --- Ruler

CadViewRuler::CadViewRuler(Qt::Orientation orientation, CadViewWidget* view, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_view(view)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(kThickness);
    } else {
        setFixedWidth(kThickness);
    }
    // Without this the ticks would stay where they were when the view scrolls or zooms.
    // qOverload<> picks the update() that takes no arguments and repaints the whole strip.
    connect(view, &CadViewWidget::viewMoved, this, qOverload<>(&QWidget::update));
}

// Starts at the power of ten at or below the least allowed step and tries 1, 2 and 5 times it. At
// 4 pixels per unit the least step is 50 / 4 = 12.5, so the power is 10; 10 is too small and 20 is
// returned, which puts labels 80 pixels apart. A least step of 7 passes 1, 2 and 5 and gives 10 in
// the second round.
double CadViewRuler::labelStep(double scale)
{
    // Written as a negation so that a NaN scale, for which every comparison is false, is caught
    // along with zero and negative ones.
    if (!(scale > 0.0)) {
        return 1.0;
    }
    const double least = kLabelPixels / scale;
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (factor * power >= least) {
                return factor * power;
            }
        }
        power *= 10.0;
    }
}

void CadViewRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kRulerBackground);
    painter.setPen(kRulerInk);
    const kxCadImageView& view = m_view->view();
    const double scale = view.GetScale();
    const geBox2& visible = view.GetVisibleBox();
    // The background is already filled, so a view without a size or a visible area leaves a blank
    // strip.
    if (visible.IsEmpty() || view.GetWidth() <= 0 || view.GetHeight() <= 0) {
        return;
    }
    const bool horizontal = m_orientation == Qt::Horizontal;
    const double step = labelStep(scale);
    const double minor = step / kMinorTicks;
    const double low = horizontal ? visible.minX : visible.minY;
    const double high = horizontal ? visible.maxX : visible.maxY;
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    // The ruler lies beside the view: its pixels match the view's.
    const QPoint viewOrigin = m_view->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    // Ticks are counted in whole minor steps, so rounding errors do not add up along the ruler.
    // With a visible range of 3 to 47 and a minor step of 4, i runs from 1 to 11, and the labelled
    // ticks are i = 5 and 10, at 20 and 40.
    const long long first = static_cast<long long>(std::ceil(low / minor));
    const long long last = static_cast<long long>(std::floor(high / minor));
    for (long long i = first; i <= last; ++i) {
        const double value = i * minor;
        const bool labelled = i % kMinorTicks == 0;
        const int length = labelled ? kThickness / 2 : kThickness / 4;
        if (horizontal) {
            // Only x is used, so the world y passed in can be any value; the other branch does the
            // same with the axes exchanged.
            const int x = view.WorldToPixelPoint({value, visible.minY}).x() + viewOrigin.x();
            painter.drawLine(x, kThickness - length, x, kThickness - 1);
            if (labelled) {
                painter.drawText(x + 2, 9, QString::fromLatin1(utFormatReal(value, 0, 4, 0)));
            }
        } else {
            const int y = view.WorldToPixelPoint({visible.minX, value}).y() + viewOrigin.y();
            painter.drawLine(kThickness - length, y, kThickness - 1, y);
            if (labelled) {
                // Rotating by -90 makes the label read upwards. The state is saved and restored
                // for each label, as the transforms would otherwise add up from tick to tick.
                painter.save();
                painter.translate(9, y - 2);
                painter.rotate(-90);
                painter.drawText(0, 0, QString::fromLatin1(utFormatReal(value, 0, 4, 0)));
                painter.restore();
            }
        }
    }
}

void CadViewRuler::forward(QMouseEvent* event, bool leftDown)
{
    // A point on the horizontal ruler gets a negative y in view coordinates and one on the
    // vertical ruler a negative x, which places the hit beside the client area.
    const QPoint client = m_view->mapFromGlobal(event->globalPosition().toPoint());
    m_view->view().OnRulerHit(client, leftDown);
}

void CadViewRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        forward(event, true);
    }
}

void CadViewRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        forward(event, false);
    }
}

// --- Corner

CadViewRulerCorner::CadViewRulerCorner(CadViewWidget* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setFixedSize(CadViewRuler::kThickness, CadViewRuler::kThickness);
}

void CadViewRulerCorner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kRulerBackground);
    painter.setPen(kRulerInk);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle given, so
    // it is reduced by one to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CadViewRulerCorner::forward(QMouseEvent* event, bool leftDown)
{
    QPoint client = m_view->mapFromGlobal(event->globalPosition().toPoint());
    // The corner lies above and left of the view, whatever the layout adds.
    client.setX(std::min(client.x(), -1));
    // With both coordinates at most -1, a point mapped to (-8, 3) is passed on as (-8, -1) and
    // does not look like one on the vertical ruler.
    client.setY(std::min(client.y(), -1));
    m_view->view().OnRulerHit(client, leftDown);
}

void CadViewRulerCorner::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        forward(event, true);
    }
}

void CadViewRulerCorner::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        forward(event, false);
    }
}

// --- Pane

CadViewPane::CadViewPane(kxDrawingDocument* document, QWidget* parent)
    : QWidget(parent), m_view(new CadViewWidget(document, this)),
      m_horizontalRuler(new CadViewRuler(Qt::Horizontal, m_view, this)),
      m_verticalRuler(new CadViewRuler(Qt::Vertical, m_view, this)), m_corner(new CadViewRulerCorner(m_view, this)),
      m_horizontalBar(new QScrollBar(Qt::Horizontal, this)), m_verticalBar(new QScrollBar(Qt::Vertical, this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_corner, 0, 0);
    layout->addWidget(m_horizontalRuler, 0, 1);
    layout->addWidget(m_verticalRuler, 1, 0);
    layout->addWidget(m_view, 1, 1);
    layout->addWidget(m_verticalBar, 1, 2);
    layout->addWidget(m_horizontalBar, 2, 1);
    // Row 1 and column 1 hold the view, so it takes the extra space when the pane grows.
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    m_view->setScrollBars(m_horizontalBar, m_verticalBar);
    // Giving the focus to the pane gives it to the view, which handles the keys.
    setFocusProxy(m_view);
}
