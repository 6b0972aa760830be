// SPDX-License-Identifier: GPL-3.0-or-later
// The description cache of module files and the threads that fill it.

#include "platform/linux/kmod/descriptions.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/linux/kmod/kmod_context.h"
#include "platform/linux/kmod/listing.h"

namespace tolvane::linux_be::kmod {
namespace {

using Clock = std::chrono::steady_clock;

struct CachedDescription {
  std::int64_t mtime = 0;
  std::int64_t size = 0;
  std::string description;
};

// Kept for the whole process, so that a later listing finds what an earlier
// one read.
struct DescriptionCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedDescription> entries;
};
DescriptionCache& Cache() {
  static auto* cache = new DescriptionCache;
  return *cache;
}

// Only a regular file is read: a FIFO or a device listed in modules.dep
// would block the reader.
bool StatOf(const std::string& path, std::int64_t& mtime, std::int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  size = st.st_size;
  return true;
}

std::optional<std::string> CachedDescriptionOf(const std::string& path) {
  std::int64_t mtime = 0, size = 0;
  if (!StatOf(path, mtime, size)) return std::string();
  auto& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.find(path);
  if (it == cache.entries.end() || it->second.mtime != mtime || it->second.size != size)
    return std::nullopt;
  return it->second.description;
}

// Reads modinfo "description" of one module file and keeps it.
std::string Describe(kmod_ctx* ctx, const std::string& path) {
  std::int64_t mtime = 0, size = 0;
  if (!StatOf(path, mtime, size)) return {};
  std::string description;
  kmod_module* raw = nullptr;
  if (kmod_module_new_from_path(ctx, path.c_str(), &raw) == 0) {
    Module mod(raw);
    kmod_list* info = nullptr;
    if (kmod_module_get_info(mod.get(), &info) >= 0) {
      kmod_list* item;
      kmod_list_foreach(item, info) {
        const char* key = kmod_module_info_get_key(item);
        if (key != nullptr && std::string_view(key) == "description") {
          const char* value = kmod_module_info_get_value(item);
          description = value != nullptr ? value : "";
          break;
        }
      }
      kmod_module_info_free_list(info);
    }
  }
  auto& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.entries[path] = CachedDescription{mtime, size, description};
  return description;
}

// The files of one listing, read by a few threads; the listing waits for them
// only until its budget is spent.
struct DescribeJob {
  std::string dir;
  std::vector<std::string> paths;
  std::vector<std::optional<std::string>> results;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable done;
  std::size_t finished = 0;
  std::size_t workers = 0;
};

void DescribeWorker(std::shared_ptr<DescribeJob> job) {
  // A context of its own: libkmod's are not to be shared between threads.
  Context ctx = NewContext(job->dir, {}, /*noConfig=*/true);
  for (;;) {
    if (job->stop) break;
    std::size_t i = job->next.fetch_add(1);
    if (i >= job->paths.size()) break;
    std::string description = ctx ? Describe(ctx.get(), job->paths[i]) : std::string();
    std::lock_guard lock(job->mutex);
    job->results[i] = std::move(description);
  }
  std::lock_guard lock(job->mutex);
  if (++job->finished == job->workers) job->done.notify_all();
}

}  // namespace

std::vector<std::optional<std::string>> DescribeAll(const std::string& dir,
                                                    const std::vector<std::string>& paths,
                                                    std::chrono::milliseconds budget) {
  std::vector<std::optional<std::string>> out(paths.size());
  auto job = std::make_shared<DescribeJob>();
  job->dir = dir;
  std::vector<std::size_t> where;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    out[i] = CachedDescriptionOf(paths[i]);
    if (!out[i]) {
      job->paths.push_back(paths[i]);
      where.push_back(i);
    }
  }
  if (job->paths.empty()) return out;
  job->results.resize(job->paths.size());
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  job->workers = std::min<std::size_t>({cores, 8, job->paths.size()});
  auto deadline = Clock::now() + budget;
  std::vector<std::thread> threads;
  {
    // Held while starting, so that no worker counts itself finished before
    // the number of workers is known.
    std::unique_lock lock(job->mutex);
    for (std::size_t i = 0; i < job->workers; ++i) {
      try {
        threads.emplace_back(DescribeWorker, job);
      } catch (const std::system_error&) {
        break;
      }
    }
    job->workers = threads.size();
    if (!threads.empty())
      job->done.wait_until(lock, deadline, [&] { return job->finished == job->workers; });
    job->stop = true;
  }
  // A worker stops after the file it is reading, and the files are regular
  // ones, so this is short; no thread outlives the listing.
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < where.size(); ++k)
    if (job->results[k]) out[where[k]] = job->results[k];
  return out;
}

void ForgetDescriptions() {
  {
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
  }
  ForgetModuleTrees();
}

}  // namespace tolvane::linux_be::kmod
