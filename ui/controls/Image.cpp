/*
 * Works as a chain of deferred steps: a property change sets flags and asks for layout or
 * rendering, and the loading follows later. For the Normal kind, MeasureOverride reads the natural
 * size and sizes the private child, and OnArranged hands that child its source. For NineBlock and
 * Tile, OnArranged loads the cache entry or the source's texture, OnRenderUpdate turns it into
 * grid_, and RenderBackground draws that grid. sourceChanged_, pushSource_ and shownFile_ carry
 * the state between these steps. Where a load picks its source, thumb_ comes before File.
 */
#include "ui/controls/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/QulMatrix.h"
#include "ui/display/ImageData.h"
#include "ui/display/ImageFileService.h"
#include "ui/render/Device.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The table rows hold the addresses of these defaults, so they must live as long as the table
// does.
const wchar_t* const kEmptyText = L"";
const uint32_t kDefaultStretch = kStretchUniform;
const uint32_t kDefaultKind = kImageKindNormal;
const double kZero = 0.0;

// The last column is 1 for properties written as a name from a fixed list; ParseValue uses it to
// choose between the name parsers and plain conversion by kind.
const PropertyTableRow kImageRows[] = {
    {"File", kPropImageFile, kKindWString, &kEmptyText, 0},
    {"Stretch", kPropImageStretch, kKindDword, &kDefaultStretch, 1},
    {"Kind", kPropImageKind, kKindDword, &kDefaultKind, 1},
    {"ExtWidth", kPropImageExtWidth, kKindDouble, &kZero, 0},
    {"ExtHeight", kPropImageExtHeight, kKindDouble, &kZero, 0},
    {"NBLeft", kPropImageNBLeft, kKindDouble, &kZero, 0},
    {"NBTop", kPropImageNBTop, kKindDouble, &kZero, 0},
    {"NBRight", kPropImageNBRight, kKindDouble, &kZero, 0},
    {"NBBottom", kPropImageNBBottom, kKindDouble, &kZero, 0},
    {"TileOffsetX", kPropImageTileOffsetX, kKindDouble, &kZero, 0},
    {"TileOffsetY", kPropImageTileOffsetY, kKindDouble, &kZero, 0},
};
constexpr size_t kImageRowCount = sizeof(kImageRows) / sizeof(kImageRows[0]);

// The position in `names` is the value itself, so each list must keep the order of its constants.
// `out` is left untouched when nothing matches.
bool ParseName(const wchar_t* text, const wchar_t* const* names, uint32_t count, uint32_t* out) {
  if (!text) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (MyApp::CompareNoCase(std::wstring_view(text), std::wstring_view(names[i])) == 0) {
      *out = i;
      return true;
    }
  return false;
}

// A markup file's folder joined with a File attribute: relative text goes under the folder, an
// absolute path stays as written; empty when the loader knows no folder.
std::wstring JoinMarkupPath(const std::wstring& folder, const std::wstring& text) {
  const std::wstring file = MyApp::NormalizePath(text.c_str());
  // Tested before the folder, so an absolute path works even when the loader knows no folder.
  if (!file.empty() && file[0] == L'/') return file;
  if (folder.empty()) return {};
  std::wstring joined = MyApp::NormalizePath(folder.c_str());
  MyApp::AddBackslash(joined);
  return joined + file;
}

double DoubleOf(const Element* e, PropertyId id) {
  return e->GetDoubleProperty(id, 0.0);
}

// Whether the display scale asks for 2x pictures.
bool LargeDisplayScale() {
  Application* app = GetApplication();
  // The larger axis decides: scales of 1.25 and 1.5 already ask for the 2x picture. Without an
  // application the answer is false.
  return app && std::max(app->GetRenderThread().GetScaleX(), app->GetRenderThread().GetScaleY()) >= 1.5;
}

}  // namespace

const PropertyTableRow* GetImagePropertyRows(size_t* count) {
  if (count) *count = kImageRowCount;
  return kImageRows;
}

bool ParseImageStretch(const wchar_t* text, uint32_t* out) {
  static const wchar_t* const names[] = {L"None", L"Uniform", L"UniformToFill", L"Fill"};
  return ParseName(text, names, 4, out);
}

bool ParseImageKind(const wchar_t* text, uint32_t* out) {
  static const wchar_t* const names[] = {L"Normal", L"NineBlock", L"Tile"};
  return ParseName(text, names, 3, out);
}

