#pragma once
// An icon of one colour at the list's image size, told apart by its pixels.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "ui/owner_drawn_list.h"

inline QIcon solidIcon(QColor colour)
{
    QPixmap pixmap(CListCtrlEx::kImageSize, CListCtrlEx::kImageSize);
    pixmap.fill(colour);
    return QIcon(pixmap);
}
