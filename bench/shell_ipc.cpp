// How fast a page reaches the back end through the shell: the round trip of a trivial command
// (titlebar_default, answered by the dispatcher), and 20 MB of bytes each way, as a byte-array argument
// and answer (JSON arrays of integers, the command interface's form) and as raw bodies. Measured in the
// page, which sends large bodies over the command channel's scheme. Run under Xvfb:
//   dbus-run-session -- xvfb-run -a build/<preset>/bench/bench_shell_ipc
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "quor/app/app_commands.h"
#include "quor/app/args.h"
#include "quor/app/byte_array.h"
#include "quor/app/dispatcher.h"
#include "quor/app/runtime.h"
#include "quor/json/reader.h"
#include "quor/shell/testing.h"
#include "quor/startup/startup.h"

namespace {

namespace t = quor::shell::testing;
using quor::app::Answer;

// Decimal megabytes, so kBytes is 20,000,000; mb_per_s() divides by the same unit, and the two
// must change together.
constexpr std::size_t kMegabytes = 20;
constexpr std::size_t kBytes = kMegabytes * 1000 * 1000;

// The page clock is coarse (a millisecond): round trips are timed in batches and the batch means ranked.
const char* kRoundTrip = R"(
  const inv = QuorShell.core.invoke;
  for (let i = 0; i < 200; i++) await inv('titlebar_default');
  const batch = 20, samples = [];
  for (let b = 0; b < 100; b++) {
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) await inv('titlebar_default');
    samples.push((performance.now() - t0) / batch);
  }
  samples.sort((a, b) => a - b);
  return samples[samples.length >> 1];)";

// A printf format: measure() fills in %zu, so a literal percent sign in the script has to be
// doubled. Each figure is the best of three runs, and check() throws when a count differs from n,
// so a short transfer never enters a figure. The pattern (i * 7) & 255 runs through every byte
// value equally often, so as JSON integers the argument averages about 3.6 characters a byte with
// its comma.
const char* kBulk = R"(
  const inv = QuorShell.core.invoke;
  const n = %zu;
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; i++) bytes[i] = (i * 7) & 255;
  const best = async (f) => {
    let ms = 1e9;
    for (let r = 0; r < 3; r++) { const t0 = performance.now(); await f(); ms = Math.min(ms, performance.now() - t0); }
    return ms;
  };
  const check = (v, what) => { if (v !== n) throw what + ' answered ' + v; };
  const out = {};
  out.argument = await best(async () => check(await inv('bench_take_bytes', {data: bytes}), 'bench_take_bytes'));
  out.answer = await best(async () => { const a = await inv('bench_give_bytes'); check(a.length, 'bench_give_bytes'); });
  out.raw_in = await best(async () => check(await inv('bench_take_raw', bytes), 'bench_take_raw'));
  out.raw_out = await best(async () => { const a = await inv('bench_give_raw'); check(a.length, 'bench_give_raw'); });
  return out;)";

// The round trip is a median of batch means, the other four are best-of-three times for one whole
// transfer. Rates are derived only when printing.
struct Figures {
  double round_trip_ms = 0;
  double argument = 0, answer = 0, raw_in = 0, raw_out = 0;  // ms
};

