// first_frame_probe X Y WIDTH HEIGHT RSS_DELAY_MS -- PROGRAM [ARGS...]
// Starts PROGRAM and measures the time from the start to its first painted frame: the moment the
// pixel at (X, Y) of its first mapped WIDTH x HEIGHT top-level window shows a colour. An X server
// shows a window that nobody has painted yet as black or grey (Xvfb: 0x808080 as soon as it is
// mapped), so a shade of grey does not count; the point must be one the program paints in colour. With
// RSS_DELAY_MS > 0 it then waits that long and reads the program's resident memory. Ends the
// program and prints "first_frame_ms: V" and "rss_kb: V" (0 when not read).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(30);

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The first top-level window of that size to be mapped, or 0 at the time limit.
Window WaitForMappedWindow(Display* display, int width, int height, Clock::time_point deadline) {
  int fd = ConnectionNumber(display);
  while (Clock::now() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width == width &&
          attributes.height == height)
        return event.xmap.window;
    }
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    timeval wait{0, 10000};
    select(fd + 1, &read, nullptr, nullptr, &wait);
  }
  return 0;
}

bool Painted(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const unsigned long red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
  return red != green || green != blue;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr, "usage: first_frame_probe X Y WIDTH HEIGHT RSS_DELAY_MS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  int x = std::atoi(argv[1]), y = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  int rssDelay = std::atoi(argv[5]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_frame_probe: no display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[7], argv + 7);
    _exit(127);
  }
  Clock::time_point deadline = start + kLimit;
  Window window = WaitForMappedWindow(display, width, height, deadline);
  bool painted = false;
  while (window && Clock::now() < deadline && !(painted = Painted(display, window, x, y)))
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  double firstFrame = Ms(Clock::now() - start);
  long rss = 0;
  if (painted && rssDelay > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(rssDelay));
    rss = RssKb(child);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (!painted) {
    std::fprintf(stderr, "first_frame_probe: %s painted no frame\n", argv[7]);
    return 1;
  }
  std::printf("first_frame_ms: %.1f\nrss_kb: %ld\n", firstFrame, rss);
  return 0;
}
