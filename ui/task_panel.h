#pragma once
// The task-panel control: a scrolling column of groups, each with a caption
// (text and icon), a body of items and the flags the hosts set. Items are
// links (a command id with icon and caption; clicking posts the command),
// controls (a child widget at a fixed height) and plain texts. Painting goes
// through the panel's paint manager (ui/task_panel_paint.h).

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <vector>

class BrantolTaskPanel;
class BrantolTaskPanelGroup;
class BrantolTaskPanelPaintManager;
class QWheelEvent;

// Item layouts of a group: images with text, or images only in rows.
enum BrantolItemLayout : int {
    kItemLayoutImageWithText = 0,
    kItemLayoutImages = 1,
};

struct BrantolPanelMargins {
    int left = 0, top = 0, right = 0, bottom = 0, middle = 0;
    bool operator==(const BrantolPanelMargins&) const = default;
};

// Where a wheel turn outside the panel goes (the active 2D or 3D view); the
// application installs it in Services<uiMouseWheelRouter>.
class uiMouseWheelRouter {
public:
    virtual ~uiMouseWheelRouter() = default;
    // globalPosition in screen pixels.
    virtual void RouteMouseWheel(QWheelEvent& event, QPoint globalPosition) = 0;
};

class BrantolTaskPanelItem : public QWidget {
    Q_OBJECT
public:
    enum Kind { Link, Control, Text };
    BrantolTaskPanelItem(Kind kind, int id, BrantolTaskPanelGroup* group);

    Kind GetKind() const { return m_kind; }
    int GetID() const { return m_id; }
    BrantolTaskPanelGroup* GetGroup() const { return m_group; }
    // The height the item takes at the given width.
    virtual int HeightForWidth(int width) const;
    // Control items: the fixed height (0: the control's own).
    void SetSize(int height) { m_height = height; }
    void SetMargins(int left, int top, int right, int bottom) { m_margins = {left, top, right, bottom, 0}; }

protected:
    Kind m_kind;
    int m_id;
    BrantolTaskPanelGroup* m_group;
    int m_height = 0;
    BrantolPanelMargins m_margins;
};

// A link: Tab reaches it, Enter or Space runs it as a click does.
class BrantolTaskPanelLink : public BrantolTaskPanelItem {
    Q_OBJECT
public:
    BrantolTaskPanelLink(int id, const QString& caption, const QString& tooltip, const QPixmap& image,
                         BrantolTaskPanelGroup* group);
    QToolButton* Button() const { return m_button; }
    QString Caption() const { return m_caption; }
    void SetLayout(int itemLayout, QSize iconSize);
    int HeightForWidth(int width) const override;

private:
    QToolButton* m_button;
    QString m_caption;
};

class BrantolTaskPanelText : public BrantolTaskPanelItem {
    Q_OBJECT
public:
    BrantolTaskPanelText(const QString& text, BrantolTaskPanelGroup* group);
    QString GetText() const;
    int HeightForWidth(int width) const override;
};

// Wraps a child window; the window is the caller's.
class BrantolTaskPanelControl : public BrantolTaskPanelItem {
    Q_OBJECT
public:
    BrantolTaskPanelControl(QWidget* control, BrantolTaskPanelGroup* group);
    QWidget* GetControl() const { return m_control; }
    int HeightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_control;
};

class BrantolTaskPanelGroup : public QWidget {
    Q_OBJECT
public:
    BrantolTaskPanelGroup(int id, BrantolTaskPanel* panel);

    int GetID() const { return m_id; }
    BrantolTaskPanel* GetPanel() const { return m_panel; }

    QString GetCaption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // The image id of the panel's registry; -1 for none.
    int GetIconIndex() const { return m_iconIndex; }
    void SetIconIndex(int imageId);
    QPixmap GetIcon() const;
    bool IsSpecial() const { return m_special; }
    void SetSpecial(bool special);
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    bool IsExpandable() const { return m_expandable; }
    void SetExpandable(bool expandable);
    int GetItemLayout() const { return m_itemLayout; }
    void SetItemLayout(int itemLayout);
    QSize GetIconSize() const { return m_iconSize; }
    void SetIconSize(QSize size);
    // At most this many images in a row (0: as many as fit).
    void SetMaxItemsInRow(int count);

    BrantolTaskPanelLink* AddLinkItem(int id, const QString& caption, const QString& tooltip, const QPixmap& image);
    BrantolTaskPanelText* AddTextItem(const QString& text);
    BrantolTaskPanelControl* AddControlItem(QWidget* control);
    void RemoveAllItems();
    const std::vector<BrantolTaskPanelItem*>& Items() const { return m_items; }
    std::vector<BrantolTaskPanelLink*> Links() const;

    int CaptionHeight() const;
    int HeightForWidth(int width) const;
    QRect CaptionRect() const;
    QRect ClientRect() const;
    void Relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int BodyHeight(int width) const;
    void AddItem(BrantolTaskPanelItem* item);

    int m_id;
    BrantolTaskPanel* m_panel;
    QString m_caption;
    int m_iconIndex = -1;
    bool m_special = false;
    bool m_expanded = true;
    bool m_expandable = true;
    int m_itemLayout = kItemLayoutImageWithText;
    QSize m_iconSize{16, 16};
    int m_maxInRow = 0;
    std::vector<BrantolTaskPanelItem*> m_items;
};

class BrantolTaskPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit BrantolTaskPanel(QWidget* parent = nullptr);
    ~BrantolTaskPanel() override;

    // Null when the id is taken by no group... ids may repeat, as the kit
    // allows; the new group goes last.
    BrantolTaskPanelGroup* AddGroup(int id, int iconIndex = -1);
    void RemoveGroup(BrantolTaskPanelGroup* group);
    void RemoveAllGroups();
    bool HasGroup(const BrantolTaskPanelGroup* group) const;
    BrantolTaskPanelGroup* FindGroup(int id) const;
    const std::vector<BrantolTaskPanelGroup*>& Groups() const { return m_groups; }

    // The kit's default margins (12, 12, 12, 12, 15) or the given ones.
    void SetMargins(const BrantolPanelMargins& margins);
    void SetDefaultMargins();
    const BrantolPanelMargins& GetMargins() const { return m_margins; }

    // The image registry: images by id, alpha channel required.
    void SetImage(int imageId, const QPixmap& image);
    QPixmap GetImage(int imageId) const;
    bool HasImage(int imageId) const { return m_images.contains(imageId); }

    // Owns the manager; a panel without one paints in plain colours.
    void SetPaintManager(std::unique_ptr<BrantolTaskPanelPaintManager> manager);
    BrantolTaskPanelPaintManager* GetPaintManager() const { return m_paintManager.get(); }

    // Lays the groups out again and repaints.
    void Reposition();
    // The height of the panel's visible area (the paint managers' "panel height").
    int PanelHeight() const;
    QWidget* Canvas() const { return widget(); }

    // A link was activated: its command is posted to the main window.
    virtual void OnClick(BrantolTaskPanelItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::vector<BrantolTaskPanelGroup*> m_groups;
    BrantolPanelMargins m_margins;
    QMap<int, QPixmap> m_images;
    std::unique_ptr<BrantolTaskPanelPaintManager> m_paintManager;
};
