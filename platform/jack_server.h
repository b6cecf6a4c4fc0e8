#pragma once
// The JACK server as the audio and MIDI layers see it: whether one runs, and whether the
// JACK library's own messages (several lines for each client that finds no server) reach
// standard error.

#include <string>

namespace platform {

// The name of the server a JACK client opened now would reach (JACK_DEFAULT_SERVER, or
// the library's "default").
std::string JackDefaultServerName();
// True when the JACK server of that name (the default one when empty) takes a client
// (one is opened and closed again).
bool JackServerRunning(const std::string& server = "");
// Why a jackd that did not start failed, from what it printed (standard output and error
// together): its lines other than its banner and start-up notes, joined with "; " (for
// example "Too many servers already active; Failed to open server"), or "" when it said
// nothing more.
std::string JackServerFailure(const std::string& output);
// While set, the JACK library prints nothing; clearing it restores its own printing.
// Calls pair up and may nest.
void QuietJackMessages(bool quiet);

}  // namespace platform
