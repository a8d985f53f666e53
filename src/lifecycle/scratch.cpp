// New decks in the temporary folder, and their removal.
#include "quor/lifecycle/scratch.h"

#include <sys/stat.h>

#include "quor/base/os_error.h"
#include "quor/base/time.h"
#include "quor/base/warn.h"
#include "quor/deck/archive.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/lifecycle/folders.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"
#include "text.h"

namespace quor::lifecycle {

namespace {

// Builds a one-slide starter deck in a private temporary folder, makes it the open deck, and later
// deletes such folders. Creation works on local values first: folder, slide file, manifest file.
// It takes the state lock only to swap the finished deck in, so a failure on disk leaves the open
// deck as it was. The scratch flag set in that swap is what allows cleanup to delete the source
// folder. Cleanup also deletes the folder recorded in replaced_scratch, if there is one.
constexpr std::string_view kTemplateHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"UTF-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
    "<title>Slide - Title</title>\n"
    "<style>\n"
    "  *, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }\n"
    "  html, body { width: 100%; height: 100%; overflow: hidden; background: var(--qv-background); }\n"
    "  .slide {\n"
    "    width: 100vw; height: 100vh;\n"
    "    overflow: hidden; font-family: 'Segoe UI', system-ui, sans-serif;\n"
    "    color: var(--qv-foreground); display: flex; flex-direction: column;\n"
    "    align-items: center; justify-content: center; text-align: center;\n"
    "  }\n"
    "  h1 { font-size: 5vmin; font-weight: 700; }\n"
    "  p.subtitle { font-size: 2.4vmin; color: var(--qv-muted); margin-top: 2vmin; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<div class=\"slide\">\n"
    "  <h1>";
constexpr std::string_view kTemplateTail =
    "</h1>\n"
    "</div>\n"
    "</body>\n"
    "</html>";

constexpr std::string_view kDefaultHeading = "New Presentation";

quor::deck::Manifest new_manifest(const std::string& slide_file) {
  quor::deck::Manifest m;
  m.version = std::string(quor::deck::kManifestVersion);
  m.title = "Untitled Presentation";
  m.author.name = "Unknown";
  // One clock reading fills both stamps, so a new deck starts with created equal to modified.
  const std::string now = quor::rfc3339_now();
  m.created = now;
  m.modified = now;
  m.aspect_ratio = "auto";
  quor::deck::SlideEntry first;
  first.index = 0;
  first.file = slide_file;
  first.title = "Title";
  first.transition = "fade";
  m.slides.push_back(std::move(first));
  m.theme = quor::slides::default_theme();
  return m;
}

}  // namespace

std::string title_slide_template(std::string_view heading) {
  std::string html(kTemplateHead);
  // The heading goes between the h1 tags as markup, so it is escaped here; callers pass plain
  // text, or entities would be escaped twice.
  html += quor::slides::escape_html(heading);
  html += kTemplateTail;
  return html;
}

Result<quor::deck::PresentationInfo> create_scratch_presentation(SharedState& state,
                                                                 const std::optional<std::string>& title) {
  // Made fresh and private: a folder someone else prepared under a guessed name is never written into.
  auto folder = make_private_dir(temp_root(), kScratchPrefix);
  if (!folder) return err("Failed to create scratch folder: " + folder.error());
  if (::mkdir((*folder / "images").c_str(), 0777) != 0)
    return err("Failed to create images dir: " + last_os_error());

  // The one generated name goes both into the manifest entry and to write_file below, which keeps
  // the entry and the file in step.
  const std::string slide_file = quor::deck::generate_slide_filename();
  quor::deck::Manifest manifest = new_manifest(slide_file);

  // The title only sets the slide's heading; the manifest keeps "Untitled Presentation". No title
  // and a title of white space both end as kDefaultHeading.
  std::string_view heading = title ? detail::trim_white(*title) : std::string_view();
  if (heading.empty()) heading = kDefaultHeading;
  const std::string html = quor::slides::apply_slide_css(title_slide_template(heading), "", manifest.theme,
                                                         std::nullopt, std::nullopt);

  quor::deck::PresentationSource source = quor::deck::FolderSource{*folder};
  if (auto s = quor::deck::write_file(source, slide_file, html); !s) return std::move(s).take_error();
  if (auto s = quor::deck::save_manifest_to_source(source, manifest); !s) return std::move(s).take_error();
  // Taken before the manifest is moved into the state, after which the local one no longer holds
  // the deck.
  quor::deck::PresentationInfo info = quor::deck::presentation_info(manifest);

  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  quor::app::AppState& s = **guard;
  s.source = std::move(source);
  s.manifest = std::move(manifest);
  s.scratch = true;
  s.origin.reset();
  return info;
}

// Fails only when the lock cannot be had. A folder that cannot be removed gives a warning, and the
// flags are cleared anyway, so a second call does not try it again.
Status cleanup_scratch(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  quor::app::AppState& s = **guard;
  if (s.scratch) {
    // Null both with no source and with an archive source; then nothing is deleted and only the
    // flag is cleared.
    if (const auto* f = s.source ? std::get_if<quor::deck::FolderSource>(&*s.source) : nullptr) {
      if (auto removed = remove_tree(f->path); !removed)
        quor::warn("failed to remove scratch folder " + f->path.string() + ": " + removed.error());
    }
    s.scratch = false;
  }
  if (s.replaced_scratch) {
    if (auto removed = remove_tree(*s.replaced_scratch); !removed)
      quor::warn("failed to remove scratch folder " + s.replaced_scratch->string() + ": " + removed.error());
    s.replaced_scratch.reset();
  }
  s.origin.reset();
  return {};
}

}  // namespace quor::lifecycle
