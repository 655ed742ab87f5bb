/*
 * Draws a picture stretched over the element, taken from a block manager, a surface of its own, or
 * the shared image cache's surface for the window's device. An image thumb is a further source,
 * from which the element's own surface is built and rebuilt. Setting a source releases earlier
 * content and invalidates; OnRenderUpdate then works out the geometry, either the visible cell of
 * a single surface or the vertices of all blocks, and RenderBackground draws from that stored
 * result. Surfaces are dropped when the device is lost, while the cache entry, thumb and block
 * manager are kept to restore from.
 */
#include "ui/display/ImageDsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/display/ImageData.h"
#include "ui/render/Device.h"
#include "ui/render/Textures.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace PubQuillon {

uint32_t ImagePri::Release() {
  // The count is copied to a local because the object, and refs_ with it, may be gone by the
  // return.
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

const PackedBitmapHeader* ImagePri::GetBitmap() {
  return reinterpret_cast<const PackedBitmapHeader*>(bitmap_.get());
}

void ImagePri::GetImageSize(int32_t* width, int32_t* height) {
  if (width) *width = width_;
  if (height) *height = height_;
}

ImageDsp::ImageDsp() {
  SetWidth(0);
  SetHeight(0);
}

ImageDsp::~ImageDsp() {
  DropContent();
}

void ImageDsp::DropContent() {
  texture_.reset();
  clipped_.Clear();
  ReleaseRef(blockManager_);
  ReleaseImageData();
  if (thumb_) {
    ImageThumb* t = thumb_;
    // The member is cleared before Release, so nothing reached from the thumb's destruction can
    // find the dying pointer here.
    thumb_ = nullptr;
    t->Release();
  }
}

void ImageDsp::ReleaseImageData() {
  // The device record lives inside the cache entry, so it has to be given back before the
  // reference on the entry is dropped; that reference may be the last one.
  if (imageData_) imageData_->ReleaseDeviceImage(&deviceImage_);
  deviceImage_ = nullptr;
  ReleaseRef(imageData_);
}

IRenderDevice* ImageDsp::WindowDevice() const {
  return GetWindow() ? GetWindow()->GetRenderDevice() : nullptr;
}

void ImageDsp::AcquireDeviceImage() {
  // Acquiring only when nothing is held keeps this element at one count per record. Outside a
  // window the device is null and nothing is acquired, so OnRenderUpdate tries again later.
  if (imageData_ && !deviceImage_) deviceImage_ = imageData_->AcquireShownDeviceImage(WindowDevice());
}

void ImageDsp::SetFile(const std::wstring& path) {
  // Dropping comes first, so setting the same path again while this element is the sole holder
  // destroys the entry and reads the file afresh.
  DropContent();
  ImageData* entry = path.empty() ? nullptr : GetImageRegistry()->FindOrCreate(path);
  imageData_ = entry;  // FindOrCreate's reference
  AcquireDeviceImage();
  if (imageData_ && imageData_->GetBitmap()) InvalidateMergeCache(deviceImage_ ? 0 : 1);
  InvalidateRender();
  InvalidateVisual(true);
}

void ImageDsp::Clear() {
  DropContent();
  Element::Clear();
}

plat::GraphicsDevice* ImageDsp::Graphics() const {
  IRenderDevice* device = GetWindow() ? GetWindow()->GetRenderDevice() : nullptr;
  return device ? device->GetGraphics() : nullptr;
}

void ImageDsp::OnPropertyChanged(PropertyId id) {
  // Both the clipped cell and the block vertices are computed from the element's position, so a
  // move makes them stale.
  if (id == kPropActualX || id == kPropActualY) InvalidateRender();
  Element::OnPropertyChanged(id);
}

void ImageDsp::SetBitmap(const PackedBitmapHeader* bitmap, int32_t flags) {
  DropContent();
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) {
    InvalidateVisual(true);
    return;
  }
  BitmapRegion region;
  region.rect = {0, 0, bitmap->width, bitmap->height};
  region.stride = PackedStride(bitmap->width, bitmap->bitCount);
  region.bitsPerPixel = static_cast<int16_t>(bitmap->bitCount);
  // The pixels follow the header directly. The region only borrows them, and the element keeps no
  // pointer to the bitmap.
  region.pixels = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bitmap + 1));
  SetBitmapRegion(&region, flags);
}

