// X errors around the module's editor, in the in-process host under Xvfb: a host that
// hands the view a window that is not there, or destroys its window while the view is
// attached, gets results and keeps running; its own X error handler, installed before
// the module is loaded, still receives the host's errors and none of the editor's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "tests/plugin/editor_fixture.h"
#include "tests/support/data_home.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using namespace Steinberg;
using namespace corvatest;
using namespace std::chrono_literals;

const corva::test::ScopedDataHome dataHome;

constexpr Vst::ParamID kTone = 0, kTrigger = 6;
constexpr int kToneX = 108, kToneY = 121, kTriggerX = 344, kTriggerY = 319;

// The host's own connection, and the errors its handler received on it and elsewhere.
Display* gHostDisplay = nullptr;
std::atomic<int> gHostErrors{0}, gOtherErrors{0};

int HostHandler(Display* display, XErrorEvent*) {
  ++(display == gHostDisplay ? gHostErrors : gOtherErrors);
  return 0;
}

Module& TheModule() {
  static Module* m = [] {
    gHostDisplay = XOpenDisplay(nullptr);
    XSetErrorHandler(HostHandler);
    return new Module(ModulePath());
  }();
  return *m;
}

// Whether the host's handler is the one in place.
bool HostHandlerInPlace() {
  const XErrorHandler current = XSetErrorHandler(HostHandler);
  return current == HostHandler;
}

// A request of the host's that fails: the error reaches the host's handler.
void HostBadRequest() {
  XMapWindow(gHostDisplay, 0x7ffffff0);
  XSync(gHostDisplay, False);
}

class EditorXErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheModule().ok()) << TheModule().error();
    ASSERT_TRUE(gHostDisplay);
  }
  void TearDown() override {
    EXPECT_EQ(gOtherErrors.load(), 0) << "the editor's errors reached the host's handler";
    EXPECT_TRUE(HostHandlerInPlace());
  }
  HostLoop loop;
};

TEST_F(EditorXErrors, AttachedToAWindowThatIsNotThereFailsAndLeavesNothing) {
  Instance in(TheModule().factory());
  ASSERT_TRUE(in.ok());
  IPlugView* view = nullptr;
  const ::Window gone = XCreateSimpleWindow(gHostDisplay, DefaultRootWindow(gHostDisplay), 0, 0, 64, 64, 0, 0, 0);
  XDestroyWindow(gHostDisplay, gone);
  XSync(gHostDisplay, False);
  loop.call([&] {
    view = in.controller()->createView(Vst::ViewType::kEditor);
    ASSERT_TRUE(view);
    view->setFrame(loop.frame());
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(gone), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x7ffffff0), kPlatformTypeX11EmbedWindowID), kResultFalse);
  });
  ASSERT_TRUE(view);
  EXPECT_EQ(loop.registrations(), 0);
  // Nothing half-made stands in the way of the same view in a real window.
  ParentWindow window(648, 431);
  loop.call([&] { EXPECT_EQ(view->attached(window.id(), kPlatformTypeX11EmbedWindowID), kResultOk); });
  EXPECT_GT(loop.registrations(), 0);
  Settled(window);
  loop.call([&] {
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
  });
}

TEST_F(EditorXErrors, HostDestroysItsWindowWhileTheViewIsAttached) {
  OpenEditor ed(TheModule(), loop);
  ASSERT_TRUE(ed.attached);
  ed.settled();
  // The editor keeps being driven (and asked to draw) with its window gone.
  ed.window.reset();
  loop.call([&] { ed.instance.controller()->setParamNormalized(kTone, 1.0); });
  std::this_thread::sleep_for(300ms);
  loop.call([&] { EXPECT_EQ(ed.view->removed(), kResultOk); });
  ed.attached = false;
  EXPECT_EQ(loop.registrations(), 0);
}

TEST_F(EditorXErrors, ThenANewEditorDrawsAndPlaysFromTheMouse) {
  OpenEditor ed(TheModule(), loop);
  ASSERT_TRUE(ed.attached);
  const Image shown = ed.settled();
  EXPECT_LT(DifferingShare(shown, OffscreenPicture(648, 431), 24), 0.01);
  Instance& in = ed.instance;
  Vst::IEditController* c = in.controller();
  ASSERT_EQ(in.start(48000, 512), kResultOk);
  int ox = 0, oy = 0;
  ed.window->origin(ox, oy);
  const double tone0 = c->getParamNormalized(kTone);
  ASSERT_TRUE(XdoTool("mousemove " + At(ox + kToneX, oy + kToneY) + " mousedown 1 mousemove " +
                      At(ox + kToneX, oy + kToneY - 10) + " mousemove " + At(ox + kToneX, oy + kToneY - 48) +
                      " mouseup 1"));
  EXPECT_TRUE(WaitFor([&] { return c->getParamNormalized(kTone) > tone0; }));
  // The trigger held with the pointer sounds; the host's errors made meanwhile, while the
  // editor draws on its thread, all reach the host's handler.
  ASSERT_TRUE(XdoTool("mousemove " + At(ox + kTriggerX, oy + kTriggerY) + " mousedown 1"));
  ASSERT_TRUE(WaitFor([&] { return c->getParamNormalized(kTrigger) == 1.0; }));
  const int before = gHostErrors.load();
  for (int i = 0; i < 40; ++i) {
    HostBadRequest();
    ASSERT_EQ(in.process(512), kResultOk);
  }
  EXPECT_EQ(gHostErrors.load(), before + 40);
  ASSERT_TRUE(XdoTool("mouseup 1"));
  EXPECT_GT(PeakAbs(in.left, in.left.size() - 9600, in.left.size()), 0.01);
}

TEST_F(EditorXErrors, TheHostsHandlerStillReceivesItsErrors) {
  const int before = gHostErrors.load();
  HostBadRequest();
  EXPECT_EQ(gHostErrors.load(), before + 1);
}

}  // namespace