// Ratios are compared by cross products, so no division happens before the sizes are known to be
// positive.
DPOINT FitImageSize(uint32_t stretch, double aw, double ah, double nw, double nh) {
  // Written as !(x > 0) so that a NaN counts as empty too.
  const bool empty = !(aw > 0) || !(ah > 0) || !(nw > 0) || !(nh > 0);
  DPOINT d{nw, nh};
  switch (stretch) {
    case kStretchNone:
      break;
    case kStretchUniform: {
      if (empty) return {0, 0};
      // Truncated to 32 bits; an unbounded slot (the framework's largest double) keeps the picture's
      // own size instead of a product that is not finite.
      auto trunc32 = [](double v, double fallback) {
        // The range is checked before the cast, because converting a double that does not fit into
        // an int32_t is undefined.
        return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<double>(static_cast<int32_t>(v))
                                                               : fallback;
      };
      // For a 200 x 100 slot and a 400 x 100 picture, 20000 < 40000, so the width is the limit and
      // the result is 200 x 50.
      if (aw * nh < nw * ah)
        d = {aw, trunc32(aw * nh / nw, nh)};
      else
        d = {trunc32(ah * nw / nh, nw), ah};
      // Catches a slot unbounded on both axes. With one bounded axis the fit still works: 300 wide
      // and unbounded in height gives 300 x 150 for a 100 x 50 picture.
      if (!std::isfinite(d.x) || !std::isfinite(d.y) || d.x > 1e9 || d.y > 1e9) d = {nw, nh};
      break;
    }
    case kStretchUniformToFill:
      if (empty) return {0, 0};
      // The opposite choice to Uniform: the same 400 x 100 picture in a 200 x 100 slot gives 400 x
      // 100, which covers the slot and runs past it in width. Nothing is truncated here.
      if (nw * ah > aw * nh)
        d = {ah * nw / nh, ah};
      else
        d = {aw, aw * nh / nw};
      if (!std::isfinite(d.x) || !std::isfinite(d.y)) d = {nw, nh};
      break;
    case kStretchFill:
      d = {aw, ah};
      break;
    default:
      break;
  }
  return d;
}

Image::Image() {
  SetOwnsInternalChildren(true);
  // GetClipBound looks for this 1 before it answers 2, so setting another value turns off the
  // clipping of UniformToFill.
  SetClipBound(1);
  SetHitTestVisible(0);
}

Image::~Image() {
  ReleaseAll();
}

Object* Image::Clone() {
  auto* copy = new Image;
  copy->CopyFrom(this);
  return copy;
}

// The image source is a field and not a property, so it is carried over by hand, with a reference
// of its own. Natural size, textures and grid are not copied here; the copy's own layout and
// render passes produce them. A source of another type gives its base part only.
void Image::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  auto* from = dynamic_cast<Image*>(source);
  if (from && from->thumb_) SetImageThumb(from->thumb_);
}

void Image::Clear() {
  ReleaseAll();
  Element::Clear();
}

// Shared by Clear and the destructor. Only our own reference to the display child is dropped here;
// the one held by the child list is the base class's business.
void Image::ReleaseAll() {
  grid_.Clear();
  thumbTexture_.reset();
  atlas_.reset();
  if (thumb_) {
    ImageThumb* t = thumb_;
    // The member is emptied before the release, so nothing reached from Release can find the old
    // pointer here.
    thumb_ = nullptr;
    t->Release();
  }
  ReleaseRef(display_);
  ReleaseFileSource();
}

int32_t Image::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  // Text that ApplyMarkupExtensionTextW accepts is not a path and must not be joined with the
  // folder.
  if (loader->GetAttribute(w, L"File") && !w.empty() &&
      !ApplyMarkupExtensionTextW(loader, kPropImageFile, w.c_str())) {
    const std::wstring path = JoinMarkupPath(loader->GetBaseFolderText(), w);
    if (!path.empty()) SetFile(path.c_str());
  }
  uint32_t value = 0;
  // The string is reused, so it is emptied to keep the previous attribute's text from being taken
  // for this one.
  w.clear();
  // An unknown name leaves the property as it was and does not fail the load.
  if (loader->GetAttribute(w, L"Stretch") && !w.empty() && ParseImageStretch(w.c_str(), &value))
    SetStretch(value);
  w.clear();
  if (loader->GetAttribute(w, L"Kind") && !w.empty() && ParseImageKind(w.c_str(), &value)) SetKind(value);
  static const std::pair<const wchar_t*, PropertyId> numbers[] = {
      {L"ExtWidth", kPropImageExtWidth},       {L"ExtHeight", kPropImageExtHeight},
      {L"NBLeft", kPropImageNBLeft},           {L"NBTop", kPropImageNBTop},
      {L"NBRight", kPropImageNBRight},         {L"NBBottom", kPropImageNBBottom},
      {L"TileOffsetX", kPropImageTileOffsetX}, {L"TileOffsetY", kPropImageTileOffsetY}};
  for (const auto& [name, id] : numbers) {
    w.clear();
    if (!loader->GetAttribute(w, name) || w.empty()) continue;
    const double v = std::wcstod(w.c_str(), nullptr);  // text that is no number gives 0.0
    // wcstod also accepts "inf" and "nan", which would spoil the geometry, so they become 0.
    // Trailing text is ignored: "12px" gives 12.
    SetDoubleProperty(id, std::isfinite(v) ? v : 0.0);
  }
  return 1;
}

