// SPDX-License-Identifier: GPL-3.0-or-later
// mDNS discovery through the Avahi client library: one browsing session per
// listing, its browsers and resolvers, and what an announcement resolves to.

#include "platform/linux/avahi/discovery.h"

#include <algorithm>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <deque>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/text.h"
#include "platform/base/trace.h"

namespace tolvane::linux_be::avahi {
namespace {

using Clock = std::chrono::steady_clock;

// How long no new announcement comes before the announcements are taken to
// be all there: answers to the daemon's questions come in for a while after
// it said it told what it holds.
constexpr std::chrono::milliseconds kQuiet{1000};

struct Session;

// An announcement waiting for a resolver, or resolving.
struct Pending {
  AvahiIfIndex interface = AVAHI_IF_UNSPEC;
  AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;
  std::string name, type, domain;
  unsigned order = 0;
  bool retried = false;
};

struct Ticket {
  Session* session = nullptr;
  Pending pending;
  AvahiServiceResolver* resolver = nullptr;
  Clock::time_point expires;
  bool finished = false;
};

// One browsing session; lives on the stack of Discover.
struct Session {
  AvahiSimplePoll* poll = nullptr;
  AvahiClient* client = nullptr;
  std::vector<AvahiServiceBrowser*> browsers;
  std::size_t browsersDone = 0;
  unsigned nextOrder = 0;
  bool resolverAsksMdns = false;
  struct Found {
    unsigned order;
    Announced computer;
  };
  std::vector<Found> found;  // in discovery order once sorted
  // Announcements not yet given a resolver, those given one and waiting for
  // a second chance, and those resolving.
  std::deque<Pending> waiting, again;
  std::list<Ticket> resolving;
  std::size_t unanswered = 0;
  Clock::time_point lastNew;
  bool clientFailed = false;
};

void OnResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                AvahiResolverEvent event, const char*, const char* type, const char*,
                const char* hostName, const AvahiAddress* address, uint16_t, AvahiStringList*,
                AvahiLookupResultFlags, void* userdata) {
  auto* ticket = static_cast<Ticket*>(userdata);
  Session* s = ticket->session;
  if (event == AVAHI_RESOLVER_FOUND && hostName != nullptr) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    if (address == nullptr || address->proto != AVAHI_PROTO_INET ||
        avahi_address_snprint(text, sizeof text, address) == nullptr)
      text[0] = '\0';
    auto c = ComputerOfAnnouncement(hostName, text, s->resolverAsksMdns);
    if (trace::Enabled(trace::Backend::Avahi))
      trace::Call(trace::Backend::Avahi, std::string("resolved ") + hostName,
                  c ? c->destination.str() : "", {}, c ? 0 : AVAHI_ERR_INVALID_HOST_NAME,
                  c ? "" : "(not a plain host name: not listed)");
    if (c) {
      c->serviceType = type != nullptr ? type : "";
      s->found.push_back({ticket->pending.order, std::move(*c)});
    }
  } else if (event == AVAHI_RESOLVER_FAILURE && trace::Enabled(trace::Backend::Avahi)) {
    const int error = avahi_client_errno(s->client);
    trace::Call(trace::Backend::Avahi, "resolve " + ticket->pending.name, "", {}, error,
                avahi_strerror(error));
  }
  avahi_service_resolver_free(resolver);
  ticket->resolver = nullptr;
  ticket->finished = true;
}

void OnBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
              AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
              AvahiLookupResultFlags flags, void* userdata) {
  auto* s = static_cast<Session*>(userdata);
  switch (event) {
    case AVAHI_BROWSER_NEW:
      // This computer's own announcements: it is listed first already, under
      // the name the service manager knows it by.
      if (flags & AVAHI_LOOKUP_RESULT_LOCAL) break;
      s->waiting.push_back(Pending{interface, protocol, name, type, domain, s->nextOrder++, false});
      s->lastNew = Clock::now();
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_FAILURE:
      ++s->browsersDone;
      break;
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      break;
  }
}

