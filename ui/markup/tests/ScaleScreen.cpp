/*
 * Prepares a small skinned screen on disk, then draws it in a real window and captures the pixels.
 * WriteScaleSkins saves two generated pictures and the markup text into one folder, and
 * DrawScaleScreen loads the markup back from that folder, so the writing has to come first. The
 * pictures are computed by rule, so the colours in a capture can be predicted.
 */
#include "ui/markup/tests/ScaleScreen.h"

#include <fstream>

#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

// The numbers here match ScaleSkinPixels(1): a 12 x 12 picture with 4-pixel borders. Change one
// and the other has to follow, or the nine-block cuts no longer fall where the border ends.
constexpr const char* kScaleScreenMarkup = R"(<ContentPresenter id="root" BkColor="#FF20242A">
  <Image id="skin" Kind="NineBlock" File="skin-button.png" ExtWidth="12" ExtHeight="12" NBLeft="4" NBTop="4"
         NBRight="4" NBBottom="4" Width="140" Height="40" Margin="10,10,0,0" HorizontalAlignment="Head"
         VerticalAlignment="Head" HitTestVisible="1"/>
  <TextBlock id="label" Text="Retouch" FontFamily="Arial" FontSize="16" Foreground="#FFF2F2F2"
             Margin="48,20,0,0" HorizontalAlignment="Head" VerticalAlignment="Head"/>
  <TextBlock id="note" Text="Before and after" FontSize="13" Foreground="#FFC8D0DA" Margin="10,62,0,0"
             HorizontalAlignment="Head" VerticalAlignment="Head"/>
</ContentPresenter>)";

}  // namespace

std::vector<uint8_t> ScaleSkinPixels(int32_t scale) {
  const int32_t size = 12 * scale, border = 4 * scale;
  std::vector<uint8_t> rows(static_cast<size_t>(size) * size * 4);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const bool edge = x < border || y < border || x >= size - border || y >= size - border;
      uint32_t bgr = edge ? 0x6A3A1Eu : 0xB87A3Cu;  // dark blue border, mid blue centre
      if (scale == 2 && y == 1 && x >= 1 && x < size - 1) bgr = 0xF0DCC8u;  // the 2x picture's pale line
      uint8_t* d = &rows[(static_cast<size_t>(y) * size + x) * 4];
      // The constants keep blue in the high byte, so 0x6A3A1E is stored as blue 6A, green 3A, red
      // 1E. Alpha is 255, which makes premultiplied and plain colour the same.
      d[0] = static_cast<uint8_t>(bgr >> 16);
      d[1] = static_cast<uint8_t>(bgr >> 8);
      d[2] = static_cast<uint8_t>(bgr);
      d[3] = 255;
    }
  return rows;
}

bool WriteScaleSkins(const std::string& folder) {
  bool ok = true;
  for (int32_t scale : {1, 2}) {
    const std::vector<uint8_t> rows = ScaleSkinPixels(scale);
    const int32_t size = 12 * scale;
    const std::string name = scale == 1 ? "/skin-button.png" : "/skin-button@2x.png";
    // The write stands left of `&& ok`, so the second picture is still written after the first one
    // failed.
    ok = plat::WritePng(folder + name, size, size, rows.data(), size * 4) && ok;
  }
  std::ofstream(folder + "/scale-screen.xml") << kScaleScreenMarkup;
  return ok;
}

std::vector<uint8_t> DrawScaleScreen(Application* app, const std::string& folder, int32_t* width,
                                     int32_t* height, bool* hardware) {
  std::vector<uint8_t> pixels;
  *width = *height = 0;
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix scale", 60, 60, kScaleScreenWidth, kScaleScreenHeight,
                    nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(folder + "/scale-screen.xml"), &root)) {
    if (hardware) *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    // The window is made on its monitor first: its size in logical units follows the scale found there.
    const DPOINT size{static_cast<double>(kScaleScreenWidth), static_cast<double>(kScaleScreenHeight)};
    // With a monitor scale of 2, the 160 x 90 asked for here becomes a client area of 320 x 180
    // pixels.
    w->SetPlacement(nullptr, &size);
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    int32_t l = 0, t = 0, r = 0, b = 0;
    w->GetClientRect(&l, &t, &r, &b);
    *width = r - l;
    *height = b - t;
    pixels = Capture(w);
  }
  // Also reached when the markup did not load; the result is then empty and both sizes stay 0.
  if (w) Object::Dispose(w);
  return pixels;
}

}  // namespace uiwin
