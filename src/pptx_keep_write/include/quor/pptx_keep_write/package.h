// The two packages a rebuild works with: a read-only view of an opened PowerPoint package (content types,
// parts, relationships), and the package being written, which copies parts out of either source together
// with what they link to under names that are free in it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quor/base/result.h"
#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep/parts.h"

namespace quor::pptx_keep_write {

using quor::pptx_keep::PartMap;
using quor::pptx_keep::Rel;

struct Pkg {
  std::map<std::string, std::string> defaults;   // lower-cased extension -> content type
  std::map<std::string, std::string> overrides;  // lower-cased part name -> content type
  PartMap parts;
  // With from_zip(bytes, true): the deflated entries as they stand in `bytes`, which must then outlive the
  // Pkg, so that a copy can write them without compressing them again.
  quor::pptx_keep::Packed packed;

  // An export, or any package from outside: the strict end check and the bounded reader under the
  // PowerPoint package limits. The error is the reader's sentence.
  static quor::Result<Pkg> from_zip(std::string_view bytes, bool keep_packed = false);
  static Pkg from_parts(PartMap parts);

  std::optional<std::string> content_type(std::string_view name) const;
  // The part's relationships; none for an absent or unreadable relationships part.
  std::vector<Rel> rels(std::string_view name) const;
  // The part as text, bad UTF-8 replaced.
  std::optional<std::string> text(std::string_view name) const;
  bool has(std::string_view name) const { return parts.find(std::string(name)) != parts.end(); }
};

enum class Origin { Original, Export };

struct Link {
  enum class Kind { Copy, To, Drop };
  Kind kind = Kind::Copy;
  std::string to;  // for To
  static Link copy() { return {Kind::Copy, {}}; }
  static Link point(std::string name) { return {Kind::To, std::move(name)}; }
  static Link drop() { return {Kind::Drop, {}}; }
};

// Asked for every internal relationship of a part being copied, with the target resolved to a part name.
using LinkRule = std::function<Link(const Rel&, const std::string&)>;

class Out {
 public:
  void put(const std::string& name, std::string bytes, std::optional<std::string> content_type = std::nullopt);
  // The part's bytes as `packed` compresses them, for the written archive; a later put drops it.
  void put_packed(const std::string& name, const quor::zip::PackedView& packed) { reuse_[name] = packed; }
  // The new name of the copy of `name` from `source`; none when the source has no such part. The copy is
  // made once per origin and name. Relationships are followed with an explicit stack, so a long chain of
  // parts costs heap, not the calling thread's stack.
  std::optional<std::string> copy(Origin origin, const Pkg& source, const std::string& name, const LinkRule& rule);
  // The name a part already copied got.
  std::optional<std::string> copied_name(Origin origin, const std::string& name) const;
  void erase(const std::string& name) {
    parts_.erase(name);
    types_.erase(name);
    reuse_.erase(name);
  }
  bool has(const std::string& name) const { return parts_.count(name) != 0; }
  const PartMap& parts() const { return parts_; }
  const std::map<std::string, std::string>& types() const { return types_; }
  // [Content_Types].xml first, then every part in name order, all deflated with the fixed time.
  quor::Result<std::string> zip() const;

 private:
  std::string free_name(const std::string& name) const;
  struct Key {
    Origin origin;
    std::string name;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<std::string>()(k.name) ^ (k.origin == Origin::Original ? 0x9e3779b9u : 0u);
    }
  };
  std::unordered_map<Key, std::string, KeyHash> copied_;
  PartMap parts_;
  std::map<std::string, std::string> types_;
  quor::pptx_keep::Packed reuse_;
};

// Whether every relationship reference of the part names one of its relationships.
bool refs_resolve(const Pkg& pkg, std::string_view name);

// The package with the origin marks taken out of its slide parts; other parts pass as they are.
quor::Result<std::string> strip_package(std::string_view bytes);

}  // namespace quor::pptx_keep_write
