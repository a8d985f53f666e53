// The last saver's name and the stamp pair for saved files. Nothing is cached: a sign-in, a sign-out or a
// change of the preference applies to the very next save.
#include "quor/signin/saver.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "quor/about/about.h"
#include "quor/base/utf8.h"
#include "quor/recent/recent.h"
#include "quor/signin/settings.h"
#include "text.h"

namespace quor::signin {

namespace {

// Document properties hold no more than this of a name.
constexpr std::size_t kMaxNameChars = 255;

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t next_scalar(std::string_view text, std::size_t& at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || at + len > text.size() || !is_utf8(text.substr(at, len))) {
    ++at;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += len;
  return c;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_scalar(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const bool white = is_white_space(next_scalar(text, at));
    if (!white) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace quor::signin

namespace quor::signin::saver {

std::optional<std::string> clean_name(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size() && chars < kMaxNameChars;) {
    const char32_t c = next_scalar(text, at);
    if (is_white_space(c) || is_control(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out += ' ';
      ++chars;
      pending_space = false;
      if (chars == kMaxNameChars) break;
    }
    append_utf8(out, c);
    ++chars;
  }
  // The cut may have ended on the space between two words.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> login_name() {
  for (const char* var : {"USER", "LOGNAME", "USERNAME"}) {
    const char* v = std::getenv(var);
    if (!v || !is_utf8(v)) continue;
    std::string name = trim_white_space(v);
    if (name.empty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

std::optional<std::string> full_name_in_passwd(std::string_view text, std::string_view login) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '#') continue;
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t colon = line.find(':', at);
      fields.push_back(line.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
      if (colon == std::string_view::npos) break;
      at = colon + 1;
    }
    if (fields.size() < 5 || fields[0] != login) continue;
    std::string full = trim_white_space(fields[4].substr(0, fields[4].find(',')));
    if (full.empty()) return std::nullopt;
    return full;
  }
  return std::nullopt;
}

std::optional<std::string> current_from(const std::filesystem::path& passwd) {
  const auto login = login_name();
  if (login) {
    std::ifstream in(passwd, std::ios::binary);
    if (in) {
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A user database that is not text is no use for a name.
      if (is_utf8(text))
        if (auto full = full_name_in_passwd(text, *login)) return full;
    }
  }
  return login;
}

std::optional<std::string> current() { return current_from("/etc/passwd"); }

std::optional<std::string> saver_name(bool on, const std::optional<std::string>& account_name) {
  if (!on) return std::nullopt;
  if (account_name)
    if (auto clean = clean_name(*account_name)) return clean;
  const auto who = current();
  if (!who) return std::nullopt;
  return clean_name(*who);
}

}  // namespace quor::signin::saver

namespace quor::signin::identity {

ForSave for_save(const App& app, std::string_view product) {
  return ForSave{quor::about::producer(product, app.version),
                 saver::saver_name(quor::recent::name_in_documents(),
                                   settings::cached_account_name_in(settings::read(app)))};
}

bool name_in_documents_get() { return quor::recent::name_in_documents(); }

Status name_in_documents_set(bool on) { return quor::recent::set_name_in_documents(on); }

std::optional<std::string> name_in_documents_preview(const App& app) {
  return saver::saver_name(true, settings::cached_account_name_in(settings::read(app)));
}

}  // namespace quor::signin::identity
