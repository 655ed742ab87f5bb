#include "app/export/ExportComparePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/export/CompareFileSetMgr.h"
#include "app/export/ExportMainPage.h"
#include "app/export/ExportPhotoGrid.h"
#include "app/framework/Interfaces.h"
#include "app/library/FaceInfo.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/FileSystem.h"
#include "foundation/StringUtils.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Each zoom step multiplies or divides the scale by this.
constexpr double kZoomStepFactor = 1.25;
// The review shows images decoded to fit this box; the views lay them out at the file's own size.
constexpr int32_t kReviewDecodeBox = 2560;

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring SizeText(int32_t width, int32_t height) {
  wchar_t buffer[48];
  std::swprintf(buffer, 48, L"(%dX%d)", width, height);
  return buffer;
}

std::wstring PositionText(int32_t position, int32_t count) {
  wchar_t buffer[48];
  std::swprintf(buffer, 48, L"%d/%d", position, count);
  return buffer;
}

bool FileSize(CImageIOTools* tools, const std::wstring& path, int32_t* width, int32_t* height) {
  ImageFileInfo info{};
  if (!tools->ReadExifInfo(path.c_str(), &info) || info.width <= 0 || info.height <= 0) return false;
  *width = info.width;
  *height = info.height;
  return true;
}

// Decodes the file for the review and puts it into the side at its own size; false when it cannot.
bool ShowFile(CExportCompareViewer* viewer, CImageIOTools* tools, int32_t side, const std::wstring& path,
              int32_t width, int32_t height) {
  CImageData* raw = nullptr;
  if (!tools->LoadImageFit(path.c_str(), &raw, kReviewDecodeBox, CodecPixelBgr24) || !raw) return false;
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  viewer->SetPlaceholderImage(side, image.Get(), SIZE{width, height});
  return true;
}

}  // namespace

double FaceZoomScale(double faceWidth, double faceHeight, double viewWidth, double viewHeight,
                     double fitScale, double maxScale) {
  if (faceWidth <= 0 || faceHeight <= 0) return fitScale;
  const double t = viewWidth * faceHeight > viewHeight * faceWidth ? kFaceFillShare * viewHeight / faceHeight
                                                                   : kFaceFillShare * viewWidth / faceWidth;
  return std::min(std::max(fitScale, t), maxScale);
}

// ---- the viewer ----

int32_t CExportCompareViewer::BindElements(Element* root) {
  if (!root || !CComparePhotoViewer::BindElements(root)) return 0;
  m_zoomIn = FindElementByName(root, "Btn_ZoomIn");
  m_zoomOut = FindElementByName(root, "Btn_ZoomOut");
  m_fit = FindElementByName(root, "Btn_ZoomFit");
  return 1;
}

void CExportCompareViewer::UnbindElements() {
  m_zoomIn = nullptr;
  m_zoomOut = nullptr;
  m_fit = nullptr;
  CComparePhotoViewer::UnbindElements();
}

void CExportCompareViewer::SetZoomDisabled(int32_t flag) {
  m_zoomDisabled = flag ? 1 : 0;
  if (m_fit) m_fit->SetEnable(!m_zoomDisabled);
  UpdateZoomUI();
}

void CExportCompareViewer::UpdateZoomUI() {
  if (m_zoomIn) m_zoomIn->SetEnable(CanZoomIn() ? 1 : 0);
  if (m_zoomOut) m_zoomOut->SetEnable(CanZoomOut() ? 1 : 0);
}

void CExportCompareViewer::ZoomStep(bool in) {
  if (m_zoomDisabled || GetFitScale() <= 0) return;
  if (in ? !CanZoomIn() : !CanZoomOut()) return;
  const double now = GetScale();
  const double next = ClampScale(in ? now * kZoomStepFactor : now / kZoomStepFactor);
  if (next <= GetFitScale() + 1e-9)
    ZoomToFit();
  else
    SetScale(next);
  UpdateZoomUI();
}

