#include "plugin/news_fetch.h"

#include <cstdlib>
#include <ctime>

#include "model/data_folder.h"
#include "news/news_signature.h"
#include "platform/https_get.h"
#include "plugin/background_worker.h"
#include "plugin/news_cache.h"
#include "plugin/plug_config.h"

namespace corva {

namespace {

// Runs at the process's exit, before the TLS library's own clean-up (exit handlers run in
// the reverse order of their registration, and this one is registered after the library
// was set up). A thread of ours still inside that library as it is torn down would crash
// the process, and so would one that ends while it is: the fetch is told to stop, which
// it does within a fraction of a second, and its thread is waited for.
void stopNewsFetchAtExit() {
  abandonHttpsTransfers();
  (void)closeWorker(BackgroundWorker::instance(), kNewsExitWait);
}

}  // namespace

std::string newsFeedUrl() { return std::string("https://") + kMfrHost + "/corva/news.txt"; }

void fetchNewsFeed() {
  std::string feed;
  if (!httpsGet(newsFeedUrl().c_str(), kNewsUserAgent, feed)) return;
  std::string body;
  if (!verifyNewsFeed(feed, body)) return;
  // A failed write keeps the old cache; the next opening of the editor fetches again.
  (void)writeNewsCache(feed, static_cast<std::int64_t>(std::time(nullptr)), dataFolder());
}

bool startNewsFetch() {
  static const bool ready = [] {
    if (!prepareHttps()) return false;
    (void)BackgroundWorker::instance();  // made before the handler, so destroyed after it
    return std::atexit(stopNewsFetchAtExit) == 0;
  }();
  if (!ready) return false;
  return startWorkerThread(BackgroundWorker::instance(), fetchNewsFeed);
}

}  // namespace corva
