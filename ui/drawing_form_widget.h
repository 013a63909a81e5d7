#pragma once
// The widget side shared by the drawing and transform forms: their logic
// (kxDrawingFormBase, cad/drawing_form_base.h) keeps every control's state
// and the pictures' states; these helpers pass the user's typing and clicks
// to it and mirror its states back onto the controls named "idc_<id>" and
// onto the form's pictures.

#include <initializer_list>

#include <QString>

#include "ui/task_panel_dlg.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QWidget;
class kxDrawingFormBase;
class utTaskPanelDlg;

// Every edit and button of the form named "idc_<id>" reports to the logic
// (typing as EditTyped, clicks as Clicked), and the form is mirrored after.
void uiConnectFormControls(utTaskPanelDlg* form, kxDrawingFormBase* logic);
// Control states onto the controls, picture states onto the pictures.
void uiMirrorFormControls(utTaskPanelDlg* form, const kxDrawingFormBase& logic);

// A label in the form's font made bold (the forms' headings).
QLabel* uiBoldLabel(QWidget* parent, const QString& text, int id = -1);
// Picture statics: uiPictureLabel (ui/task_panel_dlg.h).
// Radio buttons of one group, in tab order, kept exclusive among themselves only.
QButtonGroup* uiRadioGroup(QWidget* parent, std::initializer_list<int> ids);
// The anchor grid: five radio buttons at the corners and the centre of a
// small framed square, placed by position (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right, 4 centre); ids in the group's tab order and
// positions give where each goes.
QWidget* uiAnchorGrid(QWidget* parent, std::initializer_list<int> idsInTabOrder,
                      std::initializer_list<int> positions);
