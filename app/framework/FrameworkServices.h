#pragma once
// The seam through which the libraries above the framework (photo library, edit pipeline, main window,
// export) give it their services. Each service has a slot; a library registers a factory for its slot
// before the framework starts. A slot without a factory is absent: start-up says so in one line and goes
// on without it, and the operations that need it fail as they do in a mode that lacks it.

#include <functional>
#include <memory>
#include <string>

#include "app/framework/CommandLine.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CAPPFramework;

// In the order of start-up.
enum class ServiceSlot {
  SampleSet,  // sample photos (not in the export modes)
  PhotoSet,   // the photo library
  FaceDetector,
  EditProcessor,
  EditResLoader,  // styles and makeup templates
  MainWndMgr,     // the windowed road
  ExportNoUI,     // the export modes' road
  kCount
};
const char* ServiceName(ServiceSlot slot);

class IFrameworkService {
 public:
  virtual ~IFrameworkService() = default;
  // Its start-up step; false ends start-up.
  virtual bool Start(CAPPFramework& framework, bool headless) = 0;
  // Its shut-down step (stop, uninitialise) before it is released.
  virtual void Stop() = 0;
};

// The main window manager's part that the framework drives.
class IMainWindowService : public IFrameworkService {
 public:
  // Shows the main window with the files, runs it until it closes; false when it could not be made.
  virtual bool Run(const CmdLineFileList& files) = 0;
  virtual HRESULT OpenFiles(const CmdLineFileList& files) = 0;
  virtual HRESULT ActivateMainWindow() = 0;
  virtual HRESULT CloseMainWindow() = 0;
  // Full screen on (1) or off (0); nothing without a window.
  virtual void SetFullScreen(int32_t /*on*/) {}
  // The application's message box over the main window: the chosen button's code, -1 when there is no
  // window to show it over.
  virtual int32_t ShowMessageBox(const wchar_t* /*text*/, const wchar_t* /*caption*/, uint32_t /*buttons*/,
                                 int32_t /*icon*/, uint32_t /*defaultButton*/) {
    return -1;
  }
};

class IExportService : public IFrameworkService {
 public:
  // True when every photo was exported.
  virtual bool ExportFolder(const CmdLineExportRequest& request) = 0;
  virtual bool ExportFile(const CmdLineExportRequest& request) = 0;
};

using ServiceFactory = std::function<std::unique_ptr<IFrameworkService>()>;
// Registers (or with an empty factory removes) the factory of a slot; process-wide.
void RegisterServiceFactory(ServiceSlot slot, ServiceFactory factory);
ServiceFactory GetServiceFactory(ServiceSlot slot);

}  // namespace MyApp
