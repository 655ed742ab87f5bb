#pragma once
// The framework's data object for data handed on by a drag or a clipboard copy. It stores format
// records as handlers set them (file paths committed as one CF_HDROP record, text as CF_UNICODETEXT, raw
// format and medium pairs, a drag image), serves them through its IDataObject side and lists them with
// an enumerator. Every global block it stores has an owner object (QulDropData), so a block handed out
// is shared and freed only when its last holder lets go.
//
// The data interfaces stand in for the desktop's data transfer: global blocks are heap blocks of our
// own, and nothing here is offered to other programs (text goes to the desktop clipboard separately).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UnknownImp.h"

namespace PubQuillon {

using MyApp::HRESULT;

// Results of the data interfaces.
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
inline constexpr HRESULT OLE_S_USEREGENUM = 0x00040000;

// Clipboard formats, aspects and media.
inline constexpr uint16_t CF_UNICODETEXT = 13;
inline constexpr uint16_t CF_HDROP = 15;
inline constexpr uint32_t DVASPECT_CONTENT = 1;
inline constexpr uint32_t TYMED_NULL = 0;
inline constexpr uint32_t TYMED_HGLOBAL = 1;
inline constexpr uint32_t TYMED_ISTREAM = 4;
inline constexpr uint32_t TYMED_ISTORAGE = 8;
inline constexpr uint32_t DATADIR_GET = 1;
inline constexpr uint32_t DATADIR_SET = 2;

// A global memory block: a zero-filled heap block that knows its size.
struct GlobalBlock {
  std::vector<uint8_t> bytes;
};
using HGLOBAL = GlobalBlock*;
// Null when the block cannot be had.
HGLOBAL GlobalAlloc(size_t size);
void GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);

struct FORMATETC {
  uint16_t cfFormat = 0;
  void* ptd = nullptr;  // target device, shared, never owned
  uint32_t dwAspect = DVASPECT_CONTENT;
  int32_t lindex = -1;
  uint32_t tymed = TYMED_HGLOBAL;
};

struct STGMEDIUM {
  uint32_t tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;                  // TYMED_HGLOBAL
  MyApp::IUnknown* pUnk = nullptr;            // TYMED_ISTREAM / TYMED_ISTORAGE
  MyApp::IUnknown* pUnkForRelease = nullptr;  // the owner to release instead of the medium
};
// Releases the owner when there is one, else the medium itself.
void ReleaseStgMedium(STGMEDIUM* medium);

// The drag image record.
struct SHDRAGIMAGE {
  int32_t cx = 0, cy = 0;         // sizeDragImage
  int32_t x = 0, y = 0;           // ptOffset
  void* hbmpDragImage = nullptr;  // the bitmap (a packed 32-bit DIB of ours)
  uint32_t crColorKey = 0;
};

class IEnumFORMATETC : public MyApp::IUnknown {
 public:
  virtual HRESULT Next(uint32_t count, FORMATETC* array, uint32_t* fetched) = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;
};

class IDataObject : public MyApp::IUnknown {
 public:
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, int32_t release) = 0;
  virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise() = 0;
  virtual HRESULT DUnadvise() = 0;
  virtual HRESULT EnumDAdvise() = 0;
};

class IAsyncOperation : public MyApp::IUnknown {
 public:
  virtual HRESULT SetAsyncMode(int32_t mode) = 0;
  virtual HRESULT GetAsyncMode(int32_t* out) = 0;
  virtual HRESULT StartOperation() = 0;
  virtual HRESULT InOperation(int32_t* out) = 0;
  virtual HRESULT EndOperation() = 0;
};

// How handlers fill a data object (no interface id: reached through the event arguments only).
class IDragDropSetData : public MyApp::IUnknown {
 public:
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT AddFile(const std::wstring& path) = 0;
  virtual HRESULT SetText(const std::wstring& text, int32_t length) = 0;
  virtual HRESULT SetDragImage(const SHDRAGIMAGE* image) = 0;
};

