/*
 * Connects the photo library to the application framework. An adapter answers the library's
 * requests for queues, notifications, settings and sample photos from one framework, and three
 * service classes own the photo set, the face detector and the sample set between Start and Stop.
 * All three share one adapter through ServicesFor, and each hands its object a raw pointer to it.
 * The detector also takes the photo set from the framework at its own Start, so the photo set has
 * to be started first for the detector to receive it.
 */
#include "app/library/PhotoSetService.h"

#include <cstdio>

#include "app/framework/Framework.h"
#include "app/framework/NotificationCenter.h"
#include "app/library/FaceDetector.h"
#include "app/library/LibraryServices.h"
#include "app/library/ModelFileSetMgr.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Folders.h"

namespace MyApp {

namespace {

class CFrameworkLibraryServices final : public CLibraryServices {
 public:
  explicit CFrameworkLibraryServices(CAPPFramework& framework)
      : CLibraryServices(DefaultDataFolder()), m_framework(framework) {}
  CAppEventServBase* GetNotificationCenter() override { return m_framework.GetNotificationCenter(); }
  CMyOperationQueue* GetDefaultOperationQueue() override { return m_framework.GetDefaultOperationQueue(); }
  CMyOperationQueueMgr* GetOperationQueueMgr() override { return m_framework.GetOperationQueueMgr(); }
  // A sample photo the user opens is the sample set's own record (its faces come from the file).
  BOOL FindSamplePhoto(const std::wstring& path, CMediaInfo** out) override {
    // A missing service, one of another type or one without a set gives 0, and `out` is then left
    // untouched.
    auto* samples = dynamic_cast<ISampleSetService*>(m_framework.GetService(ServiceSlot::SampleSet));
    CModelFileSetMgr* set = samples ? samples->GetSampleSet() : nullptr;
    return set ? set->FindMediaInfoByPath(path.c_str(), out, nullptr) : 0;
  }
  bool IsExiting() override { return m_framework.IsExiting() != 0; }
  void ReportUsageAction(int32_t action, int32_t value, int64_t value64) override {
    m_framework.ReportUsageAction(action, value, value64);
  }
  // The file-type service decides, for the folder scan and the command line alike.
  bool IsOpenablePhoto(const std::wstring& path) override {
    IAPPFileExtServ* raw = nullptr;
    // Without the file-type service the library's own extension check decides, so photos can still
    // be opened.
    if (Failed(m_framework.GetFileExtService(&raw)) || !raw) return IsSupportedPhotoExtension(path);
    CAppAutoPtr<IAPPFileExtServ> types;
    // Attach takes over the reference already held in `raw`, so it is released on every return
    // below.
    types.Attach(raw);
    const std::wstring extension = PhotoExtension(path);
    // A path without an extension is refused before the service is asked.
    return !extension.empty() && types->IsSupportedExt(extension.c_str()) != 0;
  }
  // What the user should know about the run (not a diagnostic): always on standard error.
  void ReportDatabaseProblem(const std::string& line) override {
    std::fprintf(stderr, "LumetrixEdit: %s\n", line.c_str());
  }
  int32_t GetAppInt(const wchar_t* section, const wchar_t* key, int32_t fallback) override {
    CProfileHelp* profile = m_framework.GetProfileObject();
    if (!profile) return fallback;
    // The converted strings are temporaries that live until the call returns, so the pointers must
    // not be kept beyond it.
    return profile->GetAppInt(WideToUtf8(section).c_str(), WideToUtf8(key).c_str(), fallback);
  }

