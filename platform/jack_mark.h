#pragma once
// Whether a JACK client may still be used. Once the JACK library has noticed that a server
// went away, the next client opened anywhere in the process frees every client of the old
// server; a call through one of them (closing it, or unregistering its port) then touches
// freed memory. So a client made by another library is paired with a mark: a client of a
// name no other will take, opened on the same server just before it, with no ports and
// never activated (it takes no part in the server's periods). While the server still holds
// the mark, the client opened after it is alive.

#include <atomic>
#include <memory>
#include <string>

typedef struct _jack_client jack_client_t;

namespace platform {

class JackServerMark {
 public:
  // A mark on the default server; null when no server takes it.
  static std::unique_ptr<JackServerMark> Open();
  // Closes the mark as Close() does when its server still holds it (asked afresh), else as
  // LetGo() does; nothing after either.
  ~JackServerMark();
  JackServerMark(const JackServerMark&) = delete;
  JackServerMark& operator=(const JackServerMark&) = delete;

  // True once the server has said that it went away (a flag; asks nothing).
  bool Gone() const { return mGone && mGone->load(); }
  // Asks the server the mark was opened on, through a client of its own: true while that
  // server runs and still holds the mark. A client paired with the mark may be used until
  // the next client is opened in the process.
  bool Held() const;
  // Closes the mark's client: only right after Held() answered true, with no client opened
  // in the process since.
  void Close();
  // Lets go of the mark's client without a call into it: the JACK library frees it.
  void LetGo();

 private:
  JackServerMark() = default;
  jack_client_t* mClient = nullptr;
  std::string mName;
  std::string mServer;
  // Set from the JACK library's thread. Not freed when the client is let go, since the
  // word of the going may come after.
  std::atomic<bool>* mGone = nullptr;
};

}  // namespace platform
