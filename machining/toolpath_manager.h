#pragma once
// The job's toolpaths: one ordered, owning list with a current index (the
// composition root owns the job's; a test scopes a fresh one with
// ScopedToolpathManager), and the observers (mcToolpathMonitor) told of every change. It is
// also where a toolpath goes back to the form that made it, for editing or
// for recalculation; the forms and the document live higher up and are
// reached through the two services declared here.
//
// User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "machining/toolpath_list.h"
#include "machining/toolpath_pos_data.h"
#include "platform/guid.h"
#include "platform/resource_id.h"

class Archive;
class mcToolpath;
class mcToolpathManager;
class rlfRelief;
class utProgressBar;
class veEntityGroup;
class z3kDrawableList;
class z3kDrawableView;

// An observer of the manager. The constructor attaches to the given manager
// (none: unattached), the destructor detaches. The notifications do nothing
// unless overridden.
class mcToolpathMonitor {
public:
    explicit mcToolpathMonitor(mcToolpathManager* manager = nullptr);
    virtual ~mcToolpathMonitor();
    mcToolpathMonitor(const mcToolpathMonitor&) = delete;
    mcToolpathMonitor& operator=(const mcToolpathMonitor&) = delete;

    // Remembers the manager and registers with it (leaving any other manager
    // first); true.
    virtual bool Attach(mcToolpathManager* manager);
    // When attached, forgets the manager and unregisters; true.
    virtual bool Detach();
    virtual void ToolpathAdded(mcToolpath* toolpath) { (void)toolpath; }
    // Sent after the toolpath left the list, before it is deleted.
    virtual void ToolpathRemoved(mcToolpath* toolpath) { (void)toolpath; }
    virtual void ToolpathChanged(mcToolpath* toolpath) { (void)toolpath; }
    // The toolpath now current, or null for an empty list.
    virtual void CurrentToolpathChanged(mcToolpath* toolpath) { (void)toolpath; }
    virtual void ToolpathListChanged() {}

    mcToolpathManager* GetManager() const { return m_manager; }

private:
    mcToolpathManager* m_manager = nullptr;
};

// What the manager asks of the open design and the main window. The
// application installs the real one (Services<mcToolpathManagerHost>);
// without one these requests are dropped.
class mcToolpathManagerHost {
public:
    virtual ~mcToolpathManagerHost() = default;
    // Marks the active design modified.
    virtual void SetActiveDocModified() = 0;
    // Selects exactly the drawing objects the group names and redraws, makes
    // the select tool current and closes the drawing panel's form; false
    // without a design.
    virtual bool SelectPreviewVectors(const veEntityGroup& group) = 0;
    // Repaints the main window.
    virtual void RepaintMainWindow() = 0;
    // True when the design's shown toolpath-preview layer holds a preview of
    // the toolpath.
    virtual bool HasToolpathPreview(const GUID& toolpathId) = 0;
    // Redraws the design's first view.
    virtual void RedrawFirstView() = 0;
    // True while both Shift and Ctrl are held.
    virtual bool IsShiftAndCtrlHeld() = 0;
    // When the group names exactly one drawing object and it is a toolpath
    // outline: copies it into the active layer (shown if hidden), records
    // one undo state ("Copy Toolpath Preview"), makes the copy the only
    // selected object, redraws and answers the copy's GUID. Nil otherwise.
    virtual GUID CopyToolpathOutline(const veEntityGroup& previewGroup) = 0;
    // Adds a toolpath GUID to the outline with the given GUID.
    virtual void AddToolpathIdToOutline(const GUID& outlineId, const GUID& toolpathId) = 0;
};

