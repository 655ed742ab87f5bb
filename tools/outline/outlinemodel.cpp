// Writes the outline model file: the generator's score tables (OutlineModelGen.h, NOT trained), with
// the sections of stages 1, 3 and 4 replaced by trained score tables where --stage1, --stage3 or
// --stage4 names them (the files that tools/outline/trainpoints writes with the engine's built-in
// learners of those stages), the lip stage's from the plain pass on where --stage5 names them
// (tools/outline/trainlips) and its mouth check's where --stage5-mouth names them
// (tools/outline/trainmouth). --refine appends the refinement that follows the lip stage
// (data/outline/refine.bin, written by tools/outline/trainrefine.py; engine/outline/Refine.h), and
// --lids the lid round after it (data/outline/lids.bin, tools/outline/trainlids.py), and --trees the
// tree cascade after them (data/outline/trees.bin, tools/outline/traintrees.sh; engine/outline/TreeCascade.h).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/Refine.h"
#include "engine/outline/TreeCascade.h"
#include "tools/common/ToolCli.h"

namespace {

// Builds the model file in memory and writes it in one go at the end. The main routine collects
// the paths first, then generates the base tables, overwrites fixed byte ranges of them with the
// trained files, and appends the refinement rounds, the lid round and the tree cascade in that
// order. Appended parts are checked by running the engine's own finders over the grown buffer. A
// file that fails its check ends the run before the output is opened, so an existing output file
// stays as it was.
const toolcli::Tool kTool{
    "outlinemodel",
    "Usage: outlinemodel OUT.dat [--stage1 FILE] [--stage3 FILE] [--stage4 FILE] [--stage5 FILE]\n"
    "                    [--stage5-mouth FILE] [--refine FILE]\n"
    "                    [--lids FILE] [--trees FILE]",
    "Writes the outline model file: the generator's score tables, with the sections of the stages\n"
    "named replaced by trained score tables (the files trainpoints, trainlips and trainmouth write),\n"
    "and the trained refinement rounds (--refine, the file trainrefine writes) appended, then the lid\n"
    "round (--lids, the file trainlids writes; only after --refine), then the tree cascade (--trees, the\n"
    "file traintrees.sh writes; only after --refine).",
    {{"--stage1", true},
     {"--stage3", true},
     {"--stage4", true},
     {"--stage5", true},
     {"--stage5-mouth", true},
     {"--refine", true},
     {"--lids", true},
     {"--trees", true}}};

// A file's bytes (none when it cannot be read).
std::vector<uint8_t> WholeFile(const std::string& path) {
  // An unopened file skips the loop and gives an empty vector, which callers can't tell from an
  // empty file; they rely on their later size and format checks. A 150000-byte file arrives as
  // chunks of 65536, 65536 and 18928 bytes.
  std::vector<uint8_t> bytes;
  FILE* in = fopen(path.c_str(), "rb");
  uint8_t chunk[65536];
  for (size_t got; in && (got = fread(chunk, 1, sizeof chunk, in)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  if (in) fclose(in);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  // A replaceable byte range of the base file, from offset up to but not including end. Each row
  // ends where the next begins, so the ranges don't overlap, and stage 5 is split at the plain
  // pass between two options.
  struct Section {
    const char* option;
    uint32_t offset, end;
    std::string path;
  } sections[] = {{"--stage1", LINETH_OFFSET_STAGE1, LINETH_OFFSET_STAGE3, {}},
                  {"--stage3", LINETH_OFFSET_STAGE3, LINETH_OFFSET_STAGE4, {}},
                  {"--stage4", LINETH_OFFSET_STAGE4, LINETH_OFFSET_MOUTH_CHECK, {}},
                  {"--stage5-mouth", LINETH_OFFSET_MOUTH_CHECK, LINETH_OFFSET_PLAIN_PASS, {}},
                  {"--stage5", LINETH_OFFSET_PLAIN_PASS, LINETH_MODEL_FILE_BYTES, {}}};
  std::string out, refine, lids, trees;
  bool bad = false;
  for (int32_t i = 1; i < argc; ++i) {
    bool taken = false;
    if (strcmp(argv[i], "--refine") == 0 && i + 1 < argc) {
      refine = argv[++i];
      continue;
    }
    if (strcmp(argv[i], "--lids") == 0 && i + 1 < argc) {
      lids = argv[++i];
      continue;
    }
    if (strcmp(argv[i], "--trees") == 0 && i + 1 < argc) {
      trees = argv[++i];
      continue;
    }
    // Taking a value moves i past it. An option that comes last has no value, matches nothing here
    // and, because of its dash, ends up as bad below; so does a second output name. A repeated
    // option keeps its last path.
    for (Section& s : sections)
      if (strcmp(argv[i], s.option) == 0 && i + 1 < argc) s.path = argv[++i], taken = true;
    if (taken) continue;
    if (out.empty() && argv[i][0] != '-')
      out = argv[i];
    else
      bad = true;
  }
  if (out.empty() || bad) return toolcli::UsageError(kTool, "expected one output file and the stages' files");
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  std::string trained;
  // Table order, not command-line order, decides the order of names in the final message.
  for (const Section& s : sections) {
    if (s.path.empty()) continue;
    const size_t want = s.end - s.offset;
    FILE* in = fopen(s.path.c_str(), "rb");
    // The extra byte exposes files that are too long: with want at 1000, a 1200-byte file reads as
    // 1001 and is refused. An unopened file counts as 0 bytes.
    std::vector<uint8_t> bytes(want + 1);
    const size_t got = in ? fread(bytes.data(), 1, bytes.size(), in) : 0;
    if (in) fclose(in);
    if (got != want) {
      fprintf(stderr, "%s: expected the %zu bytes of its section\n", s.path.c_str(), want);
      return 1;
    }
    memcpy(file.data() + s.offset, bytes.data(), want);
    // Skips the two dashes, so "--stage3" is reported as "stage3".
    trained += std::string(trained.empty() ? "" : ", ") + (s.option + 2);
  }
  if (!refine.empty()) {
    // One section a round, back to back.
    const size_t section = Lineth_RefinerBytes();
    const std::vector<uint8_t> bytes = WholeFile(refine);
    // Whole rounds only: the product test below refuses a leftover tail, and zero rounds refuses
    // an empty or unreadable file. With sections of 100 bytes, 250 bytes give 2 rounds, and 200 is
    // not 250.
    const size_t rounds = bytes.size() / section;
    file.insert(file.end(), bytes.begin(), bytes.end());
    Lineth_Refiner check;
    bool good = rounds > 0 && bytes.size() == rounds * section;
    // Each round must be found by its index in the complete buffer, since the sections are already
    // appended.
    for (size_t r = 0; good && r < rounds; ++r)
      good = Lineth_FindRefiner(file.data(), file.size(), static_cast<int32_t>(r), &check);
    if (!good) {
      fprintf(stderr, "%s: not refinement sections of %zu bytes each\n", refine.c_str(), section);
      return 1;
    }
    trained +=
        std::string(trained.empty() ? "" : ", ") + "refinement (" + std::to_string(rounds) + " rounds)";
  }
  if (!lids.empty()) {
    if (refine.empty()) return toolcli::UsageError(kTool, "--lids follows the rounds of --refine");
    FILE* in = fopen(lids.c_str(), "rb");
    std::vector<uint8_t> bytes(Lineth_RefinerBytes() + 1);
    const size_t got = in ? fread(bytes.data(), 1, bytes.size(), in) : 0;
    if (in) fclose(in);
    // Kept as an index because the insert may move the buffer.
    const size_t at = file.size();
    file.insert(file.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got));
    Lineth_Refiner check;
    // The pointer comparison ties the result to the section just appended: its reference data must
    // start 12 bytes into it, so a match elsewhere in the file is refused.
    if (got != Lineth_RefinerBytes() || !Lineth_FindLidRefiner(file.data(), file.size(), &check) ||
        reinterpret_cast<const uint8_t*>(check.reference) != file.data() + at + 12) {
      fprintf(stderr, "%s: not one lid round section of %zu bytes\n", lids.c_str(), Lineth_RefinerBytes());
      return 1;
    }
    trained += ", lid round";
  }
  if (!trees.empty()) {
    if (refine.empty()) return toolcli::UsageError(kTool, "--trees follows the rounds of --refine");
    const std::vector<uint8_t> bytes = WholeFile(trees);
    file.insert(file.end(), bytes.begin(), bytes.end());
    Lineth_TreeCascade check;
    // The size computed from the cascade's own dimensions must equal the bytes appended, which
    // refuses trailing data as well as a short file.
    if (!Lineth_FindTreeCascade(file.data(), file.size(), &check) ||
        file.size() - bytes.size() +
                Lineth_TreeCascadeBytes(check.points, check.levels, check.trees, check.depth, check.features,
                                        check.directions) !=
            file.size()) {
      fprintf(stderr, "%s: not one tree cascade section\n", trees.c_str());
      return 1;
    }
    trained += ", tree cascade (" + std::to_string(check.levels) + " levels of " +
               std::to_string(check.trees) + " trees)";
  }
  FILE* f = fopen(out.c_str(), "wb");
  // Closing is part of the test because buffered bytes may reach the disk only then, and a full
  // disk can show up that late.
  if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  printf("%s: %zu bytes, %u score tables (trained: %s; the rest generator data)\n", out.c_str(), file.size(),
         static_cast<unsigned>(LINETH_MODEL_TABLES), trained.empty() ? "none" : trained.c_str());
  return 0;
}
