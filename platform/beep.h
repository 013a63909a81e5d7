#pragma once
// The system beep of a command that needs an open design and finds none.
// The GUI plays its beep (Linux offers no call for a tone of a chosen
// pitch and length); tests count the beeps. Without a service: silence.

#include "platform/services.h"

class BeepService {
public:
    virtual ~BeepService() = default;
    // frequency in hertz and duration in milliseconds, as the callers ask.
    virtual void Beep(int frequency, int duration) = 0;
};

inline void utBeep(int frequency = 3000, int duration = 250)
{
    if (BeepService* service = Services<BeepService>::get()) {
        service->Beep(frequency, duration);
    }
}
