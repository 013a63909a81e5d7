/*
 * Implements a scrolling column of collapsible groups whose items are links, texts or wrapped
 * widgets. Changes that affect size end in BrantolTaskPanel::Reposition, which asks each group for
 * its height at the current width, stacks the groups on the canvas and has each one place its
 * items. Measuring (BodyHeight) and placing (Relayout) are separate passes over the same item list
 * and must follow the same wrapping rules. A click on a link travels from its button through the
 * group's panel to OnClick, which posts the link's id as a command. Groups and items are Qt
 * children and die by deleteLater, while wrapped widgets are handed back without a parent.
 */
#include "ui/task_panel.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/command_poster.h"
#include "platform/services.h"
#include "ui/task_panel_paint.h"

namespace {

constexpr int kLinkSpacing = 2;
constexpr int kGroupPadding = 6;
// In the order left, top, right, bottom, middle; the 15 is the gap between two groups.
constexpr BrantolPanelMargins kDefaultMargins{12, 12, 12, 12, 15};

// A tool button that Enter runs as well as Space, so the panel works from
// the keyboard.
class LinkButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // QToolButton handles Space by itself but not Enter. Accepting the event keeps Enter from
    // travelling on to a parent widget.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

}  // namespace

// --- Items ------------------------------------------------------------------------------

BrantolTaskPanelItem::BrantolTaskPanelItem(Kind kind, int id, BrantolTaskPanelGroup* group)
    : QWidget(group), m_kind(kind), m_id(id), m_group(group)
{
}

// A height set with SetSize wins over the size hint; the width plays no part unless a subclass
// overrides this.
int BrantolTaskPanelItem::HeightForWidth(int) const
{
    return m_height > 0 ? m_height : sizeHint().height();
}

BrantolTaskPanelLink::BrantolTaskPanelLink(int id, const QString& caption, const QString& tooltip,
                                           const QPixmap& image, BrantolTaskPanelGroup* group)
    : BrantolTaskPanelItem(Link, id, group), m_button(new LinkButton(this)), m_caption(caption)
{
    setObjectName(QStringLiteral("link_%1").arg(id));
    m_button->setObjectName(QStringLiteral("link_button_%1").arg(id));
    m_button->setText(caption);
    // In the images-only layout the caption is not drawn, so the tooltip is then the only place
    // where the user can read it.
    m_button->setToolTip(tooltip.isEmpty() ? caption : tooltip);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::StrongFocus);
    if (!image.isNull())
        m_button->setIcon(QIcon(image));
    if (id == 0) {
        // A spacer: no icon, no action.
        m_button->setEnabled(false);
        m_button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (BrantolTaskPanel* panel = m_group->GetPanel())
            panel->OnClick(this);
    });
}

// Changes the button and the item's size only. The caller has to start a Reposition afterwards, as
// the row breaks depend on the new size hint.
void BrantolTaskPanelLink::SetLayout(int itemLayout, QSize iconSize)
{
    m_button->setIconSize(iconSize);
    m_button->setToolButtonStyle(itemLayout == kItemLayoutImages ? Qt::ToolButtonIconOnly
                                                                  : Qt::ToolButtonTextBesideIcon);
    m_button->adjustSize();
    resize(m_button->sizeHint());
}

// Taken from the button alone, so SetSize has no effect on a link.
int BrantolTaskPanelLink::HeightForWidth(int) const
{
    return m_button->sizeHint().height();
}

// The id -1 marks an item without a command. The label is not kept in a member but found again by
// type, so it must stay the only QLabel below this item.
BrantolTaskPanelText::BrantolTaskPanelText(const QString& caption, BrantolTaskPanelGroup* group)
    : BrantolTaskPanelItem(Text, -1, group)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("text"));
    label->setWordWrap(true);
}

QString BrantolTaskPanelText::GetText() const
{
    return findChild<QLabel*>()->text();
}

int BrantolTaskPanelText::HeightForWidth(int width) const
{
    const QLabel* label = findChild<QLabel*>();
    return label->hasHeightForWidth() ? label->heightForWidth(width) : label->sizeHint().height();
}

BrantolTaskPanelControl::BrantolTaskPanelControl(QWidget* control, BrantolTaskPanelGroup* group)
    : BrantolTaskPanelItem(Control, -1, group), m_control(control)
{
    // setParent hides a widget, hence the explicit show below. From here on the item would delete
    // the control with itself, which is why RemoveAllItems detaches it first.
    control->setParent(this);
    control->move(0, 0);
    control->show();
}