// Fills f step by step, so its contents are complete only when this returns true; main() prints
// nothing from it otherwise.
bool measure(const quor::config::Configuration& config, Figures& f) {
  quor::shell::Shell shell(config, quor::shell::Options{});
  quor::app::Runtime runtime;
  quor::app::Dispatcher dispatcher(shell.app_handle(), quor::app::States::fresh(), runtime);
  quor::app::register_app_commands(dispatcher);
  // The byte 0x5a is 90, so in the JSON answer each one takes two digits and a comma, about 60 MB
  // of text for the 20 MB. The same string serves the raw answer.
  const std::string payload((kBytes), '\x5a');
  quor::app::ForeignReaders foreign;
  // Benchmark commands beside the program's own: they read and write bytes the way commands do.
  shell.set_command_handler([&](quor::app::Call& call) {
    // Decoding goes through read_arg, so the timed call includes turning the JSON argument back
    // into bytes. The answer is the decoded size, which the page compares with n.
    if (call.command == "bench_take_bytes") {
      auto json = call.payload.find("data");
      // Two checks: the lookup itself can fail, and a successful one can still hold nothing. Both
      // must pass before the double dereference below.
      if (!json || !*json) return call.reply.send(Answer::error("no data")), true;
      auto v = quor::app::read_arg(quor::app::ArgType::kBytes, call.command, "data", std::move(**json), foreign);
      if (!v) return call.reply.send(Answer::error(v.error())), true;
      call.reply.send(quor::app::json_answer(std::get<quor::app::ArgBytes>(*v).bytes.size()));
      return true;
    }
    // A body that did not arrive raw is answered with 0, which makes the page's check throw
    // instead of timing the wrong road.
    if (call.command == "bench_take_raw") {
      call.reply.send(quor::app::json_answer(call.payload.is_raw() ? call.payload.raw_bytes().size() : 0));
      return true;
    }
    if (call.command == "bench_give_bytes") {
      call.reply.send(quor::app::json_answer(quor::app::JsonBytes{payload}));
      return true;
    }
    if (call.command == "bench_give_raw") {
      call.reply.send(Answer::raw(payload));
      return true;
    }
    // Everything else, titlebar_default included, takes the program's ordinary path, so the round
    // trip includes the real dispatcher.
    return dispatcher.invoke_handler(call);
  });
  if (auto s = shell.start(); !s) {
    std::fprintf(stderr, "bench_shell_ipc: %s\n", s.error().c_str());
    return false;
  }
  // The scripts need a loaded page to run in, so no evaluation starts before this wait succeeds.
  if (!t::turn_until([&] { return t::page_loaded(shell, "main"); }, 30000)) {
    std::fprintf(stderr, "bench_shell_ipc: the page did not load\n");
    return false;
  }
  // The script first makes 200 unmeasured calls, then times 100 batches of 20; of the 100 sorted
  // means it returns the one at index 50.
  auto rt = t::evaluate(shell, "main", kRoundTrip, 60000);
  if (!rt) {
    std::fprintf(stderr, "bench_shell_ipc: %s\n", rt.error().c_str());
    return false;
  }
  f.round_trip_ms = std::strtod(rt->c_str(), nullptr);
  // snprintf cuts off silently at 4095 characters, so the buffer has to stay larger than kBulk
  // with its number filled in.
  char body[4096];
  std::snprintf(body, sizeof body, kBulk, kBytes);
  auto bulk = t::evaluate(shell, "main", body, 120000);
  if (!bulk) {
    std::fprintf(stderr, "bench_shell_ipc: %s\n", bulk.error().c_str());
    return false;
  }
  auto v = quor::json::parse(*bulk);
  if (!v) return false;
  // These keys must match the properties that kBulk sets on its out object.
  f.argument = (*v)["argument"].get<double>();
  f.answer = (*v)["answer"].get<double>();
  f.raw_in = (*v)["raw_in"].get<double>();
  f.raw_out = (*v)["raw_out"].get<double>();
  return true;
}

// For example, 50 ms for the 20 MB gives 400 MB/s. A time of zero, possible with a coarse page
// clock, yields 0 instead of a division by zero.
double mb_per_s(double ms) { return ms > 0 ? kMegabytes / (ms / 1000.0) : 0; }

}  // namespace

int main() {
  auto config = quor::startup::build_configuration_on_startup_thread();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/quor-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  // Set before measure() creates the shell, so that code following the XDG variables writes under
  // the scratch folder and not in the user's own folders.
  for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) setenv(v, dir, 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  Figures f;
  if (!measure(*config, f)) return 1;
  std::printf("road: script message for small calls, the command channel's scheme for large bodies\n");
  std::printf("  round trip, trivial command (median)  %8.3f ms\n", f.round_trip_ms);
  std::printf("  %zu MB byte-array argument, page -> back end  %8.1f MB/s  (%.0f ms)\n", kMegabytes,
              mb_per_s(f.argument), f.argument);
  std::printf("  %zu MB byte-array answer,   back end -> page  %8.1f MB/s  (%.0f ms)\n", kMegabytes,
              mb_per_s(f.answer), f.answer);
  std::printf("  %zu MB raw body,            page -> back end  %8.1f MB/s  (%.0f ms)\n", kMegabytes,
              mb_per_s(f.raw_in), f.raw_in);
  std::printf("  %zu MB raw answer,          back end -> page  %8.1f MB/s  (%.0f ms)\n", kMegabytes,
              mb_per_s(f.raw_out), f.raw_out);
  std::fflush(stdout);
  // With an error code, remove_all reports a failed cleanup without throwing, and the printed
  // figures still end in exit status 0.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
