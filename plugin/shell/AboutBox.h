#pragma once
// The filter's about box: a modal window without a caption, owned by the editor's window when the
// editor gives one, showing the about picture with the notice line and the edition library's version
// drawn over it. A click anywhere on it, Enter or Escape closes it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {
class NativeWindow;
class WindowSystem;
}  // namespace plat

namespace LumetrixShell {

inline constexpr int32_t kAboutWidth = 451;
inline constexpr int32_t kAboutHeight = 172;
// The picture beside the module (24 bits a pixel, kAboutWidth x kAboutHeight).
inline constexpr const char* kAboutPictureFile = "AboutBox.bmp";
inline constexpr const char* kAboutNotice = "Copyright 2026, Velmora, Inc. All rights reserved.";
// Where the lines are drawn (their cells' top-left corners) and how.
inline constexpr int32_t kNoticeX = 133, kNoticeY = 129;
inline constexpr int32_t kVersionX = 133, kVersionY = 74;
inline constexpr uint32_t kAboutTextColour = 0x252525;    // 0xRRGGBB
inline constexpr uint32_t kNoticeBackground = 0xBAC1C6;   // behind the notice
inline constexpr uint32_t kVersionBackground = 0xC8CFD4;  // behind the version
inline constexpr int32_t kAboutFontHeight = 15;           // cell height in pixels
inline constexpr int32_t kAboutFontAverageWidth = 5;      // a character's average width in pixels
// The width of a caption button, the shift the centring takes off (no caption: two thirds of it).
inline constexpr int32_t kCaptionButtonWidth = 18;

struct AboutBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The dialog's place: centred across the parent's client area (the desktop when there is none) less
// the caption-button shift, a third of the way down it, and moved back onto the screen.
void CentreDialog(const AboutBox& parent, int32_t width, int32_t height, int32_t screenWidth,
                  int32_t screenHeight, bool hasSystemMenu, int32_t* x, int32_t* y);

// A 24-bit bottom-up BMP of exactly kAboutWidth x kAboutHeight as premultiplied BGRA (top row first);
// false for anything else.
bool ReadAboutPicture(const std::string& path, std::vector<uint8_t>* bgra);

// What the box shows: the picture (the notice's ground colour where it cannot be read), the notice line
// and, when `versionText` is not empty, the version line. Premultiplied BGRA, kAboutWidth * 4 apart.
std::vector<uint8_t> DrawAboutBox(const std::string& picturePath, const std::string& versionText);

// Runs the box modally on `system` until a click, Enter or Escape closes it. `owner` is the editor's X11
// window (0: none); `setOwnerEnabled` (may be empty) disables the owner meanwhile and enables it
// after. `shown` (tests) is called once the box is on the screen. False when no window can be made.
bool RunAboutBox(plat::WindowSystem& system, uint64_t owner, const std::function<void(bool)>& setOwnerEnabled,
                 const std::function<void(plat::NativeWindow*)>& shown = {});

// Where the about selector runs the box: by default a desktop window system of its own (none without a
// display: the box is then only logged). Tests put their own in.
struct AboutBoxSeam {
  plat::WindowSystem* system = nullptr;
  std::function<void(plat::NativeWindow*)> shown;
};
void SetAboutBoxSeam(const AboutBoxSeam* seam);

}  // namespace LumetrixShell
