#pragma once
// The native edit control and the static window that hosts it, as window classes of the plat message
// queue ("EDIT" and "STATIC", registered by RegisterEditControlClasses): a line of editable text with
// the styles the framework's Edit element uses (number-only, read-only, password, alignment), the
// change notice to its parent (WM_COMMAND with EN_CHANGE), keys and characters through its window
// procedure, and the fonts and brushes it is given as counted drawing objects. Linux has no such
// control: this one draws itself with the platform's text drawing (DrawEditControl).

#include <cstdint>
#include <string>

#include "platform/MessageQueue.h"

namespace plat {

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HFONT = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using COLORREF = uint32_t;  // 0x00BBGGRR

struct LOGFONTW {
  int32_t lfHeight = 0;  // negative: the character height in pixels
  int32_t lfWidth = 0, lfEscapement = 0, lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
  uint8_t lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  wchar_t lfFaceName[32] = {};
};
inline constexpr uint8_t DEFAULT_CHARSET = 1;

// Drawing objects: each made one must be deleted once; DeleteObject of an unknown or deleted object
// fails. The count of live objects is for tests.
HFONT CreateFontIndirectW(const LOGFONTW* font);
HBRUSH CreateSolidBrush(COLORREF colour);
bool DeleteObject(HGDIOBJ object);
// Copies a font's LOGFONTW (size at least sizeof(LOGFONTW)); the bytes copied, 0 for no font.
int32_t GetObjectW(HGDIOBJ object, int32_t size, void* out);
int32_t LiveDrawingObjectsForTesting();

inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT EN_CHANGE = 0x0300;

inline constexpr uint32_t ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_PASSWORD = 0x20,
                          ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_READONLY = 0x800,
                          ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u,
                          WS_HSCROLL = 0x00100000u, WS_VSCROLL = 0x00200000u;

// Registers "EDIT" and "STATIC" (once; later calls do nothing).
void RegisterEditControlClasses();

// The state of an "EDIT" or "STATIC" window beside its handle: style, placement in its parent's client
// pixels, shown and enabled, and the native window it sits over (null: the desktop).
uint32_t GetControlStyle(HWND hwnd);
void SetControlStyle(HWND hwnd, uint32_t style);
void SetControlPlacement(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height);
void GetControlPlacement(HWND hwnd, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void ShowControl(HWND hwnd, bool show);
bool IsControlShown(HWND hwnd);
void EnableControl(HWND hwnd, bool enable);
bool IsControlEnabled(HWND hwnd);
void SetControlSurface(HWND hwnd, const void* nativeWindow);
const void* GetControlSurface(HWND hwnd);
// The window holding the keyboard focus among these controls (WM_SETFOCUS / WM_KILLFOCUS are sent).
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// The drawing context WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC carry in wParam (the control in lParam):
// the parent sets the text and background colours on it and may answer a brush for the ground.
struct HDC__;
using HDC = HDC__*;
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);

// Draws the edit control into a width x height block of 0xAARRGGBB pixels: the ground (the brush its
// parent answers to WM_CTLCOLOREDIT, else white), then its text (stars for a password) in its font and
// text colour (black unless the parent sets one), aligned by its style, 2 pixels in from the left.
bool DrawEditControl(HWND edit, uint32_t* pixels, int32_t width, int32_t height, int32_t stride);

}  // namespace plat