void ImageDsp::SetBitmapRegion(const BitmapRegion* region, int32_t flags) {
  SetBlockManager(nullptr);
  texture_.reset();
  if (region && region->pixels && !region->rect.IsEmpty()) {
    DibDescriptor dib;
    dib.width = region->rect.Width();
    dib.height = region->rect.Height();
    dib.pixels = region->pixels;
    dib.stride = region->stride;
    dib.bitCount = region->bitsPerPixel;
    texture_ = CreateTextureFromDib(Graphics(), dib, flags | kTextureTopDown);
    textureFlags_ = flags;
    // The merge cache is rebuilt with the content only when there is content: on a drawing device
    // whose texture could not be made nothing is ready.
    InvalidateMergeCache(texture_ || !Graphics() ? 0 : 1);
    InvalidateRender();
  }
  InvalidateVisual(true);
}

void ImageDsp::SwapTexture(std::unique_ptr<plat::GraphicsSurface>* slot) {
  // The previous surface comes back in the caller's slot. textureFlags_ is left alone, so the
  // border setting of the last region also applies to the surface swapped in.
  if (slot) std::swap(texture_, *slot);
}

void ImageDsp::SetImageThumb(ImageThumb* thumb, int32_t flags) {
  texture_.reset();
  clipped_.Clear();
  ReleaseRef(blockManager_);
  ReleaseImageData();
  // Handing over the thumb already held takes no second reference and keeps the stored flags; its
  // surface is still rebuilt below. For a different thumb, the new one is referenced before the
  // old one is released, in case the old one is what keeps it alive.
  if (thumb != thumb_) {
    thumbFlags_ = flags | kTextureTopDown;
    if (thumb) thumb->AddRef();
    if (thumb_) thumb_->Release();
    thumb_ = thumb;
  }
  RebuildFromThumb();
  InvalidateRender();
  InvalidateVisual(true);
}

void ImageDsp::RebuildFromThumb() {
  if (!thumb_ || thumb_->GetKind() != 1) return;  // other kinds need a conversion this build lacks
  const PackedBitmapHeader* bitmap = thumb_->GetBitmap();
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return;
  BitmapRegion region;
  region.rect = {0, 0, bitmap->width, bitmap->height};
  region.stride = PackedStride(bitmap->width, bitmap->bitCount);
  region.bitsPerPixel = static_cast<int16_t>(bitmap->bitCount);
  region.pixels = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bitmap + 1));
  DibDescriptor dib{region.rect.Width(), region.rect.Height(), region.pixels, region.stride,
                    region.bitsPerPixel};
  texture_ = CreateTextureFromDib(Graphics(), dib, thumbFlags_);
}

void ImageDsp::SetBlockManager(MultiBlockMgr* manager) {
  if (manager != blockManager_) {
    ReplaceRef(blockManager_, manager);
    if (manager) InvalidateRender();
    InvalidateVisual(true);
  }
  // Runs for an unchanged manager too, since its blocks may differ from those in the merge cache.
  InvalidateMergeCache(0);
}