void CExportCompareViewer::ZoomToFitNow() {
  if (m_zoomDisabled) return;
  StopZoomAnimation();
  ZoomToFit();
  UpdateZoomUI();
}

void CExportCompareViewer::ZoomToActualSize() {
  if (m_zoomDisabled) return;
  StopZoomAnimation();
  SetScale(1.0);
  UpdateZoomUI();
}

bool CExportCompareViewer::DoFitToFace(const FaceRect& r, int32_t width, int32_t height) {
  if (m_zoomDisabled || r.right <= r.left || r.bottom <= r.top) return false;
  if (width <= 0 || height <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) return false;
  int32_t mode = kCompareNone;
  PhotoViewer* target = GetActiveViewer(&mode);
  const double fit = GetFitScale();
  if (!target || fit < 1e-9) return false;
  StopZoomAnimation();
  const double scale = FaceZoomScale(r.right - r.left, r.bottom - r.top, target->GetActualWidth(),
                                     target->GetActualHeight(), fit, kZoomMaxScale);
  SetScale(scale);
  // The face's centre at the view's centre.
  SetOffset({(width - r.right - r.left) * 0.5, (height - r.bottom - r.top) * 0.5});
  UpdateZoomUI();
  return true;
}

// ---- the page ----

CExportComparePage::CExportComparePage(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                       CExportDlg* dialog)
    : CWindowPageBase(framework, manager, root), m_dialog(dialog) {}

CExportComparePage::~CExportComparePage() = default;

void CExportComparePage::SetText(const char* name, const std::wstring& text) {
  Element* e = FindUnderRoot(name);
  if (auto* t = dynamic_cast<TextBlock*>(e))
    t->SetText(text.c_str());
  else if (auto* b = dynamic_cast<Button*>(e))
    b->SetContent(text.c_str());
}

void CExportComparePage::SetShown(const char* name, int32_t on) {
  if (Element* e = FindUnderRoot(name)) e->SetVisible(on ? 1 : 0);
}

void CExportComparePage::SetEnabled(const char* name, int32_t on) {
  if (Element* e = FindUnderRoot(name)) e->SetEnable(on ? 1 : 0);
}

int32_t CExportComparePage::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  m_viewer = std::make_unique<CExportCompareViewer>();
  if (!m_viewer->BindElements(root)) {
    m_viewer.reset();
    return 0;
  }
  BindElements();
  return 1;
}

void CExportComparePage::Destroy() {
  UnbindAllHandlers();
  if (m_viewer) {
    m_viewer->ClearDisplayImage(true, false);
    m_viewer->UnbindElements();
  }
  m_viewer.reset();
  m_shownPhoto.clear();
  m_shownResult.clear();
  SetRootElement(nullptr);
}

void CExportComparePage::Activate(int32_t active, int32_t arg) {
  if (!StoreActivation(active, arg)) return;
  if (!m_viewer) return;
  if (active) {
    SetCompareMode(kCompareBoth);
    if (auto* box = dynamic_cast<CheckBox*>(FindUnderRoot("Chk_Compare"))) box->SetIsChecked(1);
  } else {
    m_viewer->ClearDisplayImage(true, false);
    m_shownPhoto.clear();
    m_shownResult.clear();
  }
}

void CExportComparePage::SetCompareMode(int32_t mode) {
  m_viewer->SetCompareMode(mode);
  // The photo alone keeps only its own row: the result's would stand under nothing.
  SetShown("Dpl_ResultRow", mode == kCompareBoth);
}

void CExportComparePage::BindElements() {
  for (const char* name : {"Btn_Left", "Btn_Right", "Btn_LeftE", "Btn_RightE", "Btn_Delete", "Btn_OK",
                           "Btn_ZoomIn", "Btn_ZoomOut", "Btn_ZoomFit", "Chk_Compare"})
    BindNamed(name, kEventClicked, &CExportComparePage::OnClicked);
  for (int32_t i = 0; i < kCompareFaceButtons; ++i)
    BindNamed(("Btn_Face" + std::to_string(i)).c_str(), kEventClicked, &CExportComparePage::OnClicked);
}

