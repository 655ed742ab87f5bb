#pragma once
// Block managers: an image too large for one surface is cut into 252-pixel square blocks, each with a
// surface of its own, built from the block widened by one pixel towards each neighbour (so filtering
// at a seam reads the neighbour's real pixels) plus a one-pixel transparent border. The manager works
// out where each block is drawn and keeps the vertices of all blocks in one array; the image display
// element draws them. The photo manager keeps surfaces only for the blocks of the visible part.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Object.h"
#include "ui/core/QulMatrix.h"

namespace PubQuillon {

class ImageDsp;
class IRenderDevice;
class IVILayer;

inline constexpr int32_t kBlockSize = 252;

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const IntRect&) const = default;
};

// A locked pixel region: the rectangle and a pointer to its top-left pixel, rows top-down.
struct BitmapRegion {
  uint32_t size = sizeof(BitmapRegion);
  IntRect rect;
  uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int16_t bitsPerPixel = 0;
};

struct BlockVertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(BlockVertex) == 24, "vertices are 24 bytes");

struct BlockRecord {
  std::unique_ptr<plat::GraphicsSurface> texture;
  DPOINT corners[4]{};  // top-left, bottom-left, top-right, bottom-right (a triangle strip)
  DPOINT texCoords[4]{};
};

struct BlockLayout {
  IntRect block;
  IntRect overlapped;
};

// Columns and rows of a grid over a width x height source.
int32_t BlockColumns(int32_t width);
int32_t BlockRows(int32_t height);
// The index (column-major) of the block holding pixel (x, y) of a width x height source.
int32_t GetBlockIndex(int32_t width, int32_t height, int32_t x, int32_t y);
// Block i (column-major) of the grid and its rectangle widened towards its neighbours.
BlockLayout LayoutBlock(int32_t width, int32_t height, int32_t index, bool widen);
// Texture coordinates of a block from its own and its widened rectangle (one-pixel border skipped).
void BlockTexCoords(const IntRect& block, const IntRect& overlapped, DPOINT out[4]);

int32_t OrientationToDegrees(uint16_t code);
bool IsSwappedOrientation(uint16_t code);
// Displayed orientation -> stored orientation of a rectangle in an image of size (w, h) as displayed.
IntRect RotateRect(const IntRect& rect, int32_t degrees, int32_t w, int32_t h);

class MultiBlockMgr : public Object {
 public:
  ~MultiBlockMgr() override = default;
  virtual BlockRecord* GetBlock(int32_t index, int32_t access) = 0;
  virtual int32_t GetBlockCount() const = 0;
  virtual void OnDeviceLost(IRenderDevice* device) = 0;
  virtual void OnDeviceRestored(IRenderDevice* device) = 0;
  // Positions every block for the element's rectangle (origin: its laid-out rectangle), maps the
  // corners through the transform, culls and clips against the clip rectangle, and fills the
  // vertex array. bounds receives the vertices' bounding box.
  virtual int32_t BuildGeometry(IRenderDevice* device, const QulMatrix* transform, const DRect& origin,
                                const DRect* clip, float bounds[4], int32_t snap);
  virtual uint32_t GetPixelAt(const DPOINT& point);
  virtual void UpdateBlockGeometry(const DRect& origin) = 0;

  const std::vector<BlockVertex>& GetVertices() const { return vertices_; }
  bool HasVertexBuffer() const { return hasVertices_; }

 protected:
  void ReleaseVertexBuffer() {
    vertices_.clear();
    hasVertices_ = false;
  }

 private:
  std::vector<BlockVertex> vertices_;
  bool hasVertices_ = false;
};

class ImageThumb;

// Covers one whole bitmap from an image source (a text bitmap larger than the texture limits): all
// blocks are built at once and kept. Blocks are widened towards their neighbours unless the element
// draws on the software device.
class TBMultiBlockMgr : public MultiBlockMgr {
 public:
  TBMultiBlockMgr() = default;
  ~TBMultiBlockMgr() override;
  void SetSource(ImageThumb* thumb, ImageDsp* element);
  void ClearBlocks(int32_t keepList);

  BlockRecord* GetBlock(int32_t index, int32_t access) override;
  int32_t GetBlockCount() const override { return static_cast<int32_t>(blocks_.size()); }
  void OnDeviceLost(IRenderDevice* device) override;
  void OnDeviceRestored(IRenderDevice* device) override;
  uint32_t GetPixelAt(const DPOINT& point) override;
  void UpdateBlockGeometry(const DRect& origin) override;

 private:
  struct Entry {
    BlockLayout layout;
    BlockRecord record;
  };
  void Split();

  std::vector<Entry> blocks_;
  ImageThumb* thumb_ = nullptr;  // one reference
  ImageDsp* element_ = nullptr;  // one reference
};

class PVMultiBlockMgr : public MultiBlockMgr {
 public:
  PVMultiBlockMgr() = default;
  ~PVMultiBlockMgr() override;

  void SetLayer(IVILayer* layer);
  IVILayer* GetLayer() const { return layer_; }
  void SetImageSize(int32_t width, int32_t height) {
    imageW_ = width;
    imageH_ = height;
  }
  void SetDisplayScale(double sx, double sy) {
    sx_ = sx;
    sy_ = sy;
  }
  int32_t IsDisplayScaleDifferent(double sx, double sy) const;
  // Image pixels per layer pixel; 0 without a usable layer.
  double GetLayerScale() const;
  int32_t ComputeBlockAlignedRect(const IntRect& visible, IntRect* out, double zoom);
  void UpdateVisibleBlocks(const IntRect& rect, ImageDsp* element);
  void ReleaseBlocks(int32_t keepLayout);
  double GetZoom() const { return zoom_; }
  const IntRect& GetVisibleRect() const { return visible_; }
  // Block indices held now (ascending).
  std::vector<int32_t> GetHeldIndices() const;
  // Surfaces made since the manager was created (blocks locked and uploaded).
  int64_t GetUploadCount() const { return uploads_; }

  BlockRecord* GetBlock(int32_t index, int32_t access) override;
  int32_t GetBlockCount() const override { return static_cast<int32_t>(map_.size()); }
  void OnDeviceLost(IRenderDevice* device) override;
  void OnDeviceRestored(IRenderDevice*) override {}
  void UpdateBlockGeometry(const DRect& origin) override;

 private:
  void StoredSize(int32_t* w, int32_t* h) const;

  int32_t imageW_ = 0, imageH_ = 0;
  IVILayer* layer_ = nullptr;  // one reference
  std::vector<BlockLayout> layout_;
  IntRect visible_;
  std::map<int32_t, BlockRecord> map_;
  double zoom_ = 0;
  double sx_ = 1, sy_ = 1;
  int64_t uploads_ = 0;
};

}  // namespace PubQuillon
