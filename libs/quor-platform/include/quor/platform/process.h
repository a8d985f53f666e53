// Starting desktop programs: found by name through the search path, given separate arguments (never a
// shell), and holding none of our descriptors besides standard input, output and error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "quor/base/result.h"

namespace quor::platform::process {

struct Spec {
  // A name looked up in PATH, or a path with a slash.
  std::string program;
  // The arguments after the program's own name.
  std::vector<std::string> args;
  // Standard input, output and error: the program's own, or the null device.
  bool quiet = false;
  // In a process group of its own, so that ending the group also ends what the program started.
  bool own_group = false;
  // Killed by the system when the thread that started it is gone, so that a crash leaves nothing behind.
  bool die_with_parent = false;
};

// Starts the program and answers its process id once it runs; a program that cannot be found or started
// answers the system's text ("No such file or directory (os error 2)").
Result<pid_t> spawn(const Spec& spec);

// Waits for the process to end: true when it exited by itself with status 0.
bool wait_success(pid_t pid);

// Starts the program and waits for it: true when it started and exited with status 0.
bool run(const Spec& spec);

// Starts the program without waiting for it; a thread of its own collects it when it ends.
Status start_detached(const Spec& spec);

// The full path of a program name through PATH, or none.
std::string find_program(const std::string& name);

}  // namespace quor::platform::process
