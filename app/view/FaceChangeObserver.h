#pragma once
// The owner of a face item or a face rectangle: told when the user makes another face of a photo its
// current face, so that it can zoom onto it and refresh what shows the faces.

#include <cstdint>

namespace MyApp {

class CMediaInfo;

class CFaceChangeObserver {
 public:
  // event: the application event of the change; for a chosen face, a is the previous current face
  // and b the new one.
  virtual int32_t NotifyFaceChange(int32_t event, CMediaInfo* photo, int32_t a, int32_t b) = 0;

 protected:
  ~CFaceChangeObserver() = default;
};

}  // namespace MyApp
