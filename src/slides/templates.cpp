// The per-user files beside the decks: the slide templates a person saved (user_templates.json) and the
// last template catalogue fetched from the account site (platform_templates.json), in the application data
// folder. Both are replaced atomically. A user template file that cannot be read is never replaced by an
// empty list: its bytes are kept under a free ".bak" name first, and a warning line says where.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "quor/base/os_error.h"
#include "quor/base/random.h"
#include "quor/base/white_space.h"
#include "quor/base/time.h"
#include "quor/base/file.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"
#include "quor/container/replace.h"
#include "quor/json/reader.h"
#include "quor/json/record.h"
#include "quor/json/writer.h"
#include "quor/slides/settings_ops.h"
#include "quor/slides/slide_doc.h"

namespace quor::slides {

namespace fs = std::filesystem;
using quor::app::UserTemplate;

namespace {

constexpr std::string_view kUserFile = "user_templates.json";
constexpr std::string_view kCatalogueFile = "platform_templates.json";

// A template carries no deck members: these texts name the deck's own pictures folder.
constexpr std::array<std::string_view, 9> kDeckImageRefs{
    "./images/", "\"images/", "'images/", "=images/", "(images/", "(./images/", "url(images/", "url('images/",
    "url(\"images/"};

// The stored form, read strictly: four string keys, each once; other keys passed over.
struct Stored {
  std::string id, name, html, created;

