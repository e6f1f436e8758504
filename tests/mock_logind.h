#pragma once
// A session manager of the test's own: a private message bus (dbus-daemon) with python3-dbusmock's logind
// template on it. Our code reaches it only by the bus's explicit address (HLX_LOGIND_BUS), never through
// the system's bus, so no test can ever ask the machine's own logind for anything. The test reads back
// the inhibitors held (ListInhibitors) and the calls made to the mock (its log).

#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_environment.h"

namespace hlx::e2e {

struct HeldInhibitor {
  std::string what;
  std::string who;
  std::string why;
  std::string mode;
  bool operator<(const HeldInhibitor& other) const { return what < other.what; }
  bool operator==(const HeldInhibitor&) const = default;
};

class MockLogind {
 public:
  static constexpr auto READY_LIMIT = std::chrono::seconds(30);
  static constexpr std::uint64_t WAIT_SLICE_US = 50'000;

  explicit MockLogind(const std::filesystem::path& dir) : log_(dir / "logind.log") {
    int addressPipe[2];
    if (::pipe(addressPipe) != 0) return;
    daemon_ = ::fork();
    if (daemon_ == 0) {
      ::close(addressPipe[0]);
      const std::string printTo = "--print-address=" + std::to_string(addressPipe[1]);
      ::execl(DBUS_DAEMON.path, DBUS_DAEMON.path, "--session", "--nofork", "--nopidfile", printTo.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(addressPipe[1]);
    char chunk[512];
    ssize_t got = 0;
    while ((got = ::read(addressPipe[0], chunk, sizeof chunk)) > 0) {
      address_.append(chunk, static_cast<std::size_t>(got));
      if (address_.find('\n') != std::string::npos) break;
    }
    ::close(addressPipe[0]);
    if (const auto end = address_.find('\n'); end != std::string::npos) address_.resize(end);
    if (address_.empty()) return;
    mock_ = ::fork();
    if (mock_ == 0) {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
      ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
      ::setenv("PATH", SYSTEM_PATH, 1);
      // Its full path as argv[0]: Python takes its own path from it, and the logind template starts its
      // child with that interpreter, which must be the one that has the module.
      ::execl(PYTHON3.path, PYTHON3.path, "-m", DBUSMOCK_MODULE, "--template", "logind", "--logfile", log_.c_str(), nullptr);
      ::_exit(127);
    }
    ready_ = Connect() && WaitForLogind();
  }
  ~MockLogind() {
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    for (const pid_t pid : {mock_, daemon_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  MockLogind(const MockLogind&) = delete;
  MockLogind& operator=(const MockLogind&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Address() const { return address_; }

  // The inhibitors held now, ordered by what they hold off.
  std::vector<HeldInhibitor> Inhibitors() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::set<HeldInhibitor> held;
    if (sd_bus_call_method(bus_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "ListInhibitors", &error, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
      const char* what = nullptr;
      const char* who = nullptr;
      const char* why = nullptr;
      const char* mode = nullptr;
      std::uint32_t uid = 0;
      std::uint32_t pid = 0;
      while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) held.insert({what, who, why, mode});
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return {held.begin(), held.end()};
  }

  // Waits until the inhibitors held are `what` (ordered), as the mock notices closed descriptors a moment
  // after they are closed; returns what is held at the end.
  std::vector<std::string> WaitForHeld(const std::vector<std::string>& what) {
    const auto deadline = std::chrono::steady_clock::now() + READY_LIMIT;
    for (;;) {
      std::vector<std::string> held;
      for (const HeldInhibitor& inhibitor : Inhibitors()) held.push_back(inhibitor.what);
      if (held == what || std::chrono::steady_clock::now() > deadline) return held;
      sd_bus_wait(bus_, WAIT_SLICE_US);
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
    }
  }

  // The lines of the mock's call log that name `method` (e.g. "Reboot True").
  std::vector<std::string> Calls(const std::string& method) {
    Inhibitors();  // a round trip: every call made before has been logged
    std::vector<std::string> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      const auto space = line.find(' ');
      if (space != std::string::npos && line.compare(space + 1, method.size(), method) == 0) calls.push_back(line.substr(space + 1));
    }
    return calls;
  }

 private:
  bool Connect() {
    if (sd_bus_new(&bus_) < 0) return false;
    return sd_bus_set_address(bus_, address_.c_str()) >= 0 && sd_bus_set_bus_client(bus_, 1) >= 0 && sd_bus_start(bus_) >= 0 &&
           sd_bus_match_signal(bus_, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameOwnerChanged", nullptr, nullptr) >= 0;
  }
  bool LogindOwnsItsName() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const bool asked = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "NameHasOwner", &error, &reply, "s", "org.freedesktop.login1") >= 0 &&
                       sd_bus_message_read(reply, "b", &owned) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return asked && owned != 0;
  }
  bool MockEnded() const { return ::waitpid(mock_, nullptr, WNOHANG) == mock_; }
  // Waits for the mock to take logind's name: it is woken by the bus's name change signal. A mock that
  // ended instead (its module missing, a broken template) is known at once, not after the time limit.
  bool WaitForLogind() {
    const auto deadline = std::chrono::steady_clock::now() + READY_LIMIT;
    while (!LogindOwnsItsName()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (MockEnded()) {
        mock_ = -1;
        return false;
      }
      sd_bus_wait(bus_, WAIT_SLICE_US);
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
    }
    return true;
  }

  std::filesystem::path log_;
  pid_t daemon_ = -1;
  pid_t mock_ = -1;
  std::string address_;
  sd_bus* bus_ = nullptr;
  bool ready_ = false;
};

}  // namespace hlx::e2e
