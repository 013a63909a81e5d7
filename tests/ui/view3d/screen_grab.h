#pragma once
// What the X server shows of a widget, for tests of views that draw through GL:
// a grab of the widget itself would read the GL buffer, not the screen.

#include <QImage>
#include <QPixmap>
#include <QDeadlineTimer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>

// The widget's part of the screen, as the X server holds it.
inline QImage OnScreen(QWidget* widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The share of the picture that is black, or nearly.
inline double BlackShare(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return 1.0;
    int black = 0, all = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2, ++all) {
            const QRgb pixel = image.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 24)
                ++black;
        }
    return double(black) / all;
}

// The widget's part of the screen once the view's frame has reached it (not
// mostly black): the X server shows a GL frame when it is ready, which a
// busy machine delays, so this waits for it (a minute at most) and gives the
// last grab either way, for the test's own check.
inline QImage DrawnOnScreen(QWidget* widget)
{
    QImage image = OnScreen(widget);
    const QDeadlineTimer deadline(60000);
    while (BlackShare(image) >= 0.05 && !deadline.hasExpired()) {
        QTest::qWait(20);
        image = OnScreen(widget);
    }
    return image;
}
