/*
 * Implements an editable text box that measures, wraps, scrolls and draws its own text. Input
 * handlers change the text or the selection, set bits in dirty_ and ask the presenter to redraw;
 * UpdatePresentation later works the bits off in a fixed order: analyse, break into lines, place
 * the caret, scroll to it, draw. Each of the first four steps leaves a mark for the one after it,
 * so a change need only name the earliest step it touches. Text, selection, lines and caret use
 * UTF-16 unit indexes and window pixels throughout. An empty unfocused box shows its hint by
 * placing it in display_ itself, so code that reads display_ has to consider hintShown_.
 */
#include "ui/controls/Edit2.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <utility>

#include "foundation/StringUtils.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/EditPresenter.h"
#include "ui/controls/Menu.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Templates.h"
#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

constexpr char16_t kLineFeed = 0x0A;
constexpr char16_t kReturn = 0x0D;
// When the caret moves out on the left, the view is scrolled this many pixels further than the
// caret, so that some of the text before it can be seen.
constexpr int32_t kScrollMargin = 30;
// Bits tested in analysis_.attrs, which holds one entry for each text unit. BreakLines may start a
// new line before a unit with the first bit; word selection and Ctrl with an arrow key stop at
// units with the second.
constexpr uint8_t kAttrSoftBreak = 0x1;
constexpr uint8_t kAttrWordStop = 0x8;

// The process-wide list of focused text boxes and the one blink timer that serves them.
std::vector<Edit2*>& BlinkList() {
  static std::vector<Edit2*> list;
  return list;
}
plat::UINT_PTR g_blinkTimer = 0;

void BlinkTimerProc(plat::HWND, plat::UINT, plat::UINT_PTR, uint32_t) {
  Edit2::BlinkTick();
}

std::u16string ToUtf16(const wchar_t* text) {
  return text ? plat::WideToUtf16(text) : std::u16string();
}

std::wstring ToWide(const std::u16string& text) {
  return plat::Utf16ToWide(text);
}

int32_t RoundHalfUp(double v) {
  // Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, where std::round would
  // give -3. Coordinates that cross zero while scrolling therefore round in one direction.
  return static_cast<int32_t>(std::floor(v + 0.5));
}

// Reads a flag attribute: "True" in any letter case sets it, other non-empty text clears it.
void ReadFlag(MarkupLoader* loader, const wchar_t* name, uint32_t bit, uint32_t* flags) {
  std::wstring w;
  // A missing or empty attribute returns here and leaves the flag as it was, so a value set
  // earlier survives.
  if (!loader->GetAttribute(w, name) || w.empty()) return;
  const bool on = w.size() == 4 && std::towlower(w[0]) == L't' && std::towlower(w[1]) == L'r' &&
                  std::towlower(w[2]) == L'u' && std::towlower(w[3]) == L'e';
  *flags = on ? (*flags | bit) : (*flags & ~bit);
}

}  // namespace

// ---- Construction, markup, properties ----

namespace {
// Passed to the element as a plain function, so it has to find the text box again by a cast; an
// element that is not an Edit2 answers 0.
int32_t KeepsFocus(Element* box) {
  auto* edit = dynamic_cast<Edit2*>(box);
  return edit ? edit->GetKeepFocus() : 0;
}
}  // namespace

Edit2::Edit2() {
  SetKeepFocusQuery(&KeepsFocus);
  SetFocusable(1);
  // These handlers are static functions that receive the box as their listener and cast it back.
  // Both character events go to the same one, so text from the input method passes the same
  // filters and limits as typed text.
  AddHandler(kEventStartComposition, this, &Edit2::OnCompositionStart);
  AddHandler(kEventChar, this, &Edit2::OnCharEvent);
  AddHandler(kEventIMEChar, this, &Edit2::OnCharEvent);
}

Edit2::~Edit2() {
  // The blink list holds bare pointers. A box that stayed in it would be used by the next timer
  // tick after its memory was gone.
  RemoveFromBlinkList();
}

Object* Edit2::Clone() {
  auto* copy = new Edit2;
  copy->CopyFrom(this);
  // The fields assigned from here on are settings. The presenter, the broken lines and the focus
  // state are not carried over, so the copy measures and lays out its own text when it first gets
  // a presenter.
  copy->flags_ = flags_;
  copy->autoHideScroll_ = autoHideScroll_;
  copy->rtl_ = rtl_;
  copy->maxLength_ = maxLength_;
  copy->multiLine_ = multiLine_;
  copy->scrollBarH_ = scrollBarH_;
  copy->scrollBarV_ = scrollBarV_;
  copy->contextMenuKey_ = contextMenuKey_;
  return copy;
}

void Edit2::Clear() {
  // The bars are found by name, so the handlers are taken off before Element::Clear, while the
  // lookup can still work.
  for (int32_t axis = 0; axis < 2; ++axis)
    if (Ref<ScrollBar> bar = Adopt(FindScrollBar(axis)))
      bar->RemoveHandler(kEventScroll, this, &Edit2::OnScrollEvent);
  ReleaseContextMenu();
  Element::Clear();
  // The member is emptied before the reference is given back, so code that runs during Release
  // finds no presenter here. The cursor window below is treated in the same way.
  if (EditPresenter* p = std::exchange(presenter_, nullptr)) p->Release();
  lines_.clear();
  analysisValid_ = false;
  RemoveFromBlinkList();
  focused_ = 0;
  if (Window* w = std::exchange(cursorWindow_, nullptr)) {
    w->SetCursor(savedCursor_);
    w->Release();
  }
}

int32_t Edit2::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  ReadFlag(loader, L"WantReturn", kEditWantReturn, &flags_);
  ReadFlag(loader, L"Password", kEditPassword, &flags_);
  ReadFlag(loader, L"MultiLine", kEditMultiLine, &flags_);
  if (flags_ & kEditPassword) flags_ &= ~kEditMultiLine;  // a password box stays single-line
  // multiLine_ repeats the flag as a number and is what layout and editing test. It is taken after
  // the password rule above, so the two agree.
  multiLine_ = (flags_ & kEditMultiLine) ? 1 : 0;
  ReadFlag(loader, L"HorizontalScroll", kEditHorizontalScroll, &flags_);
  ReadFlag(loader, L"VerticalScroll", kEditVerticalScroll, &flags_);
  ReadFlag(loader, L"HAutoScroll", kEditHAutoScroll, &flags_);
  ReadFlag(loader, L"VAutoScroll", kEditVAutoScroll, &flags_);
  ReadFlag(loader, L"ReadOnly", kEditReadOnly, &flags_);
  ReadFlag(loader, L"Number", kEditNumber, &flags_);
  std::wstring w;
  // A markup extension gets the first chance at the text; it is stored as a literal hint when the
  // extension code does not take it.
  if (loader->GetAttribute(w, L"TipString") && !w.empty() &&
      !ApplyMarkupExtensionTextW(loader, kPropEditTipString, w.c_str()))
    SetTipString(w.c_str());
  w.clear();
  if (loader->GetAttribute(w, L"InputCtrl") && !w.empty()) maxLength_ = ParseDwordW(w.c_str());
  w.clear();
  if (loader->GetAttribute(w, L"ReadFromRToL") && !w.empty()) rtl_ = ParseBoolW(w.c_str()) ? 1 : 0;
  std::string a;
  if (loader->GetAttributeA(a, L"ScrollBarV") && !a.empty()) scrollBarV_ = a;
  a.clear();
  if (loader->GetAttributeA(a, L"ScrollBarH") && !a.empty()) scrollBarH_ = a;
  a.clear();
  if (loader->GetAttributeA(a, L"RightButtonMenu") && !a.empty()) contextMenuKey_ = a;
  w.clear();
  if (loader->GetAttribute(w, L"AutoHideScroll") && !w.empty())
    autoHideScroll_ = ParseBoolW(w.c_str()) ? 1 : 0;
  w.clear();
  if (loader->GetAttribute(w, L"IMEAreaInEdit2") && !w.empty()) imeArea_ = ParseBoolW(w.c_str()) ? 1 : 0;
  w.clear();
  if (loader->GetAttribute(w, L"TipsShowNoSelect") && !w.empty())
    tipsNoSelect_ = ParseBoolW(w.c_str()) ? 1 : 0;
  const uint32_t align = GetTextAlignment();
  // Alignment is copied into flags_ here because layout, hit testing and drawing read it from
  // there. Where both bits could apply, those methods test right before centre.
  if (align == 1) flags_ |= kEditAlignRight;
  if (align == 2) flags_ |= kEditAlignCenter;
  return 1;
}

PropertyId Edit2::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "TipString") == 0) return kPropEditTipString;
  return Element::GetPropertyId(name);
}

EventId Edit2::GetEventIdByName(const char* name) {
  if (name && MyApp::CompareNoCase(name, "EditTextChanged") == 0) return kEventEditTextChanged;
  return Element::GetEventIdByName(name);
}

void Edit2::OnPropertyChanged(PropertyId id) {
  // A new font changes the width of the text units, so the text has to be measured again, not just
  // drawn again.
  if (id == kPropFontFamily || id == kPropFontSize) {
    MarkDirty(kEverythingDirty);
    RedrawPresenter();
  }
  Element::OnPropertyChanged(id);
  // The focus ring reaches past the box's own rectangle, so the area drawn last time is repainted
  // as well; otherwise a ring from before the change could stay on the screen.
  if (id == kPropIsFocused || id == kPropIsEnable) {
    InvalidateVisual(true);
    RepaintLastDrawnArea(true);
  }
}

void Edit2::RenderBackground() {
  Element::RenderBackground();
  const Paint* paint = GetPaint();
  if (paint && ShowsFocusRing(this, FocusRing::kFocused))
    DrawFocusRing(*paint, GetActualWidth(), GetActualHeight());
}

int32_t Edit2::GetClipRect(DRect* out) {
  const int32_t ok = Element::GetClipRect(out);
  // The clip has to grow with the ring that RenderBackground draws, or the part outside the box
  // would be cut off.
  if (ok && out && ShowsFocusRing(this, FocusRing::kFocused)) GrowByFocusRing(*this, out);
  return ok;
}

void Edit2::OnRenderTransformChanged() {
  // Transforming a size of 1 by 1 gives the window pixels for one layout unit. MeasureFont
  // multiplies the font height by scaleY_, so a change of scale makes the old measurements
  // useless.
  const DPOINT s = LocalToWindowSize(1, 1);
  scaleX_ = s.x;
  scaleY_ = s.y;
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

DPOINT Edit2::MeasureOverride(const DPOINT& available) {
  DPOINT result{0, 0};
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    // A child sizes to its content along the axes on which the box itself does, and the last child
    // measured decides the result.
    child->SetSizeToContentX(GetSizeToContentX());
    child->SetSizeToContentY(GetSizeToContentY());
    child->Measure(available.x, available.y);
    result = {child->GetDesiredWidthWithMargin(), child->GetDesiredHeightWithMargin()};
  }
  return result;
}

void Edit2::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect r;
  GetActualRect(&r);
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Arrange(r.left, r.top, r.right, r.bottom);
}

void Edit2::RedrawPresenter() {
  if (!presenter_) return;
  presenter_->InvalidateRender();
  presenter_->InvalidateVisual(true);
}

void Edit2::SetPresenter(EditPresenter* presenter) {
  if (presenter == presenter_) return;
  // The new reference is taken before the old one is given up. The two presenters may be linked,
  // and releasing first could destroy the one about to be stored.
  if (presenter) presenter->AddRef();
  if (presenter_) presenter_->Release();
  presenter_ = presenter;
}

// ---- Programming interface ----

int32_t Edit2::GetText(wchar_t* buffer, int32_t length) {
  // In a password box display_ holds asterisks and real_ the typed text, so the text comes from
  // real_. A hint counts as no text: the result is then 0 even though display_ is not empty.
  const std::wstring text = ToWide((flags_ & kEditPassword) ? real_ : display_);
  if (!buffer) return hintShown_ ? 0 : static_cast<int32_t>(text.size());
  if (hintShown_ || length <= 0) return 0;
  // The whole buffer is zeroed, and at most length - 1 units are copied, so the result ends with a
  // zero. For "hello" and a length of 4 the buffer holds "hel" and the result is 3. A null buffer
  // asks for the full length instead.
  std::fill(buffer, buffer + length, L'\0');
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(text.size()), length - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  return n;
}

void Edit2::SetText(const wchar_t* text) {
  if (!text) return;
  const std::u16string value = ToUtf16(text);
  Application* app = GetApplication();
  const bool unfocused = !app || app->GetFocusedElement() != this;
  // Clearing a box that has no focus goes straight to showing the hint. While the context menu is
  // open the box still counts as being edited, so the hint stays away.
  if (value.empty() && unfocused && presenter_ && !contextMenuOpen_) {
    wchar_t tip[255];
    if (GetTipString(tip, 255) > 0) {
      const bool was = hintShown_ != 0;
      display_ = ToUtf16(tip);
      MarkDirty(kEverythingDirty);
      // ShowHint exchanges the hint colours with the normal ones. Calling it while a hint is
      // already up would exchange them back, so only the change from no hint to hint does so.
      if (!was) ShowHint(display_);
      RedrawPresenter();
      return;
    }
  }
  // With a hint up, display_ is not the user's text, and the comparison takes the current text as
  // empty.
  const std::u16string& current = hintShown_ ? std::u16string() : display_;
  if (value != current || hintShown_) {
    if (flags_ & kEditPassword) {
      real_ = value;
      display_.assign(value.size(), u'*');
    } else {
      display_ = value;
    }
    if (!multiLine_) {
      const size_t lf = display_.find(kLineFeed);
      if (lf != std::u16string::npos) display_.resize(lf);
    }
  }
  // The snapshot is set to the new text itself, so Undo does not bring back what the box held
  // before this call. The caret goes to the end, and old measurements and lines are dropped
  // because they describe other text.
  undo_ = display_;
  if (flags_ & kEditPassword) undoReal_ = real_;
  undoStart_ = undoEnd_ = 0;
  start_ = end_ = anchor_ = static_cast<int32_t>(display_.size());
  analysis_ = EditAnalysis();
  analysisValid_ = false;
  lines_.clear();
  hScroll_ = vScroll_ = 0;
  MarkDirty(kEverythingDirty);
  if (presenter_) {
    if (hintShown_) {
      SwapHintColours();
      hintShown_ = 0;
    }
    RedrawPresenter();
  }
}