void CExportComparePage::OnClicked(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CExportComparePage*>(listener);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !self->GetRootElement() || !self->IsActive()) return;
  Ref<Object> hold(self);
  const std::string name = e->GetName();
  if (name == "Btn_Left") {
    self->PrevPhoto();
  } else if (name == "Btn_Right") {
    self->NextPhoto();
  } else if (name == "Btn_LeftE") {
    self->PrevResult();
  } else if (name == "Btn_RightE") {
    self->NextResult();
  } else if (name == "Btn_Delete") {
    if (self->m_framework) self->m_framework->ReportUsageAction(kUsageExportDeleteResult, 0, 0);
    self->DoResultDelete();
  } else if (name == "Btn_OK") {
    self->m_dialog->ActiveStepPage(kExportStepMain, 0, 0, 0);
  } else if (name == "Btn_ZoomIn" || name == "Btn_ZoomOut") {
    if (self->m_viewer) self->m_viewer->ZoomStep(name == "Btn_ZoomIn");
  } else if (name == "Btn_ZoomFit") {
    if (self->m_viewer) self->m_viewer->ZoomToFitNow();
  } else if (name == "Chk_Compare") {
    auto* box = dynamic_cast<CheckBox*>(e);
    if (self->m_viewer && box) self->SetCompareMode(box->GetIsChecked() ? kCompareBoth : kCompareLeftOnly);
  } else if (name.rfind("Btn_Face", 0) == 0) {
    const size_t button = static_cast<size_t>(std::stoi(name.substr(8)));
    if (button < self->m_faceIndices.size()) self->ZoomToFace(self->m_faceIndices[button]);
  }
}

std::vector<CAppAutoPtr<CMediaInfo>> CExportComparePage::Photos() const {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  return sets && sets->ExportSet() ? sets->ExportSet()->Photos() : std::vector<CAppAutoPtr<CMediaInfo>>{};
}

ResultList CExportComparePage::WrittenResults(CMediaInfo* photo) const {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  ResultList all, written;
  if (!photo || !sets || !sets->ResultSet() || !sets->ResultSet()->FindGroupByPath(photo->GetPath(), &all))
    return written;
  for (const auto& r : all)
    if (r && r->IsExported() && !r->GetPath().empty()) written.push_back(r);
  return written;
}

void CExportComparePage::ShowPhoto(int32_t photoIndex) {
  const int32_t n = static_cast<int32_t>(Photos().size());
  m_photo = n > 0 ? std::clamp(photoIndex, 0, n - 1) : -1;
  m_result = 0;
  ShowCurrent();
}

bool CExportComparePage::ShowResultPath(const std::wstring& resultPath) {
  const auto photos = Photos();
  for (size_t i = 0; i < photos.size(); ++i) {
    const ResultList results = WrittenResults(photos[i].Get());
    for (size_t k = 0; k < results.size(); ++k)
      if (CompareNoCase(results[k]->GetPath(), resultPath) == 0) {
        m_photo = static_cast<int32_t>(i);
        m_result = static_cast<int32_t>(k);
        ShowCurrent();
        return true;
      }
  }
  return false;
}

void CExportComparePage::PrevPhoto() {
  if (m_photo <= 0) return;
  --m_photo;
  m_result = 0;
  ShowCurrent();
}

void CExportComparePage::NextPhoto() {
  if (m_photo + 1 >= static_cast<int32_t>(Photos().size())) return;
  ++m_photo;
  m_result = 0;
  ShowCurrent();
}

void CExportComparePage::PrevResult() {
  if (m_result > 0) {
    --m_result;
    ShowCurrent();
    return;
  }
  if (m_photo <= 0) return;
  // The previous photo opens on its last written result.
  --m_photo;
  const auto photos = Photos();
  m_result = std::max<int32_t>(
      0, static_cast<int32_t>(WrittenResults(photos[static_cast<size_t>(m_photo)].Get()).size()) - 1);
  ShowCurrent();
}

