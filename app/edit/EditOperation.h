#pragma once
// One edit request (a style's parameter block and a spot list, each optional, owned copies) and the
// bounded linear undo history the panels keep of them.

#include <cstdint>
#include <map>
#include <memory>

#include "app/edit/StyleParam.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CEditOperation final : public CUnknownObject<IUnknown> {
 public:
  CEditOperation() = default;
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Replace the held copy with a copy of the argument; null leaves none.
  void SetStyleParam(const tagStyleParam* block);
  void SetSpotParam(const tagSpotParam* spots);

  // Readers use these while they hold a reference to the operation.
  tagStyleParam* StyleParam() const { return m_style.get(); }
  tagSpotParam* SpotParam() const { return m_spots.get(); }

 private:
  ~CEditOperation() override = default;
  std::unique_ptr<tagStyleParam> m_style;
  std::unique_ptr<tagSpotParam> m_spots;
};

// At most this many steps are kept; the oldest are dropped.
constexpr int32_t kMaxHistoryEntries = 1000;

class CEditOPHistoryMgr final : public CUnknownObject<IUnknown> {
 public:
  CEditOPHistoryMgr() = default;
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Records a step (dropping any redo tail) and returns its key; -1 for a null operation.
  int32_t AddOperation(CEditOperation* op);
  int32_t StepBack();
  int32_t StepForward();
  bool CanUndo();
  bool CanRedo();
  // No reference added; null before the first step or for a dropped key.
  CEditOperation* GetCurrentOperation();
  bool HasEntries();
  int32_t ResetIndex();
  void Clear();

  // For tests and diagnostics.
  int32_t CurrentIndex();
  int32_t EndIndex();
  size_t EntryCount();

 private:
  ~CEditOPHistoryMgr() override { Clear(); }
  CAppLock m_lock;
  std::map<int32_t, CAppAutoPtr<CEditOperation>> m_entries;
  int32_t m_current = -1;
  int32_t m_end = 0;  // one past the highest key appended and not dropped as a redo tail
};

}  // namespace MyApp
