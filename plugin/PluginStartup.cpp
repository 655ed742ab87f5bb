#include "plugin/PluginStartup.h"

#include "app/edit/EditOperation.h"
#include "app/edit/EditServices.h"
#include "app/edit/StyleResource.h"
#include "app/framework/DebugLog.h"
#include "app/library/FaceDetector.h"
#include "app/library/LibraryServices.h"
#include "app/library/PhotoSetService.h"
#include "foundation/FileSystem.h"
#include "foundation/StringUtils.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "plugin/PluginMainWnd.h"
#include "plugin/ResultHandBack.h"

namespace MyApp {

namespace {

// The record of the run in progress: the services below are made by the framework's factories, which
// take no arguments. One run at a time (the host calls the filter on one thread).
PluginExchangeRecord* g_record = nullptr;

// What the host photo set needs of the framework: its database (in the user's data folder, shared with
// the face detector), centre, queues and configuration.
class CHostLibraryServices final : public CLibraryServices {
 public:
  explicit CHostLibraryServices(CAPPFramework& framework)
      : CLibraryServices(DefaultDataFolder()), m_framework(framework) {}
  CAppEventServBase* GetNotificationCenter() override { return m_framework.GetNotificationCenter(); }
  CMyOperationQueue* GetDefaultOperationQueue() override { return m_framework.GetDefaultOperationQueue(); }
  CMyOperationQueueMgr* GetOperationQueueMgr() override { return m_framework.GetOperationQueueMgr(); }
  bool IsExiting() override { return m_framework.IsExiting() != 0; }
  int32_t GetAppInt(const wchar_t* section, const wchar_t* key, int32_t fallback) override {
    CProfileHelp* profile = m_framework.GetProfileObject();
    return profile ? profile->GetAppInt(WideToUtf8(section).c_str(), WideToUtf8(key).c_str(), fallback)
                   : fallback;
  }

 private:
  CAPPFramework& m_framework;
};

// The photo set of the edition: the host image only.
class CHostPhotoSetService final : public IPhotoSetService {
 public:
  bool Start(CAPPFramework& framework, bool /*headless*/) override {
    m_services = std::make_unique<CHostLibraryServices>(framework);
    m_set = new CMediaFileSetMgr(kSetKindUser, m_services.get());
    m_host = new CHostImageSet(m_set.Get(), m_services.get());
    return m_host->InitFromHostRecord(g_record) != 0;
  }
  void Stop() override {
    if (m_host) m_host->Uninit();
    if (m_set) m_set->Uninit();
    m_host = nullptr;
    m_set = nullptr;
    if (m_services) m_services->CloseDatabase();
    m_services.reset();
  }
  CMediaFileSetMgr* GetPhotoSet() override { return m_set.Get(); }
  CHostImageSet* GetHostSet() { return m_host.Get(); }

 private:
  std::unique_ptr<CHostLibraryServices> m_services;
  CAppAutoPtr<CMediaFileSetMgr> m_set;
  CAppAutoPtr<CHostImageSet> m_host;
};

// The road without a window: the replay of the settings file the record names.
class CReplayService final : public IExportService {
 public:
  bool Start(CAPPFramework& framework, bool /*headless*/) override {
    m_framework = &framework;
    return true;
  }
  void Stop() override { m_framework = nullptr; }
  bool ExportFolder(const CmdLineExportRequest&) override { return false; }
  bool ExportFile(const CmdLineExportRequest&) override {
    if (!m_framework || !g_record) return false;
    const size_t n = plat::Utf16Length(g_record->paramFilePath, kPluginPathCapacity);
    const std::wstring path = plat::Utf16ToWide(std::u16string_view(g_record->paramFilePath, n));
    const HRESULT hr = ReplaySettingsFile(*m_framework, path);
    // Only a written result says there is one; the filter module reports a replay without one as a
    // failure.
    if (hr == S_OK) g_record->resultPresent = 1;
    return hr == S_OK;
  }