int32_t Edit2::GetSel(int32_t* start, int32_t* end) {
  // The selection is reported while the box has focus. Otherwise the outputs are left untouched,
  // which is why ShowContextMenu sets its own to 0 beforehand.
  if (!focused_) return 0;
  if (start) *start = start_;
  if (end) *end = end_;
  return 1;
}

int32_t Edit2::SetSel(int32_t start, int32_t end) {
  const int32_t length = static_cast<int32_t>(display_.size());
  // An end of -1 stands for the end of the text: for "hello", the call with 0 and -1 selects units
  // 0 to 5. Ranges that are reversed or reach outside the text are refused, not clamped, and so is
  // a call while the hint is shown.
  if (end == -1) end = length;
  if (hintShown_ || start < 0 || start > end || end > length) return 0;
  start_ = anchor_ = start;
  end_ = end;
  return 1;
}

int32_t Edit2::GetTipString(wchar_t* buffer, int32_t length) {
  Ref<QulValue> v = Adopt(GetQulValue(kPropEditTipString));
  const wchar_t* text = nullptr;
  if (!v || !v->GetWString(&text) || !text) return 0;
  const int32_t full = static_cast<int32_t>(std::wcslen(text));
  // A null buffer asks for the full length without copying. With a buffer, one place is kept for
  // the closing zero: the callers here pass 255 and so get at most 254 units. A length of 1 leaves
  // no room for text and gives 0 with nothing written.
  if (!buffer) return full;
  if (length <= 0) return 0;
  const int32_t n = std::min(full, length - 1);
  if (n == 0) return 0;
  std::wmemcpy(buffer, text, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// An exchange undoes itself, so calls must come in pairs, one when the hint appears and one when
// it goes. An extra call leaves the box drawing text in the hint's colours.
void Edit2::SwapHintColours() {
  if (!presenter_) return;
  EditColours& c = presenter_->colours;
  if (tipsNoSelect_) {
    std::swap(c.textFore, c.tipsSelectFore);
  } else {
    std::swap(c.selectFore, c.tipsSelectFore);
    std::swap(c.selectBack, c.tipsSelectBack);
  }
}

void Edit2::ShowHint(const std::u16string& hint) {
  // The hint is measured and drawn like ordinary text. Normally it is shown selected from end to
  // end, and the exchanged selection colours give it its look. With tipsNoSelect_ the ordinary
  // text colour is exchanged instead, and the selection is left empty at the end.
  display_ = hint;
  hintShown_ = 1;
  SwapHintColours();
  if (tipsNoSelect_) {
    start_ = end_ = anchor_ = static_cast<int32_t>(hint.size());
  } else {
    start_ = anchor_ = 0;
    end_ = static_cast<int32_t>(hint.size());
  }
}

void Edit2::EndHint() {
  // Returning early when no hint is up keeps the colour exchange in step. Below, the measurements
  // go as well, since they belong to the hint and not to the empty text that follows it.
  if (!hintShown_) return;
  display_.clear();
  analysis_ = EditAnalysis();
  analysisValid_ = false;
  SwapHintColours();
  hintShown_ = 0;
  start_ = end_ = anchor_ = 0;
}

void Edit2::SetTipString(const wchar_t* text) {
  const wchar_t* value = text ? text : L"";
  SetValue(kPropEditTipString, kKindWString, &value);
  if (!presenter_) return;
  if (hintShown_) {
    // The cut to 254 units matches the 255-unit buffers used where the hint is first shown, so a
    // long hint reads the same either way. Colours are not exchanged here, because the hint was
    // already up.
    const std::u16string hint = ToUtf16(value).substr(0, 254);
    if (hint.empty()) {
      EndHint();
    } else {
      display_ = hint;
      if (tipsNoSelect_) {
        start_ = end_ = anchor_ = static_cast<int32_t>(hint.size());
      } else {
        start_ = anchor_ = 0;
        end_ = static_cast<int32_t>(hint.size());
      }
    }
  }
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

uint32_t Edit2::SetMaxLength(uint32_t n) {
  // With the top bit set, as in a negative number passed as unsigned, the limit is left alone and
  // the current length is returned.
  if (n & 0x80000000u) return static_cast<uint32_t>(display_.size());
  // Text over the new limit is cut at once, in both the shown and the real form, and the caret
  // moves to the new end so that no index points past the text.
  if (display_.size() > n) {
    display_.resize(n);
    if (real_.size() > n) real_.resize(n);
    start_ = end_ = anchor_ = static_cast<int32_t>(n);
    MarkDirty(kEverythingDirty);
    RedrawPresenter();
  }
  maxLength_ = n;
  return n;
}

void Edit2::SetReadFromRToL(int32_t on) {
  if ((on != 0) == (rtl_ != 0)) return;
  rtl_ = on ? 1 : 0;
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

void Edit2::SetHAutoScroll(int32_t on) {
  flags_ = on ? (flags_ | kEditHAutoScroll) : (flags_ & ~kEditHAutoScroll);
}

int32_t Edit2::GetWrapPositions(int32_t* positions, int32_t count) {
  const int32_t n = static_cast<int32_t>(wrapPositions_.size());
  if (!positions) return n;
  // Callers ask twice: first with a null pointer for the count, then with an array of exactly that
  // size. A different count gives 0 and nothing is copied.
  if (count != n) return 0;
  std::copy(wrapPositions_.begin(), wrapPositions_.end(), positions);
  return n;
}

// ---- Focus and blink ----

void Edit2::AddToBlinkList() {
  auto& list = BlinkList();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  // A null window makes this a timer of the thread, shared by the boxes in the list. The first box
  // to gain focus starts it, and later ones find it running; it fires every 500 milliseconds.
  if (!g_blinkTimer) g_blinkTimer = plat::SetTimer(nullptr, 0, 500, BlinkTimerProc);
}

void Edit2::RemoveFromBlinkList() {
  auto& list = BlinkList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The box is taken out before this test, so the timer stops with the last one and no ticks
  // arrive while nothing blinks.
  if (list.empty() && g_blinkTimer) {
    plat::KillTimer(nullptr, g_blinkTimer);
    g_blinkTimer = 0;
  }
}

size_t Edit2::GetBlinkListSize() {
  return BlinkList().size();
}

int32_t Edit2::IsBlinkTimerRunning() {
  return g_blinkTimer ? 1 : 0;
}

void Edit2::BlinkTick() {
  // The loop runs over a copy, so boxes that join or leave the list during a redraw do not disturb
  // the iteration.
  for (Edit2* box : std::vector<Edit2*>(BlinkList())) {
    if (!box->presenter_) continue;
    box->caretVisible_ = !box->caretVisible_;
    box->MarkDirty(kDirtyCaretBlink);
    box->RedrawPresenter();
  }
}

void Edit2::OnSetFocus(EventArgs* args) {
  args->SetHandled(1);
  if (contextMenuOpen_) return;
  if (!focused_) {
    focused_ = 1;
    AddToBlinkList();
    caretVisible_ = 0;
    // One blink at once, so the caret shows immediately.
    if (presenter_) {
      caretVisible_ = 1;
      MarkDirty(kDirtyCaretBlink);
      RedrawPresenter();
    }
  }
  if (hintShown_) {
    // The hint must be gone before the first key arrives, or typed characters would be inserted
    // into it. The caret starts at 0 in the now empty text.
    EndHint();
    MarkDirty(kEverythingDirty);
    RedrawPresenter();
  }
  // A password box leaves the keyboard layout alone: switching layouts is the desktop's affair here.
}

void Edit2::OnKillFocus(EventArgs* args) {
  args->SetHandled(1);
  // An open context menu takes the focus, but its commands work on the selection. Leaving here
  // keeps the selection and focused_ as they were; the code below would collapse the selection,
  // and the menu would have nothing to copy or cut.
  if (contextMenuOpen_) return;
  if (focused_) {
    focused_ = 0;
    RemoveFromBlinkList();
    caretVisible_ = 0;
    MarkDirty(kCaretMovedByIndex);
    RedrawPresenter();
  }
  end_ = anchor_ = start_;
  if (display_.empty() && presenter_) {
    wchar_t tip[255];
    if (GetTipString(tip, 255) > 0) {
      ShowHint(ToUtf16(tip));
      // With no-select the caret stays where it was.
      MarkDirty(kEverythingDirty);
      RedrawPresenter();
    }
  }
}

// ---- The update pass ----

plat::TextFont Edit2::MeasureFont() const {
  FontDescription fd;
  GetFontDescription(&fd);
  plat::TextFont font;
  // A face name that is empty falls back to the default family. The height may be negative, so its
  // size is taken, scaled to window pixels and cut to a whole number: -13 at a scale of 1.5 gives
  // 19.5 and then 19.
  font.family = plat::WideToUtf8(fd.faceName[0] ? fd.faceName : kDefaultFontFamily);
  font.cellHeight = std::trunc(std::abs(fd.height) * scaleY_);
  font.weight = fd.weight;
  font.italic = fd.italic != 0;
  return font;
}

void Edit2::UpdatePresentation(EditPresenter* presenter) {
  SetPresenter(presenter);
  Application* app = GetApplication();
  // Catches an empty box whose presenter has just arrived, and one whose text was emptied while it
  // had no focus. Once ShowHint has run, display_ is no longer empty, so later passes do not enter
  // here and exchange the colours again.
  if (presenter_ && display_.empty() && !contextMenuOpen_ && (!app || app->GetFocusedElement() != this)) {
    wchar_t tip[255];
    if (GetTipString(tip, 255) > 0) {
      ShowHint(ToUtf16(tip));
      MarkDirty(kEverythingDirty);
    }
  }
  if (!presenter_) return;
  const DPOINT size =
      presenter_->LocalToWindowSize(presenter_->GetActualWidth(), presenter_->GetActualHeight());
  const DPOINT lt = presenter_->LocalToWindowSize(presenter_->marginLeft, presenter_->marginTop);
  const DPOINT rb = presenter_->LocalToWindowSize(presenter_->marginRight, presenter_->marginBottom);
  const int32_t w = RoundHalfUp(size.x), h = RoundHalfUp(size.y);
  const int32_t l = RoundHalfUp(lt.x), r = RoundHalfUp(rb.x);
  const int32_t marginTop = RoundHalfUp(lt.y), marginBottom = RoundHalfUp(rb.y);
  // A one-line box holds its line in the middle of its height: the room above and below the line
  // joins the top and bottom margins.
  const auto centredTop = [&] {
    // With a height of 30, margins of 2 and a line height of 16, the room is 26 and the line
    // starts at 2 + (26 - 16) / 2 = 7. A multi-line box, an unknown line height or a line that
    // fills the room keeps the plain margin.
    const int32_t room = h - marginTop - marginBottom, lh = analysis_.lineHeight;
    if (multiLine_ || lh <= 0 || lh >= room) return marginTop;
    return marginTop + (room - lh) / 2;
  };
  int32_t t = centredTop();
  // The view height takes the centring space off at the top and again at the bottom. In the
  // example above it is 30 - 14 + 2 - 2 = 16, exactly the line. A change in one of these numbers
  // can alter wrapping or scrolling, so the whole chain is marked.
  if (w != bitmapWidth_ || h != bitmapHeight_ || w - l - r != viewWidth_ ||
      h - 2 * t + marginTop - marginBottom != viewHeight_ || l != originX_ || t != originY_) {
    bitmapWidth_ = w;
    bitmapHeight_ = h;
    viewWidth_ = w - l - r;
    viewHeight_ = h - 2 * t + marginTop - marginBottom;
    originX_ = l;
    originY_ = t;
    MarkDirty(kEverythingDirty);
  }
  const plat::TextFont font = MeasureFont();
  const bool fontOk = !font.family.empty() && font.cellHeight > 0;
  if (dirty_ & kDirtyAnalyseText) {
    // Centring used the line height from before this call. The new one is known afterwards, so the
    // top is worked out again and the later steps are marked if it moved.
    AnalyseText(font, fontOk);
    // A new line height moves the line.
    if ((t = centredTop()) != originY_) {
      viewHeight_ = h - 2 * t + marginTop - marginBottom;
      originY_ = t;
      MarkDirty(kDirtyLayoutLines | kDirtyCaretPosition | kDirtyScrollToCaret | kDirtyRedraw);
    }
  }
  // From here on the order matters: the caret is placed by walking the new lines, scrolling needs
  // the caret, and drawing needs the scroll offsets. A step run too early would use numbers from
  // the last pass.
  if (dirty_ & kDirtyLayoutLines) LayoutLines();
  if (rtl_) {
    if (dirty_ & kDirtyCaretPosition) UpdateCaretPosRtl(font);
    if (dirty_ & kDirtyScrollToCaret) ScrollToCaretRtl();
    // Right-to-left text starts at the right edge, so that is where the caret stands when there is
    // no text.
    if (display_.empty()) caretX_ = viewWidth_;
  } else {
    if (dirty_ & kDirtyCaretPosition) UpdateCaretPos();
    if (dirty_ & kDirtyScrollToCaret) ScrollToCaret();
  }
  // A blink sets a bit of its own, so a tick reaches the drawing step without measuring or
  // breaking lines again. The bits are cleared even when the font cannot be used.
  if (dirty_ & (kDirtyRedraw | kDirtyCaretBlink)) {
    dirty_ &= ~(kDirtyRedraw | kDirtyCaretBlink);
    if (fontOk) DrawKeyPicture(font);
  }
  UpdateScrollBars();
  UpdateImeWindow();
}

// ---- Measuring and line layout ----

namespace {

bool SameFont(const plat::TextFont& a, const plat::TextFont& b) {
  return a.family == b.family && a.cellHeight == b.cellHeight && a.weight == b.weight &&
         a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout;
}

// Long paragraphs of plain left-to-right text are measured in pieces, so that an edit measures again
// only the pieces around it and not the whole paragraph. A piece starts at a letter or digit after a
// space, or every kPieceWord units inside a longer run of letters and digits, counted from the start of
// its word; so where pieces start depends only on the text near them. Each piece is shaped with the
// kPieceContext units before it, which are then dropped: its first unit breaks and kerns as it does
// in the paragraph, and a piece measures the same whichever edit made it.
constexpr int32_t kPieceParagraph = 256;
constexpr int32_t kPieceWord = 64;
constexpr int32_t kPieceContext = 8;

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Units [from, to) of a paragraph of `length` units hold nothing whose measure depends on what is far
// from it: no tab, control, combining mark or right-to-left letter (only a closing line feed).
bool IsPlainRange(const char16_t* t, int32_t from, int32_t to, int32_t length) {
  for (int32_t i = from; i < to; ++i) {
    const char16_t c = t[i];
    // Combining marks begin at 0x300, and the test turns away higher units as well, so a paragraph
    // with Greek, Chinese or surrogate pairs is shaped whole. Accented Latin letters below that
    // limit are accepted.
    if ((c < 0x20 || c >= 0x300 || c == 0x7F) && !(c == kLineFeed && i == length - 1)) return false;
  }
  return true;
}

// Long, and plain throughout.
bool IsPiecewiseParagraph(const char16_t* t, int32_t length) {
  return length >= kPieceParagraph && IsPlainRange(t, 0, length, length);
}

// Where the run of non-spaces holding unit p starts; four units at a time while none is a space.
int32_t RunStart(const char16_t* t, int32_t p) {
  // Finds a zero unit among four at once. A space becomes 0, and 0 - 1 sets its top bit, which
  // survives the masks; the letter a (0x61) becomes 0x41, and 0x40 has no top bit. A hit just ends
  // the fast loop, and the loop after it finds the exact place. memcpy is used because t + p - 4
  // need not be aligned for a 64-bit read.
  constexpr uint64_t kSpaces = 0x0020002000200020ull, kOnes = 0x0001000100010001ull,
                     kHighs = 0x8000800080008000ull;
  while (p >= 4) {
    uint64_t v = 0;
    std::memcpy(&v, t + p - 4, sizeof v);
    const uint64_t x = v ^ kSpaces;  // a space becomes a zero unit
    if (((x - kOnes) & ~x & kHighs) != 0) break;
    p -= 4;
  }
  while (p > 0 && t[p - 1] != u' ') --p;
  return p;
}

// Whether a piece starts at unit p > 0 (not a space); `runStart` is RunStart(t, p).
bool IsPieceStart(const char16_t* t, int32_t p, int32_t runStart) {
  // For a word of 200 letters starting at unit 10, pieces start at 10, 74, 138 and 202. Counting
  // from the start of the word keeps these places fixed when text before the word changes, so
  // runStart must be exact.
  if (t[p - 1] == u' ') return IsAsciiAlnum(t[p]);
  return IsAsciiAlnum(t[p - 1]) && IsAsciiAlnum(t[p]) && (p - runStart) % kPieceWord == 0;
}

// The start of the piece holding unit `at - 1` (0 for at <= 0).
int32_t PieceStartBefore(const char16_t* t, int32_t at) {
  // The start of the current word is kept while walking back through it, and -1 means not known.
  // Without this, each step inside a long word would search for its start again.
  int32_t runStart = -1;
  for (int32_t p = at - 1; p > 0; --p) {
    if (t[p] == u' ') {
      runStart = -1;
      continue;
    }
    if (runStart < 0) runStart = RunStart(t, p);
    if (IsPieceStart(t, p, runStart)) return p;
  }
  return 0;
}

// The first piece start at or after `at` that follows a space (so that the pieces after it do not
// depend on anything before it); `length` when there is none.
int32_t WordPieceStartFrom(const char16_t* t, int32_t at, int32_t length) {
  for (int32_t p = std::max(at, 1); p < length; ++p)
    if (t[p - 1] == u' ' && IsAsciiAlnum(t[p])) return p;
  return length;
}

// Measures units [from, to) of a piecewise paragraph, `from` and `to` piece starts (or its ends):
// widths and attributes in `run`, its width the sum of the widths.
bool MeasurePieces(const char16_t* t, int32_t from, int32_t to, const plat::TextFont& font,
                   plat::ScriptRun* run) {
  std::vector<int32_t> starts{from};
  // When the range begins with a space, no word is open. The -1 is replaced before it is used,
  // because the first unit after a space sets runStart.
  int32_t runStart = t[from] == u' ' ? -1 : RunStart(t, from);
  for (int32_t p = from + 1; p < to; ++p) {
    if (t[p] == u' ') continue;
    if (t[p - 1] == u' ') runStart = p;
    if (IsPieceStart(t, p, runStart)) starts.push_back(p);
  }
  std::vector<std::u16string> texts;
  std::vector<int32_t> context;
  for (size_t k = 0; k < starts.size(); ++k) {
    const int32_t a = starts[k], b = k + 1 < starts.size() ? starts[k + 1] : to;
    // A piece covering units 100 to 150 is shaped as units 92 to 150, and the first 8 results are
    // dropped further down. Near the start of the paragraph fewer units are available, hence the
    // minimum.
    const int32_t c = std::min(kPieceContext, a);
    texts.emplace_back(t + a - c, t + b);
    context.push_back(c);
  }
  std::vector<plat::ScriptRun> runs;
  if (!plat::AnalyseScriptRuns(texts, font, false, &runs)) return false;
  *run = plat::ScriptRun();
  for (size_t k = 0; k < runs.size(); ++k) {
    const auto skip = static_cast<std::ptrdiff_t>(context[k]);
    run->widths.insert(run->widths.end(), runs[k].widths.begin() + skip, runs[k].widths.end());
    run->attrs.insert(run->attrs.end(), runs[k].attrs.begin() + skip, runs[k].attrs.end());
    run->height = std::max(run->height, runs[k].height);
  }
  // The width is summed from the kept units. The widths reported for the shaped runs include their
  // context and would count those units twice.
  for (int32_t w : run->widths) run->width += w;
  run->order.resize(run->widths.size());
  // The text is plain left-to-right, so the order on screen is the order in memory.
  for (size_t i = 0; i < run->order.size(); ++i) run->order[i] = static_cast<int32_t>(i);
  return true;
}

// The length of the common beginning of a and b (n units each) and of their common end.
int32_t CommonPrefix(const char16_t* a, const char16_t* b, int32_t n) {
  constexpr int32_t kBlock = 256;
  // Blocks of 256 units are compared first, and the block that differs is then walked unit by
  // unit. The suffix version below does the same backwards from pointers just past the ends.
  int32_t i = 0;
  while (i + kBlock <= n && std::memcmp(a + i, b + i, kBlock * sizeof(char16_t)) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
int32_t CommonSuffix(const char16_t* aEnd, const char16_t* bEnd, int32_t n) {
  constexpr int32_t kBlock = 256;
  int32_t i = 0;
  while (i + kBlock <= n && std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, kBlock * sizeof(char16_t)) == 0)
    i += kBlock;
  while (i < n && aEnd[-1 - i] == bEnd[-1 - i]) ++i;
  return i;
}

}  // namespace

void Edit2::AnalyseText(const plat::TextFont& font, bool fontOk) {
  dirty_ &= ~kDirtyAnalyseText;
  MarkDirty(kDirtyLayoutLines);
  // A second change before the lines took the first one: they are broken again whole.
  const bool linesBehind = linesPending_;
  linesPending_ = true;
  const int32_t n = static_cast<int32_t>(display_.size());
  // analysisValid_ is set for multi-line text measured by paragraphs, so a single-line box is
  // measured whole on every change. A new font or reading direction also makes the old widths
  // useless.
  const bool reusable = analysisValid_ && fontOk && n > 0 && SameFont(font, analysedFont_) &&
                        analysedRtl_ == rtl_ && analysis_.count == static_cast<int32_t>(analysedText_.size());
  remeasuredFrom_ = 0;
  remeasuredTo_ = n;
  if (!reusable) {
    AnalyseWholeText(font, fontOk);
    linesPartial_ = false;
    SetScrollSteps();
    return;
  }
  // The edit is what lies between the common beginning and end of the old and the new text; it is
  // widened to whole paragraphs (each with its closing line feed), which are measured again.
  const std::u16string& old = analysedText_;
  const int32_t m = static_cast<int32_t>(old.size());
  const int32_t shorter = std::min(m, n);
  const int32_t prefix = CommonPrefix(old.data(), display_.data(), shorter);
  // Happens when the step was marked although the text stayed the same, for example after a
  // resize. The measurements stand, and an empty change is recorded, so a partial layout would
  // find nothing to break.
  if (prefix == m && prefix == n) {
    linesPartial_ = !linesBehind;
    changeFrom_ = changeOldEnd_ = changeNewEnd_ = 0;
    remeasuredFrom_ = remeasuredTo_ = 0;
    return;
  }
  // The suffix may not use units already counted in the prefix. From "aa" to "aaa" the prefix
  // takes 2, which leaves 0 for the suffix, so the edit is one unit inserted at 2; without the
  // limit the two would overlap.
  const int32_t suffix = CommonSuffix(old.data() + m, display_.data() + n, shorter - prefix);
  // Take "ab", "cd" and "ef" on three lines, with X typed between c and d. The prefix is 4 and the
  // suffix 4; from moves back to 3, oldEnd moves on to 6 and newEnd is 7. Units 3 to 6 of the old
  // text give way to units 3 to 7 of the new.
  int32_t from = prefix;
  while (from > 0 && old[static_cast<size_t>(from - 1)] != kLineFeed) --from;
  // The first line feed of the unchanged end closes the last paragraph the edit touched.
  int32_t oldEnd = m - suffix;
  while (oldEnd < m && old[static_cast<size_t>(oldEnd)] != kLineFeed) ++oldEnd;
  if (oldEnd < m) ++oldEnd;
  const int32_t newEnd = oldEnd + (n - m);
  // The old paragraphs from `from` to `oldEnd`.
  size_t first = 0;
  int32_t at = 0;
  while (first < paragraphs_.size() && at < from) at += paragraphs_[first++].length;
  size_t last = first;
  while (last < paragraphs_.size() && at < oldEnd) at += paragraphs_[last++].length;
  // An edit inside one long plain paragraph takes the cheaper way. MeasureInPieces changes nothing
  // before it is certain to succeed, so when it returns false the paragraph can still be measured
  // whole below. The edit is passed in positions counted from the start of the paragraph.
  if (last == first + 1 && paragraphs_[first].pieces &&
      MeasureInPieces(font, first, from, prefix - from, n - suffix - from, n - m)) {
    linesPartial_ = !linesBehind;
    changeFrom_ = from;
    changeOldEnd_ = oldEnd;
    changeNewEnd_ = newEnd;
    SetScrollSteps();
    return;
  }
  std::vector<EditParagraph> fresh;
  EditAnalysis part;
  // The new measurements are collected in local variables, so a failure here has not touched the
  // stored ones when everything is measured again.
  if (!AnalyseParagraphs(font, from, newEnd, &fresh, &part)) {
    AnalyseWholeText(font, fontOk);
    linesPartial_ = false;
    SetScrollSteps();
    return;
  }
  paragraphs_.erase(paragraphs_.begin() + static_cast<std::ptrdiff_t>(first),
                    paragraphs_.begin() + static_cast<std::ptrdiff_t>(last));
  paragraphs_.insert(paragraphs_.begin() + static_cast<std::ptrdiff_t>(first), fresh.begin(), fresh.end());
  const auto splice = [&](auto& all, auto& piece) {
    all.erase(all.begin() + from, all.begin() + oldEnd);
    all.insert(all.begin() + from, piece.begin(), piece.end());
  };
  splice(analysis_.widths, part.widths);
  splice(analysis_.attrs, part.attrs);
  splice(analysis_.order, part.order);
  // Visual positions count from the start of their paragraph's units.
  for (int32_t i = newEnd; i < n; ++i) analysis_.order[static_cast<size_t>(i)] += n - m;
  analysis_.count = n;
  // The totals are taken afresh from the paragraphs. A running maximum could not go down when the
  // tallest paragraph is removed.
  analysis_.textWidth = 0;
  analysis_.lineHeight = 0;
  for (const EditParagraph& para : paragraphs_) {
    analysis_.textWidth += para.width;
    analysis_.lineHeight = std::max(analysis_.lineHeight, para.height);
  }
  // The same replacement is made in the remembered text, so it equals display_ again. The next
  // comparison and the splices rely on that, as their indexes refer to this text.
  analysedText_.replace(static_cast<size_t>(from), static_cast<size_t>(oldEnd - from), display_,
                        static_cast<size_t>(from), static_cast<size_t>(newEnd - from));
  linesPartial_ = !linesBehind;
  changeFrom_ = from;
  changeOldEnd_ = oldEnd;
  changeNewEnd_ = newEnd;
  remeasuredFrom_ = from;
  remeasuredTo_ = newEnd;
  SetScrollSteps();
}

bool Edit2::MeasureInPieces(const plat::TextFont& font, size_t paragraph, int32_t from, int32_t editFrom,
                            int32_t editTo, int32_t delta) {
  EditParagraph& para = paragraphs_[paragraph];
  const int32_t length = para.length + delta;
  const char16_t* t = display_.data() + from;
  // The rest of the paragraph is as plain as it was.
  if (rtl_ || length < kPieceParagraph || !IsPlainRange(t, editFrom, editTo, length)) return false;
  // Measuring starts one piece before the edit if the edit begins exactly at a piece start, since
  // that start depends on the units at the edit.
  const int32_t a = PieceStartBefore(t, editFrom);
  // A later piece is shaped with up to 8 units before it, so a piece starting closer than that to
  // the edit would have changed context. Ending at a start that follows a space also frees the
  // rest from word counts that the edit has shifted.
  const int32_t b = WordPieceStartFrom(t, editTo + kPieceContext, length);  // in the new text
  plat::ScriptRun run;
  if (!MeasurePieces(t, a, b, font, &run)) return false;
  // a and b are places in the new text, but the stored arrays still have the old layout. With one
  // unit inserted, from 0, a 40 and b 90, old entries 40 to 89 are replaced by new ones 40 to 90.
  const auto lo = static_cast<std::ptrdiff_t>(from + a), hi = static_cast<std::ptrdiff_t>(from + b - delta);
  // The old widths leave the paragraph's sum before the splice overwrites them.
  for (auto it = analysis_.widths.begin() + lo; it != analysis_.widths.begin() + hi; ++it) para.width -= *it;
  para.width += run.width;
  para.height = std::max(para.height, run.height);
  para.length = length;
  const auto splice = [lo, hi](auto& all, const auto& piece) {
    all.erase(all.begin() + lo, all.begin() + hi);
    all.insert(all.begin() + lo, piece.begin(), piece.end());
  };
  splice(analysis_.widths, run.widths);
  splice(analysis_.attrs, run.attrs);
  // The pieces count their order from 0. The stored order counts from the start of the whole text,
  // so the new values are moved up to the place where they go in.
  for (int32_t& v : run.order) v += static_cast<int32_t>(lo);
  splice(analysis_.order, run.order);
  const auto n = static_cast<int32_t>(display_.size());
  for (int32_t i = from + b; i < n; ++i) analysis_.order[static_cast<size_t>(i)] += delta;
  analysis_.count = n;
  analysis_.textWidth = 0;
  analysis_.lineHeight = 0;
  for (const EditParagraph& p : paragraphs_) {
    analysis_.textWidth += p.width;
    analysis_.lineHeight = std::max(analysis_.lineHeight, p.height);
  }
  analysedText_.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), display_,
                        static_cast<size_t>(lo), static_cast<size_t>(b - a));
  remeasuredFrom_ = from + a;
  remeasuredTo_ = from + b;
  return true;
}

bool Edit2::AnalyseParagraphs(const plat::TextFont& font, int32_t from, int32_t to,
                              std::vector<EditParagraph>* paragraphs, EditAnalysis* out) {
  std::vector<std::u16string> texts;  // the paragraphs shaped whole
  std::vector<std::pair<int32_t, int32_t>> spans;
  std::vector<bool> pieces;
  for (int32_t i = from; i < to;) {
    int32_t j = i;
    while (j < to && display_[static_cast<size_t>(j)] != kLineFeed) ++j;
    // A line feed belongs to the paragraph it closes, so "ab", line feed, "cd" gives spans of 3
    // and 2 units. Text after the last line feed forms a span without one, and nothing is added
    // when there is none.
    if (j < to) ++j;  // the closing line feed
    spans.emplace_back(i, j - i);
    pieces.push_back(!rtl_ && IsPiecewiseParagraph(display_.data() + i, j - i));
    if (!pieces.back()) texts.push_back(display_.substr(static_cast<size_t>(i), static_cast<size_t>(j - i)));
    i = j;
  }
  std::vector<plat::ScriptRun> wholeRuns;
  // Paragraphs that do not qualify for pieces are shaped in one call. Their results come back in
  // the order they were added, which is why next moves on just for those paragraphs in the loop
  // below.
  if (!plat::AnalyseScriptRuns(texts, font, rtl_ != 0, &wholeRuns)) return false;
  int32_t start = from;
  size_t next = 0;
  for (size_t k = 0; k < spans.size(); ++k) {
    plat::ScriptRun pieceRun;
    if (pieces[k] && !MeasurePieces(display_.data() + spans[k].first, 0, spans[k].second, font, &pieceRun))
      return false;
    plat::ScriptRun& run = pieces[k] ? pieceRun : wholeRuns[next++];
    const int32_t length = spans[k].second;
    paragraphs->push_back({length, run.width, run.height, pieces[k]});
    out->widths.insert(out->widths.end(), run.widths.begin(), run.widths.end());
    out->attrs.insert(out->attrs.end(), run.attrs.begin(), run.attrs.end());
    for (int32_t v : run.order) out->order.push_back(start + v);
    out->textWidth += run.width;
    out->lineHeight = std::max(out->lineHeight, run.height);
    start += length;
  }
  out->count = to - from;
  return true;
}

void Edit2::AnalyseWholeText(const plat::TextFont& font, bool fontOk) {
  EditAnalysis a;
  paragraphs_.clear();
  analysisValid_ = false;
  // A multi-line box is measured by paragraphs, which later edits can reuse. Otherwise the text
  // forms one run, and analysisValid_ stays false.
  if (fontOk && !display_.empty() && multiLine_) {
    if (AnalyseParagraphs(font, 0, static_cast<int32_t>(display_.size()), &paragraphs_, &a)) {
      analysisValid_ = true;
    } else {
      paragraphs_.clear();
      a = EditAnalysis();
    }
  } else {
    plat::ScriptRun run;
    // An empty text is measured as a single space, because the caret and the centring need a line
    // height even when there is nothing to show. The count stays 0 and the unit arrays stay empty.
    if (fontOk &&
        plat::AnalyseScriptRun(display_.empty() ? std::u16string(u" ") : display_, font, rtl_ != 0, &run)) {
      if (!display_.empty()) {
        a.count = static_cast<int32_t>(run.widths.size());
        a.widths = std::move(run.widths);
        a.order = std::move(run.order);
        a.attrs = std::move(run.attrs);
      }
      a.textWidth = run.width;
      a.lineHeight = run.height;
    }
  }
  analysis_ = std::move(a);
  analysedText_ = analysisValid_ ? display_ : std::u16string();
  analysedFont_ = font;
  analysedRtl_ = rtl_;
}

// Breaks the paragraphs in [from, to) into lines, appended to `out`; the places where a line was
// wrapped go to `wraps`.
void Edit2::BreakLines(int32_t from, int32_t to, std::vector<EditLine>* out,
                       std::vector<int32_t>* wraps) const {
  const bool wrapping = (flags_ & kEditHAutoScroll) == 0;
  // The line being filled. breakAt is the last unit in it before which a break is allowed, and the
  // count and width up to that unit are kept so that the line can be cut back to it.
  EditLine open;
  int32_t breakAt = -1, breakCount = 0, breakWidth = 0;
  int32_t i = from;
  while (i < to) {
    if (open.count == 0) {
      open.first = i;
      breakAt = -1;
    }
    // A line feed is counted in its line but adds no width and is taken before the width test, so
    // it cannot be wrapped onto a line of its own.
    if (display_[static_cast<size_t>(i)] == kLineFeed) {
      ++open.count;
      out->push_back(std::move(open));
      open = EditLine();
      ++i;
      continue;
    }
    const int32_t w = analysis_.widths[static_cast<size_t>(i)];
    if (open.count > 0) {
      if (analysis_.attrs[static_cast<size_t>(i)] & kAttrSoftBreak) {
        breakAt = i;
        breakCount = open.count;
        breakWidth = open.width;
      }
      // Let the view be 50 wide, units 10, and the text "aaa bbbb" with a break allowed before
      // unit 4. Unit 5 would make 60, so the line is cut back to 4 units and 40 pixels, and the
      // next one starts at unit 4. Without an allowed break the word is split before the unit that
      // does not fit.
      if (wrapping && open.width + w > viewWidth_) {
        int32_t next = i;
        if (breakAt >= 0) {
          open.count = breakCount;
          open.width = breakWidth;
          next = breakAt;
        }
        out->push_back(std::move(open));
        open = EditLine();
        wraps->push_back(next);
        i = next;
        open.first = i;
        breakAt = -1;
        const int32_t w0 = analysis_.widths[static_cast<size_t>(i)];
        if (display_[static_cast<size_t>(i)] == kLineFeed) continue;
        // The first unit of a wrapped line is accepted whatever its width. A view narrower than
        // one character then still moves on by a unit per line and does not loop for ever.
        open.count = 1;
        open.width = w0;
        ++i;
        continue;
      }
    }
    ++open.count;
    open.width += w;
    ++i;
  }
  if (open.count > 0) out->push_back(std::move(open));
}

void Edit2::LayoutLines() {
  dirty_ &= ~kDirtyLayoutLines;
  const int32_t n = analysis_.count;
  const bool wrapping = (flags_ & kEditHAutoScroll) == 0;
  // Old lines can be kept when exactly one analysis has happened since they were made and neither
  // the view width nor the wrapping mode has changed. Otherwise the recorded change does not
  // describe the way from these lines to the new text.
  const bool partial = multiLine_ && linesPending_ && linesPartial_ && linesWidth_ == viewWidth_ &&
                       linesWrapping_ == wrapping && !lines_.empty();
  linesPending_ = false;
  linesWidth_ = viewWidth_;
  linesWrapping_ = wrapping;
  size_t freshFrom = 0, freshTo = 0;  // the lines that still need their display order
  // A single-line box has one line even when its text is empty, so HasLinesForInput succeeds and
  // the first character can be typed.
  if (!multiLine_) {
    lines_.clear();
    wrapPositions_.clear();
    EditLine line;
    line.count = n;
    line.width = analysis_.textWidth;
    lines_.push_back(std::move(line));
    freshTo = 1;
  } else if (!partial) {
    lines_.clear();
    wrapPositions_.clear();
    BreakLines(0, n, &lines_, &wrapPositions_);
    freshTo = lines_.size();
  } else {
    // Only the lines of the edited paragraphs are broken again; those after them move by the change.
    if (lines_.back().count == 0) lines_.pop_back();
    // The empty line after a closing line feed is set aside above and added again at the end if it
    // is still needed, because it covers no unit and would disturb the searches by first unit.
    const int32_t from = changeFrom_, oldEnd = changeOldEnd_, delta = changeNewEnd_ - changeOldEnd_;
    const auto byFirst = [](const EditLine& line, int32_t at) { return line.first < at; };
    auto lo = std::lower_bound(lines_.begin(), lines_.end(), from, byFirst);
    const auto hi = std::lower_bound(lo, lines_.end(), oldEnd, byFirst);
    // A paragraph measured again from inside keeps its lines before the one ahead of the line holding
    // the first unit measured: breaking a line looks no further than into the line after it.
    int32_t restart = from;
    if (remeasuredFrom_ > from && remeasuredFrom_ < changeNewEnd_) {
      const auto after = std::upper_bound(lo, hi, remeasuredFrom_,
                                          [](int32_t at, const EditLine& line) { return at < line.first; });
      if (after - lo >= 2) {
        // The line before the edited one is broken again too: when a word at the start of the
        // edited line gets shorter, it may now fit at the end of the line above.
        lo = after - 2;
        restart = lo->first;
      }
    }
    // The lines after the change are moved before the fresh ones go in, as those already carry
    // positions in the new text.
    for (auto it = hi; it != lines_.end(); ++it) it->first += delta;
    std::vector<EditLine> fresh;
    std::vector<int32_t> wraps;
    BreakLines(restart, changeNewEnd_, &fresh, &wraps);
    freshFrom = static_cast<size_t>(lo - lines_.begin());
    freshTo = freshFrom + fresh.size();
    const auto at = lines_.erase(lo, hi);
    lines_.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    // The offsets of aligned lines depend on their widths and on the caret; ScrollToCaret works
    // them out again.
    for (EditLine& line : lines_) line.offset = 0;
    // A wrap exactly at restart is what began the first line being replaced. It belongs to the
    // line before, which stays, so the search starts behind it.
    const auto wlo = std::upper_bound(wrapPositions_.begin(), wrapPositions_.end(), restart);
    const auto whi = std::lower_bound(wlo, wrapPositions_.end(), oldEnd);
    for (auto it = whi; it != wrapPositions_.end(); ++it) *it += delta;
    const auto wat = wrapPositions_.erase(wlo, whi);
    wrapPositions_.insert(wat, wraps.begin(), wraps.end());
  }
  // After a closing line feed the caret needs a line to stand on. "ab" with a line feed gives one
  // line of 3 units from 0 and an empty one from 3; an empty text gives just the empty one.
  if (multiLine_ && (n == 0 || display_[static_cast<size_t>(n - 1)] == kLineFeed)) {
    EditLine last;
    last.first = n;
    lines_.push_back(std::move(last));
    if (!partial) freshTo = lines_.size();
  }
  double widest = 0;
  for (size_t li = 0; li < lines_.size(); ++li) {
    EditLine& line = lines_[li];
    widest = std::max<double>(widest, line.width);
    if (li < freshFrom || li >= freshTo) continue;
    if (line.count > 0 && line.visual.empty() &&
        static_cast<int32_t>(analysis_.order.size()) >= line.first + line.count) {
      // visual lists the line's units from left to right, counted from its first unit. Order
      // values 5, 7, 6 give 0, 2, 1: unit 0 is leftmost and unit 2 comes before unit 1. Kept lines
      // have their list already, and it stays right because it does not depend on where the line
      // begins.
      line.visual.resize(static_cast<size_t>(line.count));
      for (int32_t k = 0; k < line.count; ++k) line.visual[static_cast<size_t>(k)] = k;
      const int32_t* order = analysis_.order.data() + line.first;
      if (!std::is_sorted(order, order + line.count))  // left-to-right lines are in order already
        std::sort(line.visual.begin(), line.visual.end(),
                  [order](int32_t p, int32_t q) { return order[p] < order[q]; });
    }
  }
  contentWidth_ = widest;
  contentHeight_ = static_cast<double>(lines_.size()) * analysis_.lineHeight;
  MarkDirty(kDirtyRedraw);
}

int32_t Edit2::LineStartX(const EditLine& line) const {
  if (flags_ & kEditAlignRight) return std::max(0, viewWidth_ - line.width);
  // The left margin is taken off here because the drawing position adds it again. With a view of
  // 100, a line of 40 and a margin of 4 this gives 28, and 28 + 4 = 32 equals (4 + 100 - 40) / 2
  // in DrawKeyPicture. The caret and HitTestLtr depend on this match.
  if (flags_ & kEditAlignCenter) return std::max(0, (viewWidth_ - line.width - originX_) / 2);
  return 0;
}

std::u16string Edit2::LineText(const EditLine& line, bool dropLineFeed) const {
  int32_t count = line.count;
  if (dropLineFeed && count > 0 && display_[static_cast<size_t>(line.first + count - 1)] == kLineFeed)
    --count;
  return display_.substr(static_cast<size_t>(line.first), static_cast<size_t>(std::max(0, count)));
}

// ---- Caret and scrolling ----

void Edit2::UpdateCaretPos() {
  dirty_ &= ~kDirtyCaretPosition;
  MarkDirty(kDirtyScrollToCaret);
  imeStale_ = 1;
  caretX_ = caretY_ = 0;
  const int32_t c = GetCaretIndex();
  for (size_t li = 0; li < lines_.size(); ++li) {
    const EditLine& line = lines_[li];
    caretX_ = LineStartX(line);
    // An index where one line ends and the next begins fits both. For lines covering units 0 to 4
    // and 4 to 7 and the caret at 4, the first has no unit 4 to meet, so the walk goes on and the
    // caret stands at the start of the second. The last line is the exception: there the caret
    // stays behind its last unit.
    if (line.first <= c && c <= line.first + line.count) {
      bool met = false;
      for (int32_t k : line.visual) {
        if (line.first + k == c) {
          met = true;
          break;
        }
        caretX_ += analysis_.widths[static_cast<size_t>(line.first + k)];
      }
      if (met || li + 1 == lines_.size()) return;
      caretY_ += analysis_.lineHeight;
      continue;
    }
    if (li + 1 < lines_.size()) caretY_ += analysis_.lineHeight;
  }
}

void Edit2::UpdateCaretPosRtl(const plat::TextFont& font) {
  dirty_ &= ~kDirtyCaretPosition;
  MarkDirty(kDirtyScrollToCaret);
  imeStale_ = 1;
  caretX_ = caretY_ = 0;
  if (display_.empty()) return;
  const int32_t c = GetCaretIndex();
  size_t li = 0;
  while (li < lines_.size() && !(lines_[li].first <= c && c <= lines_[li].first + lines_[li].count)) {
    caretY_ += analysis_.lineHeight;
    ++li;
  }
  if (li == lines_.size()) return;
  // The search above stops at the first line that can hold the index, so at a wrap the caret stays
  // at the end of the upper line. After a line feed it has to stand on the next line instead.
  if (c > 0 && display_[static_cast<size_t>(c - 1)] == kLineFeed && li + 1 < lines_.size()) {
    ++li;
    caretY_ += analysis_.lineHeight;
  }
  const EditLine& line = lines_[li];
  const std::u16string text = LineText(line, false);
  if (text.empty()) {
    caretX_ = viewWidth_;
    return;
  }
  // The position is the trailing edge of the unit before the caret, measured in the line's own
  // box. Since lines end at the right edge of the view, the view width is added and the line width
  // taken off.
  caretX_ = viewWidth_ + plat::ScriptRunCPtoX(text, font, true, c - line.first - 1, true) - line.width;
}

void Edit2::ScrollVerticallyToCaret() {
  if (!(flags_ & kEditVAutoScroll)) return;
  const int32_t y = caretY_, h = analysis_.lineHeight, H = viewHeight_;
  // In a view of 100 with lines of 20, a caret at 120 sets the offset to 40, which puts its line
  // at the bottom. If the line is already fully in view nothing moves.
  if (y + h > H) {
    if (!(y - vScroll_ >= 0 && y - vScroll_ <= H - h)) vScroll_ = y + h - H;
  } else if (vScroll_ > 0 && y < vScroll_) {
    // This case covers carets that fit on the first page while the view is scrolled past them. One
    // line more than needed is shown: a caret at 40 with an offset of 60 gives 20.
    vScroll_ = std::max(0, y - h);
  }
}

void Edit2::ScrollToCaret() {
  dirty_ &= ~kDirtyScrollToCaret;
  imeStale_ = 1;
  const int32_t c = GetCaretIndex(), length = static_cast<int32_t>(display_.size()), v = viewWidth_;
  if (flags_ & kEditHAutoScroll) {
    if (flags_ & (kEditAlignRight | kEditAlignCenter)) {
      // Aligned lines scroll one by one. A line of 150 in a view of 100 gets an offset of 50, so
      // its end is shown; the caret's own line is then moved if the caret is hidden. A caret at 20
      // gives max(0, 20 - 30) = 0. hScroll_ takes over the offset of the caret's line.
      for (EditLine& line : lines_) line.offset = line.width > v ? line.width - v : 0;
      const int32_t h = analysis_.lineHeight;
      const size_t li = h > 0 ? std::min<size_t>(static_cast<size_t>(caretY_ / h), lines_.size() - 1) : 0;
      if (!lines_.empty()) {
        EditLine& line = lines_[li];
        if (c <= length && line.offset > 0 && caretX_ < line.offset)
          line.offset = std::max(0, caretX_ - kScrollMargin);
        else if (caretX_ > v)
          line.offset = std::max(line.offset, caretX_ - v);
        hScroll_ = line.offset;
      }
    } else if (c > length || hScroll_ <= 0 || caretX_ >= hScroll_) {
      if (caretX_ > v && hScroll_ < caretX_ - v)
        hScroll_ = caretX_ - v;
      else if (caretX_ == 0)
        hScroll_ = 0;
    } else {
      hScroll_ = std::max(0, caretX_ - kScrollMargin);
    }
  }
  ScrollVerticallyToCaret();
}

void Edit2::ScrollToCaretRtl() {
  dirty_ &= ~kDirtyScrollToCaret;
  imeStale_ = 1;
  // In right-to-left mode hScroll_ is 0 at the start of the text and negative further on. A caret
  // at -40 gives -40, which puts it at the left edge. With a view of 100 and an offset of -150, a
  // caret at -20 lies beyond the right edge, and the offset becomes -50.
  if ((flags_ & kEditHAutoScroll) && hScroll_ < 0 && caretX_ > hScroll_) {
    if (caretX_ > hScroll_ + viewWidth_) hScroll_ = std::min(0, caretX_ - kScrollMargin);
  } else if (caretX_ < 0) {
    hScroll_ = caretX_;
  }
  ScrollVerticallyToCaret();
}

// ---- Hit testing ----

int32_t Edit2::HitTest(int32_t x, int32_t y, int32_t* caretX, int32_t* caretY) {
  // The results go to local variables first, so either output pointer may be null.
  int32_t cx = 0, cy = 0;
  const int32_t r = rtl_ ? HitTestRtl(x, y, &cx, &cy) : HitTestLtr(x, y, &cx, &cy);
  if (caretX) *caretX = cx;
  if (caretY) *caretY = cy;
  return r;
}

int32_t Edit2::HitTestLtr(int32_t x, int32_t y, int32_t* caretX, int32_t* caretY) {
  *caretX = *caretY = 0;
  const int32_t h = analysis_.lineHeight;
  if (lines_.empty() || h < 1) return 0;
  const size_t li = std::min<size_t>(y < 0 ? 0 : static_cast<size_t>(y / h), lines_.size() - 1);
  *caretY = static_cast<int32_t>(li) * h;
  const EditLine& line = lines_[li];
  const int32_t v = viewWidth_;
  // b is the distance still to go from the start of the line; widths are taken off it until it
  // falls inside a unit. px - b then gives that unit's left edge: for x = 25 and units of 10, b
  // ends at 5 and the edge is 20.
  int32_t b = x == kEditLineStart ? 0 : x;
  if (flags_ & kEditAlignRight) {
    if (line.width < v) b += line.width - v;
    // A hit on an aligned line also makes that line's offset the current horizontal scroll, so the
    // caret placed there is drawn against the right line.
    hScroll_ = line.offset;
  } else if (flags_ & kEditAlignCenter) {
    if (line.width < v) b -= (v - line.width - originX_) / 2;
    hScroll_ = line.offset;
  }
  const int32_t px = x == kEditLineStart ? 0 : x;
  bool leftToRight = true;
  int32_t previous = line.first - 1;
  for (int32_t k : line.visual) {
    const int32_t j = line.first + k;
    // The direction is read from how the indexes follow each other on screen. Rising by one means
    // left to right, falling by one right to left, and a jump turns the assumption round.
    if (leftToRight && j != previous + 1)
      leftToRight = false;
    else if (!leftToRight && j != previous - 1)
      leftToRight = true;
    previous = j;
    const int32_t w = analysis_.widths[static_cast<size_t>(j)];
    // A point beyond the text of a line lands in front of its line feed, not behind it, where the
    // index would belong to the next line.
    if (multiLine_ && display_[static_cast<size_t>(j)] == kLineFeed) {
      *caretX = px - b;
      return j;
    }
    if (b >= w) {
      b -= w;
      continue;
    }
    // The nearer edge wins. In unit 3 with a width of 10, a distance of 6 gives the right edge and
    // index 4, while 4 gives the left edge and index 3. In a right-to-left stretch the right edge
    // comes before the unit, so the two indexes change places.
    if (b >= w / 2) {
      *caretX = px - b + w;
      return leftToRight ? j + 1 : j;
    }
    *caretX = px - b;
    return leftToRight ? j : j + 1;
  }
  *caretX = px - b;
  return line.first + line.count;
}

int32_t Edit2::HitTestRtl(int32_t x, int32_t y, int32_t* caretX, int32_t* caretY) {
  const int32_t v = viewWidth_;
  *caretX = v;
  *caretY = 0;
  const int32_t h = analysis_.lineHeight;
  if (lines_.empty() || h <= 0) return 0;
  const size_t li = std::min<size_t>(y < 0 ? 0 : static_cast<size_t>(y / h), lines_.size() - 1);
  *caretY = static_cast<int32_t>(li) * h;
  const EditLine& line = lines_[li];
  const plat::TextFont font = MeasureFont();
  if (font.family.empty() || font.cellHeight <= 0) return 0;
  const std::u16string text = LineText(line, false);
  if (text.empty()) return line.first;
  int32_t p = 0;
  bool trailing = false;
  if (x == kEditLineStart) {
    p = 0;
  } else if (x == kEditLineEnd) {
    p = line.count;
  } else {
    if (multiLine_ && display_[static_cast<size_t>(line.first)] == kLineFeed) return line.first;
    // The point is turned into the line's own coordinates, undoing the right alignment. trailing
    // tells that it lies in the second half of the unit, and the index then goes one further.
    p = plat::ScriptRunXtoCP(text, font, true, line.width + x - v, &trailing);
    if (p < 0) p = 0;
    if (trailing) {
      *caretX = v + plat::ScriptRunCPtoX(text, font, true, p, true) - line.width;
      return line.first + p + 1;
    }
  }
  // The end of a line closed by a line feed is in front of that line feed, so the caret stays on
  // the line it was asked for.
  if (x == kEditLineEnd && line.count > 0 &&
      display_[static_cast<size_t>(line.first + line.count - 1)] == kLineFeed)
    --p;
  *caretX = v + plat::ScriptRunCPtoX(text, font, true, p - 1, true) - line.width;
  return line.first + p;
}

int32_t Edit2::MeasureCharWidth(char16_t c) {
  const plat::TextFont font = MeasureFont();
  plat::ScriptRun run;
  if (!plat::AnalyseScriptRun(std::u16string(1, c), font, false, &run)) return 0;
  return run.width;
}

// ---- Drawing the key picture ----

void Edit2::DrawKeyPicture(const plat::TextFont& font) {
  // A picture without width or height has no rows to draw, and the buffer arithmetic below relies
  // on both being positive.
  if (!presenter_ || bitmapWidth_ <= 0 || bitmapHeight_ <= 0) return;
  const int32_t w = bitmapWidth_, hgt = bitmapHeight_, stride = w * 4;
  std::vector<uint8_t>& key = keyPixels_;  // the last picture, kept from frame to frame
  // A row's pixels depend only on the line it belongs to (its text, place, selection and clipping) or
  // on none (the ground): rows that show what they showed in the last picture are left as they are,
  // lines drawn last time are copied from their rows then, and only new or changed lines are shaped
  // and drawn. The rows that changed are the ones the presenter converts again.
  const bool reuse = key.size() == static_cast<size_t>(stride) * hgt &&
                     rowTags_.size() == static_cast<size_t>(hgt) && SameFont(font, bandsFont_) &&
                     bandsWidth_ == w && bandsRtl_ == rtl_;
  if (!reuse) {
    key.resize(static_cast<size_t>(stride) * hgt);
    // A tag with all bits set belongs to no band and is not the ground's 0 either, so after a
    // reset every row is drawn again.
    rowTags_.assign(static_cast<size_t>(hgt), ~uint64_t{0});
    keyBands_.clear();
  }
  bandsFont_ = font;
  bandsWidth_ = w;
  bandsRtl_ = rtl_;
  std::vector<uint8_t> changed(static_cast<size_t>(hgt), 0);
  // Turning the bits of one colour byte round twice gives back the first value, so the same
  // function draws the caret and removes it. The rows are reported as changed both times.
  const auto invertCaret = [&](const PixelBox& c) {
    for (int32_t row = std::max(0, c.top); row < std::min(hgt, c.bottom); ++row) {
      for (int32_t col = std::max(0, c.left); col < std::min(w, c.right); ++col)
        key[static_cast<size_t>(row) * stride + col * 4 + 2] ^= 0xFF;
      changed[static_cast<size_t>(row)] = 1;
    }
  };
  // The row tags describe rows without a caret. It has to go before tags are compared, or a row
  // left as it is would keep an old caret.
  if (reuse && caretShown_) invertCaret(caretBox_);  // the last caret taken out again
  caretShown_ = false;
  const uint8_t ground[4] = {0, 0, 0, 255};
  const auto fillGround = [&](int32_t row) {
    uint8_t* p = key.data() + static_cast<size_t>(row) * stride;
    for (int32_t col = 0; col < w; ++col) std::memcpy(p + 4 * col, ground, 4);
    changed[static_cast<size_t>(row)] = 1;
  };
  std::vector<uint64_t> tags(static_cast<size_t>(hgt), 0);  // 0: the ground
  std::vector<KeyBand> used;
  const int32_t lh = analysis_.lineHeight, v = viewWidth_;
  int32_t y = originY_ - vScroll_;
  // The lines above the picture are passed over at once (every line is lh rows tall).
  size_t firstShown = 0;
  if (lh > 0 && y < -lh) {
    // For lines of 20 and a start at -100 this passes over 100 / 20 - 1 = 4 lines and leaves y at
    // -20. The line passed over last is one short of the top edge, so no visible line is lost, and
    // a long scrolled text costs no walk through its hidden part.
    firstShown = std::min(lines_.size(), static_cast<size_t>((-y) / lh - 1));
    y += static_cast<int32_t>(firstShown) * lh;
  }
  for (size_t li = firstShown; li < lines_.size() && y < hgt; ++li) {
    const EditLine& line = lines_[li];
    int32_t x = originX_ - hScroll_;
    if (flags_ & kEditAlignRight)
      x = line.width < v ? originX_ + v - line.width : originX_ - line.offset;
    else if (flags_ & kEditAlignCenter)
      x = line.width < v ? (originX_ + v - line.width) / 2 : originX_ - line.offset;
    if (rtl_) x = originX_ + v - line.width - hScroll_;
    const int32_t top = std::max(0, y), bottom = std::min(hgt, y + lh);
    if (y + lh > 0 && y < hgt && top < bottom) {
      KeyBand band;
      band.text = LineText(line, true);
      if (!band.text.empty()) {
        const int32_t length = static_cast<int32_t>(band.text.size());
        band.x = x;
        // The selection is cut to the line and counted from its start. For a line of 5 units from
        // index 10 and a selection from 8 to 12 the band holds 0 to 2, and lines outside the
        // selection get an empty range at one end.
        band.selStart = std::clamp(start_ - line.first, 0, length);
        band.selEnd = std::clamp(end_ - line.first, 0, length);
        band.clipTop = top - y;
        band.rows = bottom - top;
        const size_t bytes = static_cast<size_t>(band.rows) * stride;
        uint8_t* rows = key.data() + static_cast<size_t>(top) * stride;
        // The vertical place is left out of the comparison on purpose: a line that merely moved up
        // or down has the same pixels and can be copied. Lines cut at the top or bottom edge
        // differ in clipTop or rows.
        const auto same = [&band](const KeyBand& b) {
          return b.x == band.x && b.selStart == band.selStart && b.selEnd == band.selEnd &&
                 b.clipTop == band.clipTop && b.rows == band.rows && b.text == band.text;
        };
        const auto found = std::find_if(keyBands_.begin(), keyBands_.end(), same);
        if (found != keyBands_.end() && found->pixels.size() == bytes) {
          for (int32_t r = 0; r < band.rows; ++r) {
            // The low 16 bits hold the row within the band, counted from 1, and the rest its
            // number: row 0 of band 3 has the tag 0x30001. It is not 0, so it cannot be taken for
            // ground.
            const uint64_t tag = (found->id << 16) | static_cast<uint64_t>(r + 1);
            tags[static_cast<size_t>(top + r)] = tag;
            if (rowTags_[static_cast<size_t>(top + r)] == tag) continue;
            std::memcpy(rows + static_cast<size_t>(r) * stride,
                        found->pixels.data() + static_cast<size_t>(r) * stride, static_cast<size_t>(stride));
            changed[static_cast<size_t>(top + r)] = 1;
          }
          // The band moves to the list for this picture, so a second line with the same look
          // cannot take it as well; it gets a band of its own. Bands that are not moved are
          // dropped below, which limits the store to the lines on view.
          used.push_back(std::move(*found));
          keyBands_.erase(found);
        } else {
          for (int32_t row = top; row < bottom; ++row) fillGround(row);
          // Drawn into the line's own rows only.
          plat::DrawScriptRunKey(band.text, font, rtl_ != 0, x, y - top, start_ - line.first,
                                 end_ - line.first, w, band.rows, rows, stride);
          // The pixels are saved before the caret is drawn, so a later copy of the band brings no
          // caret with it.
          band.pixels.assign(rows, rows + bytes);
          band.id = ++nextBandId_;
          for (int32_t r = 0; r < band.rows; ++r)
            tags[static_cast<size_t>(top + r)] = (band.id << 16) | static_cast<uint64_t>(r + 1);
          used.push_back(std::move(band));
        }
      }
    }
    y += lh;
  }
  keyBands_ = std::move(used);
  // A row that showed a line last time and shows none now must be cleared. Rows that were ground
  // before need no work.
  for (int32_t row = 0; row < hgt; ++row)
    if (tags[static_cast<size_t>(row)] == 0 && rowTags_[static_cast<size_t>(row)] != 0) fillGround(row);
  rowTags_ = std::move(tags);
  if (caretVisible_) {
    // The caret comes last, over finished rows. It is two pixels wide, and its box is remembered
    // because the next picture has to take it out at exactly the same place.
    const int32_t cx = caretX_ + originX_ - hScroll_, cy = caretY_ + originY_ - vScroll_;
    caretBox_ = {cx - 1, cy, cx + 1, cy + lh};
    invertCaret(caretBox_);
    caretShown_ = true;
  }
  // After a rebuild there is no earlier picture to compare with, so null is passed in place of the
  // list of changed rows.
  presenter_->ShowKeyPicture(key.data(), w, hgt, stride, reuse ? changed.data() : nullptr);
  presenter_->InvalidateVisual(true);
}

// ---- Scroll bars ----

ScrollBar* Edit2::FindScrollBar(int32_t axis) {
  const std::string& name = axis ? scrollBarV_ : scrollBarH_;
  if (name.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(name.c_str(), &found) || !found) return nullptr;
  // The bar is returned with the reference that FindName gave, and callers take it over with
  // Adopt. An element of that name that is not a scroll bar has its reference given back here.
  if (auto* bar = dynamic_cast<ScrollBar*>(found)) return bar;
  found->Release();
  return nullptr;
}

int32_t Edit2::GetMaxScroll(int32_t axis) {
  if (!presenter_) return 0;
  // The amount by which the text and both margins exceed the presenter. Ten lines of 20 with a top
  // of 5 in a height of 150 give 200 + 10 - 150 = 60; text that fits gives 0.
  const double m = axis ? static_cast<double>(lines_.size()) * analysis_.lineHeight + 2.0 * originY_ -
                              presenter_->GetActualHeight()
                        : contentWidth_ + 2.0 * originX_ - presenter_->GetActualWidth();
  return std::max(0, static_cast<int32_t>(m));
}

void Edit2::SyncScrollBarRange(int32_t axis) {
  Ref<ScrollBar> bar = Adopt(FindScrollBar(axis));
  if (!bar) return;
  const int32_t m = GetMaxScroll(axis);
  bar->SetMinimum(0);
  // With nothing to scroll the maximum is 1 and not 0, so the bar's range is not empty; the bar is
  // then hidden or disabled.
  bar->SetMaximum(m == 0 ? 1 : m);
  if (autoHideScroll_)
    bar->SetVisible(m != 0);
  else
    bar->SetEnable(m != 0);
}

void Edit2::SyncScrollBarValue(int32_t axis) {
  Ref<ScrollBar> bar = Adopt(FindScrollBar(axis));
  if (!bar) return;
  const int32_t m = GetMaxScroll(axis);
  // The bar counts from 0 at its left end, but right-to-left offsets run from -m to 0. With m = 80
  // and an offset of -30 the bar shows 50, and SetScrollOffset turns 50 back into 50 - 80 = -30.
  const int32_t offset = axis ? vScroll_ : (rtl_ ? m + hScroll_ : hScroll_);
  bar->SetValue(std::clamp(offset, 0, m));
}

void Edit2::SyncScrollBarViewport(int32_t axis) {
  Ref<ScrollBar> bar = Adopt(FindScrollBar(axis));
  if (!bar || !presenter_) return;
  bar->SetViewportSize(axis ? presenter_->GetActualHeight() : presenter_->GetActualWidth());
}

void Edit2::UpdateScrollBars() {
  if (scrollBarH_.empty() && scrollBarV_.empty()) return;
  for (int32_t axis = 0; axis < 2; ++axis) {
    Ref<ScrollBar> bar = Adopt(FindScrollBar(axis));
    if (!bar) continue;
    bar->AddHandler(kEventScroll, this, &Edit2::OnScrollEvent);  // once: a second add is refused
    SyncScrollBarRange(axis);
    SyncScrollBarValue(axis);
  }
}

void Edit2::SetScrollSteps() {
  for (int32_t axis = 0; axis < 2; ++axis)
    if (Ref<ScrollBar> bar = Adopt(FindScrollBar(axis))) {
      bar->SetSmallChange(analysis_.lineHeight);
      bar->SetLargeChange(3.0 * analysis_.lineHeight);
    }
}

int32_t Edit2::ApplyTemplate(Object* templateObject) {
  const int32_t r = Element::ApplyTemplate(templateObject);
  for (int32_t axis = 0; axis < 2; ++axis)
    if (Ref<ScrollBar> bar = Adopt(FindScrollBar(axis)))
      bar->AddHandler(kEventScroll, this, &Edit2::OnScrollEvent);
  return r;
}

void Edit2::OnScrollEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* box = dynamic_cast<Edit2*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!box || !scroll) return;
  args->SetHandled(1);
  Ref<ScrollBar> v = Adopt(box->FindScrollBar(1));
  // The cast makes both sides pointers to the same base part, so they compare equal for the same
  // bar. A sender that is not the vertical bar is treated as the horizontal one.
  const int32_t axis = v && static_cast<EventManager*>(v.Get()) == sender ? 1 : 0;
  box->SetScrollOffset(axis, scroll->GetValue());
}

void Edit2::SetScrollBarValue(int32_t axis, double v) {
  if (Ref<ScrollBar> bar = Adopt(FindScrollBar(axis))) bar->SetValue(v);
}

void Edit2::SetScrollOffset(int32_t axis, double v) {
  const int32_t m = GetMaxScroll(axis);
  // The range is worked out at the time of the event, so a value from a bar whose range is out of
  // date cannot scroll past the text.
  v = std::clamp(v, 0.0, static_cast<double>(m));
  if (axis)
    vScroll_ = static_cast<int32_t>(v);
  else
    hScroll_ = rtl_ ? static_cast<int32_t>(v - m) : static_cast<int32_t>(v);
  if (presenter_) {
    MarkDirty(kScrolled);
    RedrawPresenter();
  }
}

void Edit2::OnMouseWheel(EventArgs* args) {
  args->SetHandled(1);
  auto* wheel = dynamic_cast<MouseWheelEventArgs*>(args);
  Ref<ScrollBar> bar = Adopt(FindScrollBar(1));
  // The wheel works through a visible vertical bar; a box without one does not scroll, though the
  // event has already been marked handled.
  if (!wheel || !presenter_ || !bar || !bar->IsVisible()) return;
  const int32_t step = 3 * analysis_.lineHeight;
  // A positive delta moves towards the start of the text by three lines. The bar is set afterwards
  // to the clamped offset.
  vScroll_ = std::clamp(vScroll_ + (wheel->GetDelta() > 0 ? -step : step), 0, GetMaxScroll(1));
  MarkDirty(kScrolled);
  RedrawPresenter();
  bar->SetValue(vScroll_);
}

// ---- Pointer ----

void Edit2::PointerPoint(EventArgs* args, double* x, double* y) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  DPOINT p = touch ? WindowToLocal(touch->GetPosition()) : DPOINT{0, 0};
  // The point is taken relative to the box and then scaled to window pixels, the unit in which
  // lines and the caret are measured.
  p.x -= GetActualX();
  p.y -= GetActualY();
  const DPOINT d = LocalToWindowSize(p.x, p.y);
  *x = d.x;
  *y = d.y;
}

