#pragma once
// The framework's own text box (markup "Edit2"): it keeps its text, selection, caret and scroll state,
// lays the text out with the platform's shaping (Pango: bidi, clusters, break and word attributes) and
// draws it as a key picture that its EditPresenter shows in the box's colours. It takes keys, typed and
// composed characters, the clipboard and one undo step, places the caret and drags selections with the
// pointer, drives up to two named scroll bars and shows a hint while it is empty and unfocused.
//
// Character positions are UTF-16 unit indices: the texts are kept as UTF-16 so that every count and
// position matches what callers of the wide-string interface count in UTF-16.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextLayout.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class EditPresenter;
class QulMenu;
class ScrollBar;

inline constexpr TypeId kTypeEdit2 = 117;
inline constexpr PropertyId kPropEditTipString = 0x750001;
inline constexpr EventId kEventEditTextChanged = 0x750000;

enum EditFlags : uint32_t {
  kEditAlignCenter = 0x1,
  kEditAlignRight = 0x2,
  kEditMultiLine = 0x4,
  kEditPassword = 0x20,
  kEditVAutoScroll = 0x40,
  kEditHAutoScroll = 0x80,
  kEditReadOnly = 0x800,
  kEditWantReturn = 0x1000,
  kEditNumber = 0x2000,
  kEditHorizontalScroll = 0x100000,
  kEditVerticalScroll = 0x200000,
};

enum EditDirty : uint32_t {
  kDirtyAnalyseText = 1,
  kDirtyLayoutLines = 2,
  kDirtyRedraw = 4,
  kDirtyCaretPosition = 8,
  kDirtyCaretBlink = 16,
  kDirtyScrollToCaret = 32,
  kCaretMovedByIndex = kDirtyRedraw | kDirtyCaretPosition | kDirtyCaretBlink,
  kCaretMovedByPoint = kDirtyRedraw | kDirtyCaretBlink | kDirtyScrollToCaret,
  kScrolled = kDirtyRedraw | kDirtyCaretBlink,
  kEverythingDirty = 63,
};

// x values of the hit test that stand for a line's logical start and end.
inline constexpr int32_t kEditLineStart = static_cast<int32_t>(0x8FFFFFFFu);
inline constexpr int32_t kEditLineEnd = 0x3FFFFFFF;

struct EditAnalysis {
  std::vector<int32_t> widths;
  std::vector<int32_t> order;
  std::vector<uint8_t> attrs;
  int32_t count = 0;
  int32_t textWidth = 0;
  int32_t lineHeight = 0;
};

struct EditLine {
  int32_t first = 0;
  int32_t count = 0;            // a closing line feed counts
  int32_t width = 0;            // without a closing line feed
  std::vector<int32_t> visual;  // offsets from first in display order
  int32_t offset = 0;           // horizontal offset in aligned modes
};

class Edit2 : public Element {
 public:
  Edit2();
  ~Edit2() override;

  TypeId GetTypeId() const override { return kTypeEdit2; }
  Object* Clone() override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  void OnPropertyChanged(PropertyId id) override;
  EventId GetEventIdByName(const char* name) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnKeyDown(EventArgs* args) override;
  void OnKillFocus(EventArgs* args) override;
  void OnSetFocus(EventArgs* args) override;
  void OnRenderTransformChanged() override;
  // The keyboard focus ring round the box while it has the focus.
  void RenderBackground() override;
  int32_t GetClipRect(DRect* out) override;

  // ---- Programming interface ----
  // The keep-focus mark: while it is 1 the box keeps the keyboard focus when its window loses it (a
  // combo box sets it on its text box while the list is open).
  int32_t GetKeepFocus() const { return keepFocus_; }
  void SetKeepFocus(int32_t on) { keepFocus_ = on ? 1 : 0; }
  int32_t GetText(wchar_t* buffer, int32_t length);
  void SetText(const wchar_t* text);
  int32_t GetSel(int32_t* start, int32_t* end);
  int32_t SetSel(int32_t start, int32_t end);
  void SetTipString(const wchar_t* text);
  int32_t GetTipString(wchar_t* buffer, int32_t length);
  uint32_t GetMaxLength() const { return maxLength_; }
  uint32_t SetMaxLength(uint32_t n);
  void SetReadFromRToL(int32_t on);
  void SetHAutoScroll(int32_t on);
  int32_t GetWrapPositions(int32_t* positions, int32_t count);
  void SetPresenter(EditPresenter* presenter);
  EditPresenter* GetPresenter() const { return presenter_; }
  void UpdatePresentation(EditPresenter* presenter);
  void SyncScrollBarViewport(int32_t axis);
  void SyncScrollBarRange(int32_t axis);
  void SyncScrollBarValue(int32_t axis);
  void OnPointerDown(EventArgs* args);
  void OnPointerDrag(EventArgs* args);
  void OnPointerUp(EventArgs* args);
  void SelectWordAtCaret(EventArgs* args);
  void OnPointerEnter(EventArgs* args);
  void OnPointerLeave(EventArgs* args);
  // The context menu ("RightButtonMenu": the key of a data template holding a menu named "Mnu_Sort"), shown
  // on the presenter's right-button release; without one the release is left unhandled.
  void ShowContextMenu(EventArgs* args);
  int32_t IsContextMenuOpen() const { return contextMenuOpen_; }

