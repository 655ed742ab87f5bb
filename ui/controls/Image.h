#pragma once
// The image element (markup "Image"): one picture from a file (`File`) or from an image source handed
// over by code, drawn in one of three kinds. Normal fits the whole picture into the layout slot by
// `Stretch` through a private display child (ImageDsp) that loads and draws it; NineBlock keeps the
// picture's four margins at their size and spreads the parts between them; Tile repeats the picture.
// NineBlock and Tile share the image cache's entry and device surface of the file with every other
// element showing it, and draw through the textured-grid builders of the rendering library.
//
// Pictures are decoded synchronously on the UI thread, at the first need (the first device surface, the
// first alpha query or a refresh), and once per file for all elements and devices, reduced to fit one
// device surface.

#include <cstdint>
#include <memory>
#include <string>

#include "ui/display/ImageDsp.h"
#include "ui/render/Textures.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImageData;
struct DeviceImage;

inline constexpr TypeId kTypeImage = 16;

inline constexpr PropertyId kPropImageFile = 0x100001;
inline constexpr PropertyId kPropImageStretch = 0x100002;
inline constexpr PropertyId kPropImageKind = 0x100003;
inline constexpr PropertyId kPropImageExtWidth = 0x100004;
inline constexpr PropertyId kPropImageExtHeight = 0x100005;
inline constexpr PropertyId kPropImageNBLeft = 0x100006;
inline constexpr PropertyId kPropImageNBTop = 0x100007;
inline constexpr PropertyId kPropImageNBRight = 0x100008;
inline constexpr PropertyId kPropImageNBBottom = 0x100009;
inline constexpr PropertyId kPropImageTileOffsetX = 0x10000A;
inline constexpr PropertyId kPropImageTileOffsetY = 0x10000B;

// `Stretch` values.
inline constexpr uint32_t kStretchNone = 0;
inline constexpr uint32_t kStretchUniform = 1;
inline constexpr uint32_t kStretchUniformToFill = 2;
inline constexpr uint32_t kStretchFill = 3;

// `Kind` values.
inline constexpr uint32_t kImageKindNormal = 0;
inline constexpr uint32_t kImageKindNineBlock = 1;
inline constexpr uint32_t kImageKindTile = 2;

// The layout change bit that asks for a new measure when the picture's natural size may change.
inline constexpr uint32_t kImageSourceLayoutChange = 0x80;

// The class's eleven rows, in registration order.
const PropertyTableRow* GetImagePropertyRows(size_t* count);
// A `Stretch` or `Kind` name (ASCII case ignored) as its value; false for an unknown name.
bool ParseImageStretch(const wchar_t* text, uint32_t* out);
bool ParseImageKind(const wchar_t* text, uint32_t* out);

// The desired size of the Normal kind: available aw x ah, natural nw x nh.
DPOINT FitImageSize(uint32_t stretch, double aw, double ah, double nw, double nh);

class Image : public Element {
 public:
  Image();
  ~Image() override;

  TypeId GetTypeId() const override { return kTypeImage; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  void SetAlpha(uint8_t alpha) override;
  void RenderBackground() override;
  int32_t GetClipRect(DRect* out) override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void OnRenderUpdate() override;
  uint8_t GetAlphaAt(const DPOINT& point) override;
  int32_t GetClipBound() override;
  void OnRenderTransformChanged() override;

  // Sets `File` (dropping an image source first); 1 when the value changed.
  int32_t SetFile(const wchar_t* path);
  std::wstring GetFile() const;
  // Shows an image source (reference added; null for none) and clears `File`.
  void SetImageThumb(ImageThumb* thumb);
  ImageThumb* GetImageThumb() const { return thumb_; }
  // Re-reads the picture after its content changed (Normal only); answers the kind.
  int32_t RefreshSource();

  uint32_t GetStretch() const { return GetDwordProperty(kPropImageStretch, kStretchUniform); }
  int32_t SetStretch(uint32_t v) { return SetDwordProperty(kPropImageStretch, v); }
  uint32_t GetKind() const { return GetDwordProperty(kPropImageKind, kImageKindNormal); }
  int32_t SetKind(uint32_t v) { return SetDwordProperty(kPropImageKind, v); }
  int32_t SetExtWidth(double v) { return SetDoubleProperty(kPropImageExtWidth, v); }
  int32_t SetExtHeight(double v) { return SetDoubleProperty(kPropImageExtHeight, v); }
  int32_t SetNBLeft(double v) { return SetDoubleProperty(kPropImageNBLeft, v); }
  int32_t SetNBTop(double v) { return SetDoubleProperty(kPropImageNBTop, v); }
  int32_t SetNBRight(double v) { return SetDoubleProperty(kPropImageNBRight, v); }
  int32_t SetNBBottom(double v) { return SetDoubleProperty(kPropImageNBBottom, v); }
  int32_t SetTileOffsetX(double v) { return SetDoubleProperty(kPropImageTileOffsetX, v); }
  int32_t SetTileOffsetY(double v) { return SetDoubleProperty(kPropImageTileOffsetY, v); }

  // What the element holds (for its callers' checks).
  ImageDsp* GetDisplayChild() const { return display_; }
  void GetNaturalSize(int32_t* width, int32_t* height) const {
    *width = naturalW_;
    *height = naturalH_;
  }
  ImageData* GetCacheEntry() const { return entry_; }
  // The file shown at the current display scale: at a scale of 1.5 or more a "name@2x.png" beside
  // "name.png" stands in for it (not for the Tile kind). `pictureScale` gets its picture pixels per
  // logical unit (2 for the stand-in, else 1); natural sizes and nine-block margins are divided by it.
  std::wstring GetShownFile(int32_t* pictureScale) const;
  int32_t GetShownScale() const { return shownScale_; }
  DeviceImage* GetDeviceImage() const { return deviceImage_; }
  const TexturedGrid& GetGeometry() const { return grid_; }

 private:
  void ReleaseAll();
  void EnsureDisplayChild();
  void RemoveDisplayChild();
  void RefreshNaturalSize();
  void InvalidateSource();
  void LoadBlockSource();
  void BuildThumbTexture();
  void AcquireDeviceImage();
  void ReleaseFileSource();
  void RebuildGeometry();
  plat::GraphicsSurface* SourceSurface() const;
  IRenderDevice* WindowDevice() const;

  // Sources: at most one of an image source and a file is in force.
  ImageThumb* thumb_ = nullptr;  // one reference
  ImageDsp* display_ = nullptr;  // the Normal kind's child; one reference besides the child list's
  int32_t naturalW_ = 0, naturalH_ = 0;
  bool sourceChanged_ = false;       // File, the image source or Kind changed since the last load
  bool pushSource_ = false;          // the natural size was re-read; the display child awaits the source
  std::wstring shownFile_;           // the file of the last load: File or its 2x stand-in
  int32_t shownScale_ = 1;           // its picture pixels per logical unit
  bool shownForLargeScale_ = false;  // the display scale of the last load asked for 2x pictures

  // NineBlock and Tile: the file's cache entry and its surface for the window's device, or the image
  // source's own surface; the grid that places it (Tile: over the repeated atlas).
  ImageData* entry_ = nullptr;          // one reference
  DeviceImage* deviceImage_ = nullptr;  // one count of entry_'s record
  std::unique_ptr<plat::GraphicsSurface> thumbTexture_;
  std::unique_ptr<plat::GraphicsSurface> atlas_;
  TexturedGrid grid_;
};

}  // namespace PubQuillon
