#pragma once
// The entry table of the web-view module (lumetrix_webkit.so): a page rendered off screen by WebKitGTK
// in a GTK 3 window of its own, loaded at run time by platform/WebView.cpp so that no program links GTK 3
// unless it shows a page. Plain C types only: the module and its loader meet through dlsym.

#include <cstdint>

extern "C" {

// A script value crossing the module boundary. Text is UTF-8, owned by whoever made the value; the
// module copies what it is given before the call returns.
struct LumetrixWebValue {
  int32_t kind;  // 0 undefined, 1 null, 2 boolean, 3 number, 4 string
  int32_t boolean;
  double number;
  const char* text;
};

// What the module tells its owner. Every call comes on the thread that made the view, from inside
// pump or one of the waiting calls below.
struct LumetrixWebHost {
  void* user;
  // 1 navigation committed, 2 document loaded, 3 the page's picture changed, 4 a navigation refused,
  // 5 a load failed (the current document stays), 6 an uncaught script error of the page (`uri` is
  // its message), 7 the page asked to be printed (nothing is printed).
  void (*notify)(void* user, int32_t what, const char* uri);
  // A window.external method call (arguments first one first). 1 when the name is one of the owner's
  // methods and *result was filled (its text stays valid until the next call), 0 for any other name.
  int32_t (*external)(void* user, const char* name, const LumetrixWebValue* args, int32_t count,
                      LumetrixWebValue* result);
};

struct LumetrixWebKitApi {
  uint32_t size;  // sizeof(LumetrixWebKitApi) of the module's build
  // A view serving `scheme`://app/<path> from the files under `contentRoot` (an absolute folder). Null
  // when GTK has no display.
  void* (*create)(const LumetrixWebHost* host, const char* contentRoot, const char* scheme);
  void (*destroy)(void* view);
  // 0 when loading starts; 1 when the address is refused (only the application scheme and about:blank).
  int32_t (*navigate)(void* view, const char* url);
  // Calls the page's global function `name` with the arguments (first one first) and waits for it:
  // 0 done, 1 no such function or it threw, 2 no document yet, 3 no answer within timeoutMs.
  int32_t (*call_function)(void* view, const char* name, const LumetrixWebValue* args, int32_t count,
                           int32_t timeoutMs);
  // The body's inner HTML (UTF-8, freed with free_block): 0 done, 1 no body, 3 timed out.
  int32_t (*body_html)(void* view, char** html, int32_t timeoutMs);
  // The names page script may call as window.external methods (the page's current document and every
  // later one).
  void (*set_external_names)(void* view, const char* const* names, int32_t count);
  void (*resize)(void* view, int32_t width, int32_t height);
  // The visible page as width x height premultiplied BGRA pixels, top row first, stride width x 4
  // (freed with free_block): 0 done, 1 failed, 3 timed out.
  int32_t (*snapshot)(void* view, uint8_t** pixels, int32_t* width, int32_t* height, int32_t timeoutMs);
  void (*set_zoom)(void* view, double scale);
  void (*focus)(void* view);
  // Pointer input in view pixels: kind 0 move, 1 press, 2 release, 3 wheel (delta in lines, down
  // positive); button 1 left, 2 middle, 3 right; modifiers bit 0 Shift, bit 1 Ctrl.
  void (*pointer)(void* view, int32_t kind, double x, double y, int32_t button, double delta,
                  uint32_t modifiers);
  // A key by its virtual-key code, with the character it types (0 for none).
  void (*key)(void* view, int32_t press, uint32_t virtualKey, uint32_t character, uint32_t modifiers);
  // Runs GLib's due work, waiting up to waitMs for some; 1 when anything ran.
  int32_t (*pump)(int32_t waitMs);
  void (*free_block)(void* block);
  // The host's look for the page's current document and every later one: a user style sheet (empty for
  // none) and whether images load.
  void (*set_host_ui)(void* view, const char* css, int32_t loadImages);
};

using LumetrixWebKitEntryFn = const LumetrixWebKitApi* (*)();
}

// The module's file name and its one export.
inline constexpr const char* kWebKitModuleName = "lumetrix_webkit.so";
inline constexpr const char* kWebKitModuleEntry = "LumetrixWebKitEntry";
