// Look-ups over the generated tables: the capability check, the embedded files and their expansion, and
// the application folders named by the identifier.
#include <brotli/decode.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "quor/config/config.h"
#include "tables.h"

namespace quor::config {

// Answers questions about the generated tables without changing them. Operations and files are
// found by binary search, so both tables must be sorted in byte order, as the generator writes
// them. A permission question goes from the operation to its grants and then to glob_match on the
// window label, and ends in refusal unless one grant fits. File contents stay compressed in the
// blob until expand is called. The folder functions only build path text from the environment.
const OperationGrants* CapabilityTable::find(std::string_view module, std::string_view operation) const {
  const auto key = std::make_tuple(module, operation);
  auto it = std::lower_bound(ops_.begin(), ops_.end(), key, [](const OperationGrants& g, const auto& k) {
    return std::make_tuple(g.module, g.operation) < k;
  });
  // lower_bound gives the first row not below the key, which may be a different operation or the
  // end, so both parts are compared again.
  if (it == ops_.end() || it->module != module || it->operation != operation) return nullptr;
  return &*it;
}

// One grant must fit both the page and the window; two grants that each fit one half do not add
// up. An unknown operation is refused.
bool CapabilityTable::allows(std::string_view module, std::string_view operation, std::string_view window_label,
                             bool local_page) const {
  const OperationGrants* op = find(module, operation);
  if (!op) return false;
  for (const Grant& g : op->grants) {
    // A local grant is skipped for a page that is not local, while a grant without the flag
    // applies to either kind.
    if (g.local && !local_page) continue;
    for (std::string_view pattern : g.windows)
      if (glob_match(pattern, window_label)) return true;
  }
  return false;
}

// Counts repeated grants of the same operation separately, so the result can exceed the number of
// operations.
std::size_t CapabilityTable::grant_count() const {
  std::size_t n = 0;
  for (const OperationGrants& op : ops_) n += op.grants.size();
  return n;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative with one back-track point: linear in practice, and no recursion on hostile patterns.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers where the star stands and where its share of the text begins, at first taking no
      // characters.
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // Retries after the star with one more character given to it. For "*ter" on "presenter",
      // mark climbs from 0 to 6, where "ter" matches to the end.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over means the text was too short: "main" against "mai" stops at p = 3 of 4.
  return p == pattern.size();
}

const EmbeddedFile* EmbeddedFiles::find(std::string_view path) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files_.end() || it->path != path) return nullptr;
  return &*it;
}

// A view into the blob, not a copy, so it is valid only as long as the blob is.
std::string_view EmbeddedFiles::compressed(const EmbeddedFile& f) const {
  return {reinterpret_cast<const char*>(blob_) + f.offset, f.size};
}

quor::Result<std::string> EmbeddedFiles::expand(const EmbeddedFile& f) const {
  std::string out(f.raw_size, '\0');
  // Passed in as the buffer's capacity and set by the decoder to the bytes written, hence the
  // comparison with raw_size afterwards.
  std::size_t size = out.size();
  const std::string_view in = compressed(f);
  const BrotliDecoderResult r =
      BrotliDecoderDecompress(in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || size != f.raw_size)
    return quor::err("the embedded file " + std::string(f.path) + " does not expand");
  return out;
}

quor::Result<Configuration> generated_configuration() {
  Configuration c = tables::base(tables::web());
  if (c.windows.empty()) return quor::err("the configuration declares no window");
  return c;
}

// The same starting values a generated window record has before the manifest's keys are written
// over them.
WindowRecord default_window() { return WindowRecord{}; }

namespace {

// With the variable unset and HOME at /home/u, the fallback ".config" gives /home/u/.config/ and
// the identifier. Returns nullopt when HOME is needed but unset or empty. The folder is not
// created.
std::optional<std::string> xdg_dir(const char* variable, const char* fallback, std::string_view identifier) {
  const char* v = std::getenv(variable);
  std::string base;
  // The XDG rule: a relative value is invalid and ignored.
  if (v && v[0] == '/') {
    base = v;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    base = std::string(home) + "/" + fallback;
  }
  return base + "/" + std::string(identifier);
}

}  // namespace

std::optional<std::string> app_config_dir(std::string_view identifier) {
  return xdg_dir("XDG_CONFIG_HOME", ".config", identifier);
}

std::optional<std::string> app_data_dir(std::string_view identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

std::optional<std::string> app_cache_dir(std::string_view identifier) {
  return xdg_dir("XDG_CACHE_HOME", ".cache", identifier);
}

}  // namespace quor::config
