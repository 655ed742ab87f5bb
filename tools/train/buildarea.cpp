// buildarea: writes a whole model area from trained blocks; the slots not given keep the blocks
// of the engine's built-in area.
//
//   buildarea --out area.bin [--cpp ModelArea.cpp] [--lighting manifest]... [--lighting-shift A]
//             [--view K first.bin]... [--verify K first.bin]...
//   buildarea --extract DIR
//   buildarea --out area.bin --appended-view11 view11.bin [as above]
//
// K is the index of the first model of its slot (view 0..15, VR 0..10); the second block of a pair
// is made by mirroring its first. --lighting derives the lighting table from the face photos of
// the manifests (training rows only; the neighbourhood of every face box); without it the area
// gets the shadow-lifting table (each pixel moved kAreaLightingPull of the way its neighbourhood
// lies from mid-grey), and --lighting-shift A writes that table with another pull A (not together
// with --lighting). --cpp also writes the area as the engine's source file. --stricter D raises
// the threshold of every trained stage after the first three of the given blocks by D score units
// (given before the blocks it applies to); --stricter D,N:E raises the stages from N on by E
// instead. --extract writes the first block of every slot of the built-in area as DIR/view<K>.bin
// and DIR/vr<K>.bin (as traincascade writes them): reassembled with --stricter 0 they give the
// built-in area byte for byte, so strictness can be tuned relative to the built-in values without
// training again. --appended-view11 writes a view 11 block that need not fit its slot after the
// area, at kAppendedView11Offset (the slot keeps its block): such an area is for the evaluation
// program detectevalwide only, to measure what a block would find with more room than the layout
// gives it.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "engine/detect/ModelArea.h"
#include "tools/common/ToolCli.h"
#include "tools/train/Train.h"

using namespace train;

namespace {

const toolcli::Tool kTool{
    "buildarea",
    "Usage: buildarea --out AREA.bin [--cpp FILE] [--lighting MANIFEST]... [--lighting-shift A]\n"
    "                 [--stricter D[,N:E]] [--view K FIRST.bin]... [--verify K FIRST.bin]...\n"
    "                 [--appended-view11 BLOCK.bin]\n"
    "       buildarea --extract DIR",
    "Writes a whole detector model area from trained blocks; the slots not given keep the blocks of\n"
    "the engine's built-in area. --extract writes the built-in blocks into DIR.",
    {},
    true};

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return static_cast<bool>(f);
}

