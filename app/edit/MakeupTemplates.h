#pragma once
// The makeup templates of one kind, found in the program folder's "featuremodel/<kind>/": a
// template is a stem S with its thumbnail S.jpg, an optional S.ini whose "ColorList" line suggests
// up to four colours, for eye shadow and blush one layer picture S_<i>.png per colour, and the
// engine's model S.cng (read by the engine wrapper).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CImageIOTools;

class CfgTemplate final : public CUnknownObject<IUnknown> {
 public:
  CfgTemplate(std::string name, int32_t kind) : m_name(std::move(name)), m_kind(kind) {}

  const std::string& GetName() const { return m_name; }
  int32_t GetKind() const { return m_kind; }
  // The colours in out[0..count-1] and the count in out[4]; the rest 0.
  void GetColors(int32_t out[5]) const;
  void SetColors(const int32_t* colors, int32_t count);
  HRESULT GetThumbnail(CImageData** out) const;
  void SetThumbnail(CImageData* image) { m_thumbnail = image; }
  HRESULT GetLayerImage(CImageData** out, int32_t index) const;
  HRESULT AddLayerImage(CImageData* image);
  int32_t GetLayerCount() const { return static_cast<int32_t>(m_layers.size()); }

 private:
  ~CfgTemplate() override = default;
  std::string m_name;
  CAppAutoPtr<CImageData> m_thumbnail;
  int32_t m_colors[4] = {0, 0, 0, 0};
  int32_t m_colorCount = 0;
  int32_t m_kind;
  std::vector<CAppAutoPtr<CImageData>> m_layers;
};

class CCfgTemplateArray final : public CUnknownObject<IUnknown> {
 public:
  CCfgTemplateArray(int32_t kind, std::string programFolder)
      : m_kind(kind), m_programFolder(std::move(programFolder)) {}

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  int32_t GetCount();
  HRESULT GetAt(uint32_t index, CfgTemplate** out);
  // The first template whose stem equals the name without regard to case (out stays null when none).
  HRESULT FindByName(const char* name, CfgTemplate** out);
  // Lists the kind's folder; a thumbnail that does not decode ends the listing there.
  HRESULT Fill(CImageIOTools* tools);

 private:
  ~CCfgTemplateArray() override = default;
  std::vector<CAppAutoPtr<CfgTemplate>> m_templates;
  CAppLock m_lock;
  int32_t m_kind;
  std::string m_programFolder;
};

// The colours of the last "ColorList" line of a template's ini file (at most four); the count.
int32_t ReadTemplateColorList(const std::string& iniPath, int32_t colors[4]);

}  // namespace MyApp
