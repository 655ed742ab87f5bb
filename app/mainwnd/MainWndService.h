#pragma once
// The main window's place in the application framework: the service of the windowed road. Its start
// takes the photo and sample sets from their services; its run makes the window system (SDL; a message
// and failure when there is no display), the render device, the UI application and the main window with
// the files of the command line, and runs it until it closes. A second start's files reach OpenFiles.

#include <functional>

#include "ui/core/Object.h"

namespace MyApp {

class CAPPFramework;
class CMainWndMgr;
struct MainWndEnvironment;

// Called with each main window the service makes, before it runs: the program's hooks into the
// window's commands (the export dialog) are set here.
using MainWindowSetup = std::function<void(CAPPFramework& framework, CMainWndMgr& manager)>;
void SetMainWindowSetup(MainWindowSetup setup);

// Makes the main window from the environment the service filled; empty: the program's own. The plug-in
// edition brings its window here.
using MainWindowMaker =
    std::function<PubQuillon::Ref<CMainWndMgr>(CAPPFramework& framework, MainWndEnvironment environment)>;
void SetMainWindowMaker(MainWindowMaker maker);

// Registers the main window service with the framework (call before the framework starts).
void RegisterMainWindowService();

}  // namespace MyApp