void CExportComparePage::NextResult() {
  const auto photos = Photos();
  if (m_photo < 0 || m_photo >= static_cast<int32_t>(photos.size())) return;
  const int32_t m = static_cast<int32_t>(WrittenResults(photos[static_cast<size_t>(m_photo)].Get()).size());
  if (m_result + 1 < m) {
    ++m_result;
    ShowCurrent();
  } else {
    NextPhoto();
  }
}

void CExportComparePage::ShowCurrent() {
  if (!m_viewer) return;
  const auto photos = Photos();
  const int32_t n = static_cast<int32_t>(photos.size());
  CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
  CMediaInfo* photo = m_photo >= 0 && m_photo < n ? photos[static_cast<size_t>(m_photo)].Get() : nullptr;
  // The source row.
  if (!photo) {
    m_viewer->ClearDisplayImage(true, false);
    m_shownPhoto.clear();
    m_shownResult.clear();
    m_photoWidth = m_photoHeight = 0;
    for (const char* name : {"Txt_Name", "Txt_Size", "Txt_Num", "Txt_NameE", "Txt_SizeE", "Txt_NumE"})
      SetText(name, L"");
    for (const char* name : {"Btn_Left", "Btn_Right", "Btn_LeftE", "Btn_RightE", "Btn_Delete"})
      SetEnabled(name, 0);
    SetShown("Pan_Noresult", 1);
    FillFaceStrip(nullptr);
    return;
  }
  if (CompareNoCase(m_shownPhoto, photo->GetPath()) != 0) {
    m_viewer->StopZoomAnimation();
    m_viewer->ResetFitScale();
    m_viewer->ClearDisplayImage(true, false);
    m_shownResult.clear();
    m_shownPhoto.clear();
    m_photoWidth = m_photoHeight = 0;
    if (FileSize(tools.Get(), photo->GetPath(), &m_photoWidth, &m_photoHeight) &&
        ShowFile(m_viewer.get(), tools.Get(), kSideLeft, photo->GetPath(), m_photoWidth, m_photoHeight)) {
      m_shownPhoto = photo->GetPath();
      if (PhotoViewer* left = m_viewer->LeftView()) left->FitToView();
    }
    FillFaceStrip(photo);
  }
  SetText("Txt_Name", FileNameOf(photo->GetPath()));
  SetText("Txt_Size", m_photoWidth > 0 ? SizeText(m_photoWidth, m_photoHeight) : std::wstring());
  SetText("Txt_Num", PositionText(m_photo + 1, n));
  SetEnabled("Btn_Left", m_photo > 0);
  SetEnabled("Btn_Right", m_photo < n - 1);

  // The result row.
  const ResultList results = WrittenResults(photo);
  const int32_t m = static_cast<int32_t>(results.size());
  if (m_result >= m) m_result = std::max(0, m - 1);
  m_viewer->SetZoomDisabled(1);
  int32_t width = 0, height = 0;
  bool shown = false;
  if (m > 0) {
    CResultMediaInfo* result = results[static_cast<size_t>(m_result)].Get();
    const std::wstring path = result->GetPath();
    if (CompareNoCase(m_shownResult, path) == 0) {
      shown = true;
      FileSize(tools.Get(), path, &width, &height);
    } else if (FileSize(tools.Get(), path, &width, &height) &&
               ShowFile(m_viewer.get(), tools.Get(), kSideRight, path, width, height)) {
      m_shownResult = path;
      shown = true;
    }
    SetText("Txt_NameE", FileNameOf(path));
    SetText("Txt_SizeE", shown ? SizeText(width, height) : std::wstring());
    SetText("Txt_NumE", PositionText(m_result + 1, m));
  } else {
    SetText("Txt_NameE", L"");
    SetText("Txt_SizeE", L"");
    SetText("Txt_NumE", L"");
  }
  if (!shown) {
    m_viewer->ClearDisplayImage(false, false);
    m_shownResult.clear();
  }
  SetShown("Pan_Noresult", !shown);
  SetEnabled("Btn_Delete", m > 0);
  SetEnabled("Btn_LeftE", m > 0 && (m_result > 0 || m_photo > 0));
  SetEnabled("Btn_RightE", m > 0 && (m_result < m - 1 || m_photo < n - 1));
  // Views in step only when both images have one pixel size (a resized export is not compared so);
  // a result of another size fits its own view.
  const bool sameSize = shown && m_photoWidth > 0 && std::abs(width - m_photoWidth) <= 1 &&
                        std::abs(height - m_photoHeight) <= 1;
  if (sameSize) m_viewer->SetZoomDisabled(0);
  if (shown) {
    PhotoViewer* left = m_viewer->LeftView();
    if (sameSize && left && !left->IsFitMode() && m_viewer->GetFitScale() > 0)
      m_viewer->CopyViewState(true);
    else if (PhotoViewer* right = m_viewer->RightView())
      right->FitToView();
  }
}

