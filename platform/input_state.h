#pragma once
// The keyboard modifiers and mouse buttons held at this moment, as start-up
// (Shift and Ctrl suppress the splash), the tools and the forms ask for
// them. The GUI installs the real reader; tests install
// tests/support/fake_input_state.h. Without a service nothing is held.

#include "platform/services.h"

enum class InputKey { Shift, Control, Alt, LeftButton, RightButton, MiddleButton };

class InputStateService {
public:
    virtual ~InputStateService() = default;
    virtual bool IsDown(InputKey key) const = 0;
};

inline bool utIsInputDown(InputKey key)
{
    const InputStateService* service = Services<InputStateService>::get();
    return service != nullptr && service->IsDown(key);
}
