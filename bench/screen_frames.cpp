// Polls the X screen as fast as XGetImage allows and tells when a program's frames reached it.
//   bench_screen_frames <timeout-ms> <quiet-ms> [--region X,Y,W,H] [--click X,Y] [--step N] [--any]
// Prints "ready" once the first picture is taken (start the program after it), then watches the whole
// screen or the region. Each picture is reduced to a grid of samples every N pixels (4 unless --step says);
// a picture counts as changed when more than 0.1 % of its samples differ from the one before (a blinking
// caret does not), or, with --any, when one sample does. With --click, the pointer is moved to X, Y and the
// first button pressed and released through XTest (as a person clicks, through the X server) right after
// the first picture, and "click <wall clock ms>" is printed. It ends once the screen has not changed for
// quiet-ms after some change, or at the timeout, and prints one line per changed picture:
//   <wall clock ms> <share of samples equal to the last picture>
// so the caller picks the first picture that already looks like the settled screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

std::vector<unsigned long> grab(Display* d, Window root, const Box& b, int step) {
  std::vector<unsigned long> out;
  XImage* img = XGetImage(d, root, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h), AllPlanes, ZPixmap);
  if (!img) return out;
  out.reserve(static_cast<std::size_t>(b.w / step + 1) * static_cast<std::size_t>(b.h / step + 1));
  for (int y = 0; y < b.h; y += step)
    for (int x = 0; x < b.w; x += step) out.push_back(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return out;
}

double same(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] == b[i];
  return static_cast<double>(n) / static_cast<double>(a.size());
}

bool numbers(const char* text, int* out, int count) {
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = static_cast<int>(std::strtol(text, &end, 10));
    if (end == text) return false;
    text = *end == ',' ? end + 1 : end;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_screen_frames <timeout-ms> <quiet-ms> [--region X,Y,W,H] [--click X,Y] [--step N] [--any]\n");
    return 2;
  }
  const double timeout = std::atof(argv[1]);
  const double quiet = std::atof(argv[2]);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attrs;
  XGetWindowAttributes(d, root, &attrs);
  Box box{0, 0, attrs.width, attrs.height};
  int step = 4;
  bool any = false;
  bool click = false;
  int at[2] = {0, 0};
  for (int i = 3; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--region") && more) {
      int r[4];
      if (!numbers(argv[++i], r, 4)) return 2;
      box = {r[0], r[1], r[2], r[3]};
    } else if (!std::strcmp(argv[i], "--click") && more) {
      if (!numbers(argv[++i], at, 2)) return 2;
      click = true;
    } else if (!std::strcmp(argv[i], "--step") && more) {
      step = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--any")) {
      any = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  struct Frame {
    double at;
    std::vector<unsigned long> samples;
  };
  std::vector<Frame> frames;
  if (click) {
    XTestFakeMotionEvent(d, -1, at[0], at[1], 0);
    XSync(d, False);
    // The pointer's arrival (a hover) is not the click's answer: it settles before the first picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::vector<unsigned long> last = grab(d, root, box, step);
  double start = now_ms();
  std::printf("ready\n");
  if (click) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    start = now_ms();
    std::printf("click %.1f\n", start);
  }
  std::fflush(stdout);
  const double threshold = any ? 0.0 : 0.001;
  double changed_at = 0;
  while (now_ms() - start < timeout) {
    std::vector<unsigned long> s = grab(d, root, box, step);
    const double t = now_ms();
    if (1.0 - same(s, last) > threshold) {
      frames.push_back({t, s});
      last = std::move(s);
      changed_at = t;
    } else if (changed_at && t - changed_at > quiet) {
      break;
    }
    if (!click) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const Frame& f : frames) std::printf("%.1f %.4f\n", f.at, same(f.samples, last));
  XCloseDisplay(d);
  return 0;
}