// Property names are compared with case, unlike the value names of Stretch and Kind. Names not in
// this table go to the base class.
PropertyId Image::GetPropertyId(const char* name) {
  if (name)
    for (const PropertyTableRow& row : kImageRows)
      if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetPropertyId(name);
}

int32_t Image::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  for (const PropertyTableRow& row : kImageRows) {
    if (std::strcmp(name, row.name) != 0) continue;
    // Only Stretch and Kind carry the flag, hence the two-way choice below; a further flagged row
    // would need its own branch, or its text would be read as a Kind.
    if (row.parseFlag) {
      uint32_t value = 0;
      const bool ok =
          row.id == kPropImageStretch ? ParseImageStretch(text, &value) : ParseImageKind(text, &value);
      if (!ok) return 0;
      *out = QulValue::MakeDword(value);
    } else {
      *out = QulValue::FromText(row.kind, text);
    }
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

// Loads nothing itself. sourceChanged_ is picked up by the next MeasureOverride for Normal, or by
// the next OnArranged for the other kinds.
void Image::InvalidateSource() {
  sourceChanged_ = true;
  if (GetKind() != kImageKindNormal) InvalidateRender();
  InvalidateLayout(kImageSourceLayoutChange, true);
}

void Image::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropImageFile:
      // Zeroed because a load writes the size only when it can read the file; otherwise an
      // unreadable file would be laid out at the previous picture's size.
      naturalW_ = naturalH_ = 0;
      InvalidateSource();
      break;
    case kPropImageStretch:
      InvalidateLayout(kImageSourceLayoutChange, true);
      break;
    case kPropImageKind:
      sourceChanged_ = true;
      // Going back to Normal creates the child again, since sourceChanged_ makes the next measure
      // call EnsureDisplayChild.
      if (GetKind() != kImageKindNormal) RemoveDisplayChild();
      // Needed for Normal as well: RebuildGeometry then empties the grid and atlas left from the
      // former kind.
      InvalidateRender();
      InvalidateLayout(kImageSourceLayoutChange, true);
      break;
    case kPropImageExtWidth:
    case kPropImageExtHeight:
    case kPropImageNBLeft:
    case kPropImageNBTop:
    case kPropImageNBRight:
    case kPropImageNBBottom:
    case kPropImageTileOffsetX:
    case kPropImageTileOffsetY:
      // Normal reads none of these values, so a change costs no layout; the base class is still
      // told below.
      if (GetKind() == kImageKindNormal) break;
      InvalidateRender();
      InvalidateLayout(kImageSourceLayoutChange, true);
      break;
    case kPropActualWidth:
    case kPropActualHeight:
      // The nine-block and the tiles are built for the element's size.
      if (GetKind() != kImageKindNormal) InvalidateRender();
      break;
    default:
      break;
  }
  Element::OnPropertyChanged(id);
}

// The child draws the picture, so it needs the value too. A child created later gets it in
// EnsureDisplayChild.
void Image::SetAlpha(uint8_t alpha) {
  Element::SetAlpha(alpha);
  if (display_) display_->SetAlpha(alpha);
}

// ---- Sources ----

int32_t Image::SetFile(const wchar_t* path) {
  // The load steps test thumb_ before File, so a source still held would hide the new path.
  if (thumb_) {
    InvalidateLayout(kImageSourceLayoutChange, true);
    ImageThumb* t = thumb_;
    thumb_ = nullptr;
    t->Release();
  }
  // The property takes the address of a text pointer, so a null path is replaced by real, empty
  // text.
  const wchar_t* text = path ? path : kEmptyText;
  return SetValue(kPropImageFile, kKindWString, &text);
}

