// Reading a deck member by member: the archive's entries by the deck's rules, a folder through the road.
#include "quor/deck/reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <variant>

#include "entries.h"
#include "folder.h"
#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/quote.h"
#include "quor/base/warn.h"
#include "quor/container/zip_end.h"
#include "quor/deck/archive.h"
#include "quor/deck/source.h"

namespace quor::deck {

namespace entries {

// Each failure carries the stage it happened in, so a caller can tell a file that did not open
// from one whose archive structure was refused or one with too many entries.
Result<quor::container::ZipArchive, OpenFault> open_archive(const fs::path& path) {
  // Opened without blocking and looked at before a byte is read: a named pipe would hold the open until
  // someone wrote to it, a device would never end.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return OpenFault{OpenFault::Stage::Open, last_os_error()};
  // Asks the open descriptor and not the path, so the file that was examined is the file that is
  // read, even if the path is replaced in between.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return OpenFault{OpenFault::Stage::Open, last_os_error()};
  if (auto why = quor::not_a_file(st.st_mode)) return OpenFault{OpenFault::Stage::Open, *why};
  // On success the stream takes over the descriptor, so fd must let go of it right after, or it
  // would be closed twice. On failure fd still owns it and closes it on return.
  std::FILE* f = ::fdopen(fd.get(), "rb");
  if (!f) return OpenFault{OpenFault::Stage::Open, last_os_error()};
  (void)fd.release();
  quor::container::FileHandle file(f);
  // The bounds are worked out first because the archive is opened with them; a file that fails
  // here is reported under Check and never reaches the archive reader.
  auto bounds = quor::container::zip_end::bounds(file.get());
  if (!bounds) return OpenFault{OpenFault::Stage::Check, bounds.error()};
  auto archive = quor::container::ZipArchive::open(std::move(file), *bounds);
  if (!archive) return OpenFault{OpenFault::Stage::Reader, archive.error()};
  // Checked before any entry is looked at, so the loop over the entries in DeckReader::open has a
  // bounded length.
  if (archive->size() > kDeckMaxEntries)
    return OpenFault{OpenFault::Stage::Limits, path.string() + " has " + std::to_string(archive->size()) +
                                                    " entries, more than a deck can hold"};
  return std::move(*archive);
}

// There are three outcomes: an error for an entry that cannot be read or is encrypted, an entry
// with member unset for a folder or a refused name, and a member ready for use. Callers must test
// member before using the name.
Result<DeckEntry> deck_entry(quor::container::ZipArchive& archive, std::uint64_t index) {
  auto info = archive.entry(index);
  if (!info) return std::move(info).take_error();
  // Comes before the folder and name checks, so an encrypted entry is an error even where its name
  // would merely have been skipped.
  if (info->encrypted) return err("unsupported Zip archive: Password required to decrypt file");
  DeckEntry e;
  e.info = std::move(*info);
  if (e.info.is_folder()) return e;
  // The name is validated after the leading ./ is gone, in the form under which the deck will know
  // it. The stored form stays in e.info.name for messages.
  e.name = std::string(strip_dot_slash(e.info.name));
  if (auto v = validate_filename(e.name); !v) {
    warn("skipping unsafe zip entry " + quor::quoted(e.info.name) + ": " + v.error());
    return e;
  }
  e.member = true;
  return e;
}

}  // namespace entries

namespace {

// A member may be read more than once (a slide listed twice); it counts toward the total once.
struct Budget {
  std::string deck;
  std::uint64_t total = 0;
  std::set<std::string> counted;

