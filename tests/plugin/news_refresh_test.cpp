// The news service through the plug-in: the fetch job on the worker against a local
// HTTPS server standing in for the maker's, the feed cache kept through feeds that must
// not replace it, and programs that end while their first fetch is under way. (What a
// user sees of the news, fetched, cached and dismissed, is tested through the editor's
// window in news_editor_test.cpp.)

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/https_test_route.h"
#include "plugin/background_worker.h"
#include "plugin/news_cache.h"
#include "tests/news/signing.h"
#include "tests/plugin/plug_instance.h"
#include "tests/support/data_home.h"
#include "tests/support/local_https_server.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_folder.h"

namespace corva {
namespace {

using test::readBytes;
using test::writeBytes;

class NewsRefresh : public ::testing::Test {
 protected:
  NewsRefresh() : server(CORVA_HTTPS_SERVER_SCRIPT) {
    // The feed address names the maker's server; the test route sends it to the local one.
    setHttpsTestRoute({server.caFile(), "www.tembrix.audio:443:127.0.0.1:" + std::to_string(server.port("good"))});
  }

  void serve(const std::string& feed) { writeBytes(server.filesFolder() + "/news.txt", feed); }
  static std::string feedWith(const std::string& id, const std::string& text) {
    return test::signFeed("[message " + id + "]\ntext = " + text + "\n", test::testKeyPair(1));
  }
  // Opens the news as the editor does, lets the fetch finish and takes it up as the idle
  // tick does while the editor is open.
  void openAndFinish(CorvaPlug& plug) {
    plug.refreshNewsOnOpen();
    BackgroundWorker& worker = BackgroundWorker::instance();
    for (int i = 0; i < 1000 && worker.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plug.refreshNewsAfterJobs();
  }
  static std::string shownId(CorvaPlug& plug) { return plug.uiModel.newsView.id; }

  test::ScopedDataHome home;
  test::LocalHttpsServer server;
};

TEST_F(NewsRefresh, StaleCacheServesUntilAVerifiedFeedReplacesIt) {
  const std::string old = feedWith("old", "Old notice");
  ASSERT_TRUE(writeNewsCache(old, static_cast<std::int64_t>(std::time(nullptr)) - 3600, home.folder()));
  const std::string oldFile = readBytes(newsCachePath(home.folder()));

  // A feed whose body was changed after signing is not cached.
  std::string tampered = feedWith("new", "New notice");
  tampered.replace(tampered.find("New"), 3, "Bad");
  serve(tampered);
  auto plug = test::makeIdlePlug();
  EXPECT_FALSE(plug->refreshNotices());
  EXPECT_EQ(shownId(*plug), "old");
  openAndFinish(*plug);
  EXPECT_EQ(readBytes(newsCachePath(home.folder())), oldFile);
  EXPECT_EQ(shownId(*plug), "old");

  // Neither is an empty feed nor a failed download.
  serve("");
  openAndFinish(*plug);
  EXPECT_EQ(readBytes(newsCachePath(home.folder())), oldFile);
  ::unlink((server.filesFolder() + "/news.txt").c_str());
  openAndFinish(*plug);
  EXPECT_EQ(readBytes(newsCachePath(home.folder())), oldFile);
  EXPECT_EQ(shownId(*plug), "old");

  serve(feedWith("new", "New notice"));
  openAndFinish(*plug);
  EXPECT_EQ(shownId(*plug), "new");
  EXPECT_TRUE(plug->refreshNotices());
}

// A program that ends while its first fetch is under way ends normally and without
// waiting for the fetch, at whatever moment it ends: as the fetch starts, while the TLS
// library loads the trusted authorities, or while the server keeps it waiting. Each run
// is a fresh process, as a program the user quits is.
std::chrono::steady_clock::time_point exitStart;
void reportExit() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - exitStart);
  std::fprintf(stderr, ms.count() < 500 ? "prompt exit\n" : "slow exit: %d ms\n", static_cast<int>(ms.count()));
}

TEST(NewsFetchAtExit, ProgramEndingDuringItsFirstFetchExitsNormallyAndPromptly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Made again by each run, which removes its data folder itself as it does not return.
  test::ScopedDataHome home;
  test::SilentListener server;
  ASSERT_TRUE(server.ok);
  setHttpsTestRoute({"", "www.tembrix.audio:443:" + server.address()});
  for (int delayMs = 0; delayMs < 60; delayMs += 3) {
    EXPECT_EXIT(
        {
          std::atexit(reportExit);  // runs after the handlers the fetch registers
          auto plug = test::makeIdlePlug();
          plug->refreshNewsOnOpen();
          std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
          std::filesystem::remove_all(home.root);
          exitStart = std::chrono::steady_clock::now();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "prompt exit")
        << "quitting " << delayMs << " ms after the fetch started";
  }
}

}  // namespace
}  // namespace corva
