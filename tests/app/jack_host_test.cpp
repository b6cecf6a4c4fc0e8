// The host through a real JACK server (dummy back end): sound from a MIDI note at every
// period, the fall-back from a device that has gone, a server that dies while playing,
// and MIDI input into the plug-in's queues.

#include <chrono>
#include <cmath>
#include <thread>

#include "bench/pitch_estimate.h"
#include "tests/app/app_env.h"
#include "tests/app/jack_peer.h"

namespace corva::test {
namespace {

using app::StandaloneHost;
using namespace std::chrono_literals;

template <class F>
bool waitFor(F done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// True once the sender has handed every message to the server, after a moment more for
// the receiver's callback to queue what reached it.
bool handedOn(JackMidiSender& sender) {
  const bool idle = waitFor([&] { return sender.idle(); });
  std::this_thread::sleep_for(50ms);
  return idle;
}

std::size_t onset(const std::vector<float>& x) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 1e-4f) return i;
  return x.size();
}

// The sound the instrument makes with the trigger held from the first frame, rendered
// through the host's callback without a device.
std::vector<float> referenceSound(std::size_t frames) {
  StandaloneHost& host = playingHost();
  std::vector<float> out;
  std::vector<double> buf(128);
  (void)StandaloneHost::AudioCallback(buf.data(), nullptr, 64, 0, 0, &host);  // the faded first buffer
  while (out.size() < frames) {
    StandaloneHost::AudioCallback(buf.data(), nullptr, 64, 0, 0, &host);
    out.insert(out.end(), buf.begin(), buf.begin() + 64);
  }
  StandaloneHost::Destroy();
  return out;
}

std::string jackSettings(const std::string& outdev, const std::string& midiIn = "off") {
  return "[audio]\ndriver=1\noutdev=" + outdev + "\nsr=44100\nbuffer=512\n[midi]\nindev=" + midiIn + "\n";
}

TEST(JackHost, MidiNotePlaysAtTheInstrumentsPitchAtEveryPeriod) {
  AppEnv env;
  const std::vector<float> reference = referenceSound(48000 * 3);
  const bench::PitchEstimate want = bench::estimatePitch(reference, 4800, 48000 * 3, 48000);
  ASSERT_GT(want.meanHz, 0.0);

  for (unsigned period : {64u, 96u, 192u, 1024u}) {
    SCOPED_TRACE(period);
    // A period the server could not serve in time (a busy machine) leaves a gap in the
    // recording that raises the pitch heard: such a take is made again, up to three times.
    for (int take = 1; take <= 3; ++take) {
      SCOPED_TRACE(take);
      JackServer server("periods", period);
      ASSERT_TRUE(server.ready());
      JackRecorder rec;
      JackMidiSender sender;
      ASSERT_TRUE(rec.ok() && sender.ok());
      env.writeSettings(jackSettings("corvarec", sender.portName()));
      int boxes = 0;
      StandaloneHost* host = countingHost(boxes);
      ASSERT_TRUE(host->Init());
      ASSERT_TRUE(host->ApplyAudioSettings());
      EXPECT_EQ(boxes, 0);
      EXPECT_EQ(host->bufferSize, period);
      EXPECT_EQ(host->state.sampleRate, 48000u);  // the server's rate replaced 44100
      EXPECT_NE(env.readSettings().find("sr=48000"), std::string::npos);
      ASSERT_TRUE(waitFor([&] { return rec.frames() > 4800; }));
      const int xruns = rec.xruns();
      std::vector<float> got;
      std::size_t start = 0;
      const auto soundFor = [&](std::size_t frames) {
        got = rec.left();
        start = onset(got);
        return start + frames < got.size();
      };
      // The server drops a period's MIDI for a client that was late for it (a busy
      // machine): the note is sent again every 500 ms until it sounds.
      for (int sent = 0; sent < 20 && !soundFor(0); ++sent) {
        sender.send({0x90, 60, 100});
        waitFor([&] { return soundFor(0); }, 500ms);
      }
      ASSERT_TRUE(waitFor([&] { return soundFor(28800); }, 30s))
          << "recorded " << got.size() << " frames, sound from frame " << start;
      StandaloneHost::Destroy();
      const bool clean = rec.xruns() == xruns;
      if (!clean && take < 3) continue;
      const bench::PitchEstimate have = bench::estimatePitch(got, start + 4800, start + 28800, 48000);
      // The pitch sweeps with the slow oscillator, which has run for a moment before the
      // note: the pitch heard lies within the sweep the instrument makes on its own. A
      // third take with gaps still tells a wrong rate or a broken block apart.
      const double slack = clean ? 0.01 : 0.03;
      EXPECT_GE(have.meanHz, want.lowHz * (1.0 - slack));
      EXPECT_LE(have.meanHz, want.highHz * (1.0 + slack));
      EXPECT_NEAR(have.rms, want.rms, want.rms * 0.2);
      break;
    }
  }
}

TEST(JackHost, GoneDeviceFallsBackToTheDefaultAndADeadServerLeavesTheProgramRunning) {
  AppEnv env;
  JackServer server("killed", 256);
  ASSERT_TRUE(server.ready());
  env.writeSettings(jackSettings("Gone Device"));
  int boxes = 0;
  StandaloneHost* host = countingHost(boxes);
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->ApplyAudioSettings());
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(host->state.audioOutDev, "system");
  EXPECT_NE(env.readSettings().find("outdev=system\n"), std::string::npos);
  ASSERT_TRUE(host->AudioRunning());
  // No MIDI port is chosen: no MIDI client takes part in the server's periods.
  EXPECT_NE(host->midiIn, nullptr);
  EXPECT_FALSE(jackClientExists("RtMidi Input Client"));
  EXPECT_FALSE(jackClientExists("RtMidi Output Client"));