 private:
  // Held by reference: the framework must outlive every holder of these services.
  CAPPFramework& m_framework;
};

// One set of library services per framework, shared by the photo set and the face detector.
std::shared_ptr<CFrameworkLibraryServices> ServicesFor(CAPPFramework& framework) {
  // Weak, so the services end with the last holder instead of living until the program exits. The
  // first Start creates them, the next two lock the same object, and a Start after all three have
  // stopped creates a new one.
  static std::weak_ptr<CFrameworkLibraryServices> shared;
  static CAPPFramework* owner = nullptr;
  auto services = shared.lock();
  // The owner is compared as well, because services still alive for one framework would answer
  // another with the wrong queues and settings.
  if (!services || owner != &framework) {
    services = std::make_shared<CFrameworkLibraryServices>(framework);
    shared = services;
    owner = &framework;
  }
  return services;
}

class CPhotoSetService final : public IPhotoSetService {
 public:
  bool Start(CAPPFramework& framework, bool headless) override {
    m_services = ServicesFor(framework);
    m_set = new CMediaFileSetMgr(kSetKindUser, m_services.get());
    m_set->LoadFilterSettings(headless ? 1 : 0);
    return true;
  }
  void Stop() override {
    // The set works with a raw pointer to the services, so it is shut down and let go before they
    // are.
    if (m_set) m_set->Uninit();
    m_set = nullptr;
    m_services.reset();
  }
  CMediaFileSetMgr* GetPhotoSet() override { return m_set.Get(); }

 private:
  std::shared_ptr<CFrameworkLibraryServices> m_services;
  // Declared after m_services and therefore destroyed before it, which keeps that order even
  // without a Stop.
  CAppAutoPtr<CMediaFileSetMgr> m_set;
};

class CFaceDetectorService final : public IFaceDetectorService {
 public:
  bool Start(CAPPFramework& framework, bool headless) override {
    m_services = ServicesFor(framework);
    m_detector = new CFaceDetetor(m_services.get(), framework.GetOperationQueueMgr());
    auto* photos = dynamic_cast<IPhotoSetService*>(framework.GetService(ServiceSlot::PhotoSet));
    // Init gets null when there is no photo-set service or its set does not exist yet.
    m_detector->Init(headless ? 1 : 0, photos ? photos->GetPhotoSet() : nullptr);
    return true;
  }
  void Stop() override {
    // Exit runs while the services are still held, since the detector was built on their raw
    // pointer.
    if (m_detector) m_detector->Exit();
    m_detector = nullptr;
    m_services.reset();
  }
  CFaceDetetor* GetFaceDetector() override { return m_detector.Get(); }

 private:
  std::shared_ptr<CFrameworkLibraryServices> m_services;
  CAppAutoPtr<CFaceDetetor> m_detector;
};

class CSampleSetService final : public ISampleSetService {
 public:
  explicit CSampleSetService(bool demonstrationOnly = false) : m_demonstrationOnly(demonstrationOnly) {}
  bool Start(CAPPFramework& framework, bool /*headless*/) override {
    m_services = ServicesFor(framework);
    // The samples lie in the framework's program folder: for the plug-in edition its own folder, not the
    // folder of the program that loaded it.
    m_set = new CModelFileSetMgr(kSetKindSample, m_services.get(), framework.Paths().programFolder);
    // Set ahead of Init, so that the flag is already in place when the set initialises.
    m_set->SetDemonstrationOnly(m_demonstrationOnly);
    m_set->Init();
    return true;
  }
  void Stop() override {
    if (m_set) m_set->Uninit();
    m_set = nullptr;
    m_services.reset();
  }
  CModelFileSetMgr* GetSampleSet() override { return m_set.Get(); }

 private:
  std::shared_ptr<CFrameworkLibraryServices> m_services;
  CAppAutoPtr<CModelFileSetMgr> m_set;
  bool m_demonstrationOnly;
};

}  // namespace

void RegisterDemonstrationSampleSet() {
  // Uses the same slot as the full sample set in RegisterLibraryServices; only the constructor
  // argument differs.
  RegisterServiceFactory(ServiceSlot::SampleSet, [] { return std::make_unique<CSampleSetService>(true); });
}

// The factories create empty service objects; sets, detector and shared services come into being
// in Start.
void RegisterLibraryServices() {
  RegisterServiceFactory(ServiceSlot::SampleSet, [] { return std::make_unique<CSampleSetService>(); });
  RegisterServiceFactory(ServiceSlot::PhotoSet, [] { return std::make_unique<CPhotoSetService>(); });
  RegisterServiceFactory(ServiceSlot::FaceDetector, [] { return std::make_unique<CFaceDetectorService>(); });
}

}  // namespace MyApp
