#pragma once
// The notice's surface in the program: the framework window the notice lives in.

#include <cstdint>

#include "notice/NoticeWindow.h"
#include "platform/NativeWindow.h"
#include "platform/WorkArea.h"
#include "ui/window/Window.h"

namespace dravnote {

// The framework window the notice lives in. Its placement is kept here as the notice window set it (a
// desktop window cannot be 0 pixels high, so the first slide steps show one row).
class WindowSurface final : public NoticeSurface {
 public:
  explicit WindowSurface(PubQuillon::Window* window) : window_(window) {}
  void* GetPageWindow() override { return window_; }
  plat::PixelBox GetWorkArea() override {
    int32_t x = 0, y = 0;
    plat::GetWindowSystem().GetCursorPos(&x, &y);
    return plat::WorkAreaAt(x, y);
  }
  void Place(int32_t x, int32_t y, int32_t width, int32_t height) override {
    x_ = x, y_ = y, width_ = width, height_ = height;
    const PubQuillon::DPOINT position{static_cast<double>(x), static_cast<double>(y)};
    const PubQuillon::DPOINT size{static_cast<double>(width), static_cast<double>(height > 0 ? height : 1)};
    window_->SetPlacement(&position, &size);
    // Drawn whole at the new size before the slide's next step: the frame the frame pump has in hand
    // was drawn for the size before and would leave the rows just gained unpainted.
    window_->PaintNow();
  }
  void GetPlacement(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override {
    *x = x_, *y = y_, *width = width_, *height = height_;
  }
  void Show(bool visible) override {
    window_->Show(visible ? 1 : 0);
    if (!visible) return;
    // The desktop may map the window with a size or place it had before: set them again.
    Place(x_, y_, width_, height_);
  }
  // The window was made topmost by its style.
  void MakeTopmost() override {}
  void* GetForeground() override { return plat::GetWindowSystem().GetFocus(); }
  void SetForeground(void* window) override {
    plat::GetWindowSystem().SetFocus(static_cast<plat::NativeWindow*>(window));
  }

 private:
  PubQuillon::Window* window_;  // uncounted: outlives the surface
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

}  // namespace dravnote
