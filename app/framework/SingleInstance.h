#pragma once
// One running instance per user: two named locks built from the display name, and the hand-over of a
// second start's command line to the running instance (over the instance channel named after the
// notification centre's hidden-window class).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/NamedLock.h"

namespace MyApp {

class SingleInstanceGuard {
 public:
  // `baseName` null: the program's own path is used.
  explicit SingleInstanceGuard(const wchar_t* baseName);
  ~SingleInstanceGuard() { Release(); }

  // 0 first instance, 1 another instance of this user runs, -1 undetermined. (An instance of another
  // user never counts: every user has their own locks.)
  int32_t Acquire();
  void Release();
  // The last Acquire's answer (-1 before the first).
  int32_t LastResult() const { return m_result; }
  const std::wstring& GlobalName() const { return m_globalName; }
  const std::wstring& LocalName() const { return m_localName; }

 private:
  std::wstring m_globalName;
  std::wstring m_localName;
  plat::NamedLock m_global;
  plat::NamedLock m_local;
  int32_t m_result = -1;
};

// The command-line mapping: the text handed from a second start to the running instance, in as many
// frames of the instance channel as it takes (see InstanceChannel.h for the limits).
class CCmdlineMapping {
 public:
  virtual ~CCmdlineMapping() = default;
  // Hands `text` to the running instance of the hidden-window class `windowClass` and asks it to read it
  // (0x8484); 1 when done, 0 for an empty or too long text or no running instance.
  static int32_t Write(const std::wstring& windowClass, const std::wstring& text);
  // The oldest text handed over to this process and not read yet; empty when none. Each hand-over is
  // read once, so that one coming before the previous one was read is not lost.
  static std::wstring Read();
};

enum class HandOver {
  StartHere,   // no instance of this user runs (or this start exports by itself): start normally
  HandedOver,  // the running instance was activated and has the command line
  Failed,      // an instance runs but the command line could not be handed over, or a windowed start
               // cannot take the lock (message in `error`)
};

// A second start posts 0x8485 (activate) to the running instance and, with a command line, writes it and
// posts 0x8484. A start in an export mode never hands over and takes no lock: it does its export itself,
// and a windowed start beside it is a first instance.
HandOver HandOverToRunningInstance(SingleInstanceGuard& guard, const std::vector<std::wstring>& args,
                                   bool exportMode, std::wstring& error);

}  // namespace MyApp
