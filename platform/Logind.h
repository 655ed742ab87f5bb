#pragma once
// The power manager of the desktop (systemd-logind over the system D-Bus): a sleep inhibitor held while
// long work runs, and the suspend and power-off requests of an after-work action. Every request is
// answered plainly: true, or false with the reason (no bus, no logind, refused by policy), so that the
// caller can show it; nothing here waits for the user.

#include <memory>
#include <string>

namespace plat {

// What the windows ask of the power manager; tests install their own.
class PowerManager {
 public:
  virtual ~PowerManager() = default;
  // Takes a "sleep:idle" block lock in the name of `who` for `why`; it holds until ReleaseInhibit.
  virtual bool Inhibit(const std::string& who, const std::string& why, std::string* error) = 0;
  virtual void ReleaseInhibit() = 0;
  virtual bool Inhibiting() const = 0;
  virtual bool Suspend(std::string* error) = 0;
  virtual bool PowerOff(std::string* error) = 0;
};

// logind's manager object on the bus at `address` (a D-Bus address such as
// "unix:path=/run/dbus/system_bus_socket"); empty means the system bus.
std::unique_ptr<PowerManager> MakeLogindPowerManager(const std::string& address = std::string());

}  // namespace plat
