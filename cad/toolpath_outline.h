#pragma once
// kxCadToolpathOutline: the drawing object of toolpaths brought in from a
// sibling product's file. It is a group whose members are the outline
// vectors of the imported work; it may carry a picture of that work (the
// relief or the photograph) placed over them in a frame rectangle, and it
// names its toolpaths by GUID so that moving it moves them.
//
// It cannot be ungrouped, rotated, scaled from a corner or stretched, and
// copy and paste never copy it (Clone gives null); the toolpath manager's
// copy of an imported toolpath copies it with Copy.

#include <memory>
#include <vector>

#include "cad/cad_object_group.h"

class kxCadContour;
class kxRasterImage;

class kxCadToolpathOutline : public kxCadObjectGroup {
    BRANTOL_DECLARE_PERSISTENT(kxCadToolpathOutline)

public:
    // How the picture is tinted for the selection.
    enum HighlightState : int32_t {
        kPlain = 0,        // grey, as loaded
        kSelected = 1,     // blue
        kHandleMode = 2,   // magenta: selected while the select tool shows its handles
    };
    static constexpr int32_t kArchiveVersion = 2;

    kxCadToolpathOutline();
    ~kxCadToolpathOutline() override;

    // The picture, placed with its lower-left corner at origin and width x
    // height in world units; the frame rectangle is made around it. False,
    // and nothing stored (the caller keeps the image), for a null image, an
    // unset origin or a size not above 0. No colour is changed here.
    bool SetImage(std::unique_ptr<kxRasterImage>& image, const gePoint2& origin, double width, double height,
                  bool showImage);
    void AddToolpathId(const GUID& toolpathId) { m_toolpathIds.push_back(toolpathId); }
    const std::vector<GUID>& GetToolpathIds() const { return m_toolpathIds; }

    // A new outline with the attributes, a clone of every member, a
    // duplicate of the picture, the frame, the show flag and the highlight
    // state, but no toolpaths. Null when the picture or a member cannot be
    // copied.
    std::unique_ptr<kxCadToolpathOutline> Copy() const;

    // Tints the picture for the selection state before it is drawn: blue
    // when selected, magenta when selected in the select tool's handle mode,
    // its own grey otherwise. False when a selected outline's view shows no
    // document.
    bool Highlight(kxCadView* view);

    const kxRasterImage* GetImage() const { return m_image.get(); }
    const kxCadContour* GetFrame() const { return m_frame.get(); }
    bool GetShowImage() const { return m_showImage; }
    void SetShowImage(bool show) { m_showImage = show; }
    int32_t GetHighlightState() const { return m_highlightState; }

    // The group's record, then int32 version 2, the toolpath GUIDs (int32
    // count, 16 bytes each), the show flag, the frame as an object
    // reference, a picture flag and the picture as a BMP file (int32 format
    // 1, int32 byte count, the bytes), and the highlight state (from 2).
    // Reads versions 1 and 2.
    void Serialize(Archive& archive) override;

    // Only moves (and the further kind 4): no rotation, corner scale or stretch.
    bool CanTransform(int kinds) const override;
    // The members, the frame, every named toolpath still in the toolpath
    // manager, and the picture: a quarter-turn rotation turns it, a mirror
    // mirrors it.
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour) override;
    // The picture (when there is one) in its frame; with the show flag the
    // members are not drawn then.
    void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent) override;
    // The members first, then the picture's non-transparent pixels.
    bool HitTest(kxHitTestRequest& request) override;
    void ComputeBounds() override;
    // Never: the outline keeps its members.
    bool Ungroup(kxCadLayer* layer, bool recursive, kxCadObjectList* receiving) override;
    // Null: copy and paste do not copy outlines.
    kxCadObject* Clone() const override;

private:
    bool hitsPicture(kxHitTestRequest& request);
    void transformPicture(const geMatrix3& matrix);

    std::vector<GUID> m_toolpathIds;
    std::unique_ptr<kxRasterImage> m_image;
    std::unique_ptr<kxCadContour> m_frame;
    bool m_showImage = true;
    int32_t m_highlightState = kPlain;
};
