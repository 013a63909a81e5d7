#pragma once
// The node properties dialog (456): the X and Y of one node, typed. Apply
// reads them and ends with OK; Cancel is the default button, so Return
// cancels. uiNodePropertiesService shows it for node editing.

#include <QDialog>

#include "cad/node_handle.h"

class QLineEdit;
class QPushButton;

class uiNodePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    enum Control : int {
        kApply = 1,
        kCancel = 2,
        kXLabel = 1055,
        kYLabel = 1056,
        kX = 1511,
        kXUnits = 1512,
        kY = 1513,
        kYUnits = 1514,
    };

    explicit uiNodePropertiesDialog(QWidget* parent = nullptr);

    // Set before showing; after OK they hold what was typed.
    double x = 0.0;
    double y = 0.0;
    // A coordinate's text changed (the first display counts too).
    bool changed = false;

    int exec() override;

private:
    void onApply();

    QLineEdit* m_x;
    QLineEdit* m_y;
    QPushButton* m_apply;
};

// The node editing's dialog: true when it ended with Apply after a change;
// x and y then hold the typed position.
class uiNodePropertiesService : public kxNodePropertiesService {
public:
    bool EditNodePosition(kxCadImageView* view, double& x, double& y) override;
};