std::wstring Image::GetFile() const {
  // The adopted value is released at the end of this function, so the text is returned as a copy
  // and not as a pointer into it.
  Ref<QulValue> v = Adopt(const_cast<Image*>(this)->GetQulValue(kPropImageFile));
  const wchar_t* text = nullptr;
  if (!v || !v->GetWString(&text) || !text) return {};
  return text;
}

void Image::SetImageThumb(ImageThumb* thumb) {
  // Runs before the equality test, so File is cleared even when the same source is set again.
  ClearValue(kPropImageFile);
  if (thumb == thumb_) return;
  naturalW_ = naturalH_ = 0;
  // The new source is referenced before the old one is released, in case the old one holds the
  // last reference to it.
  if (thumb) thumb->AddRef();
  if (thumb_) thumb_->Release();
  thumb_ = thumb;
  // OnArranged passes on only a non-null source or a non-empty file, so the child is told about
  // the removal here.
  if (!thumb && display_) display_->SetImageThumb(nullptr, 0);
  InvalidateSource();
}

int32_t Image::RefreshSource() {
  const uint32_t kind = GetKind();
  // The other kinds do nothing and return their non-zero value, so 0 tells the caller that the
  // element is of the Normal kind.
  if (kind != kImageKindNormal) return static_cast<int32_t>(kind);
  sourceChanged_ = false;
  EnsureDisplayChild();
  if (!display_) return 0;
  pushSource_ = true;
  if (thumb_) {
    thumb_->GetImageSize(&naturalW_, &naturalH_);
    return 0;
  }
  const std::wstring file = GetShownFile(&shownScale_);
  shownFile_ = file;
  shownForLargeScale_ = LargeDisplayScale();
  int32_t w = 0, h = 0;
  if (!file.empty() && GetImageFileService()->GetImageSize(file, &w, &h)) {
    // Whole-number division: a 2x picture of 201 x 100 pixels has a natural size of 100 x 50.
    naturalW_ = w / shownScale_;
    naturalH_ = h / shownScale_;
    // The entry is shared by file, so the reload reaches the other elements that use it. The
    // reference taken here is only for the call.
    if (ImageData* entry = GetImageRegistry()->FindOrCreate(file)) {
      entry->Reload();
      entry->Release();
    }
  }
  return 0;
}

// Does the same as RefreshSource but without the reload, so a measure never decodes the file again
// through the registry entry.
void Image::RefreshNaturalSize() {
  sourceChanged_ = false;
  EnsureDisplayChild();
  if (!display_) return;
  // The source is not handed over during the measure; OnArranged does it once and clears the flag.
  pushSource_ = true;
  if (thumb_) {
    thumb_->GetImageSize(&naturalW_, &naturalH_);
    return;
  }
  const std::wstring file = GetShownFile(&shownScale_);
  shownFile_ = file;
  shownForLargeScale_ = LargeDisplayScale();
  int32_t w = 0, h = 0;
  if (!file.empty() && GetImageFileService()->GetImageSize(file, &w, &h)) {
    naturalW_ = w / shownScale_;
    naturalH_ = h / shownScale_;
  }
}

std::wstring Image::GetShownFile(int32_t* pictureScale) const {
  // Set first, so each early return that keeps the plain file reports 1.
  if (pictureScale) *pictureScale = 1;
  std::wstring file = GetFile();
  if (file.empty() || !LargeDisplayScale() || GetKind() == kImageKindTile) return file;
  const size_t slash = file.find_last_of(L'/');
  const size_t dot = file.find_last_of(L'.');
  const size_t cut =
      dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : file.size();
  std::wstring doubled = file.substr(0, cut) + L"@2x" + file.substr(cut);
  int32_t w = 0, h = 0;
  // Below 2 pixels on a side, halving would give a natural size of 0, so the plain file is kept.
  if (!GetImageFileService()->GetImageSize(doubled, &w, &h) || w < 2 || h < 2) return file;
  if (pictureScale) *pictureScale = 2;
  return doubled;
}

