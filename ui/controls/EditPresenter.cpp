/*
 * Turns the text box's key picture into coloured pixels and draws them. A colour property change
 * updates a slot in `colours`; ShowKeyPicture then maps the key through those slots into
 * `picture_` and flags the rows that changed. RenderBackground copies the flagged rows into
 * `rows_`, brings the device surface up to date from there and draws it scaled to window pixels.
 * While the box shows its hint, some slots hold exchanged values, so a slot can differ from the
 * property of the same name. Pointer events and render updates go to the box found by GetTextBox,
 * and without a box the pointer handlers do nothing.
 */
#include "ui/controls/EditPresenter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/controls/Edit2.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

const uint32_t kNoColour = 0;
// GetPropertyId and ParseValue search this table as well, with strcmp, so the names match by exact
// case. A name that is not here falls through to Element.
const PropertyTableRow kEditPresenterRows[] = {
    {"TextFore", kPropEditTextFore, kKindDword, &kNoColour, 0},
    {"TextBack", kPropEditTextBack, kKindDword, &kNoColour, 0},
    {"SelectFore", kPropEditSelectFore, kKindDword, &kNoColour, 0},
    {"SelectBack", kPropEditSelectBack, kKindDword, &kNoColour, 0},
    {"TipsSelectFore", kPropEditTipsSelectFore, kKindDword, &kNoColour, 0},
    {"TipsSelectBack", kPropEditTipsSelectBack, kKindDword, &kNoColour, 0},
};

// The colour with red, green and blue multiplied by its alpha (truncated), as four bytes b, g, r, a.
void Premultiply(uint32_t argb, int32_t out[4]) {
  // Example: 0x80FF0000 has alpha 128, so red becomes 255 * 128 / 255 = 128 and the result is {0,
  // 0, 128, 128}.
  const float a = static_cast<float>(argb >> 24);
  out[0] = static_cast<int32_t>(static_cast<float>(argb & 0xFF) * a / 255.0f);
  out[1] = static_cast<int32_t>(static_cast<float>((argb >> 8) & 0xFF) * a / 255.0f);
  out[2] = static_cast<int32_t>(static_cast<float>((argb >> 16) & 0xFF) * a / 255.0f);
  out[3] = static_cast<int32_t>(argb >> 24);
}

// The converted colour of every key pixel kind: 256 coverages of text on the ground, then 256 of the
// highlight on selected text, four bytes b, g, r, a each.
void ColourTable(const EditColours& colours, uint8_t table[512][4]) {
  int32_t fore[4], back[4], selFore[4], selBack[4];
  Premultiply(colours.textFore, fore);
  Premultiply(colours.textBack, back);
  Premultiply(colours.selectFore, selFore);
  Premultiply(colours.selectBack, selBack);
  for (int32_t selected = 0; selected < 2; ++selected) {
    // The red byte of a key pixel is the weight of `hi`. On plain ground it measures text, so it
    // runs from back to fore. In a selection the magenta ground has full red and the blue text has
    // none, so it runs from selFore at 0 to selBack at 255.
    const int32_t* lo = selected ? selFore : back;
    const int32_t* hi = selected ? selBack : fore;
    // The ends are exact: r = 0 gives lo and r = 255 gives hi. Falling channels work because the
    // arithmetic is signed: from 255 to 0 at r = 128 it is 255 - 128 = 127.
    for (int32_t r = 0; r < 256; ++r)
      for (int c = 0; c < 4; ++c)
        table[selected * 256 + r][c] = static_cast<uint8_t>(lo[c] + (hi[c] - lo[c]) * r / 255);
  }
}

// Converts the key picture into `out` (same size): every row, or those flagged in `rowsToDo`.
void ColorizeInto(const EditColours& colours, const uint8_t* key, int32_t stride, PackedBitmapHeader* out,
                  const uint8_t* rowsToDo = nullptr) {
  // Built once per call, so each pixel costs a lookup and a copy instead of a blend.
  uint8_t table[512][4];
  ColourTable(colours, table);
  const int32_t width = out->width, height = out->height;
  uint8_t* rows = BitmapRows(out);
  for (int32_t y = 0; y < height; ++y) {
    if (rowsToDo && !rowsToDo[y]) continue;
    const uint8_t* src = key + static_cast<size_t>(y) * stride;
    uint8_t* dst = rows + static_cast<size_t>(height - 1 - y) * width * 4;  // bottom row first
    for (int32_t x = 0; x < width; ++x) {
      // Bytes 0 and 2 of a key pixel are blue and red. Blue of 128 or more marks a selected pixel
      // and picks the second half of the table; a pure magenta pixel thus reads entry 256 + 255 =
      // 511, the full highlight colour.
      const uint8_t* colour = table[(src[4 * x] >= 128 ? 256 : 0) + src[4 * x + 2]];
      std::memcpy(dst + 4 * x, colour, 4);
    }
  }
}

