// The owner-drawn list with its header shown: hiding and showing columns
// from the header's menu, sorting by clicking headers (arrows and a shaded
// column), automatic widths, a moved column 0 and in-place tips for
// truncated cells, on a real display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ui/owner_drawn_list.h"
#include "solid_icon.h"

namespace {

// The tests fill an owner-drawn list with four rows and drive it through real header clicks,
// drags, menus and help events, then read back the order, cell layouts, tips and pixels. Each row
// carries its index into the table of parts as item data, which lets the sort callback find a part
// wherever its row has moved. A header click makes the list update its sort state and then signal
// the owner, which sorts by that state. Columns are addressed by their fixed index, whatever place
// they are displayed in.
struct Blank {
    QString name;
    int size;
    QString kind;
};

// Name, size and kind each give a different order, the kinds come in pairs to test ties, and one
// name is too long for its column.
const std::vector<Blank> kBlanks = {
    {"Gamma bracket", 30, "Steel"},
    {"Alpha", 200, "Oak"},
    {"Beta plate with a long name", 5, "Steel"},
    {"Delta", 42, "Oak"},
};

// The values are the column indexes passed to the list; kName is column 0, which has rules of its
// own for moving and for the icon.
enum Column { kName, kSize, kKind };

// A mouse move with the buttons held as given (Qt Test's moves carry none).
void moveWithButton(QWidget* widget, QPoint to, Qt::MouseButtons buttons)
{
    // A move has no button of its own, so the held ones go in the second button argument.
    // sendEvent delivers at once, so the effect can be checked on return.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The owner: rows carry their part's index, and a header click sorts by
// that column in the direction the list's sort state says.
class HeaderListTest : public testing::Test {
protected:
    // A fatal ASSERT needs a function that returns void, so this is done here and not in a
    // constructor.
    void SetUp() override
    {
        // The columns take 130 + 70 + 80 = 280 of the 420 pixels, so all of them are in view for
        // the clicks and drags.
        list.resize(420, 200);
        list.SetHeaderVisible(true);
        list.SetCheckBoxes(true);
        // Image 0 is an empty icon and image 1 the red square; the rows below use image 1.
        list.SetImageList({QIcon(), solidIcon(Qt::red)});
        list.InsertColumn(kName, "Name", Qt::AlignLeft, 130);
        list.InsertColumn(kSize, "Size", Qt::AlignRight, 70);
        list.InsertColumn(kKind, "Kind", Qt::AlignHCenter, 80);
        for (size_t i = 0; i < kBlanks.size(); ++i) {
            const int row = list.InsertItem(int(i), kBlanks[i].name, 1);
            list.SetItemText(row, kSize, QString::number(kBlanks[i].size));
            list.SetItemText(row, kKind, kBlanks[i].kind);
            // SortItems hands these values to the comparison, not row numbers, so they must stay
            // valid indexes into kBlanks.
            list.SetItemData(row, i);
        }
        QObject::connect(&list, &CListCtrlEx::columnClicked, [this](int column) { sortBy(column); });
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QApplication::setActiveWindow(&list);
        list.setFocus();
    }

    // Relies on the list having updated its sort state before it sends columnClicked.
    void sortBy(int column)
    {
        // The state is the column number plus one, negative for descending: Size gives 2 or -2.
        // The added one lets column 0 carry a sign as well.
        const bool descending = list.GetSortColumn() < 0;
        list.SortItems([column, descending](quintptr a, quintptr b) {
            // Descending swaps the operands and does not reverse the finished order, so equal
            // parts still compare as 0 and are not turned round.
            const Blank& first = kBlanks[descending ? b : a];
            const Blank& second = kBlanks[descending ? a : b];
            if (column == kSize)
                return first.size - second.size;
            return QString::compare(column == kName ? first.name : first.kind,
                                    column == kName ? second.name : second.kind);
        });
    }

    QHeaderView* header() { return list.header(); }
    QPoint headerPoint(int column)
    {
        // The section is found by column index, so the point stays right after columns have been
        // moved.
        return {header()->sectionViewportPosition(column) + header()->sectionSize(column) / 2, header()->height() / 2};
    }
    std::vector<QString> column(int which) const
    {
        std::vector<QString> texts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            texts.push_back(list.GetItemText(row, which));
        return texts;
    }
    // The menu the header offers at a point, chosen from by a click on the
    // entry with that caption (no click for an empty caption).
    struct MenuEntry {
        QString text;
        bool enabled;
        bool checked;
    };
    // Returns the entries as they were before the click, or an empty vector if no menu came up.
    std::vector<MenuEntry> chooseFromColumnMenu(int atColumn, const QString& caption)
    {
        std::vector<MenuEntry> entries;
        bool popped = false;
        // Queued before the event is sent, because the menu may run its own event loop inside
        // sendEvent and return only once it is closed.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            popped = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                // Copied before the click, so the check marks show the state the menu opened with,
                // not the result of the choice.
                entries.push_back({action->text(), action->isEnabled(), action->isChecked()});
                if (action->text() == caption)
                    chosen = action;
            }
            if (chosen != nullptr)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            // A click on a greyed entry, or no click at all, leaves the menu open, and it would
            // hold up the test.
            if (menu->isVisible())
                menu->close();
        });
        const QPoint at = headerPoint(atColumn);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header()->viewport(), &event);
        // If the timer has not run yet it must run now: it refers to local variables that are gone
        // after the return.
        if (!popped)
            QApplication::processEvents();
        return popped ? entries : std::vector<MenuEntry>{};
    }

    CListCtrlEx list;
};