  // ---- State the presenter and tests read ----
  uint32_t GetFlags() const { return flags_; }
  int32_t IsHintShown() const { return hintShown_; }
  int32_t GetTipsNoSelect() const { return tipsNoSelect_; }
  int32_t IsFocusedBox() const { return focused_; }
  int32_t GetCaretIndex() const { return start_ == anchor_ ? end_ : start_; }
  int32_t GetCaretX() const { return caretX_; }
  int32_t GetCaretY() const { return caretY_; }
  int32_t GetCaretVisible() const { return caretVisible_; }
  int32_t GetScroll(int32_t axis) const { return axis ? vScroll_ : hScroll_; }
  int32_t GetViewWidth() const { return viewWidth_; }
  int32_t GetViewHeight() const { return viewHeight_; }
  int32_t GetTextOriginY() const { return originY_; }
  int32_t GetLineHeight() const { return analysis_.lineHeight; }
  const std::vector<EditLine>& GetLines() const { return lines_; }
  const EditAnalysis& GetAnalysis() const { return analysis_; }
  const std::u16string& GetDisplayText() const { return display_; }
  uint32_t GetDirty() const { return dirty_; }
  // The units the last measuring pass measured and broke into lines again, [from, to) of the text.
  void GetLastRemeasured(int32_t* from, int32_t* to) const {
    *from = remeasuredFrom_;
    *to = remeasuredTo_;
  }
  int32_t GetMaxScroll(int32_t axis);
  void SetScrollOffset(int32_t axis, double v);
  // Hit test of a document point: the character index, the snapped caret point written to caret.
  int32_t HitTest(int32_t x, int32_t y, int32_t* caretX, int32_t* caretY);
  int32_t MeasureCharWidth(char16_t c);
  // The blink timer's list of focused text boxes and whether the one timer runs.
  static size_t GetBlinkListSize();
  static int32_t IsBlinkTimerRunning();
  static void BlinkTick();

 private:
  int32_t keepFocus_ = 0;
  friend class EditPresenter;
  void MarkDirty(uint32_t bits) { dirty_ |= bits; }
  void RedrawPresenter();
  plat::TextFont MeasureFont() const;
  struct EditParagraph {
    int32_t length = 0;  // with its closing line feed
    int32_t width = 0, height = 0;
    bool pieces = false;  // measured in pieces (a long paragraph of plain text)
  };
  // Measures the text again: only the paragraphs an edit touched when the font and direction are the
  // ones the analysis was made with.
  void AnalyseText(const plat::TextFont& font, bool fontOk);
  void AnalyseWholeText(const plat::TextFont& font, bool fontOk);
  bool AnalyseParagraphs(const plat::TextFont& font, int32_t from, int32_t to,
                         std::vector<EditParagraph>* paragraphs, EditAnalysis* out);
  // Measures again only the pieces about an edit inside one paragraph measured in pieces (which starts
  // at `from`): the edit is [editFrom, editTo) of the new paragraph (`delta` units longer than the
  // old one). False, with nothing changed, when the paragraph is not to be measured in pieces now.
  bool MeasureInPieces(const plat::TextFont& font, size_t paragraph, int32_t from, int32_t editFrom,
                       int32_t editTo, int32_t delta);
  void BreakLines(int32_t from, int32_t to, std::vector<EditLine>* out, std::vector<int32_t>* wraps) const;
  // Breaks the text into lines: only the edited paragraphs when nothing else changed since the last time.
  void LayoutLines();
  void UpdateCaretPos();
  void UpdateCaretPosRtl(const plat::TextFont& font);
  void ScrollToCaret();
  void ScrollToCaretRtl();
  void ScrollVerticallyToCaret();
  void DrawKeyPicture(const plat::TextFont& font);
  int32_t HitTestLtr(int32_t x, int32_t y, int32_t* caretX, int32_t* caretY);
  int32_t HitTestRtl(int32_t x, int32_t y, int32_t* caretX, int32_t* caretY);
  int32_t LineStartX(const EditLine& line) const;
  std::u16string LineText(const EditLine& line, bool dropLineFeed) const;
  void UpdateScrollBars();
  void SetScrollSteps();
  void SetScrollBarValue(int32_t axis, double v);
  ScrollBar* FindScrollBar(int32_t axis);  // reference added
  static void OnScrollEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void OnContextMenuItemClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnContextMenuClosed(Object* listener, EventManager* sender, EventArgs* args);
  void RemoveContextItemHandlers();
  void ReleaseContextMenu();
  void UpdateImeWindow();
  static void OnCharEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void OnCompositionStart(Object* listener, EventManager* sender, EventArgs* args);
  void OnChar(char16_t c);
  // Measures, lays out and places the caret now when a change is still waiting for the update pass.
  void BringLayoutUpToDate();
  // Whether the box has lines to take input on; a box laid out before whose text was replaced in this
  // frame lays the new text out now rather than dropping what is typed or pressed before the next pass.
  bool HasLinesForInput();
  void ShowHint(const std::u16string& hint);
  void SwapHintColours();
  void EndHint();
  void Snapshot();
  void DeleteRange(int32_t from, int32_t to);
  void RaiseTextChanged();
  void Copy();
  void Cut();
  void Paste();
  void Undo();
  bool KeyHeld(uint32_t vk) const;
  void PointerPoint(EventArgs* args, double* x, double* y);
  void AddToBlinkList();
  void RemoveFromBlinkList();