// Starts from the fixed height, or the control's own when none is set, and lets the control's
// layout raise it but not lower it. With a fixed height of 200, a layout that needs 230 and
// margins of 4 above and below, the result is 238. If the control has been deleted, the QPointer
// is null and only the fixed height and margins count.
int BrantolTaskPanelControl::HeightForWidth(int width) const
{
    int height = m_height > 0 ? m_height : (m_control ? m_control->height() : 0);
    // A form is laid out at its own width when it is made; in a narrower
    // panel its wrapped texts need more lines, so it grows to show them whole.
    if (QLayout* layout = m_control ? m_control->layout() : nullptr) {
        const int inner = std::max(1, width - m_margins.left - m_margins.right);
        height = std::max(height, layout->hasHeightForWidth() ? layout->totalHeightForWidth(inner)
                                                               : layout->totalMinimumSize().height());
    }
    return height + m_margins.top + m_margins.bottom;
}

// Takes off the same margins that HeightForWidth added, so the control gets exactly the height
// that was measured for it.
void BrantolTaskPanelControl::resizeEvent(QResizeEvent*)
{
    if (m_control)
        m_control->setGeometry(m_margins.left, m_margins.top, width() - m_margins.left - m_margins.right,
                               height() - m_margins.top - m_margins.bottom);
}

// --- Groups -----------------------------------------------------------------------------

BrantolTaskPanelGroup::BrantolTaskPanelGroup(int id, BrantolTaskPanel* panel)
    : QWidget(panel->Canvas()), m_id(id), m_panel(panel)
{
    // The group is parented to the canvas, not to the panel, so that it scrolls; the panel must
    // have its canvas before the first group is made.
    setObjectName(QStringLiteral("group_%1").arg(id));
}

void BrantolTaskPanelGroup::SetCaption(const QString& caption)
{
    m_caption = caption;
    m_panel->Reposition();
}

void BrantolTaskPanelGroup::SetIconIndex(int imageId)
{
    // Only the id is stored; the image is looked up at each GetIcon call, so it may be registered
    // after the group is made.
    m_iconIndex = imageId;
    update();
}

QPixmap BrantolTaskPanelGroup::GetIcon() const
{
    // An id without a registered image gives a null pixmap, the same as a negative id.
    return m_iconIndex >= 0 ? m_panel->GetImage(m_iconIndex) : QPixmap();
}

void BrantolTaskPanelGroup::SetSpecial(bool special)
{
    m_special = special;
    m_panel->Reposition();
}

void BrantolTaskPanelGroup::SetExpanded(bool expanded)
{
    m_expanded = expanded;
    // The whole panel is laid out, not just this group, because the groups below it move.
    m_panel->Reposition();
}

// Governs the mouse only: SetExpanded still works on a group that is not expandable, and a
// collapsed one stays collapsed.
void BrantolTaskPanelGroup::SetExpandable(bool expandable)
{
    m_expandable = expandable;
    update();
}

void BrantolTaskPanelGroup::SetItemLayout(int itemLayout)
{
    m_itemLayout = itemLayout;
    // Each link keeps its own button style, so all are updated before Reposition measures them.
    for (BrantolTaskPanelLink* link : Links())
        link->SetLayout(m_itemLayout, m_iconSize);
    m_panel->Reposition();
}

void BrantolTaskPanelGroup::SetIconSize(QSize size)
{
    m_iconSize = size;
    // Setting the unchanged layout again passes the new icon size to every link and repositions
    // the panel.
    SetItemLayout(m_itemLayout);
}

// Has an effect only in the images-only layout; the other layout gives each item its own line.
void BrantolTaskPanelGroup::SetMaxItemsInRow(int count)
{
    m_maxInRow = count;
    m_panel->Reposition();
}

// The order of adding is the order on screen. A child made under a parent that is already visible
// stays hidden until show is called.
void BrantolTaskPanelGroup::AddItem(BrantolTaskPanelItem* item)
{
    m_items.push_back(item);
    item->show();
    m_panel->Reposition();
}

BrantolTaskPanelLink* BrantolTaskPanelGroup::AddLinkItem(int id, const QString& caption, const QString& tooltip,
                                                         const QPixmap& image)
{
    auto* link = new BrantolTaskPanelLink(id, caption, tooltip, image, this);
    // Done before AddItem, whose Reposition already measures the button.
    link->SetLayout(m_itemLayout, m_iconSize);
    AddItem(link);
    return link;
}

BrantolTaskPanelText* BrantolTaskPanelGroup::AddTextItem(const QString& text)
{
    auto* item = new BrantolTaskPanelText(text, this);
    AddItem(item);
    return item;
}

