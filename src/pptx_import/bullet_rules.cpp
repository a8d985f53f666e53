// Bullet-marker rules: the canonical rule text, reading it back exactly, and tidying rule blocks.
#include "quor/pptx_import/bullet_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "quor/pptx_import/colours.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Writes list marker rules in one fixed spelling and accepts them back only in that spelling.
// BulletMark::of takes the values from a paragraph, rule() turns them into text, and parse()
// slices such text apart and then calls rule() to prove that it matches. tidy_bullet_styles uses
// the pair to rebuild the bullet style blocks of a page, so a change to the text pieces here also
// changes which stored rules are still recognised.
constexpr std::string_view kRuleOpen = "[data-pptx=\"";
constexpr std::string_view kRuleClass = "\"] li.pptx-bu-";
constexpr std::string_view kRuleMarker = "::marker { ";
constexpr std::string_view kRuleClose = " }";
// Keys go into the selector unescaped, so they are held to a short safe alphabet.
constexpr std::size_t kMaxKeyBytes = 200;
// Six digits at most, in step with the length check in parse().
constexpr uint32_t kMaxNumber = 999999;
constexpr uint32_t kMaxSizePercent = 1000;

bool key_ok(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '/' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Values that follow each occurrence of `marker` up to the next double quote. Each value ends at or before
// the next occurrence's own quote, so the scan is linear in the text.
std::set<std::string_view, std::less<>> quoted_values(std::string_view text, std::string_view marker) {
  // The views point into the text passed in, which must outlive the set.
  std::set<std::string_view, std::less<>> out;
  std::size_t at = 0;
  while ((at = text.find(marker, at)) != std::string_view::npos) {
    const std::size_t start = at + marker.size();
    const std::size_t quote = text.find('"', start);
    if (quote == std::string_view::npos) break;
    out.insert(text.substr(start, quote - start));
    at = start;
  }
  return out;
}

}  // namespace

BulletMark BulletMark::of(std::string key, uint32_t number, const Para& para) {
  BulletMark m;
  m.key = std::move(key);
  m.number = number;
  m.colour = para.bu_colour;
  // A size within half a percent of the text's own size is left unset: 1.004 gives none, 1.25
  // gives 125.
  if (para.bu_size && std::fabs(*para.bu_size - 1) > 0.005) {
    const double pct = std::round(*para.bu_size * 100);
    // Clamped before the cast, because converting a double outside the range of uint32_t is
    // undefined.
    m.size = std::isnan(pct) ? 0
                             : static_cast<uint32_t>(std::clamp(pct, 0.0, double(std::numeric_limits<uint32_t>::max())));
  }
  return m;
}

// Gives nothing for a bad key, for number 0, or when no declaration is left. Colour comes before
// size, the order parse() expects.
std::optional<std::string> BulletMark::rule() const {
  if (!key_ok(key) || number == 0) return std::nullopt;
  std::string decls;
  // Only the seven-character hex form is written; an rgba colour is left out, and so is a size
  // outside 1 to 1000.
  if (colour && is_hex_colour(*colour)) decls += "color: " + *colour + ";";
  if (size && *size >= 1 && *size <= kMaxSizePercent) decls += "font-size: " + std::to_string(*size) + "%;";
  if (decls.empty()) return std::nullopt;
  return std::string(kRuleOpen) + key + std::string(kRuleClass) + std::to_string(number) +
         std::string(kRuleMarker) + decls + std::string(kRuleClose);
}

