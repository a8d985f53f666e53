// Looking at a watched file: metadata looks, the content hash, the baseline stamp and the settling
// comparison with a baseline.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "quor/base/os_error.h"
#include "quor/watch/watch.h"

namespace quor::watch {

namespace {

// Big enough to hash quickly, small enough that a large deck never needs more memory than this.
constexpr std::size_t kHashChunk = 1024 * 1024;
constexpr int kStampAttempts = 3;

}  // namespace

Meta meta_of(const struct stat& st) {
  Meta m;
  m.identity = Identity{static_cast<__int128>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
                        static_cast<std::uint64_t>(st.st_ino)};
  m.size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_sec >= 0)
    m.mtime_ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  return m;
}

std::string_view change_name(Change c) {
  switch (c) {
    case Change::Same: return "same";
    case Change::Changed: return "changed";
    case Change::Removed: return "removed";
  }
  return "same";
}

Look look(const fs::path& path) {
  struct stat st {};
  Look l;
  if (::stat(path.c_str(), &st) != 0) {
    l.error = errno;
    l.kind = l.error == ENOENT ? Look::Kind::kMissing : Look::Kind::kFailed;
    return l;
  }
  l.kind = Look::Kind::kPresent;
  l.meta = meta_of(st);
  return l;
}

bool looks_agree(const Meta& a, const Meta& b) {
  return a.size == b.size && a.mtime_ms == b.mtime_ms && a.identity == b.identity;
}

bool agrees_with_baseline(const Meta& look, const Meta& baseline) {
  if (look.size != baseline.size || look.mtime_ms != baseline.mtime_ms) return false;
  return !baseline.identity || look.identity == baseline.identity;
}

namespace {

std::optional<Hash> hash_or_errno(const fs::path& path, int& error) {
  // libsodium's SHA-256 needs no initialisation of the library itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buf(kHashChunk);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&state, buf.data(), static_cast<unsigned long long>(n));
  }
  ::close(fd);
  Hash out{};
  crypto_hash_sha256_final(&state, out.data());
  return out;
}

}  // namespace

struct Hasher::State {
  crypto_hash_sha256_state sha;
};

Hasher::Hasher() : state_(std::make_unique<State>()) { crypto_hash_sha256_init(&state_->sha); }
Hasher::~Hasher() = default;

void Hasher::update(std::string_view bytes) {
  crypto_hash_sha256_update(&state_->sha, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long long>(bytes.size()));
}

Hash Hasher::finish() {
  Hash out{};
  crypto_hash_sha256_final(&state_->sha, out.data());
  return out;
}

class LaterHash {
 public:
  LaterHash(std::uint64_t size, std::function<bool(const std::function<void(std::string_view)>&)> replay)
      : size_(size), replay_(std::move(replay)) {}

  std::optional<Hash> get() {
    std::lock_guard lock(mutex_);
    if (replay_) {
      Hasher h;
      std::uint64_t fed = 0;
      bool whole = false;
      try {
        whole = replay_([&](std::string_view piece) {
          h.update(piece);
          fed += piece.size();
        });
      } catch (const std::exception&) {
        whole = false;
      }
      // Bytes that do not add up to the file's length are not what was written: no hash rather than a
      // wrong one.
      if (whole && fed == size_) value_ = h.finish();
      // What the replay holds on to (the members' streams) is let go once it has served.
      replay_ = nullptr;
    }
    return value_;
  }

 private:
  std::mutex mutex_;
  std::uint64_t size_;
  std::function<bool(const std::function<void(std::string_view)>&)> replay_;
  std::optional<Hash> value_;
};

std::optional<Hash> Stamp::contents() const {
  if (later) return later->get();
  return hash;
}

Stamp Stamp::of_written(Written written) {
  Stamp s;
  s.meta = written.meta;
  s.later = std::make_shared<LaterHash>(written.meta.size, std::move(written.replay));
  return s;
}

Result<Hash> hash(const fs::path& path) {
  int error = 0;
  auto h = hash_or_errno(path, error);
  if (!h) return err(os_error_text(error));
  return *h;
}

namespace {

// The stamp, or the errno that stopped it.
std::optional<Stamp> take_stamp(const fs::path& path, int& error) {
  Stamp last;
  for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
    const Look a = look(path);
    if (a.kind != Look::Kind::kPresent) {
      error = a.error;
      return std::nullopt;
    }
    auto h = hash_or_errno(path, error);
    if (!h) return std::nullopt;
    const Look b = look(path);
    if (b.kind != Look::Kind::kPresent) {
      error = b.error;
      return std::nullopt;
    }
    last = Stamp{b.meta, *h};
    if (looks_agree(a.meta, b.meta)) return last;
  }
  // Still moving after three tries: the last hash is as good as any.
  return last;
}

}  // namespace

Result<Stamp> Stamp::of(const fs::path& path) {
  int error = 0;
  auto s = take_stamp(path, error);
  if (!s) return err(os_error_text(error));
  return std::move(*s);
}

Compared compare(const fs::path& path, const Stamp& baseline, const Timing& timing) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Look a = look(path);
  if (a.kind == Look::Kind::kFailed) return {};
  // Untouched since the baseline (the notice was of the program's own save, or of a neighbour): nothing to
  // settle, and the file's guard is not held up for the settling steps. A write under way shows up here as
  // a difference and is settled as usual.
  if (a.kind == Look::Kind::kPresent && agrees_with_baseline(a.meta, baseline.meta)) return {};
  std::this_thread::sleep_for(timing.settle_step);
  Look b = look(path);
  if (b.kind == Look::Kind::kFailed) return {};
  for (;;) {
    const bool a_missing = a.kind == Look::Kind::kMissing, b_missing = b.kind == Look::Kind::kMissing;
    if (a_missing && b_missing) return {Change::Removed, std::nullopt};
    if (!a_missing && !b_missing && looks_agree(a.meta, b.meta)) break;
    if (Clock::now() - start > timing.settle_limit) {
      if (b_missing) return {Change::Removed, std::nullopt};
      break;
    }
    std::this_thread::sleep_for(timing.settle_step);
    Look next = look(path);
    if (next.kind == Look::Kind::kFailed) return {};
    a = b;
    b = next;
  }
  if (agrees_with_baseline(b.meta, baseline.meta)) return {};
  int error = 0;
  auto fresh = take_stamp(path, error);
  if (!fresh) {
    // The file went between the look and the hash.
    if (error == ENOENT) return {Change::Removed, std::nullopt};
    return {};
  }
  if (fresh->hash == baseline.contents()) return {Change::Same, std::move(*fresh)};
  return {Change::Changed, std::move(*fresh)};
}

}  // namespace quor::watch