// Tells ShowKeyPicture whether rows converted earlier still match the slots. The two tips slots
// count too, although ColourTable does not read them, so a change in one of them alone also makes
// the next picture convert in full.
bool SameColours(const EditColours& a, const EditColours& b) {
  return a.textFore == b.textFore && a.textBack == b.textBack && a.selectFore == b.selectFore &&
         a.selectBack == b.selectBack && a.tipsSelectFore == b.tipsSelectFore &&
         a.tipsSelectBack == b.tipsSelectBack;
}

}  // namespace

PackedBitmap ColorizeKeyPixels(const EditColours& colours, const uint8_t* key, int32_t width, int32_t height,
                               int32_t stride) {
  if (!key || width <= 0 || height <= 0) return nullptr;
  PackedBitmap out = NewPackedBitmap(width, height, 32);
  if (!out) return nullptr;
  ColorizeInto(colours, key, stride, out.get());
  return out;
}

const PropertyTableRow* EditPresenter::GetPropertyRows(size_t* count) {
  *count = sizeof(kEditPresenterRows) / sizeof(kEditPresenterRows[0]);
  return kEditPresenterRows;
}

EditPresenter::EditPresenter() {
  SetHitTestVisibleForSub(0);
}

EditPresenter::~EditPresenter() = default;

Object* EditPresenter::Clone() {
  // CopyFrom is the inherited one. The copy starts without a picture or surface of its own and
  // gets them when it is shown.
  auto* copy = new EditPresenter;
  copy->CopyFrom(this);
  return copy;
}

void EditPresenter::Clear() {
  surface_.reset();
  surfaceDevice_ = nullptr;
  // With no picture RenderBackground returns early, so nothing is drawn until ShowKeyPicture
  // supplies a new one.
  picture_.reset();
  Element::Clear();
}

int32_t EditPresenter::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  static const struct {
    const wchar_t* name;
    PropertyId id;
  } kOrder[] = {{L"SelectFore", kPropEditSelectFore},
                {L"SelectBack", kPropEditSelectBack},
                {L"TextFore", kPropEditTextFore},
                {L"TextBack", kPropEditTextBack},
                {L"TipsSelectFore", kPropEditTipsSelectFore},
                {L"TipsSelectBack", kPropEditTipsSelectBack}};
  for (const auto& a : kOrder) {
    std::string text;
    if (!loader->GetAttributeA(text, a.name) || text.empty()) continue;
    const uint32_t v = ParseDword(text.c_str());
    // The slot is written before the markup extension is tried, because SetDwordProperty is
    // skipped when the extension takes the text. A missing or empty attribute leaves both slot and
    // property alone.
    Slot(a.id) = v;
    if (!ApplyMarkupExtensionText(loader, a.id, text.c_str())) SetDwordProperty(a.id, v);
  }
  return 1;
}

PropertyId EditPresenter::GetPropertyId(const char* name) {
  if (name)
    for (const PropertyTableRow& row : kEditPresenterRows)
      if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetPropertyId(name);
}

int32_t EditPresenter::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (name && text && out)
    for (const PropertyTableRow& row : kEditPresenterRows)
      if (std::strcmp(name, row.name) == 0) {
        *out = QulValue::FromText(kKindDword, text);
        // Text that cannot be read as a value for one of these names fails here with 0; Element is
        // not asked about it.
        return *out ? 1 : 0;
      }
  return Element::ParseValue(name, text, out);
}

// Any id outside the six lands on tipsSelectBack, so callers must pass one of them. LoadFromMarkup
// uses its fixed list and OnPropertyChanged checks the range first.
uint32_t& EditPresenter::Slot(PropertyId id) {
  switch (id) {
    case kPropEditTextFore:
      return colours.textFore;
    case kPropEditTextBack:
      return colours.textBack;
    case kPropEditSelectFore:
      return colours.selectFore;
    case kPropEditSelectBack:
      return colours.selectBack;
    case kPropEditTipsSelectFore:
      return colours.tipsSelectFore;
    default:
      return colours.tipsSelectBack;
  }
}

Edit2* EditPresenter::GetTextBox() {
  // The adopted reference is released on return, so the caller gets a plain pointer and no
  // ownership.
  Ref<DependencyObject> templated = Adopt(GetTemplatedParent());
  if (auto* box = dynamic_cast<Edit2*>(templated.Get())) return box;
  for (Element* e = GetParentElement(); e; e = e->GetParentElement())
    if (auto* box = dynamic_cast<Edit2*>(e)) return box;
  return nullptr;
}

void EditPresenter::Redraw() {
  InvalidateRender();
  InvalidateVisual(true);
}

