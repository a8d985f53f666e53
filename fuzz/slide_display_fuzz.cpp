// Any bytes as a stored slide. The one-pass display copy must answer as its definition (find the first
// reference from the top, replace it, start again) does; the FIELDS block must come out again whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/base/base64.h"
#include "quor/slides/fields.h"
#include "quor/slides/inline.h"
#include "quor/slides/slide_doc.h"

namespace {

using namespace quor::slides;

// The definition is quadratic; longer inputs only run through the fast form.
constexpr std::size_t kDefinitionLimit = 4096;

std::string b64(std::string_view bytes) {
  std::string out;
  quor::append_base64(bytes, out);
  return out;
}

std::string replace_all(const std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at; (at = s.find(from, pos)) != std::string::npos; pos = at + from.size()) out += s.substr(pos, at - pos) + to;
  return out + s.substr(pos);
}

std::string by_definition(std::string html, const quor::deck::PresentationSource& deck) {
  html = replace_all(html, "src=\"images/", "src=\"./images/");
  for (;;) {
    const std::size_t at = html.find("src=\"./images/");
    if (at == std::string::npos) break;
    const std::size_t close = html.find('"', at + 5);
    if (close == std::string::npos) break;
    const std::string name = html.substr(at + 5, close - at - 5);
    auto bytes = quor::deck::read_file(deck, name);
    html.replace(at, close + 1 - at, bytes ? "src=\"data:" + std::string(picture_type(name)) + ";base64," + b64(*bytes) + "\""
                                           : "data-missing-img=\"" + name + "\"");
  }
  html = replace_all(html, "data-qv-model=\"./models/", "data-qv-model=\"models/");
  for (;;) {
    const std::size_t at = html.find("data-qv-model=\"models/");
    if (at == std::string::npos) break;
    const std::size_t close = html.find('"', at + 15);
    if (close == std::string::npos) break;
    const std::string name = html.substr(at + 15, close - at - 15);
    auto bytes = quor::deck::read_file(deck, name);
    html.replace(at, close + 1 - at, bytes ? "data-qv-model=\"data:model/gltf-binary;base64," + b64(*bytes) + "\""
                                           : "data-qv-model-error=\"Model file " + name + " is missing\"");
  }
  return strip_marked_block(html, kModelViewerBlock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  static const quor::deck::PresentationSource deck = [] {
    quor::deck::ArchiveSource a;
    a.path = "/nowhere/fuzz.qvnx";
    a.files["images/a.png"] = "x";
    a.files["images/s"] = std::string("\xb2\xb7", 2);  // encodes as "src="
    a.files["models/m"] = "m";
    return quor::deck::PresentationSource(std::move(a));
  }();
  const std::string shown = inline_assets(html, deck);
  if (size <= kDefinitionLimit && shown != by_definition(std::string(html), deck)) std::abort();

  quor::deck::DeckFields fields;
  fields.header = std::string(html.substr(0, size / 2));
  fields.show_slide_number = true;
  const std::string with = inject_fields(html, &fields, 2, 5, {});
  const std::string without = strip_marked_block(html, kFieldsBlock);
  // A begin marker the author left without its end would pair with the new block's end: not checked.
  if (without.find(kFieldsBlock.begin) == std::string::npos && strip_marked_block(with, kFieldsBlock) != without)
    std::abort();
  return 0;
}
