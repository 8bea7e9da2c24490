// The clipboard port on a real X server (Xvfb): our own writes move the change count once and at once (the
// owner-change GTK reports for them later is not counted again), another client's copy moves it, and the content
// is read from a background thread while the main loop answers: text, PNG bytes as given, another image format
// converted to PNG.
#include "linux/gtk_clipboard.hpp"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None among them) would rename gtest's own.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "linux/gtk_main_thread.hpp"
#include "tesmo_test/temp_dir.hpp"

extern char** environ;

namespace tesmo::linux_platform {
namespace {

using namespace std::chrono_literals;

// Runs f on a worker thread while this (the main) thread runs the GLib loop, as the watcher and the commands do.
template <class F>
auto on_worker(F f) -> decltype(f()) {
  auto future = std::async(std::launch::async, std::move(f));
  while (future.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return future.get();
}

// Runs the loop until `until` holds; the limit only ends a hang.
bool spin_until(const std::function<bool()>& until, std::chrono::seconds limit = 60s) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (until()) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Asks the X server who holds CLIPBOARD now. Its reply comes after every event the server sent this client
// before it, so once the loop has run over what is queued, every owner change made so far has been delivered.
Window clipboard_owner() {
  GdkDisplay* display = gdk_display_get_default();
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
}

// Delivers every owner change made so far (the previous test's port letting go, an earlier copy) and answers who
// holds CLIPBOARD now: the count read next moves for the coming copy only.
Window settled_owner() {
  const Window owner = clipboard_owner();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return owner;
}

// Waits until a client other than `was` holds CLIPBOARD, and not through a window of this process (GDK also
// keeps foreign windows it heard of as owners), then delivers that owner change.
bool taken_by_another_client(Window was) {
  const bool taken = spin_until([was] {
    const Window owner = clipboard_owner();
    if (owner == None || owner == was) return false;
    GdkWindow* known = gdk_x11_window_lookup_for_display(gdk_display_get_default(), owner);
    return known == nullptr || gdk_window_get_window_type(known) == GDK_WINDOW_FOREIGN;
  });
  (void)settled_owner();
  return taken;
}

// xclip taking the CLIPBOARD selection with a file's bytes under one target; it serves until another owner comes.
class Xclip {
 public:
  Xclip(const std::filesystem::path& file, const std::string& target) {
    std::vector<std::string> args = {"xclip", "-selection", "clipboard", "-t", target, "-i", file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "xclip", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Xclip() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A 3 × 2 image written by gdk-pixbuf in the given format ("png", "bmp").
std::filesystem::path image_file(const tesmo_test::TempDir& dir, const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  auto path = dir.path() / (std::string("image.") + format);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), format, nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}

class GtkClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display (run under xvfb-run)"; }
  GtkMainThread main_;
  GtkSelectionClipboard board_{main_, 3s};
  tesmo_test::TempDir dir_;
};

TEST_F(GtkClipboardTest, OurWriteMovesTheCountOnceAndAtOnce) {
  ASSERT_TRUE(board_.sees_owner_changes()) << "Xvfb offers XFixes";
  (void)settled_owner();
  // GTK's owner-change for our own write comes later (the loop may run it while the write returns), and is not
  // counted again.
  int owner_changes = 0;
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const gulong seen =
      g_signal_connect_swapped(board, "owner-change", G_CALLBACK(+[](int* n) { ++*n; }), &owner_changes);
  const std::int64_t before = board_.change_count();
  auto written = on_worker([&] { return board_.write_text("written by us"); });
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, before + 1);
  EXPECT_EQ(board_.change_count(), before + 1);
  (void)settled_owner();
  g_signal_handler_disconnect(board, seen);
  ASSERT_GE(owner_changes, 1) << "the owner change of our write was delivered";
  EXPECT_EQ(board_.change_count(), before + 1);
  EXPECT_EQ(on_worker([&] { return board_.text(); }), "written by us");

  // Bytes that are not an image touch nothing.
  EXPECT_FALSE(on_worker([&] { return board_.write_png(std::vector<std::uint8_t>{1, 2, 3}); }).has_value());
  EXPECT_EQ(board_.change_count(), before + 1);
}

TEST_F(GtkClipboardTest, AnotherClientsCopyMovesTheCountAndIsReadOffTheMainThread) {
  auto file = dir_.path() / "text";
  std::ofstream(file) << "from xclip";
  // The previous test's port let go of the selection: that owner change is not this copy.
  const Window was = settled_owner();
  const std::int64_t before = board_.change_count();
  Xclip xclip(file, "UTF8_STRING");
  ASSERT_TRUE(xclip.started());
  ASSERT_TRUE(taken_by_another_client(was));
  ASSERT_GT(board_.change_count(), before);
  auto types = on_worker([&] { return board_.types(); });
  ASSERT_TRUE(types.has_value());
  EXPECT_NE(std::find(types->begin(), types->end(), "UTF8_STRING"), types->end());
  EXPECT_EQ(on_worker([&] { return board_.text(); }), "from xclip");
  EXPECT_FALSE(on_worker([&] { return board_.png(); }).has_value());
}

TEST_F(GtkClipboardTest, APngIsTakenAsGivenAndAnotherFormatIsConverted) {
  const auto png_path = image_file(dir_, "png");
  {
    const Window was = settled_owner();
    const std::int64_t before = board_.change_count();
    Xclip xclip(png_path, "image/png");
    ASSERT_TRUE(taken_by_another_client(was));
    ASSERT_GT(board_.change_count(), before);
    EXPECT_EQ(on_worker([&] { return board_.png(); }), read_file(png_path));
  }
  {
    // The first xclip (serving from the background) holds the selection until this one takes it.
    const Window was = settled_owner();
    const std::int64_t before = board_.change_count();
    Xclip xclip(image_file(dir_, "bmp"), "image/bmp");
    ASSERT_TRUE(taken_by_another_client(was));
    ASSERT_GT(board_.change_count(), before);
    auto png = on_worker([&] { return board_.png(); });
    ASSERT_TRUE(png.has_value());
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  }
  // Written back as PNG: another reader gets the same bytes.
  const auto bytes = read_file(png_path);
  ASSERT_TRUE(on_worker([&] { return board_.write_png(bytes); }).has_value());
  EXPECT_EQ(on_worker([&] { return board_.png(); }), bytes);
  board_.hand_over();  // no clipboard manager runs: nothing happens
}

}  // namespace
}  // namespace tesmo::linux_platform
