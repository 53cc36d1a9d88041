#pragma once

#include <functional>

// A console program that was started through a seam (a script's client, the logon check).
// Destroying the handle ends the program at once, and nothing more is heard of it.
class IClientProcess
{
public:
    virtual ~IClientProcess() = default;

    // Ends the program and everything it started, as a stop that cannot wait for it does. The
    // run's own end is still reported first, as ended from outside; `ended`, when given, follows
    // once the program is gone. Ending a program that has already ended only calls `ended`.
    virtual void End(std::function<void()> ended = {}) = 0;
};

// Adds `then` to what runs once the program is gone: every caller of End that gave a callback
// hears of the end, in the order they asked.
inline void ChainEnded(std::function<void()>& pending, std::function<void()> then)
{
    if (!then)
        return;
    pending = [first = std::move(pending), then = std::move(then)] {
        if (first)
            first();
        then();
    };
}
