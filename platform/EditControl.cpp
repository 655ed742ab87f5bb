/*
 * Keeps the state of edit and static windows in a map keyed by handle; CommonProc, which both
 * window procedures try first, adds the entry on WM_NCCREATE and erases it on WM_NCDESTROY. The
 * window messages and the plain accessor functions work on that same entry, and text changed by a
 * message is reported to the parent. Fonts and brushes live apart in a list under a mutex, so that
 * a handle can be checked before it is used. DrawEditControl joins the two: it asks the parent for
 * colours, looks up the font and blends the text over the ground.
 */
#include "platform/EditControl.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/TextLayout.h"

namespace plat {

// Serves as both font and brush: `font` tells which, and decides whether logFont or colour has
// meaning.
struct HGDIOBJ__ {
  bool font = false;
  LOGFONTW logFont;
  COLORREF colour = 0;
};

// Lives only as long as one colour request. Drawing reads back the text colour; the ground comes
// from the brush the parent answers.
struct HDC__ {
  COLORREF text = 0;
  COLORREF background = 0x00FFFFFF;
};

namespace {

std::mutex g_objectsMutex;
std::vector<HGDIOBJ> g_objects;  // the live drawing objects

// The caller must hold g_objectsMutex. Only pointer values are compared, so a null or already
// deleted handle can be asked about.
bool IsLive(HGDIOBJ object) {
  return object && std::find(g_objects.begin(), g_objects.end(), object) != g_objects.end();
}

struct ControlState {
  uint32_t style = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool shown = false, enabled = true;
  const void* surface = nullptr;
  std::wstring text;
  HFONT font = nullptr;  // the font it was given; not owned
};

std::map<HWND, ControlState> g_controls;  // UI thread only
HWND g_focus = nullptr;

// Null for a window without an entry, which includes a destroyed one. The pointer stays valid
// while other controls come and go, until this window's own WM_NCDESTROY.
ControlState* StateOf(HWND hwnd) {
  auto it = g_controls.find(hwnd);
  return it == g_controls.end() ? nullptr : &it->second;
}

// Reports through `handled` whether the message was dealt with, because 0 is also a real answer
// (to WM_NCDESTROY).
LRESULT CommonProc(HWND hwnd, UINT message, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // Creates the entry; before this message the accessors find no state and setters do nothing.
      ControlState& state = g_controls[hwnd];
      state.style = cs ? cs->style : 0;
      if (cs) {
        state.x = cs->x;
        state.y = cs->y;
        state.width = cs->cx;
        state.height = cs->cy;
        state.shown = (cs->style & WS_VISIBLE) != 0;
        state.enabled = (cs->style & WS_DISABLED) == 0;
        if (cs->lpszName) state.text = cs->lpszName;
      }
      return 1;
    }
    case WM_NCDESTROY:
      // Forgets the focus without sending WM_KILLFOCUS, so that GetFocus does not return the
      // destroyed window.
      if (g_focus == hwnd) g_focus = nullptr;
      g_controls.erase(hwnd);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

// Refuses control characters such as Enter and Tab. With ES_NUMBER, '7' passes while '-' and '.'
// do not.
bool AcceptsCharacter(uint32_t style, wchar_t c) {
  if (style & ES_READONLY) return false;
  if (c < 0x20) return false;
  if ((style & ES_NUMBER) && !(c >= L'0' && c <= L'9')) return false;
  return true;
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  const LRESULT common = CommonProc(hwnd, message, lParam, &handled);
  if (handled) return common;
  ControlState* state = StateOf(hwnd);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The notice code sits in the high word: 0x0300 becomes 0x03000000, with a zero low word.
  // Callers return right after this without touching `state`, which a parent that destroys the
  // control in its handler would have erased.
  auto changed = [hwnd] {
    if (HWND parent = GetParent(hwnd))
      SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>(EN_CHANGE) << 16, reinterpret_cast<LPARAM>(hwnd));
  };
  switch (message) {
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      // Null text clears the control. The style is not consulted, so read-only and number-only
      // restrict typing but not this message.
      state->text = text ? text : L"";
      changed();
      return 1;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(state->text.size());
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      const size_t capacity = static_cast<size_t>(wParam);
      if (!buffer || capacity == 0) return 0;
      // The capacity includes the terminator: ten characters into a buffer of 4 copy three, add
      // the zero and return 3.
      const size_t n = std::min(state->text.size(), capacity - 1);
      std::copy_n(state->text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
      state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
    case WM_CHAR: {
      if (!state->enabled) return 0;
      const auto c = static_cast<wchar_t>(wParam);
      // Tested ahead of AcceptsCharacter, which would refuse backspace (0x08) as a control
      // character.
      if (c == L'\b') {
        if (!(state->style & ES_READONLY) && !state->text.empty()) {
          state->text.pop_back();
          changed();
        }
        return 0;
      }
      if (!AcceptsCharacter(state->style, c)) return 0;
      state->text.push_back(c);
      changed();
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  const LRESULT common = CommonProc(hwnd, message, lParam, &handled);
  if (handled) return common;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto* object = new HGDIOBJ__;
  object->font = true;
  object->logFont = *font;
  std::lock_guard<std::mutex> lock(g_objectsMutex);
  g_objects.push_back(object);
  return object;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* object = new HGDIOBJ__;
  // Clears the top byte so that the stored value is a plain 0x00BBGGRR.
  object->colour = colour & 0x00FFFFFFu;
  std::lock_guard<std::mutex> lock(g_objectsMutex);
  g_objects.push_back(object);
  return object;
}

bool DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_objectsMutex);
  // Looks the pointer up before anything is freed, so a second delete of the same object finds
  // nothing and returns false.
  auto it = std::find(g_objects.begin(), g_objects.end(), object);
  if (!object || it == g_objects.end()) return false;
  g_objects.erase(it);
  delete object;
  return true;
}

int32_t GetObjectW(HGDIOBJ object, int32_t size, void* out) {
  // Held across both the test and the copy, so that another thread cannot delete the font in
  // between.
  std::lock_guard<std::mutex> lock(g_objectsMutex);
  if (!IsLive(object) || !object->font || !out || size < static_cast<int32_t>(sizeof(LOGFONTW))) return 0;
  *static_cast<LOGFONTW*>(out) = object->logFont;
  return static_cast<int32_t>(sizeof(LOGFONTW));
}

int32_t LiveDrawingObjectsForTesting() {
  std::lock_guard<std::mutex> lock(g_objectsMutex);
  return static_cast<int32_t>(g_objects.size());
}

void RegisterEditControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterClassW(L"EDIT", &EditProc);
    RegisterClassW(L"STATIC", &StaticProc);
  });
}

