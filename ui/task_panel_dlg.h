#pragma once
// The base of every form shown in a task panel: it knows the panel item
// that wraps it, paints its background in its group's colour, turns picture
// labels of its layout into images drawn on that background, posts its own
// keyboard shortcuts to the main window (the key still reaches the focused
// control) and never closes itself on Enter or Escape; the host closes it.
//
// A form's layout is built by BuildTemplate(templateId) when the host
// creates its window from a template id (ShowForm's dialog id), so one form
// class can serve several layouts. Picture labels are QLabels named
// "idc_<id>" holding a placeholder pixmap; the picture drawn is the alpha
// image ":/bitmaps/<id>.png".

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/resource_id.h"

class BrantolTaskPanelItem;
class QLabel;
class utFormControls;

struct utAccelerator {
    int virtualKey = 0;  // Windows virtual-key code (F4 is 115)
    int commandId = 0;
};

struct utTaskPanelDlgImage {
    int id = 0;
    QRect rect;        // in the form's coordinates
    int state = 0;     // 0: not drawn
    QPixmap image;     // null when the id has no alpha image
    // The label it replaces, whose place it follows as the form is laid
    // out, and the offset OffsetImage added.
    QPointer<QWidget> label;
    QPoint offset;
};

// The Qt key of a Windows virtual-key code (letters, digits, F1-F24, and
// the common editing keys); 0 when there is none.
int QtKeyOfVirtualKey(int virtualKey);

// A picture static: a label named "idc_<id>" holding a transparent
// placeholder of width x height pixels, which utTaskPanelDlg turns into
// the image ":/bitmaps/<id>.png" drawn in its place.
QLabel* uiPictureLabel(QWidget* parent, int id, int width, int height);

class utTaskPanelDlg;

// Switches the form's pictures by their controls' visibility: each is drawn
// by the form over its hidden label, in state 1 while its control is visible
// and 0 otherwise; repaint(id, shown) tells which repaint at once.
void uiSwitchPictures(utTaskPanelDlg& form, const utFormControls& controls, std::span<const ControlId> pictures,
                      const std::function<bool(ControlId id, bool shown)>& repaint);

class utTaskPanelDlg : public QWidget {
    Q_OBJECT
public:
    // templateId 0 (every task-panel form): the form paints its group's
    // colour; a dialog made with its own template id keeps the plain look.
    explicit utTaskPanelDlg(QWidget* parent = nullptr, int templateId = 0);
    ~utTaskPanelDlg() override;

    // Builds the window from the template as a child of parent, then
    // OnInitDialog. False when the layout cannot be built.
    bool Create(int templateId, QWidget* parent);
    int TemplateId() const { return m_templateId; }

    // Makes the pictures; forms overriding it call this first.
    virtual bool OnInitDialog();

    // --- Hooks in the order forms rely on ------------------------------------------
    virtual void SetTaskPanelItem(BrantolTaskPanelItem* item);
    virtual void OnTaskPanelItemSet() {}
    virtual void Refresh() {}
    virtual bool UpdateControls() { return true; }

    BrantolTaskPanelItem* GetTaskPanelItem() const { return m_item; }
    bool IsExclusive() const { return m_exclusive; }
    void SetExclusive(bool exclusive) { m_exclusive = exclusive; }
    bool HasOwnBackground() const { return m_ownBackground; }
    void SetColourOverride(QColor colour) { m_colourOverride = colour; }

    void AddAccelerator(int virtualKey, int commandId);
    const std::vector<utAccelerator>& Accelerators() const { return m_accelerators; }

    // The group's client colour; white without an item.
    QColor GetBackgroundColor() const;

    // The old state of the first image with the id (0 when none); redraw
    // repaints its rectangle.
    int SetImageState(int id, int state, bool redraw);
    // Moves the first image with the id; false when none.
    bool OffsetImage(int id, int dx, int dy);
    // The pictures, placed where their labels stand now.
    const std::vector<utTaskPanelDlgImage>& Images() const;

protected:
    // The form's controls for the template id; the base builds nothing.
    virtual bool BuildTemplate(int templateId);
    // Turns the picture labels into images; the number made.
    int CreateImages();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor BrushColour() const;
    void PlaceImages() const;
    bool PostAccelerator(int qtKey);

    QPointer<BrantolTaskPanelItem> m_item;
    bool m_exclusive = false;
    bool m_ownBackground;
    QColor m_colourOverride;  // invalid: none
    std::vector<utAccelerator> m_accelerators;
    mutable std::vector<utTaskPanelDlgImage> m_images;
    int m_templateId;
    const QEvent* m_lastKey = nullptr;
};
