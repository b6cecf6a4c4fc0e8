#include "platform/midi_port.h"

#include <RtMidi.h>

#include "platform/jack_mark.h"

#include <unistd.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

// The sequencer where the system has one (/dev/snd/seq), else JACK MIDI. The sequencer is
// looked for before the library is asked, since the library and the sound library print
// several lines each when it is missing.
std::vector<RtMidi::Api> apisToTry() {
  std::vector<RtMidi::Api> apis;
  if (::access("/dev/snd/seq", R_OK | W_OK) == 0) apis.push_back(RtMidi::LINUX_ALSA);
  apis.push_back(RtMidi::UNIX_JACK);
  return apis;
}

// A client of the library and, for JACK MIDI, the mark that tells whether its server still
// holds it (see jack_mark.h).
template <class T>
struct LibraryClient {
  std::unique_ptr<T> midi;
  std::unique_ptr<JackServerMark> mark;
};

template <class T, class... Args>
LibraryClient<T> makeRtMidi(std::string& error, Args&&... args) {
  error.clear();
  for (RtMidi::Api api : apisToTry()) {
    LibraryClient<T> made;
    // Without a server a JACK client only prints its failure; one that cannot be had is
    // not made. The mark is opened first, so that a server that goes and comes back
    // between the two leaves the client marked as gone, never the other way round.
    if (api == RtMidi::UNIX_JACK && !(made.mark = JackServerMark::Open())) {
      if (error.empty()) error = "MIDI is off: there is no ALSA sequencer (/dev/snd/seq) and no JACK server";
      continue;
    }
    try {
      made.midi = std::make_unique<T>(api, args...);
      if (made.midi->getCurrentApi() == api) return made;
    } catch (const RtMidiError& e) {
      error = e.getMessage();
    }
  }
  if (error.empty()) error = "no MIDI system is available";
  return {};
}

// Clients whose JACK server went: neither closed nor destroyed, since both would call into
// the JACK library through a client it may already have freed. Kept for the life of the
// process: a few kilobytes for each server that went while a port was open.
template <class T>
std::vector<std::unique_ptr<T>>& clientsLetGo() {
  static auto* kept = new std::vector<std::unique_ptr<T>>();
  return *kept;
}

// Ends a client: closed and destroyed when it may still be called (not a JACK one, or its
// server still holds its mark), else let go. An input let go first stops calling us.
template <class T>
void release(LibraryClient<T>& c) {
  if (!c.midi) return;
  if (!c.mark || (!c.mark->Gone() && c.mark->Held())) {
    try {
      c.midi->closePort();
    } catch (const RtMidiError&) {
    }
    c.midi.reset();
    if (c.mark) c.mark->Close();
  } else {
    if constexpr (std::is_same_v<T, RtMidiIn>) {
      try {
        c.midi->cancelCallback();
      } catch (const RtMidiError&) {
      }
    }
    clientsLetGo<T>().push_back(std::move(c.midi));
    c.mark->LetGo();
  }
  c.mark.reset();
}

// A client kept for listings is asked for again at each use: one whose server went is
// let go and a new one made.
template <class T>
bool stale(const LibraryClient<T>& c) {
  return c.midi && c.mark && (c.mark->Gone() || !c.mark->Held());
}

template <class T>
bool lost(const LibraryClient<T>& c, bool askServer) {
  return c.mark && (c.mark->Gone() || (askServer && !c.mark->Held()));
}

bool isTiming(unsigned char status) { return status == 0xF8 || status == 0xF1; }

// Port calls shared by input and output, with the library's errors turned into results.
std::vector<std::string> portNames(RtMidi& midi) {
  std::vector<std::string> names;
  try {
    for (unsigned i = 0, n = midi.getPortCount(); i < n; ++i) names.push_back(midi.getPortName(i));
  } catch (const RtMidiError&) {
  }
  return names;
}

bool openPort(RtMidi& midi, unsigned port, const std::string& name) {
  try {
    midi.openPort(port, name);
    return midi.isPortOpen();
  } catch (const RtMidiError&) {
    return false;
  }
}

}  // namespace

// Each object holds a client of the MIDI system only while it needs one: from a listing
// or a port look-up until the next port choice, and while a port is open. A JACK MIDI
// client takes part in every period of the server, so one that no port needs is closed.
struct MidiInput::Impl {
  std::string clientName;
  unsigned queueSizeLimit = 100;
  LibraryClient<RtMidiIn> client;
  bool portOpen = false;
  std::atomic<MidiInputCallback> callback{nullptr};
  std::atomic<void*> user{nullptr};
  std::atomic<int> delivering{0};  // messages being handed to the callback now
  std::atomic<bool> ignoreSysex{true}, ignoreTiming{true}, ignoreSensing{true};
  MidiInput* owner = nullptr;

