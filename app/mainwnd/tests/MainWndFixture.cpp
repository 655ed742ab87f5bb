/*
 * Builds and dismantles the world a main window test runs in: a fake framework, the library's
 * services with their message centre, two photo sets and the window manager. StartWorld comes
 * first, then UserConfig writes the settings, then MakeManager builds the profile and the manager
 * over them. While a test runs, PumpNotifications moves worker results to the test's thread and
 * PumpUntil repeats it until a condition holds. StopWorld undoes it from the manager down to the
 * framework, because the manager's callbacks point into the framework.
 */
#include "app/mainwnd/tests/MainWndFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/framework/ShellHelpers.h"
#include "app/mainwnd/ImportDlg.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "ui/controls/TextBlock.h"
#include "ui/input/dragdrop/DragDropSession.h"

namespace apptest {

using namespace MyApp;

HRESULT FakeFramework::GetAppTitle(std::wstring& title) {
  title = L"Velmora Lumetrix+";
  return S_OK;
}
HRESULT FakeFramework::GetSkinName(std::wstring& name) {
  name = L"Normal";
  return S_OK;
}
HRESULT FakeFramework::GetLanguageCode(std::wstring& code) {
  code = L"en";
  return S_OK;
}
HRESULT FakeFramework::GetProfile(IAPPProfile** out) {
  // Fails until MakeManager has set the profile. The reference added below belongs to the caller.
  if (!out || !profile) return E_FAIL;
  *out = profile.Get();
  profile->AddRef();
  return S_OK;
}
HRESULT FakeFramework::GetFileExtService(IAPPFileExtServ** out) {
  if (!out || !types) return E_FAIL;
  *out = types.Get();
  types->AddRef();
  return S_OK;
}
HRESULT FakeFramework::AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) {
  // Adding the same callback twice is refused, so one removal is enough to drop it.
  if (!info || !info->context || !info->callback) return E_FAIL;
  for (const auto& [known, ms] : timers)
    if (known == *info) return E_FAIL;
  info->context->AddRef();
  timers.emplace_back(*info, intervalMs);
  return S_OK;
}

HRESULT FakeFramework::RemoveTimerCallback(const TimerCallbackInfo* info) {
  for (auto it = timers.begin(); info && it != timers.end(); ++it)
    if (it->first == *info) {
      // The pointer is copied out because erase destroys the entry holding it. Releasing last
      // means that a context destroyed here is no longer in the list.
      IUnknown* context = it->first.context;
      timers.erase(it);
      context->Release();
      return S_OK;
    }
  return E_FAIL;
}

HRESULT FakeFramework::GetUserDataFolder(std::wstring& folder) {
  folder = dataFolder;
  return S_OK;
}

std::wstring TextOf(Element* e) {
  auto* t = dynamic_cast<TextBlock*>(e);
  if (!t) return std::wstring();
  std::wstring text(4096, L'\0');
  const int32_t n = t->GetText(text.data(), static_cast<int32_t>(text.size()));
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  // Going through c_str cuts the text at its first null, so padding or a counted terminator cannot
  // upset a comparison.
  return text.c_str();
}

// Stops short of MakeManager so that a test can still write its user configuration.
void MainWndTest::SetUp() {
  AppWindowTest::SetUp();
  InstallDragRouting();
  StartWorld();
}

void MainWndWorld::StartWorld() {
  std::filesystem::create_directories(tmp / "data");
  framework = new FakeFramework();
  framework->dataFolder = plat::Utf8ToWide(tmp / "data/");
  centre = new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr);
  centre->CreateNotifyWindow(nullptr);
  services = std::make_unique<CLibraryServices>(plat::Utf8ToWide(tmp / "data/"));
  services->SetNotificationCenter(centre.Get());
  services->SetDefaultOperationQueue(queues.CreateOperationQueue(nullptr, 2, true));
  services->SetOperationQueueMgr(&queues);
}

// Replaces the whole file on each call. The temporary stream closes at the end of the statement,
// so the text is on disk on return.
void MainWndWorld::UserConfig(const std::string& text) {
  std::ofstream(tmp / "UserConfig.set") << text;
}