// Frees the resolvers whose chance is over, giving each a second one later;
// then starts resolvers for the announcements waiting, first chances before
// second ones, as many as may be at work at once.
void Schedule(Session& s, const Options& options, Clock::time_point now, bool secondChances) {
  for (auto it = s.resolving.begin(); it != s.resolving.end();) {
    if (!it->finished && now >= it->expires) {
      avahi_service_resolver_free(it->resolver);
      if (!it->pending.retried) {
        it->pending.retried = true;
        s.again.push_back(std::move(it->pending));
      } else {
        ++s.unanswered;
      }
      it->finished = true;
    }
    it = it->finished ? s.resolving.erase(it) : std::next(it);
  }
  while (s.resolving.size() < options.resolversAtOnce &&
         (!s.waiting.empty() || (secondChances && !s.again.empty()))) {
    std::deque<Pending>& from = !s.waiting.empty() ? s.waiting : s.again;
    Ticket& t = s.resolving.emplace_back();
    t.session = &s;
    t.pending = std::move(from.front());
    from.pop_front();
    t.expires = now + (t.pending.retried ? options.secondChance : options.firstChance);
    const Pending& p = t.pending;
    t.resolver = avahi_service_resolver_new(
        s.client, p.interface, p.protocol, p.name.c_str(), p.type.c_str(), p.domain.c_str(),
        // Without mDNS in the resolver the address is what ssh is given; the
        // TXT record is of no use, and not asking for it spares the daemon.
        s.resolverAsksMdns ? AVAHI_PROTO_UNSPEC : AVAHI_PROTO_INET, AVAHI_LOOKUP_NO_TXT, OnResolved,
        &t);
    if (t.resolver == nullptr) {
      // The daemon takes no more of this client's objects for now: the
      // announcement waits for a resolver to be freed.
      if (trace::Enabled(trace::Backend::Avahi)) {
        const int error = avahi_client_errno(s.client);
        trace::Call(trace::Backend::Avahi, "resolver for " + t.pending.name, "", {}, error,
                    avahi_strerror(error));
      }
      from.push_front(std::move(t.pending));
      s.resolving.pop_back();
      break;
    }
  }
}

void OnClient(AvahiClient*, AvahiClientState state, void* userdata) {
  auto* s = static_cast<Session*>(userdata);
  if (state == AVAHI_CLIENT_FAILURE) s->clientFailed = true;
}

