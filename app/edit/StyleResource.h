#pragma once
// One style: its effect parameter block, the file it came from and its header. Reference-counted;
// photos, edit requests and the style lists hold it.

#include <cstdint>
#include <string>

#include "app/edit/StyleParam.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CStyleResource final : public CUnknownObject<IUnknown> {
 public:
  CStyleResource() : m_param(tagStyleParam::MakeDefault()) {}
  explicit CStyleResource(const tagStyleParam& param) : m_param(param) {}

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  const tagStyleParam* GetStyleParam() const { return &m_param; }
  tagStyleParam* StyleParam() { return &m_param; }
  void SetStyleParam(const tagStyleParam& param) { m_param = param; }

  // A custom style's name; a preset's resolves its RESID through the main window's string table,
  // which the program without a window does not have (the name then stays empty).
  std::wstring GetName() const { return m_name; }
  HRESULT SetName(const wchar_t* name) {
    if (!name) return E_FAIL;
    m_name = name;
    return S_OK;
  }
  const std::string& GetResId() const { return m_resId; }
  void SetResId(std::string id) { m_resId = std::move(id); }
  const std::wstring& GetPath() const { return m_path; }
  void SetPath(std::wstring path) { m_path = std::move(path); }
  int32_t GetActionId() const { return m_actionId; }
  void SetActionId(int32_t id) { m_actionId = id; }
  int32_t GetStyleType() const { return m_styleType; }
  void SetStyleType(int32_t type) { m_styleType = type; }
  CImageData* GetPreview() const { return m_preview.Get(); }
  void SetPreview(CImageData* image) { m_preview = image; }

 private:
  ~CStyleResource() override = default;
  tagStyleParam m_param;
  std::wstring m_name;
  std::wstring m_path;
  std::string m_resId;
  CAppAutoPtr<CImageData> m_preview;
  int32_t m_styleType = 1;  // 1 preset, 0 custom, 2 neither
  int32_t m_actionId = 0;
};

}  // namespace MyApp