void Image::OnRenderTransformChanged() {
  Element::OnRenderTransformChanged();
  // A display scale that calls for the other picture (1x or 2x) loads it.
  if (thumb_ || shownFile_.empty() || LargeDisplayScale() == shownForLargeScale_) return;
  // Stored before the lookup, so a file without a 2x picture is checked once per crossing of the
  // threshold and not at each transform change.
  shownForLargeScale_ = LargeDisplayScale();
  int32_t scale = 1;
  if (GetShownFile(&scale) == shownFile_) return;
  naturalW_ = naturalH_ = 0;
  InvalidateSource();
}

void Image::EnsureDisplayChild() {
  if (display_) return;
  auto* child = new ImageDsp;
  if (!InsertChild(-1, child)) {
    // The insertion failed, so the child is given up and display_ stays null; callers have to test
    // it.
    Object::Dispose(child);
    return;
  }
  display_ = child;  // our reference; the child list holds its own
  display_->SetAlpha(GetAlpha());
}

void Image::RemoveDisplayChild() {
  if (!display_) return;
  ImageDsp* child = display_;
  // Our reference is given up last, which keeps the child alive while RemoveChild works on it.
  display_ = nullptr;
  RemoveChild(child);
  Object::Dispose(child);
}

// ---- Layout ----

DPOINT Image::MeasureOverride(const DPOINT& available) {
  if (GetKind() != kImageKindNormal) return Element::MeasureOverride(available);
  // Must come before FitImageSize, which needs the natural size of the current source.
  if (sourceChanged_) RefreshNaturalSize();
  DPOINT desired{0, 0};
  if (display_) {
    // The child's own result is not used; the desired size comes from FitImageSize and is then
    // forced on the child.
    display_->Measure(available.x, available.y);
    desired = FitImageSize(GetStretch(), available.x, available.y, naturalW_, naturalH_);
    display_->SetWidth(desired.x);
    display_->SetHeight(desired.y);
  }
  return desired;
}

void Image::ArrangeOverride(const DRect& finalRect) {
  if (GetKind() != kImageKindNormal) {
    Element::ArrangeOverride(finalRect);
  } else if (GetStretch() != kStretchNone) {
    Element::ArrangeOverride(finalRect);
    DRect r;
    // Read after the base class has aligned the element, so the child fills the final rectangle
    // and not the raw slot.
    GetActualRect(&r);
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Arrange(r.left, r.top, r.right, r.bottom);
  } else {
    // The natural size, cut to the slot; the child keeps the natural size even when the element is
    // smaller, placed by the same alignment.
    DRect m;
    GetMargin(&m);
    const double left = finalRect.left + m.left, top = finalRect.top + m.top;
    const double right = finalRect.right - m.right, bottom = finalRect.bottom - m.bottom;
    const double nw = naturalW_, nh = naturalH_;
    const double width = std::min(right - left, nw), height = std::min(bottom - top, nh);
    // Works on one axis. With a slot from 0 to 100 and a picture 160 wide, the element is 100 wide
    // and starts at 0; a centred child starts at -30, a tail-aligned one at -60, so the matching
    // part of the picture lies over the slot.
    auto place = [](uint32_t align, double head, double tail, double size, double* own, double* child,
                    double natural) {
      if (align == kAlignHead) {
        *own = head;
        *child = head;
      } else if (align == kAlignTail) {
        *own = tail - size;
        *child = tail - natural;
      } else {
        *own = (head + tail - size) / 2;
        *child = (head + tail - natural) / 2;
      }
    };
    double x = 0, y = 0, cx = 0, cy = 0;
    place(GetHorizontalAlignment(), left, right, width, &x, &cx, nw);
    place(GetVerticalAlignment(), top, bottom, height, &y, &cy, nh);
    SetActualRect(x, y, width, height);
    for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Arrange(cx, cy, cx + nw, cy + nh);
  }
  // Queued for all three cases, because pending sources are loaded or handed over in OnArranged.
  QueueArrangedNotification();
}

void Image::OnArranged() {
  Element::OnArranged();
  InvalidateMergeCache(0);
  if (GetKind() != kImageKindNormal) {
    // The second test also tries again after a load that got neither an entry nor a texture, for
    // instance because the file was not there yet.
    if (sourceChanged_ || (!entry_ && !thumbTexture_)) LoadBlockSource();
    return;
  }
  if (!pushSource_ || !display_) return;
  pushSource_ = false;
  if (thumb_) {
    display_->SetImageThumb(thumb_, 0);
    return;
  }
  if (!shownFile_.empty()) display_->SetFile(shownFile_);
}

int32_t Image::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  // True only when bit 30 or bit 31 is set: a mask of 0x80 gives 0, and 0x40000080 gives 1.
  return mask >= 0x40000000u ? 1 : 0;
}