  uint32_t dirty_ = 0;
  std::u16string display_, undo_, real_, undoReal_;
  EditAnalysis analysis_;
  std::vector<EditLine> lines_;
  // What the analysis was made from (multi-line boxes): the text, its paragraphs, font and direction.
  std::u16string analysedText_;
  std::vector<EditParagraph> paragraphs_;
  plat::TextFont analysedFont_;
  int32_t analysedRtl_ = 0;
  bool analysisValid_ = false;
  // The edit the lines have still to take: [changeFrom_, changeOldEnd_) of the text they were broken
  // from is now [changeFrom_, changeNewEnd_); without linesPartial_ they are broken again whole.
  bool linesPending_ = false, linesPartial_ = false, linesWrapping_ = false;
  int32_t linesWidth_ = -1;
  int32_t changeFrom_ = 0, changeOldEnd_ = 0, changeNewEnd_ = 0;
  int32_t remeasuredFrom_ = 0, remeasuredTo_ = 0;
  int32_t multiLine_ = 0;
  int32_t originX_ = 2, originY_ = 2;
  int32_t bitmapWidth_ = 0, bitmapHeight_ = 0;
  int32_t viewWidth_ = 0, viewHeight_ = 0;
  int32_t start_ = 0, end_ = 0, anchor_ = 0;
  int32_t undoStart_ = 0, undoEnd_ = 0;
  int32_t lastDelete_ = 0, lastInsert_ = 0;
  int32_t hScroll_ = 0, vScroll_ = 0;
  int32_t caretX_ = 0, caretY_ = 0;
  int32_t caretVisible_ = 0;
  int32_t focused_ = 0;
  EditPresenter* presenter_ = nullptr;  // one reference
  uint32_t flags_ = 0;
  void* savedCursor_ = nullptr;
  Window* cursorWindow_ = nullptr;  // one reference
  int32_t pressed_ = 0, hovering_ = 0;
  uint32_t maxLength_ = 0xFFFFFFFFu;
  int32_t rtl_ = 0;
  std::string scrollBarH_, scrollBarV_;
  int32_t autoHideScroll_ = 1;
  double contentWidth_ = 0, contentHeight_ = 0;
  int32_t imeStale_ = 0;
  std::string contextMenuKey_;
  // The last context menu shown and the template content holding it (one reference each), kept until the
  // menu is looked up again or the box is cleared: the menu closes and then raises its command while it
  // is still being handled. `contextMenuOpen_` is what the box counts as holding an open menu.
  QulMenu* contextMenu_ = nullptr;
  DependencyObject* contextMenuRoot_ = nullptr;
  int32_t contextMenuOpen_ = 0;
  double scaleY_ = 1.0, scaleX_ = 1.0;
  int32_t hintShown_ = 0;
  std::vector<int32_t> wrapPositions_;
  std::vector<uint8_t> keyPixels_;
  // The rows of the lines in the last key picture, with what they were drawn from.
  struct KeyBand {
    std::u16string text;
    int32_t x = 0, selStart = 0, selEnd = 0, clipTop = 0, rows = 0;
    uint64_t id = 0;
    std::vector<uint8_t> pixels;
  };
  std::vector<KeyBand> keyBands_;
  plat::TextFont bandsFont_;
  int32_t bandsWidth_ = 0, bandsRtl_ = 0;
  uint64_t nextBandId_ = 0;
  // What each row of the last key picture shows: the ground (0), or a band's id and row.
  std::vector<uint64_t> rowTags_;
  struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  };
  PixelBox caretBox_;  // where the caret was inverted in the last key picture
  bool caretShown_ = false;
  int32_t imeArea_ = 1;
  int32_t tipsNoSelect_ = 0;
};

}  // namespace PubQuillon