  // Changes nothing, so it judges one size without counting it; add applies it first, and a member
  // refused as too large never enters the total.
  Status check_member(const std::string& name, std::uint64_t size) const {
    if (size > kDeckMaxMemberBytes) return err(name + " in " + deck + " is too large to open");
    return {};
  }
  Status add(const std::string& name, std::uint64_t size) {
    if (auto s = check_member(name, size); !s) return s;
    // A name counts once, with the size of its first reading: a 10-byte slide read twice adds 10,
    // not 20.
    if (!counted.insert(name).second) return {};
    total += size;
    if (total > kDeckMaxTotalBytes) return err(deck + " unpacks to more than a deck can hold");
    return {};
  }
};

// Entries are keyed by the cleaned name, which may differ from the stored one, as x.html does from
// ./x.html. The index is what opens the entry.
struct ArchiveDeck {
  quor::container::ZipArchive archive;
  struct Entry {
    std::uint64_t index = 0;
    std::string stored;  // the name as stored
    // The size the archive states for the entry. It is handed out by declared_size, while the
    // limits in pour and Budget go by the bytes actually read.
    std::uint64_t declared = 0;
  };
  std::map<std::string, Entry> entries;
};

struct FolderDeck {
  folder::Root root;
  // The key is the name shown to callers, with forward slashes; the parts are the path on disk.
  // They differ when a file name itself contains a backslash, so opening must go by the parts.
  std::map<std::string, std::vector<std::string>> files;  // name -> real parts
};

// Pieces of a member on their way out of the archive or the file.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

struct DeckReader::Impl {
  // Holds monostate just until open stores a deck. pour relies on that: whatever is not an
  // ArchiveDeck is taken to be a FolderDeck.
  std::variant<std::monostate, ArchiveDeck, FolderDeck> deck;
  // Sorted, because it is filled from a map; contains depends on this order.
  std::vector<std::string> names;
  Budget budget;

