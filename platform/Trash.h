#pragma once
// Moving files and folders to the user's trash (the freedesktop.org trash).

#include <string>

namespace plat {

// Moves the file or folder at `path` (UTF-8) to the trash. When that is impossible (no trash on that
// file system, no permission, the path is missing) the answer is false, `error` (when given) says why,
// and the file stays where it is: it is never deleted instead.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

}  // namespace plat