std::optional<BulletMark> BulletMark::parse(std::string_view text) {
  const std::string_view t = detail::trim(text);
  if (t.size() <= 11 || !t.starts_with(kRuleOpen) || !t.ends_with(kRuleClose)) return std::nullopt;
  const std::size_t key_start = kRuleOpen.size();
  const std::size_t key_end = t.find(kRuleClass, key_start);
  if (key_end == std::string_view::npos) return std::nullopt;
  const std::size_t num_start = key_end + kRuleClass.size();
  const std::size_t num_end = t.find(kRuleMarker, num_start);
  if (num_end == std::string_view::npos) return std::nullopt;
  const std::size_t decl_start = num_end + kRuleMarker.size();
  // The marker text ends in a space and the closing text begins with one. In a rule with an empty
  // body both would claim the same space, and the length computed for the declarations below would
  // wrap around.
  if (decl_start + kRuleClose.size() > t.size()) return std::nullopt;

  BulletMark m;
  m.key = std::string(t.substr(key_start, key_end - key_start));
  std::string_view num = t.substr(num_start, num_end - num_start);
  // A plus sign passes here but fails the final comparison, since rule() writes the number without
  // it; leading zeros fail the same way.
  if (!num.empty() && num.front() == '+') num.remove_prefix(1);
  // Six digits keep n at 999999 or less, so the sum below cannot overflow.
  if (num.empty() || num.size() > 6) return std::nullopt;
  uint32_t n = 0;
  for (const char c : num) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n == 0 || n > kMaxNumber) return std::nullopt;
  m.number = n;

  std::string_view decls = t.substr(decl_start, t.size() - kRuleClose.size() - decl_start);
  if (decls.starts_with("color: ")) {
    decls.remove_prefix(7);
    const auto semi = decls.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view colour = decls.substr(0, semi);
    if (!is_hex_colour(colour)) return std::nullopt;
    m.colour = std::string(colour);
    decls.remove_prefix(semi + 1);
  }
  if (decls.starts_with("font-size: ")) {
    decls.remove_prefix(11);
    std::size_t digits = 0;
    uint32_t size = 0;
    // Stops after four digits, so size is at most 9999. For "125%;" it reads three digits and then
    // needs the percent sign and semicolon. Values above 1000 get this far but rule() drops them,
    // so the comparison fails.
    while (digits < decls.size() && digits < 4 && decls[digits] >= '0' && decls[digits] <= '9')
      size = size * 10 + static_cast<uint32_t>(decls[digits++] - '0');
    if (digits == 0 || decls.substr(digits, 2) != "%;") return std::nullopt;
    m.size = size;
    decls.remove_prefix(digits + 2);
  }
  if (!decls.empty()) return std::nullopt;
  const auto back = m.rule();
  // The rebuilt text must equal the input byte for byte, which rejects whatever spelling the
  // looser steps above let through.
  if (!back || *back != t) return std::nullopt;
  return m;
}

std::string tidy_bullet_styles(std::string_view html) {
  // Without a bullet style block the page is returned unchanged.
  if (html.find(kBulletStyleOpen) == std::string_view::npos) return std::string(html);
  const auto keys = quoted_values(html, "data-pptx=\"");
  const auto classes = quoted_values(html, "class=\"pptx-bu-");
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = html.find(kBulletStyleOpen, pos);
    if (open == std::string_view::npos) break;
    const std::size_t inner = open + kBulletStyleOpen.size();
    const std::size_t close = html.find("</style>", inner);
    // An unclosed block ends the loop; it is copied as it stands with the rest of the page.
    if (close == std::string_view::npos) break;
    out.append(html.substr(pos, open - pos));
    const std::string_view block = html.substr(inner, close - inner);
    std::string kept;
    std::size_t start = 0;
    while (start < block.size()) {
      const std::size_t brace = block.find('}', start);
      // Each piece runs through its closing brace. A tail without one is still tried, fails to
      // parse and is dropped.
      const std::size_t end = brace == std::string_view::npos ? block.size() : brace + 1;
      // A parsed mark is known to have a rule, since parse() has just rebuilt it, so dereferencing
      // rule() below cannot fail.
      if (const auto mark = BulletMark::parse(block.substr(start, end - start))) {
        if (keys.contains(std::string_view(mark->key)) && classes.contains(std::to_string(mark->number)))
          kept += *mark->rule();
      }
      start = end;
    }
    // A block that kept no rule disappears together with its style tags.
    if (!kept.empty()) out += std::string(kBulletStyleOpen) + kept + "</style>";
    // Steps past the closing style tag, which is eight characters long.
    pos = close + 8;
  }
  out.append(html.substr(pos));
  return out;
}

}  // namespace quor::pptx_import
