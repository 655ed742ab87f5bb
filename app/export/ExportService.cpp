// The export road's place in the framework: the command-line modes "--FolderExport" and
// "--FileExport" run here, on the start-up thread.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/edit/EditServices.h"
#include "app/edit/KarvexEngine.h"
#include "app/export/ExportNoUIMgr.h"
#include "app/framework/Framework.h"
#include "app/library/PhotoSetService.h"
#include "platform/MessageQueue.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"

namespace MyApp {

namespace {

template <class Service>
Service* ServiceOf(CAPPFramework& framework, ServiceSlot slot) {
  return dynamic_cast<Service*>(framework.GetService(slot));
}

// True when the face engine can be used: its library loads from the program folder, its model files
// there can be read, and it starts with them; false with what failed and where it looked.
bool EngineReady(const std::string& programFolder, std::string* why) {
  std::string error;
  if (!KarvexApi::Get(&error)) {
    *why = error + " (the program looks for its engine in its own folder)";
    return false;
  }
  for (const char* name : {"outline.dat", "makeup_basic.dat"}) {
    const std::string path = programFolder + "KarvexData/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in || in.peek() == std::ifstream::traits_type::eof()) {
      *why = "cannot read its model data " + path;
      return false;
    }
  }
  CAppAutoPtr<CKarvexEngine> probe(new CKarvexEngine());
  if (!probe->Create(1)) {
    *why = "it does not start with the model data of " + programFolder + "KarvexData";
    return false;
  }
  return true;
}

// Delivers what was posted to this thread meanwhile (the photo set's parse events), so that a long
// run does not pile them up: nobody else pumps the queue in the modes without a window.
void PumpThreadMessages() {
  plat::MSG msg{};
  while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&msg);
}

class CExportService final : public IExportService {
 public:
  bool Start(CAPPFramework& framework, bool /*headless*/) override {
    m_framework = &framework;
    return true;
  }
  void Stop() override { m_framework = nullptr; }
  bool ExportFolder(const CmdLineExportRequest& request) override { return Run(request, true); }
  bool ExportFile(const CmdLineExportRequest& request) override { return Run(request, false); }

 private:
  bool Run(const CmdLineExportRequest& request, bool folder) {
    if (!m_framework) return false;
    CAPPFramework& fw = *m_framework;
    ExportNoUIServices s = ExportRoadOf(fw);
    s.pumpEvents = PumpThreadMessages;
    s.cancelOnInterrupt = true;
    s.progressBar = plat::StandardErrorIsTerminal();
    const char* first = std::getenv("LUMETRIX_EXPORT_DECODE_FIRST");
    s.decodeFirst = first != nullptr && first[0] == '1';
    for (const std::wstring& note : request.notes)
      std::fprintf(stderr, "LumetrixEdit: %s\n", plat::WideToUtf8(note).c_str());
    CExportNoUIMgr manager(std::move(s));
    manager.Init();
    const bool done = folder
                          ? manager.ExportFolder(request.source, request.destination, request.parameterFile)
                          : manager.ExportFile(request.source, request.destination, request.parameterFile);
    manager.Exit();
    return done;
  }

  CAPPFramework* m_framework = nullptr;  // uncounted
};

}  // namespace

ExportNoUIServices ExportRoadOf(CAPPFramework& fw) {
  ExportNoUIServices s;
  if (auto* p = ServiceOf<IPhotoSetService>(fw, ServiceSlot::PhotoSet)) s.photoSet = p->GetPhotoSet();
  if (auto* d = ServiceOf<IFaceDetectorService>(fw, ServiceSlot::FaceDetector))
    s.detector = d->GetFaceDetector();
  if (auto* e = ServiceOf<IEditProcessorService>(fw, ServiceSlot::EditProcessor))
    s.edit = e->GetEditProcessor();
  if (auto* l = ServiceOf<IEditResLoaderService>(fw, ServiceSlot::EditResLoader))
    s.loader = l->GetEditResLoader();
  s.isExiting = [&fw] { return fw.IsExiting() != 0; };
  s.engineReady = [folder = plat::WideToUtf8(fw.Paths().programFolder)](std::string* why) {
    return EngineReady(folder, why);
  };
  s.centre = fw.GetNotificationCenter();
  s.queue = fw.GetDefaultOperationQueue();
  if (CProfileHelp* profile = fw.GetProfileObject())
    s.onlyEdited = profile->GetUserInt("ExportSetting", "ExportFilterNoEdit", 0);
  fw.GetAppTitle(s.software);
  return s;
}

void RegisterExportServices() {
  RegisterServiceFactory(ServiceSlot::ExportNoUI, [] { return std::make_unique<CExportService>(); });
}

}  // namespace MyApp
