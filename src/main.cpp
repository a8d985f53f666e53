// The process entry.
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::puts("Quorvine 0.1.0");
      return 0;
    }
  }
  std::fputs("quorvine: this build has no windowed mode and no command-line modes yet\n", stderr);
  return 2;
}
