// SPDX-License-Identifier: GPL-3.0-or-later
// The kept connection of one computer: it outlives the managers and services
// that use it, is opened again once when found dead, and can be taken away
// when it has not been used for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/win32types.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/systemd/bus.h"
#include "platform/linux/systemd/options.h"

namespace tolvane::linux_be::systemd {

class Connection {
 public:
  // remote: the other computer; nullopt for this one.
  Connection(std::optional<ssh::HostName> remote, Options options, ssh::Client ssh)
      : m_remote(std::move(remote)), m_options(std::move(options)), m_ssh(std::move(ssh)) {}

  // The connection, alive, for the caller alone while the lease lives.
  class Lease {
   public:
    Bus& bus() const { return *m_bus; }
    DWORD error() const { return m_error; }

    // The connection and as many more to the same bus as a batch of that
    // many connections asks for, opened together when missing; fewer when
    // some cannot be opened.
    std::vector<Bus*> Lanes(std::size_t count);

    // The shortest round trip seen on the connection (a call systemd answers
    // at once); zero until one is seen.
    std::chrono::microseconds roundTrip() const { return m_connection->m_roundTrip; }
    void NoteRoundTrip(std::chrono::microseconds time);

   private:
    friend class Connection;
    std::unique_lock<std::mutex> m_lock;
    Connection* m_connection = nullptr;
    Bus* m_bus = nullptr;
    DWORD m_error = ERROR_SUCCESS;
  };
  Lease Use();

  // The bus, when it has not been used for options.idleTimeout and is not in
  // use now; the caller ends it (which may take as long as its ssh takes to
  // go) without holding anything that others wait for.
  std::shared_ptr<Bus> TakeIfIdle(std::chrono::steady_clock::time_point now);

  const Options& options() const { return m_options; }

 private:
  std::optional<ssh::HostName> m_remote;
  Options m_options;
  ssh::Client m_ssh;
  std::mutex m_mutex;
  std::shared_ptr<Bus> m_bus;
  std::chrono::steady_clock::time_point m_lastUse;
  std::chrono::microseconds m_roundTrip{0};
};

}  // namespace tolvane::linux_be::systemd
