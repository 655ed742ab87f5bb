// The drag session's image window: a borderless, topmost popup that takes no input, shows the drag
// image at its display size with a constant alpha of 127 over the image's own, and moves with the
// pointer so that the image's anchor stays under it. Sizes animate linearly over 0.4 seconds.
#include <cmath>
#include <cstring>

#include "platform/NativeWindow.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/ImageFileService.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/DragImageFit.h"
#include "ui/render/MonitorInfo.h"
#include "ui/window/Application.h"
#include "ui/window/CallbackList.h"
#include "ui/window/Element.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

constexpr double kSizeAnimationSeconds = 0.4;
constexpr uint32_t kDragWindowAlpha = 127;
// Where the window waits while its image has no whole pixel to show. The parked_ flag goes with it
// and keeps MoveDragWindow from bringing it back.
constexpr int32_t kParkedPosition = -10000;

bool SameSize(const DPOINT& a, const DPOINT& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

// Comparing cross products tells which side limits the scale without dividing first. A 100 by 100
// content in a 200 by 100 rectangle gives 20000 > 10000, so the height limits it: the scale is 1
// and x runs from 50 to 150. The content's sides must be positive, as one of them becomes a
// divisor; the callers below check that.
double FitSizeIntoRect(double rect[4], double w, double h) {
  double scale;
  if ((rect[2] - rect[0]) * h > (rect[3] - rect[1]) * w) {
    scale = (rect[3] - rect[1]) / h;
    rect[0] += ((rect[2] - rect[0]) - w * scale) / 2;
    rect[2] = rect[0] + w * scale;
  } else {
    scale = (rect[2] - rect[0]) / w;
    rect[1] += ((rect[3] - rect[1]) - h * scale) / 2;
    rect[3] = rect[1] + h * scale;
  }
  return scale;
}

DPOINT DragDropSession::NaturalSize() const {
  return dib_ ? DPOINT{static_cast<double>(dib_->width), static_cast<double>(dib_->height)} : DPOINT{0, 0};
}

// Gives the largest size of the image's proportions inside the given one: a 100 by 50 image in 80
// by 80 scales by 0.8 to 80 by 40. Without a usable image the size comes back as it is.
DPOINT DragDropSession::FitToImage(const DPOINT& size) const {
  if (!dib_ || dib_->width <= 0 || dib_->height <= 0) return size;
  double r[4] = {0, 0, size.x, size.y};
  FitSizeIntoRect(r, dib_->width, dib_->height);
  return DPOINT{r[2] - r[0], r[3] - r[1]};
}

// A fit of 0 asks for the base size in the image's proportions, and any other value for the size
// as it was set. With no base size the image's own pixel size stands in, or zero without an image.
DPOINT DragDropSession::GetBaseSize(int32_t fit) const {
  if (baseSize_) return fit == 0 && dib_ ? FitToImage(*baseSize_) : *baseSize_;
  return dib_ ? NaturalSize() : DPOINT{0, 0};
}

DPOINT DragDropSession::GetDefaultSize() const {
  return defaultSize_ ? *defaultSize_ : GetBaseSize(1);
}

// With raw equal to 1, or with no positive natural size, the set size is returned unfitted at
// scale 1. RebuildDragWindow needs the scale for resampling; a caller that doesn't may pass null.
DPOINT DragDropSession::GetDisplaySize(const DPOINT& natural, int32_t raw, double* scale) const {
  double s = 1;
  DPOINT out = natural;
  if (displaySize_) {
    out = *displaySize_;
    if (raw != 1 && natural.x > 0 && natural.y > 0) {
      double r[4] = {0, 0, displaySize_->x, displaySize_->y};
      s = FitSizeIntoRect(r, natural.x, natural.y);
      out = DPOINT{r[2] - r[0], r[3] - r[1]};
    }
  }
  if (scale) *scale = s;
  return out;
}

// The anchor is given in the coordinates of the base size and is rescaled to the size asked for:
// (20, 10) on a 100 by 50 base becomes (10, 5) at 50 by 25. Without an anchor the centre is used,
// and a zero base side gives the top left corner instead of a division by zero.
DPOINT DragDropSession::GetHotSpot(const DPOINT& s) const {
  if (!anchor_) return DPOINT{s.x / 2, s.y / 2};
  const DPOINT b = GetBaseSize(0);
  if (b.x == 0 || b.y == 0) return DPOINT{0, 0};
  return DPOINT{anchor_->x * s.x / b.x, anchor_->y * s.y / b.y};
}

void DragDropSession::SetDragImage(ImageThumb* image) {
  if (image == image_) return;
  // dib_ comes from either the conversion or the image, so it is dropped here with the converted
  // bitmap, before the old image is released.
  ImageFileService::FreeBitmap(converted_);
  converted_ = nullptr;
  dib_ = nullptr;
  if (image) image->AddRef();
  if (image_) image_->Release();
  image_ = image;
  // Kind 1 is drawn from its own bitmap, while kind 0 goes through the image file service, whose
  // result is freed at the next change of image. In other cases dib_ stays null and the window
  // isn't redrawn.
  if (image_ && image_->GetKind() == 1) {
    dib_ = image_->GetBitmap();
  } else if (image_ && image_->GetKind() == 0 && image_->GetBitmap()) {
    if (ImageFileService* service = GetImageFileService())
      dib_ = service->ConvertBitmap(image_->GetBitmap(), image_->GetParam(), &converted_);
  }
  RebuildDragWindow();
}

void DragDropSession::SetAnchor(const DPOINT& anchor) {
  if (anchor_ && SameSize(*anchor_, anchor)) return;
  anchor_ = anchor;
  // A new anchor changes where the window lies but not its pixels, so a move is enough.
  MoveDragWindow();
}

void DragDropSession::SetBaseSize(const DPOINT& size) {
  baseSize_ = size;
  // The base size also becomes the current display size, which redraws the window if that differs.
  SetDisplaySize(size);
}

void DragDropSession::SetDefaultSize(const DPOINT& size) {
  defaultSize_ = size;
}

void DragDropSession::SetDisplaySize(const DPOINT& size) {
  // Each animation tick comes through here, and an unchanged size must not cost a resample and an
  // upload.
  if (displaySize_ && SameSize(*displaySize_, size)) return;
  displaySize_ = size;
  RebuildDragWindow();
}

void DragDropSession::PlaceDragWindow(int32_t x, int32_t y) {
  if (dragWindow_) dragWindow_->SetClientPlacement(&x, &y, nullptr, nullptr);
}

// Brings the window in line with the image, the display size and the pointer. No image destroys
// the window; an image without a usable 24 or 32 bit bitmap leaves an existing window as it was.
void DragDropSession::RebuildDragWindow() {
  if (!image_) {
    dragWindow_.reset();
    return;
  }
  if (!dib_ || (dib_->bitCount != 32 && dib_->bitCount != 24) || dib_->width <= 0 || dib_->height <= 0)
    return;
  const DPOINT natural = NaturalSize();
  double scale = 1;
  const DPOINT shown = GetDisplaySize(natural, 0, &scale);
  // Fractions are cut off, so a side of 0.8 becomes 0 and the image counts as not drawable; the
  // window is then parked instead of sized to nothing.
  const int32_t w = static_cast<int32_t>(shown.x), h = static_cast<int32_t>(shown.y);
  const bool picture = w >= 1 && h >= 1;
  // The picture at its display size (rows top row first, as the packed bitmap keeps them).
  const int32_t bytes = dib_->bitCount / 8;
  const uint8_t* srcBits = reinterpret_cast<const uint8_t*>(dib_ + 1);
  int32_t srcWidth = dib_->width, srcHeight = dib_->height;
  std::vector<uint8_t> resampled;
  if (picture && (w != dib_->width || h != dib_->height)) {
    DibRecord src{dib_->width, dib_->height, dib_->bitCount, const_cast<uint8_t*>(srcBits)};
    DibRecord dst{w, h, dib_->bitCount, nullptr};
    resampled.assign(static_cast<size_t>(dst.Stride()) * static_cast<size_t>(h), 0);
    dst.bits = resampled.data();
    ResampleDib(&dst, src, scale);
    srcBits = resampled.data();
    srcWidth = w;
    srcHeight = h;
  }
  if (!dragWindow_) {
    plat::NativeWindowDesc desc;
    desc.style = plat::WS_POPUP | plat::WS_DISABLED;
    desc.exStyle = plat::WS_EX_LAYERED | plat::WS_EX_TOOLWINDOW | plat::WS_EX_TOPMOST;
    // Without a drawable image the window still starts with one pixel, and is parked further down.
    desc.width = picture ? w : 1;
    desc.height = picture ? h : 1;
    Window* owner = source_ ? source_->GetWindow() : nullptr;
    desc.owner = owner ? owner->GetHwnd() : nullptr;
    dragWindow_ = plat::GetWindowSystem().CreateNativeWindow(desc);
  }
  if (dragWindow_ && picture) {
    // Premultiply a 32-bit source by its alpha; a 24-bit one is opaque.
    const int64_t stride = ((static_cast<int64_t>(dib_->bitCount) * srcWidth + 31) / 32) * 4;
    uploaded_.assign(static_cast<size_t>(srcWidth) * 4 * static_cast<size_t>(srcHeight), 0);
    for (int32_t y = 0; y < srcHeight; ++y) {
      // Source rows are padded to four bytes, the uploaded ones are packed. Five pixels at 24 bits
      // make (120 + 31) / 32 = 4 words, so a row takes 16 bytes for 15 bytes of colour.
      const uint8_t* s = srcBits + stride * y;
      uint8_t* d = uploaded_.data() + static_cast<size_t>(y) * static_cast<size_t>(srcWidth) * 4;
      for (int32_t x = 0; x < srcWidth; ++x, s += bytes, d += 4) {
        const uint32_t a = bytes == 4 ? s[3] : 255;
        // Integer division rounds down: a colour of 200 at alpha 128 becomes 25600 / 255 = 100.
        d[0] = static_cast<uint8_t>(s[0] * a / 255);
        d[1] = static_cast<uint8_t>(s[1] * a / 255);
        d[2] = static_cast<uint8_t>(s[2] * a / 255);
        d[3] = static_cast<uint8_t>(a);
      }
    }
    uploadedSize_ = DPOINT{static_cast<double>(w), static_cast<double>(h)};
    // The constant alpha of the window, applied to the premultiplied pixels it presents.
    std::vector<uint8_t> shownPixels(uploaded_.size());
    // Colour and alpha are scaled alike, so the pixels stay premultiplied: 255 becomes 127 and 100
    // becomes 49. uploaded_ keeps the values from before this step.
    for (size_t i = 0; i < uploaded_.size(); ++i)
      shownPixels[i] = static_cast<uint8_t>(uploaded_[i] * kDragWindowAlpha / 255);
    const DPOINT hot = GetHotSpot(shown);
    // The pointer is cut to whole pixels before the subtraction and the result after it: a pointer
    // at 100.7 with a hot spot of 12.5 gives 87. MoveDragWindow rounds in the same way.
    const int32_t x = static_cast<int32_t>(static_cast<int32_t>(pointer_.x) - hot.x);
    const int32_t y = static_cast<int32_t>(static_cast<int32_t>(pointer_.y) - hot.y);
    dragWindow_->SetClientPlacement(&x, &y, &w, &h);
    dragWindow_->PresentPixels(shownPixels.data(), w * 4, 0, 0, w, h);
    parked_ = 0;
  } else if (dragWindow_) {
    PlaceDragWindow(kParkedPosition, kParkedPosition);
    parked_ = 1;
  }
}

void DragDropSession::MoveDragWindow() {
  // A parked window stays away until a rebuild has an image to show again.
  if (!dragWindow_ || parked_) return;
  int32_t w = 0, h = 0;
  dragWindow_->GetClientSize(&w, &h);
  const DPOINT hot = GetHotSpot(DPOINT{static_cast<double>(w), static_cast<double>(h)});
  PlaceDragWindow(static_cast<int32_t>(static_cast<int32_t>(pointer_.x) - hot.x),
                  static_cast<int32_t>(static_cast<int32_t>(pointer_.y) - hot.y));
}

void DragDropSession::ShowDragWindow() {
  visible_ = 1;
  if (!dragWindow_) return;
  // Moved first, so that it doesn't appear at the place where it was last hidden.
  MoveDragWindow();
  dragWindow_->Show(true);
}

void DragDropSession::HideDragWindow() {
  visible_ = 0;
  if (dragWindow_) dragWindow_->Show(false);
}

// Returns 1 when an animation starts and 0 when there is nothing to animate.
int32_t DragDropSession::AnimateToSize(const DPOINT& t) {
  if (!GetApplication()) return 0;
  // The last target is stored unfitted and fitted anew here, so the comparison holds for the image
  // of now. The -1 size of a first call equals no real target.
  const DPOINT last = lastTarget_ ? (dib_ ? FitToImage(*lastTarget_) : *lastTarget_) : DPOINT{-1, -1};
  const DPOINT current = dib_ ? GetDisplaySize(NaturalSize(), 0, nullptr) : DPOINT{0, 0};
  const DPOINT fitted = dib_ ? FitToImage(t) : t;
  lastTarget_ = t;
  // Asking again for the same target lets a running animation go on instead of starting it over.
  if (SameSize(last, fitted)) return 0;
  StopSizeAnimation();
  if (SameSize(current, fitted)) return 0;
  startSize_ = current;
  endSize_ = fitted;
  const CallbackEntry entry{this, &DragDropSession::OnSizeAnimationTick};
  GetApplication()->RegisterClockCallback(&entry);
  Application::GetPerformanceCounter(&animationStart_);
  animating_ = 1;
  return 1;
}

void DragDropSession::StopSizeAnimation() {
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &DragDropSession::OnSizeAnimationTick};
    app->UnregisterClockCallback(&entry);
  }
  animating_ = 0;
}

