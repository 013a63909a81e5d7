// The owner-drawn list on a real display: where a point lands on a row, what
// a click, a double-click and Space do to ticks and selection, what the
// rows look like and which tips are shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include "ui/owner_drawn_list.h"
#include "solid_icon.h"

namespace {

// Tips name the row and the part under the mouse.
class TipList : public CListCtrlEx {
public:
    QString GetCellTipText(int item, int subItem, int hitFlags) const override
    {
        (void)subItem;
        return hitFlags == uiListHitOnIcon ? QString("tip %1").arg(item) : QString();
    }
};

class OwnerDrawnListTest : public testing::Test {
protected:
    void SetUp() override
    {
        list.resize(220, 160);
        list.SetCheckBoxes(true);
        list.EnableCellTips(true);
        list.SetImageList({solidIcon(Qt::red), solidIcon(Qt::green), solidIcon(Qt::blue)});
        list.InsertItem(0, "Short", 1);
        list.InsertItem(1, "A name far too long to fit into a list this narrow, so it ends in dots", 2);
        list.InsertItem(2, "No icon", 0);
        QObject::connect(&list, &CListCtrlEx::itemChanged,
                         [this](const uiListItemChange& change) { changes.push_back(change); });
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QApplication::setActiveWindow(&list);
        list.setFocus();
        changes.clear();
    }

    QPoint centre(QRect rect) const { return rect.center(); }

    TipList list;
    std::vector<uiListItemChange> changes;
};

TEST_F(OwnerDrawnListTest, HitTestNamesThePartUnderThePoint)
{
    const uiListRowLayout row0 = list.RowLayout(0);
    const uiListRowLayout row1 = list.RowLayout(1);
    struct Case {
        const char* name;
        QPoint point;
        int item;
        int flags;
    };
    const Case cases[] = {
        {"tick", centre(row0.stateImage), 0, uiListHitOnStateIcon},
        {"icon", centre(row0.icon), 0, uiListHitOnIcon},
        {"text", centre(row0.text), 0, uiListHitOnLabel},
        {"beside the text", QPoint(row0.text.right() + 10, row0.row.center().y()), 0, uiListHitOnItemElsewhere},
        {"left of the tick gap", QPoint(1, row0.row.center().y()), -1, uiListHitNowhere},
        {"truncated text", QPoint(row1.text.right() - 3, row1.row.center().y()), 1, uiListHitOnLabel},
        {"below the rows", QPoint(30, list.RowLayout(2).row.bottom() + 20), -1, uiListHitNowhere},
    };
    for (const Case& c : cases) {
        const uiListHitInfo hit = list.HitTest(c.point);
        EXPECT_EQ(hit.item, c.item) << c.name;
        EXPECT_EQ(hit.flags, c.flags) << c.name;
    }
    // The short text's rectangle is its own width, the long one stops at the label.
    EXPECT_LT(row0.text.right(), row0.label.right() - 20);
    EXPECT_LE(row1.text.right(), row1.label.right());
    EXPECT_GT(row1.text.right(), row1.label.right() - 20);
    EXPECT_LT(row0.stateImage.right(), row0.icon.left());
    EXPECT_LT(row0.icon.right(), row0.text.left());
}

TEST_F(OwnerDrawnListTest, ClickOnATickTogglesThatRowOnlyAndKeepsTheSelection)
{
    list.SelectItem(2);
    changes.clear();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre(list.RowLayout(0).stateImage));
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_FALSE(list.GetCheck(2));
    EXPECT_EQ(list.GetSelectedItem(), 2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].item, 0);
    EXPECT_TRUE(changes[0].CheckChanged());
    EXPECT_TRUE(changes[0].checkedAfter);
    EXPECT_FALSE(changes[0].BecameSelected());

    // A double-click on the tick is two toggles and no double-click of the row.
    int doubleClicks = 0;
    QObject::connect(&list, &CListCtrlEx::itemDoubleClicked, [&](int) { ++doubleClicks; });
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre(list.RowLayout(1).stateImage));
    EXPECT_EQ(doubleClicks, 0);
    EXPECT_EQ(list.GetSelectedItem(), 2);
}

