#pragma once
// The store client's messaging library "DravMsg3": a page object that shows a notice page in a window
// and reports what the page asks for through a callback. The program binds the library's six
// functions by name from the library file in its own folder; a function that is not bound answers as
// a failure.

#include <cstdint>
#include <string>

extern "C" {

// The page's requests (the callback's codes).
inline constexpr int32_t kNoticeClose = 2;     // the page asks to close the notice
inline constexpr int32_t kNoticeShown = 5;     // the page was shown (parameter -1: it could not be)
inline constexpr int32_t kNoticeLaunch = 6;    // start the notice's product; parameter: its argument
inline constexpr int32_t kNoticeOpenLink = 7;  // open a link; parameter: the address
// Texts crossing the library are UTF-16, terminated.
typedef int32_t (*DravNoticeCallback)(void* unused, int32_t code, intptr_t parameter);

struct DravUrlTarget {
  int32_t kind;          // 1
  const char16_t* name;  // "pul"
  const char16_t* url;   // the page to show (empty when there is none)
};
struct DravRect {
  int32_t left, top, right, bottom;
};

typedef void* (*PUI_CreatePaymentUIFn)(int32_t, int32_t, const char16_t* empty);
typedef void (*PUI_ReleasePaymentUIFn)(void* ui);
// `window` is the framework window (a PubQuillon::Window*) the page is shown in.
typedef int32_t (*PUI_OpenUIFn)(void* ui, void* window, int32_t, DravNoticeCallback callback);
typedef int32_t (*PUI_GotoURLFn)(void* ui, const DravUrlTarget* target);
typedef void (*PUI_CloseUIFn)(void* ui);
typedef void (*PUI_PlaceUIFn)(void* ui, const DravRect* rect);
}

namespace dravnote {

inline constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);  // E_NOTIMPL
inline constexpr const char* kMessagingLibraryName = "libDravMsg3.so";

struct MessagingLibrary {
  PUI_CreatePaymentUIFn createPaymentUI = nullptr;
  PUI_ReleasePaymentUIFn releasePaymentUI = nullptr;
  PUI_OpenUIFn openUI = nullptr;
  PUI_GotoURLFn gotoURL = nullptr;
  PUI_CloseUIFn closeUI = nullptr;
  PUI_PlaceUIFn placeUI = nullptr;

  // Calls that answer for unbound functions: a null page object, E_NOTIMPL, or nothing.
  void* CreatePaymentUI() const;
  void ReleasePaymentUI(void* ui) const;
  int32_t OpenUI(void* ui, void* window, DravNoticeCallback callback) const;
  int32_t GotoURL(void* ui, const std::wstring& url) const;
  void CloseUI(void* ui) const;
  void PlaceUI(void* ui, int32_t width, int32_t height) const;
};

// Loads the library by its absolute path (never unloaded) and binds what it exports; a library that
// cannot be loaded leaves every function unbound.
MessagingLibrary BindMessagingLibrary(const std::string& path);
// The library beside the program: <program folder>/libDravMsg3.so.
std::string MessagingLibraryPath();

}  // namespace dravnote
