#pragma once
// Diagnostic lines meant for a developer watching the program (the debugger output on Windows).
// They go to standard error, or to a sink that tests install.

#include <functional>
#include <string_view>

namespace plat {

void OutputDebugString(std::string_view line);

// Replaces the destination of OutputDebugString (an empty function restores standard error).
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace plat
