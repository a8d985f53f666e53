// The display copy of a slide: pictures and 3D models of the deck put into the text as data: addresses
// and the model viewer inline, for frames that are given the slide's text and nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quor/deck/source.h"

namespace quor::slides {

// Models above this are not inlined: the display copy would be a third larger again.
inline constexpr std::size_t kMaxInlineModelBytes = 25'165'824;  // 24 MiB
// Past this many Base64 characters a picture is still inlined, with a warning that it should be smaller.
inline constexpr std::size_t kLargeInlineImageChars = 1'000'000;

// "image/png" and the other picture types by the text after the last "." of the name, compared exactly;
// "application/octet-stream" for anything else.
std::string_view picture_type(std::string_view member);

// Never fails: a picture or model that cannot be read is marked in the text and named in a warning line.
std::string inline_assets(std::string_view html, const quor::deck::PresentationSource& source);

}  // namespace quor::slides
