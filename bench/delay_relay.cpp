// SPDX-License-Identifier: GPL-3.0-or-later
// A link with latency, for ssh's ProxyCommand: connects to HOST:PORT and
// relays its standard input there at once and what comes back to its
// standard output DELAY_MS later, as a link whose every answer takes that
// much longer. This kernel has no delaying queue discipline, so the delay is
// made here.
//
//   delay_relay HOST PORT DELAY_MS
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: delay_relay HOST PORT DELAY_MS\n");
    return 2;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (::inet_pton(AF_INET, argv[1], &addr.sin_addr) != 1) return 2;
  const auto delay = std::chrono::milliseconds(std::atoi(argv[3]));
  const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;

  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Chunk> held;
  bool inputOpen = true, peerOpen = true;
  char buffer[65536];
  while (peerOpen || !held.empty()) {
    int wait = -1;
    if (!held.empty()) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now());
      wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    pollfd fds[2] = {{inputOpen ? 0 : -1, POLLIN, 0}, {peerOpen ? peer : -1, POLLIN, 0}};
    ::poll(fds, 2, wait);
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n <= 0) {
        inputOpen = false;
        ::shutdown(peer, SHUT_WR);
      } else if (!WriteAll(peer, buffer, static_cast<std::size_t>(n))) {
        break;
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = ::read(peer, buffer, sizeof buffer);
      if (n <= 0)
        peerOpen = false;
      else
        held.push_back({Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(n))});
    }
    while (!held.empty() && held.front().due <= Clock::now()) {
      if (!WriteAll(1, held.front().bytes.data(), held.front().bytes.size())) return 0;
      held.pop_front();
    }
  }
  return 0;
}
