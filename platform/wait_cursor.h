#pragma once
// The wait cursor shown while a long computation runs without a progress
// bar. The GUI installs one that sets the application's busy cursor;
// without a service (headless runs) showing it does nothing. Nested waits
// are counted by the service: the cursor returns when the last one ends.

#include "platform/services.h"

class WaitCursorService {
public:
    virtual ~WaitCursorService() = default;
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

// Shows the wait cursor for its lifetime.
class utScopedWaitCursor {
public:
    utScopedWaitCursor() : m_service(Services<WaitCursorService>::get())
    {
        if (m_service != nullptr) {
            m_service->BeginWait();
        }
    }
    ~utScopedWaitCursor()
    {
        if (m_service != nullptr) {
            m_service->EndWait();
        }
    }
    utScopedWaitCursor(const utScopedWaitCursor&) = delete;
    utScopedWaitCursor& operator=(const utScopedWaitCursor&) = delete;

private:
    WaitCursorService* m_service;
};