BrantolTaskPanelControl* BrantolTaskPanelGroup::AddControlItem(QWidget* control)
{
    auto* item = new BrantolTaskPanelControl(control, this);
    AddItem(item);
    return item;
}

// Empties the group but keeps the group itself. Wrapped controls come back hidden and without a
// parent, so their owner must delete them or give them a new parent.
void BrantolTaskPanelGroup::RemoveAllItems()
{
    for (BrantolTaskPanelItem* item : m_items) {
        // A wrapped control belongs to its owner, not to the item.
        if (auto* control = qobject_cast<BrantolTaskPanelControl*>(item); control && control->GetControl()) {
            control->GetControl()->hide();
            control->GetControl()->setParent(nullptr);
        }
        item->hide();
        // Deferred, so that an item can be removed while one of its own events is still being
        // handled; it is hidden at once because it lives on until the event loop deletes it.
        item->deleteLater();
    }
    // Cleared before Reposition, so that the items waiting for deletion are no longer measured or
    // placed.
    m_items.clear();
    m_panel->Reposition();
}

std::vector<BrantolTaskPanelLink*> BrantolTaskPanelGroup::Links() const
{
    std::vector<BrantolTaskPanelLink*> links;
    for (BrantolTaskPanelItem* item : m_items)
        if (auto* link = qobject_cast<BrantolTaskPanelLink*>(item))
            links.push_back(link);
    return links;
}

int BrantolTaskPanelGroup::CaptionHeight() const
{
    // Without a paint manager the heights are fixed: 36 for a special group, 25 for any other.
    if (BrantolTaskPanelPaintManager* manager = m_panel->GetPaintManager())
        return manager->CaptionHeight(*this);
    return m_special ? 36 : 25;
}

// Height of the items plus the padding above and below, or 0 when collapsed or empty, so that only
// the caption remains. Image rows, for example: at width 120 the inner width is 108, and 24 by 24
// buttons step by 26. The fourth ends at 102, the fifth would end at 128 and wraps, so five
// buttons take 24 + 2 + 24 + 12 = 62. A change to the wrapping here needs the same change in
// Relayout.
int BrantolTaskPanelGroup::BodyHeight(int width) const
{
    if (!m_expanded || m_items.empty())
        return 0;
    const int inner = std::max(1, width - 2 * kGroupPadding);
    int height = 0;
    if (m_itemLayout == kItemLayoutImages) {
        int x = 0, rowHeight = 0, inRow = 0;
        for (BrantolTaskPanelItem* item : m_items) {
            const QSize size = item->GetKind() == BrantolTaskPanelItem::Link
                                   ? static_cast<BrantolTaskPanelLink*>(item)->Button()->sizeHint()
                                   : QSize(inner, item->HeightForWidth(inner));
            // A row ends at the item limit, at the inner width, or before a text or control, which
            // takes a row of its own.
            const bool full = (m_maxInRow > 0 && inRow >= m_maxInRow) || (inRow > 0 && x + size.width() > inner)
                              || item->GetKind() != BrantolTaskPanelItem::Link;
            // The inRow test keeps an item wider than the group in the first row instead of
            // leaving an empty row above it.
            if (full && inRow > 0) {
                height += rowHeight + kLinkSpacing;
                x = rowHeight = inRow = 0;
            }
            // A text or control counts as the full inner width, so x now lies past the edge and a
            // following link starts a new row.
            x += size.width() + kLinkSpacing;
            rowHeight = std::max(rowHeight, size.height());
            ++inRow;
        }
        height += rowHeight;
    } else {
        for (BrantolTaskPanelItem* item : m_items)
            height += item->HeightForWidth(inner) + kLinkSpacing;
    }
    return height + 2 * kGroupPadding;
}

int BrantolTaskPanelGroup::HeightForWidth(int width) const
{
    return CaptionHeight() + BodyHeight(width);
}

QRect BrantolTaskPanelGroup::CaptionRect() const
{
    return QRect(0, 0, width(), CaptionHeight());
}

QRect BrantolTaskPanelGroup::ClientRect() const
{
    return QRect(0, CaptionHeight(), width(), height() - CaptionHeight());
}

