// mDNS discovery through the Avahi client library: one browsing session per
// listing, its browsers and resolvers, and what an announcement resolves to.

#include "platform/linux/avahi/discovery.h"

#include <algorithm>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/text.h"
#include "platform/base/trace.h"

namespace tolvane::linux_be::avahi {
namespace {

using Clock = std::chrono::steady_clock;

// One browsing session; lives on the stack of EnumerateServers.
struct Session {
  AvahiSimplePoll* poll = nullptr;
  AvahiClient* client = nullptr;
  std::vector<AvahiServiceBrowser*> browsers;
  std::size_t browsersDone = 0;
  std::size_t resolving = 0;
  unsigned nextOrder = 0;
  bool resolverAsksMdns = false;
  struct Found {
    unsigned order;
    Announced computer;
  };
  std::vector<Found> found;  // in discovery order once sorted
  struct Ticket {
    Session* session;
    unsigned order;
  };
  std::vector<std::unique_ptr<Ticket>> tickets;
  bool clientFailed = false;
};

void OnResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                AvahiResolverEvent event, const char*, const char* type, const char*,
                const char* hostName, const AvahiAddress* address, uint16_t, AvahiStringList*,
                AvahiLookupResultFlags, void* userdata) {
  auto* ticket = static_cast<Session::Ticket*>(userdata);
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
      s->found.push_back({ticket->order, std::move(*c)});
    }
  }
  avahi_service_resolver_free(resolver);
  --s->resolving;
}

void OnBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
              AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
              AvahiLookupResultFlags flags, void* userdata) {
  auto* s = static_cast<Session*>(userdata);
  switch (event) {
    case AVAHI_BROWSER_NEW: {
      // This computer's own announcements: it is listed first already, under
      // the name the service manager knows it by.
      if (flags & AVAHI_LOOKUP_RESULT_LOCAL) break;
      auto ticket = std::make_unique<Session::Ticket>(Session::Ticket{s, s->nextOrder++});
      if (avahi_service_resolver_new(
              avahi_service_browser_get_client(browser), interface, protocol, name, type, domain,
              // Without mDNS in the resolver the
              // address is what ssh is given.
              s->resolverAsksMdns ? AVAHI_PROTO_UNSPEC : AVAHI_PROTO_INET,
              static_cast<AvahiLookupFlags>(0), OnResolved, ticket.get()) != nullptr) {
        ++s->resolving;
        s->tickets.push_back(std::move(ticket));
      }
      break;
    }
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_FAILURE:
      ++s->browsersDone;
      break;
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
      break;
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
  if (s.client == nullptr) span.End("connect to the daemon", "", error, avahi_strerror(error));
  if (s.client != nullptr) {
    for (const auto& type : options.serviceTypes) {
      AvahiServiceBrowser* b =
          avahi_service_browser_new(s.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                    nullptr, static_cast<AvahiLookupFlags>(0), OnBrowse, &s);
      if (b != nullptr) s.browsers.push_back(b);
    }
    auto deadline = Clock::now() + options.browseTime;
    while (!s.clientFailed && !s.browsers.empty()) {
      bool settled = s.browsersDone >= s.browsers.size() && s.resolving == 0;
      if (settled) break;
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      if (avahi_simple_poll_iterate(s.poll, static_cast<int>(left)) != 0) break;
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
             "(" + std::to_string(found.size()) + " found)");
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
  return Announced{std::move(*name), std::move(*where), {}};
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
