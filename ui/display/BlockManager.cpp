/*
 * Cuts bitmaps too large for one surface into a grid of blocks, gives the blocks their own
 * textures and builds the vertices that draw them. TBMultiBlockMgr uploads its whole bitmap when
 * the source is set; PVMultiBlockMgr lays out the whole layer but uploads just the visible blocks,
 * reusing live textures. For photos the order is SetLayer, ComputeBlockAlignedRect,
 * UpdateVisibleBlocks, then BuildGeometry. BuildGeometry serves both: it has the manager refresh
 * block corners and texture coordinates, then clips, transforms and snaps them. After a device
 * loss, layouts survive and textures are made again.
 */
#include "ui/display/BlockManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ui/display/ImageDsp.h"
#include "ui/display/PhotoViewer.h"
#include "ui/render/Device.h"
#include "ui/render/Textures.h"

namespace PubQuillon {

int32_t BlockColumns(int32_t width) {
  // Rounds up, so a partly filled last column counts: a width of kBlockSize + 1 gives 2.
  return width <= 0 ? 0 : (width + kBlockSize - 1) / kBlockSize;
}

int32_t BlockRows(int32_t height) {
  return height <= 0 ? 0 : (height + kBlockSize - 1) / kBlockSize;
}

int32_t GetBlockIndex(int32_t width, int32_t height, int32_t x, int32_t y) {
  (void)width;
  // Blocks are numbered down the columns: with 3 rows, column 2, row 1 is 2 * 3 + 1 = 7. Code that
  // walks or inverts the index relies on this order.
  return (x / kBlockSize) * BlockRows(height) + y / kBlockSize;
}

BlockLayout LayoutBlock(int32_t width, int32_t height, int32_t index, bool widen) {
  const int32_t rows = BlockRows(height), cols = BlockColumns(width);
  BlockLayout out;
  if (rows <= 0 || cols <= 0 || index < 0) return out;
  // Undoes GetBlockIndex: with 3 rows, index 7 gives column 2, row 1. Only the lower bound is
  // checked above, so callers must stay below columns * rows.
  const int32_t i = index / rows, j = index % rows;
  out.block = {i * kBlockSize, j * kBlockSize, std::min((i + 1) * kBlockSize, width),
               std::min((j + 1) * kBlockSize, height)};
  out.overlapped = out.block;
  // Takes one pixel from each existing neighbour so that filtering along a shared edge can read
  // the pixels beyond it. Outer edges are not widened, which keeps the rectangle inside the
  // bitmap.
  if (widen) {
    if (i > 0) --out.overlapped.left;
    if (i < cols - 1) ++out.overlapped.right;
    if (j > 0) --out.overlapped.top;
    if (j < rows - 1) ++out.overlapped.bottom;
  }
  return out;
}

// Maps the block proper, without its overlap, into its texture; corners run top-left, bottom-left,
// top-right, bottom-right. The sizes count one extra texel on both sides besides the overlap. A
// block 4 wide overlapping only on the right has tw = 4 + 0 + 1 + 2 = 7, so u runs from 1/7 to
// 5/7.
void BlockTexCoords(const IntRect& b, const IntRect& o, DPOINT out[4]) {
  const double L = b.left > o.left ? 1 : 0, R = o.right > b.right ? 1 : 0;
  const double T = b.top > o.top ? 1 : 0, B = o.bottom > b.bottom ? 1 : 0;
  const double w = b.Width(), h = b.Height();
  const double tw = w + L + R + 2, th = h + T + B + 2;
  const double u0 = (1 + L) / tw, u1 = (1 + L + w) / tw, v0 = (1 + T) / th, v1 = (1 + T + h) / th;
  out[0] = {u0, v0};
  out[1] = {u0, v1};
  out[2] = {u1, v0};
  out[3] = {u1, v1};
}

// Gives the turn that takes a displayed rectangle back to stored pixels, as used with RotateRect.
// Going from stored to displayed needs the negative angle.
int32_t OrientationToDegrees(uint16_t code) {
  switch (code) {
    case 3:
      return 180;
    case 6:
      return 270;
    case 8:
      return 90;
    default:
      return 0;
  }
}

bool IsSwappedOrientation(uint16_t code) {
  return code >= 5 && code <= 8;
}

// W and H are the size of the area before turning. With W = 100 and H = 50, {10, 5, 30, 20} turned
// by 90 becomes {30, 10, 45, 30}; turning that by 270 with W = 50 and H = 100 restores it.
IntRect RotateRect(const IntRect& r, int32_t degrees, int32_t W, int32_t H) {
  degrees %= 360;
  // The remainder keeps the sign of a negative angle, so -270 has to be lifted to 90 to match a
  // case.
  if (degrees < 0) degrees += 360;
  switch (degrees) {
    case 90:
      return {H - r.bottom, r.left, H - r.top, r.right};
    case 180:
      return {W - r.right, H - r.bottom, W - r.left, H - r.top};
    case 270:
      return {r.top, W - r.right, r.bottom, W - r.left};
    default:
      return r;
  }
}

// ---- Geometry shared by the managers ----

int32_t MultiBlockMgr::BuildGeometry(IRenderDevice* device, const QulMatrix* transform, const DRect& origin,
                                     const DRect* clip, float bounds[4], int32_t snap) {
  ReleaseVertexBuffer();
  // Must come before the loop: clipping below edits corners and texture coordinates in the records
  // themselves, and this call restores them to full blocks for the new origin.
  UpdateBlockGeometry(origin);
  const int32_t n = GetBlockCount();
  // Block k owns the four vertices from 4 * k on, even when culled, so vertex positions in the
  // array always match block numbers.
  vertices_.assign(static_cast<size_t>(n) * 4, BlockVertex{0, 0, 0, 0, 0, 0});
  hasVertices_ = true;
  (void)device;
  const bool emptyClip = clip && (clip->left >= clip->right || clip->top >= clip->bottom);
  bool first = true;
  double dx = 0, dy = 0;
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  bool any = false;
  for (int32_t k = 0; k < n && !emptyClip; ++k) {
    BlockRecord* b = GetBlock(k, 6);
    if (!b) continue;
    DPOINT* c = b->corners;
    DPOINT* t = b->texCoords;
    if (clip) {
      // Three corners are enough for the bounds, because corners 0, 1 and 2 already span the full
      // width and height of an upright block.
      const double bl = std::min({c[0].x, c[1].x, c[2].x}), br = std::max({c[0].x, c[1].x, c[2].x});
      const double bt = std::min({c[0].y, c[1].y, c[2].y}), bb = std::max({c[0].y, c[1].y, c[2].y});
      // The last two tests drop blocks without area, which also keeps the divisions below from
      // dividing by zero.
      if (br <= clip->left || bb <= clip->top || bl > clip->right || bt > clip->bottom || br <= bl ||
          bb <= bt)
        continue;  // culled: its vertices stay zero
      // Texture distance per unit of drawing distance. A block 100 wide with u from 0.1 to 0.9
      // gives 0.008, so clipping 25 off the left moves u to 0.1 + 25 * 0.008 = 0.3.
      const double su = (std::max({t[0].x, t[1].x, t[2].x}) - std::min({t[0].x, t[1].x, t[2].x})) / (br - bl);
      const double sv = (std::max({t[0].y, t[1].y, t[2].y}) - std::min({t[0].y, t[1].y, t[2].y})) / (bb - bt);
      const double cl = std::max(bl, clip->left), ct = std::max(bt, clip->top);
      const double cr = std::min(br, clip->right), cb = std::min(bb, clip->bottom);
      // Unrotated quads only (corner 0 top-left); the pulled corners keep their neighbours' edges.
      t[0].x += (cl - c[0].x) * su;
      t[0].y += (ct - c[0].y) * sv;
      // The corner moves only after its texture coordinates, since those shifts are measured from
      // its old position. Corners 2 and 1 follow the same order.
      c[0] = {cl, ct};
      t[2].x -= (c[2].x - cr) * su;
      t[2].y = t[0].y;
      c[2] = {cr, ct};
      t[1].y -= (c[1].y - cb) * sv;
      t[1].x = t[0].x;
      c[1] = {cl, cb};
      c[3] = {cr, cb};
      // Taken from corners 2 and 1, so it has to wait until both are final.
      t[3] = {t[2].x, t[1].y};
    }
    for (int v = 0; v < 4; ++v) {
      DPOINT p = c[v];
      if (transform) {
        DPOINT q;
        if (transform->TransformPoint(&q, p)) p = q;
      }
      // Snapping puts the first vertex on a whole pixel and moves every other by the same amount. Both
      // drawing devices sample at pixel centres, so no half-pixel shift is added.
      if (snap && first) {
        // A first vertex at 10.3 gives dx = -0.3. Culled blocks never get here, so the offset
        // comes from the first block that is drawn.
        dx = std::floor(p.x + 0.5) - p.x;
        dy = std::floor(p.y + 0.5) - p.y;
      }
      first = false;
      BlockVertex& out = vertices_[static_cast<size_t>(k) * 4 + static_cast<size_t>(v)];
      out = {static_cast<float>(p.x + dx), static_cast<float>(p.y + dy), 0.f, 0u,
             static_cast<float>(t[v].x),   static_cast<float>(t[v].y)};
      // Bounds are gathered after transform and snapping, so they cover the vertices as they will
      // be drawn.
      x0 = std::min(x0, out.x);
      y0 = std::min(y0, out.y);
      x1 = std::max(x1, out.x);
      y1 = std::max(y1, out.y);
      any = true;
    }
  }
  if (bounds) {
    // With nothing drawn, the limits still hold their extreme start values; callers get an empty
    // rectangle at zero instead.
    if (!any) x0 = y0 = x1 = y1 = 0;
    bounds[0] = x0;
    bounds[1] = y0;
    bounds[2] = x1;
    bounds[3] = y1;
  }
  return 1;
}

uint32_t MultiBlockMgr::GetPixelAt(const DPOINT&) {
  // All bits set is the answer when no pixel can be read; the text bitmap version returns the same
  // on failure.
  return 0xFFFFFFFFu;
}

// ---- Text bitmap blocks ----

TBMultiBlockMgr::~TBMultiBlockMgr() {
  ClearBlocks(0);
}

// A nonzero keepList drops only the textures and keeps the layouts, bitmap and element, which
// OnDeviceRestored needs to build the blocks again.
void TBMultiBlockMgr::ClearBlocks(int32_t keepList) {
  for (Entry& e : blocks_) e.record.texture.reset();
  if (keepList) return;
  blocks_.clear();
  if (thumb_) {
    ImageThumb* t = thumb_;
    // The member is cleared before Release, so code run by the release cannot reach the old
    // pointer through this manager.
    thumb_ = nullptr;
    t->Release();
  }
  ReleaseRef(element_);
}

void TBMultiBlockMgr::SetSource(ImageThumb* thumb, ImageDsp* element) {
  // Drops this manager's references before the new ones are taken, so the caller must hold its own
  // references to both arguments during the call.
  ClearBlocks(0);
  if (thumb) thumb->AddRef();
  thumb_ = thumb;
  ReplaceRef(element_, element);
  if (thumb_ && thumb_->GetKind() == 1) Split();
}

// Appends to blocks_, so callers empty the list first. The pixels are read from directly behind
// the bitmap header.
void TBMultiBlockMgr::Split() {
  const PackedBitmapHeader* bm = thumb_ ? thumb_->GetBitmap() : nullptr;
  if (!bm || !element_ || bm->width <= 0 || bm->height <= 0 || (bm->bitCount != 32 && bm->bitCount != 24))
    return;
  IRenderDevice* device = element_->GetElementRenderDevice();
  // An element without a device counts as drawing on the hardware device.
  const bool widen = !device || device->IsHardware();
  const int32_t stride = PackedStride(bm->width, bm->bitCount);
  const int32_t count = BlockColumns(bm->width) * BlockRows(bm->height);
  uint8_t* rows = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bm + 1));
  for (int32_t k = 0; k < count; ++k) {
    Entry e;
    e.layout = LayoutBlock(bm->width, bm->height, k, widen);
    BitmapRegion region;
    region.rect = e.layout.overlapped;
    // The region keeps the stride of the whole bitmap, so stepping down a row from the block's
    // first pixel stays in the same column. With stride 400 and 32 bits, top 2 and left 3 start at
    // byte 800 + 12 = 812.
    region.stride = stride;
    region.bitsPerPixel = static_cast<int16_t>(bm->bitCount);
    region.pixels = rows + static_cast<size_t>(region.rect.top) * stride +
                    static_cast<size_t>(region.rect.left) * (bm->bitCount / 8);
    element_->SetBitmapRegion(&region, kTexturePremultiplied);
    // The element builds one texture at a time; it is moved into the record before the next round
    // uses the element again.
    element_->SwapTexture(&e.record.texture);
    blocks_.push_back(std::move(e));
  }
}

