// The program's window in this process on a private Xvfb display, first without a window
// manager and then under openbox, which reparents it into a frame of its own: a held
// space bar plays the trigger for the whole hold with the keyboard's auto-repeat on and
// off; a screenshot of a window partly off the screen shows the whole editor; dragging
// only the window's height makes the editor follow the height. Then the desktop's scale
// goes to 2 while the program runs: the face fills the area below the menu at both
// scales, a click on the drawn trigger plays it, and a drag of the frame's corner keeps
// the editor's proportion.

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "framework/igraphics.h"
#include "platform/main_window.h"
#include "plugin/corva_plug.h"
#include "tests/app/window_in_process.h"
#include "ui/face_model.h"

// After the test headers: Xlib's macros would clash with theirs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corva::test {
namespace {

using namespace app;
using Clock = std::chrono::steady_clock;

struct Hold {
  int presses = 0, releases = 0;
  double heldSeconds = 0;  // from the trigger's rise to its fall
  double atEnd = 0;        // the trigger just before the key goes up
};

// Holds the space bar for 2.5 s over the window, watching the trigger every 2 ms.
Hold holdSpace(StandaloneHost& host, const std::string& window, const char* repeat) {
  xdo({"xset", "r", repeat});
  xdo({"xdotool", "mousemove", "--window", window, "200", "200"});
  pumpFor(200);
  Hold hold;
  double last = trigger(host);
  Clock::time_point rose{};
  const unsigned watch = platform::AddTimer(2, [&] {
    const double now = trigger(host);
    if (now > 0.5 && last <= 0.5 && hold.presses++ == 0) rose = Clock::now();
    if (now <= 0.5 && last > 0.5 && hold.releases++ == 0)
      hold.heldSeconds = std::chrono::duration<double>(Clock::now() - rose).count();
    last = now;
    return true;
  });
  xdo({"xdotool", "keydown", "space"});
  pumpFor(2500);
  hold.atEnd = trigger(host);
  xdo({"xdotool", "keyup", "space"});
  pumpFor(300);
  platform::RemoveTimer(watch);
  return hold;
}

void expectWholeHold(StandaloneHost& host, const std::string& window) {
  for (const char* repeat : {"on", "off"}) {
    SCOPED_TRACE(std::string("auto-repeat ") + repeat);
    const Hold hold = holdSpace(host, window, repeat);
    EXPECT_EQ(hold.atEnd, 1.0);
    EXPECT_EQ(hold.presses, 1);
    EXPECT_EQ(hold.releases, 1);
    // The key is down for 2.5 s; a busy machine may see the trigger's rise late.
    EXPECT_GT(hold.heldSeconds, 2.0);
  }
}

// The share of pure black pixels in a PNG file, or 1 when it cannot be read.
double blackShare(const std::string& path, int& w, int& h) {
  int n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!px) return 1.0;
  std::size_t black = 0;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < count; ++i) black += px[3 * i] == 0 && px[3 * i + 1] == 0 && px[3 * i + 2] == 0;
  stbi_image_free(px);
  return static_cast<double>(black) / static_cast<double>(count);
}

// Publishes the scale at which the toolkit draws windows in the display's settings,
// owned by `owner` as a desktop's settings daemon owns them (one integer setting, in this
// machine's little-endian order).
void setDesktopScale(::Display* dpy, ::Window owner, std::uint32_t scale) {
  std::uint32_t words[12] = {0, scale, 1, 23u << 16, 0, 0, 0, 0, 0, 0, scale, scale};
  std::memcpy(&words[4], "Gdk/WindowScalingFactor", 23);
  const Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
  XChangeProperty(dpy, owner, settings, settings, 8, PropModeReplace, reinterpret_cast<unsigned char*>(words),
                  sizeof words);
  XSetSelectionOwner(dpy, XInternAtom(dpy, "_XSETTINGS_S0", False), owner, CurrentTime);
  XSync(dpy, False);
}

