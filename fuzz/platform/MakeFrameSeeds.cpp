// Writes the seeds of fuzz_instance_frames: the bytes the second start's sending side puts on the
// connection for a few real hand-overs, caught on a socket standing in for the running instance.
//   fuzz_instance_frames_seeds <out-dir>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/InstanceChannel.h"
#include "platform/NamedLock.h"
#include "platform/Text.h"

namespace {

constexpr const char* kClassName = "fuzz-instance-frames-seeds";
// The same two numbers the frame fuzzer starts its listener with, so the seeds carry messages it
// was set up for.
constexpr plat::UINT kOpenFiles = 0x8484, kShowWindow = 0x8485;

int Listen(const std::string& path) {
  sockaddr_un addr{};
  // The path needs room for its terminating zero, which the copy below takes along.
  if (path.size() >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind fails on a path that already exists, so a leftover socket file goes first.
  unlink(path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0)
    return -1;
  return fd;
}

// Runs `send` over a connection and writes what arrived to `file`.
bool Catch(int listener, const std::string& file,
           const std::function<bool(plat::InstanceConnection&)>& send) {
  // One thread plays both ends: the connect completes against the listen backlog, before accept4
  // takes it up.
  plat::InstanceConnection connection;
  if (!connection.Connect(kClassName)) return false;
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0 || !send(connection)) return false;
  shutdown(fd, SHUT_WR);  // lets Close return at once
  connection.Close();
  std::string bytes;
  char buffer[4096];
  // Reads until end of file, which comes only because the sending end was closed above; bytes sent
  // before that close are still delivered.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; its own result counts because
  // buffered bytes may only reach the file there.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out-dir>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::string folder = "/tmp/lumetrix-frame-seeds-XXXXXX";
  // mkdtemp replaces the X's in place, so folder holds the real name from here on.
  if (!mkdtemp(folder.data())) return 1;
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  const std::string socketPath = plat::RuntimeFolder() + "/" + plat::RuntimeFileName(kClassName) + ".sock";
  const int listener = Listen(socketPath);
  if (listener < 0) return 1;
  const std::u16string two = plat::Utf8ToUtf16("/tmp/x.png \"/tmp/y z.jpg\" /tmp/Été 写真.jpg");
  // Grows by 40 units a turn, so it ends at 53 copies, 2120 units.
  std::u16string longText;
  while (longText.size() < 2100) longText += plat::Utf8ToUtf16("\"/home/u/Pictures/holiday/IMG_0042.jpg\" ");
  // The first failure skips the remaining seeds, but the cleanup below still runs.
  const bool ok =
      Catch(listener, out + "/show-then-text",
            [&](plat::InstanceConnection& c) {
              return c.PostMessage(kShowWindow) && c.WriteText(u"/tmp/a.jpg") && c.PostMessage(kOpenFiles);
            }) &&
      Catch(listener, out + "/two-texts",
            [&](plat::InstanceConnection& c) { return c.WriteText(u"/tmp/b.tiff") && c.WriteText(two); }) &&
      Catch(listener, out + "/long-text",
            [&](plat::InstanceConnection& c) { return c.WriteText(longText) && c.PostMessage(kOpenFiles); });
  close(listener);
  // Innermost first, since rmdir removes only empty folders.
  unlink(socketPath.c_str());
  rmdir(plat::RuntimeFolder().c_str());
  rmdir(folder.c_str());
  return ok ? 0 : 1;
}