void ImageDsp::OnRenderUpdate() {
  // An empty grid means "draw the whole surface" to DrawSingle, so the early returns below that
  // leave it empty select full drawing.
  clipped_.Clear();
  if (!blockManager_) {
    // A source whose surface could not be made when it was handed over or restored (the element was
    // out of any window then, as a panel shown while detached is) gets it now that a device is here.
    if (thumb_ && !texture_ && Graphics()) {
      RebuildFromThumb();
      if (texture_) InvalidateVisual(true);
    }
    // A single surface partly hidden by an ancestor that limits its descendants (GetClipBound 2)
    // draws only the visible part.
    AcquireDeviceImage();
    plat::GraphicsSurface* surface = texture_       ? texture_.get()
                                     : deviceImage_ ? deviceImage_->texture.get()
                                                    : nullptr;
    DRect actual, visible;
    GetActualRect(&actual);
    if (!surface || !ComputeVisibleRect(&visible)) return;
    visible = {std::max(visible.left, actual.left), std::max(visible.top, actual.top),
               std::min(visible.right, actual.right), std::min(visible.bottom, actual.bottom)};
    // Exact comparison is enough: when nothing is cut off, the std::max and std::min above return
    // the element's own edges unchanged.
    if (visible.left == actual.left && visible.top == actual.top && visible.right == actual.right &&
        visible.bottom == actual.bottom)
      return;
    const double x = actual.left, y = actual.top;
    // Both rectangles are relative to the element's top-left corner. An element at
    // {100,50,300,150} visible up to x = 220 gives drawing {0,0,120,100} and image {0,0,200,100}.
    const DRect drawing{visible.left - x, visible.top - y, visible.right - x, visible.bottom - y};
    const DRect image{0, 0, actual.right - x, actual.bottom - y};
    const bool border = texture_ ? (textureFlags_ & kTextureNoBorder) == 0 : true;
    if (border && !BuildImageQuad(surface->Width(), surface->Height(), nullptr, drawing, image, &clipped_)) {
      // Nothing of it is visible: an empty cell keeps it from being drawn whole.
      clipped_.columns = {{0, 0, 0, 0}};
      clipped_.rows = {{0, 0, 0, 0}};
    }
    return;
  }
  DRect actual;
  GetActualRect(&actual);
  // Vertices in window pixels: the element's own coordinates through its window matrix.
  const QulMatrix* m = GetWindowMatrix();
  const DRect origin{0, 0, actual.right - actual.left, actual.bottom - actual.top};
  QulMatrix place;
  if (m) place = *m;
  // The window matrix maps the parent's coordinates; the corners are made in the element's own.
  QulMatrix shifted = place;
  // Adds the element's position, taken through the linear part of the matrix, to the translation.
  // With a scale of 2, a translation of 10 and left = 30, m[6] becomes 10 + 2 x 30 = 70, which is
  // where the parent's x = 30 lands.
  shifted.m[6] += place.m[0] * actual.left + place.m[3] * actual.top;
  shifted.m[7] += place.m[1] * actual.left + place.m[4] * actual.top;
  // The part an ancestor leaves visible, in the same coordinates as the origin: blocks outside it are
  // culled and those across its edge are cut to it.
  DRect visible, clip;
  // Stays null when ComputeVisibleRect returns 0, so BuildGeometry then gets no clip rectangle at
  // all.
  const DRect* clipping = nullptr;
  if (ComputeVisibleRect(&visible)) {
    clip = {std::max(visible.left, actual.left) - actual.left, std::max(visible.top, actual.top) - actual.top,
            std::min(visible.right, actual.right) - actual.left,
            std::min(visible.bottom, actual.bottom) - actual.top};
    clipping = &clip;
  }
  blockManager_->BuildGeometry(GetWindow() ? GetWindow()->GetRenderDevice() : nullptr, &shifted, origin,
                               clipping, bounds_, IsPosInteger());
}

void ImageDsp::OnRenderTransformChanged() {
  Element::OnRenderTransformChanged();
  // Block vertices are stored in window pixels, so a new transform requires new vertices and not
  // just a redraw.
  InvalidateRender();
}

