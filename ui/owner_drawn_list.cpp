#include "ui/owner_drawn_list.h"

#include <algorithm>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QToolTip>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kCheckRole = Qt::UserRole + 2;
// Room left of the text and right of the label, as the list view keeps it.
constexpr int kLabelMargin = 2;
// The text's own rectangle reaches this far past the drawn glyphs, so the
// selection colour does not touch the letters.
constexpr int kTextPadding = 4;

}  // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QListView(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setItemDelegate(new uiOwnerDrawDelegate(this));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CListCtrlEx::onSelectionChanged);
}

CListCtrlEx::~CListCtrlEx() = default;

int CListCtrlEx::InsertItem(int index, const QString& text, int image)
{
    if (index < 0 || index > m_model->rowCount())
        return -1;
    auto* item = new QStandardItem(text);
    item->setData(image, kImageRole);
    item->setData(false, kCheckRole);
    item->setEditable(false);
    m_model->insertRow(index, item);
    return index;
}

void CListCtrlEx::DeleteAllItems()
{
    // Clearing deselects without telling the selection model's listeners
    // row by row; the owner rebuilds anyway.
    m_model->removeRows(0, m_model->rowCount());
}

int CListCtrlEx::GetItemCount() const
{
    return m_model->rowCount();
}

bool CListCtrlEx::SetItemText(int item, const QString& text)
{
    QStandardItem* row = m_model->item(item);
    if (row == nullptr)
        return false;
    row->setText(text);
    return true;
}

QString CListCtrlEx::GetItemText(int item) const
{
    const QStandardItem* row = m_model->item(item);
    return row != nullptr ? row->text() : QString();
}

bool CListCtrlEx::SetItemImage(int item, int image)
{
    QStandardItem* row = m_model->item(item);
    if (row == nullptr)
        return false;
    row->setData(image, kImageRole);
    return true;
}

int CListCtrlEx::GetItemImage(int item) const
{
    const QStandardItem* row = m_model->item(item);
    return row != nullptr ? row->data(kImageRole).toInt() : -1;
}

bool CListCtrlEx::SetCheck(int item, bool checked)
{
    QStandardItem* row = m_model->item(item);
    if (row == nullptr)
        return false;
    const bool before = row->data(kCheckRole).toBool();
    if (before == checked)
        return true;
    row->setData(checked, kCheckRole);
    const bool selected = selectionModel()->isRowSelected(item, QModelIndex());
    emit itemChanged({item, selected, selected, before, checked});
    return true;
}

bool CListCtrlEx::GetCheck(int item) const
{
    const QStandardItem* row = m_model->item(item);
    return row != nullptr && row->data(kCheckRole).toBool();
}