// The toolpath forms, by class name ("uiProfileMachineForm",
// "uiPocketMachineForm", "uiDrillForm", "uiImportedToolpathForm",
// "uiDroviaForm"). The task-panel layer installs the real registry
// (Services<mcToolpathFormRegistry>); without one nothing is opened and
// recalculation fails.
class mcToolpathFormRegistry {
public:
    virtual ~mcToolpathFormRegistry() = default;
    // Creates the form, closes the toolpath panel's current form and shows
    // the panel, loads the toolpath into the form and shows it in the panel
    // with its dialog id, caption string id and icon. False when the class
    // is unknown.
    virtual bool OpenForm(const std::string& formClass, DialogId dialogId, StringId captionStringId,
                          mcToolpath& toolpath) = 0;
    // The form's parameter reader and calculation without a form: messages
    // off, the given position data, the tool read from the toolpath's
    // record, the progress and replace set, so the new toolpath replaces
    // this one (same GUID) through AddOrReplaceToolpath. The toolpath may be
    // deleted when this returns. False when reading or calculating fails.
    virtual bool RecalculateToolpath(const std::string& formClass, mcToolpath& toolpath,
                                     const mcToolpathPosData& posData, utProgressBar* progress) = 0;
    // The position form's defaults for the job, in the application's units.
    virtual mcToolpathPosData DefaultPositionData() = 0;
    // Closes the form shown in the toolpath task panel.
    virtual void CloseToolpathPanelForm() = 0;
};

class mcToolpathManager : public mcToolpathList {
public:
    // Empty, current index 0, showing its toolpaths in the process's 3D
    // drawables list.
    mcToolpathManager();
    // Detaches every monitor, then deletes the toolpaths still listed; leaves
    // the toolpath-list slot when it is the installed list.
    ~mcToolpathManager() override;
    mcToolpathManager(const mcToolpathManager&) = delete;
    mcToolpathManager& operator=(const mcToolpathManager&) = delete;

    // The job's manager: the one installed in Services<mcToolpathManager>,
    // which the composition root fills with its own (and also installs as the
    // job's toolpath list, Services<mcToolpathList>). A program that asks
    // with none installed is wrongly put together: it is told so on standard
    // error and ends.
    static mcToolpathManager& Global();

    // --- The job's toolpath list -------------------------------------------------------
    size_t GetToolpathCount() const override { return m_toolpaths.size(); }
    mcToolpath* GetToolpathAt(size_t index) const override { return GetToolpath(int(index)); }

    // The 3D drawables list toolpaths are added to (tests give their own).
    void SetDrawableList(z3kDrawableList* list) { m_drawables = list; }

    // --- Look-up ---------------------------------------------------------------------
    int GetCount() const { return int(m_toolpaths.size()); }
    // 0 .. count - 1, and 0 in an empty list.
    int GetCurrentIndex() const { return m_current; }
    // Null for an empty list.
    mcToolpath* GetCurrentToolpath() const override { return GetToolpath(m_current); }
    // Null out of range.
    mcToolpath* GetToolpath(int index) const;
    mcToolpath* FindToolpath(const GUID& id) const;
    // -1 when absent.
    int IndexOf(const GUID& id) const;
    // Toolpaths whose group GUID is the given non-nil GUID, in list order.
    int CountGroupMembers(const GUID& groupId) const;
    mcToolpath* GetGroupMember(const GUID& groupId, int n) const;
    // Names compared without regard to case.
    bool NameExists(const std::string& name) const;
    int CountVisibleToolpaths() const;

    // --- Changes ---------------------------------------------------------------------
    // False for null or a GUID already listed (the caller keeps it then).
    // Otherwise the manager owns it: appended, current, in the 3D drawables;
    // ToolpathAdded, ToolpathListChanged; the design is modified.
    bool AddToolpath(mcToolpath* toolpath);
    bool AddToolpath(std::unique_ptr<mcToolpath> toolpath);
    // Adds, or replaces the toolpath with the same GUID in place (deleting
    // the old one without ToolpathRemoved and sending ToolpathChanged). With
    // replaceGroup the other members of the toolpath's group are deleted.
    // False for null or when adding failed; the manager owns the toolpath
    // whenever the answer is true.
    bool AddOrReplaceToolpath(mcToolpath* toolpath, bool replaceGroup);
    // Deletes every toolpath of the group but the kept one.
    void DeleteGroupOthers(const GUID& groupId, const mcToolpath* kept);
    void DeleteToolpathAt(int index);
    void DeleteToolpath(const GUID& id);
    // Deletes from the last to the first, then closes the toolpath panel's
    // form; the design is not marked modified.
    void DeleteAllToolpaths();
    void RenameToolpath(const GUID& id, const std::string& name);
    // A listed toolpath was changed in place (a form's Apply): monitors are
    // told and the design is modified. Nothing for a GUID not listed.
    void ToolpathEdited(const GUID& id);
    void SetCurrentToolpath(int index, bool selectVectors);
    void SetToolpathVisible(int index, bool visible, bool redraw);
    void SetAllToolpathsVisible(bool visible, bool redraw);
    void SetAllVisible(bool visible, bool redraw) { SetAllToolpathsVisible(visible, redraw); }
    // Hides every visible toolpath (a simulation starts); dispatches waiting
    // events, so callers must expect re-entry.
    void HideAllToolpaths();
    bool MoveCurrentUp();
    bool MoveCurrentDown();
    // Tells every monitor that the list changed.
    void NotifyListChanged();

