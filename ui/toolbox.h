#pragma once
// The window that fills one of the main frame's task panels: command groups
// of links built from toolbar layouts, and at most one form, wrapped in a
// group of its own. Showing a form removes the form the host showed before.

#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "platform/resource_id.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

// The command ids of a toolbar layout, in order; 0 is a separator. Images
// are the icons of the commands' records (":/icons/<icon>.png"). Empty for an
// unknown toolbar.
const std::vector<int>& ToolbarLayout(int toolbarId);

// Registers the icons and pictures of res/ (a static library's resources
// are not registered by themselves); every user of them calls it.
void uiInitFrameResources();

// A grey copy for command icons that turn coloured under the mouse: the
// top-left pixel's colour (the transparent key) stays, every other pixel
// becomes the grey of GreyscaleValue with its alpha kept.
QImage MakeGreyscaleImage(const QImage& source);

// One command group the host built.
struct BrantolAppToolboxGroup {
    BrantolTaskPanelGroup* group = nullptr;
    int groupId = 0;
    int toolbarId = 0;
    std::vector<unsigned> commandIds;
    // One image set per AddCommandGroup call on this group: command id to image.
    std::vector<std::vector<std::pair<int, QPixmap>>> imageManagers;
};

class BrantolAppToolbox : public QWidget {
    Q_OBJECT
public:
    explicit BrantolAppToolbox(QWidget* parent = nullptr);
    ~BrantolAppToolbox() override;

    virtual BrantolTaskPanel* GetTaskPanel() { return m_panel; }
    // Creates the host's window as a child of parent (hidden until its dock
    // shows it) with its task panel.
    bool CreateStaticWindow(QWidget* parent);
    bool HasWindow() const { return m_created; }

    // The item layout new command groups get (0 images with text, 1 images only).
    void SetItemLayout(int itemLayout) { m_itemLayout = itemLayout; }
    int GetItemLayout() const { return m_itemLayout; }

    // Shows the form in a new last group of id dialogId, captioned by the
    // string captionStringId and iconed by the image iconId; the form's
    // window is built from the template dialogId. Null when the panel has no
    // window; the form is then deleted.
    BrantolTaskPanelGroup* ShowForm(utTaskPanelDlg* form, int dialogId, StringId caption, int iconId);
    // Forgets the current form at once and deletes it later (it may be
    // running its own button handler). False when its group had gone.
    bool DestroyCurrentForm();
    // The form, every command group and every group of the panel go.
    void CloseForm();
    bool IsFormShown() const { return m_form != nullptr; }
    utTaskPanelDlg* GetCurrentForm() const { return m_form; }
    BrantolTaskPanelGroup* GetCurrentFormGroup() const { return m_formGroup; }

    bool IsEmpty() const { return m_groups.empty(); }
    BrantolAppToolboxGroup* FindGroup(int groupId) const;
    const std::vector<std::unique_ptr<BrantolAppToolboxGroup>>& GroupRecords() const { return m_groups; }

    // Adds links for the listed commands that have an icon (0 and -1 are
    // kept as disabled spacers) to the group of id groupId, made when new.
    // bitmapId 0 gives no images; otherwise the toolbar's icons. Without a
    // list every command of the toolbar that has an icon is taken. Links
    // show grey icons that turn coloured under the mouse.
    bool AddCommandGroup(int toolbarId, int groupId, const std::optional<std::vector<int>>& commandIds,
                         QSize iconSize = QSize(), int bitmapId = -1);
    // Registers the picture ":/bitmaps/<bitmapId>.png" as image imageId;
    // refused (false) when missing or without an alpha channel.
    bool LoadGroupImage(int bitmapId, int imageId);
    bool LoadGroupImage(const QImage& image, int imageId);

    void ShowLabels(bool show);
    bool AreLabelsShown() const;

signals:
    // A form was put into the panel (ShowForm succeeded).
    void formShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BrantolTaskPanel* m_panel = nullptr;
    bool m_created = false;
    std::vector<std::unique_ptr<BrantolAppToolboxGroup>> m_groups;
    QPointer<utTaskPanelDlg> m_form;
    QPointer<BrantolTaskPanelGroup> m_formGroup;
    int m_itemLayout = kItemLayoutImageWithText;
};
