// MIDI ports: one input whose messages go to the plug-in's queues, one output port; a port
// whose JACK server went away is closed and opened again once a server offers it.

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/standalone_host.h"

namespace corva::app {

bool StandaloneHost::CreateMidiPorts() {
  if (NoDevices()) return true;
  std::string error;
  midiIn = platform::MidiInput::Create("RtMidi Input Client", 100, error);
  if (!midiIn) {
    std::fprintf(stderr, "Corva: %s\n", error.c_str());
    return false;
  }
  midiOut = platform::MidiOutput::Create("RtMidi Output Client", error);
  if (!midiOut) {
    std::fprintf(stderr, "Corva: %s\n", error.c_str());
    return false;
  }
  midiIn->SetCallback(&StandaloneHost::MidiInputCallback, this);
  // Timing messages only are ignored: system exclusive and active sensing come through.
  midiIn->IgnoreTypes(false, true, false);
  return true;
}

void StandaloneHost::ScanMidiPorts() {
  if (!midiIn || !midiOut) return;
  midiInputNames.push_back("off");
  for (const std::string& name : midiIn->PortNames()) midiInputNames.push_back(name);
  midiOutputNames.push_back("off");
  for (const std::string& name : midiOut->PortNames()) midiOutputNames.push_back(name);
}

int StandaloneHost::FindMidiPort(int direction, const std::string& name) {
  if (name == "off") return 0;
  std::vector<std::string> ports;
  if (direction == 0 && midiIn) ports = midiIn->PortNames();
  if (direction != 0 && midiOut) ports = midiOut->PortNames();
  const int found = FindStoredName(ports, name);
  return found < 0 ? -1 : found + 1;
}

bool StandaloneHost::SelectMidiPort(int direction, const std::string& name) {
  if ((direction == 0 && !midiIn) || (direction != 0 && !midiOut)) return false;
  // A port chosen now replaces one waiting for its server to come back.
  mMidiPortLost[direction == 0 ? 0 : 1] = false;
  int port = FindMidiPort(direction, name);
  if (port < 0) {
    (direction == 0 ? state.midiInDev : state.midiOutDev) = "off";
    SaveSettings();
    port = 0;
  }
  // A port that does not open leaves the direction closed, as "off" would.
  (void)OpenMidiPort(direction, port);
  return true;
}

bool StandaloneHost::OpenMidiPort(int direction, int port) {
  if (direction != 0) {
    midiOut->ClosePort();
    return port > 0 && midiOut->OpenPort(static_cast<unsigned>(port - 1), "RtMidi Output");
  }
  // With the callback cancelled this thread may feed the queue: the notes the closing
  // input left sounding are ended, since their note-offs can no longer come.
  midiIn->CancelCallback();
  ReleaseHeldNotes();
  midiIn->ClosePort();
  midiIn->SetCallback(&StandaloneHost::MidiInputCallback, this);
  return port > 0 && midiIn->OpenPort(static_cast<unsigned>(port - 1), "RtMidi Input");
}

void StandaloneHost::ReleaseHeldNotes() {
  for (std::size_t w = 0; w < mHeldNotes.size(); ++w) {
    for (std::uint64_t bits = std::exchange(mHeldNotes[w], 0); bits != 0; bits &= bits - 1) {
      const int bit = static_cast<int>(w * 64) + std::countr_zero(bits);
      const iplug::IMidiMsg off(0, static_cast<std::uint8_t>(0x80 | (bit / 128)), static_cast<std::uint8_t>(bit % 128),
                                0);
      (void)plug->mMidiMsgsFromCallback.Push(off);  // a release is never dropped
    }
  }
}

void StandaloneHost::WatchMidi(bool askServer) {
  if (!midiIn || !midiOut) return;
  const auto now = std::chrono::steady_clock::now();
  for (int direction : {0, 1}) {
    if (!(direction == 0 ? midiIn->PortLost(askServer) : midiOut->PortLost(askServer))) continue;
    (void)OpenMidiPort(direction, 0);
    mMidiPortLost[direction] = true;
    mNextMidiReopen = now + std::chrono::milliseconds(kReopenIntervalMs);
  }
  if ((!mMidiPortLost[0] && !mMidiPortLost[1]) || (!askServer && now < mNextMidiReopen)) return;
  // The chosen ports are looked for under their names; one not offered yet (its program
  // has not come back to the server) is looked for again later, its setting kept.
  mNextMidiReopen = now + std::chrono::milliseconds(kReopenIntervalMs);
  for (int direction : {0, 1}) {
    if (!mMidiPortLost[direction]) continue;
    const int port = FindMidiPort(direction, direction == 0 ? state.midiInDev : state.midiOutDev);
    if (port == 0 || (port > 0 && OpenMidiPort(direction, port))) {
      mMidiPortLost[direction] = false;
    } else if (direction == 0) {
      midiIn->ClosePort();
    } else {
      midiOut->ClosePort();
    }
  }
}

void StandaloneHost::MidiInputCallback(double, const unsigned char* bytes, std::size_t size, void* user) {
  auto* self = static_cast<StandaloneHost*>(user);
  if (size == 0 || self->exiting.load()) return;
  iplug::IPlugAPP* plug = self->plug.get();
  if (size <= 3) {
    const iplug::IMidiMsg msg(0, bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
    // A full queue drops it, unless it is a release.
    if (plug->mMidiMsgsFromCallback.Push(msg)) self->NoteHeld(msg);
  } else if (size <= static_cast<std::size_t>(iplug::SysExData::kMaxSize)) {
    iplug::SysExData sysex;
    sysex.mOffset = 0;
    sysex.mSize = static_cast<int>(size);
    std::memcpy(sysex.mData, bytes, size);
    (void)plug->mSysExMsgsFromCallback.Push(sysex);
  }
}

void StandaloneHost::NoteHeld(const iplug::IMidiMsg& msg) {
  const int kind = msg.mStatus & 0xF0, channel = msg.mStatus & 0x0F;
  if (kind == 0x90 || kind == 0x80) {
    const int bit = channel * 128 + (msg.mData1 & 0x7F);
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    std::uint64_t& word = mHeldNotes[static_cast<std::size_t>(bit / 64)];
    word = kind == 0x90 && msg.mData2 > 0 ? word | mask : word & ~mask;
  } else if (kind == 0xB0 && msg.mData1 == 123) {  // all notes off
    mHeldNotes[static_cast<std::size_t>(channel * 2)] = 0;
    mHeldNotes[static_cast<std::size_t>(channel * 2 + 1)] = 0;
  }
}

}  // namespace corva::app
