// The stored slide's generated blocks: their markers, and the pure text operations that put a block in,
// take every block of a kind out, and regenerate the four style blocks. Each scan is linear in the text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quor/deck/records.h"

namespace quor::slides {

// The begin and end marker of one block kind, each a whole line of the stored slide.
struct BlockMarkers {
  std::string_view begin;
  std::string_view end;
};

// Inside the first style element: CSS comments, so a block is valid CSS wherever it lands.
inline constexpr BlockMarkers kGlobalCssBlock{"/* === QUORVINE GLOBAL CSS === */", "/* === END GLOBAL CSS === */"};
inline constexpr BlockMarkers kThemeBlock{"/* === QUORVINE THEME === */", "/* === END THEME === */"};
inline constexpr BlockMarkers kEffectsBlock{"/* === QUORVINE EFFECTS === */", "/* === END EFFECTS === */"};
inline constexpr BlockMarkers kSizeBlock{"/* === QUORVINE SIZE === */", "/* === END SIZE === */"};
// Before the last </body>: HTML comments.
inline constexpr BlockMarkers kModelViewerBlock{"<!-- === QUORVINE MODEL VIEWER === -->",
                                                "<!-- === END MODEL VIEWER === -->"};
inline constexpr BlockMarkers kFieldsBlock{"<!-- === QUORVINE FIELDS === -->", "<!-- === END FIELDS === -->"};

// The order a slide is cleaned in before the editor sees it.
inline constexpr std::array<BlockMarkers, 6> kCleaningOrder{kGlobalCssBlock, kThemeBlock,  kEffectsBlock,
                                                             kModelViewerBlock, kSizeBlock, kFieldsBlock};

// The white space of HTML tags, also the set every trim here removes.
bool is_space(char c);
std::string_view trim(std::string_view text);

// One block at the top of the first style element; a style element is made when the slide has none.
// Looks for no earlier block of the kind: callers strip first. Marker texts inside `content` get a space
// after their comment opener, so the block's own end can only be the one written here.
std::string inject_marked_block(std::string_view html, std::string_view content, std::string_view begin,
                                std::string_view end);
inline std::string inject_marked_block(std::string_view html, std::string_view content, BlockMarkers kind) {
  return inject_marked_block(html, content, kind.begin, kind.end);
}

// Removes every block of one kind, with the line feed before its begin marker and after its end marker.
// A begin marker with no end marker after it stays, with everything after it. Empty markers change nothing.
std::string strip_marked_block(std::string_view html, std::string_view begin, std::string_view end);
inline std::string strip_marked_block(std::string_view html, BlockMarkers kind) {
  return strip_marked_block(html, kind.begin, kind.end);
}

// A SIZE block at the bottom of the first style element (a style element made when there is none).
std::string append_marked_block(std::string_view html, std::string_view content);

// Regenerates GLOBAL CSS, THEME, EFFECTS and SIZE. Effects or size not given keep what the slide has; a
// given text that is blank removes that block. After it the first style element reads THEME, GLOBAL CSS,
// EFFECTS, the author's own rules, SIZE.
std::string apply_slide_css(std::string_view html, std::string_view global_css,
                            const std::optional<quor::deck::Theme>& theme,
                            std::optional<std::string_view> effects_css, std::optional<std::string_view> size_css);

// The slide as the editor gets it: every generated block removed, in kCleaningOrder.
std::string strip_generated_blocks(std::string_view html);

// & < > and the double quote as entities (the apostrophe stays): user text written into generated markup.
std::string escape_html(std::string_view text);

}  // namespace quor::slides
