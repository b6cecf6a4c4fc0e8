// X errors around the module's editor under Xvfb, with a host error handler installed
// before the module loads: after each case it gets the host's errors and no editor's.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <string>
#include <thread>

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "tests/plugin/editor_fixture.h"
#include "tests/support/data_home.h"

#include <X11/Xlib.h>  // last: its macros clash with names in the headers above

namespace {

using namespace Steinberg;
using namespace corvatest;

const corva::test::ScopedDataHome dataHome;
constexpr Vst::ParamID kTone = 0, kTrigger = 6;
constexpr int kTriggerX = 344, kTriggerY = 319;  // in the 648-pixel editor
Display* gHost = nullptr;                        // the host's own connection
std::atomic<int> gHostErrors{0}, gOtherErrors{0};

int HostHandler(Display* display, XErrorEvent*) {
  ++(display == gHost ? gHostErrors : gOtherErrors);
  return 0;
}

Module& TheModule() {
  static Module* m = [] {
    gHost = XOpenDisplay(nullptr);
    XSetErrorHandler(HostHandler);
    return new Module(ModulePath());
  }();
  return *m;
}

// A failing request of the host's, answered.
void HostError() {
  XMapWindow(gHost, 0x7ffffff0);
  XSync(gHost, False);
}

// Keeps the GL driver the editor loaded in memory, as a host that draws with OpenGL
// itself does: Mesa's software driver keeps a few hundred bytes for a window destroyed
// under it, which would show as lost once the driver is unloaded.
void KeepGlDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name;
        if (name.size() > 7 && name.ends_with("_dri.so"))
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

class EditorXErrors : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TheModule().ok() && gHost) << TheModule().error(); }
  void TearDown() override {
    EXPECT_EQ(gOtherErrors.load(), 0) << "the editor's errors reached the host's handler";
    const int before = gHostErrors.load();
    HostError();
    EXPECT_EQ(gHostErrors.load(), before + 1);
    EXPECT_EQ(XSetErrorHandler(HostHandler), HostHandler);
  }
  HostLoop loop;
};

TEST_F(EditorXErrors, AttachedToAWindowThatIsNotThereFailsAndLeavesNothing) {
  Instance in(TheModule().factory());
  const ::Window gone = XCreateSimpleWindow(gHost, DefaultRootWindow(gHost), 0, 0, 64, 64, 0, 0, 0);
  XDestroyWindow(gHost, gone);
  XSync(gHost, False);
  loop.call([&] {
    IPlugView* view = in.controller()->createView(Vst::ViewType::kEditor);
    view->setFrame(loop.frame());
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(gone), kPlatformTypeX11EmbedWindowID), kResultFalse);
    view->release();
  });
  EXPECT_EQ(loop.registrations(), 0);
}

TEST_F(EditorXErrors, HostDestroysItsWindowWhileTheViewIsAttached) {
  OpenEditor ed(TheModule(), loop);
  ASSERT_TRUE(ed.attached);
  ed.settled();
  KeepGlDriverLoaded();
  ed.window.reset();  // the editor is driven and asked to draw without its window
  loop.call([&] { ed.instance.controller()->setParamNormalized(kTone, 1.0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  loop.call([&] { EXPECT_EQ(ed.view->removed(), kResultOk); });
  ed.attached = false;
  EXPECT_EQ(loop.registrations(), 0);
}

TEST_F(EditorXErrors, ThenANewEditorDrawsAndPlaysFromTheMouse) {
  OpenEditor ed(TheModule(), loop);
  ASSERT_TRUE(ed.attached);
  EXPECT_LT(DifferingShare(ed.settled(), OffscreenPicture(648, 431), 24), 0.01);
  Instance& in = ed.instance;
  ASSERT_EQ(in.start(48000, 512), kResultOk);
  int ox = 0, oy = 0;
  ed.window->origin(ox, oy);
  // The trigger held with the pointer sounds; the host's errors made meanwhile, while the
  // editor draws on the host's interface thread, all reach the host's handler.
  ASSERT_TRUE(XdoTool("mousemove " + At(ox + kTriggerX, oy + kTriggerY) + " mousedown 1"));
  ASSERT_TRUE(WaitFor([&] { return in.controller()->getParamNormalized(kTrigger) == 1.0; }));
  const int before = gHostErrors.load();
  for (int i = 0; i < 40; ++i) {
    HostError();
    ASSERT_EQ(in.process(512), kResultOk);
  }
  EXPECT_EQ(gHostErrors.load(), before + 40);
  ASSERT_TRUE(XdoTool("mouseup 1"));
  EXPECT_GT(PeakAbs(in.left, in.left.size() - 9600, in.left.size()), 0.01);
}

}  // namespace
