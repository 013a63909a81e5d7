/*
 * Stores handlers by id in each target and walks the chain of targets to run a command or answer
 * its state, stopping at the first that knows the id. The busy rule is asked at each run or
 * update, not at registration. Posted ids wait in a queue that RunPosted drains through Route.
 */
#include "app/command_router.h"

void CommandTarget::OnCommandRange(CommandId first, CommandId last, std::function<void(int)> handler)
{
    // Both ends count: 10 to 12 registers 10, 11 and 12, replacing earlier entries for those ids.
    for (int id = first.value; id <= last.value; ++id) {
        m_handlers[id] = Entry{[handler, id] { handler(id); }, CommandEffect(id)};
    }
}

void CommandTarget::OnCommandRange(CommandId first, CommandId last, std::function<void(int)> handler, Effect effect)
{
    for (int id = first.value; id <= last.value; ++id) {
        m_handlers[id] = Entry{[handler, id] { handler(id); }, effect};
    }
}

bool CommandTarget::RunCommand(int id, bool* refused) const
{
    const auto found = m_handlers.find(id);
    if (found == m_handlers.end()) {
        return false;
    }
    if (!BusyGuard::instance().allows(found->second.effect)) {
        if (refused != nullptr) {
            *refused = true;
        }
        // A refused command still counts as handled, so Route stops here rather than offering it
        // to a later target.
        return true;
    }
    // A copy: the handler may replace or remove its own entry.
    const Handler handler = found->second.handler;
    handler();
    return true;
}

bool CommandTarget::UpdateCommand(int id, CommandState& state) const
{
    const auto handler = m_handlers.find(id);
    const auto update = m_updates.find(id);
    if (update == m_updates.end() && handler == m_handlers.end()) {
        return false;
    }
    if (update != m_updates.end()) {
        update->second(state);
    }
    // Checked after the update handler, so a busy refusal overrides an enabled state it has just
    // set.
    if (handler != m_handlers.end() && !BusyGuard::instance().allows(handler->second.effect)) {
        state.enabled = false;
    }
    return true;
}

bool CommandRouter::Route(int id)
{
    for (const CommandTarget* target : chain()) {
        bool refused = false;
        if (target != nullptr && target->RunCommand(id, &refused)) {
            return !refused;
        }
    }
    return false;
}

bool CommandRouter::Handles(int id) const
{
    for (const CommandTarget* target : chain()) {
        if (target != nullptr && target->HandlesCommand(id)) {
            return true;
        }
    }
    return false;
}

int CommandRouter::HandlerCount(int id) const
{
    int count = 0;
    for (const CommandTarget* target : chain()) {
        if (target != nullptr && target->HandlesCommand(id)) {
            ++count;
        }
    }
    return count;
}

CommandState CommandRouter::Update(int id) const
{
    CommandState state;
    for (const CommandTarget* target : chain()) {
        if (target != nullptr && target->UpdateCommand(id, state)) {
            return state;
        }
    }
    state.enabled = false;
    return state;
}

void CommandRouter::PostCommand(int id)
{
    const bool wasEmpty = m_posted.empty();
    m_posted.push_back(id);
    // Three ids posted in a row into an idle, empty queue cause one wake-up; during a run, the
    // loop in RunPosted picks up new ids itself.
    if (wasEmpty && !m_running && m_wakeUp) {
        m_wakeUp();
    }
}

void CommandRouter::RunPosted()
{
    if (m_running) {
        return;
    }
    // Clears the flag even if a handler throws; left set, it would make later RunPosted calls
    // return at once.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};
    m_running = true;
    while (!m_posted.empty()) {
        const int id = m_posted.front();
        m_posted.pop_front();
        Route(id);
    }
}
