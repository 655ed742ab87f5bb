// Runs the face detector on a photo and prints one line per face:
//   left top right bottom roll-degrees
#include <stdio.h>
#include <stdlib.h>

#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"

namespace {

const toolcli::Tool kTool{
    "detectfaces",
    "Usage: detectfaces PHOTO [FACE-SCALE]",
    "Runs the face detector on a PNG or JPEG photo and prints the number of faces, then one line per\n"
    "face: left top right bottom roll-degrees. FACE-SCALE is the detector's face scale (2-51, default 36).",
    {}};

}  // namespace

int main(int argc, char** argv) {
  // Standard options get the first look at the arguments; any result other than kGoOn ends the run
  // at once and becomes the exit code.
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  // argc counts the program name, so 2 means a photo alone and 3 a photo with a face scale.
  if (argc < 2 || argc > 3) return toolcli::UsageError(kTool, "expected a photo and at most a face scale");
  RgbPhoto photo;
  std::string error;
  if (!LoadPhoto(argv[1], &photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int32_t scale = argc == 3 ? atoi(argv[2]) : 36;
  std::vector<FoundFace> faces;
  const int32_t rc = DetectInPhoto(photo, &faces, scale);
  // Only a non-zero result is a failure: a photo in which no face is found prints a count of 0 and
  // still exits with 0.
  if (rc != 0) {
    fprintf(stderr, "detection failed: result %d\n", rc);
    return 1;
  }
  printf("%zu face(s) in %s (%d x %d)\n", faces.size(), argv[1], photo.width, photo.height);
  for (const FoundFace& f : faces) printf("%d %d %d %d %d\n", f.left, f.top, f.right, f.bottom, f.degrees);
  return 0;
}
