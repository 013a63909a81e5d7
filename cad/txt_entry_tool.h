#pragma once
// kxTxtEntryTool: the select tool that is current while the text form is
// shown. A click on empty drawing with nothing selected becomes the form's
// anchor point (the draw-text role only); with a selection the form's
// layout box is outlined in light grey. It draws no rubber band and offers
// no rotation. Switching to another tool closes the form.

#include "cad/select_tool.h"
#include "core/box2.h"

// What the tool asks of the text form (uiTextAutoLayoutForm).
class kxTextFormSeam {
public:
    virtual ~kxTextFormSeam() = default;
    // The form lays text out in a box ("Auto Layout Text"), else it sets
    // text at an anchor ("Create Text").
    virtual bool IsAutoLayoutRole() const = 0;
    // A point for the anchor; ignored in the auto-layout role and for an
    // unset coordinate.
    virtual void SetAnchorPoint(double x, double y) = 0;
    // The box text is fitted into (world units); may be empty.
    virtual geBox2 GetLayoutBox() const = 0;
};

// The drawing panel's form when it is the text form, else null.
kxTextFormSeam* GetTextForm();

// The text cursor's resource id.
inline constexpr int kxCursorTextEntry = 346;

class kxTxtEntryTool : public kxSelectTool {
public:
    // Light grey: red, green and blue 200.
    static constexpr int32_t kLayoutBoxColour = 200 | (200 << 8) | (200 << 16);

    explicit kxTxtEntryTool(kxDrawingDocument* document);

    // The plain tool's: nothing to set up.
    bool Activate(kxCadImageView* view) override;
    // Repaints a shown selection and closes the text form, rebuilding the
    // panel's command groups.
    void Deactivate(kxCadImageView* view) override;
    void OnDraw(kxCadImageView* view, bool beforeObjects) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnLButtonDblClk(const kxMouseEvent& event) override;
    void SetCursorForHit(kxCadImageView* view, int kind) override;
    // Never rotation: once allowed, the rotate kind leaves the cached mask.
    bool TransformAllowed(int kinds) override;
};