// The top-level window moved onto the screen: the editor's window fills it below the menu
// bar, at `scale` device pixels per editor unit, and shows the face there (pure black is
// the colour outside the editor).
void expectFaceFills(::Display* dpy, const std::string& id, StandaloneHost& host, int scale) {
  xdo({"xdotool", "windowmove", id, "0", "0"});
  const auto top = static_cast<::Window>(std::stoul(id));
  const auto editor = reinterpret_cast<::Window>(host.Plug()->GetUI()->GetWindow());
  XWindowAttributes t{}, e{};
  int x = 0, y = 0;
  ::Window child = 0;
  // Up to 5 s for the sizes to settle on a loaded machine.
  for (int i = 0; i < 250; ++i) {
    pumpFor(20);
    XGetWindowAttributes(dpy, top, &t);
    XGetWindowAttributes(dpy, editor, &e);
    XTranslateCoordinates(dpy, editor, top, 0, 0, &x, &y, &child);
    if (e.width == t.width && y + e.height == t.height && i >= 10) break;
  }
  EXPECT_EQ(x, 0);
  EXPECT_GT(y, 10 * scale);  // the menu bar
  EXPECT_EQ(e.width, t.width);
  EXPECT_EQ(y + e.height, t.height);
  EXPECT_EQ(e.width, host.Plug()->GetEditorWidth() * scale);
  XImage* image = XGetImage(dpy, top, 0, y, static_cast<unsigned>(t.width), static_cast<unsigned>(t.height - y),
                            AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  long black = 0;
  for (int j = 0; j < image->height; ++j)
    for (int i = 0; i < image->width; ++i) black += (XGetPixel(image, i, j) & 0xffffff) == 0;
  EXPECT_LT(static_cast<double>(black) / (image->width * image->height), 0.02);
  XDestroyImage(image);
}

TEST(ProgramWindowManager, HeldSpaceScreenshotAndHeightDrag) {
  ::unsetenv("GDK_SCALE");  // the desktop's setting decides the scale
  WindowInProcess program;
  ::Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const ::Window settings = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  setDesktopScale(dpy, settings, 1);
  ASSERT_TRUE(program.open());
  StandaloneHost* host = program.host;
  AppWindow& window = *program.window;
  const std::string& id = program.id;

  {
    SCOPED_TRACE("no window manager");
    expectWholeHold(*host, id);
  }

  // Partly off the screen, the screenshot still shows the whole editor.
  xdo({"xdotool", "windowmove", id, "-300", "-200"});
  pumpFor(300);
  const std::string shot = program.env.path + "/off-screen.png";
  ASSERT_TRUE(window.SaveWindowPng(shot));
  int w = 0, h = 0;
  EXPECT_LT(blackShare(shot, w, h), 0.02);
  EXPECT_EQ(w, 648);
  EXPECT_EQ(h, 431);
  xdo({"xdotool", "windowmove", id, "100", "100"});

  // openbox takes the window into a frame of its own and makes it the active window.
  const pid_t wm = start({"openbox"});
  ASSERT_GT(wm, 0);
  for (int i = 0; i < 250 && xdo({"xdotool", "getactivewindow"}) != id; ++i) {
    xdo({"xdotool", "windowactivate", id});
    pumpFor(20);
  }
  ASSERT_EQ(xdo({"xdotool", "getactivewindow"}), id);
  {
    SCOPED_TRACE("openbox");
    expectWholeHold(*host, id);
  }

  // A drag of the height alone: the height leads and the width follows it.
  xdo({"xdotool", "windowsize", id, "648", "700"});
  pumpFor(1000);
  const int ew = host->Plug()->GetEditorWidth(), eh = host->Plug()->GetEditorHeight();
  EXPECT_GT(eh, 600);
  EXPECT_GT(ew, 900);
  EXPECT_NEAR(static_cast<double>(ew) / eh, 648.0 / 431.0, 0.01);
  {
    SCOPED_TRACE("scale 1");
    expectFaceFills(dpy, id, *host, 1);
  }

  // The desktop goes to twice the size: the window keeps its size in units. It goes back
  // to its first size before, so that at twice that it stays on the screen.
  xdo({"xdotool", "windowsize", id, "648", "456"});
  setDesktopScale(dpy, settings, 2);
  for (int i = 0; i < 250 && window.Window()->ScaleFactor() != 2; ++i) pumpFor(20);
  ASSERT_EQ(window.Window()->ScaleFactor(), 2);
  pumpFor(500);
  {
    SCOPED_TRACE("scale 2");
    expectFaceFills(dpy, id, *host, 2);
  }

  // A click where the trigger is drawn plays it.
  auto* plug = dynamic_cast<CorvaPlug*>(host->Plug());
  ASSERT_NE(plug, nullptr);
  const FaceModel& face = plug->uiModel.face;
  float cx = 0.f, cy = 0.f;
  ASSERT_TRUE(faceControlCentre(kTrigger, cx, cy));
  const std::string editor = std::to_string(reinterpret_cast<std::uintptr_t>(host->Plug()->GetUI()->GetWindow()));
  xdo({"xdotool", "mousemove", "--window", editor,
       std::to_string(std::lround((face.originX + cx * face.pixelScale) * 2)),
       std::to_string(std::lround((face.originY + cy * face.pixelScale) * 2)), "mousedown", "1"});
  for (int i = 0; i < 250 && trigger(*host) != 1.0; ++i) pumpFor(20);
  EXPECT_EQ(trigger(*host), 1.0);
  xdo({"xdotool", "mouseup", "1"});
  for (int i = 0; i < 250 && trigger(*host) != 0.0; ++i) pumpFor(20);
  EXPECT_EQ(trigger(*host), 0.0);

  // A drag of the frame's bottom-right corner: the editor keeps its proportion.
  ::Window root = 0, frame = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(dpy, static_cast<::Window>(std::stoul(id)), &root, &frame, &children, &count));
  if (children) XFree(children);
  XWindowAttributes f{};
  XGetWindowAttributes(dpy, frame, &f);
  xdo({"xdotool", "mousemove", std::to_string(f.x + f.width - 2), std::to_string(f.y + f.height - 2), "mousedown",
       "1"});
  for (int i = 0; i < 10; ++i) xdo({"xdotool", "mousemove_relative", "--", "30", "10"});
  xdo({"xdotool", "mouseup", "1"});
  {
    SCOPED_TRACE("scale 2, after the drag");
    expectFaceFills(dpy, id, *host, 2);
  }
  const int dw = host->Plug()->GetEditorWidth(), dh = host->Plug()->GetEditorHeight();
  EXPECT_GT(dw, 700);
  EXPECT_NEAR(static_cast<double>(dw) / dh, 648.0 / 431.0, 0.01);
  window.Destroy();
  stop(wm);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace corva::test