    void AddMonitor(mcToolpathMonitor* monitor);
    // Removes the first entry for the monitor.
    void RemoveMonitor(mcToolpathMonitor* monitor);
    const std::vector<mcToolpathMonitor*>& Monitors() const { return m_monitors; }

    // --- Copying ---------------------------------------------------------------------
    // A deep copy through an in-memory archive (same GUID); null on failure.
    static std::unique_ptr<mcToolpath> CloneToolpath(const mcToolpath& toolpath);
    // Copies the toolpath (or its whole group, under a new group GUID) right
    // after it or at the end, with new GUIDs and, with rename, unique names;
    // the first copy becomes current and is returned. Null when the GUID is
    // not listed or a clone failed (copies made before stay listed).
    mcToolpath* CopyToolpath(const GUID& id, bool atEnd, bool rename);
    mcToolpath* CopyToolpathAt(int index);
    // "base [n]" with the first n free after the name's own trailing number;
    // the name stays when 100 candidates are all taken.
    void UniqueName(mcToolpath& toolpath) const;

    // --- Simulation ------------------------------------------------------------------
    // A toolpath with the double "_SimulationMinZ" is simulated as a copy
    // clamped to that Z, so its own moves stay.
    bool SimulateToolpath(int index, rlfRelief* simulation, z3kDrawableView* window);
    bool SimulateAllToolpaths(rlfRelief* simulation, z3kDrawableView* window);

    // --- Editing and recalculation ---------------------------------------------------
    // Opens the form named by the toolpath's "EditingDialog"; 1 when a form
    // was asked for, else 0.
    int EditToolpath(int index);
    // Rebuilds the toolpath through its form's reader and calculation; the
    // toolpath is replaced (and deleted) on success.
    bool Recalculate(mcToolpath* toolpath, utProgressBar* progress);
    bool RecalculateToolpath(mcToolpath* toolpath, utProgressBar* progress)
    {
        return Recalculate(toolpath, progress);
    }
    // Every toolpath without a group and the first member met of each group;
    // the names go, one a line, into the succeeded or the failed text.
    bool RecalculateAllToolpaths(std::string& succeeded, std::string& failed);
    // Warns that all toolpaths must be recalculated (materialChanged), or
    // lists the toolpaths that cut below the material's bottom.
    void CheckMaterialDepths(bool materialChanged);

    // --- Archive ---------------------------------------------------------------------
    // Version 1: int32 version, int32 count, the toolpaths as objects, int32
    // current index. Reading appends through AddToolpath (a toolpath whose
    // GUID is listed already is deleted), then clamps the stored index into
    // the list. Another version throws "mcToolpathManager::Serialize - wrong
    // version".
    virtual void Serialize(Archive& archive);

private:
    void clampCurrent();
    void markModified();
    void addToDrawables(mcToolpath* toolpath);
    template <typename Fn>
    void notify(Fn fn);
    std::unique_ptr<mcToolpath> takeAt(int index);
    bool dispatchEdit(mcToolpath& toolpath, const std::string& formName);

    std::vector<std::unique_ptr<mcToolpath>> m_toolpaths;
    int m_current = 0;
    std::vector<mcToolpathMonitor*> m_monitors;
    z3kDrawableList* m_drawables;
};

// A fresh, empty manager installed as the job's manager and toolpath list for
// this object's lifetime (a test's own job); the previous ones come back
// when it goes, and its toolpaths go with it.
class ScopedToolpathManager {
public:
    ScopedToolpathManager() = default;
    ScopedToolpathManager(const ScopedToolpathManager&) = delete;
    ScopedToolpathManager& operator=(const ScopedToolpathManager&) = delete;

    mcToolpathManager& manager() { return m_manager; }

private:
    mcToolpathManager m_manager;
    ScopedService<mcToolpathManager> m_slot{&m_manager};
    ScopedService<mcToolpathList> m_list{&m_manager};
};
