#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string p = std::filesystem::temp_directory_path().string() + "/corva-profile-XXXXXX";
    path = ::mkdtemp(p.data()) ? p : "";
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProfileFile, ReadsByProfileRules) {
  TempDir dir;
  const std::string file = dir.path + "/s.ini";
  write(file,
        "stray=1\r\n[Audio]\r\n  OutDev = \"Speakers: A\"  \r\nsr=48000x\r\nsr=1\r\nneg=-5\r\nword=abc\r\n"
        "[midi]\nindev=" +
            std::string(150, 'n') + "\n");
  platform::ProfileFile p;
  ASSERT_TRUE(p.Load(file));
  EXPECT_EQ(p.GetString("audio", "outdev", "x", 100), "Speakers: A");
  EXPECT_EQ(p.GetInt("AUDIO", "sr", 7), 48000);  // the first of two equal keys
  EXPECT_EQ(p.GetInt("audio", "neg", 7), -5);
  EXPECT_EQ(p.GetInt("audio", "word", 7), 0);
  EXPECT_EQ(p.GetInt("audio", "stray", 7), 7);  // before any section
  EXPECT_EQ(p.GetString("midi", "indev", "", 100), std::string(99, 'n'));
  EXPECT_EQ(p.GetString("midi", "outdev", "no output", 100), "no output");
  EXPECT_EQ(p.GetInt("corva", "spacetrig", 0), 0);
  // Long names are cut on a character boundary; bytes that are not UTF-8 where they stand.
  EXPECT_EQ(platform::CutText("ab\xC3\xA9", 3), "ab");
  std::string notUtf8(151, '\xB9');
  notUtf8[0] = 'o';
  EXPECT_EQ(platform::CutText(notUtf8, 99), notUtf8.substr(0, 96));
}

TEST(ProfileFile, HostileFilesReadSafelyAndAreRepairedOnWrite) {
  TempDir dir;
  const std::string file = dir.path + "/s.ini";
  std::mt19937 rng(7);
  std::string junk(10 << 20, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  write(file, "[audio]\nbuffer=256\n" + junk.substr(0, 3000) + "\n[corva]\nspacetrig=1\n" + junk);
  platform::ProfileFile p;
  ASSERT_TRUE(p.Load(file));
  EXPECT_EQ(p.GetInt("audio", "buffer", 0), 256);
  p.SetString("audio", "outdev", "line one\nline two");
  ASSERT_TRUE(p.Save(file));
  const std::string text = read(file);
  EXPECT_LT(text.size(), 4096u);
  for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  EXPECT_EQ(text.find("buffer=256"), text.rfind("buffer="));
  platform::ProfileFile again;
  ASSERT_TRUE(again.Load(file));
  EXPECT_EQ(again.GetInt("audio", "buffer", 0), 256);
  EXPECT_EQ(again.GetString("audio", "outdev", "", 100), "line one");
}

TEST(ProfileFile, WritersRacingNeverLeaveAMixedFileOrTemporaries) {
  TempDir dir;
  const std::string file = dir.path + "/settings.ini";
  auto writer = [&](char mark) {
    for (int i = 0; i < 200; ++i) {
      platform::ProfileFile p;
      for (int k = 0; k < 50; ++k) {
        p.SetString("audio", std::string("k").append(std::to_string(k)), std::string(40, mark));
      }
      EXPECT_TRUE(p.Save(file));
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  for (int i = 0; i < 200; ++i) {
    const std::string text = read(file);
    if (text.empty()) continue;
    const bool allA = text.find('b', 8) == std::string::npos, allB = text.find('a', 8) == std::string::npos;
    EXPECT_TRUE(allA != allB) << text.substr(0, 200);
  }
  a.join();
  b.join();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
  EXPECT_FALSE(platform::ProfileFile().Save(dir.path + "/missing/settings.ini"));
}

// Writers killed in the middle of a save leave temporary files; the next save removes
// them (but not a running writer's) and keeps the permissions the user gave the file.
TEST(ProfileFile, SavesAfterKilledWritersLeaveNoTemporariesAndKeepTheMode) {
  TempDir dir;
  const std::string file = dir.path + "/settings.ini";
  platform::ProfileFile p;
  for (int k = 0; k < 4000; ++k) p.SetString("audio", std::to_string(k).insert(0, 1, 'k'), std::string(100, 'v'));
  ASSERT_TRUE(p.Save(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "a new settings file is private";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const std::string running = "settings.ini.tmp." + std::to_string(::getppid()) + ".9";
  write(dir.path + "/" + running, "a writer that still runs");

  auto temporaries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
      n += e.path().filename() != "settings.ini" && e.path().filename() != running;
    return n;
  };
  // Each writer saves over and over and is killed as soon as one of its temporary files
  // appears, so that most kills land in the middle of a write. A loaded machine makes
  // fewer kills land there: the rounds go on until enough have.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(::inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);
  alignas(inotify_event) char events[4096];
  int killedMidWrite = 0;
  for (int round = 0; round < 200 && killedMidWrite < 10; ++round) {
    // Events the last writer made before it died must not cut this round short.
    while (::read(watch, events, sizeof events) > 0) {
    }
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (;;) (void)p.Save(file);
    }
    pollfd ready{watch, POLLIN, 0};
    (void)::poll(&ready, 1, 5000);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    killedMidWrite += temporaries() > 0;
  }
  ::close(watch);
  EXPECT_GT(killedMidWrite, 0);
  ASSERT_TRUE(p.Save(file));
  EXPECT_EQ(temporaries(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/" + running));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