BlockRecord* TBMultiBlockMgr::GetBlock(int32_t index, int32_t) {
  if (index < 0 || index >= GetBlockCount()) return nullptr;
  // Points into the vector, so the result is valid only until blocks_ is cleared or grows.
  return &blocks_[static_cast<size_t>(index)].record;
}

void TBMultiBlockMgr::OnDeviceLost(IRenderDevice*) {
  ClearBlocks(1);
  ReleaseVertexBuffer();
}

void TBMultiBlockMgr::OnDeviceRestored(IRenderDevice* device) {
  if (!device || !thumb_ || thumb_->GetKind() != 1) return;
  // Split can make the element let go of this manager; the extra reference keeps it alive until
  // the end of the call.
  Ref<TBMultiBlockMgr> hold(this);
  // Splitting builds each block through the element's own surface, which detaches the element's
  // block manager: an element shown through this manager gets it back afterwards.
  const bool attached = element_ && element_->GetBlockManager() == this;
  // Device loss left the entries in place without textures; Split would append a second set behind
  // them.
  blocks_.clear();
  Split();
  if (attached && element_) element_->SetBlockManager(this);
}

void TBMultiBlockMgr::UpdateBlockGeometry(const DRect& origin) {
  // The blocks are cut in bitmap pixels; the element is laid out in units, which at a display scale
  // other than 1 hold more than one pixel: the bitmap is spread over the element, as a single surface is.
  const PackedBitmapHeader* bm = thumb_ ? thumb_->GetBitmap() : nullptr;
  const double w = origin.right - origin.left, h = origin.bottom - origin.top;
  // A bitmap 300 pixels wide over an element 200 units wide gives 2/3, so a block edge at pixel
  // 150 lands at 100. Without a usable size, one pixel counts as one unit.
  const double kx = bm && bm->width > 0 && w > 0 ? w / bm->width : 1;
  const double ky = bm && bm->height > 0 && h > 0 ? h / bm->height : 1;
  for (Entry& e : blocks_) {
    const IntRect& b = e.layout.block;
    // Both edges are computed from the origin, not from a width. Neighbours scale the same pixel
    // number, so their shared edge is identical and no gap opens.
    const double l = origin.left + b.left * kx, r = origin.left + b.right * kx;
    const double t = origin.top + b.top * ky, u = origin.top + b.bottom * ky;
    e.record.corners[0] = {l, t};
    e.record.corners[1] = {l, u};
    e.record.corners[2] = {r, t};
    e.record.corners[3] = {r, u};
    BlockTexCoords(b, e.layout.overlapped, e.record.texCoords);
  }
}

