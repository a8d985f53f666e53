// How fast bytes cross the command interface as JSON arrays of integers: a 50 MB export read from a call's
// payload text and written as an answer, beside the generic JSON layer's reader and writer for scale.
// Every round writes into fresh memory, as a real call does; on virtual machines the first touch of each
// page is a large part of the figure.
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "quor/app/args.h"
#include "quor/app/byte_array.h"
#include "quor/app/payload.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"

namespace {

constexpr std::size_t kBytes = 50'000'000;
constexpr int kRounds = 3;

// `prepare` runs untimed before each round.
template <class F, class P = void (*)()>
double best_seconds(F&& f, P&& prepare = [] {}) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

void report(const char* what, double seconds, std::size_t text_size) {
  std::printf("%-44s %8.1f MB/s of bytes  %8.1f MB/s of text  (%.3f s)\n", what, kBytes / seconds / 1e6,
              text_size / seconds / 1e6, seconds);
}

}  // namespace

int main() {
  std::mt19937 gen(42);
  std::string bytes(kBytes, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());

  std::string array;
  quor::app::append_byte_array(bytes, array);
  const std::string payload = R"({"path":"/home/a/talk.pptx","data":)" + array + "}";
  std::printf("50 MB of random bytes: %.1f MB of JSON text\n", array.size() / 1e6);

  std::size_t sink = 0;
  // The shell hands its text over; copying it is not part of reading the call.
  std::string handed;
  // Released untimed: freeing the call is not part of reading it.
  std::optional<quor::app::Payload> call;
  report("decode: call payload -> bytes argument",
         best_seconds(
             [&] {
               auto& p = call.emplace(quor::app::Payload::json_text(std::move(handed)));
               auto json = p.find("data");
               auto v = quor::app::read_arg(quor::app::ArgType::kBytes, "write_granted_export", "data",
                                            std::move(*json), quor::app::ForeignReaders());
               sink += std::get<quor::app::ArgBytes>(*v).bytes.size();
             },
             [&] {
               call.reset();
               handed = payload;
             }),
         payload.size());
  report("decode: scan_byte_array", best_seconds([&] { sink += quor::app::scan_byte_array(array)->bytes.size(); }),
         array.size());
  report("decode: JSON layer's read_byte_array", best_seconds([&] {
           sink += quor::json::read_byte_array(array)->size();
         }),
         array.size());
  report("encode: append_byte_array", best_seconds([&] {
           std::string out;
           quor::app::append_byte_array(bytes, out);
           sink += out.size();
         }),
         array.size());
  report("encode: JSON layer's write_byte_array", best_seconds([&] {
           std::string out;
           quor::json::write_byte_array(std::string_view(bytes), out);
           sink += out.size();
         }),
         array.size());
  return sink == 0;
}
