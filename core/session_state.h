#pragma once
// The state of one working session that outlives a call: what the forms
// remember from one opening to the next, the counters behind the default
// toolpath names, the display switches and the snap grid's settings. Plain
// values only, so every library can hold its part here without seeing the
// others. The composition root makes one and installs it in its slot; a
// test that wants a session of its own installs a fresh one
// (ScopedSessionState), which also puts the previous one back. What is not
// here and still lives in a static is listed, with its reason, in
// docs/architecture.md. What belongs to one form (a transform form's
// re-entrancy counter) lives in that form, not here.

#include <cstdint>

#include "platform/guid.h"
#include "platform/services.h"

// The 3D view's move switches ("Draw rapid moves", "Draw plunge moves",
// "Draw retract moves", and feeds): all on at start; the view's commands
// toggle them and toolpath drawing reads the first three.
struct z3kMoveDrawSwitches {
    bool drawRapidMoves = true;
    bool drawPlungeMoves = true;
    bool drawRetractMoves = true;
    bool drawFeedMoves = true;
};

// The simulation toggles (menu items, not stored): redraw around the tool at
// every retract, and report the time of each run.
struct mcSimulationOptions {
    bool updateEveryRetract = true;
    bool displayTime = false;
};

struct SessionState {
    // The transform forms: the anchor chosen last and the form's own switch.
    struct TransformForms {
        int moveAnchor = 4;
        bool moveAbsolute = true;
        int sizeAnchor = 4;
        bool sizeLinkXY = true;
        int rotateAnchor = 4;
    };
    // What the other forms remember for the next one: the circle form's
    // radius or diameter, the guide dialog's count (1..999) and offset of
    // relative guides, the text form's block that the next Apply replaces
    // (nil: a new block) and its font list indices (-1: none), the saver's
    // "Output all visible toolpaths to one file".
    struct Forms {
        int circleUseDiameter = 0;
        int guideRelativeCount = 1;
        double guideRelativeOffset = 1.0;
        GUID editedTextId{};
        int lastTrueTypeFontIndex = -1;
        int lastSingleLineFontIndex = -1;
        bool saveAllVisible = false;
    };
    // The next number of each toolpath form's default name.
    struct NameCounters {
        int profile = 1;
        int pocket = 1;
        int drill = 1;
        int drovia = 1;
    };
    // What the 2D view draws on a contour: its holding tabs, and the start
    // point of a selected one; whether toolpath previews draw solid (the
    // drawing's previews, and the toolpath list's switch); whether the task
    // panels show the start page's look.
    struct Display {
        bool showToolpathTabs = false;
        bool showStartPoints = false;
        bool solidToolpathPreviews = false;
        bool toolpathListSolidPreviews = false;
        bool startPageShown = true;
    };
    // What the design read last carried through for older programs (the
    // "Simulation" record's value), written back on the next save of any
    // design: the program keeps it, not a design, so a new design saved
    // after another was read writes it too.
    struct DesignFile {
        int32_t simulationKeptValue = 0;
    };
    // The snap grid's settings: shown, snapping, spacing in the present
    // units (0: not yet set). Every design's grid shares them, and reading
    // a design's grid changes them for the whole session, so they are the
    // session's rather than one design's.
    struct SnapGrid {
        bool visible = false;
        bool snap = false;
        double spacing = 0.0;
    };

    TransformForms transforms;
    Forms forms;
    NameCounters names;
    Display display;
    SnapGrid snapGrid;
    DesignFile designFile;
    z3kMoveDrawSwitches moves;
    mcSimulationOptions simulation;
};

// The installed session. A program that asks with none installed is wrongly
// put together: it is told so on standard error and ends.
SessionState& sessionState();

// A fresh session for as long as this lives.
class ScopedSessionState {
public:
    ScopedSessionState() = default;
    ScopedSessionState(const ScopedSessionState&) = delete;
    ScopedSessionState& operator=(const ScopedSessionState&) = delete;

    SessionState& state() { return m_state; }

private:
    SessionState m_state;
    ScopedService<SessionState> m_slot{&m_state};
};
