#pragma once
// Device surfaces from bitmaps: the premultiplication table and the builder that turns a 24- or 32-bit
// bitmap into a surface of a rendering device, normally with a one-pixel transparent border around the
// image (texture coordinates and source rectangles skip it).
//
// Packed bitmaps handed between the text engine, the builders and the image elements are 32 bits per
// pixel, premultiplied blue-green-red-alpha, top row first (flag 2 says so to the builder).

#include <cstdint>
#include <memory>
#include <string>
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

// ---- Memory textures and their device copies ----
//
// A texture the program writes into is kept in memory (32-bit pixels as above, rows width x 4 bytes) and
// its device copy brought up to date by rectangles.

struct SystemTexture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

struct TexturePair {
  std::unique_ptr<plat::GraphicsSurface> device;  // what the device draws
  SystemTexture system;                           // what the program writes
};

// The memory texture of a bitmap, converted as CreateTextureFromDib does it (refusing the same
// bitmaps); false with `out` empty.
bool CreateSystemTextureFromDib(const DibDescriptor& dib, int32_t flags, SystemTexture* out);

// Both textures of a bitmap: the memory texture and its device copy. 1 when both were made.
int32_t CreateTextureFromDib(plat::GraphicsDevice* device, const DibDescriptor& dib, int32_t flags,
                             TexturePair* out);

// Copies a rectangle of the memory texture (the whole texture when null; cut to it) to the same place
// of the device texture. With `createIfMissing` a missing device texture of the memory texture's size
// is made first. 1 when copied; 0, with nothing done, for a missing argument or device texture, an
// empty rectangle, a device texture of another size or a device that refuses the write.
int32_t CopyTextureToDevicePool(plat::GraphicsDevice* device, bool createIfMissing,
                                const SystemTexture& source,
                                std::unique_ptr<plat::GraphicsSurface>* destination,
                                const plat::PixelRect* rect);

// Writes a bitmap into the memory texture at (x + 1, y + 1) (inside the border), cut to the texture and
// converted as CreateTextureFromDib, then brings that rectangle of the device texture up to date. 1 when
// written and copied; 0 for a missing argument, a bitmap refused by the conversion or one that falls
// wholly outside the texture.
int32_t UpdateTextureRegion(const DibDescriptor& dib, int32_t x, int32_t y, int32_t flags,
                            plat::GraphicsDevice* device, TexturePair* pair);

// Makes the texture anew on `to` when it was made on `from` (another device), with the same size and
// pixels, and releases the old one. 1 when the texture is `to`'s at the end (also when from == to); 0,
// with the texture kept, when it cannot be read or made.
int32_t MoveTextureToDevice(std::unique_ptr<plat::GraphicsSurface>* texture, plat::GraphicsDevice* from,
                            plat::GraphicsDevice* to);

// ---- The software device's paths ----

// The index of the image encoder for a MIME type ("image/bmp", "image/jpeg", "image/png", "image/tiff"),
// or -1.
int32_t GetEncoderClsid(const char* mimeType);

// Saves a surface of the device as a JPEG file of quality 100 (colours taken back from premultiplied
// alpha, which JPEG does not keep). The file appears complete or not at all. 1 when saved.
int32_t SaveImageAsJpeg(plat::GraphicsDevice* device, plat::GraphicsSurface* image, const std::wstring& path);

// The software device's bitmap of a DIB: as CreateTextureFromDib, except that a 32-bit source is always
// taken as not premultiplied (flag 1 is not used).
std::unique_ptr<plat::GraphicsSurface> CreateGdipBitmapFromDib(plat::GraphicsDevice* device,
                                                               const DibDescriptor& dib, int32_t flags);

// Fills the rectangle (placed by the matrix) with the image's pixel at (max(x, 0), max(y, 0)); opaque
// black when that pixel cannot be read; nothing when its alpha is 0.
void FillRectWithPixelColour(plat::GraphicsDevice* device, plat::GraphicsSurface* image,
                             const plat::Affine& matrix, const DRect& rect, int32_t x, int32_t y);

// A frame drawn from an image without border in 25 pieces: the margins (shrunk together when the given
// image width exceeds the destination's), the centre at its size, and stretch bands on either side of
// the centre that repeat the column (row) at the centre's edge; where two bands cross, the pixel next to
// the centre's corner. imageWidth / imageHeight 0: the image's own size.
void DrawNineBlockGdip(plat::GraphicsDevice* device, double imageWidth, double imageHeight, double left,
                       double right, double top, double bottom, const DRect& destination,
                       plat::GraphicsSurface* image, const plat::Affine& matrix);

// A tile repeated over the destination from an image that holds it kx x ky times (5 along a side one
// pixel long, else 3): every cell shows the middle copy. `tileWidth` / `tileHeight` are target units (0:
// the tile's pixel size imageWidth x imageHeight); the cells start `offset` before the destination's
// corner and the last may reach past it (the caller clips).
void DrawTiledGdip(plat::GraphicsDevice* device, double tileWidth, double tileHeight, double offsetX,
                   double offsetY, const DRect& destination, plat::GraphicsSurface* image,
                   const plat::Affine& matrix, int32_t imageWidth, int32_t imageHeight);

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
