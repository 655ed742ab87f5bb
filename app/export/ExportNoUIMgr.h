#pragma once
// The export manager: owns the export's sets and processor, plans the results from the photo set,
// and runs the command-line export of a folder (sub-folders too) or of one photo with one style.

#include <cstdio>
#include <string>
#include <vector>

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/EditResLoader.h"
#include "app/export/CompareFileSetMgr.h"
#include "app/export/ExportProcessor.h"
#include "app/library/FaceDetector.h"
#include "app/library/MediaFileSetMgr.h"

namespace MyApp {

// What the command-line export reaches of the program.
struct ExportNoUIServices {
  CMediaFileSetMgr* photoSet = nullptr;      // uncounted
  CFaceDetetor* detector = nullptr;          // uncounted
  CEditProcessorMgr* edit = nullptr;         // uncounted
  CLumetrixEditResLoader* loader = nullptr;  // uncounted
  std::function<bool()> isExiting;
  std::function<void()> pumpEvents;     // delivers what was posted to the centre meanwhile
  CAppEventServBase* centre = nullptr;  // uncounted; the export's events go here
  CMyOperationQueue* queue = nullptr;   // uncounted; for the asynchronous export
  // For the asynchronous export: true while face detection may still change a photo (null: a photo
  // waits for its detection to end).
  std::function<bool()> detectionRunning;
  bool cancelOnInterrupt = false;  // Ctrl-C (or SIGTERM) cancels after the current photo
  // False with the reason when the face engine (its library or model data) cannot be used; null:
  // not checked.
  std::function<bool(std::string* why)> engineReady;
  int32_t onlyEdited = 0;  // "ExportSetting"/"ExportFilterNoEdit"
  std::wstring software;
  FILE* out = stdout;  // one line per photo and the summary (null: none)
  FILE* err = stderr;  // messages; a terminal also gets a progress bar here
  bool progressBar = false;
  // Each photo's retouch waits until the decoding has gone as far ahead as it may (for tests that
  // need several decoded photos waiting at once; off: the retouch never waits for the decoding).
  bool decodeFirst = false;
};

class CExportNoUIMgr {
 public:
  explicit CExportNoUIMgr(ExportNoUIServices services);
  ~CExportNoUIMgr() { Exit(); }
  CExportNoUIMgr(const CExportNoUIMgr&) = delete;
  CExportNoUIMgr& operator=(const CExportNoUIMgr&) = delete;

  void Init();
  void Exit();
  int32_t BuildResultSet(int32_t onlyEdited, const std::vector<std::wstring>& styleNames);

  // True when every photo found was exported; false with the reasons written.
  bool ExportFolder(const std::wstring& source, const std::wstring& destination,
                    const std::wstring& parameterFile);
  bool ExportFile(const std::wstring& source, const std::wstring& destination,
                  const std::wstring& parameterFile);

  CExportProcessor* Processor() { return m_processor.Get(); }
  CCompareFileSetMgr* Sets() { return m_sets.Get(); }

 private:
  bool Run(const std::wstring& source, bool folder, const std::wstring& destination,
           const std::wstring& parameterFile);
  bool Refuse(const std::string& message);
  void PrintOutcome(const ExportPhotoOutcome& outcome);

  ExportNoUIServices m_services;
  CAppAutoPtr<CCompareFileSetMgr> m_sets;
  CAppAutoPtr<CExportProcessor> m_processor;
  std::wstring m_sourceRoot, m_destRoot;
  std::vector<std::string> m_failures;
  int32_t m_exported = 0;
  int32_t m_warned = 0;       // photos written with an engine step that failed
  int32_t m_linesBefore = 0;  // lines of the files the photo set left out, ahead of the photos'
  int32_t m_done = 0;         // photos the run has finished with
  int64_t m_eventPeak = 0;    // most events waiting at the centre before a photo's are delivered
};

// The export's look-ahead: true when photo i (of pixels.size(), each of pixels[i] pixels, the largest
// `biggest`) may be decoded now that the photos before `done` have let their pictures go.
// fromStrips[j]: photo j is decoded into its working image alone. Always one photo past `done`,
// never seven; in between while the photos in flight fit seven eighths of two of the largest, or
// (large photos decoded into their working images alone among few small ones) two of them.
bool LookAheadAdmits(const std::vector<int64_t>& pixels, const std::vector<bool>& fromStrips, int64_t biggest,
                     size_t done, size_t i);

class CAPPFramework;

// The export's road as the running program's services give it (photo set, detector, edit pipeline,
// styles, centre, queue, the only-edited setting and the Exif software text).
ExportNoUIServices ExportRoadOf(CAPPFramework& framework);

// Registers the export road with the framework (call before it starts).
void RegisterExportServices();

}  // namespace MyApp
