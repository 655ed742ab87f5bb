#pragma once
// The save-as-style dialog: saves the current photo's hand-made style under a name as a new custom
// style. The file is written in the per-user custom style folder under the first free number from
// 9001 (the style file is replaced whole, never left half written), added to the loaded styles and
// to the style panel's custom group, and made the photo's style.

#include <cstdint>
#include <string>

#include "app/window/MyQulDlg.h"

namespace MyApp {

class CCustomPanel;
class CStyleResource;
class ISidePanelHost;

// The name box keeps at most this many characters of a name.
inline constexpr size_t kStyleNameMax = 62;
// The first number of a custom style file.
inline constexpr int32_t kFirstCustomStyleNumber = 9001;
// A custom style file's full path stays below this many characters.
inline constexpr size_t kMaxStylePath = 260;

// `name` without the characters a file name or the style list cannot hold: < > & { } / \ : * ? |
std::wstring FilterStyleName(const std::wstring& name);
// The first "n.ini" (n from 9001) that does not exist in `folder` (created when missing); empty
// when the folder cannot be made or the path would be 260 characters or longer. `number` gets n.
std::string NextCustomStylePath(const std::string& folder, int32_t* number);

// What a save ended with.
enum class SaveStyleResult { kSaved, kNoName, kSameName, kNoPath, kNoBlock, kFailed };

class CSaveStyleDlg : public CMyQulDlg {
 public:
  CSaveStyleDlg(ISidePanelHost* host, CCustomPanel* panel);
  ~CSaveStyleDlg() override;

  // 1 when a style was saved, 2 when cancelled, closed or the window cannot be made.
  int32_t ShowModal(Window* owner, CStyleResource** out, int32_t reserved, int32_t update,
                    const std::wstring& name);
  // The save of "Btn_OK" and Enter with the name box's text; on success the dialog ends with 1.
  SaveStyleResult Save();
  // The save steps without the dialog: checks the name, writes the file, adds the style to the list
  // and to the style panel. `saved` gets the new style (no reference added).
  SaveStyleResult SaveNamed(const std::wstring& name, CStyleResource** saved);

  void BindElements() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;
  void DidCreate() override;
  void DidClose() override;

  Element* GetNameBox() const { return m_nameBox.Get(); }

 private:
  void OnNameChanged();
  static void OnEvent(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);

  ISidePanelHost* m_host;  // uncounted
  CCustomPanel* m_panel;   // uncounted: the panel owns the dialog
  Ref<Element> m_nameBox;
  int32_t m_update = 0;
  int32_t m_reserved = 0;
  CStyleResource** m_out = nullptr;
  std::wstring m_name;
};

}  // namespace MyApp
