// Raw deflate in primed, sync-flushed chunks (serially or on a pool of threads), raw inflate fed piece by
// piece, and CRC-32, over inputs of any size (zlib counts in 32 bits).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "quor/zip/pack.h"

namespace quor::zip {

namespace {

// zlib's avail_in and avail_out are 32-bit: larger buffers are fed in pieces of this size.
constexpr std::size_t kZlibChunk = std::size_t{1} << 30;
// Negative window bits ask zlib for a raw deflate stream, without the zlib header and trailer, which is
// what a ZIP entry holds; 15 is the largest window.
constexpr int kRawWindowBits = -15;
// zlib's default memory level; part of what makes the output the same from run to run.
constexpr int kMemLevel = 8;
// The window a chunk may refer back into, and so the input it is primed with.
constexpr std::size_t kWindowBytes = 32 * 1024;
// A sync flush ends a chunk with an empty stored block: at most a partial byte and five more.
constexpr std::size_t kFlushBytes = 8;
// Output is handed on in pieces of this size while inflating.
constexpr std::size_t kInflateOutBytes = 64 * 1024;

std::string zlib_text(const z_stream& zs, int rc) {
  if (zs.msg != nullptr) return zs.msg;
  return "zlib error " + std::to_string(rc);
}

quor::Status check_level(Compression c) {
  if (c.method == Method::Deflate && (c.level < -1 || c.level > 9))
    return quor::err("compression level " + std::to_string(c.level) + " is outside 0..9");
  return {};
}

std::size_t chunk_count(std::size_t size) { return size == 0 ? 1 : (size + kPackChunkBytes - 1) / kPackChunkBytes; }

// One chunk of `input`: the bytes at [offset, offset + length), primed with the window before them and
// ended with a sync flush unless it is the input's last. The output goes into [out, out + room), and on
// into `spill` (which then holds all of it) should zlib's bound not hold; answers its length.
quor::Result<std::size_t> deflate_chunk(std::string_view input, std::size_t offset, std::size_t length, bool last,
                                        int level, char* out, std::size_t room, std::string& spill) {
  z_stream zs{};
  int rc = deflateInit2(&zs, level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return quor::err("deflate failed: " + zlib_text(zs, rc));
  const std::size_t primed = std::min(offset, kWindowBytes);
  if (primed > 0) {
    rc = deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(input.data() + offset - primed),
                              static_cast<uInt>(primed));
    if (rc != Z_OK) {
      std::string text = zlib_text(zs, rc);
      deflateEnd(&zs);
      return quor::err("deflate failed: " + text);
    }
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + offset));
  zs.avail_in = static_cast<uInt>(length);
  char* buf = out;
  std::size_t cap = room;
  std::size_t out_pos = 0;
  for (;;) {
    if (out_pos == cap) {
      if (spill.empty()) spill.assign(buf, out_pos);
      spill.resize(spill.size() + spill.size() / 2 + 64);
      buf = spill.data();
      cap = spill.size();
    }
    zs.next_out = reinterpret_cast<Bytef*>(buf + out_pos);
    const std::size_t space = std::min(cap - out_pos, kZlibChunk);
    zs.avail_out = static_cast<uInt>(space);
    rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    out_pos += space - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string text = zlib_text(zs, rc);
      deflateEnd(&zs);
      return quor::err("deflate failed: " + text);
    }
    // A flushed chunk is complete once zlib stops short of filling the room it was given.
    if (!last && zs.avail_in == 0 && zs.avail_out > 0) break;
  }
  deflateEnd(&zs);
  if (!spill.empty()) spill.resize(out_pos);
  return out_pos;
}

// zlib's bound for deflating `length` bytes at `level`, plus the sync flush.
std::size_t room_for(z_stream& zs, std::size_t length) { return deflateBound(&zs, length) + kFlushBytes; }

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) { return crc32_update(0, bytes); }

std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string zlib_error_name(int code) { return zError(code); }

struct ParallelPack::Chunk {
  std::size_t input = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t slot = 0;  // where its output goes in its input's buffer, and how much room is there
  std::size_t room = 0;
  bool last = false;
  bool done = false;  // guarded by the pool's mutex; the results below are written before it is set
  std::uint32_t crc = 0;
  quor::Result<std::size_t> made = std::size_t{0};
  std::string spill;  // the output, when it did not fit its slot
};

