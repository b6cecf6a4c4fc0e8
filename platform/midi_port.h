#pragma once
// MIDI ports over RtMidi: the ALSA sequencer where the system has one, else JACK MIDI.
// Errors of the library come back as text instead of exceptions. An object keeps a client
// of the MIDI system only from a listing to the next port choice and while its port is
// open, so a direction set to "off" costs nothing (no JACK client running every period).
// A JACK client whose server went away is never called again: it is let go (see
// jack_mark.h), and the object makes a new one when it next needs one.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One incoming message, on the library's MIDI thread.
using MidiInputCallback = void (*)(double timeStamp, const unsigned char* bytes, std::size_t size, void* user);

class MidiInput {
 public:
  // Null, with the library's message in `error`, when no MIDI system can be reached.
  static std::unique_ptr<MidiInput> Create(const std::string& clientName, unsigned queueSizeLimit, std::string& error);
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  void SetCallback(MidiInputCallback callback, void* user);
  // Once this returns, the callback is not running and is not called again until the
  // next SetCallback.
  void CancelCallback();
  // Which kinds of message never reach the callback: system exclusive, timing (clock and
  // time code) and active sensing.
  void IgnoreTypes(bool sysex, bool timing, bool sensing);

  // The library's ports, in its order.
  std::vector<std::string> PortNames();
  // Opens the library's port `port` under our port name `portName`; false on an error.
  [[nodiscard]] bool OpenPort(unsigned port, const std::string& portName);
  void ClosePort();
  // True when the open port's JACK server went away: nothing arrives any more, and the
  // port must be opened again on a server that runs. `askServer` also asks the server,
  // which notices a server that went and came back unseen.
  bool PortLost(bool askServer = false) const;

 private:
  struct Impl;
  explicit MidiInput(std::unique_ptr<Impl> impl);
  static void Deliver(double timeStamp, void* message, void* self);
  std::unique_ptr<Impl> mImpl;
};

class MidiOutput {
 public:
  static std::unique_ptr<MidiOutput> Create(const std::string& clientName, std::string& error);
  ~MidiOutput();
  MidiOutput(const MidiOutput&) = delete;
  MidiOutput& operator=(const MidiOutput&) = delete;

  std::vector<std::string> PortNames();
  [[nodiscard]] bool OpenPort(unsigned port, const std::string& portName);
  void ClosePort();
  bool PortLost(bool askServer = false) const;

 private:
  struct Impl;
  explicit MidiOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};

}  // namespace platform
