// Asset inlining. Each pass reads the text once: a replacement never holds what was searched for, so going
// on after it gives what searching again from the top gives; the one case where a replacement's tail and
// the following text could together spell the searched text again is caught at the join.
#include "quor/slides/inline.h"

#include <optional>

#include "quor/base/base64.h"
#include "quor/base/warn.h"
#include "quor/slides/seams.h"
#include "quor/slides/slide_doc.h"

namespace quor::slides {

namespace {

constexpr std::string_view kPicturePlain = "src=\"images/";
constexpr std::string_view kPicture = "src=\"./images/";
constexpr std::string_view kPictureAttr = "src=\"";
constexpr std::string_view kMissingAttr = "data-missing-img=\"";
constexpr std::string_view kModelDotted = "data-qv-model=\"./models/";
constexpr std::string_view kModel = "data-qv-model=\"models/";
constexpr std::string_view kModelAttr = "data-qv-model=\"";
constexpr std::string_view kModelError = "data-qv-model-error=";
constexpr std::string_view kBodyClose = "</body>";

// A display copy holds every picture: the passes hand the text on rather than copy it when they have
// nothing to change.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t at; (at = text.find(from, pos)) != std::string_view::npos; pos = at + from.size()) {
    out.append(text, pos, at - pos);
    out.append(to);
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

// Replaces the first occurrence of `pattern` through `replace` until there is none, or until `replace`
// answers none (the rest of the text then stays as it is). `replace` appends the new text to the output
// and answers how many bytes of the old text, from the start of the match, it takes.
template <class F>
std::string replace_each(std::string html, std::string_view pattern, F replace) {
  if (html.find(pattern) == std::string::npos) return html;
  std::string src = std::move(html);
  std::size_t rest = 0;
  std::string out;
  out.reserve(src.size());
  std::size_t last = 0;  // length of the replacement just written
  for (;;) {
    if (const std::size_t k = std::min(last, pattern.size() - 1); k > 0) {
      const std::string join = out.substr(out.size() - k) + src.substr(rest, pattern.size() - 1);
      if (const std::size_t j = join.find(pattern); j != std::string::npos && j < k) {
        const std::size_t q = out.size() - k + j;
        src = out.substr(q) + src.substr(rest);
        rest = 0;
        out.resize(q);
      }
    }
    const std::size_t at = src.find(pattern, rest);
    if (at == std::string::npos) break;
    out.append(src, rest, at - rest);
    const std::size_t before = out.size();
    const std::optional<std::size_t> taken = replace(std::string_view(src).substr(at), out);
    if (!taken) {
      rest = at;
      break;
    }
    rest = at + *taken;
    last = out.size() - before;
  }
  out.append(src, rest, std::string::npos);
  return out;
}

// The value of the attribute that `match` starts with (`attr` is its name, "=" and the opening quote),
// or none when no quote closes it.
std::optional<std::string_view> value_of(std::string_view match, std::string_view attr) {
  const std::size_t close = match.find('"', attr.size());
  if (close == std::string_view::npos) return std::nullopt;
  return match.substr(attr.size(), close - attr.size());
}

// A member's bytes: an archive's straight from its map (a display copy reads every picture of the slide,
// and a copy of each would cost as much as encoding it), a folder's read from disk.
Result<std::string_view> member(const quor::deck::PresentationSource& source, std::string_view name,
                                std::string& held) {
  if (const auto* a = std::get_if<quor::deck::ArchiveSource>(&source)) {
    const std::string_view n = quor::deck::strip_dot_slash(name);
    if (auto v = quor::deck::validate_filename(n); !v) return std::move(v).take_error();
    if (auto it = a->files.find(std::string(n)); it != a->files.end()) return it->second.view(held);
    if (auto it = a->files.find("./" + std::string(n)); it != a->files.end()) return it->second.view(held);
  }
  auto bytes = quor::deck::read_file(source, name);
  if (!bytes) return std::move(bytes).take_error();
  held = std::move(*bytes);
  return std::string_view(held);
}

std::optional<std::size_t> inline_picture(std::string_view match, const quor::deck::PresentationSource& source,
                                          std::string& out) {
  const auto name = value_of(match, kPictureAttr);
  if (!name) return std::nullopt;
  std::string held;
  auto bytes = member(source, *name, held);
  if (!bytes) {
    quor::warn("failed to read image: " + std::string(*name));
    out.append(kMissingAttr).append(*name) += '"';
  } else {
    const std::size_t chars = base64_length(bytes->size());
    if (chars > kLargeInlineImageChars) {
      quor::warn("large inlined image " + std::string(*name) + ": " + std::to_string(bytes->size()) +
                 " source bytes, " + std::to_string(chars) + " base64 bytes (consider resizing)");
    }
    const std::string_view type = picture_type(*name);
    out.reserve(out.size() + kPictureAttr.size() + 5 + type.size() + 8 + chars + 1);
    out.append(kPictureAttr).append("data:").append(type).append(";base64,");
    append_base64(*bytes, out);
    out += '"';
  }
  return kPictureAttr.size() + name->size() + 1;
}

std::optional<std::size_t> inline_model(std::string_view match, const quor::deck::PresentationSource& source,
                                        std::string& out) {
  const auto name = value_of(match, kModelAttr);
  if (!name) return std::nullopt;
  std::string held;
  auto bytes = member(source, *name, held);
  if (!bytes) {
    quor::warn("failed to read model " + std::string(*name) + ": " + bytes.error());
    out.append(kModelError).append("\"Model file ").append(*name).append(" is missing\"");
  } else if (bytes->size() > kMaxInlineModelBytes) {
    quor::warn("model too large to preview: " + std::string(*name) + " (" + std::to_string(bytes->size()) + " bytes)");
    out.append(kModelError)
        .append("\"Model is " + std::to_string(bytes->size() / 1'048'576) + " MB, too large to show in the editor\"");
  } else {
    out.append(kModelAttr).append("data:model/gltf-binary;base64,");
    append_base64(*bytes, out);
    out += '"';
  }
  return kModelAttr.size() + name->size() + 1;
}

}  // namespace

std::string_view picture_type(std::string_view member) {
  const std::size_t dot = member.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? member : member.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  return "application/octet-stream";
}

std::string inline_assets(std::string_view html, const quor::deck::PresentationSource& source) {
  std::string out = replace_all(std::string(html), kPicturePlain, kPicture);
  out = replace_each(std::move(out), kPicture, [&](std::string_view m, std::string& o) { return inline_picture(m, source, o); });
  out = replace_all(std::move(out), kModelDotted, kModel);
  out = replace_each(std::move(out), kModel, [&](std::string_view m, std::string& o) { return inline_model(m, source, o); });
  if (out.find(kModelViewerBlock.begin) != std::string::npos) out = strip_marked_block(out, kModelViewerBlock);

  const bool shows_model = out.find(kModelAttr) != std::string::npos || out.find(kModelError) != std::string::npos;
  const auto viewer = model_viewer_hooks();
  if (shows_model && viewer) {
    std::string script = "<script>\n" + viewer->script + "\n</script>\n";
    if (const std::size_t at = out.rfind(kBodyClose); at != std::string::npos) {
      out.insert(at, script);
    } else {
      out += '\n';
      out += script;
    }
  }
  return out;
}

}  // namespace quor::slides