ParallelPack::ParallelPack(std::vector<std::string_view> inputs, Compression compression, unsigned threads)
    : inputs_(std::move(inputs)), compression_(compression) {
  index_.resize(inputs_.size());
  z_stream bounds{};
  if (compression_.method == Method::Deflate && check_level(compression_) &&
      deflateInit2(&bounds, compression_.level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK) {
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const std::size_t size = inputs_[i].size();
      index_[i] = Input{chunks_.size(), chunk_count(size), {}};
      std::size_t slot = 0;
      for (std::size_t k = 0; k < index_[i].chunks; ++k) {
        Chunk c;
        c.input = i;
        c.offset = k * kPackChunkBytes;
        c.length = std::min(kPackChunkBytes, size - c.offset);
        c.last = k + 1 == index_[i].chunks;
        c.slot = slot;
        c.room = room_for(bounds, c.length);
        slot += c.room;
        chunks_.push_back(std::move(c));
      }
      index_[i].out.resize(slot);
    }
    deflateEnd(&bounds);
  }
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // The caller helps while it waits, so one thread makes no helpers at all.
  const std::size_t helpers = threads <= 1 || chunks_.size() <= 1 ? 0 : std::min<std::size_t>(threads, chunks_.size());
  for (std::size_t t = 0; t < helpers; ++t) threads_.emplace_back([this] { work(); });
}

ParallelPack::~ParallelPack() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (auto& t : threads_) t.join();
}

bool ParallelPack::run_next() {
  std::size_t at;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || next_ >= chunks_.size()) return false;
    at = next_++;
  }
  Chunk& c = chunks_[at];
  const std::string_view input = inputs_[c.input];
  c.made = deflate_chunk(input, c.offset, c.length, c.last, compression_.level, index_[c.input].out.data() + c.slot,
                         c.room, c.spill);
  c.crc = crc32_of(input.substr(c.offset, c.length));
  {
    std::lock_guard lock(mutex_);
    c.done = true;
  }
  done_.notify_all();
  return true;
}

void ParallelPack::work() {
  while (run_next()) {
  }
}

quor::Result<Packed> ParallelPack::take(std::size_t i) { return take(i, nullptr); }

std::uint64_t ParallelPack::max_packed_size(std::size_t i) const {
  if (compression_.method == Method::Stored) return inputs_.at(i).size();
  return index_.at(i).out.size();
}

quor::Result<Packed> ParallelPack::take(std::size_t i, const std::function<quor::Status(std::string_view)>& piece) {
  const std::string_view input = inputs_.at(i);
  if (auto st = check_level(compression_); !st) return std::move(st).take_error();
  Packed out;
  out.method = static_cast<std::uint16_t>(compression_.method);
  out.uncompressed_size = input.size();
  if (compression_.method == Method::Stored) {
    out.crc32 = crc32_of(input);
    out.bytes.assign(input);
    return out;
  }
  Input& in = index_[i];
  for (std::size_t k = in.first_chunk; k < in.first_chunk + in.chunks; ++k) {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (chunks_[k].done) break;
        if (next_ >= chunks_.size() || stopping_) {
          done_.wait(lock, [&] { return chunks_[k].done; });
          break;
        }
      }
      run_next();
    }
    if (piece) {
      const Chunk& c = chunks_[k];
      if (!c.made) return quor::err(c.made.error());
      const std::string_view bytes =
          c.spill.empty() ? std::string_view(in.out).substr(c.slot, *c.made) : std::string_view(c.spill);
      if (auto st = piece(bytes); !st) return std::move(st).take_error();
    }
  }
  bool spilled = false;
  std::size_t total = 0;
  for (std::size_t k = in.first_chunk; k < in.first_chunk + in.chunks; ++k) {
    if (!chunks_[k].made) return quor::err(chunks_[k].made.error());
    total += *chunks_[k].made;
    spilled = spilled || !chunks_[k].spill.empty();
  }
  if (!spilled) {
    // Each chunk's output moves down to where the one before it ended.
    out.bytes = std::move(in.out);
    std::size_t pos = 0;
    for (std::size_t k = in.first_chunk; k < in.first_chunk + in.chunks; ++k) {
      const Chunk& c = chunks_[k];
      if (c.slot != pos) std::memmove(out.bytes.data() + pos, out.bytes.data() + c.slot, *c.made);
      pos += *c.made;
    }
    out.bytes.resize(pos);
    // Text deflates to a fraction of zlib's bound; what it kept is given back.
    if (out.bytes.capacity() > 2 * pos + 4096) out.bytes.shrink_to_fit();
  } else {
    out.bytes.reserve(total);
    for (std::size_t k = in.first_chunk; k < in.first_chunk + in.chunks; ++k) {
      const Chunk& c = chunks_[k];
      out.bytes += c.spill.empty() ? std::string_view(in.out).substr(c.slot, *c.made) : std::string_view(c.spill);
    }
    in.out = std::string();
  }
  for (std::size_t k = in.first_chunk; k < in.first_chunk + in.chunks; ++k) {
    const Chunk& c = chunks_[k];
    out.crc32 = k == in.first_chunk ? c.crc
                                    : static_cast<std::uint32_t>(crc32_combine(out.crc32, c.crc, static_cast<z_off_t>(c.length)));
  }
  return out;
}

