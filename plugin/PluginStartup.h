#pragma once
// The plug-in edition's start-up: the application framework run on the one image of the exchange
// record. An interactive run shows the edition's window owned by the host's window until the user
// closes it; a replay applies the settings file of the last confirmed run without a window and hands
// the result back. Either way the framework is shut down before the start-up returns, and the outcome
// travels in the record.

#include "app/framework/Framework.h"
#include "plugin/HostMediaSet.h"

namespace MyApp {

// The store client's product id of the edition.
inline constexpr int32_t kPluginStoreProductId = 233011;

// Runs the framework on the record with the edition's services in the framework's slots. E_FAIL
// always (a null record: nothing done); a replay sets resultPresent to 1 only when it wrote its result
// into the record, and leaves the flag as it was (0) when it ended early.
HRESULT RunPluginEdition(void* module, PluginExchangeRecord* record, const FrameworkPaths& paths);

// The start-up the edition library's entry object runs: the framework's files are those of the
// library's own folder.
void PluginEditionStartup(void* module, PluginExchangeRecord* record);

// The replay itself, on the framework's services: the host photo loaded on this thread, its faces
// found (or taken from the database), the style of `settingsPath` applied and the result handed back.
// E_FAIL when any of these is missing or fails.
HRESULT ReplaySettingsFile(CAPPFramework& framework, const std::wstring& settingsPath);

// The host photo set of a running framework; null when it has none.
CHostImageSet* HostImageSetOf(CAPPFramework& framework);

}  // namespace MyApp
