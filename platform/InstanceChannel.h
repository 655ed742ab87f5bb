#pragma once
// Private messages from a second start of the program to the running instance of the same user.
//
// The running instance listens on a Unix socket named after its hidden window's class name, in the
// user's runtime folder (NamedLock.h); a second start connects to it. Only a peer running as the same
// user is served. A connection carries frames, each two 32-bit words (kind, value) and for a text frame
// `value` bytes of UTF-16 text:
//   kind 1: post message `value` (one of the listener's allowed messages) to the listener's window;
//   kind 2: the command-line text, or the last piece of a longer one, with its 0 terminator (at most
//           kMappingBytes bytes); the whole text then waits in this process until it is taken;
//   kind 3: a piece of a command-line text longer than one frame (at most kMappingBytes bytes, no
//           terminator), joined to the pieces before it; a text may take kMaxHandOverBytes in all.
// Frames are handled in the order they arrive, so "text, then message" lets the receiver read a whole
// text when the message comes. A frame the listener does not expect (an unknown kind or message, a
// size out of bounds) ends the connection, and a text it broke off is dropped.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace plat {

// The largest text frame, and the largest whole text (far more than a command line can carry).
constexpr size_t kMappingBytes = 4096;
constexpr size_t kMaxHandOverBytes = size_t{16} << 20;
// Texts waiting to be taken beyond this many are refused.
constexpr size_t kMaxWaitingTexts = 256;

class InstanceListener {
 public:
  InstanceListener() = default;
  ~InstanceListener() { Stop(); }
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Binds the socket of `className` (a stale socket of an ended instance is replaced) and serves it on a
  // thread of its own, posting the allowed messages to `target`. False when the socket cannot be made.
  bool Start(std::string_view className, HWND target, std::vector<UINT> allowedMessages);
  void Stop();
  bool Running() const { return m_listenFd >= 0; }

 private:
  void Serve();
  void ServeConnection(int fd);

  int m_listenFd = -1;
  int m_wakeFd[2] = {-1, -1};
  std::string m_path;
  HWND m_target = nullptr;
  std::vector<UINT> m_allowed;
  Thread m_thread;
};

// The oldest text handed over to this process and not taken yet (empty when none): every hand-over is
// kept until it is read, also when several come before the receiver gets to them.
std::u16string TakeHandedOverText();
// Adds a text as the listener does.
void AddHandedOverText(std::u16string text);

// The sending side, used by a second start.
class InstanceConnection {
 public:
  InstanceConnection() = default;
  ~InstanceConnection() { Close(); }
  InstanceConnection(const InstanceConnection&) = delete;
  InstanceConnection& operator=(const InstanceConnection&) = delete;

  // True when an instance listens for `className` (the stand-in for finding its window).
  bool Connect(std::string_view className);
  bool PostMessage(UINT message);
  // Sends a text in as many frames as it needs; false for an empty text, one that takes more than
  // kMaxHandOverBytes with its terminator, or a connection that failed.
  bool WriteText(const std::u16string& text);
  void Close();

 private:
  bool SendFrame(uint32_t kind, uint32_t value, const void* data, size_t size);
  int m_fd = -1;
};

}  // namespace plat