void ImageDsp::DrawBlocks(const Paint& paint) {
  Window* window = GetWindow();
  // The caller has already checked that blockManager_ is set.
  if (!window || !blockManager_->HasVertexBuffer()) return;
  const std::vector<BlockVertex>& v = blockManager_->GetVertices();
  const DPOINT offset = window->GetLayerDrawingOffset();
  const plat::PixelRect outer = window->GetDrawClip();
  // Each block owns four consecutive vertices. Taking the smaller of the two counts keeps the
  // index inside the array if the manager now holds more blocks than the vertices were built for.
  const int32_t n = std::min<int32_t>(blockManager_->GetBlockCount(), static_cast<int32_t>(v.size() / 4));
  for (int32_t k = 0; k < n; ++k) {
    BlockRecord* b = blockManager_->GetBlock(k, 1);
    if (!b || !b->texture || !b->texture->IsAlive()) continue;
    const BlockVertex* q = &v[static_cast<size_t>(k) * 4];
    const double tw = b->texture->Width(), th = b->texture->Height();
    // The span of texture pixels the quad covers. With a 256-pixel texture and u running from
    // 2/256 to 254/256, du is 252. Quads with no extent in the texture are skipped below, as they
    // would divide by zero.
    const double du = (q[2].u - q[0].u) * tw, dv = (q[1].v - q[0].v) * th;
    if (std::fabs(du) < 1e-9 || std::fabs(dv) < 1e-9) continue;
    // Texture pixels -> window pixels, fixed by corners 0, 1 and 2.
    plat::Affine a;
    // Continuing that example, a quad 504 window pixels wide gives a.a = 2. Using the edge vectors
    // from corner 0 to corners 2 and 1 also carries rotation and skew into the matrix.
    a.a = (q[2].x - q[0].x) / du;
    a.b = (q[2].y - q[0].y) / du;
    a.c = (q[1].x - q[0].x) / dv;
    a.d = (q[1].y - q[0].y) / dv;
    // Solved so that corner 0's texture point lands on corner 0's position: at x = 100 with u x tw
    // = 2 and scale 2, a.e is 100 - 4 = 96 before the layer offset. Only the matrix takes that
    // offset; the clip below stays in window pixels.
    a.e = q[0].x - a.a * q[0].u * tw - a.c * q[0].v * th - offset.x;
    a.f = q[0].y - a.b * q[0].u * tw - a.d * q[0].v * th - offset.y;
    // The bounding box of all four corners, because after rotation or mirroring corner 0 need not
    // be the smallest.
    double x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (int i = 1; i < 4; ++i) {
      x0 = std::min<double>(x0, q[i].x);
      x1 = std::max<double>(x1, q[i].x);
      y0 = std::min<double>(y0, q[i].y);
      y1 = std::max<double>(y1, q[i].y);
    }
    // Pixels whose centres lie inside the quad: edges rounded alike, so neighbours meet exactly.
    const plat::PixelRect quad{
        static_cast<int32_t>(std::floor(x0 + 0.5)), static_cast<int32_t>(std::floor(y0 + 0.5)),
        static_cast<int32_t>(std::floor(x1 + 0.5)), static_cast<int32_t>(std::floor(y1 + 0.5))};
    // DrawSurface gets the whole texture, including its border and the pixels shared with
    // neighbours, and this clip keeps them off the adjoining blocks. An edge at 351.5 rounds to
    // 352 both as the right side of one block and as the left side of the next.
    const plat::PixelRect clip = quad.Intersect(outer);
    if (clip.IsEmpty()) continue;
    const plat::PixelRect saved = window->PushDrawClip(clip);
    paint.device->DrawSurface(b->texture.get(), a, paint.alpha);
    // Restored for each block, so one block's clip does not carry over to the next or to whatever
    // is drawn afterwards.
    window->PopDrawClip(saved);
  }
}

void ImageDsp::RenderBackground() {
  const Paint* paint = GetPaint();
  if (!paint || !paint->device) return;
  // The first usable source wins and the others are not drawn. A block manager takes over even if
  // it has no vertices yet, whereas a surface that is no longer alive lets the next source have
  // its turn. The plain element background appears only when none applies.
  if (blockManager_) {
    DrawBlocks(*paint);
    return;
  }
  if (texture_ && texture_->IsAlive()) {
    DrawSingle(*paint, texture_.get(), (textureFlags_ & kTextureNoBorder) == 0);
    return;
  }
  if (deviceImage_ && deviceImage_->HasContent()) {
    DrawSingle(*paint, deviceImage_->texture.get(), true);
    return;
  }
  Element::RenderBackground();
}

// The surface stretched over the element, its border just outside; only the visible cell when cut.
void ImageDsp::DrawSingle(const Paint& paint, plat::GraphicsSurface* surface, bool border) {
  if (!GetWindow()) return;
  if (!clipped_.IsEmpty()) {
    DrawTexturedGrid(paint.device, surface, clipped_, paint.matrix, paint.alpha);
    return;
  }
  const double b = border ? 1 : 0;
  const double w = surface->Width() - 2 * b, h = surface->Height() - 2 * b;
  if (w <= 0 || h <= 0) return;
  const double sx = GetActualWidth() / w, sy = GetActualHeight() / h;
  // Scales the area inside the border to the element and shifts the border out past its edge. For
  // a bordered surface 102 pixels wide on an element 200 wide, w is 100, sx is 2 and the shift is
  // -2: the border covers -2 to 0 and the picture 0 to 200.
  const plat::Affine inner{sx, 0, 0, sy, -b * sx, -b * sy};
  paint.device->DrawSurface(surface, inner.Then(paint.matrix), paint.alpha);
}

