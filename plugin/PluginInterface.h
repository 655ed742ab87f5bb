#pragma once
// The plug-in edition's way in, as the filter module sees it. The filter module loads the edition
// library, asks its export MyDllGetClassObject for the plug-in object through IAppInstanceDllMgr, calls
// Run once with the exchange record and Release once. Run's own return value carries nothing: the
// outcome travels in the record (resultPresent, the result rows, paramFilePath).

#include <cstdint>

#include "foundation/UnknownImp.h"
#include "plugin/PluginExchangeRecord.h"

namespace MyApp {

// {1A800E4F-8F32-44A2-ACA8-DD92E2F6A51A}
constexpr plat::CLSID CLSID_AppInstanceDllMgr{
    0x1A800E4F, 0x8F32, 0x44A2, {0xAC, 0xA8, 0xDD, 0x92, 0xE2, 0xF6, 0xA5, 0x1A}};
// {05EA2F68-27D0-4A2C-B661-F9A92C5E2D31}
constexpr plat::IID IID_IAppInstanceDllMgr{
    0x05EA2F68, 0x27D0, 0x4A2C, {0xB6, 0x61, 0xF9, 0xA9, 0x2C, 0x5E, 0x2D, 0x31}};

class IAppInstanceDllMgr : public IUnknown {
 public:
  // Runs the edition on the record; returns when its work on the record is done (E_FAIL always).
  virtual HRESULT Run(PluginExchangeRecord* record) = 0;
  // Shuts down a framework the object still holds; 0.
  virtual HRESULT Exit() = 0;
};

// The edition's exports, bound by name from the library file.
inline constexpr const char* kGetClassObjectExport = "MyDllGetClassObject";
inline constexpr const char* kCanUnloadNowExport = "MyDllCanUnloadNow";
extern "C" {
typedef HRESULT (*MyDllGetClassObjectFn)(const plat::CLSID* clsid, const plat::IID* iid, void** out);
typedef HRESULT (*MyDllCanUnloadNowFn)();
}

// What Run does with a record once it has one: the edition's start-up (the application framework on
// the record's image) or, in tests, a stand-in.
using PluginStartup = void (*)(void* module, PluginExchangeRecord* record);

// MyDllGetClassObject's work: a class id other than the plug-in object's gives E_FAIL with `out`
// untouched; otherwise a new object on `module`, asked for `iid` (E_FAIL for an unknown one, and the
// object is gone again).
HRESULT PluginGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out, void* module,
                             PluginStartup startup);

}  // namespace MyApp
