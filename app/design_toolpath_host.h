#pragma once
// The open design as the toolpath manager asks for it: the modified flag,
// the vectors a toolpath was made from, its preview on the drawing and the
// outline of imported toolpaths. Each request goes to the application's
// active design; without one it does nothing (and answers false or nil).

#include "machining/toolpath_manager.h"

class BrantolApp;
class BrantolCadDoc;

class BrantolDesignToolpathHost : public mcToolpathManagerHost {
public:
    explicit BrantolDesignToolpathHost(BrantolApp& app) : m_app(app) {}

    void SetActiveDocModified() override;
    bool SelectPreviewVectors(const veEntityGroup& group) override;
    void RepaintMainWindow() override;
    bool HasToolpathPreview(const GUID& toolpathId) override;
    void RedrawFirstView() override;
    bool IsShiftAndCtrlHeld() override;
    GUID CopyToolpathOutline(const veEntityGroup& previewGroup) override;
    void AddToolpathIdToOutline(const GUID& outlineId, const GUID& toolpathId) override;

private:
    BrantolCadDoc* design() const;
    BrantolApp& m_app;
};
