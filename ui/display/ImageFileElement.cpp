/*
 * Turns a File path or an image source into one straight-alpha pixel copy, makes a device texture
 * from it and draws that through a grid built by the subclass. Setting either input only records
 * pending work and invalidates layout; arranging queues a notification, and OnArranged then does
 * the loading. Each render update rebuilds the grid from the texture for RenderBackground to draw.
 * The pixel copy outlives the texture, so a lost texture is remade without decoding again. File
 * and source exclude each other: setting one drops the other.
 */
#include "ui/display/ImageFileElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/ImageFileService.h"
#include "ui/render/Device.h"
#include "ui/render/Textures.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// 8, 24 or 32-bit packed rows (top row first) as 32-bit straight-alpha rows; false for other depths.
bool ToBgra(const PackedBitmapHeader* h, std::unique_ptr<uint8_t[]>* out) {
  // A null header is accepted, so the result of a failed decode can be passed straight in. On
  // false, out is left untouched.
  if (!h || h->width <= 0 || h->height <= 0) return false;
  const int32_t bits = h->bitCount;
  if (bits != 8 && bits != 24 && bits != 32) return false;
  // Source rows are padded to 4 bytes, output rows are not. A 24-bit row 5 pixels wide holds 15
  // bytes but is 16 apart, and becomes 20 bytes in the output.
  const int32_t stride = PackedStride(h->width, bits);
  const auto* rows = reinterpret_cast<const uint8_t*>(h) + sizeof(PackedBitmapHeader);
  const size_t count = static_cast<size_t>(h->width) * static_cast<size_t>(h->height);
  out->reset(new uint8_t[count * 4]);
  uint8_t* dst = out->get();
  for (int32_t y = 0; y < h->height; ++y) {
    const uint8_t* src = rows + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < h->width; ++x, dst += 4) {
      if (bits == 32) {
        std::memcpy(dst, src + x * 4, 4);
      } else if (bits == 24) {
        std::memcpy(dst, src + x * 3, 3);
        dst[3] = 255;
      } else {
        // The 8-bit value is used directly as a grey level, with no colour table: 200 becomes 200,
        // 200, 200 with alpha 255.
        dst[0] = dst[1] = dst[2] = src[x];
        dst[3] = 255;
      }
    }
  }
  return true;
}

}  // namespace

std::wstring JoinMarkupPath(const std::wstring& folder, const std::wstring& value) {
  if (value.empty()) return {};
  std::wstring v = value;
  std::replace(v.begin(), v.end(), L'\\', L'/');
  std::wstring joined;
  // The test reads the unconverted value, so only a leading forward slash stands alone. With the
  // folder "ui", "/a.png" stays as it is, while "\a.png" loses its leading slash below and gives
  // "ui/a.png".
  if (value[0] == L'/') {
    joined = v;
  } else {
    if (folder.empty()) return {};
    size_t start = 0;
    while (start < v.size() && v[start] == L'/') ++start;
    joined = folder;
    if (joined.back() != L'/') joined += L'/';
    joined += v.substr(start);
  }
  return joined;
}

ImageFileElement::ImageFileElement(const PropertyTableRow* rows, size_t count)
    : rows_(rows), rowCount_(count) {}

ImageFileElement::~ImageFileElement() {
  if (thumb_) thumb_->Release();
}

// The copy takes its own reference to the other element's source through SetImageSource, which
// also schedules the build of its own pixels and texture.
void ImageFileElement::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  if (auto* other = dynamic_cast<ImageFileElement*>(source); other && other->thumb_)
    SetImageSource(other->thumb_);
}

void ImageFileElement::Clear() {
  ReleaseGeometry();
  texture_.reset();
  if (ImageThumb* t = thumb_) {
    // Emptied before the release, so the destructor cannot release the same reference again.
    thumb_ = nullptr;
    t->Release();
  }
  ReleaseImage();
  Element::Clear();
}

