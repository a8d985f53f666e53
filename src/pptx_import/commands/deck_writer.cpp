// The imported deck written member by member, in the order the deck's index needs: slides before the
// kept original's index, which fingerprints them as stored, and the manifest last.
#include "quor/pptx_import/deck_writer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "quor/actions/actions.h"
#include "quor/base/parallel.h"
#include "quor/base/random.h"
#include "quor/base/time.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"
#include "quor/deck/archive.h"
#include "quor/pptx_keep/fingerprints.h"
#include "quor/pptx_keep/index.h"
#include "quor/slides/fields.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"

namespace quor::pptx_import {

namespace {

using quor::deck::Bytes;
using quor::deck::Manifest;
using quor::deck::PresentationSource;
using quor::deck::SlideEntry;

// A new deck folder takes plain writes flushed once; every other source the member writer.
class Members {
 public:
  explicit Members(PresentationSource& source) : source_(source) {
    if (const auto* f = std::get_if<quor::deck::FolderSource>(&source)) fresh_.emplace(f->path);
  }

  Status write(std::string_view name, const Bytes& bytes) {
    if (fresh_) return fresh_->write(name, bytes);
    return quor::deck::write_file(source_, name, bytes);
  }

  Status flush() { return fresh_ ? fresh_->flush() : Status{}; }

  // The new deck folder, when the members go into one.
  quor::deck::FreshFolder* fresh() { return fresh_ ? &*fresh_ : nullptr; }