void EditPresenter::OnPropertyChanged(PropertyId id) {
  // Relies on the six ids being consecutive, with TextFore first and TipsSelectBack last.
  if (id >= kPropEditTextFore && id <= kPropEditTipsSelectBack) {
    const uint32_t v = GetDwordProperty(id);
    Edit2* box = GetTextBox();
    // The hint borrows the tips colours by exchanging slots: TextFore with TipsSelectFore when
    // GetTipsNoSelect is set, otherwise both Select slots with their Tips counterparts. Without a
    // box both flags are false and each value goes to its own slot.
    const bool hint = box && box->IsHintShown();
    const bool noSelect = box && box->GetTipsNoSelect();
    bool redraw = true;
    switch (id) {
      case kPropEditTextFore:
        if (hint && noSelect) {
          colours.tipsSelectFore = v;  // TextFore is parked there while the hint shows
          redraw = false;
        } else {
          colours.textFore = v;
        }
        break;
      case kPropEditSelectFore:
      case kPropEditSelectBack:
        if (hint && !noSelect) {
          (id == kPropEditSelectFore ? colours.tipsSelectFore : colours.tipsSelectBack) = v;
          // The new value waits in the tips slot while the visible slot still holds the hint's
          // colour, so nothing on screen changes yet.
          redraw = false;
        } else {
          Slot(id) = v;
        }
        break;
      case kPropEditTipsSelectFore:
        colours.tipsSelectFore = v;
        if (hint && noSelect) {
          // Rebuilds the exchange from the property instead of trusting the slots. If TextFore is
          // A and the new tips colour is B, the slots go from (A, B) to textFore = B and
          // tipsSelectFore = A, so the hint shows B and A is kept for later.
          colours.textFore = GetTextFore();
          std::swap(colours.textFore, colours.tipsSelectFore);
        } else if (hint) {
          colours.selectFore = GetSelectFore();
          std::swap(colours.selectFore, colours.tipsSelectFore);
        }
        break;
      case kPropEditTipsSelectBack:
        colours.tipsSelectBack = v;
        if (hint && !noSelect) {
          colours.selectBack = GetSelectBack();
          std::swap(colours.selectBack, colours.tipsSelectBack);
        }
        break;
      default:
        Slot(id) = v;
    }
    if (redraw) {
      if (box) box->MarkDirty(kDirtyRedraw);
      Redraw();
    }
  } else if (id == kPropActualWidth || id == kPropActualHeight) {
    if (Edit2* box = GetTextBox()) {
      // Axis 0 is horizontal and 1 vertical; a width change leaves the vertical scroll bar alone,
      // and the reverse.
      const int32_t axis = id == kPropActualWidth ? 0 : 1;
      box->SetPresenter(this);
      box->SyncScrollBarViewport(axis);
      box->SyncScrollBarRange(axis);
      box->SyncScrollBarValue(axis);
      box->MarkDirty(kEverythingDirty);
      Redraw();
    }
  }
  Element::OnPropertyChanged(id);
}

// Converts and marks, but asks for no redraw itself; the result reaches the surface in the next
// RenderBackground. The stride is in bytes and must cover at least width * 4.
bool EditPresenter::ShowKeyPicture(const uint8_t* key, int32_t width, int32_t height, int32_t stride,
                                   const uint8_t* changedRows) {
  if (!key || width <= 0 || height <= 0) return false;
  if (picture_ && picture_->width == width && picture_->height == height) {
    // The picture's memory serves again; only changed rows are converted while the colours stay.
    const uint8_t* rowsToDo = changedRows && SameColours(colours, shownColours_) ? changedRows : nullptr;
    ColorizeInto(colours, key, stride, picture_.get(), rowsToDo);
    // Flags add up over several calls until RenderBackground clears them, so rows changed by a
    // picture that was never drawn are still uploaded.
    if (staleRows_.size() != static_cast<size_t>(height)) staleRows_.assign(static_cast<size_t>(height), 1);
    for (int32_t y = 0; y < height; ++y)
      if (!rowsToDo || rowsToDo[y]) staleRows_[static_cast<size_t>(y)] = 1;
  } else {
    PackedBitmap converted = ColorizeKeyPixels(colours, key, width, height, stride);
    if (!converted) return false;
    picture_ = std::move(converted);
    staleRows_.assign(static_cast<size_t>(height), 1);
  }
  shownColours_ = colours;
  // Without this RenderBackground would keep drawing the old surface, since a live surface on the
  // same device is otherwise reused as it is.
  surfaceStale_ = true;
  return true;
}

