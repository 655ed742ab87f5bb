/*
 * Builds the about box as a BGRA pixel buffer and runs it as a modal window. DoAbout takes the
 * owner window from the host's about record and picks a window system, the seam's or a desktop
 * one. RunAboutBox then has DrawAboutBox compose the pixels, places the window and pumps events
 * until AboutProc sets the done flag. Pixels and flag live in one AboutState on RunAboutBox's
 * stack, reached by the window through its user data, so the window must be detached before that
 * function returns.
 */
#include "plugin/shell/AboutBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/Debug.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "platform/TextLayout.h"
#include "plugin/shell/FilterShell.h"

namespace LumetrixShell {

void CentreDialog(const AboutBox& parent, int32_t width, int32_t height, int32_t screenWidth,
                  int32_t screenHeight, bool hasSystemMenu, int32_t* x, int32_t* y) {
  // Without a system menu the shift is 18 - 18 / 3 = 12. A 451 x 172 box on a bare 1920 x 1080
  // desktop then lands at x = 1469 / 2 - 12 = 722 and y = 908 / 3 = 302.
  int32_t shift = kCaptionButtonWidth;
  if (!hasSystemMenu) shift -= shift / 3;
  const int32_t parentWidth = parent.right - parent.left;
  const int32_t parentHeight = parent.bottom - parent.top;
  *x = parent.left + std::max(0, parentWidth - width) / 2 - shift;
  // A box wider than the screen starts at 0 instead of a negative position.
  if (*x + width > screenWidth) *x = std::max(0, screenWidth - width);
  *y = parent.top + std::max(0, parentHeight - height) / 3;
  if (*y + height > screenHeight) *y = std::max(0, screenHeight - height);
}

namespace {

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened to unsigned first: as a promoted int, a value of 128 or more shifted
  // by 24 would not fit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Fill(std::vector<uint8_t>& bgra, int32_t left, int32_t top, int32_t right, int32_t bottom,
          uint32_t rgb) {
  // Right and bottom are exclusive, and clamping cuts off whatever lies outside the box, so
  // callers may pass rectangles that overrun it.
  left = std::clamp(left, 0, kAboutWidth);
  right = std::clamp(right, 0, kAboutWidth);
  top = std::clamp(top, 0, kAboutHeight);
  bottom = std::clamp(bottom, 0, kAboutHeight);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      uint8_t* p = &bgra[(static_cast<size_t>(y) * kAboutWidth + x) * 4];
      // Bytes go blue first: 0xBAC1C6 is stored as C6, C1, BA, then an opaque alpha.
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 255;
    }
}

