#pragma once
// Files and folder trees: existence tests, creating and deleting trees, deleting to the trash,
// copying. Paths follow the rules of PathUtils.h; towards the system they are UTF-8.

#include <string>

#include "platform/Result.h"

namespace MyApp {

using plat::HRESULT;

bool FileExists(const wchar_t* path);  // a file or folder (links followed)
bool FileExistsA(const char* path);
bool IsDirectory(const wchar_t* path);

// The trash: a folder whose "desktop.ini" names the recycle-bin class in section ".ShellClassInfo",
// key "CLSID", or one of the user's trash folders ($XDG_DATA_HOME/Trash, a volume's .Trash-<uid> or
// .Trash folder, and their "files" folders).
bool IsRecycleBinFolder(const wchar_t* folder);

// Creates the folder and each missing parent, outermost first. 0 also when all exist; E_FAIL for null
// or when a folder cannot be made.
HRESULT CreateDirectoryTree(const wchar_t* path);

// Deletes a folder and everything below it. Symbolic links inside are removed as links, never
// followed; nothing on another mounted file system is touched. Refuses (E_FAIL, nothing deleted):
// null, a missing path, a path that is not a folder or is a symbolic link, a path shorter than
// 4 characters with its trailing '/', a path that begins with '\' or "//", the root, the home
// folder or a folder that holds it, a mount point, a folder the current user does not own, and the
// system's folders (see SystemFolderRefused). 0 only when the whole tree is gone; E_FAIL when any
// part of it remained.
HRESULT DeleteFolderTree(const wchar_t* path);

// True for a resolved path (no links, no "..") that DeleteFolderTree never deletes as a system
// folder: "/" and the top-level /usr, /etc, /var, /opt, /home, /srv, /boot, /tmp, /bin, /sbin, /lib,
// /lib64, /dev, /proc, /sys, /run, /root and /mnt themselves, and anything under /usr, /etc, /boot,
// /bin, /sbin, /lib, /lib64, /dev, /proc and /sys.
bool SystemFolderRefused(const std::string& real);

// Deletes a file or a folder tree. With `allowUndo` it goes to the trash, and when that is
// impossible it stays where it is (false). A path that does not exist counts as deleted (true).
// `silent` and `owner` are kept for callers: nothing here asks the user.
bool DeleteFileOrFolder(const wchar_t* path, int allowUndo, int silent, void* owner);

// Copies a file or a folder tree, replacing what is in the way. When `to` is an existing folder the
// copy goes inside it under the source's name; missing parent folders are made. Links are copied as
// links. A folder is never copied into itself.
bool CopyFileOrFolder(const wchar_t* from, const wchar_t* to, void* owner);

}  // namespace MyApp