TEST_F(HeaderListTest, TheColumnMenuHidesAndShowsHideableColumnsAndTheirCellsAreKept)
{
    // Name is left as it is, so the menu shows one entry that cannot be chosen next to two that
    // can.
    list.SetColumnHideable(kSize, true);
    list.SetColumnHideable(kKind, true);
    EXPECT_TRUE(chooseFromColumnMenu(kName, "Size").empty()) << "no menu until it is switched on";
    EXPECT_TRUE(list.IsColumnVisible(kSize));

    list.EnableColumnMenu(true);
    // Noted before hiding, to check that the width survives being hidden and comes back with the
    // column.
    const int sizeWidth = list.GetColumnWidth(kSize);
    std::vector<MenuEntry> entries = chooseFromColumnMenu(kKind, "Size");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "Name");
    EXPECT_FALSE(entries[0].enabled) << "not hideable: greyed";
    EXPECT_TRUE(entries[1].enabled);
    EXPECT_FALSE(list.IsColumnVisible(kSize));
    EXPECT_EQ(list.GetColumnWidth(kSize), sizeWidth) << "kept while hidden";
    EXPECT_TRUE(list.CellLayout(0, kSize).cell.isEmpty());
    // Kind keeps its index 2 although only two columns are displayed.
    EXPECT_EQ(list.HitTest(list.CellLayout(0, kKind).text.center()).subItem, kKind);

    // A cell set while its column is hidden shows once the column is back.
    list.SetItemText(1, kSize, "999");
    entries = chooseFromColumnMenu(kName, "Size");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(list.IsColumnVisible(kSize));
    EXPECT_EQ(list.GetColumnWidth(kSize), sizeWidth);
    EXPECT_EQ(list.GetItemText(1, kSize), "999");
    EXPECT_FALSE(list.CellLayout(1, kSize).text.isEmpty());

    // The entries' check marks follow; the greyed entry changes nothing.
    entries = chooseFromColumnMenu(kName, "Kind");
    EXPECT_FALSE(list.IsColumnVisible(kKind));
    // The marks read here show the previous step: Name and Size ticked, Kind not, since it was
    // hidden just before.
    entries = chooseFromColumnMenu(kName, "Name");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_TRUE(entries[1].checked);
    EXPECT_FALSE(entries[2].checked);
    EXPECT_TRUE(list.IsColumnVisible(kName));
    // A refused request answers false and leaves the column shown.
    EXPECT_FALSE(list.ShowColumn(kName, false));
    // Only indexes 0 to 2 exist, so this command has to be ignored.
    list.OnColumnMenuCommand(7);  // no such column
    EXPECT_TRUE(list.ShowColumn(kKind, true));

    // Column 0 may be hidden too when the owner allows it: the rows stay,
    // and the tick goes to the column shown first.
    list.SetColumnHideable(kName, true);
    ASSERT_TRUE(list.ShowColumn(kName, false));
    // With Name hidden, Size is the first column displayed and so carries the row's tick.
    const uiListRowLayout size = list.CellLayout(0, kSize);
    EXPECT_FALSE(size.stateImage.isEmpty());
    EXPECT_EQ(list.HitTest(size.text.center()).subItem, kSize);
    EXPECT_EQ(list.HitTest(size.stateImage.center()).flags, uiListHitOnStateIcon);
}