// One line in the box's font on an opaque ground of its own colour, its cell's top-left at (x, y). The
// font's cells are kAboutFontHeight high and its characters kAboutFontAverageWidth wide on average: a
// line the desktop's face lays out wider is narrowed to that.
void DrawLine(std::vector<uint8_t>& bgra, const std::string& line, int32_t x, int32_t y, uint32_t ground) {
  const std::wstring text = plat::Utf8ToWide(line);
  plat::TextFont font;
  font.family = "Tahoma";
  font.cellHeight = kAboutFontHeight;
  plat::TextFormat format;
  plat::TextExtents extents;
  // Returning here or after a failed DrawTextCoverage leaves the buffer as it was, because the
  // ground is filled only once the mask exists.
  if (text.empty() || !plat::MeasureText(text, font, format, 0, 0, &extents)) return;
  const int32_t natural = std::max<int32_t>(1, static_cast<int32_t>(extents.x + extents.width + 1));
  const int32_t height = kAboutFontHeight;
  std::vector<uint8_t> mask(static_cast<size_t>(natural) * height, 0);
  if (!plat::DrawTextCoverage(text, font, format, 0, 0, natural, height, natural, height, mask.data(),
                              natural))
    return;
  // Ten characters laid out 60 pixels wide shrink to 50; a line of 50 or less keeps its width.
  // Text is not empty here, so target is at least 1 and can divide.
  const int32_t target = std::min(natural, kAboutFontAverageWidth * static_cast<int32_t>(text.size()));
  Fill(bgra, x, y, x + target, y + height, ground);
  // Each target column averages the natural columns it covers (a box filter in fixed point).
  const int64_t step = (int64_t{natural} << 16) / target;
  for (int32_t col = 0; col < target && x + col < kAboutWidth; ++col) {
    // With 60 columns going into 50, step is 78643 (1.2 in 16.16), so column 0 takes all of source
    // column 0 (65536) and 13107 parts of column 1.
    const int64_t from = col * step, to = from + step;
    for (int32_t row = 0; row < height && y + row < kAboutHeight; ++row) {
      int64_t sum = 0;
      // The - 1 leaves out a source column that begins exactly at the end of the span, which would
      // add nothing.
      for (int64_t s = from >> 16; s <= ((to - 1) >> 16) && s < natural; ++s) {
        const int64_t lo = std::max(from, s << 16), hi = std::min(to, (s + 1) << 16);
        sum += mask[static_cast<size_t>(row) * natural + s] * (hi - lo);
      }
      // The weights add up to step, so the quotient is an average that stays within 0 to 255.
      const int32_t cover = static_cast<int32_t>(sum / step);
      // The loops stop at the right and bottom edges only, so x and y must not be negative.
      uint8_t* p = &bgra[(static_cast<size_t>(y + row) * kAboutWidth + x + col) * 4];
      for (int c = 0; c < 3; ++c) {
        const int32_t ink = (kAboutTextColour >> (8 * c)) & 0xFF;
        // Adding 127 rounds to nearest. Ink 37 over ground 198 at cover 128 gives (4736 + 25146 +
        // 127) / 255 = 117. Alpha keeps the 255 that Fill wrote.
        p[c] = static_cast<uint8_t>((ink * cover + p[c] * (255 - cover) + 127) / 255);
      }
    }
  }
}

}  // namespace

bool ReadAboutPicture(const std::string& path, std::vector<uint8_t>* bgra) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and fails here too. The 54 bytes cover every
  // header field read below.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t offset = Le32(&file[10]);
  const int32_t width = static_cast<int32_t>(Le32(&file[18]));
  const int32_t height = static_cast<int32_t>(Le32(&file[22]));
  // Two 16-bit fields are read as one: planes in the low half, bits per pixel in the high half.
  const uint32_t planesAndBits = Le32(&file[26]);
  const uint32_t compression = Le32(&file[30]);
  // A top-down bitmap, whose height is negative, is rejected by the height test.
  if (width != kAboutWidth || height != kAboutHeight || planesAndBits != (1u | (24u << 16)) ||
      compression != 0)
    return false;
  // Rows are padded to a multiple of 4 bytes: 451 * 3 = 1353 becomes 1356.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  // The offset is compared first so that the unsigned subtraction cannot wrap.
  if (offset > file.size() || file.size() - offset < stride * height) return false;
  // Presets alpha to 255, since the row copy below writes three bytes of each pixel.
  bgra->assign(static_cast<size_t>(width) * height * 4, 255);
  for (int32_t y = 0; y < height; ++y) {
    // The last stored row is the top one, so y = 0 reads row 171 of the file.
    const uint8_t* src = &file[offset + stride * (height - 1 - y)];
    uint8_t* dst = &(*bgra)[static_cast<size_t>(y) * width * 4];
    for (int32_t x = 0; x < width; ++x) std::memcpy(dst + x * 4, src + x * 3, 3);
  }
  return true;
}

std::vector<uint8_t> DrawAboutBox(const std::string& picturePath, const std::string& versionText) {
  std::vector<uint8_t> bgra;
  if (!ReadAboutPicture(picturePath, &bgra)) {
    bgra.assign(static_cast<size_t>(kAboutWidth) * kAboutHeight * 4, 0);
    Fill(bgra, 0, 0, kAboutWidth, kAboutHeight, kNoticeBackground);
  }
  DrawLine(bgra, kAboutNotice, kNoticeX, kNoticeY, kNoticeBackground);
  if (!versionText.empty()) DrawLine(bgra, versionText, kVersionX, kVersionY, kVersionBackground);
  return bgra;
}

