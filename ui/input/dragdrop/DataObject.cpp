#include "ui/input/dragdrop/DataObject.h"

#include <cstring>
#include <new>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SystemDragState.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {

using plat::E_FAIL;
using plat::E_INVALIDARG;
using plat::E_NOTIMPL;
using plat::E_OUTOFMEMORY;
using plat::S_FALSE;
using plat::S_OK;

HGLOBAL GlobalAlloc(size_t size) {
  auto* block = new (std::nothrow) GlobalBlock;
  if (!block) return nullptr;
  try {
    block->bytes.assign(size, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  return block;
}

void GlobalFree(HGLOBAL block) {
  delete block;
}

size_t GlobalSize(HGLOBAL block) {
  return block ? block->bytes.size() : 0;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL) {
    GlobalFree(medium->hGlobal);
  } else if ((medium->tymed == TYMED_ISTREAM || medium->tymed == TYMED_ISTORAGE) && medium->pUnk) {
    medium->pUnk->Release();
  }
  *medium = STGMEDIUM{};
}

// QulDropData

HRESULT QulDropData::QueryInterface(plat::REFIID iid, void** out) {
  if (!out || iid != MyApp::IID_IUnknown) return E_FAIL;
  *out = static_cast<MyApp::IUnknown*>(this);
  AddRef();
  return S_OK;
}

uint32_t QulDropData::Release() {
  const int32_t n = --count_;
  if (n == 0) delete this;
  return static_cast<uint32_t>(n);
}

QulDropData::~QulDropData() {
  if (block_) GlobalFree(block_);
}

// QulDataObj

QulDataObj::QulDataObj() {
  GetSystemDragState().dataObjectAlive = 1;
}

QulDataObj::~QulDataObj() {
  SystemDragState& state = GetSystemDragState();
  state.ownData = 0;
  state.dataObjectAlive = 0;
  for (auto& r : records_) ReleaseStgMedium(&r.medium);
  records_.clear();
  files_.clear();
  if (endsDragSession_) EndDragSessionAtCursor();
}

// The in-application drag that went on as a system drag ends when the data is finally let go.
void QulDataObj::EndDragSessionAtCursor() {
  int32_t pointer = -1;
  DragDropSession* session = DragSessionRegistry::Find(pointer);
  if (!session) session = DragSessionRegistry::Find(pointer = 0);
  if (!session) return;
  Ref<DragDropSession> hold(session);
  Application* app = GetApplication();
  Ref<Element> capture(app ? app->GetCaptureElement(pointer) : nullptr);
  DPOINT at{0, 0};
  Window* window = capture ? capture->GetWindow() : nullptr;
  if (window && window->GetFocusHwnd()) {
    int32_t sx = 0, sy = 0, ox = 0, oy = 0;
    plat::GetWindowSystem().GetCursorPos(&sx, &sy);
    window->GetFocusHwnd()->GetClientOrigin(&ox, &oy);
    at = DPOINT{static_cast<double>(sx - ox), static_cast<double>(sy - oy)};
  }
  auto move = Make<TouchEventArgs>(kEventTouchMove, capture.Get(), at, pointer, 0);
  session->EndDrag(move.Get());
  DragSessionRegistry::Remove(pointer);
}

HRESULT QulDataObj::QueryInterface(plat::REFIID iid, void** out) {
  if (!out) return E_NOTIMPL;
  if (iid == IID_IDataObject || iid == MyApp::IID_IUnknown) {
    *out = static_cast<IDataObject*>(this);
  } else if (iid == IID_IAsyncOperation) {
    *out = static_cast<IAsyncOperation*>(this);
  } else {
    return E_NOTIMPL;
  }
  AddRef();
  return S_OK;
}

uint32_t QulDataObj::Release() {
  const int32_t n = --count_;
  if (n == 0) delete this;
  return static_cast<uint32_t>(n);
}

HRESULT QulDataObj::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_OUTOFMEMORY;
  size_t i = 0;
  while (i < records_.size() && !SameKey(records_[i].format, *format)) ++i;
  if (i == records_.size()) return E_OUTOFMEMORY;
  FormatRecord& r = records_[i];
  *medium = r.medium;
  if (r.medium.pUnkForRelease) {
    r.medium.pUnkForRelease->AddRef();
  } else if (r.medium.tymed == TYMED_HGLOBAL) {
    const size_t size = GlobalSize(r.medium.hGlobal);
    HGLOBAL copy = GlobalAlloc(size);
    if (copy && size) std::memcpy(copy->bytes.data(), r.medium.hGlobal->bytes.data(), size);
    medium->hGlobal = copy;
    medium->pUnkForRelease = copy ? new QulDropData(copy) : nullptr;
  } else if (r.medium.tymed == TYMED_ISTREAM || r.medium.tymed == TYMED_ISTORAGE) {
    if (r.medium.pUnk) r.medium.pUnk->AddRef();
  } else {
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));  // the caller takes it over
  }
  return S_OK;
}