void Edit2::OnPointerDown(EventArgs* args) {
  args->SetHandled(1);
  if (presenter_ && HasLinesForInput()) {
    double px = 0, py = 0;
    PointerPoint(args, &px, &py);
    const int32_t y = RoundHalfUp(py + vScroll_ - originY_);
    int32_t x = RoundHalfUp(px - originX_);
    // Aligned lines carry their own scroll offset, so the line under the pointer must be known
    // before x can be turned into a place in the text. The y value already includes the vertical
    // offset.
    if (flags_ & (kEditAlignRight | kEditAlignCenter)) {
      const int32_t h = std::max(1, analysis_.lineHeight);
      const size_t li = std::min<size_t>(y < 0 ? 0 : static_cast<size_t>(y / h), lines_.size() - 1);
      x += lines_[li].offset;
    } else {
      x += hScroll_;
    }
    int32_t cx = 0, cy = 0;
    const int32_t index = HitTest(x, y, &cx, &cy);
    if (display_.empty())
      cx = (flags_ & kEditAlignRight) ? viewWidth_ : (flags_ & kEditAlignCenter) ? viewWidth_ / 2 : 0;
    // For an empty text HitTest has no unit to go by, so the lines above put the caret where the
    // alignment says.
    if (cx != caretX_ || cy != caretY_ || index != start_ || index != end_) {
      caretX_ = cx;
      caretY_ = cy;
      start_ = end_ = anchor_ = index;
    }
    caretVisible_ = 1;
    // The caret position comes from HitTest and is already stored, which this mark stands for.
    // Handlers that know just the index, such as OnPointerDrag, use kCaretMovedByIndex so that the
    // position is worked out later.
    MarkDirty(kCaretMovedByPoint);
    RedrawPresenter();
    if (Application* app = GetApplication()) app->SetFocusedElement(this);
    // A touch press brings up no on-screen keyboard: that is the desktop's to offer.
  }
  if (!(presenter_ && lines_.empty())) pressed_ = 1;
}

