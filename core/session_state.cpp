#include "core/session_state.h"

SessionState& sessionState()
{
    if (SessionState* installed = Services<SessionState>::get())
        return *installed;
    // A process without a root (a library's own tests) still has one session.
    static SessionState fallback;
    return fallback;
}
