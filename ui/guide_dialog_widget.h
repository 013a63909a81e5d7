#pragma once
// The guide properties dialog (476) as a modal dialog: the widget over
// uiGuidePropertiesDialog (cad/guide_dialog.h), which it mirrors.

#include <QDialog>

#include "cad/guide_dialog.h"

class uiGuidePropertiesDialogWidget : public QDialog {
    Q_OBJECT
public:
    uiGuidePropertiesDialogWidget(kxGuideLine* guide, kxCadImageView* view, kxDrawingDocument* document,
                            QWidget* parent = nullptr);
    uiGuidePropertiesDialog& Logic() { return m_logic; }
    void Apply();

private:
    uiGuidePropertiesDialog m_logic;
    bool m_applying = false;
};
