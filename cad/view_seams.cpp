/*
 * Looks up the service behind each request at the moment of the call and forwards to it; no
 * pointer is kept here between calls. An empty slot is answered on the spot with a null pointer,
 * false, menu choice 0 or a command that is dropped. Snapping hands out a reference and so cannot
 * answer null, which is why it has a substitute object.
 */
#include "cad/view_seams.h"

#include "platform/command_poster.h"
#include "platform/services.h"

namespace {

// A program without a snap manager: the point stays where it is, no tip.
class NoSnapService : public kxSnapService {
public:
    int Snap(kxCadImageView*, const gePoint2& raw, gePoint2& snapped, double, int& cursor,
             const gePoint2&) override
    {
        // Both outputs are written although nothing snaps, so a caller can use them without
        // testing the returned kind first.
        snapped = raw;
        cursor = kxCursorNoSnap;
        return kxSnapNone;
    }
    bool SnapLengths() const override { return false; }
    bool DisplayCursorText() const override { return false; }
    double RoundToNiceStep(double value, double) const override { return value; }
};

}  // namespace

kxCadApplication* kxApplication() { return Services<kxCadApplication>::get(); }
kxCadFrame* kxFrame() { return Services<kxCadFrame>::get(); }

kxSnapService& kxSnapping()
{
    // Static because a reference to it leaves the function; it holds no state, so callers can
    // share it.
    static NoSnapService noSnap;
    kxSnapService* installed = Services<kxSnapService>::get();
    return installed != nullptr ? *installed : noSnap;
}

bool kxIsShiftDown()
{
    const kxInputState* state = Services<kxInputState>::get();
    return state != nullptr && state->IsShiftDown();
}

bool kxIsControlDown()
{
    const kxInputState* state = Services<kxInputState>::get();
    return state != nullptr && state->IsControlDown();
}

bool kxIsAltDown()
{
    const kxInputState* state = Services<kxInputState>::get();
    return state != nullptr && state->IsAltDown();
}

bool kxIsLeftButtonDown()
{
    const kxInputState* state = Services<kxInputState>::get();
    return state != nullptr && state->IsLeftButtonDown();
}

kxDrawingPanelForm* GetDrawingPanelForm()
{
    kxCadFrame* frame = kxFrame();
    return frame != nullptr ? frame->GetDrawingPanelForm() : nullptr;
}

void kxPostCommand(int id)
{
    if (CommandPoster* poster = Services<CommandPoster>::get()) {
        poster->PostCommand(id);
    }
}

int kxTrackPopupMenu(kxCadImageView* view, int clientX, int clientY, const std::string& title,
                     const std::vector<kxMenuItem>& items)
{
    kxPopupMenuService* menus = Services<kxPopupMenuService>::get();
    // A command with id 0 could not be told from no choice.
    return menus != nullptr ? menus->TrackPopupMenu(view, clientX, clientY, title, items) : 0;
}