void CListCtrlEx::SelectItem(int item)
{
    const QModelIndex index = m_model->index(item, 0);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

int CListCtrlEx::GetSelectedItem() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CListCtrlEx::SetImageList(std::vector<QIcon> images)
{
    m_images = std::move(images);
    viewport()->update();
}

void CListCtrlEx::SetCheckBoxes(bool on)
{
    m_checkBoxes = on;
    viewport()->update();
}

uiListRowLayout CListCtrlEx::RowLayout(int item) const
{
    uiListRowLayout layout;
    const QModelIndex index = m_model->index(item, 0);
    if (!index.isValid())
        return layout;
    // The row spans the whole width, whatever the view makes of its hint.
    QRect row = visualRect(index);
    row.setLeft(0);
    row.setRight(std::max(row.left(), viewport()->width() - 1));
    layout.row = row;
    const int top = row.top() + (row.height() - kImageSize) / 2;
    int x = row.left() + kStateImageGap;
    if (m_checkBoxes) {
        layout.stateImage = QRect(x, top, kImageSize, kImageSize);
        x += kImageSize;
    }
    layout.icon = QRect(x, top, kImageSize, kImageSize);
    x += kImageSize;
    layout.label = QRect(QPoint(x + kLabelMargin, row.top()), QPoint(row.right() - kLabelMargin, row.bottom()));
    const QString text = GetItemText(item);
    if (!text.isEmpty() && layout.label.width() > 0) {
        const QFontMetrics metrics(font());
        const QString shown = metrics.elidedText(text, Qt::ElideRight, layout.label.width() - kTextPadding);
        const int width = std::min(metrics.horizontalAdvance(shown) + kTextPadding, layout.label.width());
        layout.text = QRect(layout.label.left(), row.top(), width, row.height());
    }
    return layout;
}

uiListHitInfo CListCtrlEx::HitTest(QPoint point) const
{
    uiListHitInfo hit;
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return hit;
    const uiListRowLayout layout = RowLayout(index.row());
    if (!layout.row.contains(point))
        return hit;
    hit.item = index.row();
    hit.subItem = 0;
    if (layout.text.contains(point))
        hit.flags = uiListHitOnLabel;
    else if (layout.icon.contains(point))
        hit.flags = uiListHitOnIcon;
    else if (!layout.stateImage.isEmpty() && layout.stateImage.contains(point))
        hit.flags = uiListHitOnStateIcon;
    else if (point.x() >= layout.row.left() + kStateImageGap)
        hit.flags = uiListHitOnItemElsewhere;
    else {
        hit.item = -1;
        hit.subItem = -1;
        hit.flags = uiListHitNowhere;
    }
    return hit;
}

QString CListCtrlEx::TipTextAt(QPoint point) const
{
    if (!m_cellTips)
        return {};
    const uiListHitInfo hit = HitTest(point);
    if (hit.item < 0)
        return {};
    return GetCellTipText(hit.item, hit.subItem, hit.flags);
}

QString CListCtrlEx::GetCellTipText(int item, int subItem, int hitFlags) const
{
    (void)item;
    (void)subItem;
    (void)hitFlags;
    return {};
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_checkBoxes) {
        const uiListHitInfo hit = HitTest(event->position().toPoint());
        if (hit.flags == uiListHitOnStateIcon) {
            // The tick toggles without touching the selection.
            setFocus(Qt::MouseFocusReason);
            SetCheck(hit.item, !GetCheck(hit.item));
            event->accept();
            return;
        }
    }
    m_leftDown = event->button() == Qt::LeftButton;
    QListView::mousePressEvent(event);
    m_leftDown = false;
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event)
{
    m_leftDown = false;
    QListView::mouseReleaseEvent(event);
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    const uiListHitInfo hit = HitTest(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_checkBoxes && hit.flags == uiListHitOnStateIcon) {
        SetCheck(hit.item, !GetCheck(hit.item));
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && hit.item >= 0)
        emit itemDoubleClicked(hit.item);
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && m_checkBoxes) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            SetCheck(current.row(), !GetCheck(current.row()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool CListCtrlEx::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TipTextAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const uiListHitInfo hit = HitTest(help->pos());
            QToolTip::showText(help->globalPos(), text, viewport(), RowLayout(hit.item).icon);
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

void CListCtrlEx::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Rows are as wide as the list.
    doItemsLayout();
}

void CListCtrlEx::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    for (const QModelIndex& index : deselected.indexes()) {
        const bool checked = GetCheck(index.row());
        emit itemChanged({index.row(), true, false, checked, checked});
    }
    for (const QModelIndex& index : selected.indexes()) {
        const bool checked = GetCheck(index.row());
        emit itemChanged({index.row(), false, true, checked, checked});
    }
}

// --- Painting ----------------------------------------------------------------------

uiOwnerDrawDelegate::uiOwnerDrawDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

QSize uiOwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)index;
    const int height = std::max(CListCtrlEx::kImageSize + 2, option.fontMetrics.height() + 2);
    return {std::max(1, m_list->viewport()->width()), height};
}

void uiOwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int item = index.row();
    const uiListRowLayout layout = m_list->RowLayout(item);
    if (layout.row.isEmpty())
        return;
    const QPalette& palette = option.palette;
    const bool selected = m_list->selectionModel()->isRowSelected(item, QModelIndex());
    const bool listFocused = m_list->hasFocus();
    // Selected in a focused list: the highlight; selected otherwise (the
    // selection is always shown): the button face.
    const QColor rowColour = listFocused ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button);

    painter->save();
    painter->fillRect(layout.row, palette.color(QPalette::Base));

    if (!layout.stateImage.isEmpty()) {
        QStyleOptionButton tick;
        tick.initFrom(m_list);
        tick.rect = layout.stateImage;
        tick.state = QStyle::State_Enabled | (m_list->GetCheck(item) ? QStyle::State_On : QStyle::State_Off);
        m_list->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &tick, painter, m_list);
    }

    const int image = m_list->GetItemImage(item);
    const std::vector<QIcon>& images = m_list->ImageList();
    if (image >= 1 && size_t(image) < images.size()) {
        const QIcon::Mode mode = selected && listFocused ? QIcon::Selected : QIcon::Normal;
        images[size_t(image)].paint(painter, layout.icon, Qt::AlignCenter, mode);
    }

    if (!layout.text.isEmpty()) {
        // Only the text itself shows the selection.
        if (selected)
            painter->fillRect(layout.text, rowColour);
        painter->setPen(palette.color(selected && listFocused ? QPalette::HighlightedText : QPalette::WindowText));
        painter->setFont(m_list->font());
        const QString shown = QFontMetrics(m_list->font())
                                  .elidedText(m_list->GetItemText(item), Qt::ElideRight,
                                              layout.label.width() - 4);
        painter->drawText(layout.text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          shown);
    }

    if (listFocused && m_list->currentIndex() == index && !layout.text.isEmpty()) {
        painter->setPen(palette.color(QPalette::WindowText));
        QStyleOptionFocusRect focus;
        focus.initFrom(m_list);
        focus.rect = layout.text;
        focus.backgroundColor = selected ? rowColour : palette.color(QPalette::Base);
        m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
    }
    painter->restore();
}
