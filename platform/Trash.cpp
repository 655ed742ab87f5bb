#include "platform/Trash.h"

#include <gio/gio.h>

namespace plat {

bool MoveToTrash(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "empty path";
    return false;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  GError* err = nullptr;
  const gboolean ok = g_file_trash(file, nullptr, &err);
  if (!ok && error) *error = err && err->message ? err->message : "the file cannot be moved to the trash";
  if (err) g_error_free(err);
  g_object_unref(file);
  return ok != FALSE;
}

}  // namespace plat