void Edit2::OnPointerDrag(EventArgs* args) {
  args->SetHandled(1);
  if (!presenter_) return;
  double px = 0, py = 0;
  PointerPoint(args, &px, &py);
  const int32_t y = RoundHalfUp(py + vScroll_ - originY_);
  const int32_t x = RoundHalfUp(px - originX_ + hScroll_);
  const int32_t index = HitTest(x, y, nullptr, nullptr);
  // Pointer moves within the same unit end here and cause no redraw.
  if (index == GetCaretIndex()) return;
  // The anchor stays where the press put it, and the range is ordered round it: with the anchor at
  // 5 and the pointer at 2 the selection is 2 to 5, and at 9 it is 5 to 9.
  start_ = std::min(anchor_, index);
  end_ = std::max(anchor_, index);
  caretVisible_ = 1;
  MarkDirty(kCaretMovedByIndex);
  RedrawPresenter();
}

void Edit2::OnPointerUp(EventArgs* args) {
  args->SetHandled(1);
  pressed_ = 0;
  // While the button is down OnPointerLeave does not put the cursor back. If the pointer was
  // released outside, it is done here.
  if (!hovering_ && GetWindow() && GetEnable() && cursorWindow_) GetWindow()->SetCursor(savedCursor_);
}

void Edit2::OnPointerEnter(EventArgs*) {
  if (!pressed_ && GetWindow() && GetEnable()) {
    // The cursor is saved once, along with a reference to its window. Saving again while the
    // I-beam is set would store the I-beam as the cursor to go back to.
    if (!cursorWindow_) {
      cursorWindow_ = GetWindow();
      cursorWindow_->AddRef();
      savedCursor_ = cursorWindow_->GetCursor();
    }
    static int s_ibeam = 0;  // the I-beam's handle: any distinct value serves the window
    cursorWindow_->SetCursor(&s_ibeam);
  }
  hovering_ = 1;
}

