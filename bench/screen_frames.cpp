// Polls the X screen as fast as XGetImage allows and tells when a program's first frame reached it.
//   bench_screen_frames <timeout-ms> <quiet-ms>
// Prints "ready" once the first picture is taken (start the program after it), then watches. Each picture is
// reduced to a grid of samples; a picture counts as changed when more than 0.1 % of its samples differ
// from the one before (a blinking caret does not). It ends once the screen has not changed for quiet-ms
// after some change, or at the timeout, and prints one line per changed picture:
//   <wall clock ms> <share of samples equal to the last picture>
// so the caller picks the first picture that already looks like the settled screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kStep = 4;

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

std::vector<unsigned long> grab(Display* d, Window root, int w, int h) {
  std::vector<unsigned long> out;
  XImage* img = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!img) return out;
  out.reserve(static_cast<std::size_t>(w / kStep) * (h / kStep));
  for (int y = 0; y < h; y += kStep)
    for (int x = 0; x < w; x += kStep) out.push_back(XGetPixel(img, x, y) & 0xffffff);
  XDestroyImage(img);
  return out;
}

double same(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] == b[i];
  return static_cast<double>(n) / static_cast<double>(a.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_screen_frames <timeout-ms> <quiet-ms>\n");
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
  struct Frame {
    double at;
    std::vector<unsigned long> samples;
  };
  std::vector<Frame> frames;
  std::vector<unsigned long> last = grab(d, root, attrs.width, attrs.height);
  const double start = now_ms();
  std::printf("ready\n");
  std::fflush(stdout);
  double changed_at = 0;
  while (now_ms() - start < timeout) {
    std::vector<unsigned long> s = grab(d, root, attrs.width, attrs.height);
    const double t = now_ms();
    if (1.0 - same(s, last) > 0.001) {
      frames.push_back({t, s});
      last = std::move(s);
      changed_at = t;
    } else if (changed_at && t - changed_at > quiet) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const Frame& f : frames) std::printf("%.1f %.4f\n", f.at, same(f.samples, last));
  XCloseDisplay(d);
  return 0;
}
