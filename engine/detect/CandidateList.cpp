#include "engine/detect/CandidateList.h"

CandStorage* CandStorageCreate(MemMgr* mgr) {
  auto* s = static_cast<CandStorage*>(MemAlloc(mgr, sizeof(CandStorage)));
  if (!s) return nullptr;
  s->mgr = mgr;
  s->storage = StorageCreate(0, mgr, KitSetting::Detector);
  if (!s->storage) {
    MemFree(mgr, s);
    return nullptr;
  }
  return s;
}

void CandStorageRelease(CandStorage* s) {
  if (!s) return;
  StorageRelease(&s->storage, s->mgr);
  MemFree(s->mgr, s);
}

CandList* CandListCreate(CandStorage* s) {
  if (!s) return nullptr;
  Seq* seq = SeqCreate(0, 96, sizeof(QuorvelCandidate), s->storage, s->mgr);
  if (seq) seq->link[0] = s->mgr;
  return seq;
}

bool CandListPush(CandList* list, const QuorvelCandidate& c) {
  return list && SeqPush(list, &c, CandListManager(list)) != nullptr;
}

void CandListClear(CandList* list) {
  if (list) SeqClear(list);
}

QuorvelCandidate* CandListAt(const CandList* list, int32_t i) {
  if (!list || i < 0 || i >= list->total) return nullptr;
  return static_cast<QuorvelCandidate*>(SeqGetElem(list, i, nullptr));
}