  std::this_thread::sleep_for(200ms);
  server.kill();
  // The end of the stream is noticed and said once; opening it again is tried every few
  // seconds, quietly, at next to no cost (a stream that spins takes a whole core).
  const double cpu = processCpuSeconds();
  watchAudioFor(*host, 4000);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(host->AudioLost());
  EXPECT_LT(processCpuSeconds() - cpu, 0.8);
  // The server comes back: so does the stream, without another message.
  ASSERT_TRUE(server.restart());
  ASSERT_TRUE(waitFor(
      [&] {
        host->WatchAudio();
        return host->AudioRunning();
      },
      20s));
  EXPECT_FALSE(host->AudioLost());
  EXPECT_EQ(boxes, 1);

  server.kill();
  std::this_thread::sleep_for(500ms);
  // Quitting after the server died neither hangs nor crashes.
  StandaloneHost::Destroy();
  boxes = 0;

  // With no server at all the program starts silent and says so.
  host = countingHost(boxes);
  ASSERT_TRUE(host->Init());
  EXPECT_FALSE(host->ApplyAudioSettings());
  EXPECT_EQ(boxes, 1);
  StandaloneHost::Destroy();
}

// The level of the sample-to-sample change over x[from, to): the tone, without the slowly
// decaying offset the output keeps after a release.
double toneLevel(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from + 1; i < to; ++i) sum += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
  return std::sqrt(sum / static_cast<double>(to - from - 1));
}

// Sends a note-on until the recording sounds (MIDI of a period the receiver was late for is lost).
bool playNote(JackMidiSender& sender, JackRecorder& rec, unsigned char note) {
  for (int sent = 0; sent < 20; ++sent) {
    const std::size_t from = rec.frames();
    sender.send({0x90, note, 100});
    std::this_thread::sleep_for(500ms);
    const std::vector<float> got = rec.left();
    if (got.size() > from + 4800 && toneLevel(got, got.size() - 4800, got.size()) > 0.01) return true;
  }
  return false;
}

