#pragma once
// Page 0 of the export dialog: the photos to export, the export settings (destination, sub-folder,
// size, format, quality, rename rule, only edited photos, the after-export action), then the progress
// of the running export and the summary of the finished one, with the list of files that could not be
// written and why. The settings live in the user configuration, section "ExportSetting".
//
// Three states, each with its own pair of panels: 0 settings, 1 exporting, 2 finished.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/export/ExportDlg.h"
#include "app/export/ExportOriginals.h"
#include "app/export/ExportPageRules.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class CAppEventParam;
class IAPPProfile;
class CExportPageRelay;
class CStyleExportGrid;
class CExportGridMgr;

constexpr int32_t kPageSettings = 0;
constexpr int32_t kPageExporting = 1;
constexpr int32_t kPageFinished = 2;

// Usage actions the page reports.
constexpr int32_t kUsageExportStart = 3201;
constexpr int32_t kUsageExportOpenFolder = 3202;
constexpr int32_t kUsageExportDeleteOriginals = 3209;
constexpr int32_t kUsageExportShowResults = 3401;

// A count's text for exactly one thing is the string of the same id with this suffix ("IDS_REXPORT_SEL_ONE":
// "%d photo"); without such a string the plural one is used.
inline constexpr const char* kSingularSuffix = "_ONE";

class CExportMainPage : public CWindowPageBase {
 public:
  CExportMainPage(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CExportDlg* dialog);
  ~CExportMainPage() override;

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t arg) override;
  void BindElements() override;
  int32_t OnPreviewKey(const plat::MSG& message) override;

  void StartExport();
  void StopExport();
  void SetPageState(int32_t state);
  int32_t GetPageState() const { return m_state; }
  int32_t CanShowResults() const;
  void DeleteOriginals();
  void OnExportEvent(int32_t event, CAppEventParam* param);
  void OnDeleteProgress(int32_t index, int32_t count);
  void UpdateInfo();
  // The extra styles: whether a name (any case) is chosen; checking or unchecking one re-plans.
  int32_t IsStyleChosen(const std::wstring& name) const;
  void ToggleStyle(int32_t checked, const std::wstring& name);
  const std::vector<std::wstring>& GetChosenStyles() const { return m_chosenStyles; }
  CStyleExportGrid* GetStyleGrid() const { return m_styleGrid.Get(); }
  CExportGridMgr* GetPhotoGrid() const { return m_photoGrid.Get(); }

  // What the settings hold now (tests and the review page read them).
  const std::wstring& GetExportPath() const { return m_exportPath; }
  const std::wstring& GetDestination() const { return m_destination; }
  const std::wstring& GetSubFolderName() const { return m_subFolderName; }
  int32_t GetQuality() const { return m_quality; }
  int32_t GetFormatIndex() const { return m_formatIndex; }
  int32_t GetToSourceFolder() const { return m_toSourceFolder; }
  int32_t GetOnlyEdited() const { return m_onlyEdited; }
  int32_t GetAfterAction() const { return m_afterAction; }
  const std::vector<std::wstring>& GetOriginalsToDelete() const { return m_originals; }
  // "file: reason" for every result that could not be written in the last run.
  const std::vector<std::wstring>& GetFailures() const { return m_failures; }

 private:
  // The text of string `id` formatted with `count`, in the singular for one.
  std::wstring CountText(const char* id, int64_t count) const;
  void LoadSettings();
  void SaveSettings();
  void FillControls();
  void FillPhotoGrid();
  void BuildStyleGrid();
  void ApplyExportTo(int32_t toSourceFolder);
  void ResetSubFolderName();
  void UpdateRenamePreview();
  void UpdateProgress(const std::wstring* outputPath, int32_t resultIndex);
  void ShowSummary();
  void ShowFailures();
  void RunAfterAction();
  void ReportUsage();
  void SetQualityText(int32_t value);
  void SetQuality(int32_t value);
  void ChooseFolder();
  void OpenFolder();
  void ShowResults();
  void OnOnlyEdited();
  void RegisterObservers(int32_t on);

  void SetText(const char* name, const std::wstring& text);
  void SetShown(const char* name, int32_t on);
  void SetEnabled(const char* name, int32_t on);
  void SetChecked(const char* name, int32_t on);
  int32_t IsChecked(const char* name) const;
  std::wstring EditText(const char* name) const;
  void SetEditText(const char* name, const std::wstring& text);
  IAPPProfile* Profile() const;
  void Report(int32_t action, int64_t value);

  static void OnClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnSelection(Object* listener, EventManager* sender, EventArgs* args);
  static void OnTextChanged(Object* listener, EventManager* sender, EventArgs* args);
  static void OnQualityScroll(Object* listener, EventManager* sender, EventArgs* args);

  CExportDlg* m_dialog;  // uncounted: the dialog owns its pages
  CAppAutoPtr<CExportPageRelay> m_relay;
  // Settings, read at creation and stored as they change and when the page is left.
  std::wstring m_exportPath;
  std::wstring m_subFolderName;
  int32_t m_createSubFolder = 1;
  int32_t m_customSize = 0;
  int32_t m_sizeIndex = -1;
  std::vector<std::wstring> m_sizes;
  int32_t m_afterAction = 0;
  std::wstring m_renameRule;
  int32_t m_formatIndex = -1;
  int32_t m_qualityIndex = 0;
  int32_t m_quality = 100;
  int32_t m_toSourceFolder = 0;
  int32_t m_onlyEdited = 0;
  // The run.
  std::wstring m_destination;  // where the running or last export writes
  int32_t m_state = kPageSettings;
  std::vector<std::wstring> m_failures;
  std::vector<std::wstring> m_originals;
  // The originals the last deletion could not move to the trash: filled by its task before its
  // last progress event, read on that event.
  std::shared_ptr<std::vector<KeptOriginal>> m_keptOriginals;
  std::vector<std::wstring> m_chosenStyles;  // in the order they were checked
  Ref<CStyleExportGrid> m_styleGrid;
  Ref<CExportGridMgr> m_photoGrid;
  bool m_filling = false;  // controls are being filled: their change handlers store nothing
};

}  // namespace MyApp
