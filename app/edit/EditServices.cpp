#include "app/edit/EditServices.h"

#include "app/framework/Framework.h"
#include "app/library/PhotoSetService.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/StringUtils.h"

namespace MyApp {

namespace {

class CEditProcessorService final : public IEditProcessorService {
 public:
  bool Start(CAPPFramework& framework, bool headless) override {
    // Edits run on a queue of their own (one at a time, a new request replacing the one not started),
    // and an engine run stops once the program is exiting.
    CMyOperationQueueMgr* queues = framework.GetOperationQueueMgr();
    CMyOperationQueue* queue = queues ? queues->CreateOperationQueue(nullptr, 1, true) : nullptr;
    m_manager =
        new CEditProcessorMgr(WideToUtf8(framework.Paths().programFolder), queue, framework.ExitingFlag());
    m_manager->Init();
    // With a window, finished edits of the current photo come back on the UI thread.
    if (!headless) {
      if (auto* photos = dynamic_cast<IPhotoSetService*>(framework.GetService(ServiceSlot::PhotoSet)))
        m_manager->SetPhotoSet(photos->GetPhotoSet());
      m_manager->SetEventCentre(framework.GetNotificationCenter());
      m_manager->RegisterEventHandlers(1);
    }
    return true;
  }
  void Stop() override {
    if (m_manager) m_manager->Exit();
    m_manager = nullptr;
  }
  CEditProcessorMgr* GetEditProcessor() override { return m_manager.Get(); }

 private:
  CAppAutoPtr<CEditProcessorMgr> m_manager;
};

class CEditResLoaderService final : public IEditResLoaderService {
 public:
  bool Start(CAPPFramework& framework, bool headless) override {
    EditResPaths paths{WideToUtf8(framework.Paths().programFolder),
                       WideToUtf8(framework.GetCustomStyleFolder())};
    m_loader = new CLumetrixEditResLoader(paths, framework.GetDefaultOperationQueue());
    m_loader->SetEventCentre(framework.GetNotificationCenter());
    m_loader->Init(headless ? 1 : 0);
    return true;
  }
  void Stop() override {
    if (m_loader) m_loader->Exit();
    m_loader = nullptr;
  }
  CLumetrixEditResLoader* GetEditResLoader() override { return m_loader.Get(); }

 private:
  CAppAutoPtr<CLumetrixEditResLoader> m_loader;
};

}  // namespace

void RegisterEditServices() {
  RegisterServiceFactory(ServiceSlot::EditProcessor,
                         [] { return std::make_unique<CEditProcessorService>(); });
  RegisterServiceFactory(ServiceSlot::EditResLoader,
                         [] { return std::make_unique<CEditResLoaderService>(); });
}

}  // namespace MyApp