namespace {

struct AboutState {
  std::vector<uint8_t> pixels;
  bool done = false;
};

int64_t AboutProc(plat::NativeWindow* window, uint32_t message, uint64_t wParam, int64_t) {
  auto* state = static_cast<AboutState*>(window->GetUserData());
  // Messages arriving while no state is attached are ignored.
  if (!state) return 0;
  switch (message) {
    case plat::WM_PAINT:
      window->PresentPixels(state->pixels.data(), kAboutWidth * 4, 0, 0, kAboutWidth, kAboutHeight);
      break;
    // A click anywhere ends it, and so does any command: the dialog's keys (Enter, Escape) and the
    // desktop's close.
    case plat::WM_LBUTTONDOWN:
    case plat::WM_CLOSE:
      state->done = true;
      break;
    case plat::WM_KEYDOWN:
      if (wParam == plat::VK_RETURN || wParam == plat::VK_ESCAPE) state->done = true;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

bool RunAboutBox(plat::WindowSystem& system, uint64_t owner, const std::function<void(bool)>& setOwnerEnabled,
                 const std::function<void(plat::NativeWindow*)>& shown) {
  AboutState state;
  const std::string folder = PluginFolder();
  state.pixels =
      DrawAboutBox(folder.empty() ? std::string() : folder + "/" + kAboutPictureFile, AboutVersionText());
  plat::NativeWindowDesc desc;
  desc.style = plat::WS_POPUP;
  desc.title = L"Lumetrix+";
  desc.width = kAboutWidth;
  desc.height = kAboutHeight;
  std::unique_ptr<plat::NativeWindow> window = system.CreateNativeWindow(desc);
  // The owner has not been disabled yet, so this exit has nothing to undo.
  if (!window) return false;
  window->SetUserData(&state);
  window->SetProc(AboutProc);
  // Centred on the owner's client area, or on the desktop.
  int32_t screenWidth = 0, screenHeight = 0;
  system.GetScreenSize(&screenWidth, &screenHeight);
  AboutBox parent{0, 0, screenWidth, screenHeight};
  plat::PixelBox box;
  // If there is no owner, or either call fails, parent stays the whole desktop.
  if (owner && window->SetOwnerWindow(owner) && window->GetForeignWindowBox(owner, &box))
    parent = {box.left, box.top, box.right, box.bottom};
  int32_t x = 0, y = 0;
  CentreDialog(parent, kAboutWidth, kAboutHeight, screenWidth, screenHeight, false, &x, &y);
  window->SetClientPlacement(&x, &y, nullptr, nullptr);
  if (setOwnerEnabled) setOwnerEnabled(false);
  window->Show(true);
  system.SetFocus(window.get());
  // Presents the pixels before `shown` is called and the loop starts waiting.
  window->Send(plat::WM_PAINT, 0, 0);
  if (shown) shown(window.get());
  while (!state.done) {
    system.WaitEvents(50);
    system.PumpEvents();
  }
  window->Show(false);
  // The state is a local of this function, so the window loses its procedure and pointer to it
  // before being destroyed.
  window->SetProc(nullptr);
  window->SetUserData(nullptr);
  window.reset();
  system.PumpEvents();
  if (setOwnerEnabled) setOwnerEnabled(true);
  return true;
}

namespace {
// Not owned: the seam must outlive its use, and null brings back the desktop window system.
const AboutBoxSeam* g_seam = nullptr;
}  // namespace

void SetAboutBoxSeam(const AboutBoxSeam* seam) {
  g_seam = seam;
}

void DoAbout() {
  PSAboutRecord* about = Context().about;
  PSPlatformData* platform = about ? about->platformData : nullptr;
  const uint64_t owner = platform ? reinterpret_cast<uintptr_t>(platform->hwnd) : 0;
  // Stays empty when the host offers no setWindowEnabled, and RunAboutBox then skips both calls.
  std::function<void(bool)> enable;
  if (platform && platform->setWindowEnabled)
    enable = [platform](bool on) { platform->setWindowEnabled(platform->hwnd, on ? 1 : 0); };
  if (g_seam && g_seam->system) {
    RunAboutBox(*g_seam->system, owner, enable, g_seam->shown);
    return;
  }
  std::unique_ptr<plat::WindowSystem> desktop = plat::CreateSdlWindowSystem();
  if (!desktop || !RunAboutBox(*desktop, owner, enable))
    plat::OutputDebugString("ENTRYPOINT about: no display for the about box; " + AboutVersionText());
}

}  // namespace LumetrixShell