  // Reads the member piece by piece into `piece`, stopping one byte past the member limit.
  Result<std::uint64_t> pour(const std::string& name, const std::function<void(std::string_view)>& piece) {
    std::uint64_t size = 0;
    char buf[kPieceBytes];
    if (auto* a = std::get_if<ArchiveDeck>(&deck)) {
      // at throws for a name the deck does not have, so callers must pass a name from names() or
      // ask contains first.
      const auto& [index, stored, declared] = a->entries.at(name);
      auto stream = a->archive.open_entry(index);
      if (!stream) return std::move(stream).take_error();
      for (;;) {
        auto n = stream->read(buf, sizeof buf);
        if (!n) return std::move(n).take_error();
        if (*n == 0) break;
        size += *n;
        // Checked before the piece is handed on, so the callback never gets more than the limit in
        // total, though it has already received the earlier pieces.
        if (size > kDeckMaxMemberBytes) return err(stored + " in " + budget.deck + " is too large to open");
        piece(std::string_view(buf, *n));
      }
      return size;
    }
    auto& f = std::get<FolderDeck>(deck);
    const auto& parts = f.files.at(name);
    // Built for the messages alone; the file is opened through the root and its parts, not through
    // this path.
    fs::path shown = f.root.path();
    for (const auto& p : parts) shown /= p;
    auto fd = folder::open_member(f.root, parts);
    if (!fd) {
      if (fd.error().kind == folder::Fault::Kind::Outside) return err(name + " is outside the presentation folder");
      return err(shown.string() + ": " + os_error_text(fd.error().code));
    }
    for (;;) {
      // Each call continues where the last one stopped, and an empty result means the end. In this
      // branch buf just lends its size.
      auto bytes = read_all(fd->get(), sizeof buf);
      if (!bytes) return err(shown.string() + ": " + bytes.error());
      if (bytes->empty()) break;
      size += bytes->size();
      if (size > kDeckMaxMemberBytes) return err(name + " in " + budget.deck + " is too large to open");
      piece(*bytes);
    }
    return size;
  }
};

// These are defined here because unique_ptr needs the complete Impl to destroy it, and Impl is
// complete in this file alone.
DeckReader::DeckReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DeckReader::DeckReader(DeckReader&&) noexcept = default;
DeckReader& DeckReader::operator=(DeckReader&&) noexcept = default;
DeckReader::~DeckReader() = default;

Result<DeckReader, OpenFault> DeckReader::open(const fs::path& path) {
  auto impl = std::make_unique<Impl>();
  impl->budget.deck = path.string();
  std::error_code ec;
  // With an error code this does not throw: a path that cannot be examined counts as no directory
  // and goes on to open_archive, which reports the system error.
  if (fs::is_directory(path, ec)) {
    auto root = folder::Root::open(path);
    if (!root) return OpenFault{OpenFault::Stage::Listing, path.string() + ": " + os_error_text(root.error())};
    auto listed = folder::list_files(*root, "", folder::OutsideLinks::Skip);
    if (!listed) {
      const folder::Fault& f = listed.error();
      return OpenFault{OpenFault::Stage::Listing, f.reached + ": " + os_error_text(f.code)};
    }
    if (listed->size() > kDeckMaxEntries)
      return OpenFault{OpenFault::Stage::Limits, path.string() + " has more than " + std::to_string(kDeckMaxEntries) +
                                                      " members, more than a deck can hold"};
    FolderDeck deck{std::move(*root), {}};
    for (auto& file : *listed) {
      // Names written on another system may carry its separator.
      std::replace(file.name.begin(), file.name.end(), '\\', '/');
      // If two names become equal once the separators are changed, the one listed later wins.
      deck.files[std::move(file.name)] = std::move(file.parts);
    }
    for (const auto& [name, parts] : deck.files) impl->names.push_back(name);
    impl->deck = std::move(deck);
    return DeckReader(std::move(impl));
  }
  auto archive = entries::open_archive(path);
  if (!archive) return std::move(archive).take_error();
  ArchiveDeck deck{std::move(*archive), {}};
  for (std::uint64_t i = 0; i < deck.archive.size(); ++i) {
    auto e = entries::deck_entry(deck.archive, i);
    // One unreadable or encrypted entry fails the whole open, whereas a folder or a refused name
    // is just left out below.
    if (!e) return OpenFault{OpenFault::Stage::Reader, e.error()};
    // A later entry of the same name (x.html after ./x.html) replaces the earlier one.
    if (e->member) deck.entries[e->name] = ArchiveDeck::Entry{i, e->info.name, e->info.size};
  }
  for (const auto& [name, entry] : deck.entries) impl->names.push_back(name);
  impl->deck = std::move(deck);
  return DeckReader(std::move(impl));
}

const std::vector<std::string>& DeckReader::names() const { return impl_->names; }

bool DeckReader::contains(const std::string& name) const {
  return std::binary_search(impl_->names.begin(), impl_->names.end(), name);
}

// Gives 0 for a folder deck and for an unknown name, so 0 does not prove that a member is empty.
std::uint64_t DeckReader::declared_size(const std::string& name) const {
  if (const auto* a = std::get_if<ArchiveDeck>(&impl_->deck))
    if (auto it = a->entries.find(name); it != a->entries.end()) return it->second.declared;
  return 0;
}

Result<Bytes> DeckReader::read(const std::string& name) {
  Bytes out;
  auto size = impl_->pour(name, [&](std::string_view piece) { out.append(piece); });
  if (!size) return std::move(size).take_error();
  // Counted once the true size is known. If the total is exceeded, the bytes gathered so far are
  // dropped and the caller gets the error.
  if (auto s = impl_->budget.add(name, *size); !s) return std::move(s).take_error();
  return out;
}

// The total is checked after the last piece went out, so an error can follow a full set of pieces;
// a caller must not treat them as final until this returns a size.
Result<std::uint64_t> DeckReader::stream(const std::string& name, const std::function<void(std::string_view)>& piece) {
  auto size = impl_->pour(name, piece);
  if (!size) return size;
  if (auto s = impl_->budget.add(name, *size); !s) return std::move(s).take_error();
  return size;
}

}  // namespace quor::deck