 private:
  PresentationSource& source_;
  std::optional<quor::deck::FreshFolder> fresh_;
};

quor::deck::Comment comment_of(const quor::pptx_comments::Imported& c) {
  quor::deck::Comment out;
  out.id = c.id;
  out.author = c.author;
  out.text = c.text;
  out.created = c.created;
  out.reply_to = c.reply_to;
  out.resolved = c.resolved;
  return out;
}

// The assets of one kind: each name checked, written, then listed.
Status write_assets(Members& members, const std::vector<std::pair<std::string, std::string>>& assets,
                    std::vector<std::string>& listed) {
  for (const auto& [name, bytes] : assets) {
    if (Status s = quor::deck::validate_filename(name); !s) return s;
    if (Status s = members.write(name, bytes); !s) return s;
    listed.push_back(name);
  }
  return {};
}

// The kept original's parts under pptx/; a part name no deck member can have is not kept, and goes into
// `unkept` so that the index does not promise it either.
template <class Writer>
Status write_kept_parts(Writer& writer, const quor::pptx_keep::KeptSource& kept, std::set<std::string_view>& unkept) {
  for (const auto& [part, bytes] : kept.parts) {
    const std::string name = std::string(quor::pptx_keep::kKeptPrefix) + part;
    if (!quor::deck::validate_filename(name)) {
      unkept.insert(part);
      continue;
    }
    if (Status s = writer.write(name, bytes); !s) return s;
  }
  return {};
}

// The index that fingerprints the slides as they were just stored: `stored` holds, per manifest entry,
// the bytes its member holds now (the members are not read back).
Status write_kept_index(Members& members, const std::vector<std::string>& stored,
                        const quor::pptx_keep::KeptSource& kept, const std::set<std::string_view>& unkept,
                        const Manifest& manifest) {
  std::vector<std::pair<std::string, std::string>> written;
  std::vector<std::string> props;
  written.reserve(manifest.slides.size());
  for (std::size_t i = 0; i < manifest.slides.size(); ++i) {
    const SlideEntry& entry = manifest.slides[i];
    written.emplace_back(entry.file, quor::lossy_utf8(stored[i]));
    props.push_back(quor::pptx_keep::slide_props_fingerprint(entry));
  }
  quor::pptx_keep::Index index =
      quor::pptx_keep::index_for(kept, written, props, quor::pptx_keep::fields_fingerprint(manifest));
  std::erase_if(index.parts, [&](const std::string& part) { return unkept.contains(part); });
  const std::string clock = quor::pptx_keep::show_clock_fingerprint(manifest);
  for (std::size_t k = 0; k < index.slides.size() && k < manifest.slides.size(); ++k)
    index.slides[k].show_props = quor::pptx_keep::slide_show_fingerprint(manifest.slides[k], clock);
  return members.write(quor::pptx_keep::kIndexMember, index.to_json());
}

constexpr double kEmuPerPixel = 9525;  // 914,400 to the inch, 96 CSS pixels to the inch
constexpr double kSmallestSide = 91'440;
constexpr double kLargestSide = 914'400'000;
// Two shapes within this fraction of each other are one: programs round the EMU of a page differently
// (LibreOffice's 16:9 is 10,080,625 by 5,670,550), and the closest two presets differ by 3 %.
constexpr double kShapeTolerance = 0.005;

struct SizePreset {
  std::string_view id;
  double width, height;
};
// The page's presets, in pixels as the page knows them (SlideSize.PRESETS).
constexpr SizePreset kSizePresets[] = {
    {"16-9", 1920, 1080},   {"16-10", 1920, 1200}, {"4-3", 1024, 768},
    {"a4-landscape", 1122, 794}, {"a4-portrait", 794, 1122}, {"letter-landscape", 1056, 816},
};

// The form of a PowerPoint date field's type: "datetime1" to "datetime13" are the forms in order; the
// application's own form ("datetime", "datetimeFigureOut") is the first, the short date.
std::optional<std::string_view> date_form(std::string_view type) {
  if (type == "datetime" || type == "datetimeFigureOut") return quor::slides::kDatePatterns[0];
  constexpr std::string_view kPrefix = "datetime";
  if (!type.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = type.substr(kPrefix.size());
  if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
  std::size_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n < 1 || n > std::size(quor::slides::kDatePatterns)) return std::nullopt;
  return quor::slides::kDatePatterns[n - 1];
}

}  // namespace

std::optional<quor::deck::SlideSize> slide_size_of(double width_emu, double height_emu) {
  auto usable = [](double side) { return std::isfinite(side) && side >= kSmallestSide && side <= kLargestSide; };
  if (!usable(width_emu) || !usable(height_emu)) return std::nullopt;
  quor::deck::SlideSize size;
  size.mode = "fixed";
  const double shape = width_emu / height_emu;
  for (const SizePreset& p : kSizePresets) {
    if (std::fabs(shape / (p.width / p.height) - 1) <= kShapeTolerance) {
      size.width = p.width;
      size.height = p.height;
      size.preset = std::string(p.id);
      return size;
    }
  }
  size.width = std::max(1.0, std::round(width_emu / kEmuPerPixel));
  size.height = std::max(1.0, std::round(height_emu / kEmuPerPixel));
  size.preset = "custom";
  return size;
}

std::optional<quor::deck::DeckFields> deck_fields_of(const ImportedFields& f) {
  if (!f.footer && !f.show_slide_number && !f.show_date) return std::nullopt;
  quor::deck::DeckFields out;
  out.footer = f.footer;
  out.show_slide_number = f.show_slide_number;
  out.show_date = f.show_date;
  if (f.show_date) out.date_mode = f.date_auto ? "today" : "fixed";
  // Today's date is written in the form the slides' date fields had.
  if (f.show_date && f.date_auto && f.date_field)
    if (const auto form = date_form(*f.date_field)) out.extra["date_format"] = std::string(*form);
  out.fixed_date = f.fixed_date;
  out.skip_first_slide = f.skip_first_slide;
  // An imported slide number is the bare number, without the total.
  out.number_only = f.show_slide_number;
  return out;
}

Result<Manifest> import_into(PresentationSource& source, const ImportedDeck& deck, std::string_view title) {
  Members members(source);
  Manifest manifest;
  const std::string now = quor::rfc3339_now();
  manifest.version = std::string(quor::deck::kManifestVersion);
  manifest.title = std::string(title);
  manifest.author.name = "Unknown";
  manifest.created = now;
  manifest.modified = now;
  manifest.description = "Imported from " + std::string(title);
  manifest.aspect_ratio = "auto";
  manifest.theme = quor::slides::default_theme();
  manifest.fields = deck_fields_of(deck.fields);
  manifest.slide_size = slide_size_of(deck.slide_width, deck.slide_height);

  if (Status s = write_assets(members, deck.images, manifest.images); !s) return std::move(s).take_error();
  if (Status s = write_assets(members, deck.data, manifest.data); !s) return std::move(s).take_error();

  // The kept parts depend on nothing the slides make. Into a new deck folder they are written on a thread
  // of their own while the slides are made (under pptx/, where no slide lies), and taken into the one
  // flush; a failure there is answered after any failure of the slides, as in writing order.
  std::set<std::string_view> unkept;
  Status kept_written;
  std::optional<quor::deck::FreshFolder> kept_folder;
  bool kept_done = deck.kept.parts.empty();
  std::jthread kept_thread;
  if (!kept_done && members.fresh()) {
    kept_folder.emplace(members.fresh()->folder());
    try {
      kept_thread = std::jthread([&] { kept_written = write_kept_parts(*kept_folder, deck.kept, unkept); });
      kept_done = true;
    } catch (const std::system_error&) {
      kept_folder.reset();
    }
  }

  std::vector<std::string> documents;
  documents.reserve(deck.slides.size());
  for (const ImportedSlide& slide : deck.slides) documents.push_back(slide.html);
  const quor::actions::Resolution links =
      quor::actions::resolve_import_placeholders(documents, [] { return quor::random_name(8); });
  if (links.removed > 0) {
    std::string line(kLinksLeftOut);
    line.replace(line.find("{}"), 2, std::to_string(links.removed));
    quor::warn(line);
  }

  const std::uint64_t total = deck.slides.size();
  // Each slide's generated blocks depend on that slide alone: made on a few threads, written in order.
  quor::for_each_index(documents.size(), quor::threads_for(documents.size(), 16), [&](std::size_t i) {
    std::string html = quor::slides::apply_slide_css(documents[i], "", manifest.theme, std::string_view(), std::nullopt);
    const quor::deck::DeckFields* fields =
        manifest.fields && !deck.slides[i].hide_fields ? &*manifest.fields : nullptr;
    documents[i] = quor::slides::inject_fields(html, fields, i, total);
  });
  std::vector<std::string> stored;
  stored.reserve(deck.slides.size());
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const ImportedSlide& slide = deck.slides[i];
    SlideEntry entry;
    entry.index = i;
    entry.hide_fields = slide.hide_fields;
    if (i < links.ids.size()) entry.id = links.ids[i];
    entry.file = quor::deck::generate_slide_filename();
    entry.title = slide.title;
    entry.notes = slide.notes;
    entry.transition = slide.transition;
    entry.section = slide.section;
    entry.hidden = slide.hidden;
    if (slide.advance_after) entry.advance = quor::deck::SlideAdvance{"after", *slide.advance_after, {}};
    for (const auto& c : slide.comments) entry.comments.push_back(comment_of(c));
    if (slide.pptx_transition) entry.extra["pptxTransition"] = *slide.pptx_transition;

    if (Status s = members.write(entry.file, documents[i]); !s) return std::move(s).take_error();
    stored.push_back(std::move(documents[i]));
    manifest.slides.push_back(std::move(entry));
  }
  // Two slides that drew the same member name both hold the later one's document, as the member does.
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < manifest.slides.size(); ++i) last[manifest.slides[i].file] = i;
  for (std::size_t i = 0; i < manifest.slides.size(); ++i)
    if (const std::size_t j = last[manifest.slides[i].file]; j != i) stored[i] = stored[j];

  if (!deck.kept.parts.empty()) {
    if (!kept_done) kept_written = write_kept_parts(members, deck.kept, unkept);
    if (kept_thread.joinable()) kept_thread.join();
    if (!kept_written) return std::move(kept_written).take_error();
    if (kept_folder) members.fresh()->adopt(std::move(*kept_folder));
    if (Status s = write_kept_index(members, stored, deck.kept, unkept, manifest); !s) return std::move(s).take_error();
  }

  auto json = quor::deck::manifest_json(manifest);
  if (!json) return std::move(json).take_error();
  if (Status s = members.write("manifest.json", std::move(*json)); !s) return std::move(s).take_error();
  if (Status s = members.flush(); !s) return std::move(s).take_error();
  return manifest;
}

}  // namespace quor::pptx_import
