// The program Corva itself under a private Xvfb display, through a JACK server that goes
// away and comes back, with a JACK MIDI input open.

#include <chrono>
#include <thread>

#include "tests/app/app_env.h"
#include "tests/app/jack_peer.h"
#include "tests/app/x_display.h"

namespace corva::test {
namespace {

std::string errorBox() { return capture({"xdotool", "search", "--name", "^Error$"}); }

template <class F>
bool within(F done) {
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(100ms);
  return done();
}

TEST(ProgramThroughJack, TheMessageGoesWhenTheServerComesBackAndQuitAfterItEndedExitsNormally) {
  AppEnv env;
  Display display;
  ASSERT_TRUE(display.ok);
  ::setenv("CORVA_INSTANCE_NAME", ("corva-program-jack-test-" + std::to_string(::getpid())).c_str(), 1);
  JackServer server("program", 256);
  ASSERT_TRUE(server.ready());
  auto sender = std::make_unique<JackMidiSender>();
  env.writeSettings("[audio]\ndriver=1\noutdev=system\n[midi]\nindev=" + sender->portName() + "\n");
  const pid_t corva = start({CORVA_PROGRAM});
  const std::string id = findWindow("Tembrix Audio Corva-1");
  ASSERT_TRUE(within([] { return jackClientExists("Corva") && jackClientExists("RtMidi Input Client"); }));

  // The server dies: the program says so, and takes it back once the sound returns.
  server.kill();
  sender->forget();
  EXPECT_TRUE(within([] { return !errorBox().empty(); }));
  ASSERT_TRUE(server.restart());
  sender = std::make_unique<JackMidiSender>();
  EXPECT_TRUE(within([] { return errorBox().empty(); }));
  EXPECT_TRUE(within([] { return jackClientExists("RtMidi Input Client"); }));

  // It ends in order this time; the message is answered, then File > Quit.
  server.kill(SIGTERM);
  sender->forget();
  ASSERT_TRUE(within([] { return !errorBox().empty(); }));
  for (std::string box; !(box = errorBox()).empty(); std::this_thread::sleep_for(300ms))
    finish(start({"xdotool", "mousemove", "--window", box.substr(0, box.find('\n')), "20", "20", "key", "Return"}), 5s);
  quitFromMenu(id);
  EXPECT_EQ(finish(corva, 15s), 0);
}

}  // namespace
}  // namespace corva::test
