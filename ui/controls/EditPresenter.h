#pragma once
// The visible surface of the text box (markup "EditPresenter"). The text box lays out and draws its text
// itself as a key picture (black ground, text in red, selections in magenta with blue text); the
// presenter owns the six colours of the box's look, turns the key picture into them and shows it. It
// passes the pointer events it receives on to its text box and runs the box's update pass when a render
// update is due.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/display/TextRenderer.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class Edit2;

inline constexpr TypeId kTypeEditPresenter = 118;
inline constexpr PropertyId kPropEditTextFore = 0x760001;
inline constexpr PropertyId kPropEditTextBack = 0x760002;
inline constexpr PropertyId kPropEditSelectFore = 0x760003;
inline constexpr PropertyId kPropEditSelectBack = 0x760004;
inline constexpr PropertyId kPropEditTipsSelectFore = 0x760005;
inline constexpr PropertyId kPropEditTipsSelectBack = 0x760006;

// The colour slots the conversion reads (0xAARRGGBB each).
struct EditColours {
  uint32_t textFore = 0, textBack = 0, selectFore = 0, selectBack = 0, tipsSelectFore = 0, tipsSelectBack = 0;
};

// The key picture turned into colours: premultiplied 32-bit rows, bottom row first, after a 40-byte
// header. Key pixels are premultiplied BGRA, top row first. Null for an empty picture.
PackedBitmap ColorizeKeyPixels(const EditColours& colours, const uint8_t* key, int32_t width, int32_t height,
                               int32_t stride);

class EditPresenter : public Element {
 public:
  EditPresenter();
  ~EditPresenter() override;

  TypeId GetTypeId() const override { return kTypeEditPresenter; }
  Object* Clone() override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  void RenderBackground() override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;
  void OnRenderUpdate() override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnMouseEnter(EventArgs* args) override;
  void OnMouseLeave(EventArgs* args) override;
  void OnRButtonUp(EventArgs* args) override;
  void OnDoubleClicked(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;

  int32_t SetTextFore(uint32_t v) { return SetDwordProperty(kPropEditTextFore, v); }
  int32_t SetTextBack(uint32_t v) { return SetDwordProperty(kPropEditTextBack, v); }
  int32_t SetSelectFore(uint32_t v) { return SetDwordProperty(kPropEditSelectFore, v); }
  int32_t SetSelectBack(uint32_t v) { return SetDwordProperty(kPropEditSelectBack, v); }
  int32_t SetTipsSelectFore(uint32_t v) { return SetDwordProperty(kPropEditTipsSelectFore, v); }
  int32_t SetTipsSelectBack(uint32_t v) { return SetDwordProperty(kPropEditTipsSelectBack, v); }
  uint32_t GetTextFore() const { return GetDwordProperty(kPropEditTextFore); }
  uint32_t GetSelectFore() const { return GetDwordProperty(kPropEditSelectFore); }
  uint32_t GetSelectBack() const { return GetDwordProperty(kPropEditSelectBack); }
  uint32_t GetTipsSelectFore() const { return GetDwordProperty(kPropEditTipsSelectFore); }
  uint32_t GetTipsSelectBack() const { return GetDwordProperty(kPropEditTipsSelectBack); }

  // The text box's view of the presenter: margins, colour slots (exchanged in place while the box
  // shows its hint) and the converted picture it hands over.
  double marginLeft = 2.0, marginTop = 2.0, marginRight = 2.0, marginBottom = 2.0;
  EditColours colours;
  // Replaces the shown picture with the key picture converted into the colour slots; false (the old
  // picture kept) when it cannot be converted. With `changedRows` (a flag a row) only the rows flagged
  // differ from the last key picture shown.
  bool ShowKeyPicture(const uint8_t* key, int32_t width, int32_t height, int32_t stride,
                      const uint8_t* changedRows = nullptr);
  const PackedBitmapHeader* GetPicture() const { return picture_.get(); }
  void Redraw();
  // The text box this presenter shows: its templated parent, else the nearest enclosing text box.
  Edit2* GetTextBox();

  static const PropertyTableRow* GetPropertyRows(size_t* count);

 private:
  uint32_t& Slot(PropertyId id);
  PackedBitmap picture_;
  std::unique_ptr<plat::GraphicsSurface> surface_;  // the picture on the drawing device
  plat::GraphicsDevice* surfaceDevice_ = nullptr;
  bool surfaceStale_ = true;
  std::vector<uint8_t> rows_;       // the picture top row first, kept for the next frame
  std::vector<uint8_t> staleRows_;  // rows of rows_ the picture changed since (a flag a row)
  EditColours shownColours_;        // the slots the picture was converted with
};

}  // namespace PubQuillon