uint32_t GetControlStyle(HWND hwnd) {
  const ControlState* s = StateOf(hwnd);
  return s ? s->style : 0;
}

// Replaces the whole style word but not the shown and enabled flags, which were taken from
// WS_VISIBLE and WS_DISABLED at creation and change through ShowControl and EnableControl.
void SetControlStyle(HWND hwnd, uint32_t style) {
  if (ControlState* s = StateOf(hwnd)) s->style = style;
}

void SetControlPlacement(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (ControlState* s = StateOf(hwnd)) {
    s->x = x;
    s->y = y;
    s->width = std::max(0, width);
    s->height = std::max(0, height);
  }
}

// Null outputs are skipped; an unknown window gives zeros.
void GetControlPlacement(HWND hwnd, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  const ControlState* s = StateOf(hwnd);
  if (x) *x = s ? s->x : 0;
  if (y) *y = s ? s->y : 0;
  if (width) *width = s ? s->width : 0;
  if (height) *height = s ? s->height : 0;
}

void ShowControl(HWND hwnd, bool show) {
  if (ControlState* s = StateOf(hwnd)) s->shown = show;
}

bool IsControlShown(HWND hwnd) {
  const ControlState* s = StateOf(hwnd);
  return s && s->shown;
}

void EnableControl(HWND hwnd, bool enable) {
  if (ControlState* s = StateOf(hwnd)) s->enabled = enable;
}

bool IsControlEnabled(HWND hwnd) {
  const ControlState* s = StateOf(hwnd);
  return s && s->enabled;
}

