// The generated blocks of a stored slide: injecting, appending, stripping and regenerating them.
#include "quor/slides/slide_doc.h"

#include <algorithm>

#include "quor/slides/theme.h"
#include "quor/base/text.h"

namespace quor::slides {

namespace {

constexpr std::string_view kStyleOpen = "<style";
constexpr std::string_view kStyleClose = "</style>";
constexpr std::string_view kHeadClose = "</head>";
constexpr std::string_view kBodyOpen = "<body";

constexpr std::array<BlockMarkers, 6> kAllKinds{kGlobalCssBlock, kThemeBlock,       kEffectsBlock,
                                                 kSizeBlock,      kModelViewerBlock, kFieldsBlock};

// A marker text inside generated content would end its block early (the rest left behind on every
// regeneration) or open a block of another kind. A space after the comment opener leaves the comment a
// comment and the text no longer a marker.
void append_defused(std::string& out, std::string_view content) {
  std::size_t i = 0;
  while (i < content.size()) {
    const std::size_t open = content.find_first_of("/<", i);
    if (open == std::string_view::npos) break;
    const std::string_view at = content.substr(open);
    std::size_t opener = 0;
    for (const BlockMarkers& kind : kAllKinds) {
      for (std::string_view marker : {kind.begin, kind.end}) {
        if (at.starts_with(marker)) opener = marker[0] == '/' ? 2 : 4;
      }
    }
    if (opener == 0) {
      out.append(content, i, open + 1 - i);
      i = open + 1;
      continue;
    }
    out.append(content, i, open + opener - i);
    out += ' ';
    i = open + opener;
  }
  out.append(content, i);
}

std::string block_text(std::string_view content, std::string_view begin, std::string_view end) {
  std::string block;
  block.reserve(begin.size() + content.size() + end.size() + 3);
  block.append(begin);
  block += '\n';
  append_defused(block, content);
  block += '\n';
  block.append(end);
  block += '\n';
  return block;
}

std::string spliced(std::string_view html, std::size_t at, std::string_view a, std::string_view b = {},
                    std::string_view c = {}) {
  std::string out;
  out.reserve(html.size() + a.size() + b.size() + c.size());
  out.append(html.substr(0, at));
  out.append(a);
  out.append(b);
  out.append(c);
  out.append(html.substr(at));
  return out;
}

// Just after the first style start tag, or none. "<styles" and "<stylesheet" are no style tags; a tag that
// never closes counts as none.
std::optional<std::size_t> after_first_style_tag(std::string_view html) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = html.find(kStyleOpen, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t next = at + kStyleOpen.size();
    if (next < html.size()) {
      if (html[next] == '>') return next + 1;
      if (is_space(html[next])) {
        const std::size_t close = html.find('>', next);
        if (close == std::string_view::npos) return std::nullopt;
        return close + 1;
      }
    }
    from = next;
  }
}

// A block placed where no style element takes it: a new style element before </head>, else a new head
// before <body, else in front of everything.
std::string with_new_style_element(std::string_view html, std::string_view block) {
  if (const std::size_t at = html.find(kHeadClose); at != std::string_view::npos) {
    return spliced(html, at, "<style>\n", block, "</style>\n");
  }
  if (const std::size_t at = html.find(kBodyOpen); at != std::string_view::npos) {
    return spliced(html, at, "<head><style>\n", block, "</style></head>\n");
  }
  return spliced(html, 0, "<style>\n", block, "</style>\n");
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace

bool is_space(char c) { return quor::is_html_space(static_cast<unsigned char>(c)); }

std::string_view trim(std::string_view text) { return quor::trim(text, quor::is_html_space); }

std::string inject_marked_block(std::string_view html, std::string_view content, std::string_view begin,
                                std::string_view end) {
  const std::string block = block_text(content, begin, end);
  if (const auto at = after_first_style_tag(html)) return spliced(html, *at, "\n", block);
  return with_new_style_element(html, block);
}

std::string append_marked_block(std::string_view html, std::string_view content) {
  const std::size_t at = html.find(kStyleClose);
  if (at == std::string_view::npos) return inject_marked_block(html, content, kSizeBlock);
  return spliced(html, at, "\n", block_text(content, kSizeBlock.begin, kSizeBlock.end));
}

// Removing a block and searching again from the top would rescan the text once per block. Instead the text
// is read once: bytes before a cut are final, except for the last begin.size() of them, which are handed
// back to the unread text because a begin marker may now straddle the join. The answer is the same as that
// of stripping the first block and starting over until no block is found.
std::string strip_marked_block(std::string_view html, std::string_view begin, std::string_view end) {
  if (begin.empty() || end.empty()) return std::string(html);
  std::string rest(html);  // the text still to read starts at `pos`; bytes before it are free to reuse
  std::size_t pos = 0;
  std::string out;
  out.reserve(html.size());
  for (;;) {
    const std::size_t b = rest.find(begin, pos);
    if (b == std::string::npos) break;
    const std::size_t e = rest.find(end, b);
    if (e == std::string::npos) break;
    // With kept bytes before `pos`, `pos` holds begin.size() handed-back bytes that cannot start a marker,
    // so b > pos and the byte before the marker is in `rest`.
    const std::size_t cut_start = (b > pos && rest[b - 1] == '\n') ? b - 1 : b;
    std::size_t cut_end = e + end.size();
    if (cut_end < rest.size() && rest[cut_end] == '\n') ++cut_end;
    out.append(rest, pos, cut_start - pos);
    // out.size() + (rest.size() - pos) never grows past rest.size(), so the handed-back bytes fit before
    // cut_end.
    const std::size_t back = std::min(begin.size(), out.size());
    pos = cut_end - back;
    rest.replace(pos, back, out, out.size() - back, back);
    out.resize(out.size() - back);
  }
  out.append(rest, pos, std::string::npos);
  return out;
}

std::string apply_slide_css(std::string_view html, std::string_view global_css,
                            const std::optional<quor::deck::Theme>& theme,
                            std::optional<std::string_view> effects_css,
                            std::optional<std::string_view> size_css) {
  std::string out(html);
  if (effects_css) {
    out = strip_marked_block(out, kEffectsBlock);
    if (!is_blank(*effects_css)) out = inject_marked_block(out, *effects_css, kEffectsBlock);
  }

  // A caller that does not speak for the size keeps the size the slide had.
  std::string size;
  if (size_css) {
    size = trim(*size_css);
  } else if (const std::size_t b = out.find(kSizeBlock.begin); b != std::string::npos) {
    const std::size_t from = b + kSizeBlock.begin.size();
    if (const std::size_t e = out.find(kSizeBlock.end, from); e != std::string::npos) {
      size = trim(std::string_view(out).substr(from, e - from));
    }
  }

  out = strip_marked_block(out, kGlobalCssBlock);
  out = strip_marked_block(out, kThemeBlock);
  out = strip_marked_block(out, kSizeBlock);
  // Each injection lands at the very top, so THEME, injected last, ends up first and loses to the rest.
  if (!is_blank(global_css)) out = inject_marked_block(out, global_css, kGlobalCssBlock);
  if (theme) out = inject_marked_block(out, theme_css(*theme), kThemeBlock);
  // Last of all: templates give html and body a full width and height, which a page shape written above
  // that rule would lose to.
  if (!size.empty()) out = append_marked_block(out, size);
  return out;
}

std::string strip_generated_blocks(std::string_view html) {
  std::string out(html);
  for (const BlockMarkers& kind : kCleaningOrder) out = strip_marked_block(out, kind);
  return out;
}

std::string escape_html(std::string_view text) { return quor::escape_markup(text); }

}  // namespace quor::slides
