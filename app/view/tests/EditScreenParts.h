#pragma once
// The parts of the edit screen a test sets up over the main window's world: the face detector and the
// edit processor over the world's photo set and queues, and the factory of the main frame over them.

#include "app/edit/EditProcessorMgr.h"
#include "app/library/FaceDetector.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/EditScreen.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/view/MainFrame.h"

namespace apptest {

class EditScreenParts {
 protected:
  // Before the main window is made; the frame is remembered once the window asks for it.
  // With `sidePanel` the frame makes the side panel of the right column through it.
  void InstallEditScreen(MainWndWorld& world, MyApp::SidePanelFactory sidePanel = {}) {
    using namespace MyApp;
    detector = new CFaceDetetor(world.services.get(), &world.queues);
    detector->Init(0, world.photos.Get());
    editQueue = world.queues.CreateOperationQueue(nullptr, 1, true);
    editor = new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN, editQueue);
    editor->SetPhotoSet(world.photos.Get());
    editor->SetEventCentre(world.centre.Get());
    editor->RegisterEventHandlers(1);
    const tagEditScreenServices parts{world.photos.Get(), world.samples.Get(), detector.Get(), editor.Get()};
    SetEditScreenFactory(
        [this, parts, sidePanel](CMainWndMgr* m,
                                 PubQuillon::Element* host) -> PubQuillon::Ref<PubQuillon::Object> {
          PubQuillon::Ref<CUIMainFrame> made =
              PubQuillon::Make<CUIMainFrame>(m->GetFramework(), m, host, parts, sidePanel);
          frame = made.Get();
          return PubQuillon::Ref<PubQuillon::Object>(made.Get());
        });
  }
  // The workers end (the queues stay as they are); the factory goes with them.
  void ExitEditScreen() {
    if (editor) editor->Exit();
    if (detector) detector->Exit();
    MyApp::SetEditScreenFactory(nullptr);
  }
  // Once the main window is gone (its frame observes both to the end).
  void ReleaseEditScreen() {
    editor = nullptr;
    detector = nullptr;
    frame = nullptr;
  }
  static MyApp::CMediaInfo* CurrentPhoto(MyApp::CMediaFileSetMgr* photos) {
    MyApp::CMediaInfo* raw = nullptr;
    photos->GetCurrentMediaInfo(&raw);
    if (raw) raw->Release();  // the set keeps it
    return raw;
  }
  // The source decoded and the faces found (or none).
  static bool Settled(MyApp::CMediaInfo* p) {
    return p && p->GetOrgImageStatus() == MyApp::kImageStatusReady &&
           (p->GetFaceDetectStatus() == MyApp::kFaceStatusStored ||
            p->GetFaceDetectStatus() == MyApp::kFaceStatusFailed);
  }

  MyApp::CUIMainFrame* frame = nullptr;  // uncounted: the main window owns it
  MyApp::CAppAutoPtr<MyApp::CFaceDetetor> detector;
  MyApp::CAppAutoPtr<MyApp::CEditProcessorMgr> editor;
  MyApp::CMyOperationQueue* editQueue = nullptr;  // uncounted: the world's queue manager keeps it
  // No edit waits or runs.
  bool EditsDone() const {
    return editQueue && editQueue->PendingCount() == 0 && editQueue->RunningThreadCount() == 0;
  }
};

}  // namespace apptest
