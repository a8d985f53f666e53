// Fuzz entry for a call's payload text: reading it never crashes, and whenever the whole text is one JSON
// object, every argument read from the text (lazily, with the fast byte path) answers exactly what the
// same argument read from the parsed value answers. Byte arrays the fast path accepts read back the same
// through the strict reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/args.h"
#include "quor/app/byte_array.h"
#include "quor/app/payload.h"
#include "quor/json/reader.h"

namespace {

using quor::app::ArgType;

void require(bool ok) {
  if (!ok) std::abort();
}

constexpr ArgType kTypes[] = {ArgType::kText,       ArgType::kOptText,     ArgType::kIndex,       ArgType::kOptIndex,
                              ArgType::kI32,        ArgType::kU32,         ArgType::kNumber,      ArgType::kOptF32,
                              ArgType::kFlag,       ArgType::kOptFlag,     ArgType::kBytes,       ArgType::kListIndex,
                              ArgType::kListOptText, ArgType::kListOptU32, ArgType::kOptListText, ArgType::kAny,
                              ArgType::kDeckFields, ArgType::kOptTheme,    ArgType::kOutcome,     ArgType::kCommentsBySlide};

// The answer as comparable text: the reason of a refusal, or the value's kind and bytes.
std::string shown(quor::Result<quor::app::ArgValue> r) {
  if (!r) return "error: " + r.error();
  if (auto* b = std::get_if<quor::app::ArgBytes>(&*r)) return "bytes:" + b->bytes;
  return "value:" + std::to_string(r->index());
}

std::string read(std::string_view text, bool parsed, ArgType type, const std::string& key) {
  quor::app::Payload p = parsed ? quor::app::Payload::json_value(quor::json::parse(text).value())
                                : quor::app::Payload::json_text(std::string(text));
  auto json = p.find(key);
  if (!json) return "error: " + json.error();
  return shown(quor::app::read_arg(type, "fuzz", key, std::move(*json), quor::app::ForeignReaders()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto fast = quor::app::scan_byte_array(text)) {
    auto strict = quor::json::read_byte_array(text.substr(0, fast->end));
    require(strict.ok() && std::string(strict->begin(), strict->end()) == fast->bytes);
  }

  auto whole = quor::json::parse(text);
  std::vector<std::string> keys{"data", "index"};
  if (whole && whole->is_object()) {
    for (const auto& [k, v] : whole->items()) {
      if (keys.size() >= 6) break;
      keys.push_back(k);
    }
  }
  for (const std::string& key : keys) {
    for (ArgType type : kTypes) {
      const std::string from_text = read(text, false, type, key);
      if (whole && whole->is_object()) require(from_text == read(text, true, type, key));
    }
  }
  return 0;
}