// Turns p into a bitmap pixel by its place within the joint bounds of the block corners, so it
// depends on the geometry last built. Only 32-bit bitmaps can be read.
uint32_t TBMultiBlockMgr::GetPixelAt(const DPOINT& p) {
  const PackedBitmapHeader* bm = thumb_ ? thumb_->GetBitmap() : nullptr;
  if (blocks_.empty() || !bm || bm->bitCount != 32) return 0xFFFFFFFFu;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const Entry& e : blocks_)
    for (int i = 0; i < 3; ++i) {
      x0 = std::min(x0, e.record.corners[i].x);
      x1 = std::max(x1, e.record.corners[i].x);
      y0 = std::min(y0, e.record.corners[i].y);
      y1 = std::max(y1, e.record.corners[i].y);
    }
  if (x1 <= x0 || y1 <= y0) return 0xFFFFFFFFu;
  // Rounds to the nearest pixel number, so 24.6 reads pixel 25. The 64-bit type holds positions
  // well outside the bitmap until the range check rejects them.
  const int64_t x = static_cast<int64_t>(std::floor((p.x - x0) / (x1 - x0) * bm->width + 0.5));
  const int64_t y = static_cast<int64_t>(std::floor((p.y - y0) / (y1 - y0) * bm->height + 0.5));
  if (x < 0 || y < 0 || x >= bm->width || y >= bm->height) return 0xFFFFFFFFu;
  uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(bm + 1) + y * PackedStride(bm->width, 32) + x * 4, 4);
  return v;
}