void MainWndWorld::MakeManager(Application* application) {
  framework->profile = new CProfileHelp();
  framework->profile->Init(plat::Utf8ToWide(tmp / "AppConfig.set"), plat::Utf8ToWide(tmp / "UserConfig.set"));
  // Takes the profile made just above, so the order of these two matters.
  framework->types = new CFileExtService(framework->profile.Get(), framework.Get());
  photos = new CMediaFileSetMgr(kSetKindUser, services.get());
  photos->LoadFilterSettings(0);
  samples = new CModelFileSetMgr(kSetKindSample, services.get(),
                                 plat::Utf8ToWide(std::string(LUMETRIX_DATA) + "/"));
  samples->Init();
  MainWndEnvironment env;
  env.framework = framework.Get();
  env.photoSet = photos.Get();
  env.sampleSet = samples.Get();
  env.uiFolder = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/");
  env.application = application;
  // The callbacks below hold this plain pointer without a reference, so the framework has to
  // outlive the manager.
  FakeFramework* f = framework.Get();
  env.setExiting = [f] { f->exiting = 1; };
  env.shellOpen = [f](const std::wstring& address) {
    f->opened.push_back(address);
    return true;
  };
  manager = Make<CMainWndMgr>(std::move(env));
  // From here the framework's message boxes reach the real window. CloseMainWnd clears the pointer
  // again.
  framework->window = manager.Get();
}

int32_t FakeFramework::ShowMessageBox(MyApp::IUnknown*, const wchar_t* text, const wchar_t* caption,
                                      uint32_t buttons, int32_t icon, uint32_t defaultButton) {
  if (!window || !text) return -1;
  return window->ShowMessageBox(text, caption ? caption : L"", buttons, icon, defaultButton);
}

void MainWndWorld::PumpNotifications() {
  plat::MSG m;
  while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
  CImportDlg* dialog = manager ? manager->GetImportDialog() : nullptr;
  if (!closeImportReports || !dialog || !dialog->IsShowing() || !dialog->GetContent()) return;
  Element* root = dialog->GetContent();
  Element* report = FindElementByName(root, "Dpl_Report");
  // While the dialog only shows progress the report is hidden, and the dialog is left alone.
  if (!report || !report->GetVisible()) return;
  // One string per report, a line for each text: a report "R" naming a.jpg and b.jpg gives
  // "R\na.jpg\nb.jpg\n", the missing third name being empty.
  std::wstring text = TextOf(FindElementByName(root, "Txt_Report"));
  for (const char* name : {"Txt_File1", "Txt_File2", "Txt_File3"})
    text += L"\n" + TextOf(FindElementByName(root, name));
  importReports.push_back(text);
  dialog->EndModal(kDialogConfirmed);  // what its OK does
}

bool MainWndTest::PumpUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    PumpNotifications();
    screen.PumpEvents();
    host.RunUntilIdle();
    Frames();
    // Tested before the deadline, so the condition gets at least one full pass even with `ms` at
    // 0. A pass that blocks can overrun the limit.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Needs the services, so it can be called only after SetUp. `name` may contain folders, which are
// created.
std::wstring MainWndTest::Photo(const std::string& name, int32_t width, int32_t height) {
  const std::string path = tmp / name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(width));
  // A 40-byte bitmap header followed by the rows: 640 x 480 at 24 bits has 1920 bytes a row, so 40
  // + 1920 * 480 = 921640.
  const size_t size = 40 + static_cast<size_t>(stride) * static_cast<size_t>(height);
  void* block = std::malloc(size);
  InitBitmapInfoHeader(block, width, height, 24);
  std::memset(static_cast<uint8_t*>(block) + 40, 120, size - 40);
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, static_cast<uint32_t>(size), width, height, 1, 0);
  const std::wstring wide = plat::Utf8ToWide(path);
  // A failed save marks the test as failed but the path is still returned, as ASSERT cannot be
  // used in a function that returns a value.
  EXPECT_TRUE(services->GetImageIOTools()->SaveImage(image.Get(), SIZE{width, height}, wide.c_str(), 90,
                                                     CodecPixelBgr24, nullptr, nullptr));
  return wide;
}

Element* MainWndTest::Find(const char* name) const {
  return manager && manager->GetContent() ? FindElementByName(manager->GetContent(), name) : nullptr;
}