// Places the items inside the group's present size, so the group's geometry has to be set first.
// Collapsed items are only hidden.
void BrantolTaskPanelGroup::Relayout()
{
    const int inner = std::max(1, width() - 2 * kGroupPadding);
    int y = CaptionHeight() + kGroupPadding;
    int x = 0, rowHeight = 0, inRow = 0;
    for (BrantolTaskPanelItem* item : m_items) {
        item->setVisible(m_expanded);
        if (!m_expanded)
            continue;
        if (m_itemLayout == kItemLayoutImages && item->GetKind() == BrantolTaskPanelItem::Link) {
            const QSize size = static_cast<BrantolTaskPanelLink*>(item)->Button()->sizeHint();
            if (inRow > 0 && ((m_maxInRow > 0 && inRow >= m_maxInRow) || x + size.width() > inner)) {
                y += rowHeight + kLinkSpacing;
                x = rowHeight = inRow = 0;
            }
            item->setGeometry(kGroupPadding + x, y, size.width(), size.height());
            static_cast<BrantolTaskPanelLink*>(item)->Button()->setGeometry(0, 0, size.width(), size.height());
            x += size.width() + kLinkSpacing;
            rowHeight = std::max(rowHeight, size.height());
            ++inRow;
            continue;
        }
        // A text or control after images closes the open row first, as BodyHeight assumes.
        if (inRow > 0) {
            y += rowHeight + kLinkSpacing;
            x = rowHeight = inRow = 0;
        }
        // A control spans the whole group and moves up by the padding, so as the first item it
        // touches the caption. With a width of 200 and a caption of 25 it sits at y 25 and is 200
        // wide.
        const bool control = item->GetKind() == BrantolTaskPanelItem::Control;
        const int left = control ? 0 : kGroupPadding;
        const int itemWidth = control ? width() : inner;
        // Measured at the inner width even for a control that gets the full width, because
        // BodyHeight measured it that way and the two heights must agree.
        const int height = item->HeightForWidth(inner);
        item->setGeometry(left, control ? y - kGroupPadding : y, itemWidth, height);
        // The button is no wider than its contents, so the empty space to its right does not react
        // to clicks.
        if (auto* link = qobject_cast<BrantolTaskPanelLink*>(item))
            link->Button()->setGeometry(0, 0, std::min(itemWidth, link->Button()->sizeHint().width()), height);
        if (auto* text = qobject_cast<BrantolTaskPanelText*>(item))
            text->findChild<QLabel*>()->setGeometry(0, 0, itemWidth, height);
        y += height + kLinkSpacing;
    }
    update();
}

// Without a paint manager the group draws nothing and the canvas shows through.
void BrantolTaskPanelGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BrantolTaskPanelPaintManager* manager = m_panel->GetPaintManager();
    if (manager == nullptr)
        return;
    if (manager->FillsGroupClient(*this) && m_expanded)
        painter.fillRect(ClientRect(), manager->GroupClientColour(*this));
    manager->DrawGroupCaption(painter, *this, CaptionRect());
}

void BrantolTaskPanelGroup::resizeEvent(QResizeEvent*)
{
    Relayout();
}

void BrantolTaskPanelGroup::mousePressEvent(QMouseEvent* event)
{
    // Any mouse button toggles the group, but only on the caption; a press on the body is ignored.
    if (m_expandable && CaptionRect().contains(event->position().toPoint()))
        SetExpanded(!m_expanded);
}

// --- The panel -------------------------------------------------------------------------