TEST_F(HeaderListTest, HeaderClicksSortByEachColumnAscendingThenDescending)
{
    list.EnableSortIndicator(true);
    // Row 2 before any sorting; its text is looked for again after each click, as the row number
    // changes.
    list.SelectItem(2);  // "Beta plate ..."
    const QString alpha = "Alpha", beta = "Beta plate with a long name", gamma = "Gamma bracket", delta = "Delta";
    struct Expected {
        Column column;
        std::vector<QString> ascending;
        std::vector<QString> descending;
    };
    const Expected cases[] = {
        {kName, {alpha, beta, delta, gamma}, {gamma, delta, beta, alpha}},
        {kSize, {beta, gamma, delta, alpha}, {alpha, delta, gamma, beta}},
        // Equal kinds keep the order they had (by size, descending).
        {kKind, {alpha, delta, gamma, beta}, {gamma, beta, alpha, delta}},
    };
    // The cases share one list and each starts from the order the last one left. The Kind case
    // needs the Size case before it, which leaves Alpha, Delta, Gamma, Beta.
    for (const Expected& c : cases) {
        // The first click on another column starts ascending, even though the previous column was
        // left descending.
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, headerPoint(c.column));
        EXPECT_EQ(list.GetSortColumn(), c.column + 1);
        EXPECT_EQ(column(kName), c.ascending) << "column " << c.column;
        EXPECT_TRUE(header()->isSortIndicatorShown());
        EXPECT_EQ(header()->sortIndicatorSection(), int(c.column));
        EXPECT_EQ(header()->sortIndicatorOrder(), Qt::AscendingOrder);
        // Kept to show that the painted header changes too, not only the order it reports.
        const QImage ascendingHeader = header()->grab().toImage();

        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, headerPoint(c.column));
        EXPECT_EQ(list.GetSortColumn(), -(c.column + 1));
        EXPECT_EQ(column(kName), c.descending) << "column " << c.column;
        EXPECT_EQ(header()->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_NE(header()->grab().toImage(), ascendingHeader) << "the arrow turns";
        // The selection stays with its row.
        EXPECT_EQ(list.GetItemText(list.GetSelectedItem()), beta);
    }
    // Without the indicator the state is kept but no arrow is shown.
    list.EnableSortIndicator(false);
    EXPECT_FALSE(header()->isSortIndicatorShown());
    // Kind was sorted last and descending, so the state is still -3.
    EXPECT_EQ(list.GetSortColumn(), -(kKind + 1));
}