void Edit2::OnPointerLeave(EventArgs*) {
  if (!pressed_ && cursorWindow_ && GetEnable()) {
    cursorWindow_->SetCursor(savedCursor_);
    cursorWindow_->Release();
    cursorWindow_ = nullptr;
  }
  hovering_ = 0;
}

void Edit2::SelectWordAtCaret(EventArgs* args) {
  args->SetHandled(1);
  const int32_t n = static_cast<int32_t>(display_.size());
  // Needs an empty selection and attributes for the whole text. If text was added since the last
  // analysis, the array may be too short to be indexed by the new units.
  if (n == 0 || start_ != end_ || static_cast<int32_t>(analysis_.attrs.size()) < n) return;
  const int32_t c = GetCaretIndex();
  // For "ab cd" with word stops at 0 and 3, a caret at 4 goes left to 3 and right to the end at 5,
  // selecting "cd". A caret at 3 is itself on a stop, so right stays 3 while left runs back to 0,
  // and "ab " is selected.
  int32_t left = std::max(0, c - 1);
  while (left > 0 && !(analysis_.attrs[static_cast<size_t>(left)] & kAttrWordStop)) --left;
  int32_t right = c;
  if (!(c < n && (analysis_.attrs[static_cast<size_t>(c)] & kAttrWordStop))) {
    right = c + 1;
    while (right < n && !(analysis_.attrs[static_cast<size_t>(right)] & kAttrWordStop)) ++right;
    right = std::min(right, n);
  }
  start_ = anchor_ = left;
  end_ = right;
  caretVisible_ = 1;
  MarkDirty(kCaretMovedByIndex);
  RedrawPresenter();
}

