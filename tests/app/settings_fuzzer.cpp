// Feeds arbitrary bytes to the settings file as the program reads it at start: read,
// values outside their lists or ranges repaired, written back. It must never crash; the
// repaired settings must need no more repair, read back at the next start they must be
// the same, and the file written again must be the same bytes. The device and port names
// it stores must lead back to the device they were saved from.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host_settings.h"
#include "platform/profile_file.h"

namespace {

using corva::app::HostSettings;

bool same(const HostSettings& a, const HostSettings& b) {
  return corva::app::SameSettings(a, b) && a.spaceTrigger == b.spaceTrigger;
}

// The settings the next start reads from `text`.
HostSettings started(const std::string& text, platform::ProfileFile& file) {
  file.LoadText(text);
  HostSettings s;
  corva::app::StartupSettings(&file, s);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  platform::ProfileFile file;
  HostSettings s = started(input, file);
  HostSettings repaired = s;
  if (corva::app::RepairSettings(repaired)) std::abort();
  // Saved over what the file held, as the program saves it, so that other keys and
  // sections go through the writer too.
  corva::app::WriteSettings(file, s);
  const std::string written = file.Text();
  platform::ProfileFile again;
  const HostSettings reread = started(written, again);
  if (!same(s, reread)) std::abort();
  corva::app::WriteSettings(again, reread);
  if (again.Text() != written) std::abort();

  // The input's lines as the devices present: each stored name finds one the file keeps
  // under that name, or none; and a device chosen from them, saved and read at the next
  // start, is found again (or one listed before it under the same stored name).
  std::vector<std::string> devices;
  for (std::size_t at = 0; at <= input.size() && devices.size() < 8;) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    devices.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string* stored : {&s.audioOutDev, &s.midiInDev}) {
    const int found = corva::app::FindStoredName(devices, *stored);
    if (found >= 0 && platform::CutText(devices[static_cast<std::size_t>(found)], 99) != *stored &&
        devices[static_cast<std::size_t>(found)] != *stored)
      std::abort();
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    HostSettings chosen = s;
    chosen.audioOutDev = devices[i];
    platform::ProfileFile saved;
    corva::app::WriteSettings(saved, chosen);
    platform::ProfileFile next;
    const HostSettings back = started(saved.Text(), next);
    // Only names the file can hold whole or cut: not those it trims or stops at.
    if (back.audioOutDev != platform::CutText(devices[i], 99)) continue;
    const int found = corva::app::FindStoredName(devices, back.audioOutDev);
    if (found < 0 || static_cast<std::size_t>(found) > i) std::abort();
  }
  return 0;
}
