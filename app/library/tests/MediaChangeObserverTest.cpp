/*
 * Drives CMediaChangeObserver with listeners that record what reaches them, and checks who hears a
 * change by code and source, what a stop or a removal during the walk does to later entries, and
 * how a notify record is read back from an event parameter. Each entry pairs a Listener with Log;
 * NotifyChange walks the entries, and Log writes the code and the first value into that listener's
 * list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/library/MediaChangeObserver.h"
#include "foundation/AppAutoPtr.h"

namespace {

using namespace MyApp;

// A listener that logs what it is told; it can stop a delivery or remove an entry while called.
class Listener final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<std::pair<int32_t, uint32_t>> seen;
  bool stop = false;
  CMediaChangeObserver* removeFrom = nullptr;
  tagMediaObserverEntry removeEntry{};
};

// The cast holds because the entries in these tests register Listener objects. A removal made here
// runs inside NotifyChange's walk, so the set has to cope with its list changing under it.
int32_t Log(IUnknown* l, int32_t code, uint32_t first, uint32_t, CAppEventParam*, int32_t, int32_t* stop) {
  auto* self = static_cast<Listener*>(l);
  self->seen.emplace_back(code, first);
  if (self->stop) *stop = 1;
  if (self->removeFrom) self->removeFrom->RemoveObserver(&self->removeEntry);
  return 0;
}

TEST(MediaChange, SourcesCodesAndStops) {
  CMediaChangeObserver set(0);
  CAppAutoPtr<Listener> bin(new Listener()), view(new Listener()), late(new Listener());
  tagMediaObserverEntry binCurrent{bin.Get(), Log, MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourcePhotoBin};
  tagMediaObserverEntry binParsed{bin.Get(), Log, MEDIA_CHANGE_FINISH_PARSEFILE, kSourcePhotoBin};
  tagMediaObserverEntry viewCurrent{view.Get(), Log, MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourceEditView};
  tagMediaObserverEntry lateCurrent{late.Get(), Log, MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourceMainWindow};
  for (auto* e : {&binCurrent, &binParsed, &viewCurrent, &lateCurrent}) EXPECT_EQ(set.AddObserver(e), S_OK);
  EXPECT_EQ(set.AddObserver(&binCurrent), S_OK);  // twice: one entry
  EXPECT_EQ(set.ObserverCount(), 4u);

  set.NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourcePhotoBin, 2, 1, nullptr);
  EXPECT_TRUE(bin->seen.empty());  // its own change
  EXPECT_EQ(view->seen.size(), 1u);
  set.NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, 0, 2, 1, nullptr);  // source 0: nobody
  // No entry asks for BEGIN_PARSEFILE, so of this call and the next just the second one reaches
  // bin.
  set.NotifyChange(MEDIA_CHANGE_BEGIN_PARSEFILE, kSourceSet, 0, 0, nullptr);
  set.NotifyChange(MEDIA_CHANGE_FINISH_PARSEFILE, kSourceSet, 0, 0, nullptr);
  EXPECT_EQ(bin->seen, (std::vector<std::pair<int32_t, uint32_t>>{{MEDIA_CHANGE_FINISH_PARSEFILE, 0}}));

  // A stop hides the change from later entries; a removal during the walk skips nobody.
  view->stop = true;
  set.NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourceSet, 7, 0, nullptr);
  // The one record dates from the photo bin's change further up; source 0 and the stopped walk
  // added none.
  EXPECT_EQ(late->seen.size(), 1u);
  view->stop = false;
  bin->removeFrom = &set;
  // The copy sits at another address and still finds the entry, so a match goes by the fields.
  bin->removeEntry = binCurrent;
  set.NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourceSet, 8, 0, nullptr);
  EXPECT_EQ(view->seen.back().second, 8u);
  EXPECT_EQ(late->seen.back().second, 8u);
  EXPECT_EQ(set.RemoveObserver(&binCurrent), E_FAIL);
  // Same listener, other code: this entry outlived the removal of binCurrent.
  EXPECT_EQ(set.RemoveObserver(&binParsed), S_OK);
}

TEST(MediaChange, NotifyRecordTravelsInTheParameter) {
  tagMEDIASET_NOTIFY_INFO info;
  info.path = L"/p/\u00e9.jpg";
  info.added = 3;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(info));
  EXPECT_EQ(NotifyInfoOf(param.Get()).path, info.path);
  EXPECT_EQ(NotifyInfoOf(param.Get()).added, 3);
  CAppAutoPtr<CAppEventParam> empty(new CAppEventParam());
  EXPECT_THROW(NotifyInfoOf(empty.Get()), std::wstring);
  EXPECT_THROW(NotifyInfoOf(nullptr), std::wstring);
}

}  // namespace