CMyQulWindow* MainWndTest::FocusedDialog() const {
  Element* focused = app->GetFocusedElement();
  Window* w = focused ? focused->GetWindow() : nullptr;
  // The cast is unchecked: it relies on the user object of any focused window being a
  // CMyQulWindow.
  auto* dlg = w ? static_cast<CMyQulWindow*>(w->GetUserObject()) : nullptr;
  return dlg != manager.Get() ? dlg : nullptr;
}

void MainWndTest::OpenMainWindow(const std::string& config) {
  // `config` follows the [App] lines, so bare settings land in that section and other ones need
  // their own section header first.
  UserConfig("[App]\nShowWindMax=0\nWindowR=1200\nWindowB=760\n" + config);
  MakeManager();
  ASSERT_EQ(manager->CreateMainWnd(SW_SHOWNORMAL, {}), 1);
  manager->ShowWindow(SW_SHOWNORMAL);
  Frames();
}

bool MainWndTest::Shown(const char* name) const {
  // An element counts as shown only if all its ancestors are visible too. An unknown name skips
  // the loop and ends as false.
  for (Element* e = Find(name); e; e = e->GetParentElement())
    if (!e->GetVisible()) return false;
  return Find(name) != nullptr;
}

void MainWndWorld::CloseMainWnd() {
  // Cleared before the window closes, so a message box asked for during the close returns -1.
  if (framework) framework->window = nullptr;
  if (!manager) return;
  manager->CloseWindow();
  manager->UnInitMainWnd();
  manager->Close();
  // Detach leaves `manager` null, which makes a second call return early.
  Object::Dispose(manager.Detach());
}

void MainWndWorld::CloseManager() {
  CloseMainWnd();
  if (samples) samples->Uninit();
  if (photos) photos->Uninit();
  samples = nullptr;
  photos = nullptr;
}

void MainWndWorld::StopWorld() {
  CloseManager();
  // The services mark a started world, so stopping twice does nothing more.
  if (!services) return;
  queues.Close();
  // Delivers what the queues' work had already posted, while the centre and services still exist.
  PumpNotifications();
  services->SetNotificationCenter(nullptr);
  centre->DestroyNotifyWindow();
  centre = nullptr;
  services.reset();
  framework = nullptr;
}

PubQuillon::Application* StartDisplayApp(MainWndWorld& world, PubQuillon::RenderThread::DeviceFactory factory,
                                         int32_t width, int32_t height, const std::string& more) {
  // Set before the application is created, so that its rendering starts on this device.
  PubQuillon::RenderThread::SetDeviceFactory(factory);
  PubQuillon::Application* app = PubQuillon::CreateApplication();
  if (!app) return nullptr;
  app->SetOption(PubQuillon::kOptionUnitScale, 1);
  PubQuillon::InstallDragRouting();
  world.UserConfig("[App]\nShowWindMax=0\nWindowL=0\nWindowT=0\nWindowR=" + std::to_string(width) +
                   "\nWindowB=" + std::to_string(height) + "\n" + more);
  return app;
}

std::vector<uint8_t> CaptureForSheet(MyApp::Window* window, const std::string& name, int32_t* width,
                                     int32_t* height) {
  BitmapInfoHeader h;
  // Without a buffer the call only fills the header, whose biSizeImage then sizes the buffer for
  // the second call.
  window->CaptureImage(&h, nullptr);
  std::vector<uint8_t> pixels(h.biSizeImage);
  if (!window->CaptureImage(&h, pixels.data())) pixels.clear();
  if (width) *width = h.biWidth;
  if (height) *height = h.biHeight;
  if (const char* folder = std::getenv("LUMETRIX_CONTACT_SHEET"); folder && !pixels.empty()) {
    std::filesystem::create_directories(folder);
    plat::WritePng(std::string(folder) + "/" + name + ".png", h.biWidth, h.biHeight, pixels.data(),
                   h.biWidth * 4);
  }
  return pixels;
}

void MainWndTest::TearDown() {
  SetPicker({});
  // The manager was built over the base fixture's application, so the world goes before the base
  // is torn down.
  StopWorld();
  AppWindowTest::TearDown();
}

}  // namespace apptest
