/*
 * Parses the tab-separated point set into faces, groups the training ones by photo folder and
 * thins each group evenly. ReadTrainingFaces hands each data line to ParseTeacherFace and gives up
 * at the first malformed one, before it has touched the caller's list. The rest is independent of
 * that path: storage for a level image with its integrals, and helpers for writing generated
 * sources.
 */
#include "tools/outline/TeacherFaces.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

bool ParseTeacherFace(const std::string& line, TeacherFace* f, std::string* split) {
  std::vector<std::string> c;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, '\t')) c.push_back(part);
  // An empty last field is not counted, since getline yields nothing after a final tab.
  if (c.size() != 8) return false;
  f->path = c[0];
  *split = c[1];
  std::istringstream b(c[4]), p(c[6]);
  for (double& v : f->box)
    if (!(b >> v)) return false;
  for (auto& q : f->points)
    if (!(p >> q[0] >> q[1])) return false;
  return true;
}

bool ReadTrainingFaces(const std::string& path, int32_t folderCap, std::vector<TeacherFace>* faces,
                       std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::map<std::string, std::vector<TeacherFace>> byFolder;
  std::string line, split;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    TeacherFace f;
    if (!ParseTeacherFace(line, &f, &split)) {
      *error = path + ": malformed line";
      return false;
    }
    if (split != "train") continue;
    // The key runs up to and including the last slash; a path without one gets the empty key,
    // because npos + 1 is 0.
    byFolder[f.path.substr(0, f.path.rfind('/') + 1)].push_back(f);
  }
  faces->clear();
  for (auto& [folder, list] : byFolder) {
    const size_t n = list.size(), take = folderCap > 0 ? std::min<size_t>(n, folderCap) : n;
    // Evenly spaced picks: 10 faces with a cap of 4 give indices 0, 2, 5 and 7.
    for (size_t k = 0; k < take; ++k) faces->push_back(list[k * n / take]);
  }
  return true;
}

// The buffers are declared before L, S and Q, so the storage exists when the Init calls take its
// address.
LevelImages::LevelImages(int32_t size)
    : level(Lineth_GrayImageSize(size, size) / 8 + 1),
      sum(Lineth_IntegralImageSize(size + 1, size + 1) / 8 + 1),
      squares(sum.size()),
      L(Lineth_GrayImageInit(level.data(), size, size)),
      S(Lineth_IntegralImageInit(sum.data(), size + 1, size + 1)),
      Q(Lineth_IntegralImageInit(squares.data(), size + 1, size + 1)) {}

std::string FloatLiteral(float f) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s + "f";
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".tmp";
  FILE* o = fopen(tmp.c_str(), "wb");
  const bool ok = o && fwrite(bytes.data(), 1, bytes.size(), o) == bytes.size();
  if (o && fclose(o) != 0) return fprintf(stderr, "cannot write %s\n", path.c_str()), false;
  // The rename comes last, after the close has flushed the bytes, so a failed write leaves an
  // existing file at path as it was.
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
