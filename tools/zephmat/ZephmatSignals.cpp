// The handler of the signals that end a run. It may run at any point of
// the run, so it does only what is safe there: it reads a few lock-free
// atomics and fixed buffers, and calls the system directly (kill, waitpid,
// open, getdents64, unlinkat, rmdir, _exit). Nothing of the C or C++
// library that allocates or locks is used.
#include "ZephmatSignals.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Room for the export's folder, the import's and the files being written,
// with some to spare.
constexpr int kPaths = 8;
// Folders within a registered folder that are emptied too: the export's
// folder holds the folder of extracted files.
constexpr int kDepth = 4;
// Passes over a folder before giving up: a file made while the folder
// was read (by another thread) is removed on the next.
constexpr int kPasses = 8;

enum SlotState : int { kFree, kClaimed, kReady };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

Slot g_slots[kPaths];
std::atomic<pid_t> g_child{0};
std::atomic<bool> g_ending{false};

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Removes what the open folder holds, folders within it depth levels deep.
void EmptyFolder(int folder, int depth) {
  alignas(struct dirent64) char buffer[2048];
  for (;;) {
    const ssize_t filled = ::getdents64(folder, buffer, sizeof buffer);
    if (filled <= 0) return;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (IsDotOrDotDot(name)) continue;
      if (entry->d_type != DT_DIR && ::unlinkat(folder, name, 0) == 0) continue;
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      if (depth == 0) continue;
      const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      EmptyFolder(inner, depth - 1);
      ::close(inner);
      ::unlinkat(folder, name, AT_REMOVEDIR);
    }
  }
}

void Remove(const char* path) {
  // Linux answers EISDIR for a folder, POSIX allows EPERM.
  if (::unlink(path) == 0 || (errno != EISDIR && errno != EPERM)) return;
  for (int pass = 0; pass < kPasses; ++pass) {
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    EmptyFolder(folder, kDepth);
    ::close(folder);
    if (::rmdir(path) == 0 || (errno != ENOTEMPTY && errno != EEXIST)) return;
  }
}

void End(int signal) {
  // A second signal, on another thread, waits for the first to end the
  // process.
  if (g_ending.exchange(true)) {
    for (;;) ::pause();
  }
  // The child first: it may still be writing into a folder about to go.
  if (const pid_t child = g_child.load(); child > 0) {
    ::kill(child, signal);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (Slot& slot : g_slots)
    if (slot.state.load() == kReady) Remove(slot.path);
  ::_exit(128 + signal);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void ZephmatSignals::Install() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);

  // No SA_RESTART: a wait or a write that the signal interrupts is not
  // taken up again, though the handler never returns to it anyway.
  struct sigaction end {};
  end.sa_handler = End;
  end.sa_mask = EndingSignals();
  for (const int signal : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &end, nullptr);
  }
}

int ZephmatSignals::RemoveOnSignal(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPaths; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kReady);
    return i;
  }
  return -1;
}

void ZephmatSignals::Forget(int registration) {
  if (registration >= 0 && registration < kPaths) g_slots[registration].state.store(kFree);
}

void ZephmatSignals::SetChild(pid_t child) { g_child.store(child); }

ZephmatSignals::Held::Held() {
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, &_before);
}

ZephmatSignals::Held::~Held() { pthread_sigmask(SIG_SETMASK, &_before, nullptr); }
