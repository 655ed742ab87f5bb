#pragma once
// The end of a plug-in run: the retouched host photo copied back into the exchange record, the
// settings of a confirmed run saved for the host to replay, and the OK, Cancel and out-of-memory
// endings of the edition's window. The window's own operations (cursor, closing, the final edit, the
// side panel's settings) come in as hooks, so that these steps run the same with and without a window.

#include <functional>
#include <string>

#include "app/edit/StyleParam.h"
#include "plugin/HostMediaSet.h"

namespace MyApp {

// Copies the current photo's result image into the record's result fields (a new block of the shared
// heap) and drops the photo's working images. E_FAIL without a photo set, current photo, ready result
// image or record; E_OUTOFMEMORY (record and photo untouched) when the block cannot be had.
HRESULT WriteResultToHostRecord(CHostImageSet* host);

// Writes `block` as the settings file at `path` (a style file named "LastPSDIY"); E_FAIL for a null
// path or block, or when it cannot be written.
HRESULT SaveLastPSDIY(const std::string& path, const tagStyleParam* block);

// Saves a confirmed run's settings as "<new GUID>.ini" in `folder`, puts its path into the record's
// paramFilePath; earlier runs' files stay (recorded actions replay them). The record keeps the path it
// had when the file cannot be written (a later replay then uses the earlier settings). `block` null:
// the default block.
HRESULT SaveConfirmedSettings(const std::wstring& folder, const tagStyleParam* block,
                              PluginExchangeRecord* record);

// What the endings need of the window.
struct PluginWindowHooks {
  std::function<void(int32_t cursor)> setCursor;  // 2 busy, 1 normal
  std::function<HRESULT()> closeWindow;           // ends the window's loop
  std::function<void()> clearView;
  std::function<void()> hideWindow;
  // Re-applies the photo's edit to its freshly loaded source image and waits for it.
  std::function<void()> reapplyEdit;
  // The settings now in force; false when the side panel has none (the default block is saved).
  std::function<bool(tagStyleParam* out)> currentSettings;
  // The message box of an ending for lack of memory ("IDS_APPTITLE", "IDS_NoEnoughMemory").
  std::function<void()> showOutOfMemoryBox;
  std::wstring userDataFolder;  // where the settings files go; empty: none is saved
};

// The message box (when the hooks have one), then the window closes; what closing answered.
HRESULT ShowOutOfMemoryMessage(const PluginWindowHooks& hooks);

// The document's own pixels replace the working images, the edit is applied to them again and the
// result goes into the record. E_OUTOFMEMORY also shows the out-of-memory message.
HRESULT RenderFinalResult(CHostImageSet* host, const PluginWindowHooks& hooks);

// OK: resultPresent 1, the final render, the settings saved, the window closed (unless the
// out-of-memory message closed it already).
void OnPluginOK(CHostImageSet* host, const PluginWindowHooks& hooks);
// Cancel: resultPresent 0, the window closed; what closing answered.
HRESULT OnPluginCancel(CHostImageSet* host, const PluginWindowHooks& hooks);

}  // namespace MyApp
