/*
 * Stands in for the edit screen so that side panel tests run without one: requests from the panels
 * become log lines, list entries or counts, and the answers come from fields a test sets
 * beforehand. Settings live in a map, photos are bare records in a real photo set, and timers move
 * when AdvanceTimers is called. The fixtures build on this in layers: the first loads the panel
 * markup into a window and hands the application and owner window to the screen, the second
 * creates the custom panel over it and destroys it before the window goes.
 */
#include "app/panels/tests/PanelFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>

#include "app/library/MediaChangeObserver.h"
#include "app/panels/StyleCopy.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/markup/MarkupFile.h"

namespace paneltest {

using MyApp::E_FAIL;
using MyApp::S_OK;

int32_t MemoryProfile::GetUserInt(const char* section, const char* key, int32_t d) {
  auto it = ints.find(std::string(section) + "/" + key);
  return it == ints.end() ? d : it->second;
}

int32_t MemoryProfile::SetUserInt(const char* section, const char* key, int32_t value) {
  if (!section || !key) return 0;
  // `flushed` keeps its older values until FlushUser copies the map, so a test can tell a setting
  // that was set from one that was also saved.
  ints[std::string(section) + "/" + key] = value;
  return 1;
}

// The set is given the address of `services`, which the class declares earlier, so it is built
// before the set and destroyed after it; keep that order of members.
FakeEditScreen::FakeEditScreen()
    : set(new CMediaFileSetMgr(MyApp::kSetKindUser, &services)), profile(new MemoryProfile()) {}

FakeEditScreen::~FakeEditScreen() = default;

// The pointer returned is borrowed: callers must not release it, and it is good only as long as
// the set keeps the record.
CMediaInfo* FakeEditScreen::GetCurrentPhoto() {
  CMediaInfo* photo = nullptr;
  if (set->GetCurrentMediaInfo(&photo) < 0 || !photo) return nullptr;  // the index, or -1
  photo->Release();                                                    // the set holds it
  return photo;
}

int32_t FakeEditScreen::EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous,
                                         int32_t force) {
  log.push_back("edit " + std::to_string(kind) + " sync " + std::to_string(synchronous) + " force " +
                std::to_string(force));
  // A request without a block leaves a log line but no entry here, so `edited` can be shorter than
  // the list of "edit" lines.
  if (block) edited.push_back(*block);
  return onEdit ? onEdit(kind, block, synchronous, force) : 1;
}

int32_t FakeEditScreen::EditCurrentPhotoSpotsOnly(int32_t synchronous) {
  log.push_back("spots sync " + std::to_string(synchronous));
  return 1;
}

void FakeEditScreen::ShowWaitMessage(int32_t show, const std::wstring& text) {
  log.push_back("wait " + std::to_string(show) + " " + plat::WideToUtf8(text));
}

void FakeEditScreen::RemoveWheelElement(PubQuillon::Element* e) {
  // Drops every entry equal to `e`, so an element added twice is gone after one call.
  std::erase(wheel, e);
}

int32_t FakeEditScreen::ShowDeleteWarning(int32_t kind) {
  log.push_back("warning " + std::to_string(kind));
  return warningAnswer;
}

void FakeEditScreen::ShowStartGuideSteps(int32_t first, int32_t last) {
  log.push_back("guide " + std::to_string(first) + "-" + std::to_string(last));
}

int32_t FakeEditScreen::ShowMessageBox(const std::wstring& text, uint32_t buttons, int32_t icon) {
  log.push_back("message " + plat::WideToUtf8(text) + " buttons " + std::to_string(buttons) + " icon " +
                std::to_string(icon));
  return messageAnswer;
}

std::wstring FakeEditScreen::LoadString(const char* id) {
  const std::string key = id ? id : "";
  const auto text = strings.find(key);
  // An entry here wins even when its text is empty, whereas an empty answer from resourceText
  // falls through to the id.
  if (text != strings.end()) return text->second;
  if (resourceText)
    if (std::wstring found = resourceText(key.c_str()); !found.empty()) return found;
  return plat::Utf8ToWide(key);
}

void FakeEditScreen::ReportUsage(int32_t action, int32_t value) {
  log.push_back("usage " + std::to_string(action) + " " + std::to_string(value));
}

int32_t FakeEditScreen::ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum,
                                           int32_t maximum, const wchar_t*, int32_t* error) {
  wchar_t* end = nullptr;
  const long value = text && *text ? std::wcstol(text, &end, 10) : 0;
  // The whole text must be a number: with a range of 0 to 100, "12px" stops at the "p", so it logs
  // "invalid 0-100" and yields the fallback, as do "101" and an empty text. The range is checked
  // on the long, before the cast could cut it down. On success *error is left as it was.
  if (!text || !*text || !end || *end || value < minimum || value > maximum) {
    if (error) *error = 1;
    log.push_back("invalid " + std::to_string(minimum) + "-" + std::to_string(maximum));
    return fallback;
  }
  return static_cast<int32_t>(value);
}

void FakeEditScreen::AddPhotos(int count) {
  for (int i = 0; i < count; ++i) {
    // Numbering goes on from the set's size, so a second call does not repeat paths: with three
    // photos present the next is p3.jpg.
    const std::wstring path = L"/photos/p" + std::to_wstring(set->GetCount()) + L".jpg";
    MyApp::CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(path, MyApp::kSetKindUser, &services));
    photo->SetFaceDetectStatus(MyApp::kFaceStatusStored);
    set->AddMediaInfo(path.c_str(), photo.Get());
  }
  // A photo that is already current stays so when more are added.
  if (set->GetCurrentIndex() < 0) SetCurrent(0);
}