  // A missing or repeated key fails the record, and with it the whole list that
  // read_user_templates is reading.
  static Result<Stored> from_json_text(quor::json::TextReader& r) {
    static constexpr auto kFields = std::make_tuple(
        quor::json::field("id", &Stored::id, quor::json::kRequired), quor::json::field("name", &Stored::name, quor::json::kRequired),
        quor::json::field("html", &Stored::html, quor::json::kRequired),
        quor::json::field("created", &Stored::created, quor::json::kRequired));
    return quor::json::read_record<Stored>(r, "struct UserTemplate", kFields);
  }
};

// Creates the folder when it is missing, for reading callers as well, but not the file itself. A
// folder that already exists is no error.
Result<fs::path> data_file(const quor::app::AppHandle& app, std::string_view file) {
  auto dir = app.app_data_dir();
  if (!dir) return err("Failed to resolve app data dir: " + dir.error());
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return err("Failed to create app data dir: " + quor::os_error_text(ec.value()));
  return fs::path(*dir) / std::string(file);
}

// The whole file, or why it could not be read; none when it does not exist.
Result<std::optional<std::string>> read_whole(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file must stay distinct from an unreadable one. Missing means an empty list that
    // may simply be written; any other error marks the file as broken, so that write_user_file
    // keeps its bytes before replacing it.
    if (errno == ENOENT) return std::optional<std::string>();
    return err(quor::last_os_error());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt the read before any byte arrives; that is no failure, so the read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return err(quor::os_error_text(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // An empty file answers an empty string, not none. That is not valid JSON, so read_user_file
  // reports it as broken and not as absent.
  return std::optional<std::string>(std::move(out));
}

// What one reading of the file found. When broken is set the list is empty, so an empty list alone
// does not tell whether the file may be overwritten.
struct UserFile {
  std::vector<UserTemplate> list;
  // Set when a file is there but does not read as a list of templates.
  std::optional<std::string> broken;
};

UserFile read_user_file(const fs::path& p) {
  UserFile f;
  auto bytes = read_whole(p);
  if (!bytes) {
    f.broken = bytes.error();
    return f;
  }
  if (!*bytes) return f;
  auto list = read_user_templates(**bytes);
  if (!list) {
    f.broken = list.error();
    return f;
  }
  f.list = std::move(*list);
  return f;
}

}  // namespace

// All or nothing: bad UTF-8, a bad record or text after the array gives an error and no partial
// list, since a partial list written back would lose the other templates.
Result<std::vector<UserTemplate>> read_user_templates(std::string_view text) {
  if (auto bad = quor::check_utf8(text)) return err(bad->describe());
  std::vector<Stored> stored;
  quor::json::TextReader r(text);
  Status s = quor::json::read_into(r, stored);
  // Without this check "[] x" would pass as an empty list.
  if (s) s = r.end();
  if (!s) return std::move(s).take_error();
  std::vector<UserTemplate> out;
  out.reserve(stored.size());
  for (Stored& t : stored) out.push_back({std::move(t.id), std::move(t.name), std::move(t.html), std::move(t.created)});
  return out;
}

// Writes an array indented by two spaces, with the keys in the order id, name, html, created and
// no newline at the end. The result is what read_user_templates reads back.
std::string user_templates_json(const std::vector<UserTemplate>& list) {
  if (list.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const UserTemplate& t = list[i];
    out += "  {\n";
    const std::array<std::pair<std::string_view, const std::string*>, 4> keys{
        {{"id", &t.id}, {"name", &t.name}, {"html", &t.html}, {"created", &t.created}}};
    for (std::size_t k = 0; k < keys.size(); ++k) {
      out += "    ";
      quor::json::write_string(keys[k].first, out);
      out += ": ";
      quor::json::write_string(*keys[k].second, out);
      // A comma follows every key but the last: k = 0 to 2 get one, k = 3 only the newline. The
      // same test on i separates the records.
      out += k + 1 < keys.size() ? ",\n" : "\n";
    }
    out += i + 1 < list.size() ? "  },\n" : "  }\n";
  }
  return out + "]";
}

namespace {

Status write_file(const fs::path& p, std::string_view bytes) {
  Status s = quor::container::replace_atomically_like(p, p, [&](quor::container::TempFile& tmp) {
    return tmp.write_all(bytes);
  });
  if (!s) return err("Failed to write templates: " + s.error());
  return {};
}

// Keeps the unreadable file's bytes under the first free name of user_templates.json.bak,
// user_templates.json.bak.2, ... (a hard link: nothing is read, nothing overwritten).
Result<fs::path> keep_aside(const fs::path& p) {
  for (int n = 1;; ++n) {
    fs::path bak = p;
    bak += n == 1 ? std::string(".bak") : ".bak." + std::to_string(n);
    // link refuses a name that exists, so testing a name and taking it are one step, and no other
    // process can slip in between. The old bytes stay reachable by the new name only if the file
    // is then replaced, not rewritten in place, since both names share one file.
    if (::link(p.c_str(), bak.c_str()) == 0) return bak;
    // Only a taken name leads on to the next number. Any other error would come back for each name
    // and the loop would not end.
    if (errno != EEXIST) return err(quor::last_os_error());
  }
}

// Takes the result of the reading that the new list was built from, as its broken text decides
// whether the old bytes are kept first. If they cannot be kept, nothing is written and the file
// stays as it was.
Status write_user_file(const fs::path& p, const UserFile& before, const std::vector<UserTemplate>& list) {
  if (before.broken) {
    auto bak = keep_aside(p);
    if (!bak) return err("Failed to write templates: " + p.string() + " could not be read (" + *before.broken +
                         ") and could not be kept aside: " + bak.error());
    quor::warn(p.string() + " could not be read (" + *before.broken + "); its bytes are kept in " + bak->string());
  }
  std::string text;
  try {
    text = user_templates_json(list);
  } catch (const std::exception& e) {
    return err(std::string("Serialize error: ") + e.what());
  }
  return write_file(p, text);
}

}  // namespace

// Never answers an error: a folder that cannot be made and a file that cannot be read both show as
// an empty list. Nothing is written, so an unreadable file stays in place until a save deals with
// it.
Result<std::vector<UserTemplate>> list_user_templates(const quor::app::AppHandle& app) {
  auto p = data_file(app, kUserFile);
  if (!p) return std::vector<UserTemplate>();
  return read_user_file(*p).list;
}

Result<UserTemplate> save_user_template(const quor::app::AppHandle& app, const std::string& name,
                                        const std::string& html) {
  const std::string_view trimmed = quor::trim_white(name);
  if (trimmed.empty()) return err("Template name cannot be empty");
  // A plain text search: src="images/a.png" contains "images/ after the quote and is refused,
  // while src="/pics/images/a.png" matches none of the texts, as a letter and a slash stand before
  // images.
  for (std::string_view ref : kDeckImageRefs) {
    if (html.find(ref) != std::string::npos)
      return err(
          "This slide references images from its presentation, which a template cannot carry. Remove the images, or "
          "inline them as data URIs, then save it as a template.");
  }
  auto p = data_file(app, kUserFile);
  if (!p) return std::move(p).take_error();
  // An unreadable file does not stop the save. The list starts empty, the new template becomes its
  // only entry, and write_user_file keeps the old bytes aside.
  UserFile file = read_user_file(*p);
  // The generated blocks belong to the deck the slide came from; add_slide gives a new slide those
  // of its own deck.
  UserTemplate t{quor::random_name(8), std::string(trimmed), strip_generated_blocks(html), quor::rfc3339_now()};
  std::vector<UserTemplate> list = file.list;
  // The newest template comes first, in the file and so in the listing.
  list.insert(list.begin(), t);
  if (Status s = write_user_file(*p, file, list); !s) return std::move(s).take_error();
  return t;
}

Status delete_user_template(const quor::app::AppHandle& app, const std::string& id) {
  auto p = data_file(app, kUserFile);
  if (!p) return std::move(p).take_error();
  UserFile file = read_user_file(*p);
  std::vector<UserTemplate> list = file.list;
  // An unreadable file gives an empty list, so this answers before any write, and the file is
  // neither replaced nor given a backup.
  if (std::erase_if(list, [&](const UserTemplate& t) { return t.id == id; }) == 0) return err("No template with id " + id);
  return write_user_file(*p, file, list);
}

// The size is checked before parsing, so an oversized text costs no parse. The payload need only
// be well-formed JSON and is stored byte for byte; its contents are not looked at.
Status cache_platform_templates(const quor::app::AppHandle& app, const std::string& payload) {
  if (payload.size() > kMaxCatalogueBytes) return err("That is not a template catalogue: it is larger than 16 MB");
  if (auto v = quor::json::parse(payload); !v) return err("That is not a template catalogue: " + v.error());
  auto p = data_file(app, kCatalogueFile);
  if (!p) return std::move(p).take_error();
  return write_file(*p, payload);
}

Result<std::optional<std::string>> cached_platform_templates(const quor::app::AppHandle& app) {
  auto p = data_file(app, kCatalogueFile);
  if (!p) return std::optional<std::string>();
  auto bytes = quor::read_regular_file(*p, kMaxCatalogueBytes);
  // The cache can be fetched again, so a missing, oversized, non-UTF-8 or malformed file counts as
  // no cache instead of an error. The test of bytes has to come first, as the other two
  // dereference it.
  if (!bytes || !quor::is_utf8(*bytes) || !quor::json::parse(*bytes)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace quor::slides
