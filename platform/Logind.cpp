/*
 * Talks to logind through blocking D-Bus calls to hold a sleep and idle lock and to request
 * suspend or power-off. The bus connection is opened by the first request that needs it and reused
 * by later ones. The lock is a file descriptor received from logind: it lasts while m_fd stays
 * open, and Inhibiting simply reports whether there is one. Failures come back as false, with a
 * reason if the caller passed an error string.
 */
#include "platform/Logind.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 5000;

// Takes ownership of `err` and frees it, so callers must not use it afterwards. The message is
// copied first; the fallback serves when there is no error object or no message in it.
std::string TakeError(GError* err, const char* fallback) {
  std::string text = err && err->message ? err->message : fallback;
  if (err) g_error_free(err);
  return text;
}

class LogindPowerManager final : public PowerManager {
 public:
  explicit LogindPowerManager(std::string address) : m_address(std::move(address)) {}
  ~LogindPowerManager() override {
    ReleaseInhibit();
    if (m_bus) g_object_unref(m_bus);
  }
  LogindPowerManager(const LogindPowerManager&) = delete;
  LogindPowerManager& operator=(const LogindPowerManager&) = delete;

  bool Inhibit(const std::string& who, const std::string& why, std::string* error) override {
    // A lock already held is kept with its first `who` and `why`; the new ones are ignored until
    // ReleaseInhibit.
    if (m_fd >= 0) return true;
    if (!Connect(error)) return false;
    GUnixFDList* fds = nullptr;
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        m_bus, kLogindName, kLogindPath, kManagerInterface, "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", who.c_str(), why.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &err);
    if (!reply) {
      if (error)
        *error = TakeError(err, "the power manager refused the sleep lock");
      else if (err)
        g_error_free(err);
      return false;
    }
    // The reply holds an index into the descriptor list sent with it, not a descriptor, so it is
    // checked against the list length before use.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    int fd = -1;
    // g_unix_fd_list_get returns a duplicate that belongs to the caller. Dropping the list below
    // closes its own copy, and m_fd alone then keeps the lock.
    if (fds && index >= 0 && index < g_unix_fd_list_get_length(fds))
      fd = g_unix_fd_list_get(fds, index, nullptr);
    if (fds) g_object_unref(fds);
    if (fd < 0) {
      if (error) *error = "the power manager gave no sleep lock";
      return false;
    }
    m_fd = fd;
    return true;
  }

  void ReleaseInhibit() override {
    if (m_fd >= 0) ::close(m_fd);  // closing the descriptor ends the lock
    // The reset keeps a second call, such as the destructor's, from closing a number that may
    // since belong to another file.
    m_fd = -1;
  }
  bool Inhibiting() const override { return m_fd >= 0; }
  bool Suspend(std::string* error) override { return CallAction("Suspend", error); }
  bool PowerOff(std::string* error) override { return CallAction("PowerOff", error); }

 private:
  bool Connect(std::string* error) {
    if (m_bus) return true;
    GError* err = nullptr;
    // An explicit address gives a private connection, which needs both flags: one to authenticate
    // as a client, the other to register with a message bus. The system bus connection is shared
    // within the process, and the destructor gives up just this object's reference.
    if (m_address.empty())
      m_bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
    else
      m_bus = g_dbus_connection_new_for_address_sync(
          m_address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &err);
    if (!m_bus) {
      const std::string why = TakeError(err, "no connection");
      if (error) *error = "the system bus cannot be reached: " + why;
      return false;
    }
    if (err) g_error_free(err);
    return true;
  }

  // Suspend and PowerOff take one argument: whether logind may ask the user for a password (never here).
  bool CallAction(const char* method, std::string* error) {
    if (!Connect(error)) return false;
    GError* err = nullptr;
    // Because the argument is FALSE, an action that policy allows only after a password is
    // refused, and the reason reaches the caller through `error`.
    GVariant* reply = g_dbus_connection_call_sync(m_bus, kLogindName, kLogindPath, kManagerInterface, method,
                                                  g_variant_new("(b)", FALSE), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
    if (!reply) {
      const std::string why = TakeError(err, "refused");
      if (error) *error = why;
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

  std::string m_address;
  GDBusConnection* m_bus = nullptr;
  int m_fd = -1;
};

}  // namespace

std::unique_ptr<PowerManager> MakeLogindPowerManager(const std::string& address) {
  return std::make_unique<LogindPowerManager>(address);
}

}  // namespace plat
