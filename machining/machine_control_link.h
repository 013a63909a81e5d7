#pragma once
// The link to an outside machine-control program that is already running,
// so that a machine file just written can be loaded into it at once. The
// program is reached by its registered name "Mach4.Document" through the
// system's automation, with two calls: prepare (dispatch id 2) and load a
// file (dispatch id 1, one text argument).
//
// Linux has no such automation: without an installed mcAutomationHost the
// program is never found, the link says so with its first message and stays
// detached, and the saver still writes the file.

#include <memory>
#include <string>
#include <vector>

// A running program's automation interface, held while the link lives.
class mcAutomationObject {
public:
    virtual ~mcAutomationObject() = default;
    // Invokes a method by dispatch id with text arguments and no result.
    virtual void Invoke(int dispatchId, const std::vector<std::string>& arguments) = 0;
};

// The system's automation: finds a registered program and its running
// instance. Installed as a service where it exists.
class mcAutomationHost {
public:
    virtual ~mcAutomationHost() = default;
    // Whether the program name is registered (an installed program).
    virtual bool IsRegistered(const std::string& programId) = 0;
    // The running instance's interface, or null when none is running.
    virtual std::unique_ptr<mcAutomationObject> GetActiveObject(const std::string& programId) = 0;
};

inline constexpr const char* mcMachineControllerProgramId = "Mach4.Document";
inline constexpr int mcDispatchLoadFile = 1;
inline constexpr int mcDispatchPrepareLoad = 2;

class mcMachineControlLink {
public:
    // Attaches at once. Not registered: "failed to find data on installed
    // version of Mach"; registered but not running: "Failed to attach to
    // Mach" (plain message boxes); the link then stays detached.
    mcMachineControlLink();
    virtual ~mcMachineControlLink();

    bool IsAttached() const { return m_attached; }
    // Dispatch id 2 without arguments when attached; else nothing.
    void PrepareLoad();
    // Dispatch id 1 with the path when attached. Always false; callers
    // ignore it.
    bool LoadFile(const std::string& path);

private:
    std::unique_ptr<mcAutomationObject> m_dispatch;
    bool m_attached = false;
};