namespace {

// The context menu's items and the keys they replay, with Ctrl forced.
struct ContextItem {
  const char* name;
  uint32_t key;
};
// ShowContextMenu pairs these entries by position with its enable list, so the two must keep the
// same order. The names are used to look up the menu's items and must match them letter for
// letter, unusual spelling included.
constexpr ContextItem kContextItems[] = {
    {"RigthBtn_PASTE", 'V'},
    {"RigthBtn_COPY", 'C'},
    {"RigthBtn_CUT", 'X'},
    {"RigthBtn_SELALL", 'A'},
    {"RigthBtn_DEL", plat::VK_DELETE},
};

}  // namespace

void Edit2::RemoveContextItemHandlers() {
  if (!contextMenu_) return;
  for (const ContextItem& c : kContextItems) {
    Element* found = nullptr;
    // A menu may leave some of these items out; they are passed over.
    if (!contextMenu_->FindItemByName(c.name, &found)) continue;
    Ref<Element> item = Adopt(found);
    item->RemoveHandler(kEventMenuCommand, this, &Edit2::OnContextMenuItemClicked);
  }
}

void Edit2::ReleaseContextMenu() {
  contextMenuOpen_ = 0;
  if (!contextMenu_) return;
  RemoveContextItemHandlers();
  // The handler is removed before the menu is closed, so closing it from here does not run
  // OnContextMenuClosed and pull the focus back to the box.
  contextMenu_->RemoveHandler(kEventMenuPopupClosed, this, &Edit2::OnContextMenuClosed);
  Ref<QulMenu> menu = Adopt(std::exchange(contextMenu_, nullptr));
  Ref<DependencyObject> root = Adopt(std::exchange(contextMenuRoot_, nullptr));
  menu->CloseMenuChain();
}

