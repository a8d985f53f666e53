// Fuzzes the PowerPoint package check over ZIP bytes read through the bounded reader: the check refuses the
// whole original with one of its own texts or keeps a package whose relationship parts are all in the
// writer's form, whose reasons come from the fixed list, and whose parts were all in the input; the slide
// readers then run over what it kept.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "quor/pptx_anim/read.h"
#include "quor/pptx_comments/read.h"
#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep/index.h"
#include "quor/pptx_keep_write/refs.h"
#include "quor/pptx_keep_write/scan.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::pptx_keep;
  auto parts = read_parts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parts) return 0;
  const PartMap input = *parts;
  auto checked = check_package(std::move(*parts));
  if (!checked) {
    const std::string& e = checked.error();
    check(e == kRefusedTooLarge || e == kRefusedContentTypes || e == kRefusedLinks || e.find(" in ") != std::string::npos);
    return 0;
  }
  static const std::set<std::string_view> kReasons = {kReasonMacros,        kReasonActiveX,          kReasonMalformed,
                                                       kReasonAction,        kReasonPackageObject,    kReasonUnreadableObject,
                                                       kReasonOutside};
  for (const auto& r : checked->reasons) check(kReasons.count(r) == 1);
  check(refused_lines(checked->reasons).size() <= checked->reasons.size());
  for (const auto& [name, bytes] : checked->parts) {
    check(input.count(name) == 1);
    if (!name.ends_with(".rels")) {
      check(bytes == input.at(name));
      continue;
    }
    const auto rels = parse_rels_checked(bytes);
    check(rels.has_value());
    check(write_rels(*rels) == bytes);
  }
  const auto reader = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = checked->parts.find(std::string(name));
    if (it == checked->parts.end()) return std::nullopt;
    return it->second;
  };
  std::size_t slide = 0;
  for (const auto& [name, bytes] : checked->parts) {
    if (!name.starts_with("ppt/slides/") || !name.ends_with(".xml")) continue;
    ++slide;
    (void)unsafe_content(bytes);
    (void)quor::pptx_anim::read(bytes);
    namespace kw = quor::pptx_keep_write;
    if (const auto tree = kw::find_element(bytes, "p:spTree")) {
      for (const auto& child : kw::children(bytes, tree->start)) check(child.start >= tree->start && child.end <= tree->end);
    }
    (void)kw::cnvpr_ids(bytes);
    (void)kw::strip_marks(bytes);
    std::vector<std::string> comment_parts;
    const auto rels = parse_rels_checked(reader(kw::rels_name(name)).value_or(write_rels({})));
    check(rels.has_value());
    for (const auto& rel : *rels)
      if (rel.target.find("comments/") != std::string::npos) comment_parts.push_back(kw::resolve(name, rel.target));
    (void)quor::pptx_comments::read_for_slide(reader, comment_parts, slide);
  }
  return 0;
}
