#pragma once
// The photo library's place in the application framework: the photo-set and face-detector services
// that the framework starts and stops with the program. It gives the library the framework's notification centre, pool
// queue, configuration and exit state, and the database in the user's data folder.

#include <memory>

#include "app/framework/FrameworkServices.h"
#include "app/library/MediaFileSetMgr.h"

namespace MyApp {

class IPhotoSetService : public IFrameworkService {
 public:
  // The user's photo set (no reference added); null before Start and after Stop.
  virtual CMediaFileSetMgr* GetPhotoSet() = 0;
};

class CFaceDetetor;
class CModelFileSetMgr;

class ISampleSetService : public IFrameworkService {
 public:
  // The sample photo set (no reference added); null before Start and after Stop.
  virtual CModelFileSetMgr* GetSampleSet() = 0;
};

class IFaceDetectorService : public IFrameworkService {
 public:
  // The background face detector (no reference added); null before Start and after Stop.
  virtual CFaceDetetor* GetFaceDetector() = 0;
};

// Registers the library's services with the framework (call before the framework starts).
void RegisterLibraryServices();
// The sample set of the plug-in edition: the demonstration portrait only, no sample photos.
void RegisterDemonstrationSampleSet();

}  // namespace MyApp