// ---- Photo blocks ----

PVMultiBlockMgr::~PVMultiBlockMgr() {
  ReleaseBlocks(0);
  if (layer_) layer_->Release();
}

void PVMultiBlockMgr::SetLayer(IVILayer* layer) {
  // A layer that reports a scale of 0 cannot be placed; it is treated as no layer.
  if (layer && layer->GetScale() == 0) layer = nullptr;
  // Setting the current layer again keeps its uploaded blocks; past this point they are thrown
  // away.
  if (layer == layer_) return;
  ReleaseBlocks(0);
  if (layer_) layer_->Release();
  layer_ = layer;
  if (!layer_) return;
  layer_->AddRef();
  int32_t sw = 0, sh = 0;
  StoredSize(&sw, &sh);
  const int32_t count = BlockColumns(sw) * BlockRows(sh);
  layout_.reserve(static_cast<size_t>(std::max(count, 0)));
  // Only rectangles are prepared here, for the full layer; textures follow in UpdateVisibleBlocks
  // once a block becomes visible.
  for (int32_t k = 0; k < count; ++k) layout_.push_back(LayoutBlock(sw, sh, k, true));
}

// Gives the size in the layer's stored orientation, in which blocks are cut. A layer reporting 300
// x 200 with code 6 is stored as 200 x 300. Without a layer, both are 0.
void PVMultiBlockMgr::StoredSize(int32_t* w, int32_t* h) const {
  *w = *h = 0;
  if (!layer_) return;
  layer_->GetSize(w, h);
  if (IsSwappedOrientation(layer_->GetRotation())) std::swap(*w, *h);
  *w = std::max(*w, 0);
  *h = std::max(*h, 0);
}

