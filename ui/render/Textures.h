#pragma once
// Device surfaces from bitmaps: the premultiplication table and the builder that turns a 24- or 32-bit
// bitmap into a surface of a rendering device, normally with a one-pixel transparent border around the
// image (texture coordinates and source rectangles skip it).
//
// Packed bitmaps handed between the text engine, the builders and the image elements are 32 bits per
// pixel, premultiplied blue-green-red-alpha, top row first (flag 2 says so to the builder).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/core/MarkupValue.h"

namespace PubQuillon {

inline constexpr int32_t kTexturePremultiplied = 1;  // 32-bit source already premultiplied: copied as is
inline constexpr int32_t kTextureTopDown = 2;        // rows top row first (else bottom-up)
inline constexpr int32_t kTextureNoBorder = 4;       // exactly the image size

// 511 x 256 entries; the returned pointer is row 0, rows -255..255 are valid:
// entry [(i << 8) | j] = low byte of (i * j + 127) / 255 (division truncating toward zero).
const uint8_t* GetMulDiv255Table();

struct DibDescriptor {
  int32_t width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;  // bytes per row, positive
  int32_t bitCount = 0;
};

// The surface, or null: a missing device or pixels, an empty image, a short stride, a depth other than
// 8 (grey), 24 or 32 bits and a surface the device cannot make all fail (no surface is handed out
// unfilled).
std::unique_ptr<plat::GraphicsSurface> CreateTextureFromDib(plat::GraphicsDevice* device,
                                                            const DibDescriptor& dib, int32_t flags);

// ---- Geometry that places a surface made by CreateTextureFromDib (with its border) ----
//
// A textured grid is a set of cells: every column span meets every row span. A span runs from one target
// position to another (target units, which the drawing matrix maps to pixels) and shows the texture
// between two positions in its pixels (border included). Neighbouring cells of one texture join without
// seams (samples are taken from the whole texture). `placement` maps the cells' positions first.

struct GridSpan {
  double from = 0, to = 0;        // target units
  double srcFrom = 0, srcTo = 0;  // texture pixels
};

struct TexturedGrid {
  std::vector<GridSpan> columns, rows;
  plat::Affine placement;
  // The smallest rectangle holding every corner, after the placement (target units).
  float boundsLeft = 0, boundsTop = 0, boundsRight = 0, boundsBottom = 0;
  bool IsEmpty() const { return columns.empty() || rows.empty(); }
  void Clear() { *this = TexturedGrid{}; }
};

// Draws every cell of the grid (empty cells skipped), its placement followed by the matrix, faded by
// alpha.
void DrawTexturedGrid(plat::GraphicsDevice* device, plat::GraphicsSurface* texture, const TexturedGrid& grid,
                      const plat::Affine& matrix, uint8_t alpha);

// The part `drawing` of an image shown at `image` (both in target units) as one quad of a texture of
// texWidth x texHeight pixels (a one-pixel border around the image). With a matrix the quad is placed by
// it; either way the image's top-left corner is moved onto a whole pixel (so texels meet pixels). An empty
// drawing rectangle gives an empty grid; 1 when the grid has a cell.
int32_t BuildImageQuad(int32_t texWidth, int32_t texHeight, const plat::Affine* matrix, const DRect& drawing,
                       const DRect& image, TexturedGrid* out);

// A frame drawn from a texture: the margins keep their size (they shrink together with the image when the
// target is smaller than it), the centre keeps its size, and the growth is split into two stretch bands on
// either side of the centre that repeat the texel at the margin.
struct NineBlockParams {
  int32_t kind = 1;                        // must be 1
  double imageWidth = 0, imageHeight = 0;  // image units; 0: the texture's size without its border
  double left = 0, right = 0, top = 0, bottom = 0;
};

// 1 with the 5 x 5 cells of the frame over the target (0, 0, targetWidth, targetHeight), grown by one texel
// on each side for the texture's border; 0 for a wrong kind, a texture without border, a target without
// area or values that are not finite. Margins are clamped to the image and a left margin beyond the right
// one leaves the centre empty (likewise top and bottom). `scale` (sx, sy), when given, divides the image
// width and the horizontal margins by sx and the vertical ones by sy.
int32_t BuildNineBlock(int32_t texWidth, int32_t texHeight, const NineBlockParams& params, double targetWidth,
                       double targetHeight, const double* scale, TexturedGrid* out);

// A tile repeated over a target, drawn with few cells: the tile is packed Q x O times into one texture
// (Q = max(1, 239 / tile width in texels), likewise O) framed by its wrap-around neighbours, and the grid
// shows that texture once per Q x O tiles.
struct TileParams {
  int32_t kind = 2;                      // must be 2
  double tileWidth = 0, tileHeight = 0;  // target units; 0: the tile texture's size without its border
  double offsetX = 0, offsetY = 0;       // where the tiling starts within the first tile
};

// The repeated texture (made on `device` from the tile texture) and its grid over the target (0, 0,
// targetWidth, targetHeight); 1 when both were made. Offsets are taken modulo the tile size, so a negative
// offset or one beyond a tile shifts the same periodic picture.
int32_t BuildTileTextures(plat::GraphicsDevice* device, plat::GraphicsSurface* tile, const TileParams& params,
                          double targetWidth, double targetHeight,
                          std::unique_ptr<plat::GraphicsSurface>* outTexture, TexturedGrid* out);

// 32-bit pixels in memory (layout of Graphics.h).
struct PixelPlane {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, stride = 0;
};

// Fills the destination rectangle with the source area [restartColumn, endColumn) x [restartRow, endRow)
// repeated, starting at source (startColumn, startRow): after the end column the source goes back to the
// restart column, after the end row to the restart row. false, with nothing copied, when an area lies
// outside its plane or the start is outside the source area.
bool TiledCopy(const PixelPlane& source, const PixelPlane& destination, int32_t restartColumn,
               int32_t restartRow, int32_t endColumn, int32_t endRow, int32_t startColumn, int32_t startRow,
               const plat::PixelRect& destinationRect);

}  // namespace PubQuillon
