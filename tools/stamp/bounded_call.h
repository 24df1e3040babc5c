// A call into the platform that may never return (a splitter waiting on a damaged index inside the graph's
// connection, a state change that hangs), run so that the tool can give up on it with a clear line instead of
// waiting forever.
#pragma once

#include <chrono>
#include <functional>

// Runs `call` on a thread of its own and waits up to `limit` for it to return. True when it returned; false when
// the limit passed first: the call is then still running, with whatever it refers to, so the caller must keep all
// of that alive and end the process instead of unwinding.
bool RunWithin(std::chrono::milliseconds limit, std::function<void()> call);