int32_t PVMultiBlockMgr::IsDisplayScaleDifferent(double sx, double sy) const {
  return (std::fabs(sx - sx_) > 1e-6 || std::fabs(sy - sy_) > 1e-6) ? 1 : 0;
}

// Image pixels per layer pixel; callers treat 0 as nothing to draw. A layer scale with all bits
// set means it is worked out from the sizes: an image of 4000 x 3000 over a layer of 1000 x 750
// gives 4.
double PVMultiBlockMgr::GetLayerScale() const {
  if (!layer_) return 0;
  const uint32_t s = layer_->GetScale();
  if (s == 0) return 0;
  if (s != 0xFFFFFFFFu) return s;
  int32_t lw = 0, lh = 0;
  layer_->GetSize(&lw, &lh);
  if (lw <= 0 || lh <= 0) return 0;
  return std::max(double(imageW_) / lw, double(imageH_) / lh);
}

int32_t PVMultiBlockMgr::ComputeBlockAlignedRect(const IntRect& visible, IntRect* out, double zoom) {
  // Stored even when the call ends early below, because UpdateBlockGeometry uses it later. In that
  // early case out is left untouched.
  zoom_ = zoom;
  const double s = GetLayerScale();
  if (!layer_ || !out || s <= 0) return 1;
  int32_t sw = 0, sh = 0;
  StoredSize(&sw, &sh);
  const uint16_t rotation = layer_->GetRotation();
  const int32_t degrees = OrientationToDegrees(rotation);
  // Blocks lie on a grid in stored pixels, so the visible part is turned and scaled into that
  // space, widened to block edges there, then scaled and turned back.
  const IntRect r = RotateRect(visible, degrees, imageW_, imageH_);
  int64_t x0 = static_cast<int64_t>(std::floor(r.left / s)), y0 = static_cast<int64_t>(std::floor(r.top / s));
  int64_t x1 = std::min<int64_t>(sw, static_cast<int64_t>(std::ceil(r.right / s)));
  int64_t y1 = std::min<int64_t>(sh, static_cast<int64_t>(std::ceil(r.bottom / s)));
  // Rounds toward minus infinity: -1 becomes -kBlockSize, where plain division would give 0.
  auto down = [](int64_t v) {
    return v >= 0 ? v / kBlockSize * kBlockSize : -((-v + kBlockSize - 1) / kBlockSize) * kBlockSize;
  };
  auto up = [](int64_t v, int64_t limit) {
    const int64_t a = (v + kBlockSize - 1) / kBlockSize * kBlockSize;
    // The last block may be cut short, so rounding up stops at the edge of the stored bitmap.
    return limit < a ? limit : a;
  };
  x0 = down(x0);
  y0 = down(y0);
  x1 = up(x1, sw);
  y1 = up(y1, sh);
  int32_t iw = imageW_, ih = imageH_;
  // The clamp and the turn back work in stored orientation, so both need the image size with its
  // sides exchanged.
  if (IsSwappedOrientation(rotation)) std::swap(iw, ih);
  IntRect back{
      static_cast<int32_t>(std::max<double>(0, x0 * s)), static_cast<int32_t>(std::max<double>(0, y0 * s)),
      static_cast<int32_t>(std::min<double>(iw, x1 * s)), static_cast<int32_t>(std::min<double>(ih, y1 * s))};
  *out = RotateRect(back, -degrees, iw, ih);
  return 1;
}

