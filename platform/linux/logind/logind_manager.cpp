// systemd-logind through sd-bus: block inhibitors and the reboot.

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/linux/session_manager.h"
#include "platform/linux/standard_error.h"

namespace hlx::platform::linux_host {

namespace {

constexpr char LOGIND_SERVICE[] = "org.freedesktop.login1";
constexpr char LOGIND_PATH[] = "/org/freedesktop/login1";
constexpr char LOGIND_MANAGER[] = "org.freedesktop.login1.Manager";
constexpr char BUS_SERVICE[] = "org.freedesktop.DBus";
constexpr char BUS_PATH[] = "/org/freedesktop/DBus";
constexpr char INHIBITOR_WHO[] = "uphlxqv40ze_gui";
constexpr char BLOCK_MODE[] = "block";
// Reboot's interactive flag, which lets logind ask the user for authorisation.
constexpr int INTERACTIVE = 1;
// F_DUPFD_CLOEXEC returns the lowest free descriptor at or above 3, so the copy never takes the
// place of standard input, output or error.
constexpr int LOWEST_FREE_DESCRIPTOR = 3;

// Uses the bus error's message when there is one. Otherwise sd-bus's negative errno result is
// turned into text, so -EACCES gives the text of EACCES.
std::string Reason(const sd_bus_error& error, int result) {
  if (error.message != nullptr) return error.message;
  return std::strerror(-result);
}

// Frees its sd_bus_error on every path out of a call. Copying is deleted so that the error is
// freed exactly once.
class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  const sd_bus_error& operator*() const { return error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Drops its reference to the reply when the scope ends. A descriptor read from the reply is valid
// only while the reply lives, which is why Inhibit duplicates it.
class Reply {
 public:
  Reply() = default;
  ~Reply() { sd_bus_message_unref(message_); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  sd_bus_message** out() { return &message_; }
  sd_bus_message* get() const { return message_; }

 private:
  sd_bus_message* message_ = nullptr;
};

class LogindManager final : public SessionManager {
 public:
  // Takes ownership of `bus`. The destructor flushes pending messages before it closes and
  // releases the bus.
  explicit LogindManager(sd_bus* bus) : bus_(bus) {}
  ~LogindManager() override { sd_bus_flush_close_unref(bus_); }
  LogindManager(const LogindManager&) = delete;
  LogindManager& operator=(const LogindManager&) = delete;

  int Inhibit(const std::string& what, const std::string& why) override {
    // Inhibit and Reboot share the one bus connection, so the mutex makes them take turns.
    std::lock_guard lock(mutex_);
    BusError error;
    Reply reply;
    // Asks logind for a block-mode inhibitor. It lasts as long as any copy of the returned
    // descriptor stays open.
    const int called = sd_bus_call_method(bus_, LOGIND_SERVICE, LOGIND_PATH, LOGIND_MANAGER, "Inhibit", error.get(),
                                          reply.out(), "ssss", what.c_str(), INHIBITOR_WHO, why.c_str(), BLOCK_MODE);
    int descriptor = -1;
    if (called >= 0 && sd_bus_message_read(reply.get(), "h", &descriptor) >= 0) {
      // The reply owns its descriptor; the hold is a copy of it that lives until the hold is given up.
      return ::fcntl(descriptor, F_DUPFD_CLOEXEC, LOWEST_FREE_DESCRIPTOR);
    }
    ReportOnStandardError(std::string(INHIBITOR_WHO) + ": logind did not hold off " + what + ": " + Reason(*error, called));
    return -1;
  }

  bool Reboot() override {
    std::lock_guard lock(mutex_);
    BusError error;
    // No reply is kept, because only whether the call succeeded matters.
    const int called = sd_bus_call_method(bus_, LOGIND_SERVICE, LOGIND_PATH, LOGIND_MANAGER, "Reboot", error.get(),
                                          nullptr, "b", INTERACTIVE);
    if (called >= 0) return true;
    ReportOnStandardError(std::string(INHIBITOR_WHO) + ": logind did not restart the computer: " + Reason(*error, called));
    return false;
  }

  // Whether logind owns its name on this bus.
  bool ManagerPresent() {
    BusError error;
    Reply reply;
    int present = 0;
    const int called = sd_bus_call_method(bus_, BUS_SERVICE, BUS_PATH, BUS_SERVICE, "NameHasOwner", error.get(),
                                          reply.out(), "s", LOGIND_SERVICE);
    // This asks the bus daemon, not logind. A bus that works without logind on it gives false
    // here.
    return called >= 0 && sd_bus_message_read(reply.get(), "b", &present) >= 0 && present != 0;
  }

 private:
  std::mutex mutex_;
  sd_bus* bus_;
};

// An empty address means the system bus; any other address gets a client connection of its own. If
// any step fails, the half-made bus is released and null is returned.
sd_bus* OpenBus(const std::string& address) {
  sd_bus* bus = nullptr;
  if (address.empty()) return sd_bus_open_system(&bus) >= 0 ? bus : nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0)
    return bus;
  sd_bus_unref(bus);
  return nullptr;
}

}  // namespace

std::unique_ptr<SessionManager> ConnectSessionManager(const std::string& address) {
  sd_bus* bus = OpenBus(address);
  if (bus == nullptr) return nullptr;
  auto manager = std::make_unique<LogindManager>(bus);
  // Without logind the manager is dropped here and its destructor closes the bus, so a caller
  // never holds a manager whose every call would fail.
  if (!manager->ManagerPresent()) return nullptr;
  return manager;
}

}  // namespace hlx::platform::linux_host
