/*
 * Names and probes the JACK server, reduces what jackd printed to its failure lines, and silences
 * the JACK library's messages through one nesting counter shared by every caller.
 * JackServerRunning wraps its probe client in a quiet span, so a missing server prints nothing.
 */
#include "platform/jack_server.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {
void silent(const char*) {}
// Depth of nested quiet spans; printers change only on the steps from 0 to 1 and from 1 to 0.
std::atomic<int> gQuiet{0};
}  // namespace

std::string JackDefaultServerName() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  // An empty variable counts as unset.
  return name && *name ? name : "default";
}

bool JackServerRunning(const std::string& server) {
  QuietJackMessages(true);
  const std::string name = server.empty() ? JackDefaultServerName() : server;
  // JackNoStartServer keeps the probe from launching a server, so opening at all proves one runs.
  jack_client_t* probe = jack_client_open("corvaprobe", jack_options_t(JackNoStartServer | JackServerName), nullptr,
                                          name.c_str());
  // Restored before the result is checked, so both paths leave the depth as found.
  QuietJackMessages(false);
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

std::string JackServerFailure(const std::string& output) {
  // What every jackd prints, whether it starts or not.
  static const char* const kNotes[] = {"jackdmp ",
                                       "Copyright ",
                                       "jackdmp comes with",
                                       "This is free software",
                                       "under certain conditions",
                                       "JACK server starting",
                                       "self-connect-mode"};
  std::string reason;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    // On a last line with no newline, this passes the end and stops the loop.
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    bool note = line.empty();
    // A prefix test: "JACK server starting in realtime" counts as a note.
    for (const char* n : kNotes) note = note || line.rfind(n, 0) == 0;
    if (note) continue;
    if (!reason.empty()) reason += "; ";
    reason += line;
  }
  return reason;
}

void QuietJackMessages(bool quiet) {
  // Quiet spans may nest; the library takes a null function as its own printing.
  const int depth = quiet ? ++gQuiet : --gQuiet;
  if (quiet && depth == 1) {
    jack_set_error_function(&silent);
    jack_set_info_function(&silent);
  } else if (!quiet && depth == 0) {
    jack_set_error_function(nullptr);
    jack_set_info_function(nullptr);
  }
}

}  // namespace platform
