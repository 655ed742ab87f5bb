#pragma once
// Path text, module folders and special folders.
//
// Paths are wide strings separated by '/'; a '\' in a path is read as a separator, so the
// backslash paths found in markup and settings ("\UI\App_MainFrame.xml") work unchanged.
// Paths follow the fixed 260-character limit of path buffers (259 characters and the NUL): a longer
// path is refused and the operation answers an empty string or false.

#include <cstddef>
#include <string>
#include <string_view>

namespace MyApp {

inline constexpr size_t kMaxPath = 260;

std::wstring GetPathRoot(const wchar_t* path);  // "/" for an absolute path, empty for a relative one
bool IsRootPath(const wchar_t* path);
std::wstring GetPathFileName(const wchar_t* path);
std::wstring GetFileBaseName(const wchar_t* path);
std::wstring GetFileExtension(const wchar_t* path);  // with its dot; empty when there is none
std::string GetFileExtensionA(const char* path);
std::wstring AppendPath(const wchar_t* folder, const wchar_t* more);

// Whether two paths name the same file as the file system tells names apart: letter for letter, upper
// and lower case apart ("IMG_1.jpg" and "img_1.jpg" are two photos), as the photo sets hold them.
inline bool SameFilePath(std::wstring_view a, std::wstring_view b) {
  return a == b;
}

// In place. AddBackslash appends the separator '/' when missing; an empty string stays empty.
void AddBackslash(std::wstring& path);
void RemoveBackslash(std::wstring& path);
bool RemoveFileSpec(std::wstring& path);

// Module folders: `module` is a dlopen handle, null for the program itself (whose folder the
// environment variable LUMETRIX_PROGRAM_DIR replaces). The folder ends with '/'.
// The buffer forms write into a caller buffer of kMaxPath characters and return it (null for a null
// buffer; an empty text when the folder does not fit).
wchar_t* GetModuleDirectory(void* module, wchar_t* buffer);
char* GetModuleDirectoryA(void* module, char* buffer);
std::wstring GetModuleFolderPath(void* module);  // with the trailing '/'
std::wstring GetModuleFolder(void* module);      // without it

// Special folders (never created here).
std::wstring GetSystemFolder();
std::wstring GetMyPicturesFolder();
std::wstring GetMyVideosFolder();
std::wstring GetMyMusicFolder();
std::wstring GetDesktopFolder();
std::wstring GetLocalAppDataFolder();  // per-user application data ($XDG_DATA_HOME)
std::wstring GetAppDataFolder();       // the same folder: this system has no roaming profile

// Internal form of a path: '\' turned into '/', runs of separators collapsed to one.
std::wstring NormalizePath(const wchar_t* path);

}  // namespace MyApp