void Edit2::ShowContextMenu(EventArgs* args) {
  if (pressed_ || contextMenuKey_.empty()) return;
  Application* app = GetApplication();
  // Focus comes first because GetSel below reports nothing for a box without it. contextMenuOpen_
  // is still 0 here on a first showing, so OnSetFocus does its full work and takes a hint away.
  if (app && app->GetFocusedElement() != this) app->SetFocusedElement(this);
  if (!contextMenuOpen_) {
    ReleaseContextMenu();
    // The key leads to a resource, which must be a template; its content is the tree that holds
    // the menu. If one of these steps fails the method returns without marking the event handled.
    Ref<QulValue> value = Adopt(FindResourceIfKey(contextMenuKey_.c_str()));
    Object* object = nullptr;
    if (value) value->GetObject(&object);
    Ref<Object> held = Adopt(object);
    auto* tmpl = dynamic_cast<DataTemplate*>(held.Get());
    if (!tmpl) return;
    Ref<DependencyObject> root = Adopt(tmpl->GetContent());
    auto* rootElement = dynamic_cast<Element*>(root.Get());
    if (!rootElement) return;
    Ref<Element> named;
    if (std::strcmp(rootElement->GetName(), "Mnu_Sort") == 0) {
      named = Ref<Element>(rootElement);
    } else {
      Element* found = nullptr;
      rootElement->FindName("Mnu_Sort", &found);
      named = Adopt(found);
    }
    auto* menu = dynamic_cast<QulMenu*>(named.Get());
    if (!menu) return;
    // The menu may sit inside a larger tree. One reference is kept on the menu and one on the
    // root, and ReleaseContextMenu gives both back.
    contextMenu_ = AddRefed(menu);
    contextMenuRoot_ = root.Detach();
  }
  args->SetHandled(1);
  // The menu is placed from the anchor's window, so the pointer stays in window coordinates.
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  const DPOINT at = touch ? touch->GetPosition() : DPOINT{0, 0};
  const bool clipboardText = plat::GetWindowSystem().HasClipboardText();
  int32_t start = 0, end = 0;
  GetSel(&start, &end);
  const bool selection = start < end;
  // An empty text counts as fully selected, since both ends and the length are 0, so selecting all
  // is then disabled too.
  const bool all = start == 0 && end == static_cast<int32_t>(display_.size());
  const bool enable[] = {clipboardText, selection, selection, !all, selection};
  for (size_t i = 0; i < std::size(kContextItems); ++i) {
    Element* found = nullptr;
    if (!contextMenu_->FindItemByName(kContextItems[i].name, &found)) continue;
    Ref<Element> item = Adopt(found);
    item->SetEnable(enable[i] ? 1 : 0);
    // The handler is taken off before it is put on, so showing the same menu again does not depend
    // on what the last showing left. A disabled item ends up without one.
    item->RemoveHandler(kEventMenuCommand, this, &Edit2::OnContextMenuItemClicked);
    if (enable[i]) item->AddHandler(kEventMenuCommand, this, &Edit2::OnContextMenuItemClicked);
  }
  contextMenu_->AddHandler(kEventMenuPopupClosed, this, &Edit2::OnContextMenuClosed);
  contextMenuOpen_ = 1;
  contextMenu_->ShowAt(this, static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 0, 1);
}

void Edit2::OnContextMenuItemClicked(Object* listener, EventManager* sender, EventArgs* args) {
  auto* box = dynamic_cast<Edit2*>(listener);
  auto* item = dynamic_cast<QulMenuItem*>(sender);
  if (!box || !item || GetObjectTypeId(item) != kTypeMenuItem) return;
  args->SetHandled(1);
  // This reference keeps the box alive to the end of the method, even if a text-changed handler
  // lets go of it while the command runs.
  Ref<Edit2> self(box);
  uint32_t vk = 0;
  for (const ContextItem& c : kContextItems)
    if (MyApp::CompareNoCase(item->GetName(), c.name) == 0) vk = c.key;
  box->contextMenuOpen_ = 0;
  if (vk) {
    auto key = Make<KeyEventArgs>(kEventKeyDown, box, vk, 0);
    // Replaying the command as a key with Ctrl forced sends it through OnKeyDown, where the same
    // rules apply as for the keyboard. Delete does not look at Ctrl, so it works with the same
    // setting.
    key->SetForcedModifiers(kForcedCtrl);
    box->OnKeyDown(key.Get());
  }
  box->RemoveContextItemHandlers();
  if (Application* app = GetApplication()) app->SetFocusedElement(box);
}

void Edit2::OnContextMenuClosed(Object* listener, EventManager* sender, EventArgs* args) {
  auto* box = dynamic_cast<Edit2*>(listener);
  if (!box) return;
  args->SetHandled(1);
  Ref<Edit2> self(box);
  box->contextMenuOpen_ = 0;
  if (auto* menu = dynamic_cast<QulMenu*>(sender))
    menu->RemoveHandler(kEventMenuPopupClosed, box, &Edit2::OnContextMenuClosed);
  if (Application* app = GetApplication()) app->SetFocusedElement(box);
}

// ---- Editing ----

bool Edit2::KeyHeld(uint32_t vk) const {
  return plat::GetWindowSystem().IsKeyHeld(vk);
}

void Edit2::RaiseTextChanged() {
  auto args = Make<EventArgs>(kEventEditTextChanged, this);
  RaiseEvent(args.Get());
}

void Edit2::Snapshot() {
  // One earlier state is kept. A run of edits shares it: the callers take a new snapshot when an
  // edit does not follow on from the last one.
  undo_ = display_;
  if (flags_ & kEditPassword) undoReal_ = real_;
  undoStart_ = start_;
  undoEnd_ = end_;
}