int32_t Image::GetClipBound() {
  // UniformToFill can yield a size larger than the slot, and 2 is answered for it only while the
  // base value is still 1.
  return Element::GetClipBound() == 1 && GetStretch() == kStretchUniformToFill ? 2 : 0;
}

// ---- NineBlock and Tile: sources ----

IRenderDevice* Image::WindowDevice() const {
  // Null while the element is in no window, so users of the device have to test it.
  return GetWindow() ? GetWindow()->GetRenderDevice() : nullptr;
}

void Image::ReleaseFileSource() {
  // The device image is counted in the entry's record, so it goes back while the entry is still
  // held.
  if (entry_) entry_->ReleaseDeviceImage(&deviceImage_);
  deviceImage_ = nullptr;
  ReleaseRef(entry_);
}

void Image::AcquireDeviceImage() {
  // Called from loading, geometry rebuilds and device restoring. The null test keeps a single
  // count, which matches the single release.
  if (entry_ && !deviceImage_) deviceImage_ = entry_->AcquireShownDeviceImage(WindowDevice());
}

void Image::BuildThumbTexture() {
  thumbTexture_.reset();
  if (!thumb_) return;
  PackedBitmapHeader* converted = nullptr;
  const PackedBitmapHeader* bitmap = nullptr;
  if (thumb_->GetKind() == 1)
    bitmap = thumb_->GetBitmap();
  else
    bitmap = GetImageFileService()->ConvertBitmap(thumb_->GetBitmap(), thumb_->GetParam(), &converted);
  IRenderDevice* device = WindowDevice();
  if (bitmap && bitmap->width > 0 && bitmap->height > 0 && device && device->GetGraphics()) {
    thumbTexture_ = CreateTextureFromDib(device->GetGraphics(), PackedBitmapDib(bitmap), kTextureTopDown);
  }
  // `bitmap` may point to the converted copy, so that copy is freed only after the texture has
  // been made.
  ImageFileService::FreeBitmap(converted);
  InvalidateVisual(true);
}

void Image::LoadBlockSource() {
  sourceChanged_ = false;
  // Whichever source is in force, what was held for the other one is dropped, so SourceSurface
  // cannot return a stale picture.
  if (thumb_) {
    ReleaseFileSource();
    BuildThumbTexture();
  } else {
    thumbTexture_.reset();
    ReleaseFileSource();
    const std::wstring file = GetShownFile(&shownScale_);
    shownFile_ = file;
    shownForLargeScale_ = LargeDisplayScale();
    int32_t w = 0, h = 0;
    if (!file.empty() && GetImageFileService()->GetImageSize(file, &w, &h) && w > 0 && h > 0) {
      entry_ = GetImageRegistry()->FindOrCreate(file);
      AcquireDeviceImage();
    }
  }
  InvalidateRender();
}

// The pointer is borrowed and may be null after a device loss or before loading, so it is fetched
// anew for each use and not stored.
plat::GraphicsSurface* Image::SourceSurface() const {
  if (thumbTexture_ && thumbTexture_->IsAlive()) return thumbTexture_.get();
  if (deviceImage_ && deviceImage_->HasContent()) return deviceImage_->texture.get();
  return nullptr;
}

// ---- NineBlock and Tile: geometry, drawing, device loss ----

