// fitrows [--points] ROOT LIST: the outline fit's rows for learning the fit check, one line a
// fitted face.
//
// Each line of LIST names a photo under ROOT, optionally followed by boxes (tab-separated, each
// "left top right bottom roll"): without boxes the detector's faces are fitted, as `retouch` fits
// them; with boxes those faces are placed instead (no detector score). For every face whose outline
// fits, prints: the photo, its box, the detector's score (-1 for a placed face), 1 when the
// detector's pooling made it, whether the shipped fit check keeps it ("kept" / "dropped") and its
// outline-aligned patch (KVX_FitPatch, hexadecimal); with --points, the face's roll and its fitted
// outline's points ("x,y" each, in photo pixels) in place of the patch. Photos that cannot be read
// are reported on stderr and skipped.
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/FitCheck.h"
#include "engine/frame/Handle.h"
#include "platform/Folders.h"
#include "tools/common/ToolCli.h"
#include "tools/retouch/EngineData.h"
#include "tools/retouch/RetouchPhoto.h"
#include "tools/retouch/Session.h"

namespace {

void Quiet(const char*) {}

bool ParseBoxes(std::istringstream& fields, KVX_FaceRects* faces) {
  std::string field;
  faces->count = 0;
  while (std::getline(fields, field, '\t')) {
    std::istringstream box(field);
    KVX_Rect r{};
    int32_t roll = 0;
    if (!(box >> r.left >> r.top >> r.right >> r.bottom >> roll)) return false;
    if (faces->count >= KVX_MAX_FACES) break;
    faces->rect[faces->count] = r;
    faces->roll[faces->count] = ((roll % 360) + 360) % 360;
    ++faces->count;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const toolcli::Tool tool{"fitrows",
                           "Usage: fitrows [--points] ROOT LIST",
                           "Prints the outline-aligned patch and the fit check's verdict of every fitted\n"
                           "face of the listed photos (the detector's, or the boxes given on the line).",
                           {{"--points"}}};
  if (const int rc = toolcli::StandardOptions(argc, argv, tool); rc != toolcli::kGoOn) return rc;
  // --points may stand anywhere among the arguments; the others are the folder and the list.
  std::vector<char*> args(argv, argv + argc);
  const auto option =
      std::find_if(args.begin() + 1, args.end(), [](const char* a) { return std::string(a) == "--points"; });
  const bool points = option != args.end();
  if (points) args.erase(option);
  argc = static_cast<int>(args.size());
  argv = args.data();
  if (argc != 3) return toolcli::UsageError(tool, "expected the photos' folder and a list");
  const std::string root = argv[1];
  std::ifstream list(argv[2]);
  if (!list) {
    fprintf(stderr, "fitrows: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string error;
  retouch::ModelFiles files;
  const std::string folder = plat::ProgramFolder();
  if (!retouch::ReadModelFiles((folder.empty() ? std::string(".") : folder) + "/KarvexData", &files,
                               &error)) {
    fprintf(stderr, "fitrows: %s\n", error.c_str());
    return 1;
  }
  KVX_SetPrintf(Quiet);
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::getline(fields, name, '\t');
    KVX_FaceRects given{};
    if (!ParseBoxes(fields, &given)) {
      fprintf(stderr, "fitrows: %s: a box is not \"left top right bottom roll\"\n", name.c_str());
      continue;
    }
    retouch::Photo photo;
    if (!photo.Load(root + "/" + name, &error) || !photo.ToEngine(&error)) {
      fprintf(stderr, "fitrows: %s: %s\n", name.c_str(), error.c_str());
      continue;
    }
    retouch::Session session;
    if (!session.Open(files, &error)) {
      fprintf(stderr, "fitrows: %s: %s\n", name.c_str(), error.c_str());
      continue;
    }
    if (given.count > 0) {
      session.PlaceFaces(photo.Engine(), given);
    } else if (!session.Detect(photo.Engine(), &error)) {
      fprintf(stderr, "fitrows: %s: %s\n", name.c_str(), error.c_str());
      continue;
    }
    session.FitOutlines();
    const KVX_Handle* handle = session.Handle();
    for (int32_t f = 0; f < session.FaceCount(); ++f) {
      KVX_OutlinePoints outline = session.Outline(f);
      if (outline.count != KVX_OUTLINE_POINTS) continue;
      uint8_t patch[kKVX_FitPatchSide * kKVX_FitPatchSide];
      if (!KVX_FitPatch(*photo.Engine(), outline, patch)) continue;
      const KVX_OutlineRef ref{outline.point, KVX_OUTLINE_POINTS};
      const bool kept = KVX_CheckFaceFit(handle, &ref, f) != KVX_ERR_NOT_A_FACE;
      const KVX_Rect& r = session.Faces().rect[f];
      const bool detected = f < handle->detectedCount;
      printf("%s\t%d %d %d %d\t%d\t%d\t%s\t", name.c_str(), r.left, r.top, r.right, r.bottom,
             detected ? handle->detectedScore[f] : -1, detected ? handle->detectedPooled[f] : 0,
             kept ? "kept" : "dropped");
      if (points) {
        printf("%d", session.Faces().roll[f]);
        for (const KVX_Point& p : outline.point) printf("\t%d,%d", p.x, p.y);
      } else {
        for (uint8_t p : patch) printf("%02x", p);
      }
      printf("\n");
    }
  }
  return 0;
}