CMediaInfo* FakeEditScreen::Photo(int index) {
  CMediaInfo* photo = nullptr;
  if (!set->GetMediaInfoAt(index, &photo) || !photo) return nullptr;
  photo->Release();
  return photo;
}

void FakeEditScreen::SetCurrent(int index) {
  set->SetCurrentIndex(index, MyApp::kSourceSet, 1);
}

HRESULT FakeEditScreen::AddTimerCallback(const MyApp::TimerCallbackInfo* info, uint32_t ms) {
  if (!info) return E_FAIL;
  // The same callback info cannot be registered twice; RemoveTimerCallback relies on that equality
  // to find its timer.
  for (const Timer& t : timers)
    if (t.info == *info) return E_FAIL;
  timers.push_back({*info, ms, 0});
  return S_OK;
}

HRESULT FakeEditScreen::RemoveTimerCallback(const MyApp::TimerCallbackInfo* info) {
  if (!info) return E_FAIL;
  const size_t before = timers.size();
  std::erase_if(timers, [&](const Timer& t) { return t.info == *info; });
  return timers.size() < before ? S_OK : E_FAIL;
}

void FakeEditScreen::AdvanceTimers(uint32_t ms) {
  for (Timer& t : timers) t.elapsed += ms;
  // The due callbacks are copied out first because a callback may add or remove timers, which
  // would invalidate a loop over `timers`.
  std::vector<MyApp::TimerCallbackInfo> due;
  for (Timer& t : timers)
    if (t.elapsed >= t.interval) {
      // The surplus is dropped, not carried over: a 100 ms timer advanced by 250 ms fires once and
      // starts again from 0.
      t.elapsed = 0;
      due.push_back(t.info);
    }
  for (const auto& info : due) {
    // An earlier callback in this round may have removed this timer, so its registration is looked
    // up again just before the call.
    const bool still =
        std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.info == info; });
    int32_t result = 0;
    if (still) info.callback(info.context, info.id, &result);
  }
}

std::vector<std::string> FakeEditScreen::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  // rfind with position 0 tests only the start of the line, so a prefix found further in does not
  // match; an empty prefix returns the whole log.
  for (const auto& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

void SidePanelTest::SetUp() {
  // The program folder of the markup the colour selectors load ("UI/ColorSelector.xml").
  ::setenv("LUMETRIX_PROGRAM_DIR", std::filesystem::path(LUMETRIX_UI_DIR).parent_path().c_str(), 1);
  AppWindowTest::SetUp();
  MarkupFileLoader loader;
  Element* loaded = nullptr;
  ASSERT_EQ(loader.LoadElementFile(UiFile("LX_SidePanel.xml"), &loaded), 1) << loader.GetError();
  panelWindow = NewWindow(320, 1000, 900, 0);
  panelWindow->SetContent(loaded, 1);
  // The window now holds the tree, so the loader's reference is given back and `root` stays a
  // plain pointer that must not be used once the window lets go of it.
  loaded->Release();
  root = loaded;
  edit.application = app;
  edit.mainWindow = owner;
  Settle();
}

void SidePanelTest::TearDown() {
  AppWindowTest::TearDown();
}

Element* SidePanelTest::Named(const char* name) const {
  if (Element* found = MyApp::FindElementByName(root, name)) return found;
  // The custom panel's content is an item of its scroll panel: in the tree only while realised.
  auto* scroll = dynamic_cast<PubQuillon::ScrollPanel*>(MyApp::FindElementByName(root, "Spn_Edit"));
  if (!scroll) return nullptr;
  // Adopt takes over the reference that FindItemByName returns and drops it on leaving, so the
  // caller gets a borrowed pointer here too.
  Ref<Element> content = Adopt(scroll->FindItemByName("Dpl_EditContent"));
  if (!content) return nullptr;
  if (std::string(name) == "Dpl_EditContent") return content.Get();  // the scroll panel holds it
  return MyApp::FindElementByName(content.Get(), name);
}

void SidePanelTest::ClickCheck(const char* name) {
  auto* box = Named<PubQuillon::Button>(name);
  ASSERT_NE(box, nullptr) << name;
  box->PerformClick();
  Settle();
}

void SidePanelTest::DragSlider(const char* name, int value) {
  auto* bar = Named<PubQuillon::ScrollBar>(name);
  ASSERT_NE(bar, nullptr) << name;
  // The bar is moved before the event is raised, so a handler that reads the bar instead of the
  // event's value does not see the old position.
  bar->SetValue(value);
  auto args = PubQuillon::Make<PubQuillon::ScrollEventArgs>(
      PubQuillon::kEventScroll, bar, PubQuillon::kScrollDragEnd, static_cast<double>(value));
  bar->RaiseRoutedEvent(args.Get());
  Settle();
}

void EffectPanelTest::SetUp() {
  SidePanelTest::SetUp();
  panel = PubQuillon::Make<MyApp::CCustomPanel>(nullptr, nullptr, Named("Dpl_Edit"), nullptr, &edit);
  ASSERT_EQ(panel->Create(), 1);
  Settle();
}

void EffectPanelTest::TearDown() {
  // The panel was created over an element of the window's tree, so it is destroyed while that tree
  // still exists, ahead of the base teardown.
  panel->Destroy();
  panel = nullptr;
  SidePanelTest::TearDown();
}

const tagStyleParam* EffectPanelTest::Block() {
  auto style = MyApp::PhotoStyleOf(edit.GetCurrentPhoto());
  return style ? style->GetStyleParam() : nullptr;
}

}  // namespace paneltest
