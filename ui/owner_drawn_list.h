#pragma once
// The report list of the task panels: one column, no header, single
// selection, rows painted by the control itself (selection and focus
// colours, a tick, an icon, the text with an ellipsis, a focus rectangle),
// a tick per row that a click on it or Space toggles, an exact hit test on
// what is drawn, and cell tips that a derived list supplies.
//
// Sorting, hidden columns and their menu, automatic widths and in-place
// tips for truncated text are not offered: no list of this program has a
// header or asks for them.
//
// Every change of a row's selection or tick is reported at once through
// itemChanged, also those the owner makes itself (inserting, ticking,
// selecting); owners that refill the list guard against their own changes.

#include <vector>

#include <QIcon>
#include <QListView>
#include <QStyledItemDelegate>

class QStandardItemModel;

// Where a point lies on a row; the same bits as the hit test answers.
enum uiListHitFlags : int {
    uiListHitNowhere = 0x01,
    uiListHitOnIcon = 0x02,
    uiListHitOnLabel = 0x04,
    uiListHitOnStateIcon = 0x08,
    // Inside the row but on none of the drawn parts.
    uiListHitOnItemElsewhere = 0x10,
};

struct uiListHitInfo {
    int item = -1;
    int subItem = -1;
    int flags = uiListHitNowhere;
};

// One change of one row, before and after.
struct uiListItemChange {
    int item = -1;
    bool selectedBefore = false;
    bool selectedAfter = false;
    bool checkedBefore = false;
    bool checkedAfter = false;

    bool BecameSelected() const { return selectedAfter && !selectedBefore; }
    bool CheckChanged() const { return checkedAfter != checkedBefore; }
};

// The parts of a row, in the list's viewport coordinates.
struct uiListRowLayout {
    QRect row;
    QRect stateImage;  // empty without check boxes
    QRect icon;        // the icon's place, also when the row has none
    QRect label;       // where the text may go
    QRect text;        // the text itself, as wide as drawn
};

class CListCtrlEx : public QListView {
    Q_OBJECT
public:
    static constexpr int kImageSize = 16;
    // Pixels between a row's left edge and its tick.
    static constexpr int kStateImageGap = 4;

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // --- Rows -------------------------------------------------------------------
    // The row's index, or -1 when index is out of 0 .. count.
    int InsertItem(int index, const QString& text, int image);
    void DeleteAllItems();
    int GetItemCount() const;
    bool SetItemText(int item, const QString& text);
    QString GetItemText(int item) const;
    bool SetItemImage(int item, int image);
    // -1 for no row.
    int GetItemImage(int item) const;
    // Ticks or unticks a row; reported as an item change when it differs.
    bool SetCheck(int item, bool checked);
    bool GetCheck(int item) const;
    // Selects the row alone, makes it the focused row and scrolls it into
    // view; -1 clears the selection.
    void SelectItem(int item);
    // The selected row, or -1.
    int GetSelectedItem() const;

    // --- Looks ------------------------------------------------------------------
    // Row images by index; an image index below 1 draws no icon.
    void SetImageList(std::vector<QIcon> images);
    const std::vector<QIcon>& ImageList() const { return m_images; }
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return m_checkBoxes; }
    // Tips from GetCellTipText; off, the list shows no tips at all.
    void EnableCellTips(bool on) { m_cellTips = on; }

    // --- Geometry ---------------------------------------------------------------
    uiListRowLayout RowLayout(int item) const;
    // Where the point (viewport coordinates) lies.
    uiListHitInfo HitTest(QPoint point) const;

    // The tip at a point of the viewport; empty shows none.
    QString TipTextAt(QPoint point) const;
    // True while the left button is held on this list.
    bool IsLeftButtonDown() const { return m_leftDown; }

signals:
    void itemChanged(const uiListItemChange& change);
    // A double-click on a row (not on its tick).
    void itemDoubleClicked(int item);

protected:
    // The tip for a cell under the mouse; empty shows none.
    virtual QString GetCellTipText(int item, int subItem, int hitFlags) const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    QStandardItemModel* model() const { return m_model; }

    QStandardItemModel* m_model;
    std::vector<QIcon> m_images;
    bool m_checkBoxes = false;
    bool m_cellTips = false;
    bool m_leftDown = false;
};

// Paints a row of a CListCtrlEx as the list lays it out.
class uiOwnerDrawDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit uiOwnerDrawDelegate(CListCtrlEx* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CListCtrlEx* m_list;
};