namespace {
// The scrolled canvas: paints the panel background through the manager.
class PanelCanvas : public QWidget {
public:
    explicit PanelCanvas(BrantolTaskPanel* panel) : m_panel(panel) { setObjectName(QStringLiteral("canvas")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Reaches at least over the visible height, so the background is also complete below a
        // short column of groups.
        const QRect area(0, 0, width(), std::max(height(), m_panel->PanelHeight()));
        if (BrantolTaskPanelPaintManager* manager = m_panel->GetPaintManager())
            manager->FillPanel(painter, *m_panel, area);
        else
            painter.fillRect(area, palette().window());
    }

private:
    BrantolTaskPanel* m_panel;
};
}  // namespace

BrantolTaskPanel::BrantolTaskPanel(QWidget* parent) : QScrollArea(parent), m_margins(kDefaultMargins)
{
    setObjectName(QStringLiteral("task_panel"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reposition sizes the canvas itself; a resizable widget would be stretched by the scroll area
    // instead.
    setWidgetResizable(false);
    // Has to exist before any group is added or a resize arrives, as groups are parented to it and
    // Reposition uses it unchecked.
    setWidget(new PanelCanvas(this));
    m_paintManager = std::make_unique<BrantolTaskPanelPaintManager>();
}

BrantolTaskPanel::~BrantolTaskPanel() = default;

// Ids are not checked for duplicates. The group belongs to the canvas, and m_groups only holds its
// order.
BrantolTaskPanelGroup* BrantolTaskPanel::AddGroup(int id, int iconIndex)
{
    auto* group = new BrantolTaskPanelGroup(id, this);
    group->SetIconIndex(iconIndex);
    m_groups.push_back(group);
    group->show();
    Reposition();
    return group;
}

// A pointer that is not in the list, null included, is ignored without being dereferenced.
void BrantolTaskPanel::RemoveGroup(BrantolTaskPanelGroup* group)
{
    auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it == m_groups.end())
        return;
    // Taken out first, because RemoveAllItems repositions the panel and should no longer count
    // this group.
    m_groups.erase(it);
    // Hands wrapped controls back before the group's deletion could take them along.
    group->RemoveAllItems();
    group->hide();
    group->deleteLater();
    Reposition();
}

void BrantolTaskPanel::RemoveAllGroups()
{
    // Ends because each call removes the group it is given from m_groups.
    while (!m_groups.empty())
        RemoveGroup(m_groups.back());
}

bool BrantolTaskPanel::HasGroup(const BrantolTaskPanelGroup* group) const
{
    // Compares addresses only, so it can be asked about a group that may already have been
    // deleted.
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

BrantolTaskPanelGroup* BrantolTaskPanel::FindGroup(int id) const
{
    // With repeated ids the group added first is found.
    for (BrantolTaskPanelGroup* group : m_groups)
        if (group->GetID() == id)
            return group;
    return nullptr;
}

void BrantolTaskPanel::SetMargins(const BrantolPanelMargins& margins)
{
    m_margins = margins;
    Reposition();
}

void BrantolTaskPanel::SetDefaultMargins()
{
    SetMargins(kDefaultMargins);
}

void BrantolTaskPanel::SetImage(int imageId, const QPixmap& image)
{
    // Replaces an image with the same id but does not repaint; groups show it at their next paint.
    m_images[imageId] = image;
}

QPixmap BrantolTaskPanel::GetImage(int imageId) const
{
    return m_images.value(imageId);
}

void BrantolTaskPanel::SetPaintManager(std::unique_ptr<BrantolTaskPanelPaintManager> manager)
{
    m_paintManager = std::move(manager);
    // Comes before Reposition, which asks the manager for the caption heights.
    if (m_paintManager)
        m_paintManager->RefreshMetrics();
    Reposition();
}

int BrantolTaskPanel::PanelHeight() const
{
    // The panel has no frame and no horizontal scroll bar: its own height
    // is the visible height, also before the viewport was laid out.
    return height();
}

// Stacks the groups from the top margin down. With the default margins, a panel 200 wide without a
// scroll bar gives groups 176 wide; two groups 100 and 60 high start at y 12 and 127, and the
// content ends at 199 with the bottom margin.
void BrantolTaskPanel::Reposition()
{
    // From the panel's own width: the viewport is laid out only once shown.
    const QScrollBar* bar = verticalScrollBar();
    const int width = std::max(1, this->width() - (bar->isVisible() ? bar->width() : 0));
    const int groupWidth = std::max(1, width - m_margins.left - m_margins.right);
    int y = m_margins.top;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        BrantolTaskPanelGroup* group = m_groups[i];
        const int height = group->HeightForWidth(groupWidth);
        group->setGeometry(m_margins.left, y, groupWidth, height);
        // setGeometry causes a resize event only when the size changes, so the items are placed
        // explicitly for changes that leave the size as it was.
        group->Relayout();
        // The middle margin goes between groups only, not after the last one.
        y += height + (i + 1 < m_groups.size() ? m_margins.middle : 0);
    }
    y += m_margins.bottom;
    // Never lower than the visible area, so the canvas covers the panel even with few or no
    // groups.
    widget()->resize(width, std::max(y, PanelHeight()));
    widget()->update();
}

void BrantolTaskPanel::OnClick(BrantolTaskPanelItem* item)
{
    // Posted, not run: the command runs once the click handling returned.
    if (CommandPoster* poster = Services<CommandPoster>::get())
        poster->PostCommand(item->GetID());
}

// QAbstractScrollArea also reports its viewport's resizes here, so the groups are fitted again
// when the vertical scroll bar appears or goes.
void BrantolTaskPanel::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    Reposition();
}

void BrantolTaskPanel::wheelEvent(QWheelEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    // The pointer's position decides, not the focus: a wheel event can reach the panel while the
    // pointer is over something else.
    if (rect().contains(mapFromGlobal(global))) {
        QScrollArea::wheelEvent(event);
        return;
    }
    if (uiMouseWheelRouter* router = Services<uiMouseWheelRouter>::get())
        router->RouteMouseWheel(*event, global);
    // Accepted even when no router is installed, so the event does not travel on to the parent
    // widget.
    event->accept();
}
