/*
 * Reads, writes, compares and repairs the host's saved settings kept in a profile file.
 * ReadSettings fills a HostSettings from the audio, midi and corva sections. RepairSettings then
 * resets each field that is out of range to the default of a fresh HostSettings, and
 * StartupSettings runs the two in that order. WriteSettings stores the same keys back, cutting
 * names the way reading would, so FindStoredName can match a stored name against full device
 * names.
 */
#include "app/host_settings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "platform/profile_file.h"

namespace corva::app {

namespace {

// One size serves both for reading names and for cutting them before they are written, so a
// written name reads back unchanged.
constexpr std::size_t kNameBuffer = 100;

std::uint32_t readNumber(const platform::ProfileFile& f, const char* section, const char* key, std::uint32_t fallback) {
  // Numbers are read the profile way, as a 32-bit word: "-5" becomes 4294967291.
  return static_cast<std::uint32_t>(f.GetInt(section, key, fallback));
}

// A name as the file keeps it: what reading it back gives.
std::string nameText(const std::string& name) { return platform::CutText(name, kNameBuffer - 1); }

std::string unsignedText(std::uint32_t v) { return std::to_string(v); }
// Buffer size and rate are written signed so that a wrapped value survives the round trip:
// 4294967291 is written as -5, which readNumber reads back as 4294967291.
std::string signedText(std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); }

// True only when the value failed its check and took the fallback; a value that passes is left as
// it is.
template <class T>
bool repair(T& value, const T& fallback, bool ok) {
  if (ok) return false;
  value = fallback;
  return true;
}

}  // namespace

// Exact names are tried first; only then is each name cut the way the file keeps it, so a long
// name that was stored cut still matches. A duplicate gives its first index, and -1 comes back
// when nothing matches or the list is empty.
int FindStoredName(const std::vector<std::string>& names, const std::string& stored) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == stored) return static_cast<int>(i);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (nameText(names[i]) == stored) return static_cast<int>(i);
  return -1;
}

bool SameAudioSettings(const HostSettings& a, const HostSettings& b) {
  return a.driver == b.driver && a.audioInDev == b.audioInDev && a.audioOutDev == b.audioOutDev &&
         a.sampleRate == b.sampleRate && a.bufferSize == b.bufferSize && a.audioInChanL == b.audioInChanL &&
         a.audioInChanR == b.audioInChanR && a.audioOutChanL == b.audioOutChanL && a.audioOutChanR == b.audioOutChanR;
}

bool SameMidiSettings(const HostSettings& a, const HostSettings& b) {
  return a.midiInDev == b.midiInDev && a.midiOutDev == b.midiOutDev && a.midiInChan == b.midiInChan &&
         a.midiOutChan == b.midiOutChan;
}

// spaceTrigger takes part in neither comparison, so SameSettings ignores it.
bool SameSettings(const HostSettings& a, const HostSettings& b) {
  return SameAudioSettings(a, b) && SameMidiSettings(a, b);
}

// Values are taken as read, with no range check; RepairSettings makes them usable.
void ReadSettings(const platform::ProfileFile& f, HostSettings& s) {
  s.driver = readNumber(f, "audio", "driver", 0);
  s.audioInDev = f.GetString("audio", "indev", "Built-in Input", kNameBuffer);
  s.audioOutDev = f.GetString("audio", "outdev", "Built-in Output", kNameBuffer);
  s.audioInChanL = readNumber(f, "audio", "in1", 1);
  s.audioInChanR = readNumber(f, "audio", "in2", 2);
  s.audioOutChanL = readNumber(f, "audio", "out1", 1);
  s.audioOutChanR = readNumber(f, "audio", "out2", 2);
  s.bufferSize = readNumber(f, "audio", "buffer", 512);
  s.sampleRate = readNumber(f, "audio", "sr", 44100);
  s.midiInDev = f.GetString("midi", "indev", "no input", kNameBuffer);
  s.midiOutDev = f.GetString("midi", "outdev", "no output", kNameBuffer);
  s.midiInChan = readNumber(f, "midi", "inchan", 0);
  s.midiOutChan = readNumber(f, "midi", "outchan", 0);
  s.spaceTrigger = readNumber(f, "corva", "spacetrig", 0);
}

void WriteSettings(platform::ProfileFile& f, const HostSettings& s) {
  f.SetString("audio", "driver", unsignedText(s.driver));
  f.SetString("audio", "indev", nameText(s.audioInDev));
  f.SetString("audio", "outdev", nameText(s.audioOutDev));
  f.SetString("audio", "in1", unsignedText(s.audioInChanL));
  f.SetString("audio", "in2", unsignedText(s.audioInChanR));
  f.SetString("audio", "out1", unsignedText(s.audioOutChanL));
  f.SetString("audio", "out2", unsignedText(s.audioOutChanR));
  f.SetString("audio", "buffer", signedText(s.bufferSize));
  f.SetString("audio", "sr", signedText(s.sampleRate));
  f.SetString("midi", "indev", nameText(s.midiInDev));
  f.SetString("midi", "outdev", nameText(s.midiOutDev));
  f.SetString("midi", "inchan", unsignedText(s.midiInChan));
  f.SetString("midi", "outchan", unsignedText(s.midiOutChan));
  f.SetString("corva", "spacetrig", unsignedText(s.spaceTrigger));
}

// The ranges are: driver 0 or 1, rate 8000 to 384000, buffer one of kBufferSizes, MIDI channels 0
// to 16, audio channels 1 to 256, and space trigger 0 or 1. A rate read as 4294967291 fails its
// check and becomes the default rate.
bool RepairSettings(HostSettings& s) {
  const HostSettings d;
  auto channel = [](std::uint32_t c) { return c >= 1 && c <= 256; };
  bool changed = false;
  changed |= repair(s.driver, d.driver, s.driver <= 1);
  changed |= repair(s.sampleRate, d.sampleRate, s.sampleRate >= 8000 && s.sampleRate <= 384000);
  changed |= repair(
      s.bufferSize, d.bufferSize,
      std::find(std::begin(kBufferSizes), std::end(kBufferSizes), s.bufferSize) != std::end(kBufferSizes));
  changed |= repair(s.midiInChan, d.midiInChan, s.midiInChan <= 16);
  changed |= repair(s.midiOutChan, d.midiOutChan, s.midiOutChan <= 16);
  changed |= repair(s.audioInChanL, d.audioInChanL, channel(s.audioInChanL));
  changed |= repair(s.audioInChanR, d.audioInChanR, channel(s.audioInChanR));
  changed |= repair(s.audioOutChanL, d.audioOutChanL, channel(s.audioOutChanL));
  changed |= repair(s.audioOutChanR, d.audioOutChanR, channel(s.audioOutChanR));
  changed |= repair(s.spaceTrigger, d.spaceTrigger, s.spaceTrigger <= 1);
  return changed;
}

// Without a file, the values already in s are only repaired; true means at least one field was
// reset.
bool StartupSettings(const platform::ProfileFile* file, HostSettings& s) {
  if (file) ReadSettings(*file, s);
  return RepairSettings(s);
}

}  // namespace corva::app
