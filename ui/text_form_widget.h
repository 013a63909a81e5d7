#pragma once
// The text form's widget (dialogs 344 "Create Text" and 279 "Auto Layout
// Text"): builds the controls of its dialog, names them "idc_<id>", passes
// what the user does to uiTextAutoLayoutForm and mirrors its states. It is
// the drawing panel's form the text tool finds (kxTextFormSeam).

#include <memory>

#include "cad/txt_entry_tool.h"
#include "cad/view_seams.h"
#include "ui/task_panel_dlg.h"
#include "ui/text_form.h"

class QComboBox;
class QPlainTextEdit;
class uiFontPreviewCombo;

class uiTextAutoLayoutFormWidget : public utTaskPanelDlg, public kxDrawingPanelForm, public kxTextFormSeam {
    Q_OBJECT
public:
    // The font list's preview height in pixels.
    static constexpr int kPreviewHeight = 25;

    explicit uiTextAutoLayoutFormWidget(std::unique_ptr<uiTextAutoLayoutForm> logic, QWidget* parent = nullptr);
    ~uiTextAutoLayoutFormWidget() override;

    bool OnInitDialog() override;
    bool UpdateControls() override;

    // --- kxDrawingPanelForm, kxTextFormSeam
    bool IsExclusiveForm() const override { return IsExclusive(); }
    bool IsAutoLayoutRole() const override { return m_logic->IsAutoLayoutRole(); }
    void SetAnchorPoint(double x, double y) override;
    geBox2 GetLayoutBox() const override { return m_logic->Settings().textBox; }

    uiTextAutoLayoutForm& Logic() { return *m_logic; }
    uiFontPreviewCombo* FontList() const { return m_fonts; }

    // Mirrors the logic's states onto the controls.
    void Apply();

protected:
    bool BuildTemplate(int templateId) override;

private:
    void onLargerEdit();

    std::unique_ptr<uiTextAutoLayoutForm> m_logic;
    QPlainTextEdit* m_text = nullptr;
    uiFontPreviewCombo* m_fonts = nullptr;
    QComboBox* m_singleLine = nullptr;
    QComboBox* m_vertical = nullptr;
    QComboBox* m_horizontal = nullptr;
    bool m_applying = false;
};