void ImageDsp::OnDeviceLostCore() {
  texture_.reset();
  clipped_.Clear();
  // Only the device record is given back; the cache entry keeps its decoded picture, so restoring
  // need not read the file again.
  if (imageData_) imageData_->ReleaseDeviceImage(&deviceImage_);
  if (blockManager_) blockManager_->OnDeviceLost(GetWindow() ? GetWindow()->GetRenderDevice() : nullptr);
}

void ImageDsp::OnDeviceRestoredCore() {
  if (blockManager_) {
    blockManager_->OnDeviceRestored(GetWindow() ? GetWindow()->GetRenderDevice() : nullptr);
    InvalidateRender();
  } else if (imageData_) {
    // The window may have come back with another device. AcquireDeviceImage does nothing while a
    // record is held, so the old device's record has to be released first.
    if (deviceImage_ && deviceImage_->device != WindowDevice()) imageData_->ReleaseDeviceImage(&deviceImage_);
    AcquireDeviceImage();
    if (imageData_->GetBitmap()) InvalidateMergeCache(deviceImage_ ? 0 : 1);
    InvalidateRender();
  } else if (thumb_) {
    RebuildFromThumb();
    InvalidateRender();
  }
}

uint8_t ImageDsp::GetAlphaAt(const DPOINT& point) {
  // The top byte of the 32-bit pixel is its alpha: 0x80FF0000 gives 0x80.
  if (blockManager_) return static_cast<uint8_t>(blockManager_->GetPixelAt(point) >> 24);
  if (imageData_ && GetActualWidth() > 0 && GetActualHeight() > 0 && imageData_->EnsureDecoded()) {
    // Mapped onto the decoded picture, which may be a reduction of the file.
    const PackedBitmapHeader* bm = imageData_->GetBitmap();
    // Maps the point from the element to the nearest bitmap column. For an element at x = 10 and
    // 200 wide over a bitmap 100 wide, point 60 gives 50 x 100 / 200 = column 25. A point landing
    // outside the bitmap falls through to the checks below.
    const int32_t x =
        static_cast<int32_t>(std::floor((point.x - GetActualX()) * bm->width / GetActualWidth() + 0.5));
    const int32_t y =
        static_cast<int32_t>(std::floor((point.y - GetActualY()) * bm->height / GetActualHeight() + 0.5));
    if (x >= 0 && y >= 0 && x < bm->width && y < bm->height) return imageData_->GetAlphaAt(x, y);
  }
  if (thumb_ && thumb_->GetKind() == 1) {
    const PackedBitmapHeader* bm = thumb_->GetBitmap();
    if (bm && bm->width > 0 && bm->height > 0 && GetActualWidth() > 0 && GetActualHeight() > 0) {
      const int32_t x =
          static_cast<int32_t>(std::floor((point.x - GetActualX()) * bm->width / GetActualWidth() + 0.5));
      const int32_t y =
          static_cast<int32_t>(std::floor((point.y - GetActualY()) * bm->height / GetActualHeight() + 0.5));
      if (x >= 0 && y >= 0 && x < bm->width && y < bm->height) {
        if (bm->bitCount != 32) return 255;
        // Without the top-down flag the rows are stored from the bottom up, so in a bitmap 10 rows
        // high the displayed row 0 is stored row 9.
        const int32_t row = (thumbFlags_ & kTextureTopDown) ? y : bm->height - 1 - y;
        const uint8_t* px = reinterpret_cast<const uint8_t*>(bm + 1) +
                            static_cast<size_t>(row) * static_cast<size_t>(PackedStride(bm->width, 32)) +
                            static_cast<size_t>(x) * 4;
        return px[3];
      }
    }
  }
  // With no picture pixel under the point, the alpha of the background colour decides.
  return static_cast<uint8_t>(GetBkColor() >> 24);
}

}  // namespace PubQuillon
