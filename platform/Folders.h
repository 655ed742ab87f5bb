#pragma once
// Per-user and program folders. Every path is UTF-8 and carries no trailing '/' (except "/").
//   per-user data:   $XDG_DATA_HOME   (default ~/.local/share)
//   configuration:   $XDG_CONFIG_HOME (default ~/.config)
//   user folders:    the XDG user directories (Pictures, Videos, ...), the home folder when one is not set
//   program folder:  the running executable's folder, or $LUMETRIX_PROGRAM_DIR when that is set

#include <string>
#include <string_view>

namespace plat {

// The environment variable that replaces the program folder (tests, relocated installs).
inline constexpr const char* kProgramDirVariable = "LUMETRIX_PROGRAM_DIR";

std::string HomeFolder();
std::string UserDataHome();
std::string UserConfigHome();
// <base>/<app>; `app` may hold several components ("Velmora/Lumetrix").
std::string UserDataFolder(std::string_view app);
std::string UserConfigFolder(std::string_view app);

enum class UserFolder { Desktop, Documents, Pictures, Videos, Music, Download };
std::string UserSpecialFolder(UserFolder which);

// The file of the running program (/proc/self/exe resolved); empty when it cannot be read.
std::string ExecutablePath();
// The file of a loaded module: a handle from dlopen, or null for the program itself.
std::string ModulePath(void* module);
// The folder of a module's file; for the program (null) the override variable wins.
std::string ModuleFolder(void* module);
std::string ProgramFolder();

}  // namespace plat
