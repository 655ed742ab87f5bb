#pragma once
// What the edit screen works with besides the window: the user's photo set, the sample set, the
// background face detector and the edit processor. The main window fills it from the framework; each
// pointer may be null (a test without the engine, a program without samples), and none is counted:
// the framework outlives the screen.

namespace MyApp {

class CMediaFileSetMgr;
class CModelFileSetMgr;
class CFaceDetetor;
class CEditProcessorMgr;

struct tagEditScreenServices {
  CMediaFileSetMgr* photos = nullptr;
  CModelFileSetMgr* samples = nullptr;
  CFaceDetetor* detector = nullptr;
  CEditProcessorMgr* editor = nullptr;
};

}  // namespace MyApp
