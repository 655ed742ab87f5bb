/*
 * Scans a kind's folder for thumbnails and hands out the finds as reference-counted objects. Fill
 * turns each .jpg stem into a CfgTemplate with its thumbnail, ini colours and, for two kinds,
 * layer pictures, then appends it to m_templates under m_lock; GetCount, GetAt and FindByName read
 * that list under the same lock. The getters that return an object through a pointer demand a
 * variable that is null on entry and add a reference for the caller to release.
 */
#include "app/edit/MakeupTemplates.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "app/edit/StyleParam.h"
#include "app/edit/StyleToEngine.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/StringUtils.h"
#include "platform/FileTree.h"

namespace MyApp {

void CfgTemplate::GetColors(int32_t out[5]) const {
  std::fill(out, out + 5, 0);
  out[4] = m_colorCount;
  std::copy(m_colors, m_colors + m_colorCount, out);
}

void CfgTemplate::SetColors(const int32_t* colors, int32_t count) {
  // The limit is the size of m_colors, so this copy and the one in GetColors stay inside the four
  // slots. Slots past the count may keep older values, which GetColors leaves out.
  m_colorCount = std::clamp(count, 0, 4);
  std::copy(colors, colors + m_colorCount, m_colors);
}

HRESULT CfgTemplate::GetThumbnail(CImageData** out) const {
  if (!out || *out) return E_FAIL;
  if (m_thumbnail) {
    *out = m_thumbnail.Get();
    (*out)->AddRef();
  }
  // S_OK is also the answer when no thumbnail is set, so the caller has to test *out too.
  return S_OK;
}

HRESULT CfgTemplate::GetLayerImage(CImageData** out, int32_t index) const {
  if (!out || *out) return E_FAIL;
  if (index >= 0 && index < GetLayerCount() && m_layers[static_cast<size_t>(index)]) {
    *out = m_layers[static_cast<size_t>(index)].Get();
    (*out)->AddRef();
  }
  return S_OK;
}

HRESULT CfgTemplate::AddLayerImage(CImageData* image) {
  if (!image) return E_FAIL;
  m_layers.emplace_back(image);
  return S_OK;
}

int32_t ReadTemplateColorList(const std::string& iniPath, int32_t colors[4]) {
  std::ifstream in(iniPath);
  int32_t count = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Skipping to the first letter lets blanks or a byte order mark stand before the key.
    size_t i = 0;
    while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
    if (line.size() - i < 9 || CompareNoCase(std::string_view(line).substr(i, 9), "ColorList") != 0) continue;
    count = 0;  // a later line replaces an earlier one
    for (size_t p = line.find('#', i + 9); p != std::string::npos && count < 4; p = line.find('#', p + 1)) {
      // A colour is '#' and six hex digits. "ColorList=#FF8040,#12" gives one colour: the second
      // '#' is at 18 of 21 characters, too near the end for seven.
      if (p + 7 > line.size()) break;
      const std::string entry = line.substr(p, 7);
      if (!std::all_of(entry.begin() + 1, entry.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        continue;
      colors[count++] = TextToColor(entry.c_str());
    }
  }
  return count;
}

int32_t CCfgTemplateArray::GetCount() {
  CAppAutoLock guard(m_lock);
  return static_cast<int32_t>(m_templates.size());
}

HRESULT CCfgTemplateArray::GetAt(uint32_t index, CfgTemplate** out) {
  if (!out || *out) return E_FAIL;
  CAppAutoLock guard(m_lock);
  if (index >= m_templates.size() || !m_templates[index]) return E_FAIL;
  *out = m_templates[index].Get();
  (*out)->AddRef();
  return S_OK;
}

HRESULT CCfgTemplateArray::FindByName(const char* name, CfgTemplate** out) {
  if (!out || *out) return E_FAIL;
  CAppAutoLock guard(m_lock);
  for (const auto& t : m_templates) {
    if (t && name && CompareNoCase(t->GetName(), name) == 0) {
      *out = t.Get();
      (*out)->AddRef();
      break;
    }
  }
  return S_OK;
}

HRESULT CCfgTemplateArray::Fill(CImageIOTools* tools) {
  const char* kindFolder = TemplateKindFolder(m_kind);
  if (!kindFolder || !tools) return E_FAIL;
  const std::string folder = m_programFolder + "/" + kindFolder;
  // The folder text must end in a separator: it is cut off here, and the joins with file names
  // below rely on it.
  plat::FolderHandle dir = plat::OpenFolderNoFollow(folder.substr(0, folder.size() - 1));
  if (dir == plat::kInvalidFolder) return S_OK;
  std::vector<std::string> names;
  plat::ListFolder(dir, &names);
  plat::CloseFolder(dir);
  for (const std::string& name : names) {
    if (name.size() <= 4 || CompareNoCase(std::string_view(name).substr(name.size() - 4), ".jpg") != 0)
      continue;
    const std::string stem = name.substr(0, name.size() - 4);
    // Locked per file, so a reader on another thread may see a partly filled list.
    CAppAutoLock guard(m_lock);
    CAppAutoPtr<CfgTemplate> t(new CfgTemplate(stem, m_kind));
    CImageData* raw = nullptr;
    if (!tools->LoadImage(Utf8ToWide(folder + name).c_str(), &raw, 1, CodecPixelBgr24)) break;
    CAppAutoPtr<CImageData> thumb;
    thumb.Attach(raw);
    t->SetThumbnail(thumb.Get());
    int32_t colors[4] = {0, 0, 0, 0};
    const int32_t count = ReadTemplateColorList(folder + stem + ".ini", colors);
    t->SetColors(colors, count);
    if (m_kind == kTemplateEyeShadow || m_kind == kTemplateBlush) {
      // Without colours picture 1 is still tried. Numbers that do not load are skipped, so a
      // layer's index counts loaded pictures: with only _1 and _3, _3 gets index 1.
      for (int32_t i = 1; i <= std::max(count, 1); ++i) {
        CImageData* layer = nullptr;
        const std::string path = folder + stem + "_" + std::to_string(i) + ".png";
        if (!tools->LoadImage(Utf8ToWide(path).c_str(), &layer, 1, CodecPixelRgba32)) continue;
        t->AddLayerImage(layer);
        layer->Release();
      }
    }
    m_templates.push_back(t);
  }
  return S_OK;
}

}  // namespace MyApp
