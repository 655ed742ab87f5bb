#pragma once
// The sample photo set (set kind 1): the images of "SampleFolder" in the program folder, loaded once
// on a pool thread (listing, thumbnails, full-size images, then the demonstration portrait
// "Flash/mm.jpg" with its 24 key points). Sample photos take their faces from the face data
// stored inside each file: they are never detected and never written to the database. The loader
// posts 20000062 once every thumbnail was tried and 20000063 per full-size photo; on the UI thread
// the set raises change codes 6 and 7.

#include <array>
#include <cstdint>
#include <string>

#include "app/library/FaceInfo.h"
#include "app/library/MediaSetSingleGroup.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class ILibraryServices;
class CAppEventParam;

class CModelFileSetMgr final : public CUnknownObject<IUnknown>, public CMediaSetSingleGroup {
 public:
  // `programFolder` holds "SampleFolder" and "Flash".
  CModelFileSetMgr(int32_t setKind, ILibraryServices* framework, std::wstring programFolder);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // The plug-in edition's set (before Init): the loader lists the folder but loads no sample photo,
  // only the demonstration portrait, and posts no sample event.
  void SetDemonstrationOnly(bool on) { m_demonstrationOnly = on; }

  // Registers the event handlers and starts the loader on the shared queue; 1.
  int32_t Init();
  void Uninit();
  void RegisterEventHandlers(int32_t flag);
  // Hands the loader task for `folder` to the shared queue (nothing without one).
  void StartLoader(const std::wstring& folder);

  HRESULT OnThumbsLoaded(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnImageLoaded(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  // The loader task's body: listing, thumbnails, full-size images.
  HRESULT LoadModelThumbProc(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  // Fills the set from the folder's visible, supported image files; 0 or E_FAIL.
  HRESULT EnumModelFolder(const std::wstring& folder);
  HRESULT LoadModelImageProc();

  // The demonstration portrait and its key points (written by the loader, read after it ended).
  BOOL GetDemoImage(CImageData** out);
  const std::array<FacePoint, kKeyPointCount>& GetDemoKeyPoints() const { return m_demoPoints; }

  static constexpr int32_t kThumbBox = 256;

 private:
  ~CModelFileSetMgr() override;
  void Post(int32_t event, const std::wstring& path);

  ILibraryServices* m_framework;  // uncounted: the framework outlives its sets
  std::wstring m_programFolder;
  CAppLock m_demoLock;
  CAppAutoPtr<CImageData> m_demoImage;
  std::array<FacePoint, kKeyPointCount> m_demoPoints{};
  bool m_demonstrationOnly = false;
};

// The 24 key points of the first face of a JPEG's embedded record; false when it has none.
bool ReadSampleKeyPoints(const std::wstring& path, std::array<FacePoint, kKeyPointCount>* out);

}  // namespace MyApp