TEST_F(HeaderListTest, TheSortedColumnIsShadedDownToTheListsBottom)
{
    list.ColorSortColumn(true, kSize);
    ASSERT_TRUE(list.IsSortColumnShaded());
    // Naming a column here sets the sort state as well, without a click on the header.
    EXPECT_EQ(list.GetSortColumn(), kSize + 1);
    const QImage image = list.viewport()->grab().toImage();
    const QColor base = list.palette().color(QPalette::Base);
    const QColor shade = CListCtrlEx::ShadeColour(base);
    // If the two colours were equal, the pixel checks below would prove nothing.
    ASSERT_NE(shade, base);
    const uiListRowLayout size = list.CellLayout(3, kSize);
    const uiListRowLayout kind = list.CellLayout(3, kKind);
    // Sampled two pixels inside the left edge, away from the right-aligned number.
    EXPECT_EQ(image.pixelColor(size.cell.left() + 2, size.cell.center().y()), shade);
    EXPECT_EQ(image.pixelColor(kind.cell.left() + 2, kind.cell.center().y()), base);
    // Row 3 is the last, so 30 pixels under it there is only the empty part of the list.
    EXPECT_EQ(image.pixelColor(size.cell.left() + 2, size.cell.bottom() + 30), shade) << "below the rows";
    EXPECT_EQ(image.pixelColor(kind.cell.left() + 2, kind.cell.bottom() + 30), base);

    list.ColorSortColumn(false);
    const QImage plain = list.viewport()->grab().toImage();
    EXPECT_EQ(plain.pixelColor(size.cell.left() + 2, size.cell.center().y()), base);
}

