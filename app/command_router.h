#pragma once
// Command routing: a command id is offered to the active view, then the
// document, then the main frame, then the application; the first target
// with a handler for the id runs it. Update handlers answer the enabled,
// checked and text state of a command along the same chain; a command no
// target handles is disabled. Posted ids run first in, first out after the
// handler that posted them has returned.
//
// Every handler has what running it does (BusyGuard::Effect, from the
// command's record); while a computation runs, the router refuses and
// disables what the busy rule refuses (platform/busy_guard.h).
//
// The router itself is plain C++: the GUI gives it a wake-up function that
// schedules RunPosted on the event loop (CommandDispatcher, app/command_dispatcher.h);
// tests call RunPosted themselves.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "generated/command_ids.h"
#include "platform/busy_guard.h"
#include "platform/command_poster.h"
#include "platform/command_record.h"

// What an update handler sets (the framework's command UI).
struct CommandState {
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> text;  // a new menu text, when set
};

// A target's handlers by id.
class CommandTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandState&)>;
    using Effect = BusyGuard::Effect;

    virtual ~CommandTarget() = default;

    // The handler runs with the effect of the command's record
    // (res/commands/*.tsv; ChangesDocument for an id without one), so a
    // command that only looks says so once, in its table row.
    void OnCommand(int id, Handler handler) { OnCommand(id, std::move(handler), CommandEffect(id)); }
    void OnCommand(CommandId id, Handler handler) { OnCommand(id.value, std::move(handler)); }
    // The same with an effect of the caller's, for ids without a record.
    void OnCommand(int id, Handler handler, Effect effect) { m_handlers[id] = Entry{std::move(handler), effect}; }
    void OnCommand(CommandId id, Handler handler, Effect effect) { OnCommand(id.value, std::move(handler), effect); }
    void OnUpdate(int id, UpdateHandler handler) { m_updates[id] = std::move(handler); }
    void OnUpdate(CommandId id, UpdateHandler handler) { OnUpdate(id.value, std::move(handler)); }
    // A range of ids (the recent-file entries) with one handler that is told
    // the id; each id runs with its record's effect.
    void OnCommandRange(CommandId first, CommandId last, std::function<void(int)> handler);
    void OnCommandRange(CommandId first, CommandId last, std::function<void(int)> handler, Effect effect);

    // True when this target handles the id: it ran the handler, or the busy
    // rule refused it (refused is then set).
    bool RunCommand(int id, bool* refused = nullptr) const;
    // True when this target has a handler for the id; its update handler, if
    // any, then set the state, and the busy rule may disable it.
    bool UpdateCommand(int id, CommandState& state) const;
    bool HandlesCommand(int id) const { return m_handlers.count(id) != 0; }

private:
    struct Entry {
        Handler handler;
        Effect effect;
    };
    std::map<int, Entry> m_handlers;
    std::map<int, UpdateHandler> m_updates;
};

class CommandRouter : public CommandPoster {
public:
    // The active view, the document, the main frame and the application;
    // any may be none. Asked afresh for every command, since views and
    // documents come and go.
    using Chain = std::array<const CommandTarget*, 4>;
    void SetChain(std::function<Chain()> chain) { m_chain = std::move(chain); }

    // Called when the first id is posted into an empty queue, so the event
    // loop can run the queue once the current handler returns.
    void SetWakeUp(std::function<void()> wakeUp) { m_wakeUp = std::move(wakeUp); }

    // Runs the command now through the chain; false when no target has it
    // or the busy rule refused it.
    bool Route(int id);
    bool Route(CommandId id) { return Route(id.value); }
    // True when a target of the chain as it stands has a handler for the id.
    bool Handles(int id) const;
    // How many targets of the chain as it stands have a handler for the id:
    // only the first runs, so more than one means a handler nobody reaches.
    int HandlerCount(int id) const;
    // The command's state for a menu or a toolbar button.
    CommandState Update(int id) const;
    CommandState Update(CommandId id) const { return Update(id.value); }

    // CommandPoster: queued, run by RunPosted.
    void PostCommand(int id) override;
    // Runs the posted ids in order, including ids their handlers post.
    void RunPosted();
    bool HasPosted() const { return !m_posted.empty(); }

private:
    Chain chain() const { return m_chain ? m_chain() : Chain{}; }

    std::function<Chain()> m_chain;
    std::deque<int> m_posted;
    std::function<void()> m_wakeUp;
    bool m_running = false;
};
