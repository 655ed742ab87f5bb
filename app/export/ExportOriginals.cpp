/*
 * Finds the originals whose results were all written elsewhere, moves them to the trash and words
 * the list of those that stayed. The paths from CollectOriginalsToDelete are meant for
 * TrashOriginals, whose `kept` entries KeptOriginalsText then turns into lines. No state is held
 * between the calls, so the files on disk are looked at anew in each step.
 */
#include "app/export/ExportOriginals.h"

#include <filesystem>

#include "foundation/FileSystem.h"
#include "platform/Text.h"
#include "platform/Trash.h"

namespace MyApp {

namespace {

namespace fs = std::filesystem;

// The same file, whatever the spelling of its path (links, "..", a second link to it).
bool SameFile(const std::wstring& a, const std::wstring& b) {
  std::error_code ec;
  const fs::path pa(plat::WideToUtf8(a)), pb(plat::WideToUtf8(b));
  // equivalent() needs files that exist. When it gives false, an error included, the resolved
  // paths are compared instead. If neither path can be resolved, both come back empty and count as
  // the same file, which keeps the original.
  if (fs::equivalent(pa, pb, ec)) return true;
  return fs::weakly_canonical(pa, ec) == fs::weakly_canonical(pb, ec);
}

bool EveryResultWentElsewhere(CMediaInfo* photo, CResultFileSetMgr* results) {
  ResultList list;
  // A photo without planned results has no copy anywhere, so it must not be listed.
  if (!results || !results->FindGroupByPath(photo->GetPath(), &list) || list.empty()) return false;
  for (const auto& r : list) {
    // One result that was not written is enough to keep the original, however many others
    // succeeded.
    if (!r || !r->IsExported()) return false;
    const std::wstring out = r->GetPath();
    if (out.empty() || SameFile(out, photo->GetPath())) return false;
    std::error_code ec;
    if (!fs::is_regular_file(plat::WideToUtf8(out), ec)) return false;  // the result is gone meanwhile
  }
  return true;
}

}  // namespace

std::vector<std::wstring> CollectOriginalsToDelete(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                                                   CResultFileSetMgr* results) {
  std::vector<std::wstring> paths;
  for (const auto& photo : photos) {
    if (!photo) break;
    if (photo->GetSetKind() != kSetKindUser) continue;
    std::error_code ec;
    // A photo that is no longer on disk is passed over, while a missing pointer above ends the
    // whole walk.
    if (!fs::is_regular_file(plat::WideToUtf8(photo->GetPath()), ec)) continue;
    if (EveryResultWentElsewhere(photo.Get(), results)) paths.push_back(photo->GetPath());
  }
  return paths;
}

int32_t TrashOriginals(const std::vector<std::wstring>& paths,
                       const std::function<void(int32_t index, int32_t count)>& progress,
                       std::vector<KeptOriginal>* kept) {
  int32_t moved = 0;
  const int32_t count = static_cast<int32_t>(paths.size());
  for (int32_t i = 0; i < count; ++i) {
    const std::wstring& path = paths[static_cast<size_t>(i)];
    const std::string utf8 = plat::WideToUtf8(path);
    // To the trash only: a file that cannot go there stays where it is, and is told.
    std::error_code ec;
    std::string why;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and goes to the trash.
    if (!fs::exists(fs::symlink_status(utf8, ec)) || plat::MoveToTrash(utf8, &why)) {
      ++moved;
    } else if (kept) {
      kept->push_back(KeptOriginal{path, why.empty() ? std::string("the trash refused it") : why});
    }
    // Called for files that stayed as well, so the index reaches count - 1 in every run that has
    // paths.
    if (progress) progress(i, count);
  }
  return moved;
}

std::wstring KeptOriginalsText(const std::wstring& heading, const std::vector<KeptOriginal>& kept,
                               size_t maxShown) {
  if (kept.empty()) return {};
  std::wstring text = heading;
  for (size_t i = 0; i < kept.size() && i < maxShown; ++i) {
    const std::wstring& path = kept[i].path;
    const size_t slash = path.find_last_of(L'/');
    text += L"\n" + (slash == std::wstring::npos ? path : path.substr(slash + 1)) + L": " +
            plat::Utf8ToWide(kept[i].why);
  }
  // With five files kept and maxShown 3, three lines are followed by "(2 more)".
  if (kept.size() > maxShown) text += L"\n(" + std::to_wstring(kept.size() - maxShown) + L" more)";
  return text;
}

}  // namespace MyApp
