// The action value rule and the action attribute operations on slide text.
#include "quor/actions/actions.h"

#include <array>
#include <cstdint>

#include "quor/base/white_space.h"
#include "quor/base/utf8.h"

namespace quor::actions {

namespace {

constexpr std::string_view kSlidePrefix = "slide:";
constexpr std::string_view kUrlPrefix = "url:";
constexpr std::string_view kPlaceholderPrefix = "slide:#";
constexpr std::array<std::string_view, 4> kMoves{"next", "previous", "first", "last"};
constexpr std::array<std::string_view, 3> kSchemes{"http://", "https://", "mailto:"};
// The mail fields a link may fill in; everything else a client might act on is refused.
constexpr std::array<std::string_view, 4> kMailFields{"subject", "body", "cc", "bcc"};

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

// Every code point of well-formed UTF-8 passed to `ok`; false at the first bad sequence or refusal.
template <class Ok>
bool every_code_point(std::string_view s, Ok ok) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (!ok(cp)) return false;
    i += len;
  }
  return true;
}

bool allowed_in_address(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return false;
  return !quor::is_white_space(c);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A field name as a mail client reads it: percent escapes decoded, letters in any case. None for a
// broken escape, which no client reads the same way as another.
std::optional<std::string> decoded_field_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      out += ascii_lower(name[i]);
      continue;
    }
    if (i + 2 >= name.size()) return std::nullopt;
    const int hi = hex_value(name[i + 1]);
    const int lo = hex_value(name[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += ascii_lower(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

bool mail_fields_allowed(std::string_view address) {
  const std::size_t q = address.find('?');
  if (q == std::string_view::npos) return true;
  std::string_view query = address.substr(q + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    if (!field.empty()) {
      const auto name = decoded_field_name(field.substr(0, field.find('=')));
      if (!name) return false;
      bool known = false;
      for (std::string_view f : kMailFields) known = known || *name == f;
      if (!known) return false;
    }
    if (amp == std::string_view::npos) return true;
    query = query.substr(amp + 1);
  }
}

bool valid_address(std::string_view address) {
  bool scheme = false;
  for (std::string_view s : kSchemes) scheme = scheme || starts_with_ignoring_case(address, s);
  if (!scheme || !every_code_point(address, allowed_in_address)) return false;
  if (starts_with_ignoring_case(address, "mailto:")) return mail_fields_allowed(address);
  return true;
}

bool valid_slide_target(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '#';
    if (!ok) return false;
  }
  return true;
}

// The slide number of a placeholder's rest: an optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> placeholder_number(std::string_view rest) {
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// The 0-based slide a placeholder value names among `count` slides, or none.
std::optional<std::size_t> placeholder_target(std::string_view value, std::size_t count) {
  const auto n = placeholder_number(value.substr(kPlaceholderPrefix.size()));
  if (!n || *n < 1 || *n > count) return std::nullopt;
  return static_cast<std::size_t>(*n - 1);
}

// The value with numeric character references and the named ones that spell the characters the rule is
// about decoded; other text as it is. Good enough to see what a browser would hand the show.
std::string decoded_references(std::string_view v) {
  static constexpr std::array<std::pair<std::string_view, char32_t>, 8> kNamed{{{"amp", '&'},
                                                                               {"quot", '"'},
                                                                               {"lt", '<'},
                                                                               {"gt", '>'},
                                                                               {"apos", '\''},
                                                                               {"Tab", '\t'},
                                                                               {"NewLine", '\n'},
                                                                               {"nbsp", 0xA0}}};
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t semi = v[i] == '&' ? v.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos || semi - i > 12) {
      out += v[i];
      continue;
    }
    const std::string_view ref = v.substr(i + 1, semi - i - 1);
    std::optional<char32_t> cp;
    if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::uint32_t n = 0;
      bool ok = ref.size() > (hex ? 2u : 1u);
      for (std::size_t k = hex ? 2 : 1; ok && k < ref.size(); ++k) {
        const int d = hex ? hex_value(ref[k]) : (ref[k] >= '0' && ref[k] <= '9' ? ref[k] - '0' : -1);
        ok = d >= 0 && n <= 0x10FFFF;
        n = n * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      // What is no character decodes as U+FFFD in a browser.
      if (ok) cp = n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{n};
    } else {
      for (const auto& [name, c] : kNamed)
        if (ref == name) cp = c;
    }
    if (!cp) {
      out += v[i];
      continue;
    }
    quor::append_utf8(out, *cp);
    i = semi;
  }
  return out;
}

