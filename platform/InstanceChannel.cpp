/*
 * Carries command-line texts and window messages from a second start to the running instance over
 * a Unix stream socket. InstanceListener accepts on a thread of its own, serves one connection at
 * a time and puts finished texts in a process-wide queue guarded by g_textMutex, from which
 * TakeHandedOverText removes them. InstanceConnection writes the frames at the other end and, on
 * Close, waits for the listener to hang up. Both ends build the socket path with SocketPath, so
 * the same class name brings them together.
 */
#include "platform/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/NamedLock.h"

namespace plat {
namespace {

constexpr uint32_t kFrameMessage = 1;
constexpr uint32_t kFrameText = 2;
constexpr uint32_t kFrameTextPiece = 3;
// A peer that stops sending in the middle of a frame is dropped after this long.
constexpr int kReadTimeoutMs = 2000;

std::mutex g_textMutex;
std::deque<std::u16string> g_handedOver;  // oldest first

bool SocketPath(std::string_view className, sockaddr_un* addr, std::string* path) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return false;
  *path = folder + "/" + RuntimeFileName(className) + ".sock";
  // The path needs room for its terminating null in sun_path, hence >= here and size() + 1 in the
  // copy below.
  if (path->size() >= sizeof(addr->sun_path)) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path->c_str(), path->size() + 1);
  return true;
}

// Loops because a stream read may return fewer bytes than asked for. The timeout starts again with
// each wait, so it limits a pause, not the whole transfer. End of stream also gives false, which
// is how ServeConnection notices that the sender has finished.
bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kReadTimeoutMs) <= 0) return false;
    const ssize_t n = read(fd, p, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which ends the
    // process by default; with it the send fails and the caller gets false.
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::u16string TakeHandedOverText() {
  std::lock_guard<std::mutex> g(g_textMutex);
  if (g_handedOver.empty()) return {};
  std::u16string text = std::move(g_handedOver.front());
  g_handedOver.pop_front();
  return text;
}

void AddHandedOverText(std::u16string text) {
  std::lock_guard<std::mutex> g(g_textMutex);
  // When the queue is full the new text is dropped silently; those already waiting stay.
  if (g_handedOver.size() < kMaxWaitingTexts) g_handedOver.push_back(std::move(text));
}

bool InstanceListener::Start(std::string_view className, HWND target, std::vector<UINT> allowedMessages) {
  // Has to run before SocketPath overwrites m_path, because Stop unlinks the path of the socket it
  // closes.
  Stop();
  sockaddr_un addr;
  if (!SocketPath(className, &addr, &m_path)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The caller holds the instance lock, so a socket file still there belongs to an instance that ended.
  unlink(m_path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
      pipe2(m_wakeFd, O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  // These members are set before the thread starts, since Serve reads them without a lock.
  m_listenFd = fd;
  m_target = target;
  m_allowed = std::move(allowedMessages);
  if (!m_thread.Start([this] { Serve(); })) {
    Stop();
    return false;
  }
  return true;
}

// The byte wakes Serve from its unlimited poll. Descriptors are closed after the join, so the
// thread cannot poll a closed one; the join also waits for a connection still being served.
// Setting them to -1 leaves a second call nothing to do.
void InstanceListener::Stop() {
  if (m_wakeFd[1] >= 0) {
    const char c = 0;
    (void)!write(m_wakeFd[1], &c, 1);
  }
  if (m_thread.HasThread()) m_thread.Join();
  if (m_listenFd >= 0) {
    close(m_listenFd);
    unlink(m_path.c_str());
    m_listenFd = -1;
  }
  for (int& w : m_wakeFd) {
    if (w >= 0) close(w);
    w = -1;
  }
}

void InstanceListener::Serve() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int conn = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    ServeConnection(conn);
    close(conn);
  }
}

void InstanceListener::ServeConnection(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies these credentials, so the peer cannot choose the uid it is checked by.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return;
  std::u16string text;  // the pieces of a text so far
  for (;;) {
    uint32_t header[2];
    if (!ReadAll(fd, header, sizeof header)) return;
    if (header[0] == kFrameMessage) {
      if (std::find(m_allowed.begin(), m_allowed.end(), header[1]) == m_allowed.end()) return;
      PostMessageW(m_target, header[1], 0, 0);
    } else if (header[0] == kFrameText || header[0] == kFrameTextPiece) {
      const uint32_t bytes = header[1];
      if (bytes < 2 || bytes > kMappingBytes || bytes % 2 != 0) return;
      // Counts the pieces already joined, so many small frames cannot grow the text past the
      // limit; the check comes before the resize.
      if ((text.size() * 2) + bytes > kMaxHandOverBytes) return;
      const size_t start = text.size();
      text.resize(start + bytes / 2);
      if (!ReadAll(fd, text.data() + start, bytes)) return;
      if (header[0] == kFrameTextPiece) continue;
      // Cuts at the first 0, which removes the terminator; a text without one is kept whole.
      text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
      AddHandedOverText(std::move(text));
      // A moved-from string has an unspecified value, so it is emptied before the next text on
      // this connection.
      text.clear();
    } else {
      return;
    }
  }
}

bool InstanceConnection::Connect(std::string_view className) {
  Close();
  sockaddr_un addr;
  std::string path;
  if (!SocketPath(className, &addr, &path)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

bool InstanceConnection::SendFrame(uint32_t kind, uint32_t value, const void* data, size_t size) {
  if (m_fd < 0) return false;
  const uint32_t header[2] = {kind, value};
  return WriteAll(m_fd, header, sizeof header) && (size == 0 || WriteAll(m_fd, data, size));
}

bool InstanceConnection::PostMessage(UINT message) {
  return SendFrame(kFrameMessage, message, nullptr, 0);
}

bool InstanceConnection::WriteText(const std::u16string& text) {
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  if (text.empty() || bytes > kMaxHandOverBytes) return false;
  std::u16string withEnd = text;
  withEnd.push_back(u'\0');
  // Every frame but the last is a full piece; the last one carries the terminator.
  constexpr size_t kPieceUnits = kMappingBytes / sizeof(char16_t);
  size_t at = 0;
  // With 2048 units to a piece, a text of 5000 units becomes 5001 with its terminator: two pieces
  // of 2048, then a last frame of 905 units, or 1810 bytes. Exactly 2048 units go out as one final
  // frame, so that frame is never empty.
  while (withEnd.size() - at > kPieceUnits) {
    if (!SendFrame(kFrameTextPiece, static_cast<uint32_t>(kMappingBytes), withEnd.data() + at, kMappingBytes))
      return false;
    at += kPieceUnits;
  }
  const size_t last = (withEnd.size() - at) * sizeof(char16_t);
  return SendFrame(kFrameText, static_cast<uint32_t>(last), withEnd.data() + at, last);
}

void InstanceConnection::Close() {
  if (m_fd < 0) return;
  // Waiting for the listener to close its end means every frame was handled before this returns.
  shutdown(m_fd, SHUT_WR);
  char c;
  pollfd pfd{m_fd, POLLIN, 0};
  // The wait is bounded by kReadTimeoutMs, so a stuck listener cannot hold up the sender for good.
  if (poll(&pfd, 1, kReadTimeoutMs) > 0) (void)!read(m_fd, &c, 1);
  close(m_fd);
  m_fd = -1;
}

}  // namespace plat
