#pragma once
// Keeps the X errors of the editor's own requests away from the process's error handler.
//
// Xlib has one error handler per process; its default prints the error and ends the
// process, and a host may have installed one of its own. While at least one trap exists
// a handler of ours is in place: an error on a connection a trap watches is counted for
// that trap and reported on stderr (a few per process), and every other error goes on to
// the handler that was in place before. The last trap to end puts that handler back, so
// the host's handler is in place whenever the editor is not inside one of its X calls.
//
// Traps nest and may be held on several threads at once. The mutex that guards the
// handler's installation is held only while a trap is set or ended, never around the X
// calls themselves or a call into a host; the handler takes no lock.

namespace iplug::igraphics {

class XErrorTrap {
 public:
  // Watches `display` (a Display*); with null, every connection this thread reads while
  // the trap exists (a connection being opened, before it is known).
  explicit XErrorTrap(void* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits until the server has answered every request made on the watched connection so
  // far, then gives Errors().
  [[nodiscard]] int Sync();
  // The errors caught on the watched connection since the trap was set.
  [[nodiscard]] int Errors() const;

 private:
  void* mDisplay;
  int mSlot = 0;
  unsigned long mStart = 0;
};

}  // namespace iplug::igraphics