void EditPresenter::RenderBackground() {
  const Paint* paint = GetPaint();
  if (!paint || !paint->device || !picture_) return;
  const int32_t w = picture_->width, h = picture_->height;
  if (surfaceStale_ || !surface_ || !surface_->IsAlive() || surfaceDevice_ != paint->device) {
    // The device takes rows top row first.
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    // When the buffer does not fit the picture its old rows are worthless, so every row is flagged
    // and copied anew.
    if (rows_.size() != bytes || staleRows_.size() != static_cast<size_t>(h)) {
      rows_.resize(bytes);
      staleRows_.assign(static_cast<size_t>(h), 1);
    }
    const uint8_t* src = BitmapRows(picture_.get());
    for (int32_t y = 0; y < h; ++y)
      if (staleRows_[static_cast<size_t>(y)])
        std::memcpy(rows_.data() + static_cast<size_t>(y) * w * 4,
                    src + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4);
    // The surface the device holds takes only the bands of rows that changed; a new one takes all.
    const bool keep = surface_ && surface_->IsAlive() && surfaceDevice_ == paint->device &&
                      surface_->Width() == w && surface_->Height() == h;
    bool written = keep;
    // Neighbouring flagged rows go up in one write. With flags 0, 1, 1, 0, 1 the loop writes rows
    // 1 to 2 and then row 4; `end` is one past the band. The first failed write ends the loop.
    for (int32_t y = 0; written && y < h;) {
      if (!staleRows_[static_cast<size_t>(y)]) {
        ++y;
        continue;
      }
      int32_t end = y;
      while (end < h && staleRows_[static_cast<size_t>(end)]) ++end;
      written = paint->device->WritePixels(surface_.get(), {0, y, w, end},
                                           rows_.data() + static_cast<size_t>(y) * w * 4, w * 4);
      y = end;
    }
    // Also the way back after a failed write. `rows_` holds the whole picture, not just the
    // changed rows, so a full surface can be made from it at any time.
    if (!written) surface_ = paint->device->CreateSurfaceFromPixels(w, h, rows_.data(), w * 4);
    // Clearing is right even if no surface was made: `rows_` is up to date, and the missing
    // surface makes the next call try again.
    std::fill(staleRows_.begin(), staleRows_.end(), 0);
    surfaceDevice_ = paint->device;
    surfaceStale_ = false;
  }
  if (!surface_) return;
  // The picture is in device pixels: one pixel per pixel of the window.
  const DPOINT scale = LocalToWindowSize(1, 1);
  // Undoes the scale from local units to the window. At a scale of 1.5 a picture 300 pixels wide
  // is drawn 200 units wide, which the paint matrix turns back into 300 pixels. A scale of zero or
  // less counts as 1, which avoids dividing by zero.
  const double sx = scale.x > 0 ? 1.0 / scale.x : 1.0, sy = scale.y > 0 ? 1.0 / scale.y : 1.0;
  const plat::Affine m = plat::Affine{sx, 0, 0, sy, 0, 0}.Then(paint->matrix);
  paint->device->DrawSurface(surface_.get(), m, paint->alpha);
}

void EditPresenter::OnDeviceRestoredCore() {
  if (!GetWindow()) return;
  if (Edit2* box = GetTextBox()) box->MarkDirty(kEverythingDirty);
  // The text box is told to rebuild everything, and the stale mark makes the next render refresh
  // the surface as well.
  surfaceStale_ = true;
  Redraw();
}

void EditPresenter::OnDeviceLostCore() {
  // Only what belongs to the device goes. `picture_` and `rows_` stay in memory, so the surface
  // can be made again without a new key picture.
  surface_.reset();
  surfaceDevice_ = nullptr;
  surfaceStale_ = true;
}

void EditPresenter::OnRenderUpdate() {
  if (Edit2* box = GetTextBox()) box->UpdatePresentation(this);
  Element::OnRenderUpdate();
}

void EditPresenter::OnTouchDown(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->OnPointerDown(args);
}

void EditPresenter::OnTouchUp(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->OnPointerUp(args);
}

void EditPresenter::OnTouchMove(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->OnPointerDrag(args);
}

void EditPresenter::OnMouseEnter(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->OnPointerEnter(args);
}

void EditPresenter::OnMouseLeave(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->OnPointerLeave(args);
}

void EditPresenter::OnRButtonUp(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->ShowContextMenu(args);
}

void EditPresenter::OnDoubleClicked(EventArgs* args) {
  if (Edit2* box = GetTextBox()) box->SelectWordAtCaret(args);
}

void EditPresenter::OnQueryTouchStatus(EventArgs* args) {
  // Answered here without asking the text box. The event counts as handled even when it is not a
  // QueryTouchStatusEventArgs, but then no status is set.
  args->SetHandled(1);
  if (auto* q = dynamic_cast<QueryTouchStatusEventArgs*>(args)) q->SetStatus(kTouchDoubleClick);
}

}  // namespace PubQuillon
