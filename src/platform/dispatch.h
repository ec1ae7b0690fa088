// The one place where threads meet: hands a function to the main loop, from any thread. Tasks
// run in the order they were dispatched, never inline, even when called on the main thread.
#pragma once

#include <functional>

namespace velunor::platform {

void dispatch(std::function<void()> task);

}  // namespace velunor::platform