// The first blocks of the built-in area, each with the size tag it carries in the area.
int Extract(const std::string& dir, const std::vector<Cascade>& views, const std::vector<Cascade>& verify) {
  const uint8_t* area = ModelArea();
  auto tagAt = [area](uint32_t offset) {
    int32_t tag = 0;
    for (int b = 3; b >= 0; --b)
      tag = static_cast<int32_t>(static_cast<uint32_t>(tag) << 8 | area[offset + b]);
    return tag;
  };
  int written = 0;
  for (int rect = 0; rect < 2; ++rect) {
    const ModelBlockInfo* slots = rect ? kVerifyModels : kViewModels;
    const std::vector<Cascade>& blocks = rect ? verify : views;
    for (size_t m = 0; m < blocks.size(); ++m) {
      if (slots[m].pairFirst >= 0) continue;
      const std::string path = dir + (rect ? "/vr" : "/view") + std::to_string(m) + ".bin";
      if (!WriteBytes(path, WriteBlock(blocks[m], false, tagAt(slots[m].offset)))) {
        fprintf(stderr, "%s: write failed\n", path.c_str());
        return 1;
      }
      ++written;
    }
  }
  printf("%d blocks written to %s\n", written, dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  const uint8_t* builtin = ModelArea();
  if (!builtin) {
    fprintf(stderr, "the built-in area is not available\n");
    return 1;
  }
  std::vector<Cascade> views(kViewModelCount), verify(kVerifyModelCount);
  std::string err;
  for (int m = 0; m < kViewModelCount; ++m) {
    if (kViewModels[m].pairFirst < 0 &&
        !ReadBlock(builtin + kViewModels[m].offset, ModelAreaSize() - kViewModels[m].offset, false, &views[m],
                   &err)) {
      fprintf(stderr, "built-in view %d: %s\n", m, err.c_str());
      return 1;
    }
  }
  for (int m = 0; m < kVerifyModelCount; ++m) {
    if (kVerifyModels[m].pairFirst < 0 &&
        !ReadBlock(builtin + kVerifyModels[m].offset, ModelAreaSize() - kVerifyModels[m].offset, true,
                   &verify[m], &err)) {
      fprintf(stderr, "built-in VR%d: %s\n", m, err.c_str());
      return 1;
    }
  }
  std::string out, cpp;
  std::vector<std::string> lightingManifests;
  double lightingShift = -1;
  Strictness stricter;
  Cascade appended;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--extract" && i + 1 < argc) {
      if (argc != 3) {
        return toolcli::UsageError(kTool, "--extract DIR takes no other option");
      }
      return Extract(argv[i + 1], views, verify);
    }
    if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
      continue;
    }
    if (a == "--appended-view11" && i + 1 < argc) {
      std::vector<uint8_t> bytes;
      const char* path = argv[++i];
      if (!ReadFile(path, &bytes) || !ReadBlock(bytes.data(), bytes.size(), false, &appended, &err)) {
        fprintf(stderr, "%s: %s\n", path, bytes.empty() ? "cannot be read" : err.c_str());
        return 1;
      }
      if (static_cast<int32_t>(appended.stages.size()) != kViewModels[11].stages) {
        fprintf(stderr, "%s: %zu stages, view 11 has %d\n", path, appended.stages.size(),
                kViewModels[11].stages);
        return 1;
      }
      ApplyStrictness(&appended, stricter);
      continue;
    }
    if (a == "--cpp" && i + 1 < argc) {
      cpp = argv[++i];
      continue;
    }
    if (a == "--lighting-shift" && i + 1 < argc) {
      char* end = nullptr;
      lightingShift = strtod(argv[++i], &end);
      if (!end || *end || !(lightingShift >= 0 && lightingShift <= 1)) {
        return toolcli::UsageError(kTool,
                                   std::string("--lighting-shift ") + argv[i] + ": a pull from 0 to 1");
      }
      continue;
    }
    if (a == "--lighting" && i + 1 < argc) {
      lightingManifests.push_back(argv[++i]);
      continue;
    }
    if (a == "--stricter" && i + 1 < argc) {
      if (!ParseStrictness(argv[++i], &stricter)) {
        return toolcli::UsageError(kTool, std::string("--stricter ") + argv[i] +
                                              ": D or D,N:E (score units from -100 to 100, stage N from 3)");
      }
      continue;
    }
    if ((a != "--view" && a != "--verify") || i + 2 >= argc) {
      return toolcli::UsageError(kTool, toolcli::LooksLikeOption(a)
                                            ? "unknown option " + a + " or its value missing"
                                            : "unexpected argument " + a);
    }
    const bool rect = a == "--verify";
    char* end = nullptr;
    const long k = strtol(argv[++i], &end, 10);
    const int count = rect ? kVerifyModelCount : kViewModelCount;
    const ModelBlockInfo* slots = rect ? kVerifyModels : kViewModels;
    if (!end || *end || k < 0 || k >= count || slots[k].pairFirst >= 0) {
      return toolcli::UsageError(kTool, a + " " + argv[i] + ": not the first model of a slot");
    }
    std::vector<uint8_t> bytes;
    const char* path = argv[++i];
    Cascade c;
    if (!ReadFile(path, &bytes) || !ReadBlock(bytes.data(), bytes.size(), rect, &c, &err)) {
      fprintf(stderr, "%s: %s\n", path, bytes.empty() ? "cannot be read" : err.c_str());
      return 1;
    }
    ApplyStrictness(&c, stricter);
    (rect ? verify : views)[static_cast<size_t>(k)] = std::move(c);
  }
  if (out.empty()) {
    return toolcli::UsageError(kTool, "--out is missing");
  }
  if (lightingShift >= 0 && !lightingManifests.empty()) {
    return toolcli::UsageError(kTool,
                               "--lighting and --lighting-shift each write the lighting table: give one");
  }
  std::vector<uint8_t> lighting = LightingTable();
  if (lightingShift >= 0) {
    lighting = ShiftLightingTable(lightingShift);
    printf("lighting table: pull %g towards mid-grey\n", lightingShift);
  } else if (!lightingManifests.empty()) {
    size_t regions = 0;
    if (!LightingTableFromManifests(lightingManifests, &lighting, &regions, &err)) {
      fprintf(stderr, "--lighting: %s\n", err.c_str());
      return 1;
    }
    printf("lighting table from %zu face regions\n", regions);
  }
  std::vector<uint8_t> area;
  if (!WriteModelArea(views, verify, lighting, &area, &err)) {
    fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (!appended.stages.empty()) {
    if (!cpp.empty()) return toolcli::UsageError(kTool, "an area with an appended block has no source form");
    if (area.size() > kAppendedView11Offset) {
      fprintf(stderr, "the area (%zu bytes) reaches past the appended block's offset\n", area.size());
      return 1;
    }
    const std::vector<uint8_t> block =
        WriteBlock(appended, false, static_cast<int32_t>(BlockSize(appended, false)));
    area.resize(kAppendedView11Offset, 0);
    area.insert(area.end(), block.begin(), block.end());
    printf("appended view 11: %zu bytes (its slot holds %u)\n", block.size(),
           kViewModels[11].limit - kViewModels[11].offset);
  }
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(area.data()), static_cast<std::streamsize>(area.size()));
  f.close();
  if (!f) {
    fprintf(stderr, "%s: write failed\n", out.c_str());
    return 1;
  }
  printf("%zu bytes written to %s\n", area.size(), out.c_str());
  if (!cpp.empty()) {
    const std::string src = AreaSource(area, "tools/train/buildarea");
    std::ofstream c(cpp, std::ios::binary | std::ios::trunc);
    c.write(src.data(), static_cast<std::streamsize>(src.size()));
    c.close();
    if (!c) {
      fprintf(stderr, "%s: write failed\n", cpp.c_str());
      return 1;
    }
    printf("%zu bytes of source written to %s\n", src.size(), cpp.c_str());
  }
  return 0;
}
