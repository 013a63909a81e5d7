#pragma once
// The "Save Toolpaths" form of the toolpath panel (dialog 207): the choice
// of what is written, the list of the toolpaths that will be written (or
// why nothing can be), and below them the saver's post-processor choice,
// device controls and save button. Its logic is ToolpathSaveForm
// (postp/toolpath_save_form.h); this widget builds the controls, mirrors the
// logic's states and passes the user's actions on. It is not exclusive, so
// it stands under the toolpath list.

#include <memory>
#include <string>

#include <QString>

#include "postp/toolpath_save_form.h"
#include "ui/task_panel_dlg.h"

class QComboBox;
class QLabel;

// "NAME|*.ext||" as a Qt file filter, "NAME (*.ext)".
QString uiQtFileFilter(const std::string& filter);

// The list's HTML as the panel shows it. The list's texts give font sizes in
// points of their own (14); Qt's rich text reads a size as one of HTML's
// seven steps and draws 14 at the largest, wider than the panel. The sizes
// are dropped, so the list is drawn in the panel's font and wraps within it.
QString uiSaverListHtml(const std::string& html);

// The save-file dialog and the printer chooser (the CUPS printers; the
// driver is the printer's make and model).
class uiSaverDialogs : public mcSaverDialogs {
public:
    explicit uiSaverDialogs(QWidget* parent) : m_parent(parent) {}
    std::optional<std::string> ChooseSaveFile(const mcSaveFileRequest& request) override;
    std::optional<mcPrinterChoice> ChoosePrinter() override;

private:
    QWidget* m_parent;
};

class ToolpathSaveFormWidget : public utTaskPanelDlg, public ToolpathSaveForm {
    Q_OBJECT
public:
    // Without dialogs the form opens the real ones.
    explicit ToolpathSaveFormWidget(mcToolpathManager* manager = &mcToolpathManager::Global(),
                              mcSaverDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~ToolpathSaveFormWidget() override;

    bool OnInitDialog() override;
    void OnTaskPanelItemSet() override;
    void Refresh() override;
    bool UpdateControls() override;

protected:
    bool BuildTemplate(int templateId) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Mirrors the logic onto the controls.
    void Apply();
    // Grows the form (and its place in the panel) so the list's wrapped text
    // is shown whole at the width the panel gives; never below the height
    // the form was made with.
    void FitListHeight();
    void OnClose();

    std::unique_ptr<uiSaverDialogs> m_ownDialogs;
    QComboBox* m_posts = nullptr;
    QLabel* m_list = nullptr;
    bool m_applying = false;
    int m_madeHeight = 0;
    bool m_fitting = false;
};