void Edit2::DeleteRange(int32_t from, int32_t to) {
  // Takes units from up to, but not including, to. In a password box the real text is cut at the
  // same place so that the asterisks and the characters stay in step. Caret and selection are left
  // to the caller.
  display_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  if ((flags_ & kEditPassword) && static_cast<size_t>(from) < real_.size())
    real_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

void Edit2::Copy() {
  if (start_ >= end_ || display_.empty()) return;
  std::u16string out;
  for (int32_t i = start_; i < end_; ++i) {
    // The box stores a line end as a single line feed, and the clipboard gets a return in front of
    // it. The text comes from display_, so a password box copies asterisks.
    if (display_[static_cast<size_t>(i)] == kLineFeed) out.push_back(kReturn);
    out.push_back(display_[static_cast<size_t>(i)]);
  }
  plat::GetWindowSystem().SetClipboardText(ToWide(out));
}

void Edit2::Cut() {
  if ((flags_ & kEditReadOnly) || start_ >= end_ || display_.empty()) return;
  Copy();
  // The snapshot must hold the text and the selection from before the deletion, so it is taken
  // between copying and deleting.
  Snapshot();
  DeleteRange(start_, end_);
  end_ = anchor_ = lastInsert_ = lastDelete_ = start_;
  RaiseTextChanged();
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

void Edit2::Paste() {
  if (flags_ & kEditReadOnly) return;
  Snapshot();
  if (start_ < end_) {
    DeleteRange(start_, end_);
    end_ = anchor_ = start_;
    RaiseTextChanged();
  }
  plat::WindowSystem& sys = plat::GetWindowSystem();
  if (sys.HasClipboardText()) {
    std::u16string text = ToUtf16(sys.GetClipboardText().c_str());
    // Line ends on the clipboard may be a return with a line feed. Dropping the returns leaves the
    // single line feeds used inside the box.
    text.erase(std::remove(text.begin(), text.end(), kReturn), text.end());
    if (!multiLine_) {
      const size_t lf = text.find(kLineFeed);
      if (lf != std::u16string::npos) text.resize(lf);
    }
    // Pasted text obeys the Number filter as typed text does.
    if (flags_ & kEditNumber)
      text.erase(std::remove_if(text.begin(), text.end(), [](char16_t c) { return c < u'0' || c > u'9'; }),
                 text.end());
    const uint32_t length = static_cast<uint32_t>(display_.size());
    // With 8 units present and a limit of 10, a paste of 5 is cut to 2. The sum is made in 64 bits
    // because a limit close to the top of the 32-bit range could otherwise be passed by wrapping
    // round.
    if (static_cast<uint64_t>(length) + text.size() > maxLength_)
      text.resize(length >= maxLength_ ? 0 : maxLength_ - length);
    if (flags_ & kEditPassword) {
      // The asterisks and the real characters go in at the same place and in the same number, so
      // one index serves both strings.
      display_.insert(static_cast<size_t>(start_), text.size(), u'*');
      real_.insert(std::min(real_.size(), static_cast<size_t>(start_)), text);
    } else {
      display_.insert(static_cast<size_t>(start_), text);
    }
    lastDelete_ = start_;
    end_ = start_ + static_cast<int32_t>(text.size());
    start_ = anchor_ = lastInsert_ = end_;
    RaiseTextChanged();
  }
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

void Edit2::Undo() {
  if (flags_ & kEditReadOnly) return;
  const bool password = (flags_ & kEditPassword) != 0;
  if (!undo_.empty()) {
    // The text and the snapshot change places, so a second undo brings back what the first one
    // took away.
    std::swap(display_, undo_);
    if (password) std::swap(real_, undoReal_);
    const size_t us = static_cast<size_t>(undoStart_);
    lastDelete_ = us < display_.size() && display_[us] == kLineFeed ? undoEnd_ : undoStart_;
    std::swap(lastInsert_, undoEnd_);
    start_ = anchor_ = lastDelete_;
    end_ = lastInsert_;
  } else {
    start_ = anchor_ = 0;
    end_ = static_cast<int32_t>(display_.size());
    std::swap(display_, undo_);
    if (password) std::swap(real_, undoReal_);
    std::swap(start_, undoStart_);
    std::swap(end_, undoEnd_);
    anchor_ = start_;
  }
  const int32_t n = static_cast<int32_t>(display_.size());
  // The stored positions were made for another state of the text. They are clamped to the length
  // of the present one, and the end is also kept from falling before the start.
  start_ = std::clamp(start_, 0, n);
  end_ = std::clamp(end_, start_, n);
  anchor_ = std::clamp(anchor_, 0, n);
  RaiseTextChanged();
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

void Edit2::OnKeyDown(EventArgs* args) {
  args->SetHandled(1);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  if (!key || !HasLinesForInput()) return;
  uint32_t vk = key->GetKey();
  // A modifier counts if it is held or if the event carries it by force, as it does for commands
  // from the context menu.
  const bool ctrl = KeyHeld(plat::VK_CONTROL) || (key->GetForcedModifiers() & kForcedCtrl) != 0;
  const bool shift = KeyHeld(plat::VK_SHIFT);
  const int32_t length = static_cast<int32_t>(display_.size());
  const int32_t lh = analysis_.lineHeight;
  auto swapLr = [this](uint32_t k) {
    if (!rtl_) return k;
    return k == plat::VK_LEFT ? plat::VK_RIGHT : k == plat::VK_RIGHT ? plat::VK_LEFT : k;
  };
  // In right-to-left text the next unit lies to the left. Exchanging the keys here lets the code
  // below treat left as towards the start of the text in both modes.
  vk = swapLr(vk);
  auto caretKey = [this](uint32_t bits) {
    caretVisible_ = 1;
    MarkDirty(bits);
    RedrawPresenter();
  };
  auto lineOffsetAt = [this, lh](int32_t y) {
    if (lines_.empty() || lh <= 0) return 0;
    const size_t li = std::min<size_t>(y < 0 ? 0 : static_cast<size_t>(y / lh), lines_.size() - 1);
    return lines_[li].offset;
  };
  auto targetX = [&](int32_t otherY) {
    if (flags_ & (kEditAlignRight | kEditAlignCenter))
      return caretX_ - lineOffsetAt(caretY_) + lineOffsetAt(otherY);
    return caretX_;
  };
  auto isWordStop = [this](int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(analysis_.attrs.size()) &&
           (analysis_.attrs[static_cast<size_t>(i)] & kAttrWordStop);
  };
  const bool selection = start_ < end_;
  // Keys handled as other keys re-enter with the left and right exchanged again in right-to-left mode.
  auto asLeft = [&]() {
    end_ = anchor_ = start_;
    caretKey(kCaretMovedByIndex);
  };
  auto asRight = [&]() {
    start_ = anchor_ = end_;
    caretKey(kCaretMovedByIndex);
  };
  auto collapseLeft = [&]() { rtl_ ? asRight() : asLeft(); };
  auto collapseRight = [&]() { rtl_ ? asLeft() : asRight(); };
  switch (vk) {
    case plat::VK_DELETE: {
      if (flags_ & kEditReadOnly) return;
      // Without a selection the next unit is taken as one. At the end of the text the range stays
      // empty, and the test below leaves before a snapshot is made.
      if (start_ == end_) end_ = std::min(start_ + 1, length);
      if (start_ == end_ || display_.empty()) return;
      // A repeated Delete extends the last snapshot. From a caret at 4, the first press stores the
      // range 4 to 5 and two more move its end to 7, so one undo restores three characters and
      // selects them.
      if (start_ == lastInsert_)
        undoEnd_ = std::min(undoEnd_ + 1, static_cast<int32_t>(undo_.size()));
      else
        Snapshot();
      DeleteRange(start_, end_);
      end_ = anchor_ = lastInsert_ = lastDelete_ = start_;
      RaiseTextChanged();
      MarkDirty(kEverythingDirty);
      RedrawPresenter();
      return;
    }
    case plat::VK_BACK: {
      if (flags_ & kEditReadOnly) return;
      if (start_ == end_) start_ = std::max(start_ - 1, 0);
      if (start_ == end_ || display_.empty()) return;
      // The mirror image for Backspace: the end of the deleted unit is where the last deletion
      // stopped, so the stored range grows towards the start. From a caret at 7, two presses give
      // 5 to 7.
      if (end_ == lastDelete_)
        undoStart_ = std::max(undoStart_ - 1, 0);
      else
        Snapshot();
      DeleteRange(start_, end_);
      end_ = anchor_ = lastInsert_ = lastDelete_ = start_;
      RaiseTextChanged();
      caretVisible_ = 1;
      MarkDirty(kEverythingDirty);
      RedrawPresenter();
      return;
    }
    case plat::VK_LEFT:
    case plat::VK_RIGHT: {
      const bool left = vk == plat::VK_LEFT;
      if (ctrl) {
        int32_t p = GetCaretIndex();
        if (left) {
          p = std::max(0, p - 1);
          while (p > 0 && !isWordStop(p)) --p;
        } else {
          p = std::min(length, p + 1);
          while (p < length && !isWordStop(p)) ++p;
        }
        start_ = end_ = anchor_ = p;
      } else if (shift) {
        // The end that moves is the one not at the anchor. With the anchor at 5 and a selection of
        // 5 to 8, left gives 5 to 7; with 2 to 5, right gives 3 to 5. Passing the anchor exchanges
        // the roles of the two ends.
        const int32_t moving = (start_ == anchor_ ? end_ : start_) + (left ? -1 : 1);
        const int32_t m = std::clamp(moving, 0, length);
        if (m >= anchor_) {
          start_ = anchor_;
          end_ = m;
        } else {
          start_ = m;
          end_ = anchor_;
        }
      } else if (selection) {
        if (left)
          end_ = anchor_ = start_;
        else
          start_ = anchor_ = end_;
      } else if (left && start_ > 0) {
        start_ = end_ = anchor_ = start_ - 1;
      } else if (!left && start_ < length) {
        start_ = end_ = anchor_ = start_ + 1;
      }
      caretKey(kCaretMovedByIndex);
      return;
    }
    case plat::VK_UP:
    case plat::VK_DOWN: {
      const bool up = vk == plat::VK_UP;
      // The first press with a selection just drops it and leaves the caret at one of its ends,
      // without changing lines.
      if (!shift && selection) {
        up ? collapseLeft() : collapseRight();
        return;
      }
      const bool edge =
          up ? caretY_ < lh || lh <= 0 : caretY_ >= (static_cast<int32_t>(lines_.size()) - 1) * lh;
      // On the first or last line there is nowhere to go. No dirty bits are passed, since neither
      // the text nor the caret has moved.
      if (edge) {
        caretKey(0);
        return;
      }
      const int32_t ty = up ? caretY_ - lh : caretY_ + lh;
      const int32_t index = HitTest(targetX(ty), ty, &caretX_, &caretY_);
      if (!shift) {
        start_ = end_ = anchor_ = index;
      } else if (up) {
        // With the anchor at 10 and a selection of 10 to 30, moving up to 18 shortens it to 10 to
        // 18, while moving up to 5 passes the anchor and gives 5 to 10. The branches for moving
        // down mirror this.
        if (index < start_) {
          end_ = anchor_;
          start_ = index;
        } else {
          end_ = index;
        }
      } else if (end_ < index) {
        start_ = anchor_;
        end_ = index;
      } else {
        start_ = index;
      }
      caretKey(kCaretMovedByPoint);
      return;
    }
    case plat::VK_HOME:
    case plat::VK_END: {
      const bool home = vk == plat::VK_HOME;
      const int32_t lineStart = rtl_ ? kEditLineStart : 0;
      if (shift) {
        if (home) {
          // When the selection lies behind the anchor, that part is dropped before the start
          // moves: with the anchor at 5, a selection of 5 to 8 and a line starting at 0, Home
          // gives 0 to 5. End does the same the other way.
          if (start_ == anchor_) end_ = anchor_;
          start_ = HitTest(lineStart, caretY_, &caretX_, &caretY_);
        } else {
          if (end_ == anchor_) start_ = anchor_;
          end_ = HitTest(kEditLineEnd, caretY_, &caretX_, &caretY_);
        }
        if (start_ > end_) std::swap(start_, end_);
        caretKey(kCaretMovedByPoint);
      } else if (ctrl) {
        start_ = end_ = anchor_ = home ? 0 : length;
        caretKey(kCaretMovedByIndex);
      } else if (selection) {
        home ? collapseLeft() : collapseRight();
      } else {
        start_ = end_ = anchor_ = HitTest(home ? lineStart : kEditLineEnd, caretY_, &caretX_, &caretY_);
        caretKey(kCaretMovedByPoint);
      }
      return;
    }
    case 'A':
      if (!ctrl) return;
      start_ = 0;
      end_ = anchor_ = length;
      caretKey(kCaretMovedByIndex);
      return;
    case 'C':
      if (ctrl) Copy();
      return;
    case 'X':
      if (ctrl) Cut();
      return;
    case 'V':
      if (ctrl) Paste();
      return;
    case 'Z':
      if (ctrl) Undo();
      return;
    default:
      return;
  }
}

void Edit2::OnCharEvent(Object* listener, EventManager*, EventArgs* args) {
  auto* box = dynamic_cast<Edit2*>(listener);
  auto* c = dynamic_cast<CharEventArgs*>(args);
  if (box && c) box->OnChar(static_cast<char16_t>(c->GetChar()));
}

void Edit2::BringLayoutUpToDate() {
  // Runs the measuring steps of UpdatePresentation ahead of time, with the view size of the last
  // pass. Scrolling and drawing stay marked and wait for the next pass.
  if (!presenter_ || !(dirty_ & (kDirtyAnalyseText | kDirtyLayoutLines | kDirtyCaretPosition))) return;
  const plat::TextFont font = MeasureFont();
  const bool fontOk = !font.family.empty() && font.cellHeight > 0;
  if (dirty_ & kDirtyAnalyseText) AnalyseText(font, fontOk);
  if (dirty_ & kDirtyLayoutLines) LayoutLines();
  if (dirty_ & kDirtyCaretPosition) rtl_ ? UpdateCaretPosRtl(font) : UpdateCaretPos();
}

bool Edit2::HasLinesForInput() {
  // SetText throws the lines away, so a key that arrives before the next pass would find none and
  // be lost. Once the box has been given a size they can be made here; before that, input is
  // refused.
  if (lines_.empty() && bitmapWidth_ > 0 && bitmapHeight_ > 0) BringLayoutUpToDate();
  return !lines_.empty();
}

void Edit2::OnChar(char16_t c) {
  if ((flags_ & kEditReadOnly) || !HasLinesForInput()) return;
  // Control characters such as the one sent for Backspace are dropped, as OnKeyDown does their
  // work. Return is let through because it becomes a line feed.
  if (c < 0x20 && c != kReturn) return;
  if ((flags_ & kEditNumber) && c != kReturn && (c < u'0' || c > u'9')) return;
  const bool selection = start_ < end_;
  const int32_t lh = analysis_.lineHeight;
  // A box without horizontal scrolling refuses a character that would not fit: with a view of 100
  // and a line of 95, a width of 8 makes 103. A selection is exempt, since replacing it frees
  // room.
  auto doesNotFit = [&]() {
    if ((flags_ & kEditHAutoScroll) || selection) return false;
    BringLayoutUpToDate();  // characters that arrived within one frame count too
    const size_t li = lh > 0 ? std::min<size_t>(static_cast<size_t>(caretY_ / lh), lines_.size() - 1) : 0;
    return lines_[li].width + MeasureCharWidth(c) > viewWidth_;
  };
  if (!multiLine_) {
    if (c == kReturn) return;
    if (doesNotFit()) return;
  }
  if (!(flags_ & kEditVAutoScroll)) {
    BringLayoutUpToDate();
    // Without vertical scrolling a new line must still begin inside the view. With lines of 20 and
    // a view of 60, Return is refused on the line at 40.
    if (c == kReturn && caretY_ + analysis_.lineHeight >= viewHeight_) return;
    if (multiLine_ && caretY_ + lh > viewHeight_ && doesNotFit()) return;
  }
  // Typing that carries on from the last insertion shares its snapshot, so one undo takes back the
  // run. Moving the caret elsewhere starts a new one.
  if (lastInsert_ != start_) Snapshot();
  if (selection) {
    DeleteRange(start_, end_);
    end_ = anchor_ = start_;
    MarkDirty(kEverythingDirty);
    RedrawPresenter();
  }
  // The limit is tested after the selection is gone, so a character can replace selected text in a
  // box that was full.
  if (static_cast<uint32_t>(display_.size()) >= maxLength_) return;
  if (flags_ & kEditPassword) {
    display_.insert(static_cast<size_t>(start_), 1, u'*');
    real_.insert(std::min(real_.size(), static_cast<size_t>(start_)), 1, c);
  } else {
    display_.insert(static_cast<size_t>(start_), 1, c == kReturn ? kLineFeed : c);
  }
  // Storing the place behind the new character is what lets the next one join the same undo step.
  start_ = end_ = anchor_ = lastInsert_ = start_ + 1;
  RaiseTextChanged();
  MarkDirty(kEverythingDirty);
  RedrawPresenter();
}

// ---- Input method ----

void Edit2::OnCompositionStart(Object* listener, EventManager*, EventArgs*) {
  auto* box = dynamic_cast<Edit2*>(listener);
  if (!box) return;
  // The position is marked stale first, so it is sent again at the start of a composition even if
  // the caret has not moved since the last time.
  box->imeStale_ = 1;
  box->UpdateImeWindow();
}

void Edit2::UpdateImeWindow() {
  Application* app = GetApplication();
  // The mark stays set while the box has no focus, so the position is sent by the first pass after
  // it gets it.
  if (!imeStale_ || !app || app->GetFocusedElement() != this) return;
  imeStale_ = 0;
  Window* window = GetWindow();
  plat::NativeWindow* native = window ? window->GetHwnd() : nullptr;
  if (!native) return;
  const DPOINT tl = LocalToWindow({GetActualX(), GetActualY()});
  const DPOINT br = LocalToWindow({GetActualX() + GetActualWidth(), GetActualY() + GetActualHeight()});
  plat::PixelBox area{static_cast<int32_t>(tl.x), static_cast<int32_t>(tl.y), static_cast<int32_t>(br.x),
                      static_cast<int32_t>(br.y)};
  // A caret scrolled out on the left or at the top is reported at the edge of the box. With the
  // area at 100, a caret at 30, a margin of 4 and an offset of 50, the sum is -16 and the result
  // is 100.
  const int32_t x = area.left + std::max(0, caretX_ + originX_ - hScroll_);
  const int32_t y = area.top + std::max(0, caretY_ + originY_ - vScroll_);
  plat::GetWindowSystem().SetTextInputRect(native, area, x, y);
}

}  // namespace PubQuillon
