#pragma once
// Posts a command id to run after the current handler returns (first in, first out).
class CommandPoster {
public:
    virtual ~CommandPoster() = default;
    virtual void PostCommand(int id) = 0;
};
