// Desktop programs as children: found through PATH, given their arguments as they are, started with none
// of our descriptors, and their failure to start said.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "quor/platform/process.h"

namespace quor::platform::process {
namespace {

namespace fs = std::filesystem;

struct Bin {
  fs::path dir;
  std::string old_path;
  Bin() {
    char tmpl[] = "/tmp/quor-proc-XXXXXX";
    dir = fs::canonical(::mkdtemp(tmpl));
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  }
  ~Bin() {
    ::setenv("PATH", old_path.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void script(const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST(Process, ArgumentsArriveAsTheyAreAndNoDescriptorIsInherited) {
  Bin bin;
  bin.script("probe", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n"
                      "if [ -e /proc/$$/fd/77 ]; then echo held; else echo closed; fi > \"$0.fd\"");
  // A descriptor of ours that is not close-on-exec: the child must not hold it.
  const int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(::dup2(opened, 77), 77);
  ::close(opened);
  EXPECT_TRUE(run({"probe", {"a b", "$(rm -rf /)", "", "--x;y"}, true}));
  ::close(77);
  EXPECT_EQ(bin.read("probe.args"), "[a b][$(rm -rf /)][][--x;y]");
  EXPECT_EQ(bin.read("probe.fd"), "closed\n");
}

TEST(Process, FailuresToStartAndToSucceedAreTold) {
  Bin bin;
  bin.script("fails", "exit 3");
  auto missing = spawn({"quor-no-such-program", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(run({"quor-no-such-program", {}}));
  EXPECT_FALSE(run({"fails", {}, true}));
  // Found but not startable: a script whose interpreter does not exist.
  {
    std::ofstream(bin.dir / "broken") << "#!/no/such/interpreter\n";
    fs::permissions(bin.dir / "broken", fs::perms::owner_all);
  }
  auto broken = spawn({"broken", {}});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(start_detached({"fails", {}, true}));
  EXPECT_FALSE(start_detached({"quor-no-such-program", {}}));
}

TEST(Process, AGroupOfItsOwnEndsWithWhatItStarted) {
  Bin bin;
  bin.script("holder", "sleep 30 & echo $! > \"$0.child\"; wait");
  auto pid = spawn({"holder", {}, true, true, true});
  ASSERT_TRUE(pid);
  for (int i = 0; i < 100 && bin.read("holder.child").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t grandchild = std::stoi(bin.read("holder.child"));
  EXPECT_EQ(::getpgid(*pid), *pid);
  ASSERT_EQ(::kill(-*pid, SIGKILL), 0);
  EXPECT_FALSE(wait_success(*pid));
  // Gone, or a zombie waiting for whoever adopted it: not running either way.
  auto running = [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, name, state;
    if (!(stat >> pid >> name >> state)) return false;
    return state != "Z" && state != "X";
  };
  for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(running());
}

}  // namespace
}  // namespace quor::platform::process