void Image::RebuildGeometry() {
  // Emptied before the early returns: without a device or a source the grid stays empty, and
  // RenderBackground then draws nothing.
  grid_.Clear();
  atlas_.reset();
  const uint32_t kind = GetKind();
  if (kind == kImageKindNormal) return;
  IRenderDevice* device = WindowDevice();
  if (!device || !device->GetGraphics()) return;
  // The load may have run before a device was there, or the image may have been given back on a
  // device loss, so it is asked for again.
  AcquireDeviceImage();
  plat::GraphicsSurface* source = SourceSurface();
  if (!source) return;
  const double w = GetActualWidth(), h = GetActualHeight();
  if (kind == kImageKindNineBlock) {
    NineBlockParams p;
    p.imageWidth = DoubleOf(this, kPropImageExtWidth);
    p.imageHeight = DoubleOf(this, kPropImageExtHeight);
    p.left = DoubleOf(this, kPropImageNBLeft);
    p.right = DoubleOf(this, kPropImageNBRight);
    p.top = DoubleOf(this, kPropImageNBTop);
    p.bottom = DoubleOf(this, kPropImageNBBottom);
    // The markup gives the 1x picture's sizes; a 2x picture has twice the pixels of each.
    const double picture = thumb_ ? 1.0 : static_cast<double>(shownScale_);
    // An NBLeft of 8 becomes 16 for a 2x picture, while an ExtWidth of 0 stays 0.
    p.imageWidth *= picture;
    p.imageHeight *= picture;
    p.left *= picture;
    p.right *= picture;
    p.top *= picture;
    p.bottom *= picture;
    // Margins are picture pixels: divided by the display scale they stay whole pixels on the screen.
    Application* app = GetApplication();
    const double scale[2] = {app ? app->GetRenderThread().GetScaleX() : 1.0,
                             app ? app->GetRenderThread().GetScaleY() : 1.0};
    BuildNineBlock(source->Width(), source->Height(), p, w, h, scale, &grid_);
  } else if (kind == kImageKindTile) {
    // These values need no picture factor, because GetShownFile never picks the 2x file for Tile.
    // The grid is laid over the atlas and not over the source.
    TileParams p;
    p.tileWidth = DoubleOf(this, kPropImageExtWidth);
    p.tileHeight = DoubleOf(this, kPropImageExtHeight);
    p.offsetX = DoubleOf(this, kPropImageTileOffsetX);
    p.offsetY = DoubleOf(this, kPropImageTileOffsetY);
    BuildTileTextures(device->GetGraphics(), source, p, w, h, &atlas_, &grid_);
  }
}

void Image::OnRenderUpdate() {
  RebuildGeometry();
  InvalidateVisual(true);
}

void Image::RenderBackground() {
  // Normal: the display child draws the picture; no kind fills the background colour.
  const Paint* paint = GetPaint();
  // Normal ends here as well, since RebuildGeometry leaves its grid empty.
  if (!paint || !paint->device || grid_.IsEmpty()) return;
  const uint32_t kind = GetKind();
  if (kind == kImageKindNineBlock) {
    if (plat::GraphicsSurface* source = SourceSurface())
      DrawTexturedGrid(paint->device, source, grid_, paint->matrix, paint->alpha);
  } else if (kind == kImageKindTile && atlas_ && atlas_->IsAlive()) {
    DrawTexturedGrid(paint->device, atlas_.get(), grid_, paint->matrix, paint->alpha);
  }
}

int32_t Image::GetClipRect(DRect* out) {
  if (!out || grid_.IsEmpty() || !GetWindow()) return Element::GetClipRect(out);
  // The grid reaches one texel beyond the element for the border: its bounds, in window pixels.
  const double x = GetActualX(), y = GetActualY();
  const double xs[2] = {x + grid_.boundsLeft, x + grid_.boundsRight};
  const double ys[2] = {y + grid_.boundsTop, y + grid_.boundsBottom};
  const QulMatrix* m = GetWindowMatrix();
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  // All four corners are needed because the matrix may rotate: a 10 x 10 square turned by 45
  // degrees spans about 14.1 on each axis.
  for (double px : xs)
    for (double py : ys) {
      DPOINT p{px, py}, q = p;
      if (m && !m->TransformPoint(&q, p)) return Element::GetClipRect(out);
      lo[0] = std::min(lo[0], q.x);
      lo[1] = std::min(lo[1], q.y);
      hi[0] = std::max(hi[0], q.x);
      hi[1] = std::max(hi[1], q.y);
    }
  *out = {lo[0], lo[1], hi[0], hi[1]};
  return 1;
}

void Image::OnDeviceLostCore() {
  // thumb_ and entry_ survive the loss, so the surfaces can be made again from them when a device
  // returns.
  grid_.Clear();
  atlas_.reset();
  thumbTexture_.reset();
  if (entry_) entry_->ReleaseDeviceImage(&deviceImage_);  // the cache entry stays held
}

void Image::OnDeviceRestoredCore() {
  if (entry_ && GetWindow()) {
    // AcquireDeviceImage does nothing while an image is held, so one that belongs to another
    // device has to go back first.
    if (deviceImage_ && deviceImage_->device != WindowDevice()) entry_->ReleaseDeviceImage(&deviceImage_);
    AcquireDeviceImage();
  }
  if (thumb_ && GetKind() != kImageKindNormal && !(thumbTexture_ && thumbTexture_->IsAlive()))
    BuildThumbTexture();
  InvalidateRender();
}

// ---- Alpha hit test (NineBlock) ----

