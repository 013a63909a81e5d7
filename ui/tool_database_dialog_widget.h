#pragma once
// The tool database form (dialog 272 "Tool Database", "Edit Tool" for one
// tool): a modal dialog whose logic is mcToolDatabaseDialog
// (machining/tool_database_dialog.h). This widget builds the controls
// named "idc_<id>", mirrors the logic onto them and passes every action on.
// The type pictures and list icons are drawn from the tool shapes
// themselves (a tool of each type, its side profile mirrored).
//
// uiToolChooser is the program's mcToolChooser: it runs the dialog and
// answers a copy of the chosen tool.

#include <functional>
#include <memory>
#include <vector>

#include <QDialog>

#include "machining/tool_chooser.h"
#include "machining/tool_database_dialog.h"
#include "ui/form_binding.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class mcDrawVectorButton;

// Two arrow buttons standing for an up-down control.
class uiUpDown : public QWidget {
    Q_OBJECT
public:
    explicit uiUpDown(QWidget* parent = nullptr);
signals:
    void stepped(bool up);
};

class mcToolDatabaseDialogWidget : public QDialog {
    Q_OBJECT
public:
    mcToolDatabaseDialogWidget(const mcToolChoice& choice, mcToolDatabaseDialog::Hooks hooks = {},
                         std::filesystem::path databasePath = {}, QWidget* parent = nullptr);
    ~mcToolDatabaseDialogWidget() override;

    mcToolDatabaseDialog& Logic() { return *m_logic; }
    // After OK: a copy of the chosen (or edited) tool, or null.
    std::unique_ptr<mcTool> CopySelectedTool() const { return m_logic->CopySelectedTool(); }

    void accept() override;
    // Keeps the window's size and place for the next opening.
    void done(int result) override;

    // The settings section and key of the kept size and place.
    static constexpr const char* kPlacementSection = "ToolDatabaseForm";
    const char* PlacementKey() const;

protected:
    // The size and place the user left the window at, when kept: its layout
    // differs by the tool shown, and a window that opens at another size
    // moves its OK button under the pointer.
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void Refresh();
    void FillList();
    QLineEdit* Edit(int id);

    std::unique_ptr<mcToolDatabaseDialog> m_logic;
    uiFormBinding m_binding;
    QListWidget* m_list = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_units = nullptr;
    QComboBox* m_rateUnits = nullptr;
    mcDrawVectorButton* m_formTool = nullptr;
    bool m_refreshing = false;
    bool m_placed = false;
};

class uiToolChooser : public mcToolChooser {
public:
    // The vectors of the active design's selection, for form tools.
    std::function<std::vector<std::unique_ptr<vdContour>>()> selectedContours;

    std::unique_ptr<mcTool> ChooseTool(const mcToolChoice& choice) override;
};
