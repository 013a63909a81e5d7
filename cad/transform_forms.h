#pragma once
// The logic of the four transform forms of the drawing task panel: move
// (dialog 230), set size (229), rotate (232) and mirror (233). Each follows
// the selection as a kxSelectionMonitor, switches the select tool's handles
// on while it reacts to a selection change (the form's own re-entrancy
// counter keeps that switch from running the reaction again), and records every
// Apply as one undo step. The anchor grid names a point of the selection's
// bounding box: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right,
// 4 centre (the buttons 1090 to 1094 in that order). Lengths are in the
// application's units.

#include "cad/drawing_form_base.h"
#include "cad/selection_list.h"
#include "cad/view_seams.h"
#include "core/box2.h"
#include "core/matrix3.h"
#include "platform/resource_id.h"

class kxTransformFormBase : public kxDrawingFormBase, public kxDrawingPanelForm, public kxSelectionMonitor {
public:
    // handleMode: the select tool's handle mode set when the form opens.
    kxTransformFormBase(DocumentSource activeDocument, int handleMode);
    ~kxTransformFormBase() override;

    bool IsExclusiveForm() const override { return true; }

    // Closes the form and rebuilds the drawing groups; the tool stays.
    void OnClose();
    virtual bool UpdateControls() = 0;

    // --- kxSelectionMonitor
    void OnChanged() override;
    void OnTransformed() override;

    // The point of the box for the transform forms' anchor index; unset
    // for another index or an empty box.
    static gePoint2 AnchorPoint(const geBox2& box, int index);

protected:
    // What a selection change or a transform refreshes after UpdateControls.
    virtual void RefreshFromSelection() = 0;
    // How deep this form is in its own change handling: a change it makes
    // while refreshing is not handled again.
    int& ReentrancyCounter() { return m_changing; }
    // Not attached to a selection, or the selection holds something.
    bool HasSelection() const;
    // The selection's bounds; empty without a design.
    geBox2 SelectionBounds() const;
    // Records the transform of the selection under textId, then transforms
    // it. False (nothing changed) for a matrix without an inverse.
    bool TransformSelection(StringId textId, const geMatrix3& matrix);

    void OnClicked(int id) override;
    // The anchor index from the grid (unchanged when none is checked).
    void TakeAnchor(int& index) const;
    void ShowAnchor(int index);
    void EnableAnchorGrid(bool enabled);

private:
    int m_changing = 0;
};

class MoveForm : public kxTransformFormBase {
public:
    explicit MoveForm(DocumentSource activeDocument);
    ~MoveForm() override;

    bool OnInitDialog();
    bool UpdateControls() override;
    void ShowSelectionPosition();
    void OnApply();

    // Shared by every move form of the session (sessionState()).
    static int& AnchorIndex();
    static bool& Absolute();

    void TakeValues();
    void ShowValues();

protected:
    void RefreshFromSelection() override { ShowSelectionPosition(); }
    void OnClicked(int id) override;
};

class SizeForm : public kxTransformFormBase {
public:
    explicit SizeForm(DocumentSource activeDocument);

    bool OnInitDialog();
    bool UpdateControls() override;
    void ShowSelectionSize();
    void OnApply();
    void UpdateLinkedSize();

    static int& AnchorIndex();
    static bool& LinkXY();

    double GetSelectionWidth() const { return m_selectionWidth; }
    double GetSelectionHeight() const { return m_selectionHeight; }

    void TakeValues();
    void ShowValues();

protected:
    void RefreshFromSelection() override { ShowSelectionSize(); }
    void OnClicked(int id) override;
    void OnEditChanged(int id) override;

private:
    void OnWidthChanged();
    void OnHeightChanged();
    // Either of them (width: the width's edit): Apply follows whether the
    // size typed is usable, and a linked size follows the side edited last.
    void OnSideChanged(bool width);

    double m_selectionWidth = 0.0;
    double m_selectionHeight = 0.0;
    bool m_widthEditedLast = true;
    bool m_busy = false;
};

class RotateForm : public kxTransformFormBase {
public:
    explicit RotateForm(DocumentSource activeDocument);

    bool OnInitDialog();
    bool UpdateControls() override;
    void OnApply();
    void OnChanged() override;

    static int& AnchorIndex();
    // The point successive Applies turn about; unset until the first.
    const gePoint2& GetRotationCentre() const { return m_centre; }

    void TakeValues();

protected:
    void RefreshFromSelection() override { TakeValues(); }
    void OnClicked(int id) override;

private:
    gePoint2 m_centre;
};

// The mirror kinds of MirrorForm::Mirror.
enum kxMirrorKind : int {
    kxMirrorLeft = 0,
    kxMirrorRight = 1,
    kxMirrorTop = 2,
    kxMirrorBottom = 3,
    kxFlipHorizontal = 4,
    kxFlipVertical = 5,
};

class MirrorForm : public kxTransformFormBase {
public:
    explicit MirrorForm(DocumentSource activeDocument);

    bool OnInitDialog();
    bool UpdateControls() override;
    // Mirrors the selection (or a copy of it) about an edge or centre line
    // of its bounds; false when nothing was mirrored.
    bool Mirror(int kind);

    // True when the object is a toolpath outline (never copied).
    static bool IsToolpathOutline(const kxCadObject* object);

protected:
    void RefreshFromSelection() override {}
    void OnClicked(int id) override;
};

// Copies the selection (toolpath outlines left out) through the archive
// bytes Copy puts on the clipboard, without the clipboard, and adds the
// copies to the active layer with new GUIDs under one "Paste Vectors" state;
// the copies become the selection. False, with nothing changed, when there
// is nothing to copy or the bytes cannot be read back.
bool kxDuplicateSelection(kxDrawingDocument* document);