int32_t ImageFileElement::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  // Row 0 is the File row, which needs path handling and is read after the loop.
  for (size_t i = 1; i < rowCount_; ++i) {
    w.clear();
    if (loader->GetAttribute(w, MyApp::AnsiToWide(rows_[i].name).c_str()) && !w.empty())
      SetDoubleProperty(rows_[i].id, ParseDoubleW(w.c_str()));
  }
  w.clear();
  // The text is joined with the markup folder as a path only when it was not taken as a markup
  // extension.
  if (loader->GetAttribute(w, L"File") && !w.empty() &&
      !ApplyMarkupExtensionTextW(loader, rows_[0].id, w.c_str())) {
    const std::wstring path = JoinMarkupPath(loader->GetBaseFolderText(), w);
    if (!path.empty()) SetFile(path.c_str());
  }
  return 1;
}

PropertyId ImageFileElement::GetPropertyId(const char* name) {
  if (const PropertyTableRow* row = FindPropertyRow(rows_, rowCount_, name)) return row->id;
  return Element::GetPropertyId(name);
}

// A name from the table is settled here even on failure: null text, a null out or unparsable text
// returns 0 without trying the base class.
int32_t ImageFileElement::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (const PropertyTableRow* row = FindPropertyRow(rows_, rowCount_, name)) {
    if (!text || !out) return 0;
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

void ImageFileElement::OnPropertyChanged(PropertyId id) {
  if (!FindRow(id)) {
    Element::OnPropertyChanged(id);
    return;
  }
  // Only a File change needs a new decode. The other rows just shape the grid, which the next
  // render update rebuilds from the existing texture.
  if (id == rows_[0].id) pending_ = kPendingLoad;
  InvalidateRender();
  InvalidateLayout(128, true);
}

const PropertyTableRow* ImageFileElement::FindRow(PropertyId id) const {
  for (size_t i = 0; i < rowCount_; ++i)
    if (rows_[i].id == id) return &rows_[i];
  return nullptr;
}

void ImageFileElement::OnRenderUpdate() {
  RebuildGeometry();
  InvalidateVisual(true);
}

void ImageFileElement::RebuildGeometry() {
  // The old grid goes first, so without a device or texture it stays empty and RenderBackground
  // falls back to the background colour.
  ReleaseGeometry();
  plat::GraphicsDevice* g = Graphics();
  // The device's resources may have been let go since (the frame pump frees them all when its cache
  // runs short) without a restore reaching this element: the kept pixels make the texture again.
  if (g && !texture_ && pixels_) BuildTexture();
  if (g && texture_) BuildGeometry(g, texture_.get());
}

void ImageFileElement::RenderBackground() {
  const Paint* paint = GetPaint();
  plat::GraphicsSurface* texture = GetGridTexture();
  if (!paint || !texture || grid_.IsEmpty()) {
    Element::RenderBackground();  // without an image: the background colour
    return;
  }
  DrawTexturedGrid(paint->device, texture, grid_, paint->matrix, paint->alpha);
}

int32_t ImageFileElement::GetClipRect(DRect* out) {
  if (!out || grid_.IsEmpty() || !GetGridTexture()) return Element::GetClipRect(out);
  // The grid reaches one texel beyond the element for the texture's border.
  const double x = GetActualX(), y = GetActualY();
  return ComputeWindowBox(
      {x + grid_.boundsLeft, y + grid_.boundsTop, x + grid_.boundsRight, y + grid_.boundsBottom}, out);
}

void ImageFileElement::SetFile(const wchar_t* path) {
  // The source's reference is given up before the path is stored, so the two are not held
  // together.
  if (thumb_) {
    InvalidateLayout(128, true);
    ImageThumb* t = thumb_;
    thumb_ = nullptr;
    t->Release();
  }
  SetValue(rows_[0].id, kKindWString, &path);
}

std::wstring ImageFileElement::GetFile() const {
  // The adopted value owns the text, so the string is copied out before v goes out of scope.
  Ref<QulValue> v = Adopt(const_cast<ImageFileElement*>(this)->GetQulValue(rows_[0].id));
  const wchar_t* text = nullptr;
  if (!v || !v->Get(kKindWString, &text) || !text) return {};
  return text;
}

void ImageFileElement::SetImageSource(ImageThumb* thumb) {
  ClearValue(rows_[0].id);
  if (thumb == thumb_) return;
  if (thumb) thumb->AddRef();
  if (thumb_) thumb_->Release();
  thumb_ = thumb;
  InvalidateRender();
  // Set after ClearValue, because a File change reported by that call sets kPendingLoad, and
  // OnArranged would then look for a file instead of building from the source.
  pending_ = kPendingSource;
  InvalidateLayout(128, true);
}

plat::GraphicsDevice* ImageFileElement::Graphics() const {
  Window* w = GetWindow();
  IRenderDevice* d = w ? w->GetRenderDevice() : nullptr;
  return d ? d->GetGraphics() : nullptr;
}

void ImageFileElement::ArrangeOverride(const DRect& finalRect) {
  QueueArrangedNotification();
  Element::ArrangeOverride(finalRect);
}

void ImageFileElement::OnArranged() {
  InvalidateMergeCache(1);
  // The work runs once per request: later arranges find kPendingNone and keep the pixels and
  // texture.
  if (pending_ == kPendingLoad)
    LoadImage();
  else if (pending_ == kPendingSource)
    BuildFromSource();
  pending_ = kPendingNone;
}

void ImageFileElement::ReleaseImage() {
  pixels_.reset();
  imageWidth_ = imageHeight_ = 0;
}

void ImageFileElement::LoadImage() {
  // The previous image is dropped before anything can fail, so an empty path or an unreadable file
  // leaves the element without an image.
  ReleaseImage();
  texture_.reset();
  InvalidateRender();
  const std::wstring path = GetFile();
  if (path.empty()) return;
  ImageFileService* service = GetImageFileService();
  int32_t w = 0, h = 0;
  // The size is only a check that the file can be read; the stored dimensions come from the
  // decoded bitmap.
  if (!service || !service->GetImageSize(path, &w, &h) || w <= 0 || h <= 0) return;
  PackedBitmapHeader* bitmap = nullptr;
  service->DecodeReduced(path, &bitmap, 0);
  if (ToBgra(bitmap, &pixels_)) {
    imageWidth_ = bitmap->width;
    imageHeight_ = bitmap->height;
  }
  // The pixels were copied by ToBgra, so the bitmap can go now. It may be null here after a failed
  // decode, which the delete accepts.
  ImageFileService::FreeBitmap(bitmap);
  BuildTexture();
}

void ImageFileElement::BuildFromSource() {
  ReleaseImage();
  texture_.reset();
  InvalidateRender();
  // The pixels are copied out of the source's bitmap, so later texture rebuilds do not ask the
  // source again.
  if (thumb_ && thumb_->GetKind() == 1 && ToBgra(thumb_->GetBitmap(), &pixels_)) {
    imageWidth_ = thumb_->GetBitmap()->width;
    imageHeight_ = thumb_->GetBitmap()->height;
  }
  BuildTexture();
  InvalidateVisual(true);
}

void ImageFileElement::BuildTexture() {
  texture_.reset();
  plat::GraphicsDevice* g = Graphics();
  // Without a device the pixels stay, and RebuildGeometry tries again at a later render update.
  if (!g || !pixels_) return;
  const DibDescriptor dib{imageWidth_, imageHeight_, pixels_.get(), imageWidth_ * 4, 32};
  texture_ = CreateTextureFromDib(g, dib, kTextureTopDown);
}

void ImageFileElement::OnDeviceRestoredCore() {
  // Replaces any texture still held, whereas RebuildGeometry makes one only when there is none.
  if (pending_ == kPendingNone) BuildTexture();
  RebuildGeometry();
}

// Everything tied to the device goes, while pixels_ stays as the source for the next texture.
void ImageFileElement::OnDeviceLostCore() {
  ReleaseGeometry();
  texture_.reset();
}

}  // namespace PubQuillon