TEST(ListShade, FollowsTheBackground)
{
    struct Case {
        QColor background;
        QColor shade;
    };
    // When all channels are above 240, each drops by 8, so 241, 250, 255 gives 233, 242, 247.
    // Otherwise 100 grows to 110 and 10 to 11, while 232 would pass 255 and ends there. Black has
    // nothing to grow from and stays black.
    const Case cases[] = {
        {QColor(255, 255, 255), QColor(247, 247, 247)},
        {QColor(241, 250, 255), QColor(233, 242, 247)},
        // One channel not above 240: light channels become 255, the others grow by a tenth.
        {QColor(240, 250, 255), QColor(255, 255, 255)},
        {QColor(100, 232, 10), QColor(110, 255, 11)},
        {QColor(0, 0, 0), QColor(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CListCtrlEx::ShadeColour(c.background), c.shade) << c.background.name().toStdString();
}

TEST_F(HeaderListTest, AutomaticWidthsFitTheLongestCell)
{
    // A width fits exactly when no cell is cut at that width and at least one is cut when it is a
    // pixel narrower. The first half alone would accept a column that is too wide.
    const auto fitsExactly = [this](int which) {
        bool allFit = true;
        for (int row = 0; row < list.GetItemCount(); ++row)
            allFit = allFit && !list.CellLayout(row, which).truncated;
        const int width = list.GetColumnWidth(which);
        list.SetColumnWidth(which, width - 1);
        bool oneCut = false;
        for (int row = 0; row < list.GetItemCount(); ++row)
            oneCut = oneCut || list.CellLayout(row, which).truncated;
        // The measured width is put back, so the check leaves the column as it found it.
        list.SetColumnWidth(which, width);
        return allFit && oneCut;
    };
    for (int which : {kName, kSize, kKind}) {
        // Too narrow for the contents, so the sizing has to widen the column to pass.
        list.SetColumnWidth(which, 20);
        // A double-click on the column's right divider.
        const int divider = header()->sectionViewportPosition(which) + header()->sectionSize(which) - 1;
        QTest::mouseDClick(header()->viewport(), Qt::LeftButton, {}, QPoint(divider, header()->height() / 2));
        EXPECT_GT(list.GetColumnWidth(which), 20) << which;
        EXPECT_TRUE(fitsExactly(which)) << which;
    }

    // Ctrl and the keypad's Plus size every column.
    for (int which : {kName, kSize, kKind})
        list.SetColumnWidth(which, 15);
    // The keypad modifier is what tells this Plus from the one on the main keys.
    QTest::keyClick(&list, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    for (int which : {kName, kSize, kKind})
        EXPECT_TRUE(fitsExactly(which)) << which;

    // With column 0 moved away from the first place the room changes, and
    // the widths still fit.
    list.SetColumn0Movable(true);
    // Kind now stands first and needs room for the tick, while Name no longer does, so the old
    // widths would not fit exactly.
    ASSERT_TRUE(list.SetColumnOrderArray({kKind, kName, kSize}));
    list.AutoSizeColumns();
    for (int which : {kName, kSize, kKind})
        EXPECT_TRUE(fitsExactly(which)) << which;
}

TEST_F(HeaderListTest, Column0StaysFirstUnlessMovableAndThenTheTickGoesWithTheFirstPlace)
{
    // Taken in the original order, to compare with the layout once the columns have been put back.
    const uiListRowLayout before = list.RowLayout(1);
    const auto drag = [this](int from, int to) {
        // Dropped on the near half of the target column's far side.
        const QPoint start = headerPoint(from);
        const int left = header()->sectionViewportPosition(to);
        // Decided by displayed places, not column indexes, as earlier drags may have changed the
        // order.
        const bool rightwards = header()->visualIndex(to) > header()->visualIndex(from);
        const QPoint end(rightwards ? left + header()->sectionSize(to) - 4 : left + 4, start.y());
        QTest::mousePress(header()->viewport(), Qt::LeftButton, {}, start);
        // The halfway move takes the pointer past the drag threshold, so the section is already
        // moving when it reaches the target.
        moveWithButton(header()->viewport(), (start + end) / 2, Qt::LeftButton);
        moveWithButton(header()->viewport(), end, Qt::LeftButton);
        QTest::mouseRelease(header()->viewport(), Qt::LeftButton, {}, end);
    };
    drag(kName, kKind);
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{kName, kSize, kKind})) << "column 0 stays";
    drag(kKind, kSize);
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{kName, kKind, kSize})) << "others move";
    // Dropping Kind in front of Name would also push column 0 out of first place, so it is refused
    // like moving Name itself.
    drag(kKind, kName);
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{kName, kKind, kSize})) << "but never before column 0";

    list.SetColumn0Movable(true);
    drag(kName, kSize);
    const std::vector<int> order = list.GetColumnOrderArray();
    ASSERT_NE(order.front(), int(kName));
    // Read from the list, because the test only requires that some column other than Name is now
    // first.
    const int first = order.front();
    // The column displayed first holds the tick; column 0 keeps the icon.
    const uiListRowLayout firstCell = list.CellLayout(1, first);
    const uiListRowLayout nameCell = list.CellLayout(1, kName);
    EXPECT_FALSE(firstCell.stateImage.isEmpty());
    EXPECT_TRUE(nameCell.stateImage.isEmpty());
    EXPECT_TRUE(nameCell.cell.contains(nameCell.icon));
    EXPECT_EQ(list.HitTest(nameCell.icon.center()).flags, uiListHitOnIcon);
    // The tick must work as well as show in its new column: a click there checks the row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, firstCell.stateImage.center());
    EXPECT_TRUE(list.GetCheck(1));
    // The selection shows on the first column's text.
    list.SelectItem(1);
    const QImage image = list.viewport()->grab().toImage();
    const QColor highlight = list.palette().color(QPalette::Highlight);
    // Near the top right corner of the text area, where the fill shows rather than letters.
    EXPECT_EQ(image.pixelColor(firstCell.text.right() - 1, firstCell.text.top() + 2), highlight);
    // The row is selected, but Name is no longer the first column and so is not highlighted.
    EXPECT_NE(image.pixelColor(nameCell.text.right() - 1, nameCell.text.top() + 2), highlight);

    // And back.
    ASSERT_TRUE(list.SetColumnOrderArray({kName, kSize, kKind}));
    const uiListRowLayout after = list.RowLayout(1);
    // Moving the columns there and back must leave no trace in the row's layout.
    EXPECT_EQ(after.cell, before.cell);
    EXPECT_EQ(after.stateImage, before.stateImage);
    EXPECT_EQ(after.icon, before.icon);
    EXPECT_EQ(after.text, before.text);
    // An order has to name each column once; here Name appears twice and Size is missing.
    EXPECT_FALSE(list.SetColumnOrderArray({kName, kName, kKind}));
}

