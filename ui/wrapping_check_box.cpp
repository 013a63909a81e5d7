/*
 * Measures and paints a check box by hand so that its label can wrap. The size hints, the height
 * for a given width and the painting all count from the same text indent, and the last two share
 * their text flags, so the space reserved matches what is drawn. The size policy announces that
 * the height depends on the width.
 */
#include "ui/wrapping_check_box.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <climits>

namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
}  // namespace

uiWrappingCheckBox::uiWrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int uiWrappingCheckBox::textIndent() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int uiWrappingCheckBox::indicatorHeight() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
}

QSize uiWrappingCheckBox::sizeHint() const
{
    const QSize line = fontMetrics().size(Qt::TextShowMnemonic, text());
    return {textIndent() + line.width() + 1, std::max(indicatorHeight(), line.height())};
}

QSize uiWrappingCheckBox::minimumSizeHint() const
{
    int longestWord = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        longestWord = std::max(longestWord, fontMetrics().size(Qt::TextShowMnemonic, word).width());
    }
    return {textIndent() + longestWord + 1, std::max(indicatorHeight(), fontMetrics().height())};
}

int uiWrappingCheckBox::heightForWidth(int width) const
{
    // At least one pixel is left for the text, so a width below the indent still gives a valid
    // rectangle. With an indent of 20, a width of 120 wraps the text within 100 pixels.
    const int textWidth = std::max(1, width - textIndent());
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, textWidth, INT_MAX), kTextFlags, this->text());
    return std::max(indicatorHeight(), text.height());
}

void uiWrappingCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the indicator beside the first line; the text is ours.
    option.text.clear();
    // Styles centre the indicator vertically in the option's rectangle, so the rectangle is cut to
    // one line; with the full height the indicator would sit halfway down a wrapped label.
    option.rect.setHeight(std::max(indicatorHeight(), fontMetrics().height()));
    option.rect.setWidth(textIndent());
    painter.drawControl(QStyle::CE_CheckBox, option);
    const QRect area(textIndent(), 0, std::max(1, width() - textIndent()), height());
    painter.drawItemText(area, kTextFlags, palette(), isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(area, kTextFlags, text()).adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool uiWrappingCheckBox::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}
