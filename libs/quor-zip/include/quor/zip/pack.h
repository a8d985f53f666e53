// Compressing and uncompressing entry bytes (raw deflate through zlib) and their CRC-32.
//
// Deflate works in independent chunks of kPackChunkBytes: every chunk after the first is primed with the
// 32 KiB of input before it and all but the last end on a byte boundary (a sync flush), so the chunks
// joined are one valid stream, and a large member spreads over every core. The output depends only on the
// input and the level, never on how many threads made it; an input of one chunk gives exactly zlib's
// output for a single deflate call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quor/base/result.h"
#include "quor/zip/entry.h"

namespace quor::zip {

// Large enough that priming and flushing cost well under a percent of the output, small enough that a
// 50 MiB member gives every core of a large machine several chunks.
inline constexpr std::size_t kPackChunkBytes = std::size_t{1} << 20;

std::uint32_t crc32_of(std::string_view bytes);
// The CRC-32 of what came before (`crc`) followed by `bytes`.
std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes);
// zlib's name for one of its error numbers ("data error").
std::string zlib_error_name(int code);

// `bytes` in the given compression, with their CRC-32 and size, made on the calling thread. Fails only
// for a level outside -1..9 or when zlib does ("deflate failed: {}").
quor::Result<Packed> pack(std::string_view bytes, Compression compression);

// Deflates many inputs at once on a pool of threads sized to the machine, each input to exactly what
// `pack` makes of it. Inputs are taken back one at a time in any order; the thread that waits for one
// helps with the chunks still queued. The inputs must outlive the pool.
class ParallelPack {
 public:
  // `threads`: 0 for one per processor the machine has.
  ParallelPack(std::vector<std::string_view> inputs, Compression compression, unsigned threads = 0);
  ParallelPack(const ParallelPack&) = delete;
  ParallelPack& operator=(const ParallelPack&) = delete;
  // Stops the work still queued and joins the threads.
  ~ParallelPack();

  // The packed form of input `i`, once it is ready; each input is taken once.
  quor::Result<Packed> take(std::size_t i);
  // The same, handing each chunk's compressed bytes to `piece` in order as soon as that chunk is ready,
  // while later ones are still being made; a message from `piece` ends the take with it.
  quor::Result<Packed> take(std::size_t i, const std::function<quor::Status(std::string_view)>& piece);
  // The most input `i` can deflate to (zlib's bounds of its chunks).
  std::uint64_t max_packed_size(std::size_t i) const;

  // Threads working besides the caller (for the benchmarks' record).
  std::size_t helper_threads() const { return threads_.size(); }

 private:
  struct Chunk;
  struct Input {
    std::size_t first_chunk = 0;
    std::size_t chunks = 0;
    // Every chunk deflates into its own slot of this one buffer (as large as zlib's bound for each), and
    // taking the input closes up the gaps in place: the packed form is made without a second copy.
    std::string out;
  };

  void work();
  bool run_next();

  std::vector<std::string_view> inputs_;
  Compression compression_;
  std::vector<Input> index_;
  std::vector<Chunk> chunks_;
  std::size_t next_ = 0;  // the next chunk to start; guarded by mutex_
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
};

// Raw inflate fed piece by piece.
class Inflater {
 public:
  struct Fault {
    int code = 0;      // zlib's error number
    std::string text;  // zlib's own words, when it has any
  };

  Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater();

  // Inflates `in`, handing each piece of output to `out`, which answers false to stop there (a caller's
  // limit). Answers whether the stream has ended; the compressed bytes after its end are not taken
  // (consumed() says how far it got).
  quor::Result<bool, Fault> feed(std::string_view in, const std::function<bool(std::string_view)>& out);

  std::uint64_t consumed() const { return consumed_; }
  bool stopped() const { return stopped_; }

 private:
  struct State;
  std::unique_ptr<State> z_;
  std::uint64_t consumed_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
};

// The uncompressed bytes of stored or deflated data, checked against the stated size and CRC-32 (the CRC
// only with `check_crc`: data checked once already need not pay for it again). Refuses, before doing any
// work, data that says it unpacks to more than `max_size` bytes.
quor::Result<std::string> unpack(const PackedView& packed, std::uint64_t max_size, bool check_crc = true);

}  // namespace quor::zip
