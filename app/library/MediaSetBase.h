#pragma once
// What every media set is: its kind (the user's photos, the sample photos, an export set's own
// value) and whether it holds one list of photos or groups of them. The thumbnail loader reads the
// group flag to choose how it plans its work.

#include <cstdint>

namespace MyApp {

class CMediaSetBase {
 public:
  CMediaSetBase(int32_t setKind, int32_t groupFlag) : m_kindOfSet(setKind), m_groupFlag(groupFlag) {}
  virtual ~CMediaSetBase() = default;
  int32_t GetSetKind() const { return m_kindOfSet; }
  // 0 for one list of photos, 1 for a set of groups.
  int32_t GetGroupFlag() const { return m_groupFlag; }

 private:
  int32_t m_kindOfSet;
  int32_t m_groupFlag;
};

}  // namespace MyApp