TEST_F(OwnerDrawnListTest, SpaceTogglesTheFocusedRowOnly)
{
    list.SelectItem(1);
    changes.clear();
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_FALSE(list.GetCheck(0));
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_FALSE(list.GetCheck(2));
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_FALSE(list.GetCheck(1));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].item, 1);
    EXPECT_TRUE(changes[1].checkedBefore);
    EXPECT_FALSE(changes[1].checkedAfter);
    EXPECT_EQ(list.GetSelectedItem(), 1);
}

TEST_F(OwnerDrawnListTest, SelectionChangesTellWhetherTheLeftButtonIsDown)
{
    std::vector<std::pair<int, bool>> selections;
    QObject::connect(&list, &CListCtrlEx::itemChanged, [&](const uiListItemChange& change) {
        if (change.BecameSelected())
            selections.emplace_back(change.item, list.IsLeftButtonDown());
    });
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre(list.RowLayout(1).text));
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Up);
    // A click beside the text, inside the row, still selects the row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(list.RowLayout(0).text.right() + 10,
                                                                  list.RowLayout(0).row.center().y()));
    const std::vector<std::pair<int, bool>> expected = {{1, true}, {2, false}, {1, false}, {0, true}};
    EXPECT_EQ(selections, expected);
    // Each new selection first reports the old row leaving it.
    int deselected = 0;
    for (const uiListItemChange& change : changes)
        deselected += change.selectedBefore && !change.selectedAfter ? 1 : 0;
    EXPECT_EQ(deselected, 3);
    EXPECT_FALSE(list.GetCheck(0));
}

TEST_F(OwnerDrawnListTest, DoubleClickOnARowIsReported)
{
    std::vector<int> rows;
    QObject::connect(&list, &CListCtrlEx::itemDoubleClicked, [&](int row) { rows.push_back(row); });
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre(list.RowLayout(2).text));
    EXPECT_EQ(rows, std::vector<int>{2});
}

TEST_F(OwnerDrawnListTest, CellTipsComeFromTheListAndOnlyWhereItSaysSo)
{
    EXPECT_EQ(list.TipTextAt(centre(list.RowLayout(1).icon)), "tip 1");
    EXPECT_EQ(list.TipTextAt(centre(list.RowLayout(1).text)), "");
    // A truncated text gets no tip of its own.
    EXPECT_EQ(list.TipTextAt(QPoint(list.RowLayout(1).text.right() - 3, list.RowLayout(1).row.center().y())), "");

    // Through the real tool-tip event.
    QHelpEvent over(QEvent::ToolTip, centre(list.RowLayout(0).icon),
                    list.viewport()->mapToGlobal(centre(list.RowLayout(0).icon)));
    QApplication::sendEvent(list.viewport(), &over);
    EXPECT_EQ(QToolTip::text(), "tip 0");
    list.EnableCellTips(false);
    EXPECT_EQ(list.TipTextAt(centre(list.RowLayout(1).icon)), "");
}

TEST_F(OwnerDrawnListTest, RowsPaintSelectionOnTheTextAndIconsFromIndexOne)
{
    list.SelectItem(0);
    ASSERT_TRUE(list.hasFocus());
    const QImage image = list.viewport()->grab().toImage();
    list.clearFocus();
    const QImage unfocused = list.viewport()->grab().toImage();
    const QPalette palette = list.palette();
    const uiListRowLayout row0 = list.RowLayout(0);
    const uiListRowLayout row1 = list.RowLayout(1);
    const uiListRowLayout row2 = list.RowLayout(2);

    // The selected row's text lies on the highlight, the rest of the row on the list's background.
    EXPECT_EQ(image.pixelColor(row0.text.right() - 2, row0.text.top() + 3), palette.color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(row0.text.right() + 10, row0.row.center().y()), palette.color(QPalette::Base));
    // Selected without the focus, the text lies on the button face.
    EXPECT_EQ(unfocused.pixelColor(row0.text.right() - 2, row0.text.top() + 3), palette.color(QPalette::Button));
    EXPECT_EQ(image.pixelColor(row1.text.right() - 1, row1.text.top() + 3), palette.color(QPalette::Base));
    // Image 1 is green, image 2 blue; image 0 draws nothing. The selected
    // row's icon is blended while the list has the focus.
    EXPECT_EQ(unfocused.pixelColor(centre(row0.icon)), QColor(Qt::green));
    EXPECT_NE(image.pixelColor(centre(row0.icon)), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(centre(row1.icon)), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(centre(row2.icon)), palette.color(QPalette::Base));
}

}  // namespace