// {0000010E-0000-0000-C000-000000000046}
inline constexpr plat::IID IID_IDataObject{
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {3D8B0590-F691-11D2-8EA9-006097DF5BD4}
inline constexpr plat::IID IID_IAsyncOperation{
    0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};
// {00000103-0000-0000-C000-000000000046}
inline constexpr plat::IID IID_IEnumFORMATETC{
    0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Owns one global block; frees it when the last reference goes.
class QulDropData final : public MyApp::IUnknown {
 public:
  explicit QulDropData(HGLOBAL block) : block_(block) {}
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;  // IID_IUnknown only, else E_FAIL
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override;
  HGLOBAL GetBlock() const { return block_; }

 private:
  ~QulDropData() override;
  std::atomic<int32_t> count_{1};
  HGLOBAL block_;
};

class QulDataObj final : public IDataObject, public IAsyncOperation, public IDragDropSetData {
 public:
  QulDataObj();

  // IUnknown (all three interfaces forward here).
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override;

  // IDataObject.
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(const FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, int32_t release) override;
  HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise() override { return plat::E_NOTIMPL; }
  HRESULT DUnadvise() override { return plat::E_NOTIMPL; }
  HRESULT EnumDAdvise() override { return plat::E_NOTIMPL; }

  // IAsyncOperation.
  HRESULT SetAsyncMode(int32_t mode) override;
  HRESULT GetAsyncMode(int32_t* out) override;
  HRESULT StartOperation() override;
  HRESULT InOperation(int32_t* out) override;
  HRESULT EndOperation() override;

  // IDragDropSetData.
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT AddFile(const std::wstring& path) override;
  HRESULT SetText(const std::wstring& text, int32_t length) override;
  HRESULT SetDragImage(const SHDRAGIMAGE* image) override;

  // The file list becomes the CF_HDROP record (the list is cleared either way).
  HRESULT CommitFileList();
  void SetEndsDragSession(int32_t on) { endsDragSession_ = on; }

  IDataObject* AsDataObject() { return this; }
  IDragDropSetData* AsSetData() { return this; }
  // The drag image last handed over (there is no desktop drag-image service: it stays here).
  const SHDRAGIMAGE& GetDragImage() const { return dragImage_; }
  size_t GetRecordCount() const { return records_.size(); }
  const FORMATETC& GetRecordFormat(size_t i) const { return records_[i].format; }

 private:
  ~QulDataObj();
  struct FormatRecord {
    FORMATETC format;
    STGMEDIUM medium;
  };
  static bool SameKey(const FORMATETC& a, const FORMATETC& b) {
    return a.cfFormat == b.cfFormat && a.dwAspect == b.dwAspect && a.lindex == b.lindex;
  }
  HRESULT StoreFileDrop();
  void EndDragSessionAtCursor();
  friend class CEnumFormatEtc;

  std::atomic<int32_t> count_{1};
  std::vector<FormatRecord> records_;  // insertion order; each owns its medium
  int32_t inOperation_ = 0;
  int32_t asyncMode_ = 0;
  std::vector<std::wstring> files_;  // waiting for CommitFileList
  int32_t endsDragSession_ = 0;
  SHDRAGIMAGE dragImage_;
  std::vector<uint8_t> dragImageBits_;  // our copy of the handed-over bitmap
};

// Lists a data object's formats; holds a reference on the object while it lives.
class CEnumFormatEtc final : public IEnumFORMATETC {
 public:
  CEnumFormatEtc(QulDataObj* object, uint32_t position);
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override;
  HRESULT Next(uint32_t count, FORMATETC* array, uint32_t* fetched) override;
  HRESULT Skip(uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** out) override;

 private:
  ~CEnumFormatEtc() override;
  std::atomic<int32_t> count_{1};
  uint32_t position_;
  QulDataObj* object_;  // one reference
};

// Reads a CF_HDROP block back into its paths (empty for a malformed block).
std::vector<std::wstring> ReadFileDrop(HGLOBAL block);
// The UTF-16 text of a CF_UNICODETEXT block up to its terminating 0 (or the block's end).
std::u16string ReadTextBlock(HGLOBAL block);
// The object's text and file list (empty when it holds none).
std::u16string GetDataText(IDataObject* data);
std::vector<std::wstring> GetDataFiles(IDataObject* data);

}  // namespace PubQuillon