TEST_F(HeaderListTest, LabelTipsShowTheWholeTextOverTruncatedCellsOnly)
{
    // Sends the help event directly, so there is no hover delay to wait for, and answers the label
    // tip now showing, or null.
    const auto tipAt = [this](QPoint point) {
        QHelpEvent over(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
        QApplication::sendEvent(list.viewport(), &over);
        return list.ShownLabelTip();
    };
    // No sorting happens in this test, so row 2 is also entry 2 of kBlanks.
    const int longRow = 2;
    ASSERT_TRUE(list.CellLayout(longRow, kName).truncated);
    EXPECT_EQ(tipAt(list.CellLayout(longRow, kName).text.center()), nullptr) << "off until switched on";

    list.EnableLabelTips(true);
    const uiListRowLayout cut = list.CellLayout(longRow, kName);
    const QLabel* tip = tipAt(cut.text.center());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), kBlanks[longRow].name);
    // The tip is a window of its own, so its place is compared in screen coordinates; it starts
    // exactly over the label it completes.
    EXPECT_EQ(tip->geometry().topLeft(), list.viewport()->mapToGlobal(cut.label.topLeft()));
    EXPECT_GT(tip->width(), cut.label.width());
    // Moving onto another cell takes it away; a cell that fits shows none.
    moveWithButton(list.viewport(), list.CellLayout(0, kKind).text.center(), Qt::NoButton);
    EXPECT_EQ(list.ShownLabelTip(), nullptr);
    ASSERT_FALSE(list.CellLayout(1, kName).truncated);
    EXPECT_EQ(tipAt(list.CellLayout(1, kName).text.center()), nullptr);

    // In another column: a cell exactly as wide as its text and margins
    // shows no tip, one pixel narrower shows it over the cell.
    const int textWidth = int(std::ceil(QFontMetricsF(list.font()).horizontalAdvance("200")));
    list.SetColumnWidth(kSize, textWidth + 2 * CListCtrlEx::kCellMargin);
    EXPECT_FALSE(list.CellLayout(1, kSize).truncated);
    EXPECT_EQ(tipAt(list.CellLayout(1, kSize).text.center()), nullptr);
    // One pixel less than the text and its two margins need is enough to count as truncated.
    list.SetColumnWidth(kSize, textWidth + 2 * CListCtrlEx::kCellMargin - 1);
    const uiListRowLayout narrow = list.CellLayout(1, kSize);
    tip = tipAt(narrow.text.center());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "200");
    EXPECT_EQ(tip->geometry().topLeft(), list.viewport()->mapToGlobal(narrow.label.topLeft()));
}

// A list whose cell tips name the row over its icon: those come first.
class CellTipList : public CListCtrlEx {
public:
    QString GetCellTipText(int item, int subItem, int hitFlags) const override
    {
        (void)subItem;
        // Row 2 answers with a tip over its label; for other rows and places the empty string
        // means there is no cell tip.
        return hitFlags == uiListHitOnLabel && item == 2 ? QString("cell tip") : QString();
    }
};

TEST(ListLabelTips, ACellTipComesBeforeTheLabelTip)
{
    CellTipList list;
    list.resize(200, 120);
    list.SetHeaderVisible(true);
    // At 60 pixels the text is cut in each row, so the label tip would be due on rows 1 and 2
    // alike.
    list.InsertColumn(0, "Name", Qt::AlignLeft, 60);
    for (int row = 0; row < 3; ++row)
        list.InsertItem(row, "A text far wider than its column", 0);
    list.EnableCellTips(true);
    list.EnableLabelTips(true);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Row 1 has no cell tip and shows the label tip. Row 2 comes second, so it also checks that
    // the label tip of row 1 has gone.
    for (int row : {1, 2}) {
        const QPoint point = list.RowLayout(row).text.center();
        QHelpEvent over(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
        QApplication::sendEvent(list.viewport(), &over);
        EXPECT_EQ(list.ShownLabelTip() != nullptr, row == 1) << row;
    }
}

}  // namespace