void CExportComparePage::FillFaceStrip(CMediaInfo* photo) {
  m_faceIndices.clear();
  CAppAutoPtr<CFaceInfoSet> faces;
  if (photo && photo->GetFaceDetectStatus() == kImageStatusReady) {
    CFaceInfoSet* raw = nullptr;
    if (photo->GetFaceInfoSet(&raw) && raw) faces.Attach(raw);
  }
  for (int32_t i = 0; faces && i < faces->GetFaceCount(); ++i) {
    CFaceInfo* face = faces->FaceAt(i);
    if (face && face->m_checked && static_cast<int32_t>(m_faceIndices.size()) < kCompareFaceButtons)
      m_faceIndices.push_back(i);
  }
  for (int32_t b = 0; b < kCompareFaceButtons; ++b) {
    const std::string name = "Btn_Face" + std::to_string(b);
    SetShown(name.c_str(), b < static_cast<int32_t>(m_faceIndices.size()));
    SetText(name.c_str(), std::to_wstring(b + 1));
  }
  SetShown("Dpl_faceBinRoot", !m_faceIndices.empty());
}

void CExportComparePage::ZoomToFace(int32_t faceIndex) {
  const auto photos = Photos();
  if (!m_viewer || m_photo < 0 || m_photo >= static_cast<int32_t>(photos.size())) return;
  if (faceIndex < 0) {
    m_viewer->ZoomToFitNow();
    return;
  }
  CMediaInfo* photo = photos[static_cast<size_t>(m_photo)].Get();
  CFaceInfoSet* raw = nullptr;
  if (!photo->GetFaceInfoSet(&raw) || !raw) return;
  CAppAutoPtr<CFaceInfoSet> faces;
  faces.Attach(raw);
  faces->SetCurrentIndex(faceIndex, nullptr);
  CFaceInfo* face = faces->FaceAt(faceIndex);
  if (!face || !face->GetFeaturePoints()) return;
  m_viewer->DoFitToFace(face->GetFeaturePoints()->rect, m_photoWidth, m_photoHeight);
}