void DragDropSession::OnSizeAnimationTick(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = static_cast<DragDropSession*>(listener);
  // The handlers called below may drop the last other reference to the session.
  Ref<DragDropSession> hold(self);
  int64_t c = 0, f = 1;
  if (auto* timer = dynamic_cast<TimerEventArgs*>(args)) {
    timer->GetCounter(&c);
    timer->GetFrequency(&f);
  } else {
    Application::GetPerformanceCounter(&c);
    Application::GetPerformanceFrequency(&f);
  }
  double elapsed = f > 0 ? static_cast<double>(c - self->animationStart_) / static_cast<double>(f) : 0;
  if (elapsed > kSizeAnimationSeconds) elapsed = kSizeAnimationSeconds;
  if (elapsed < 0) elapsed = 0;
  const double p = elapsed / kSizeAnimationSeconds;
  // Linear between the two sizes: from 100 to 50, a tick at 0.1 seconds has p = 0.25 and gives
  // 87.5. The clamped time makes the last tick land on the end size.
  self->SetDisplaySize(DPOINT{self->startSize_.x + (self->endSize_.x - self->startSize_.x) * p,
                              self->startSize_.y + (self->endSize_.y - self->startSize_.y) * p});
  if (elapsed < kSizeAnimationSeconds) return;
  self->StopSizeAnimation();
  // A drop that came during the animation is reported once the image has its final size. The
  // member is emptied before the call, so a handler that comes back here doesn't find the same
  // drop again.
  if (self->pendingDrop_) {
    Ref<TouchEventArgs> drop = self->pendingDrop_;
    self->pendingDrop_ = nullptr;
    self->NotifyDrop(drop.Get());
    ReleaseRef(self->target_);
  }
  // A disposal put off for the animation is carried out last, after the drop has been reported.
  if (self->disposePending_) {
    self->disposePending_ = 0;
    self->AddRef();
    Object::Dispose(self);
  }
}

}  // namespace PubQuillon
