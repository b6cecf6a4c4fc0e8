// VST3HostNotifier: what the plug-in tells its host arrives in order, a waiting restart
// absorbs later ones, and the host is never called with the notifier's lock held.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/vst3_host_notifier.h"

namespace {

using namespace Steinberg;

// Records each call; from inside each one it asks the notifier, on another thread, whether
// anything waits, which cannot finish while the notifier holds its lock.
class Handler : public Vst::IComponentHandler {
 public:
  explicit Handler(iplug::VST3HostNotifier& n) : notifier(n) {}
  tresult PLUGIN_API beginEdit(Vst::ParamID id) override { return note("b", std::to_string(id)); }
  tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue v) override {
    return note("p", std::to_string(id) + "=" + std::to_string(v).substr(0, 3));
  }
  tresult PLUGIN_API endEdit(Vst::ParamID id) override { return note("e", std::to_string(id)); }
  tresult PLUGIN_API restartComponent(int32 flags) override { return note("r", std::to_string(flags)); }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  std::vector<std::string> calls;
  bool calledUnderLock = false;

 private:
  // The call's kind and its arguments, e.g. "p" and "3=0.5".
  tresult note(const char* kind, const std::string& arguments) {
    calls.push_back(kind + arguments);
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> answer = answered->get_future();
    std::thread([this, answered] {
      (void)notifier.HasPending();
      answered->set_value();
    }).detach();
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) calledUnderLock = true;
    return kResultOk;
  }
  iplug::VST3HostNotifier& notifier;
};

TEST(VST3HostNotifier, DeliversInOrderJoinsRestartsAndHoldsNoLockInTheHost) {
  iplug::VST3HostNotifier notifier;
  notifier.PerformEdit(3, 0.5);  // no handler yet: nobody to tell
  Handler handler(notifier);
  notifier.SetHandler(&handler);
  notifier.BeginEdit(1);
  notifier.Restart(1);
  notifier.PerformEdit(1, 0.25);
  notifier.Restart(4);  // joins the one that waits, in its place
  notifier.EndEdit(1);
  EXPECT_TRUE(handler.calls.empty());  // nothing reaches the host before delivery
  notifier.Deliver();
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"b1", "r5", "p1=0.2", "e1"}));

  // An immediate restart takes a waiting one with it, and leaves the edits queued.
  handler.calls.clear();
  notifier.Restart(8);
  notifier.PerformEdit(2, 1.0);
  notifier.RestartNow(16);
  EXPECT_EQ(handler.calls, std::vector<std::string>{"r24"});
  notifier.Deliver();
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"r24", "p2=1.0"}));
  EXPECT_FALSE(notifier.HasPending());
  EXPECT_FALSE(handler.calledUnderLock);
  notifier.SetHandler(nullptr);
}

}  // namespace
