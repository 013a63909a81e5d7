#pragma once
// A check box whose text wraps onto further lines when the panel is too
// narrow for it in one, as a word-wrapped label does; the indicator stays
// beside the first line and a click anywhere on the text toggles it.

#include <QCheckBox>

class uiWrappingCheckBox : public QCheckBox {
public:
    explicit uiWrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    // One line wide, as a plain check box.
    QSize sizeHint() const override;
    // The indicator and the longest word.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    // Left edge of the text: the indicator and its spacing.
    int textIndent() const;
    int indicatorHeight() const;
};
