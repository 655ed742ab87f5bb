#pragma once
// One style: its effect parameter block. Reference-counted; photos and edit requests hold it.

#include "app/edit/StyleParam.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CStyleResource final : public CUnknownObject<IUnknown> {
 public:
  CStyleResource() : m_param(tagStyleParam::MakeDefault()) {}
  explicit CStyleResource(const tagStyleParam& param) : m_param(param) {}

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  const tagStyleParam* GetStyleParam() const { return &m_param; }
  void SetStyleParam(const tagStyleParam& param) { m_param = param; }

 private:
  ~CStyleResource() override = default;
  tagStyleParam m_param;
};

}  // namespace MyApp