uint8_t Image::GetAlphaAt(const DPOINT& point) {
  // Traces the point back through the nine-block layout to a picture pixel, and reads the alpha
  // from the bitmap in memory, not from the device surface. Cases that find no pixel go to the
  // base class.
  plat::GraphicsSurface* source = SourceSurface();
  const double aw = GetActualWidth(), ah = GetActualHeight();
  if (GetKind() != kImageKindNineBlock || !source || !(aw > 0) || !(ah > 0))
    return Element::GetAlphaAt(point);
  // The surface has a border of one texel on each side, which is no part of the picture.
  const double imgW = source->Width() - 2, imgH = source->Height() - 2;
  const double extW = DoubleOf(this, kPropImageExtWidth), extH = DoubleOf(this, kPropImageExtHeight);
  const double srcW = extW != 0 ? extW : imgW, srcH = extH != 0 ? extH : imgH;
  // One axis of the frame, as the nine-block geometry lays it out: target position -> picture units.
  auto map = [](double l, double size, double nearMargin, double farMargin, double target) {
    const double lo = std::clamp(nearMargin, 0.0, size);
    // Keeps the middle part from turning negative when the margins overlap: size 30 with margins
    // of 20 and 20 gives lo = hi = 20.
    const double hi = std::max(std::clamp(size - farMargin, 0.0, size), lo);
    // A target smaller than the picture is scaled as a whole, margins included.
    if (size > target) return l * size / target;
    // The middle part keeps its size in the centre, and the two bands beside it stretch. With size
    // 30, margins 10 and 10 and target 100: band 35, a 45, b 55, c 90. So position 5 maps to 5, 30
    // to 10, 50 to 15, 70 to 20 and 95 to 25.
    const double band = (target - size) / 2, a = lo + band, b = a + (hi - lo), c = target - (size - hi);
    if (l < lo) return l;
    if (l < a) return lo;
    if (l < b) return lo + (l - a);
    if (l < c) return hi;
    return hi + (l - c);
  };
  double u = map(point.x - GetActualX(), srcW, DoubleOf(this, kPropImageNBLeft),
                 DoubleOf(this, kPropImageNBRight), aw);
  double v = map(point.y - GetActualY(), srcH, DoubleOf(this, kPropImageNBTop),
                 DoubleOf(this, kPropImageNBBottom), ah);
  // Turns declared units into pixels: with an ExtWidth of 30 and a picture 60 pixels wide, 15
  // becomes 30.
  if (extW != 0) u = u * imgW / srcW;
  if (extH != 0) v = v * imgH / srcH;
  const double fx = std::floor(u + 0.5), fy = std::floor(v + 0.5);
  // The negated tests also catch NaN, and the upper limit keeps the casts below within int32_t.
  if (!(fx >= 0) || !(fy >= 0) || fx > 1e9 || fy > 1e9) return Element::GetAlphaAt(point);
  const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
  if (entry_) {
    const PackedBitmapHeader* bm = entry_->GetBitmap();
    if (bm && x < bm->width && y < bm->height) return entry_->GetAlphaAt(x, y);
  } else if (thumb_) {
    PackedBitmapHeader* converted = nullptr;
    const PackedBitmapHeader* bm =
        thumb_->GetKind() == 1
            ? thumb_->GetBitmap()
            : GetImageFileService()->ConvertBitmap(thumb_->GetBitmap(), thumb_->GetParam(), &converted);
    // Stays -1 when no pixel is found, so the converted bitmap is freed on one common path before
    // the fallback.
    int32_t alpha = -1;
    if (bm && x < bm->width && y < bm->height) {
      // Other depths are taken as having no alpha channel, so each of their pixels counts as
      // opaque.
      if (bm->bitCount != 32) {
        alpha = 255;
      } else {
        // The source's rows run top row first, as its surface was built.
        const auto* rows = reinterpret_cast<const uint8_t*>(bm + 1);
        // Alpha is the fourth byte of a pixel: with rows of 40 bytes, x = 2 and y = 1 read byte 40
        // + 8 + 3 = 51.
        alpha = rows[static_cast<size_t>(y) * static_cast<size_t>(PackedStride(bm->width, 32)) +
                     static_cast<size_t>(x) * 4 + 3];
      }
    }
    ImageFileService::FreeBitmap(converted);
    if (alpha >= 0) return static_cast<uint8_t>(alpha);
  }
  return Element::GetAlphaAt(point);
}

}  // namespace PubQuillon
