/*
 * Shows each font face as its name in the control's own font followed by a sample in the face
 * itself. Refill makes the preview fonts and measures every row once; painting, row heights and
 * the popup's width then read those stored results until the next refill. The popup's rows and the
 * closed field share PaintRow and RowSample, with editPart telling them apart: list samples line
 * up in a column, while the field's sample follows its name and is shrunk or cut to fit.
 */
#include "ui/font_preview_combo.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "text/font_faces.h"

namespace {

constexpr int kMarkResource = 341;

// Rows painted by the list itself, measured from the preview fonts.
class FontRowDelegate : public QStyledItemDelegate {
public:
    // The combo is the delegate's parent and deletes it, so the plain pointer back to the combo is
    // not owned here.
    explicit FontRowDelegate(uiFontPreviewCombo* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if ((option.state & QStyle::State_HasFocus) != 0) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        }
        m_combo->PaintRow(*painter, option.rect, index.row(), selected, false);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {option.rect.width(), m_combo->RowHeight(index.row())};
    }

private:
    uiFontPreviewCombo* m_combo;
};

// The vertical centring of a text line in a row: the top plus half the
// spare height, truncated towards zero.
int centredTop(const QRect& rect, int textHeight)
{
    // With top 10, height 21 and text 16 the spare 5 gives 2, so the text starts at 12. Text
    // taller than the row starts above it: height 16 and text 19 give -1, so 9.
    return rect.top() + (rect.height() - textHeight) / 2;
}

}  // namespace

uiFontPreviewCombo::uiFontPreviewCombo(QWidget* parent)
    : QComboBox(parent), m_sampleText(QStringLiteral("abcdeABCDE")),
      m_textColour(QApplication::palette().color(QPalette::WindowText))
{
    setItemDelegate(new FontRowDelegate(this));
}

void uiFontPreviewCombo::SetPreviewHeight(int pixels, bool refill)
{
    // An unchanged height returns even when refill is true, so this can't be used to force a
    // refill.
    if (pixels == m_previewHeight) {
        return;
    }
    m_previewHeight = pixels;
    // Without a refill only the number changes; existing preview fonts and row heights keep the
    // old size until Refill runs.
    if (refill) {
        Refill();
    }
}

void uiFontPreviewCombo::Refill()
{
    Refill(ListTrueTypeFaces());
}

void uiFontPreviewCombo::Refill(const std::vector<std::string>& faces)
{
    ++m_refills;
    m_mark = QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(kMarkResource));
    // The list, the fonts and the measurements are emptied together. Row i must match entry i of
    // m_rowHeights, which holds because each face adds one of both.
    clear();
    m_previewFonts.clear();
    m_rowHeights.clear();
    m_widestName = 0;
    m_widestSample = 0;
    const QFontMetrics nameMetrics(font());
    for (const std::string& face : faces) {
        const QString name = QString::fromStdString(face);
        // The bit is stored as the row's data, and PaintRow tests it to decide whether to draw the
        // mark.
        addItem(name, kTrueTypeBit);
        QFont preview(name);
        preview.setPixelSize(m_previewHeight);
        preview.setWeight(QFont::Normal);
        preview.setItalic(false);
        // Keyed by face name, so a name given twice makes two rows that share one preview font.
        m_previewFonts[face] = preview;
        // Measured as the row is added, in the antialiased face.
        QFont measuring(preview);
        measuring.setStyleStrategy(QFont::PreferAntialias);
        const QFontMetrics sampleMetrics(measuring);
        m_widestName = std::max(m_widestName, nameMetrics.horizontalAdvance(name));
        m_widestSample = std::max(m_widestSample, sampleMetrics.horizontalAdvance(m_sampleText));
        // Four pixels are added to the line height: a sample 23 high gives a row of 27.
        m_rowHeights.push_back(sampleMetrics.height() + 4);
    }
    if (count() > 0) {
        setCurrentIndex(0);
    }
}

std::string uiFontPreviewCombo::SelectedFace() const
{
    return currentIndex() < 0 ? std::string() : currentText().toStdString();
}

int uiFontPreviewCombo::FindFace(const std::string& prefix) const
{
    for (int i = 0; i < count(); ++i) {
        // The first match in list order wins: with "Sans Bold" listed above "Sans", the prefix
        // "Sans" finds "Sans Bold".
        if (FaceNameStartsWith(itemText(i).toStdString(), prefix)) {
            return i;
        }
    }
    return -1;
}

void uiFontPreviewCombo::SelectFace(const std::string& prefix)
{
    const int found = FindFace(prefix);
    // With no match the first row is selected, and an empty list gets -1, meaning no selection.
    setCurrentIndex(found >= 0 ? found : (count() > 0 ? 0 : -1));
}

const QFont* uiFontPreviewCombo::PreviewFont(const std::string& face) const
{
    const auto found = m_previewFonts.find(face);
    // Points into the font table, which Refill clears, so the pointer must not be kept across a
    // refill.
    return found == m_previewFonts.end() ? nullptr : &found->second;
}

int uiFontPreviewCombo::RowHeight(int index) const
{
    if (index >= 0 && index < static_cast<int>(m_rowHeights.size())) {
        return m_rowHeights[static_cast<size_t>(index)];
    }
    // Used for an index outside the measured rows, such as -1, so a caller still gets a usable
    // height.
    return QFontMetrics(font()).height() + 4;
}

