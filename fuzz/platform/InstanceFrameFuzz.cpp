// The running instance's side of a hand-over: the input is sent as it stands over a connection to a
// listener (any frames, whole or broken off), then the connection is closed. Once the listener has
// let it go, the messages it posted and the texts it kept are taken, as the program takes them.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/InstanceChannel.h"
#include "platform/MessageQueue.h"
#include "platform/NamedLock.h"

using namespace plat;

namespace {

constexpr const char* kClassName = "fuzz-instance-frames";

struct Listening {
  HWND window = nullptr;
  InstanceListener listener;
  std::string socketPath;
  bool ok = false;
  Listening() {
    std::string folder = "/tmp/lumetrix-fuzz-frames-XXXXXX";
    if (!mkdtemp(folder.data())) return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    window = CreateWindowExW(0, L"_FuzzHidden", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ok = window && listener.Start(kClassName, window, {0x8484, 0x8485});
    socketPath = RuntimeFolder() + "/" + RuntimeFileName(kClassName) + ".sock";
  }
};

int Connect(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Listening* const listening = new Listening;
  if (!listening->ok || size > 64 * 1024) return 0;
  const int fd = Connect(listening->socketPath);
  if (fd < 0) return 0;
  for (size_t at = 0; at < size;) {
    const ssize_t n = send(fd, data + at, size - at, MSG_NOSIGNAL);
    if (n <= 0) break;  // the listener dropped the connection
    at += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  // The listener closes its end when it is done with the frames.
  char c;
  while (read(fd, &c, 1) > 0) {
  }
  close(fd);
  MSG m;
  while (PeekMessageW(&m, listening->window, 0, 0, PM_REMOVE)) {
  }
  while (!TakeHandedOverText().empty()) {
  }
  return 0;
}