 private:
  CAPPFramework* m_framework = nullptr;
};

template <class T>
T* ServiceAs(CAPPFramework& framework, ServiceSlot slot) {
  return dynamic_cast<T*>(framework.GetService(slot));
}

void RegisterPluginServices() {
  RegisterLibraryServices();  // the face detector is the program's
  RegisterDemonstrationSampleSet();
  RegisterEditServices();
  RegisterServiceFactory(ServiceSlot::PhotoSet, [] { return std::make_unique<CHostPhotoSetService>(); });
  RegisterServiceFactory(ServiceSlot::ExportNoUI, [] { return std::make_unique<CReplayService>(); });
  // The windowed road: the edition's window over the host photo set.
  RegisterPluginMainWindow(&HostImageSetOf);
}

std::wstring ModuleFolder(void* module) {
  const std::string file = plat::ModuleFileOf(module ? module : reinterpret_cast<void*>(&ModuleFolder));
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::wstring() : plat::Utf8ToWide(file.substr(0, slash + 1));
}

}  // namespace

CHostImageSet* HostImageSetOf(CAPPFramework& framework) {
  auto* service = ServiceAs<CHostPhotoSetService>(framework, ServiceSlot::PhotoSet);
  return service ? service->GetHostSet() : nullptr;
}

HRESULT ReplaySettingsFile(CAPPFramework& framework, const std::wstring& settingsPath) {
  if (settingsPath.empty() || !FileExists(settingsPath.c_str())) return E_FAIL;
  CHostImageSet* host = HostImageSetOf(framework);
  if (!host || host->LoadHostMediaItem() != S_OK) return E_FAIL;
  CMediaFileSetMgr* set = host->GetSet();
  CMediaInfo* raw = nullptr;
  if (set->GetCount() < 1 || set->GetCurrentMediaInfo(&raw) < 0 || !raw) return E_FAIL;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  auto* detector = ServiceAs<IFaceDetectorService>(framework, ServiceSlot::FaceDetector);
  if (!detector || !detector->GetFaceDetector()) return E_FAIL;
  // Photos whose faces came from the database need no detection.
  detector->GetFaceDetector()->PreparePhotoBinTaskList(set, 0, set->GetCount() - 1, true);
  auto* resources = ServiceAs<IEditResLoaderService>(framework, ServiceSlot::EditResLoader);
  CLumetrixEditResLoader* loader = resources ? resources->GetEditResLoader() : nullptr;
  if (!loader || !loader->WaitLoaded()) return E_FAIL;
  CStyleResource* rawStyle = nullptr;
  if (!loader->LoadStyleFile(plat::WideToUtf8(settingsPath), &rawStyle) || !rawStyle) return E_FAIL;
  CAppAutoPtr<CStyleResource> style;
  style.Attach(rawStyle);
  auto* edits = ServiceAs<IEditProcessorService>(framework, ServiceSlot::EditProcessor);
  CEditProcessorMgr* processor = edits ? edits->GetEditProcessor() : nullptr;
  if (!processor) return E_FAIL;
  photo->SetStyleResource(style.Get());
  ApplyPhotoEditAndWait(processor, photo.Get(), style.Get());
  // Without effects or spots the result is the document's pixels as they are.
  return WriteResultToHostRecord(host);
}

HRESULT RunPluginEdition(void* module, PluginExchangeRecord* record, const FrameworkPaths& paths) {
  if (Log().normal)
    DebugPrint(L"---->CAPPFramework::InitInstance begin: ThreadID = %d\n",
               static_cast<int>(plat::CurrentThreadId()));
  if (!record) return E_FAIL;
  RegisterPluginServices();
  g_record = record;
  CAppAutoPtr<CAPPFramework> framework(new CAPPFramework(paths));
  framework->SetHosted(kPluginStoreProductId);
  CmdLineResult run;
  // The road without a window is the replay; the windowed road shows the edition's window.
  run.mode = record->interactive ? kStartEmpty : kStartFileExport;
  framework->InitInstance(module, run);
  g_record = nullptr;
  return E_FAIL;
}

void PluginEditionStartup(void* module, PluginExchangeRecord* record) {
  FrameworkPaths paths = FrameworkPaths::Default();
  const std::wstring folder = ModuleFolder(module);
  if (!folder.empty()) paths.programFolder = folder;
  RunPluginEdition(module, record, paths);
}

}  // namespace MyApp
