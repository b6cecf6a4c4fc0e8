#include "framework/x_error_trap.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace iplug::igraphics {

namespace {

// One watched connection: the traps that watch it (nested on one thread, as a rule) share
// it. A slot without a display watches what its thread reads.
struct Slot {
  std::atomic<void*> display{nullptr};
  std::atomic<pthread_t> thread{};
  std::atomic<int> uses{0};
  std::atomic<unsigned long> caught{0};
};

constexpr int kSlots = 32;
Slot gSlots[kSlots];

std::mutex gMutex;
std::condition_variable gSlotFreed;
int gTraps = 0;  // traps in existence, under gMutex
std::atomic<bool> gPinned{false};
// The handler that was in place when our first trap was set: errors that are not ours go
// there.
std::atomic<XErrorHandler> gPrevious{nullptr};
std::atomic<int> gReportsLeft{12};

Slot* Watching(const Display* display) {
  for (Slot& s : gSlots) {
    if (s.uses.load() == 0) continue;
    const void* d = s.display.load();
    if (d == display || (!d && pthread_equal(s.thread.load(), pthread_self()))) return &s;
  }
  return nullptr;
}

int OnXError(Display* display, XErrorEvent* error) {
  if (Slot* s = Watching(display)) {
    s->caught.fetch_add(1);
    // Getting the error's text makes no request on the connection, as a handler must not.
    const int left = gReportsLeft.load() > 0 ? gReportsLeft.fetch_sub(1) : 0;
    if (left > 0) {
      char text[128] = "";
      XGetErrorText(display, error->error_code, text, sizeof text);
      std::fprintf(stderr, "editor window: X error caught: %s (request %u.%u, resource 0x%lx)\n", text,
                   unsigned{error->request_code}, unsigned{error->minor_code}, error->resourceid);
      if (left == 1) std::fprintf(stderr, "editor window: further X errors are caught without a report\n");
    }
    return 0;
  }
  const XErrorHandler previous = gPrevious.load();
  return previous && previous != OnXError ? previous(display, error) : 0;
}

// Keeps the library that holds the handler loaded for the rest of the process: another
// handler was installed over ours while a trap was set, and whoever installed it may put
// ours back later, when no trap would remove it again. Called without our mutex held:
// the loader takes a lock of its own.
void PinHandler() {
  if (gPinned.exchange(true)) return;
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<const void*>(&OnXError), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map)
    return;
  if (!map->l_name || map->l_name[0] == '\0') return;  // the main program
  if (void* handle = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

}  // namespace

XErrorTrap::XErrorTrap(void* display) : mDisplay(display) {
  std::unique_lock<std::mutex> lock(gMutex);
  const pthread_t self = pthread_self();
  Slot* slot = nullptr;
  for (;;) {
    // The slot a trap around this one already holds, else a free one.
    for (Slot& s : gSlots)
      if (s.uses.load() > 0 && s.display.load() == display && (display || pthread_equal(s.thread.load(), self))) {
        slot = &s;
        break;
      }
    for (Slot& s : gSlots) {
      if (slot) break;
      if (s.uses.load() > 0) continue;
      s.display.store(display);
      s.thread.store(self);
      slot = &s;
    }
    if (slot) break;
    gSlotFreed.wait(lock);
  }
  mSlot = static_cast<int>(slot - gSlots);
  mStart = slot->caught.load();
  slot->uses.fetch_add(1);
  if (gTraps++ == 0) {
    const XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError) gPrevious.store(previous);
  }
}

XErrorTrap::~XErrorTrap() {
  bool replaced = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (--gTraps == 0) {
      const XErrorHandler current = XSetErrorHandler(gPrevious.load());
      // Someone installed a handler while ours was in place: theirs stays.
      replaced = current != OnXError;
      if (replaced) XSetErrorHandler(current);
    }
    if (gSlots[mSlot].uses.fetch_sub(1) == 1) gSlotFreed.notify_all();
  }
  if (replaced) PinHandler();
}

int XErrorTrap::Sync() {
  if (mDisplay) XSync(static_cast<Display*>(mDisplay), False);
  return Errors();
}

int XErrorTrap::Errors() const { return static_cast<int>(gSlots[mSlot].caught.load() - mStart); }

}  // namespace iplug::igraphics