void PVMultiBlockMgr::UpdateVisibleBlocks(const IntRect& rect, ImageDsp* element) {
  if (!layer_ || !element || rect.IsEmpty()) return;
  // Keeps the element alive through the upload calls below.
  Ref<ImageDsp> hold(element);
  const double s = GetLayerScale();
  if (s <= 0) return;
  int32_t sw = 0, sh = 0;
  StoredSize(&sw, &sh);
  const IntRect r = RotateRect(rect, OrientationToDegrees(layer_->GetRotation()), imageW_, imageH_);
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(r.left / s)));
  const int32_t x1 = std::min(sw, static_cast<int32_t>(std::ceil(r.right / s)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(r.top / s)));
  const int32_t y1 = std::min(sh, static_cast<int32_t>(std::ceil(r.bottom / s)));
  std::map<int32_t, BlockRecord> next;
  if (x1 > x0 && y1 > y0) {
    // Blocks are counted from x0 and y0, so the rectangle is expected to begin on block edges, as
    // ComputeBlockAlignedRect arranges.
    const int32_t cols = (x1 - x0 + kBlockSize - 1) / kBlockSize,
                  rows = (y1 - y0 + kBlockSize - 1) / kBlockSize;
    for (int32_t i = 0; i < cols; ++i) {
      const int32_t base = GetBlockIndex(sw, sh, x0 + kBlockSize * i, y0);
      // Adding j walks down one column, as the numbering runs. The lookup itself creates the empty
      // record that is filled below.
      for (int32_t j = 0; j < rows; ++j) next[base + j];
    }
  }
  for (auto& [index, record] : next) {
    if (index < 0 || static_cast<size_t>(index) >= layout_.size()) continue;
    auto old = map_.find(index);
    // A live texture is moved over without another upload; one lost with its device is not alive
    // and is built again.
    if (old != map_.end() && old->second.texture && old->second.texture->IsAlive()) {
      record.texture = std::move(old->second.texture);
      continue;
    }
    BitmapRegion region;
    region.rect = layout_[static_cast<size_t>(index)].overlapped;
    const bool locked = layer_->LockRect(&region) == 0 && region.pixels;
    // Has to run between lock and unlock, while the pixels may be read. After a failed lock the
    // element gets null and the upload is not counted.
    element->SetBitmapRegion(locked ? &region : nullptr, 0);
    if (locked) {
      layer_->UnlockRect(&region);
      ++uploads_;
    }
    element->SwapTexture(&record.texture);
  }
  map_.swap(next);  // the blocks left in `next` are no longer visible and go with it
  // Remembered because UpdateBlockGeometry places the blocks relative to its top-left corner.
  visible_ = rect;
}

