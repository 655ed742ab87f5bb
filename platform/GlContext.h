#pragma once
// GL contexts that other code on a thread may make current behind the GL device's back. SDL remembers
// which context it made current and skips the switch when asked again; the web-view module's GTK makes
// contexts of its own current without SDL knowing. Such code counts its runs here, and the GL device
// makes its own context current again whenever the count moved.

#include <cstdint>

namespace plat {

// Called before code that may make a GL context of its own current.
void NoteForeignGlContext();
// How often that happened (only ever grows).
uint64_t ForeignGlContextCount();

}  // namespace plat
