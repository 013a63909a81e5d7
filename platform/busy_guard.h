#pragma once
// The busy rule. Long computations run on the user-interface thread and pump
// its events so the progress bar moves and Cancel can be pressed; any command
// the user gives meanwhile runs inside the computation's call stack. The
// engine allows one Voronoi driver at a time and a computation holds
// pointers into the document, so while a computation runs a command that
// would start another computation or change the document is refused; what
// only looks (views, zoom, pan, the bar's own Cancel) goes on.
//
// BusyGuard is the one place that knows: the progress machinery holds it for
// the life of every status-bar bar and around every event pump
// (platform/progress.h), and the command router asks allows() before it runs
// a command. The guard holds a count, so computations may nest.
//
// User-interface thread only.

class BusyGuard {
public:
    // What running a command would do.
    enum class Effect {
        ViewOnly,           // looks at the document or the view only
        ChangesDocument,    // edits the drawing, the toolpaths or the job
        StartsComputation,  // calculates, simulates, offsets, saves toolpaths
    };

    // The process's guard.
    static BusyGuard& instance();

    bool isBusy() const { return m_holds > 0; }
    // Whether a command of that effect may run now.
    bool allows(Effect effect) const { return effect == Effect::ViewOnly || !isBusy(); }

    // Holds the guard for its own lifetime (also when unwinding).
    class Hold {
    public:
        Hold() { ++BusyGuard::instance().m_holds; }
        ~Hold() { --BusyGuard::instance().m_holds; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    BusyGuard() = default;
    int m_holds = 0;
};