void CExportComparePage::DoResultDelete() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  const auto photos = Photos();
  if (!sets || !sets->ResultSet() || m_photo < 0 || m_photo >= static_cast<int32_t>(photos.size())) return;
  CMediaInfo* photo = photos[static_cast<size_t>(m_photo)].Get();
  const ResultList written = WrittenResults(photo);
  if (m_result < 0 || m_result >= static_cast<int32_t>(written.size())) return;
  CAppAutoPtr<CResultMediaInfo> gone = written[static_cast<size_t>(m_result)];
  const std::wstring path = gone->GetPath();
  // The result leaves the set even when its file is gone already.
  ResultList all, kept;
  sets->ResultSet()->FindGroupByPath(photo->GetPath(), &all);
  for (const auto& r : all)
    if (r.Get() != gone.Get()) kept.push_back(r);
  sets->ResultSet()->ReplaceGroup(photo->GetPath(), kept);
  std::error_code ec;
  // To the trash, never deleted outright; a result that replaced its photo in place keeps the file.
  if (CompareNoCase(path, photo->GetPath()) != 0 &&
      std::filesystem::is_regular_file(plat::WideToUtf8(path), ec))
    DeleteFileOrFolder(path.c_str(), 1, 1, nullptr);
  m_shownResult.clear();
  ShowCurrent();
  if (CExportMainPage* main = m_dialog->GetMainPage(); main && main->GetPhotoGrid())
    main->GetPhotoGrid()->RefreshItemByPath(photo->GetPath());
}

void CExportComparePage::OnResultWritten(const std::wstring& sourcePath) {
  if (!IsActive()) return;
  const auto photos = Photos();
  if (m_photo < 0 || m_photo >= static_cast<int32_t>(photos.size())) return;
  if (CompareNoCase(photos[static_cast<size_t>(m_photo)]->GetPath(), sourcePath) == 0 ||
      m_shownResult.empty())
    ShowCurrent();
}

int32_t CExportComparePage::OnPreviewKey(const plat::MSG& message) {
  if (!IsActive() || !GetRootElement()) return 0;
  if (message.message == plat::WM_MOUSEWHEEL) {
    if (!m_viewer) return 0;
    m_viewer->ZoomStep(static_cast<int16_t>(message.wParam >> 16) > 0);
    return 1;
  }
  if (message.message != plat::WM_KEYDOWN) return 0;
  const bool ctrl = plat::GetWindowSystem().IsKeyDown(plat::VK_CONTROL) ||
                    plat::GetWindowSystem().IsKeyHeld(plat::VK_CONTROL);
  switch (message.wParam) {
    case plat::VK_PRIOR:
      PrevPhoto();
      return 1;
    case plat::VK_NEXT:
      NextPhoto();
      return 1;
    case plat::VK_DELETE:
      if (m_framework) m_framework->ReportUsageAction(kUsageExportDeleteResult, 1, 1);
      if (Element* e = FindUnderRoot("Btn_Delete"); e && e->GetEnable()) DoResultDelete();
      return 1;
    case plat::VK_ESCAPE:
      m_dialog->ActiveStepPage(kExportStepMain, 0, 0, 0);
      return 1;
    case 'F':
      if (!ctrl || !m_viewer) return 0;
      if (m_viewer->GetFitState())
        m_viewer->ZoomToActualSize();
      else
        m_viewer->ZoomToFitNow();
      return 1;
    case plat::VK_TAB:
      if (!ctrl || m_faceIndices.size() < 2) return 0;
      {
        // The next face of the strip after the photo's current one.
        const auto photos = Photos();
        CFaceInfoSet* raw = nullptr;
        int32_t current = -1;
        if (m_photo >= 0 && m_photo < static_cast<int32_t>(photos.size()) &&
            photos[static_cast<size_t>(m_photo)]->GetFaceInfoSet(&raw) && raw) {
          current = raw->GetCurrentIndex();
          raw->Release();
        }
        auto it = std::find(m_faceIndices.begin(), m_faceIndices.end(), current);
        const size_t next =
            it == m_faceIndices.end()
                ? 0
                : (static_cast<size_t>(it - m_faceIndices.begin()) + 1) % m_faceIndices.size();
        ZoomToFace(m_faceIndices[next]);
      }
      return 1;
    case 0x6B:  // numeric-pad plus
    case 0xBB:  // plus
    case 0x6D:  // numeric-pad minus
    case 0xBD:  // minus
      if (!m_viewer) return 0;
      m_viewer->ZoomStep(message.wParam == 0x6B || message.wParam == 0xBB);
      return 1;
    default:
      return 0;
  }
}

}  // namespace MyApp