void SetControlSurface(HWND hwnd, const void* nativeWindow) {
  if (ControlState* s = StateOf(hwnd)) s->surface = nativeWindow;
}

const void* GetControlSurface(HWND hwnd) {
  const ControlState* s = StateOf(hwnd);
  return s ? s->surface : nullptr;
}

HWND SetFocus(HWND hwnd) {
  const HWND old = g_focus;
  if (old == hwnd) return old;
  // Set before either message goes out, so a handler that calls GetFocus sees the new holder. A
  // handle that is no window clears the focus.
  g_focus = hwnd && IsWindow(hwnd) ? hwnd : nullptr;
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(g_focus), 0);
  if (g_focus) SendMessageW(g_focus, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  return g_focus;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!dc) return 0;
  const COLORREF old = dc->text;
  dc->text = colour & 0x00FFFFFFu;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!dc) return 0;
  const COLORREF old = dc->background;
  dc->background = colour & 0x00FFFFFFu;
  return old;
}

namespace {
// Swaps red and blue and makes the colour opaque: 0x000000FF (red) becomes 0xFFFF0000.
uint32_t Argb(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
}  // namespace

bool DrawEditControl(HWND edit, uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
  const ControlState* s = StateOf(edit);
  // The stride counts bytes, not pixels, hence the four per pixel.
  if (!s || !pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
  HDC__ dc;
  COLORREF ground = 0x00FFFFFF;
  if (HWND parent = GetParent(edit)) {
    const LRESULT brush =
        SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(edit));
    auto* object = reinterpret_cast<HGDIOBJ>(brush);
    // Taken only after the parent has answered, because its handler may create a brush, which
    // locks this same mutex.
    std::lock_guard<std::mutex> lock(g_objectsMutex);
    // A null answer, a deleted object or a font leaves the ground white.
    if (IsLive(object) && !object->font) ground = object->colour;
  }
  const uint32_t back = Argb(ground), fore = Argb(dc.text);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * stride);
    std::fill(row, row + width, back);
  }
  TextFont font;
  font.family = "Liberation Sans";
  font.cellHeight = 13;
  {
    std::lock_guard<std::mutex> lock(g_objectsMutex);
    if (IsLive(s->font)) {
      const LOGFONTW& lf = s->font->logFont;
      std::wstring face(lf.lfFaceName);
      // The name is narrowed character by character, which suits plain ASCII names. An empty name
      // or "System" keeps the default family.
      if (!face.empty() && face != L"System") font.family.assign(face.begin(), face.end());
      // The sign is dropped, so -16 and 16 both give a height of 16; zero keeps the default.
      if (lf.lfHeight) font.cellHeight = std::abs(lf.lfHeight);
      font.weight = lf.lfWeight ? lf.lfWeight : 400;
      font.italic = lf.lfItalic != 0;
      font.underline = lf.lfUnderline != 0;
    }
  }
  TextFormat format;
  format.alignment = (s->style & ES_RIGHT) ? 1 : (s->style & ES_CENTER) ? 2 : 0;
  const std::wstring shown = (s->style & ES_PASSWORD) ? std::wstring(s->text.size(), L'*') : s->text;
  // One coverage byte per pixel, in rows of `width` bytes whatever the stride of `pixels`.
  std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
  // The text box leaves 2 pixels at each side and 1 above and below. If drawing fails, the ground
  // is already painted.
  if (!shown.empty() &&
      !DrawTextCoverage(shown, font, format, 2, 1, width - 4, height - 2, width, height, mask.data(), width))
    return false;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * stride);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t a = mask[static_cast<size_t>(y) * width + x];
      if (!a) continue;
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t f = (fore >> shift) & 0xFF, b = (back >> shift) & 0xFF;
        // Weighted mean of text and ground, with 127 added for rounding: black text on white at
        // coverage 128 gives (0 + 255 * 127 + 127) / 255 = 127.
        out |= ((f * a + b * (255 - a) + 127) / 255) << shift;
      }
      row[x] = out;
    }
  }
  return true;
}

}  // namespace plat
