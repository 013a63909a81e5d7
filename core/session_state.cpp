/*
 * Hands out the installed session, or ends the program without one.
 */
#include "core/session_state.h"

SessionState& sessionState()
{
    return Services<SessionState>::required(
        "no session is installed: make a CompositionRoot (or a ScopedSessionState)");
}
