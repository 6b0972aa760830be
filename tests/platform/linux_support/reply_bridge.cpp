// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge that holds back a socket's answers, each client's on a
// connection of its own, by delay or until quiet.

#include "tests/platform/linux_support/reply_bridge.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tolvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A stream socket may take only part of the bytes: if 4 of 10 are taken, p moves on by 4 and the
// loop goes round for the other 6. An error ends it without a word to the caller.
void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

int ConnectTo(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

}  // namespace

ReplyBridge::ReplyBridge(std::string upstream, Hold hold, std::chrono::milliseconds time,
                         std::string listenAt)
    : m_upstream(std::move(upstream)), m_hold(hold), m_time(time) {
  // A socket file left at this path would make bind fail, so it is removed first.
  m_path = listenAt.empty() ? m_dir.path() + "/bridge" : std::move(listenAt);
  ::unlink(m_path.c_str());
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
  ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(m_listener, 16);
  // Started last, when the listener already takes connections: a client may connect as soon as the
  // constructor returns and waits in the backlog until Serve accepts it.
  m_thread = std::thread([this] { Serve(); });
}

// The thread polls the listener, so it is joined before that is closed. Serve closes the pairs'
// descriptors itself.
ReplyBridge::~ReplyBridge() {
  m_stop = true;
  m_thread.join();
  ::close(m_listener);
  ::unlink(m_path.c_str());
}

// One thread carries all traffic. Requests go to the server as soon as they are read; answers are
// queued in their pair's held and written by the release step at the end of a round.
void ReplyBridge::Serve() {
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  // One client and its own connection to the socket.
  struct Pair {
    int client = -1;
    int server = -1;
    std::deque<Chunk> held;
  };
  std::vector<Pair> pairs;
  Clock::time_point lastTraffic = Clock::now();
  char buffer[65536];
  auto anyHeld = [&] {
    return std::any_of(pairs.begin(), pairs.end(), [](const Pair& p) { return !p.held.empty(); });
  };
  while (!m_stop) {
    std::vector<pollfd> fds = {{m_listener, POLLIN, 0}};
    for (const Pair& p : pairs) {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    // At most 20 ms, so that m_stop is noticed soon. With 50 ms left until the next release the
    // poll still waits 20; with 7 left it waits 7.
    int wait = 20;
    if (anyHeld()) {
      Clock::time_point due = lastTraffic + m_time;
      // The front chunk is the earliest of its pair, as every chunk gets the same delay. Later
      // traffic moves lastTraffic on, so the front may be due before the quiet time ends.
      if (m_hold == Hold::ForDelay)
        for (const Pair& p : pairs)
          if (!p.held.empty()) due = std::min(due, p.held.front().due);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
      wait = static_cast<int>(std::clamp<long>(left.count(), 0, 20));
    }
    ::poll(fds.data(), fds.size(), wait);
    if (fds[0].revents & POLLIN) {
      Pair p;
      p.client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      p.server = ConnectTo(m_upstream);
      pairs.push_back(std::move(p));
      // fds has no entries for the new pair, so the reads below would index past its end. Data
      // pending on other pairs is reported again by the next poll.
      continue;
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      Pair& p = pairs[k];
      for (int side = 0; side < 2 && p.client >= 0; ++side) {
        // Pair k has its client at 1 + 2k and its server right after: pair 1 is at 3 and 4. A
        // hang-up is read too, since the read of 0 bytes is what ends the pair.
        if ((fds[1 + 2 * k + side].revents & (POLLIN | POLLHUP)) == 0) continue;
        const int from = side == 0 ? p.client : p.server;
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0) {
          ::close(p.client);
          ::close(p.server);
          p.client = p.server = -1;
          break;
        }
        lastTraffic = Clock::now();
        if (side == 0)
          WriteAll(p.server, buffer, static_cast<std::size_t>(n));
        else
          p.held.push_back(
              {Clock::now() + m_time, std::string(buffer, static_cast<std::size_t>(n))});
      }
    }
    // Only after the loop, because erasing earlier would shift the pairs against their places in
    // fds.
    std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    if (!anyHeld()) continue;
    if (m_hold == Hold::ForDelay) {
      for (Pair& p : pairs)
        while (!p.held.empty() && p.held.front().due <= Clock::now()) {
          WriteAll(p.client, p.held.front().bytes.data(), p.held.front().bytes.size());
          p.held.pop_front();
        }
    } else if (Clock::now() - lastTraffic >= m_time) {
      // Every client's answers at once: one serial round, however many
      // connections it rode on.
      for (Pair& p : pairs) {
        for (const Chunk& chunk : p.held)
          WriteAll(p.client, chunk.bytes.data(), chunk.bytes.size());
        p.held.clear();
      }
      // Once for all pairs together. With a time of 30 ms, answers at 0 and 20 and a request at 25
      // make one release at about 55.
      ++m_releases;
      lastTraffic = Clock::now();
    }
  }
  for (const Pair& p : pairs) {
    ::close(p.client);
    ::close(p.server);
  }
}

}  // namespace tolvane::testing
