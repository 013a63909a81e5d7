#pragma once
// The document area's tabs, clicked as the user clicks them.

#include <gtest/gtest.h>

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>

// Clicks the tab of the document window holding the widget; `settle` lets
// the click's events pass. That window is then in front.
template <class Settle>
void clickDocumentTabOf(QMdiArea* area, QWidget* widget, Settle settle)
{
    QTabBar* tabs = area->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    int index = -1;
    for (int i = 0; i < windows.size(); ++i)
        if (windows[i]->widget() == widget || windows[i]->isAncestorOf(widget))
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, tabs->count());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    settle();
    EXPECT_EQ(area->currentSubWindow(), windows[index]);
}
