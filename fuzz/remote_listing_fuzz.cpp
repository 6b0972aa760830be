// SPDX-License-Identifier: GPL-3.0-or-later
// Another computer's listing as the listing command's output, read as it
// comes: large sizes as well as small ones, in pieces of any size. The input
// is a header and up to three parts; the listing is the first part, then the
// second part repeated (so that a few bytes of input make megabytes of
// output, past the listing's bounds), then the third. The listing, if one is
// read, then makes the drivers of a computer, which are listed.
//
// Header: byte 0, the size of the pieces the output arrives in (1 << (b %
// 17)); byte 1, how often the second part is repeated: once below 128, else
// 1 << (b % 25), so that half the inputs are small and quick.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/no_module_control.h"
#include "platform/base/utf8.h"
#include "platform/linux/kmod/listing.h"
#include "platform/linux/kmod/modprobe_config.h"
#include "platform/linux/kmod/module_source.h"

namespace {

namespace kmod = tolvane::linux_be::kmod;

// The computer as its listing describes it.
class Listed : public kmod::ModuleSource {
 public:
  explicit Listed(kmod::RemoteListing listing) : m_listing(std::move(listing)) {}
  std::optional<std::string> LoadedForListing() override { return m_listing.procModules; }
  std::optional<std::string> LoadedNow() override { return m_listing.procModules; }
  std::vector<std::optional<std::string>> Describe(const std::vector<std::string>& paths) override {
    std::vector<std::optional<std::string>> out;
    for (const auto& path : paths) {
      auto it = m_listing.tree->descriptions.find(kmod::BelowRelease(path, m_listing.release));
      out.emplace_back(it == m_listing.tree->descriptions.end() ? std::nullopt
                                                                : std::optional(it->second));
    }
    return out;
  }
  std::string Computer() const override { return "fuzzed"; }

 private:
  kmod::RemoteListing m_listing;
};

std::size_t Characters(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Feeds the output in pieces, as the ssh stream hands it on, and stops as
// the stream does: past the listing's bound, or when the reader has enough.
std::optional<kmod::RemoteListing> Read(const std::string& first, const std::string& repeated,
                                        std::size_t times, const std::string& last,
                                        std::size_t piece,
                                        std::shared_ptr<const kmod::ModuleTree> kept,
                                        bool* tooLarge) {
  kmod::ListingReader reader(std::move(kept));
  std::size_t total = 0;
  bool reading = true;
  auto feed = [&](std::string_view text) {
    for (std::size_t at = 0; reading && at < text.size(); at += piece) {
      std::string_view bytes = text.substr(at, piece);
      if (total + bytes.size() > kmod::kListingBytes) {
        *tooLarge = true;
        reading = false;
        return;
      }
      total += bytes.size();
      reading = reader.Feed(bytes);
    }
  };
  feed(first);
  // The repetitions in blocks of about 64 KiB, so that a short part
  // repeated often costs no more calls than a long one.
  const std::size_t perBlock =
      repeated.empty() ? 0 : std::max<std::size_t>(1, (std::size_t{1} << 16) / repeated.size());
  std::string block;
  for (std::size_t i = 0; i < std::min(perBlock, times); ++i) block += repeated;
  for (std::size_t done = 0; reading && perBlock != 0 && done < times; done += perBlock) {
    if (times - done < perBlock) block.resize(repeated.size() * (times - done));
    feed(block);
  }
  feed(last);
  if (*tooLarge) return std::nullopt;
  return reader.Finish();
}

void Check(const kmod::RemoteListing& listing) {
  FUZZ_CHECK(!listing.release.empty() && listing.release.find('/') == std::string::npos);
  FUZZ_CHECK(listing.tree != nullptr);
  FUZZ_CHECK(listing.config.size() <= kmod::kConfigFiles);
  for (const auto& [path, text] : listing.config) FUZZ_CHECK(text.size() <= kmod::kConfigFileBytes);
  for (const auto& [file, description] : listing.tree->descriptions)
    FUZZ_CHECK(Characters(description) <= kmod::kDescriptionCharacters);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = std::size_t{1} << (data[0] % 17);
  const std::size_t times = data[1] < 128 ? 1 : std::size_t{1} << (data[1] % 25);
  std::vector<std::string> parts = tolvane::fuzz::Parts(data + 2, size - 2, 3);
  if (parts[1].empty() && times > 1) return 0;

  bool tooLarge = false;
  std::optional<kmod::RemoteListing> listing =
      Read(parts[0], parts[1], times, parts[2], piece, nullptr, &tooLarge);
  if (!listing) return 0;
  Check(*listing);

  // The same output in one piece reads the same.
  const std::size_t whole = parts[0].size() + parts[1].size() * times + parts[2].size();
  if (whole <= (1u << 20)) {
    std::string text = parts[0];
    for (std::size_t i = 0; i < times; ++i) text += parts[1];
    text += parts[2];
    std::optional<kmod::RemoteListing> again = kmod::ParseListing(text);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->release == listing->release);
    FUZZ_CHECK(again->procModules == listing->procModules);
    FUZZ_CHECK(again->config == listing->config);
    FUZZ_CHECK(again->tree->texts.modulesDep == listing->tree->texts.modulesDep);
    FUZZ_CHECK(again->tree->descriptions == listing->tree->descriptions);
  }

  // Read again with its tree kept: what is known is not read again.
  bool again = false;
  std::optional<kmod::RemoteListing> kept =
      Read(parts[0], parts[1], times, parts[2], piece, listing->tree, &again);
  if (kept) Check(*kept);

  // The drivers of that computer.
  std::set<std::string> refused = kmod::RefusedByFiles(listing->config);
  std::shared_ptr<const kmod::ModuleTree> tree = listing->tree;
  std::shared_ptr<kmod::Drivers> drivers =
      kmod::MakeDrivers(tree->texts, refused, std::make_shared<tolvane::fuzz::NoModuleControl>(),
                        std::make_unique<Listed>(*listing));
  std::vector<tolvane::backend::ServiceEntry> entries;
  drivers->Enumerate(3, 3, entries);
  for (const auto& e : entries) FUZZ_CHECK(!e.name.empty() && !e.displayName.empty());
  return 0;
}
