#pragma once
// Diagnostic lines meant for a developer watching the program (the debugger output on Windows, which
// nobody sees without a debugger). Here they go to standard error only once a program switches them
// on (the application does when its log settings ask), or to a sink that tests install; otherwise
// they are dropped.

#include <functional>
#include <string_view>

namespace plat {

void OutputDebugString(std::string_view line);

// Switches the lines on or off for standard error (off when a program starts).
void SetDebugOutputEnabled(bool enabled);
bool DebugOutputEnabled();

// Replaces the destination of OutputDebugString: the sink gets every line, switched on or not (an
// empty function restores standard error).
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace plat
