// The program Corva itself under a private Xvfb display: the command-line screenshot (also
// on a desktop at twice the size), the single instance, the screenshot shortcut, the
// About box, Escape in Preferences and quitting from the menu.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/app/app_env.h"
#include "tests/app/x_display.h"

namespace corva::test {
namespace {

using namespace std::chrono_literals;

bool pngSize(const std::string& path, unsigned& w, unsigned& h) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[24] = {};
  if (!in.read(reinterpret_cast<char*>(b), 24) || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
  w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

TEST(ProgramWindow, ScreenshotSingleInstanceShortcutAndQuit) {
  AppEnv env;
  Display display;
  ASSERT_TRUE(display.ok);
  ::setenv("CORVA_INSTANCE_NAME", ("corva-window-test-" + std::to_string(::getpid())).c_str(), 1);
  ::setenv("TMPDIR", env.path.c_str(), 1);

  // The screenshot option: a PNG of the editor's area, then the program ends by itself.
  const std::string shot = env.path + "/shot with blanks.png";
  ASSERT_EQ(finish(start({CORVA_PROGRAM, "--screenshot", shot}), 30s), 0);
  unsigned w = 0, h = 0;
  ASSERT_TRUE(pngSize(shot, w, h));
  EXPECT_EQ(w, 648u);
  EXPECT_EQ(h, 431u);

  // On a desktop at twice the size, the picture has the editor's size in device pixels.
  ::setenv("GDK_SCALE", "2", 1);
  ASSERT_EQ(finish(start({CORVA_PROGRAM, "--screenshot", shot}), 30s), 0);
  ::unsetenv("GDK_SCALE");
  ASSERT_TRUE(pngSize(shot, w, h));
  EXPECT_EQ(w, 1296u);
  EXPECT_EQ(h, 862u);

  // A screenshot that cannot be written ends the program with a failure.
  EXPECT_EQ(finish(start({CORVA_PROGRAM, "--screenshot", env.path + "/no such folder/shot.png"}), 30s), 1);
  // So does a screenshot without a path, at once and with the same message.
  EXPECT_EQ(finish(start({CORVA_PROGRAM, "--screenshot"}), 10s), 1);
  EXPECT_NE(capture({"sh", "-c", "\"$0\" --screenshot '' 2>&1", CORVA_PROGRAM}).find("no screenshot was written"),
            std::string::npos);
  // A display that cannot be reached is named.
  EXPECT_NE(capture({"sh", "-c", "DISPLAY=:4242 \"$0\" --no-io 2>&1", CORVA_PROGRAM}).find("\":4242\""),
            std::string::npos);

  const pid_t first = start({CORVA_PROGRAM, "--no-io"});
  const std::string id = findWindow("Tembrix Audio Corva-1");
  ASSERT_FALSE(id.empty());
  // A second start asks the first to show itself, says so, and ends at once.
  EXPECT_EQ(finish(start({CORVA_PROGRAM, "--no-io"}), 10s), 0);
  EXPECT_NE(capture({CORVA_PROGRAM, "--no-io"}).find("brought to the front"), std::string::npos);
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);

  // Ctrl+Shift+S writes a screenshot into the temporary folder and offers to open it.
  finish(start({"xdotool", "mousemove", "--window", id, "100", "100"}), 5s);
  // Typed with the pointer over the editor, which has a window of its own.
  // Tried again when a loaded machine had not settled the window before the first key.
  std::string saved;
  for (int i = 0; i < 3 && saved.empty(); ++i) {
    finish(start({"xdotool", "key", "ctrl+shift+s"}), 5s);
    saved = findWindow("Screenshot Saved", 100);
  }
  ASSERT_FALSE(saved.empty());
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(env.path)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Tembrix Audio Corva-1_screenshot_", 0) == 0 && pngSize(e.path().string(), w, h)) found = true;
  }
  EXPECT_TRUE(found);
  // "No": the message goes and nothing is opened. Retried, as a loaded machine may map the
  // message after the first key.
  for (int i = 0; i < 10 && !capture({"xdotool", "search", "--name", "Screenshot Saved"}).empty(); ++i) {
    finish(start({"xdotool", "mousemove", "--window", saved, "20", "20"}), 5s);
    finish(start({"xdotool", "windowfocus", "--sync", saved}), 5s);
    finish(start({"xdotool", "key", "Escape"}), 5s);
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_TRUE(capture({"xdotool", "search", "--name", "Screenshot Saved"}).empty());

  // Help > About: the plug-in's box, owned by the main window; Return closes it. Retried,
  // as a loaded machine may open the menu after the keys.
  std::string about;
  for (int i = 0; i < 3 && about.empty(); ++i) {
    finish(start({"xdotool", "mousemove", "--window", id, "55", "10", "click", "1", "sleep", "0.3", "key", "Down",
                  "Return"}),
           5s);
    about = findWindow("^About Tembrix Audio Corva-1$", 100);
  }
  ASSERT_FALSE(about.empty());
  char owner[32];
  std::snprintf(owner, sizeof owner, "# %#lx\n", std::stoul(id));
  EXPECT_NE(capture({"xprop", "-id", about, "WM_TRANSIENT_FOR"}).find(owner), std::string::npos);
  for (int i = 0; i < 10 && !capture({"xdotool", "search", "--name", "^About "}).empty(); ++i)
    finish(start({"xdotool", "mousemove", "--window", about, "20", "20", "key", "Return", "sleep", "0.3"}), 5s);
  EXPECT_TRUE(capture({"xdotool", "search", "--name", "^About "}).empty());

  // File > Preferences by its shortcut; Escape closes it as Cancel does.
  std::string prefs;
  for (int i = 0; i < 3 && prefs.empty(); ++i) {
    finish(start({"xdotool", "mousemove", "--window", id, "100", "100", "key", "ctrl+comma"}), 5s);
    prefs = findWindow("^Preferences$", 100);
  }
  ASSERT_FALSE(prefs.empty());
  for (int i = 0; i < 10 && !capture({"xdotool", "search", "--name", "^Preferences$"}).empty(); ++i)
    finish(start({"xdotool", "mousemove", "--window", prefs, "20", "20", "key", "Escape", "sleep", "0.3"}), 5s);
  EXPECT_TRUE(capture({"xdotool", "search", "--name", "^Preferences$"}).empty());

  // File > Quit ends the program normally.
  std::this_thread::sleep_for(300ms);
  quitFromMenu(id);
  EXPECT_EQ(finish(first, 10s), 0);
}

}  // namespace
}  // namespace corva::test