  RtMidiIn* Client(std::string& error) {
    if (stale(client)) Release();
    if (!client.midi) {
      client = makeRtMidi<RtMidiIn>(error, clientName, queueSizeLimit);
      if (!client.midi) return nullptr;
      client.midi->ignoreTypes(ignoreSysex, ignoreTiming, ignoreSensing);
      try {
        client.midi->setCallback([](double t, std::vector<unsigned char>* m, void* self) { Deliver(t, m, self); },
                                 owner);
      } catch (const RtMidiError&) {
      }
    }
    return client.midi.get();
  }
  RtMidiIn* Client() {
    std::string ignored;
    return Client(ignored);
  }
  void Release() {
    release(client);
    portOpen = false;
  }
};

MidiInput::MidiInput(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) { mImpl->owner = this; }
MidiInput::~MidiInput() {
  CancelCallback();
  ClosePort();
}

std::unique_ptr<MidiInput> MidiInput::Create(const std::string& clientName, unsigned queueSizeLimit,
                                             std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->clientName = clientName;
  impl->queueSizeLimit = queueSizeLimit;
  std::unique_ptr<MidiInput> made(new MidiInput(std::move(impl)));
  // The client made here serves the listing that follows.
  if (!made->mImpl->Client(error)) return nullptr;
  return made;
}

void MidiInput::Deliver(double timeStamp, void* message, void* self) {
  auto* impl = static_cast<MidiInput*>(self)->mImpl.get();
  const auto* bytes = static_cast<std::vector<unsigned char>*>(message);
  // The filter is applied here as well, since not every back end of the library applies
  // it to every kind of message.
  if (!bytes->empty()) {
    const unsigned char s = (*bytes)[0];
    if ((s == 0xF0 && impl->ignoreSysex) || (isTiming(s) && impl->ignoreTiming) || (s == 0xFE && impl->ignoreSensing))
      return;
  }
  // Counted before the callback is read: CancelCallback clears it and then waits for the
  // count, so a message either sees it cleared or is waited for.
  impl->delivering.fetch_add(1);
  const MidiInputCallback cb = impl->callback.load();
  if (cb) cb(timeStamp, bytes->data(), bytes->size(), impl->user.load());
  impl->delivering.fetch_sub(1);
}

void MidiInput::SetCallback(MidiInputCallback callback, void* user) {
  mImpl->user.store(user);
  mImpl->callback.store(callback);
}

void MidiInput::CancelCallback() {
  mImpl->callback.store(nullptr);
  while (mImpl->delivering.load() != 0) std::this_thread::yield();
}

void MidiInput::IgnoreTypes(bool sysex, bool timing, bool sensing) {
  mImpl->ignoreSysex = sysex;
  mImpl->ignoreTiming = timing;
  mImpl->ignoreSensing = sensing;
  if (mImpl->client.midi) mImpl->client.midi->ignoreTypes(sysex, timing, sensing);
}

std::vector<std::string> MidiInput::PortNames() {
  RtMidiIn* in = mImpl->Client();
  return in ? portNames(*in) : std::vector<std::string>();
}
bool MidiInput::OpenPort(unsigned port, const std::string& name) {
  RtMidiIn* in = mImpl->Client();
  mImpl->portOpen = in && openPort(*in, port, name);
  if (!mImpl->portOpen) mImpl->Release();
  return mImpl->portOpen;
}
void MidiInput::ClosePort() { mImpl->Release(); }
bool MidiInput::PortLost(bool askServer) const { return mImpl->portOpen && lost(mImpl->client, askServer); }

struct MidiOutput::Impl {
  std::string clientName;
  LibraryClient<RtMidiOut> client;
  bool portOpen = false;

  RtMidiOut* Client(std::string& error) {
    if (stale(client)) Release();
    if (!client.midi) client = makeRtMidi<RtMidiOut>(error, clientName);
    return client.midi.get();
  }
  RtMidiOut* Client() {
    std::string ignored;
    return Client(ignored);
  }
  void Release() {
    release(client);
    portOpen = false;
  }
};

MidiOutput::MidiOutput(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
MidiOutput::~MidiOutput() { ClosePort(); }

std::unique_ptr<MidiOutput> MidiOutput::Create(const std::string& clientName, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->clientName = clientName;
  if (!impl->Client(error)) return nullptr;
  return std::unique_ptr<MidiOutput>(new MidiOutput(std::move(impl)));
}

std::vector<std::string> MidiOutput::PortNames() {
  RtMidiOut* out = mImpl->Client();
  return out ? portNames(*out) : std::vector<std::string>();
}
bool MidiOutput::OpenPort(unsigned port, const std::string& name) {
  RtMidiOut* out = mImpl->Client();
  mImpl->portOpen = out && openPort(*out, port, name);
  if (!mImpl->portOpen) mImpl->Release();
  return mImpl->portOpen;
}
void MidiOutput::ClosePort() { mImpl->Release(); }
bool MidiOutput::PortLost(bool askServer) const { return mImpl->portOpen && lost(mImpl->client, askServer); }

}  // namespace platform
