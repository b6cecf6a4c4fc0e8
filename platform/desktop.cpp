#include "platform/desktop.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_window.h"

extern char** environ;

namespace platform {

namespace {

bool gDesktop = false;

// The message boxes open now, with their texts, newest last.
struct OpenBox {
  GtkWidget* box;
  std::string text;
};
std::vector<OpenBox> gOpenBoxes;

struct Callback {
  std::function<bool()> fn;
};

gboolean runTimer(gpointer data) { return static_cast<Callback*>(data)->fn() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }
void freeCallback(gpointer data) { delete static_cast<Callback*>(data); }

// A source for an X connection that another library reads: ready when the socket is
// readable or when Xlib already holds events read by some other call.
struct XSource {
  GSource source;
  Display* display;
  GPollFD poll;
  std::function<void()>* dispatch;
};

gboolean xPrepare(GSource* s, gint* timeout) {
  *timeout = -1;
  return XEventsQueued(reinterpret_cast<XSource*>(s)->display, QueuedAlready) > 0;
}
gboolean xCheck(GSource* s) {
  auto* x = reinterpret_cast<XSource*>(s);
  return (x->poll.revents & G_IO_IN) || XEventsQueued(x->display, QueuedAlready) > 0;
}
gboolean xDispatch(GSource* s, GSourceFunc, gpointer) {
  (*reinterpret_cast<XSource*>(s)->dispatch)();
  return G_SOURCE_CONTINUE;
}
void xFinalize(GSource* s) { delete reinterpret_cast<XSource*>(s)->dispatch; }
GSourceFuncs gXFuncs = {xPrepare, xCheck, xDispatch, xFinalize, nullptr, nullptr};

}  // namespace

bool DesktopInit(int* argc, char*** argv) {
  // Core keyboard events: the main window's shortcut grabs are core grabs, whose events
  // GDK would not read while it takes input through the X input extension.
  ::setenv("GDK_CORE_DEVICE_EVENTS", "1", 0);
  gDesktop = gtk_init_check(argc, argv);
  return gDesktop;
}

void DesktopRun() { gtk_main(); }
void DesktopQuit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

unsigned AddTimer(unsigned ms, std::function<bool()> fn) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, runTimer, new Callback{std::move(fn)}, freeCallback);
}

void RemoveTimer(unsigned id) {
  if (id) g_source_remove(id);
}

void WatchFd(int fd, std::function<void()> onReadable) {
  g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<Callback*>(data)->fn();
        return G_SOURCE_CONTINUE;
      },
      new Callback{[f = std::move(onReadable)] {
        f();
        return true;
      }},
      freeCallback);
}

unsigned WatchXConnection(void* display, std::function<void()> dispatch) {
  auto* dpy = static_cast<Display*>(display);
  GSource* s = g_source_new(&gXFuncs, sizeof(XSource));
  auto* x = reinterpret_cast<XSource*>(s);
  x->display = dpy;
  x->dispatch = new std::function<void()>(std::move(dispatch));
  x->poll.fd = ConnectionNumber(dpy);
  x->poll.events = G_IO_IN;
  x->poll.revents = 0;
  g_source_add_poll(s, &x->poll);
  g_source_set_priority(s, GDK_PRIORITY_EVENTS);
  const unsigned id = g_source_attach(s, nullptr);
  g_source_unref(s);
  return id;
}

void RemoveWatch(unsigned id) {
  if (id) g_source_remove(id);
}

MessageResult ShowMessageBox(MainWindow* owner, const std::string& text, const std::string& title,
                             MessageButtons buttons) {
  if (!gDesktop) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return buttons == MessageButtons::kOk ? MessageResult::kOk : MessageResult::kNo;
  }
  GtkWindow* parent = owner ? static_cast<GtkWindow*>(owner->Handle()) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          buttons == MessageButtons::kOk ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          buttons == MessageButtons::kOk ? GTK_BUTTONS_OK : GTK_BUTTONS_YES_NO, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  // The window manager draws the title above the box and cuts what does not fit. The
  // box is made wide enough for it: the title measured in the box's font, in bold as
  // title bars draw it, with room for the frame's icon and buttons beside it.
  constexpr int kFrameButtonsRoom = 120;
  PangoLayout* layout = gtk_widget_create_pango_layout(box, title.c_str());
  PangoFontDescription* bold = pango_font_description_copy(
      pango_context_get_font_description(pango_layout_get_context(layout)));
  pango_font_description_set_weight(bold, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, bold);
  int titleWidth = 0;
  pango_layout_get_pixel_size(layout, &titleWidth, nullptr);
  pango_font_description_free(bold);
  g_object_unref(layout);
  gtk_widget_set_size_request(box, titleWidth + kFrameButtonsRoom, -1);
  if (owner) owner->SetModalOpen(true);
  gtk_window_present(GTK_WINDOW(box));
  gOpenBoxes.push_back({box, text});
  const gint answer = gtk_dialog_run(GTK_DIALOG(box));
  std::erase_if(gOpenBoxes, [box](const OpenBox& b) { return b.box == box; });
  gtk_widget_destroy(box);
  if (owner) owner->SetModalOpen(false);
  if (buttons == MessageButtons::kOk) return MessageResult::kOk;
  return answer == GTK_RESPONSE_YES ? MessageResult::kYes : MessageResult::kNo;
}

void ShowMessageLater(unsigned long nativeOwner, const std::string& text, const std::string& title) {
  if (!gDesktop) {
    ShowMessageBox(nullptr, text, title, MessageButtons::kOk);
    return;
  }
  // The owner is looked up when the box opens: by then its window may be gone.
  AddTimer(0, [nativeOwner, text, title] {
    ShowMessageBox(MainWindow::Holding(nativeOwner), text, title, MessageButtons::kOk);
    return false;
  });
}

void CloseMessageBoxes(const std::string& text) {
  for (const OpenBox& b : gOpenBoxes)
    if (b.text == text) gtk_dialog_response(GTK_DIALOG(b.box), GTK_RESPONSE_DELETE_EVENT);
}

bool OpenWithDesktop(const std::string& target) {
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  // Reaped in the background: xdg-open returns once the application is started.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace platform
