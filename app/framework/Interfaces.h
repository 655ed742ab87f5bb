#pragma once
// The interfaces through which the application's components and plug-in modules reach the framework:
// IAppHandle (the framework's primary interface), IAPPFramework (its service interface, operation order
// binding for plug-in modules), IAPPProfile (settings), IAPPFileExtServ (openable file types) and
// IAPPPlugin (what a plug-in module's object offers).
//
// Texts the Windows form wrote into 260-character buffers are returned in strings here; nothing is cut.

#include <cstdint>
#include <string>

#include "foundation/UnknownImp.h"

namespace MyApp {

class CMyOperationQueue;
class CMyOperationQueueMgr;

// {1013940F-5D2E-4B61-A8F5-CCBAFF4B434C}
constexpr plat::IID IID_IAPPFramework{
    0x1013940F, 0x5D2E, 0x4B61, {0xA8, 0xF5, 0xCC, 0xBA, 0xFF, 0x4B, 0x43, 0x4C}};
// {F482FC72-5C54-472B-B2A7-76CB75B4737B}
constexpr plat::IID IID_IAPPProfile{
    0xF482FC72, 0x5C54, 0x472B, {0xB2, 0xA7, 0x76, 0xCB, 0x75, 0xB4, 0x73, 0x7B}};
// {86C7FF28-CDD2-4155-BAD6-3C32B8779B2A}
constexpr plat::IID IID_IAPPFileExtServ{
    0x86C7FF28, 0xCDD2, 0x4155, {0xBA, 0xD6, 0x3C, 0x32, 0xB8, 0x77, 0x9B, 0x2A}};
// {CDCDF20D-B59B-4ACD-A5FB-7344DBBA0044}
constexpr plat::CLSID CLSID_APPPlugin{
    0xCDCDF20D, 0xB59B, 0x4ACD, {0xA5, 0xFB, 0x73, 0x44, 0xDB, 0xBA, 0x00, 0x44}};
// {5CB8B38F-3833-4783-93AB-3CF65A1D7CE9}
constexpr plat::IID IID_IAPPPlugin{
    0x5CB8B38F, 0x3833, 0x4783, {0x93, 0xAB, 0x3C, 0xF6, 0x5A, 0x1D, 0x7C, 0xE9}};

// Settings of "AppConfig.set" (read only) and "UserConfig.set" (written back at shut-down).
class IAPPProfile : public IUnknown {
 public:
  virtual int32_t GetAppInt(const char* section, const char* key, int32_t defaultValue) = 0;
  // The value's length, or 0 when absent (then `value` holds the default).
  virtual int32_t GetAppString(const char* section, const char* key, const char* defaultValue,
                               std::string& value) = 0;
  virtual int32_t GetUserInt(const char* section, const char* key, int32_t defaultValue) = 0;
  virtual int32_t GetUserString(const char* section, const char* key, const char* defaultValue,
                                std::string& value) = 0;
  // 1, or 0 for a null key or value or without a user configuration.
  virtual int32_t SetUserInt(const char* section, const char* key, int32_t value) = 0;
  virtual int32_t SetUserString(const char* section, const char* key, const char* value) = 0;
  // Writes the user configuration to its file now (it is written when the program ends as well), so
  // that what the user confirmed outlives a program that is killed; false when the write failed.
  virtual bool FlushUser() = 0;
};

class IAPPFileExtServ : public IUnknown {
 public:
  // 0 for an extension (with its dot, any case) of an openable type, -1 otherwise.
  virtual int32_t GetFileTypeOfExt(const wchar_t* extension) = 0;
  virtual BOOL IsSupportedExt(const wchar_t* extension) = 0;
};

// A callback of the notification centre's shared timer: called with (context, id, &result).
using TimerCallbackProc = HRESULT (*)(IUnknown* context, int32_t id, int32_t* result);
struct TimerCallbackInfo {
  IUnknown* context = nullptr;  // a reference is held while the callback is registered
  TimerCallbackProc callback = nullptr;
  int32_t id = 0;
  bool operator==(const TimerCallbackInfo& o) const {
    return context == o.context && callback == o.callback && id == o.id;
  }
};

class IAppHandle {
 public:
  virtual HRESULT ActivateMainWindow() = 0;
  virtual HRESULT HandleCmdLine() = 0;
  virtual HRESULT CloseMainWindow() = 0;
  // The per-user data folder (not created here).
  virtual HRESULT GetDataFolder(std::wstring& folder) = 0;

 protected:
  virtual ~IAppHandle() = default;
};

class IAPPFramework : public IUnknown {
 public:
  virtual void* GetInstanceHandle() = 0;
  // UI objects of the main window manager; E_FAIL while there is none (always in the export modes).
  virtual HRESULT GetUIApplication(IUnknown** out) = 0;
  virtual HRESULT GetMainWindow(IUnknown** out) = 0;
  virtual HRESULT GetUIResources(IUnknown** out) = 0;
  virtual HRESULT GetStringResource(IUnknown** out) = 0;
  virtual HRESULT GetAppTitle(std::wstring& title) = 0;
  virtual HRESULT GetSkinName(std::wstring& name) = 0;
  virtual HRESULT GetLanguageCode(std::wstring& code) = 0;
  virtual HRESULT GetProfile(IAPPProfile** out) = 0;
  virtual HRESULT GetFileExtService(IAPPFileExtServ** out) = 0;
  virtual void SetFullScreen(int32_t on) = 0;
  // The chosen button's code; -1 without a main window manager, UI application or parent.
  virtual int32_t ShowMessageBox(IUnknown* parent, const wchar_t* text, const wchar_t* caption,
                                 uint32_t buttons, int32_t icon, uint32_t defaultButton) = 0;
  virtual HRESULT AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) = 0;
  virtual HRESULT RemoveTimerCallback(const TimerCallbackInfo* info) = 0;
  // The per-user data folder, created with its parents on the first call.
  virtual HRESULT GetUserDataFolder(std::wstring& folder) = 0;
  virtual HRESULT OpenHelp(const wchar_t* fileName) = 0;
  virtual std::string GetMachineId() = 0;
  virtual HRESULT SetCursor(int32_t cursorId, int32_t option) = 0;
  virtual HRESULT RestoreCursor() = 0;
  // Always E_FAIL; the report goes to the store client when there is one.
  virtual HRESULT ReportUsageAction(int32_t action, int32_t value, int64_t value64) = 0;
  virtual HRESULT GetPlugin(int32_t id, IUnknown** out) = 0;
  virtual HRESULT LoadPlugin(int32_t id) = 0;
  virtual HRESULT UnloadPlugin(int32_t id) = 0;
  virtual int32_t IsExiting() = 0;
};

// What a plug-in module's object offers (after the three operations of IUnknown).
class IAPPPlugin : public IUnknown {
 public:
  virtual HRESULT Initialize(IAPPFramework* framework) = 0;
  virtual HRESULT Reserved1() = 0;  // never called by the application
  virtual HRESULT Reserved2() = 0;  // never called by the application
  virtual HRESULT Uninitialize() = 0;
};

// The export a plug-in module has: (class id, interface id, out object).
using MyDllGetClassObjectProc = HRESULT (*)(const plat::CLSID* clsid, const plat::IID* iid, void** out);

}  // namespace MyApp