HRESULT QulDataObj::GetDataHere(const FORMATETC* format, STGMEDIUM* medium) {
  return format && medium ? E_NOTIMPL : E_INVALIDARG;
}

HRESULT QulDataObj::QueryGetData(const FORMATETC* format) {
  if (!format) return DV_E_FORMATETC;
  for (const auto& r : records_)
    if (SameKey(r.format, *format)) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT QulDataObj::GetCanonicalFormatEtc(const FORMATETC* /*in*/, FORMATETC* /*out*/) {
  return DATA_S_SAMEFORMATETC;
}

HRESULT QulDataObj::SetData(const FORMATETC* format, STGMEDIUM* medium, int32_t release) {
  if (!format || !medium || !release) return DV_E_FORMATETC;
  for (size_t i = 0; i < records_.size();) {
    if (SameKey(records_[i].format, *format)) {
      ReleaseStgMedium(&records_[i].medium);
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  FormatRecord r{*format, *medium};
  if (r.medium.tymed == TYMED_HGLOBAL && !r.medium.pUnkForRelease)
    r.medium.pUnkForRelease = new QulDropData(r.medium.hGlobal);
  records_.push_back(r);
  return S_OK;
}

HRESULT QulDataObj::EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) {
  if (!out) return OLE_S_USEREGENUM;
  if (direction == DATADIR_GET || direction == DATADIR_SET) *out = new CEnumFormatEtc(this, 0);
  return S_OK;
}

HRESULT QulDataObj::SetAsyncMode(int32_t mode) {
  asyncMode_ = mode;
  return S_OK;
}

HRESULT QulDataObj::GetAsyncMode(int32_t* out) {
  if (out) *out = asyncMode_;
  return S_OK;
}

HRESULT QulDataObj::StartOperation() {
  inOperation_ = -1;
  return S_OK;
}

HRESULT QulDataObj::InOperation(int32_t* out) {
  if (out) *out = inOperation_;
  return S_OK;
}

HRESULT QulDataObj::EndOperation() {
  inOperation_ = 0;
  return S_OK;
}

HRESULT QulDataObj::SetData(FORMATETC* format, STGMEDIUM* medium) {
  return SetData(static_cast<const FORMATETC*>(format), medium, 1);
}

HRESULT QulDataObj::AddFile(const std::wstring& path) {
  files_.push_back(path);
  return S_OK;
}

HRESULT QulDataObj::SetText(const std::wstring& text, int32_t length) {
  const size_t whole = text.size();
  const size_t n = length >= 0 && static_cast<size_t>(length) < whole ? static_cast<size_t>(length) : whole;
  // The first n characters: their UTF-16 units (a character beyond the BMP takes two).
  const std::u16string units = plat::WideToUtf16(std::wstring_view(text).substr(0, n));
  HGLOBAL block = GlobalAlloc((units.size() + 1) * sizeof(char16_t));
  if (block && !units.empty())
    std::memcpy(block->bytes.data(), units.data(), units.size() * sizeof(char16_t));
  FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{TYMED_HGLOBAL, block, nullptr, nullptr};
  return SetData(&format, &medium, 1);
}

HRESULT QulDataObj::SetDragImage(const SHDRAGIMAGE* image) {
  if (!image) return S_FALSE;
  // No desktop drag-image service exists: the record and a copy of its bitmap stay with the object for
  // whoever shows the drag in the process.
  dragImage_ = *image;
  dragImageBits_.clear();
  if (image->hbmpDragImage && image->cx > 0 && image->cy > 0) {
    const auto* bits = static_cast<const uint8_t*>(image->hbmpDragImage);
    dragImageBits_.assign(bits, bits + static_cast<size_t>(image->cx) * 4 * static_cast<size_t>(image->cy));
    dragImage_.hbmpDragImage = dragImageBits_.data();
  } else {
    dragImage_.hbmpDragImage = nullptr;
  }
  return S_OK;
}

HRESULT QulDataObj::CommitFileList() {
  const HRESULT hr = StoreFileDrop();
  files_.clear();
  return hr;
}

HRESULT QulDataObj::StoreFileDrop() {
  if (files_.empty()) return E_FAIL;
  std::vector<std::u16string> paths;
  size_t units = 0;
  for (const auto& f : files_) {
    paths.push_back(plat::WideToUtf16(f));
    units += paths.back().size() + 1;
  }
  HGLOBAL block = GlobalAlloc(20 + 2 * (units + 1));
  if (!block) return E_FAIL;
  uint8_t* p = block->bytes.data();
  auto put32 = [](uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(p + 0, 20);  // pFiles
  put32(p + 16, 1);  // fWide
  size_t at = 20;
  for (const auto& path : paths) {
    for (char16_t c : path) {
      p[at] = static_cast<uint8_t>(c & 0xFF);
      p[at + 1] = static_cast<uint8_t>(c >> 8);
      at += 2;
    }
    at += 2;  // the terminating 0 of the path (zero-filled)
  }
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{TYMED_HGLOBAL, block, nullptr, nullptr};
  if (plat::Failed(SetData(&format, &medium, 1))) GlobalFree(block);
  return S_OK;
}

std::vector<std::wstring> ReadFileDrop(HGLOBAL block) {
  std::vector<std::wstring> out;
  const size_t size = GlobalSize(block);
  if (size < 20) return out;
  const uint8_t* p = block->bytes.data();
  const uint32_t offset = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  if (offset < 20 || offset > size || p[16] != 1) return out;
  std::u16string current;
  for (size_t at = offset; at + 1 < size; at += 2) {
    const char16_t c = static_cast<char16_t>(p[at] | (p[at + 1] << 8));
    if (c != 0) {
      current.push_back(c);
      continue;
    }
    if (current.empty()) return out;  // the double 0 ends the list
    out.push_back(plat::Utf16ToWide(current));
    current.clear();
  }
  out.clear();  // no end mark: malformed
  return out;
}

std::u16string ReadTextBlock(HGLOBAL block) {
  std::u16string text;
  const size_t size = GlobalSize(block);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(block->bytes[i] | (block->bytes[i + 1] << 8));
    if (!c) break;
    text.push_back(c);
  }
  return text;
}

namespace {

// The medium of one held HGLOBAL format, released after `read` looked at it.
template <class Read>
auto ReadFormat(IDataObject* data, uint16_t format, Read read) -> decltype(read(HGLOBAL{})) {
  if (!data) return {};
  const FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  if (plat::Failed(data->GetData(&f, &medium))) return {};
  auto out = read(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return out;
}

}  // namespace

std::u16string GetDataText(IDataObject* data) {
  return ReadFormat(data, CF_UNICODETEXT, ReadTextBlock);
}

std::vector<std::wstring> GetDataFiles(IDataObject* data) {
  return ReadFormat(data, CF_HDROP, ReadFileDrop);
}

// CEnumFormatEtc

CEnumFormatEtc::CEnumFormatEtc(QulDataObj* object, uint32_t position) : position_(position), object_(object) {
  if (object_) object_->AddRef();
}

CEnumFormatEtc::~CEnumFormatEtc() {
  if (object_) object_->Release();
}

HRESULT CEnumFormatEtc::QueryInterface(plat::REFIID iid, void** out) {
  if (!out || (iid != IID_IEnumFORMATETC && iid != MyApp::IID_IUnknown)) return E_NOTIMPL;
  *out = static_cast<IEnumFORMATETC*>(this);
  AddRef();
  return S_OK;
}

uint32_t CEnumFormatEtc::Release() {
  const int32_t n = --count_;
  if (n == 0) delete this;
  return static_cast<uint32_t>(n);
}

HRESULT CEnumFormatEtc::Next(uint32_t count, FORMATETC* array, uint32_t* fetched) {
  if (!object_ || count == 0 || !array) return S_FALSE;
  uint32_t copied = 0;
  while (copied < count && position_ < object_->records_.size())
    array[copied++] = object_->records_[position_++].format;
  if (fetched) *fetched = copied;
  return copied > 0 ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(uint32_t count) {
  position_ += count;
  return object_ && position_ > object_->records_.size() ? S_FALSE : S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return S_FALSE;
  *out = new CEnumFormatEtc(object_, position_);
  return S_OK;
}

}  // namespace PubQuillon
