/*
 * Works out folders from the environment first and from the system second. The per-user paths take
 * an absolute XDG variable or else a default below HomeFolder, and the application's name is then
 * joined on. Program and module paths come from /proc/self/exe or the dynamic loader, and are cut
 * to their folder by FolderOf. Nothing is cached or created here: each call reads the environment
 * afresh, and a returned folder may not exist.
 */
#include "platform/Folders.h"

#include <dlfcn.h>
#include <glib.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace plat {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string StripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Exactly one slash ends up between the parts: "/home/u" and "/.config/" give "/home/u/.config".
// An empty second part returns the base as it is.
std::string Join(std::string base, std::string_view more) {
  while (!more.empty() && more.front() == '/') more.remove_prefix(1);
  if (more.empty()) return base;
  if (base.empty() || base.back() != '/') base.push_back('/');
  base.append(more);
  return StripTrailingSlashes(std::move(base));
}

// XDG base directories must be absolute; a relative value is ignored.
std::string XdgBase(const char* variable, std::string_view fallback) {
  std::string v = Env(variable);
  if (!v.empty() && v.front() == '/') return StripTrailingSlashes(v);
  return Join(HomeFolder(), fallback);
}

// "/usr/bin/app" gives "/usr/bin" and "/app" gives "/"; a name without a slash gives an empty
// string.
std::string FolderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return StripTrailingSlashes(home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  // pw_dir points into buf, so it is copied into a string before buf goes away.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return StripTrailingSlashes(result->pw_dir);
  return "/";
}

std::string UserDataHome() {
  return XdgBase("XDG_DATA_HOME", ".local/share");
}
std::string UserConfigHome() {
  return XdgBase("XDG_CONFIG_HOME", ".config");
}
std::string UserDataFolder(std::string_view app) {
  return Join(UserDataHome(), app);
}
std::string UserConfigFolder(std::string_view app) {
  return Join(UserConfigHome(), app);
}

std::string UserSpecialFolder(UserFolder which) {
  GUserDirectory dir = G_USER_DIRECTORY_PICTURES;
  switch (which) {
    case UserFolder::Desktop:
      dir = G_USER_DIRECTORY_DESKTOP;
      break;
    case UserFolder::Documents:
      dir = G_USER_DIRECTORY_DOCUMENTS;
      break;
    case UserFolder::Pictures:
      dir = G_USER_DIRECTORY_PICTURES;
      break;
    case UserFolder::Videos:
      dir = G_USER_DIRECTORY_VIDEOS;
      break;
    case UserFolder::Music:
      dir = G_USER_DIRECTORY_MUSIC;
      break;
    case UserFolder::Download:
      dir = G_USER_DIRECTORY_DOWNLOAD;
      break;
  }
  // GLib owns the returned string, so it is copied and not freed.
  const gchar* path = g_get_user_special_dir(dir);
  // xdg-user-dirs points a folder that is not configured at the home folder.
  if (!path || !*path) return HomeFolder();
  return StripTrailingSlashes(path);
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink cuts a long path silently and adds no terminator. A count equal to the buffer size
    // may therefore be a cut path, and the read is repeated with twice the room, from 4096 bytes
    // up to 1 MiB, before giving up.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

std::string ModulePath(void* module) {
  if (!module) return ExecutablePath();
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
    return ExecutablePath();  // the main program's own handle has an empty name
  return map->l_name;
}

std::string ModuleFolder(void* module) {
  // Null goes through ProgramFolder so that the override applies; ModulePath would look only at
  // the executable.
  if (!module) return ProgramFolder();
  return FolderOf(ModulePath(module));
}

std::string ProgramFolder() {
  const std::string over = Env(kProgramDirVariable);
  if (!over.empty()) return StripTrailingSlashes(over);
  return FolderOf(ExecutablePath());
}

}  // namespace plat