int uiFontPreviewCombo::SampleLeft(int index, bool editPart) const
{
    // With a widest name of 120 and this name 70 wide, the offset is 120 in the list and 70 in the
    // field. RowSample works out its left edge the same way, so the two must change together.
    const int offset = editPart ? QFontMetrics(font()).horizontalAdvance(itemText(index)) : m_widestName;
    return kNameIndent + offset + kSampleGap;
}

int uiFontPreviewCombo::DroppedWidth() const
{
    // With a scroll bar of 17, a widest name of 120 and a widest sample of 90 this gives 17 + 15 +
    // 120 + 90 + 20 = 262.
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 15 + m_widestName + m_widestSample + 20;
}

void uiFontPreviewCombo::PaintRow(QPainter& painter, const QRect& rect, int index, bool selected, bool editPart) const
{
    // The closed field passes -1 when nothing is selected; nothing is painted then.
    if (index < 0 || index >= count()) {
        return;
    }
    // Paired with the restore at the end, so the caller's font and pen come back unchanged.
    painter.save();
    const QPalette& colours = palette();
    QColor nameColour = colours.color(QPalette::Text);
    QColor sampleColour = m_textColour;
    if (selected) {
        painter.fillRect(rect, colours.color(QPalette::Highlight));
        nameColour = sampleColour = colours.color(QPalette::HighlightedText);
    } else {
        painter.fillRect(rect, colours.color(QPalette::Base));
    }
    // The mark is skipped if its picture didn't load, but the name keeps the same indent.
    if ((itemData(index).toInt() & kTrueTypeBit) != 0 && !m_mark.isNull()) {
        painter.drawPixmap(rect.left() + kMarkLeft, rect.top() + kMarkTop, m_mark);
    }
    QRect area = rect.adjusted(kNameIndent, 0, 0, 0);
    const QString name = itemText(index);
    const QFontMetrics nameMetrics(font());
    painter.setFont(font());
    painter.setPen(nameColour);
    // drawText takes the baseline, not the top, hence the added ascent: a top of 2 and an ascent
    // of 12 draw at 14.
    painter.drawText(area.left() + kNameGap, centredTop(area, nameMetrics.height()) + nameMetrics.ascent(), name);

    const Sample sample = RowSample(rect, index, editPart);
    if (!sample.text.isEmpty()) {
        painter.setFont(sample.font);
        painter.setPen(sampleColour);
        painter.drawText(sample.box.left(), sample.box.top() + QFontMetrics(sample.font).ascent(), sample.text);
    }
    painter.restore();
}

uiFontPreviewCombo::Sample uiFontPreviewCombo::RowSample(const QRect& rect, int index, bool editPart) const
{
    Sample sample;
    if (index < 0 || index >= count()) {
        return sample;
    }
    const QRect area = rect.adjusted(kNameIndent, 0, 0, 0);
    const QString name = itemText(index);
    const QFont* preview = PreviewFont(name.toStdString());
    // A face without a preview font is shown in the control's own font.
    sample.font = preview != nullptr ? *preview : font();
    const int offset = editPart ? QFontMetrics(font()).horizontalAdvance(name) : m_widestName;
    const int left = area.left() + offset + kSampleGap;
    QString text = m_sampleText;
    if (editPart) {
        // The field is a line of the control's own font high: a larger
        // preview font is scaled down to it.
        const int fieldHeight = rect.height();
        // Qt reports a pixel size of -1 for a font set in points. The shrinking below works in
        // pixels, so the size is set from the font's height first.
        if (sample.font.pixelSize() <= 0) {
            sample.font.setPixelSize(std::max(1, QFontMetrics(sample.font).height()));
        }
        // Shrinks one pixel at a time until the line fits; stopping at 1 ends the loop even for a
        // field of no height.
        while (QFontMetrics(sample.font).height() > fieldHeight && sample.font.pixelSize() > 1) {
            sample.font.setPixelSize(sample.font.pixelSize() - 1);
        }
        const QFontMetrics metrics(sample.font);
        // QRect::right() is the last pixel inside, so 1 is added: a field from 0 with width 150
        // has right 149, and a sample starting at 100 has 50 pixels left.
        text = metrics.elidedText(text, Qt::ElideRight, rect.right() + 1 - left);
        // Nothing but the ellipsis is no sample.
        if (text.size() <= 1) {
            text.clear();
        }
    }
    const QFontMetrics metrics(sample.font);
    sample.text = text;
    // Measured after shrinking and cutting, so the box fits the text that is drawn.
    sample.box = QRect(left, centredTop(area, metrics.height()), metrics.horizontalAdvance(text), metrics.height());
    return sample;
}

QRect uiFontPreviewCombo::EditFieldRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

void uiFontPreviewCombo::showPopup()
{
    // Set at each opening, because the width depends on the last refill and the current style.
    view()->setMinimumWidth(DroppedWidth());
    QComboBox::showPopup();
}

void uiFontPreviewCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are taken out of the option so that the face name comes from PaintRow alone.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Clipping keeps a long name from running over the arrow or the frame.
    painter.setClipRect(field);
    PaintRow(painter, field, currentIndex(), false, true);
}