// Where to search again after a removal at `at`: the text on both sides of a cut may join into a new
// attribute whose name starts before the cut, so the search backs up by one name and its "=\"".
std::size_t search_again_from(std::size_t at) {
  constexpr std::size_t back = kActionAttr.size() + 2;
  return at > back ? at - back : 0;
}

// One pass removing every action whose value `drop` picks; true when it removed any. A removal can also
// change how the quotes after it pair up, so callers pass again until a pass removes nothing: each pass
// that goes on removed an attribute, so the passes end.
template <class Drop>
bool remove_each(std::string& text, Drop drop) {
  bool removed = false;
  std::size_t pos = 0;
  while (const auto a = find_attr(text, kActionAttr, pos)) {
    if (drop(a->value)) {
      pos = search_again_from(remove_action(text, a->start, a->end));
      removed = true;
    } else {
      pos = a->end;
    }
  }
  return removed;
}

}  // namespace

bool is_valid(std::string_view value) {
  for (std::string_view m : kMoves)
    if (value == m) return true;
  if (value.starts_with(kSlidePrefix)) return valid_slide_target(value.substr(kSlidePrefix.size()));
  if (value.starts_with(kUrlPrefix)) return valid_address(value.substr(kUrlPrefix.size()));
  return false;
}

std::optional<Attr> find_attr(std::string_view text, std::string_view name, std::size_t from) {
  if (name.empty()) return std::nullopt;
  std::size_t at = from;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    const std::size_t eq = at + name.size();
    const bool spaced = at > 0 && is_tag_space(text[at - 1]);
    if (spaced && eq + 1 < text.size() && text[eq] == '=' && text[eq + 1] == '"') {
      const std::size_t open = eq + 2;
      const std::size_t close = text.find('"', open);
      if (close != std::string_view::npos) return Attr{at, close + 1, text.substr(open, close - open)};
    }
    at += 1;
  }
  return std::nullopt;
}

std::size_t remove_action(std::string& text, std::size_t start, std::size_t end) {
  std::size_t cut = start;
  while (cut > 0 && is_tag_space(text[cut - 1])) --cut;
  text.erase(cut, end - cut);

  const std::size_t lt = cut == 0 ? std::string::npos : text.rfind('<', cut - 1);
  const std::size_t tag_start = lt == std::string::npos ? 0 : lt;
  const std::size_t gt = text.find('>', tag_start);
  const auto tip = find_attr(text, kTipAttr, tag_start);
  if (!tip || (gt != std::string::npos && tip->start >= gt)) return cut;
  std::size_t tip_cut = tip->start;
  while (tip_cut > 0 && is_tag_space(text[tip_cut - 1])) --tip_cut;
  text.erase(tip_cut, tip->end - tip_cut);
  return std::min(cut, tip_cut);
}

std::string strip_actions_to(std::string_view text, std::string_view slide_id) {
  std::string out(text);
  const std::string target = std::string(kSlidePrefix) + std::string(slide_id);
  while (remove_each(out, [&](std::string_view value) { return value == target; })) {
  }
  return out;
}

std::string strip_invalid_actions(std::string_view text) {
  std::string out(text);
  const auto refused = [](std::string_view value) {
    return !is_valid(value) || (value.find('&') != std::string_view::npos && !is_valid(decoded_references(value)));
  };
  while (remove_each(out, refused)) {
  }
  return out;
}

Resolution resolve_import_placeholders(std::vector<std::string>& texts, const std::function<std::string()>& new_id) {
  Resolution r;
  r.ids.assign(texts.size(), std::nullopt);
  for (const std::string& text : texts) {
    std::size_t pos = 0;
    while (const auto a = find_attr(text, kActionAttr, pos)) {
      pos = a->end;
      if (!a->value.starts_with(kPlaceholderPrefix)) continue;
      if (const auto target = placeholder_target(a->value, texts.size()); target && !r.ids[*target])
        r.ids[*target] = new_id();
    }
  }
  for (std::string& text : texts) {
    for (bool changed = true; changed;) {
      changed = false;
      std::size_t pos = 0;
      while (const auto a = find_attr(text, kActionAttr, pos)) {
        if (!a->value.starts_with(kPlaceholderPrefix)) {
          pos = a->end;
          continue;
        }
        changed = true;
        const auto target = placeholder_target(a->value, texts.size());
        if (target && r.ids[*target]) {
          const std::string attr =
              std::string(kActionAttr) + "=\"" + std::string(kSlidePrefix) + *r.ids[*target] + "\"";
          text.replace(a->start, a->end - a->start, attr);
          pos = a->start + attr.size();
        } else {
          pos = search_again_from(remove_action(text, a->start, a->end));
          ++r.removed;
        }
      }
    }
  }
  return r;
}

}  // namespace quor::actions