TEST(JackHost, AServerThatComesBackEndsTheHeldNoteTakesNewOnesAndClearsItsMessage) {
  AppEnv env;
  JackServer server("back", 256);
  ASSERT_TRUE(server.ready());
  auto rec = std::make_unique<JackRecorder>();
  auto sender = std::make_unique<JackMidiSender>();
  ASSERT_TRUE(rec->ok() && sender->ok());
  env.writeSettings(jackSettings("corvarec", sender->portName()));
  std::vector<std::string> shown, closed;
  StandaloneHost* host = StandaloneHost::Create();
  host->messageBox = [&](const char* text, const char*) { shown.push_back(text); };
  host->closeMessageBox = [&](const std::string& text) { closed.push_back(text); };
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->ApplyAudioSettings());
  ASSERT_TRUE(waitFor([&] { return rec->frames() > 4800; }));
  ASSERT_TRUE(playNote(*sender, *rec, 60));

  // The server dies with the note held; its clients are the JACK library's to free.
  server.kill();
  rec->forget();
  sender->forget();
  watchAudioFor(*host, 1000);
  ASSERT_EQ(shown.size(), 1u);

  ASSERT_TRUE(server.restart());
  rec = std::make_unique<JackRecorder>();
  sender = std::make_unique<JackMidiSender>();
  ASSERT_TRUE(waitFor(
      [&] {
        host->WatchAudio();
        return host->AudioRunning();
      },
      20s));
  // The message about the stream is taken off the screen once it plays again.
  EXPECT_EQ(closed, shown);
  // The note whose note-off died with the server has ended.
  const std::size_t at = rec->frames();
  ASSERT_TRUE(waitFor([&] { return rec->frames() > at + 48000 * 3; }, 30s));
  EXPECT_LT(toneLevel(rec->left(), at + 48000 * 2, at + 48000 * 3), 1e-4);
  // The input was opened again on the new server: a note sent to it plays.
  EXPECT_TRUE(playNote(*sender, *rec, 62));

  // Quitting after the server died with the input open neither hangs nor crashes, though
  // a client opened since (as an attempt to reopen the stream does) had the JACK library
  // free the clients of the dead server.
  server.kill();
  rec->forget();
  sender->forget();
  // As in the program, the stream's end is noticed first: the audio library closes its
  // client on a thread of its own, and a client opened before that has finished would
  // have the JACK library free the client under it.
  watchAudioFor(*host, 1000);
  EXPECT_FALSE(jackClientExists("RtMidi Input Client"));
  StandaloneHost::Destroy();
}

TEST(JackHost, ANoteOffBehindAThousandControllersInOnePeriodEndsTheNote) {
  AppEnv env;
  JackServer server("burst", 256);
  ASSERT_TRUE(server.ready());
  JackRecorder rec;
  JackMidiSender sender;
  ASSERT_TRUE(rec.ok() && sender.ok());
  env.writeSettings(jackSettings("corvarec", sender.portName()));
  StandaloneHost* host = StandaloneHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->ApplyAudioSettings());
  ASSERT_TRUE(waitFor([&] { return rec.frames() > 4800; }));

  // Twice: a note with 1,000 controller messages (the modulation wheel, which nothing is
  // mapped to) and its note-off all in one period; the second time the note-on comes a
  // second earlier, so that it sounds before the burst ends it.
  for (bool sounding : {false, true}) {
    SCOPED_TRACE(sounding);
    std::vector<std::vector<unsigned char>> burst;
    if (sounding) {
      sender.send({0x90, 60, 100});
      std::this_thread::sleep_for(1s);
    } else {
      burst.push_back({0x90, 60, 100});
    }
    for (int i = 0; i < 1000; ++i) burst.push_back({0xB0, 1, static_cast<unsigned char>(i % 128)});
    burst.push_back({0x80, 60, 0});
    const std::size_t before = rec.frames();
    sender.sendTogether(burst);
    ASSERT_TRUE(waitFor([&] { return sender.idle(); }));
    ASSERT_TRUE(waitFor([&] { return rec.frames() > before + 48000 * 3; }, 30s));
    const std::vector<float> got = rec.left();
    if (sounding) {
      EXPECT_GT(toneLevel(got, before - 24000, before), 0.01);
    }
    EXPECT_LT(toneLevel(got, before + 48000 * 2, before + 48000 * 3), 1e-4);
  }
}