quor::Result<Packed> pack(std::string_view bytes, Compression compression) {
  ParallelPack serial({bytes}, compression, 1);
  return serial.take(0);
}

struct Inflater::State {
  z_stream zs{};
  int init = Z_OK;
};

Inflater::Inflater() : z_(std::make_unique<State>()) { z_->init = inflateInit2(&z_->zs, kRawWindowBits); }

Inflater::~Inflater() {
  if (z_->init == Z_OK) inflateEnd(&z_->zs);
}

quor::Result<bool, Inflater::Fault> Inflater::feed(std::string_view in, const std::function<bool(std::string_view)>& out) {
  z_stream& zs = z_->zs;
  if (z_->init != Z_OK) return Fault{z_->init, zlib_text(zs, z_->init)};
  if (ended_ || stopped_) return ended_;
  char buf[kInflateOutBytes];
  std::size_t in_pos = 0;
  for (;;) {
    const std::size_t in_now = std::min(in.size() - in_pos, kZlibChunk);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + in_pos));
    zs.avail_in = static_cast<uInt>(in_now);
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = static_cast<uInt>(sizeof buf);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t taken = in_now - zs.avail_in;
    const std::size_t made = sizeof buf - zs.avail_out;
    in_pos += taken;
    consumed_ += taken;
    if (made > 0 && !out(std::string_view(buf, made))) {
      stopped_ = true;
      return false;
    }
    if (rc == Z_STREAM_END) {
      ended_ = true;
      return true;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return Fault{rc, zs.msg != nullptr ? zs.msg : ""};
    // Everything given was taken and the output had room to spare: more input is needed.
    if (in_pos == in.size() && made < sizeof buf) return false;
    if (rc == Z_BUF_ERROR && taken == 0 && made == 0) return false;
  }
}

quor::Result<std::string> unpack(const PackedView& packed, std::uint64_t max_size, bool check_crc) {
  if (packed.uncompressed_size > max_size)
    return quor::err("entry unpacks to " + std::to_string(packed.uncompressed_size) + " bytes, more than the " +
                     std::to_string(max_size) + " allowed");
  if (packed.uncompressed_size > std::numeric_limits<std::size_t>::max() / 2)
    return quor::err("entry is too large to unpack");
  std::string out;
  if (packed.method == static_cast<std::uint16_t>(Method::Stored)) {
    if (packed.bytes.size() != packed.uncompressed_size) return quor::err("stored entry's sizes disagree");
    out.assign(packed.bytes);
  } else if (packed.method == static_cast<std::uint16_t>(Method::Deflate)) {
    out.reserve(static_cast<std::size_t>(packed.uncompressed_size));
    bool too_much = false;
    Inflater inflater;
    auto ended = inflater.feed(packed.bytes, [&](std::string_view piece) {
      if (out.size() + piece.size() > packed.uncompressed_size) {
        too_much = true;
        return false;
      }
      out.append(piece);
      return true;
    });
    if (too_much) return quor::err("entry unpacks to more than its stated size");
    if (!ended) {
      const Inflater::Fault& f = ended.error();
      return quor::err("inflate failed: " + (f.text.empty() ? "zlib error " + std::to_string(f.code) : f.text));
    }
    if (!*ended) return quor::err("inflate failed: deflate data ends early");
    if (out.size() != packed.uncompressed_size)
      return quor::err("entry unpacks to " + std::to_string(out.size()) + " bytes, not the stated " +
                       std::to_string(packed.uncompressed_size));
  } else {
    return quor::err("unsupported compression method " + std::to_string(packed.method));
  }
  if (check_crc && crc32_of(out) != packed.crc32) return quor::err("CRC-32 mismatch");
  return out;
}

}  // namespace quor::zip