// Whether the "hosts" line of the name service switch has an mDNS module.
bool ResolverAsksMdns(const std::string& nsswitch) {
  std::ifstream in(nsswitch);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word;
    if (!(words >> word) || word != "hosts:") continue;
    while (words >> word)
      if (word.rfind("mdns", 0) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<Announced> Discover(const Options& options) {
  trace::Span span(trace::Backend::Avahi);
  Session s;
  s.resolverAsksMdns = ResolverAsksMdns(options.nsswitch);
  s.poll = avahi_simple_poll_new();
  if (s.poll == nullptr) return {};
  int error = 0;
  s.client = avahi_client_new(avahi_simple_poll_get(s.poll), static_cast<AvahiClientFlags>(0),
                              OnClient, &s, &error);
  // Without the daemon no announced computer can be listed: a failure, as
  // the tree then lacks them.
  if (s.client == nullptr)
    span.Fail("connect to the daemon", "", error,
              std::string("the Avahi daemon: ") + avahi_strerror(error));
  if (s.client != nullptr) {
    for (const auto& type : options.serviceTypes) {
      AvahiServiceBrowser* b =
          avahi_service_browser_new(s.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                    nullptr, static_cast<AvahiLookupFlags>(0), OnBrowse, &s);
      if (b != nullptr) s.browsers.push_back(b);
    }
    // Every announcement gets a first chance to resolve, however many come,
    // within the flood bound; those that did not answer in their first get a
    // second, in the browse time or, once all had their first, within the
    // flood bound too: under a flood and a busy daemon a computer that
    // answers may miss its first chance, and a window of its own for the
    // second chances left most of a thousand without one.
    const auto start = Clock::now();
    const auto browseEnd = start + options.browseTime;
    const auto floodEnd = start + std::max(options.browseTime, options.floodTime);
    auto secondsEnd = browseEnd;
    bool firstsGiven = false;
    while (!s.clientFailed && !s.browsers.empty()) {
      const auto now = Clock::now();
      if (now >= floodEnd) break;
      const bool allForNow = s.browsersDone >= s.browsers.size();
      // The announcements are all there once the daemon said it told what
      // it holds (or, if it never says so, the browse time is over) and
      // none has come for a moment: answers to its questions, a flood's
      // among them, go on coming after it said so.
      const bool told = (allForNow || now >= browseEnd) && now >= s.lastNew + kQuiet;
      const bool seconds = now < secondsEnd;
      Schedule(s, options, now, seconds);
      // Once all had their first chance (those that ran out just now
      // included), the second chances start at once.
      if (!firstsGiven && told && s.waiting.empty() &&
          std::none_of(s.resolving.begin(), s.resolving.end(),
                       [](const Ticket& t) { return !t.pending.retried; })) {
        firstsGiven = true;
        secondsEnd = floodEnd;
        continue;
      }
      if (firstsGiven && s.waiting.empty() && s.resolving.empty() && (s.again.empty() || !seconds))
        break;
      auto wake = floodEnd;
      if (!told) {
        auto at = s.lastNew + kQuiet;
        if (!allForNow) at = std::max(at, browseEnd);
        wake = std::min(wake, std::max(at, now));
      }
      if (seconds && !s.again.empty()) wake = std::min(wake, secondsEnd);
      for (const Ticket& t : s.resolving) wake = std::min(wake, t.expires);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
      if (avahi_simple_poll_iterate(s.poll, static_cast<int>(std::max<long long>(left, 0)) + 1) !=
          0)
        break;
    }
    // Frees the browsers and the resolvers still at work with it.
    avahi_client_free(s.client);
  }
  avahi_simple_poll_free(s.poll);

  std::stable_sort(s.found.begin(), s.found.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  std::vector<Announced> found;
  for (auto& f : s.found) found.push_back(std::move(f.computer));
  if (s.client != nullptr)
    span.End("browse", "", s.clientFailed ? AVAHI_ERR_DISCONNECTED : 0,
             "(" + std::to_string(found.size()) + " found of " + std::to_string(s.nextOrder) +
                 " announced, " + std::to_string(s.unanswered) + " never answered, " +
                 std::to_string(s.again.size()) + " without a second chance)");
  return found;
}

std::optional<Announced> ComputerOfAnnouncement(std::string_view hostName,
                                                std::string_view ipv4Address,
                                                bool resolverAsksMdns) {
  while (!hostName.empty() && hostName.back() == '.') hostName.remove_suffix(1);
  // A link-local IPv6 address would need its interface, which ssh would read
  // as a %-token; such a computer is reached by its mDNS name.
  std::string_view destination = hostName;
  if (!resolverAsksMdns && !ipv4Address.empty()) destination = ipv4Address;
  auto name = ssh::HostName::Of(BareHostName(hostName));
  auto where = ssh::HostName::Of(destination);
  if (!name || !where) return std::nullopt;
  return Announced{
      std::move(*name), std::move(*where), std::string(hostName), std::string(ipv4Address), {}};
}

std::string BareHostName(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  constexpr std::string_view kLocal = ".local";
  if (name.size() > kLocal.size() &&
      text::EqualsIgnoringCase(name.substr(name.size() - kLocal.size()), kLocal))
    name.remove_suffix(kLocal.size());
  return std::string(name);
}

}  // namespace tolvane::linux_be::avahi