TEST(JackHost, MidiInputFillsTheQueuesUntilShutDownBegins) {
  AppEnv env;
  JackServer server("midi", 64);
  ASSERT_TRUE(server.ready());
  JackMidiSender sender;
  ASSERT_TRUE(sender.ok());
  env.writeSettings(jackSettings("system", sender.portName()));
  StandaloneHost* host = StandaloneHost::Create();
  ASSERT_TRUE(host->Init());  // no stream: nothing empties the queues
  ASSERT_NE(host->midiIn, nullptr);
  EXPECT_EQ(host->midiInputNames.front(), "off");
  EXPECT_EQ(host->state.midiInDev, sender.portName());
  // The input's client was made for the port just now: the server takes it into its
  // graph within a few periods, later on a busy machine. A probe that arrives shows it
  // is connected; what it left in the queue is taken out again.
  iplug::IPlugAPP& plug = *host->Plug();
  iplug::IMidiMsg msg;
  ASSERT_TRUE(waitFor([&] {
    sender.send({0xFE});
    std::this_thread::sleep_for(20ms);
    bool arrived = false;
    while (plug.mMidiMsgsFromCallback.Pop(msg)) arrived = true;
    return arrived;
  }));
  // Probes still on their way are taken out up to a marker sent after them: messages keep
  // their order, and a sender that is idle has only handed them to the server. A marker
  // lost in a period the receiver was late for is sent again; copies still on their way
  // are taken out once the sender is idle.
  bool marker = false;
  for (int sent = 0; sent < 20 && !marker; ++sent) {
    sender.send({0x80, 1, 0});
    (void)waitFor(
        [&] {
          while (!marker && plug.mMidiMsgsFromCallback.Pop(msg)) marker = msg.mStatus == 0x80 && msg.mData1 == 1;
          return marker;
        },
        500ms);
  }
  ASSERT_TRUE(marker);
  ASSERT_TRUE(handedOn(sender));
  while (plug.mMidiMsgsFromCallback.Pop(msg)) {
  }
  EXPECT_TRUE(jackClientExists("RtMidi Input Client"));
  EXPECT_FALSE(jackClientExists("RtMidi Output Client"));

  std::vector<unsigned char> sysex(512, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  std::vector<unsigned char> tooLong(513, 0x22);
  tooLong.front() = 0xF0;
  tooLong.back() = 0xF7;
  // A receiver late for a period loses that period's messages in the server, as any
  // JACK client does; on a busy machine the batch is sent again, up to three times.
  const std::vector<std::array<int, 3>> expected{{0x90, 60, 100}, {0xC3, 5, 0}, {0xFE, 0, 0}, {0x80, 60, 0}};
  std::vector<std::array<int, 3>> got;
  std::vector<int> sysexSizes;
  for (int attempt = 0; attempt < 3; ++attempt) {
    got.clear();
    sysexSizes.clear();
    for (auto m : std::vector<std::vector<unsigned char>>{
             {0x90, 60, 100}, {0xF8}, {0xC3, 5}, sysex, tooLong, {0xFE}, {0x80, 60, 0}})
      sender.send(m);
    // Everything has arrived once the last message has.
    (void)waitFor([&] {
      while (plug.mMidiMsgsFromCallback.Pop(msg)) got.push_back({msg.mStatus, msg.mData1, msg.mData2});
      return !got.empty() && got.back() == std::array<int, 3>{0x80, 60, 0};
    });
    ASSERT_TRUE(handedOn(sender));
    while (plug.mMidiMsgsFromCallback.Pop(msg)) got.push_back({msg.mStatus, msg.mData1, msg.mData2});
    iplug::SysExData s;
    while (plug.mSysExMsgsFromCallback.Pop(s)) {
      sysexSizes.push_back(s.mSize);
      EXPECT_EQ(s.mData[s.mSize - 1], 0xF7);
    }
    if (got == expected && sysexSizes == std::vector<int>{512}) break;
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(sysexSizes, std::vector<int>{512});

  host->exiting.store(true);
  sender.send({0x90, 61, 100});
  ASSERT_TRUE(handedOn(sender));
  EXPECT_FALSE(plug.mMidiMsgsFromCallback.Pop(msg));
}

}  // namespace
}  // namespace corva::test