void PVMultiBlockMgr::ReleaseBlocks(int32_t keepLayout) {
  for (auto& entry : map_) entry.second.texture.reset();
  // Keeping the layout also keeps the map entries without textures, so the next
  // UpdateVisibleBlocks uploads those still visible.
  if (keepLayout) return;
  map_.clear();
  layout_.clear();
  visible_ = IntRect();
}

std::vector<int32_t> PVMultiBlockMgr::GetHeldIndices() const {
  std::vector<int32_t> out;
  for (const auto& entry : map_)
    if (entry.second.texture) out.push_back(entry.first);
  return out;
}

// The index is a position among the blocks now in map_, in ascending order of their keys, not a
// grid number. Stepping there takes time in proportion to the index.
BlockRecord* PVMultiBlockMgr::GetBlock(int32_t index, int32_t) {
  if (index < 0 || index >= GetBlockCount()) return nullptr;
  auto it = map_.begin();
  std::advance(it, index);
  return &it->second;
}

void PVMultiBlockMgr::OnDeviceLost(IRenderDevice*) {
  ReleaseVertexBuffer();
  ReleaseBlocks(1);
}

void PVMultiBlockMgr::UpdateBlockGeometry(const DRect& origin) {
  const double s = GetLayerScale();
  if (!layer_ || s <= 0) return;
  int32_t lw = 0, lh = 0;
  layer_->GetSize(&lw, &lh);
  if (lw <= 0 || lh <= 0) return;
  const double vx0 = std::max(0.0, std::floor(visible_.left / s)),
               vy0 = std::max(0.0, std::floor(visible_.top / s));
  // Corrects for a scale that does not divide evenly: an image 1001 wide, a layer 500 wide and a
  // scale of 2 give 1.001. Multiplied by s below, this becomes the true ratio of image to layer.
  const double kx = sx_ * zoom_ * (imageW_ / (lw * s)), ky = sy_ * zoom_ * (imageH_ / (lh * s));
  const int32_t a = OrientationToDegrees(layer_->GetRotation());
  int32_t SW = 0, SH = 0;
  StoredSize(&SW, &SH);
  for (auto& [index, record] : map_) {
    if (index < 0 || static_cast<size_t>(index) >= layout_.size()) continue;
    const BlockLayout& l = layout_[static_cast<size_t>(index)];
    DPOINT c[4] = {{double(l.block.left), double(l.block.top)},
                   {double(l.block.left), double(l.block.bottom)},
                   {double(l.block.right), double(l.block.top)},
                   {double(l.block.right), double(l.block.bottom)}};
    for (DPOINT& p : c) {
      // Both new coordinates need the old ones, so the point is copied before it is overwritten.
      const DPOINT q = p;
      if (a == 90)
        p = {q.y, SW - q.x};
      else if (a == 180)
        p = {SW - q.x, SH - q.y};
      else if (a == 270)
        p = {SH - q.y, q.x};
      // A turned corner keeps its number, so it stays paired with its texture coordinate and the
      // picture turns with the block.
      record.corners[&p - c] = {origin.left + (p.x - vx0) * kx * s, origin.top + (p.y - vy0) * ky * s};
    }
    BlockTexCoords(l.block, l.overlapped, record.texCoords);
  }
}

}  // namespace PubQuillon
