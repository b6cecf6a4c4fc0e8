#include "platform/jack_mark.h"

#include <jack/jack.h>
#include <unistd.h>

#include <random>

#include "platform/jack_server.h"

namespace platform {

namespace {

std::atomic<unsigned> gMarks{0};

void onShutdown(jack_status_t, const char*, void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); }

// A name no other client takes: a server started since cannot hold it, since each mark's
// name is new. The random part keeps processes of the same id (in other containers that
// share the server) apart.
std::string newName() {
  static const unsigned salt = std::random_device{}() & 0xFFFF;
  return "Corva mark " + std::to_string(::getpid()) + "." + std::to_string(salt) + "." + std::to_string(gMarks++);
}

}  // namespace

std::unique_ptr<JackServerMark> JackServerMark::Open() {
  std::unique_ptr<JackServerMark> mark(new JackServerMark());
  mark->mName = newName();
  mark->mServer = JackDefaultServerName();
  QuietJackMessages(true);
  mark->mClient = jack_client_open(mark->mName.c_str(),
                                   jack_options_t(JackNoStartServer | JackUseExactName | JackServerName), nullptr,
                                   mark->mServer.c_str());
  QuietJackMessages(false);
  if (!mark->mClient) return nullptr;
  mark->mGone = new std::atomic<bool>(false);
  jack_on_info_shutdown(mark->mClient, &onShutdown, mark->mGone);
  return mark;
}

bool JackServerMark::Held() const {
  QuietJackMessages(true);
  jack_client_t* probe = jack_client_open("corvaprobe", jack_options_t(JackNoStartServer | JackServerName), nullptr,
                                          mServer.c_str());
  QuietJackMessages(false);
  if (!probe) return false;
  char* uuid = jack_get_uuid_for_client_name(probe, mName.c_str());
  const bool held = uuid != nullptr;
  jack_free(uuid);
  jack_client_close(probe);
  return held;
}

void JackServerMark::Close() {
  if (!mClient) return;
  jack_client_close(mClient);
  delete mGone;
  mClient = nullptr;
  mGone = nullptr;
}

void JackServerMark::LetGo() {
  // The flag stays for a word of the going that may still come: a few bytes for each
  // server that went.
  mClient = nullptr;
  mGone = nullptr;
}

JackServerMark::~JackServerMark() {
  if (!mClient) return;
  if (!Gone() && Held()) Close();
  else LetGo();
}

}  // namespace platform
