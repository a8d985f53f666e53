// The record writers of the command results, each key in its written place.
#include "quor/app/results.h"

#include "quor/app/answer.h"

namespace quor::app {

// Chained calls append the keys to out in call order, so moving a line changes the text that is
// written. A copy without a value still gets its key: a save with only a path gives
// {"path":"/a.pptx","copy":null}.
void OriginSave::to_json_text(std::string& out) const {
  ObjectText(out).field("path", path).field("copy", copy).close();
}

// An absent transition_source loses its key altogether, while absent notes or an absent transition
// stay as null. A transition_source that is present but holds JSON null is still written, as null.
void SlideRawInfo::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("html", html)
      .field("global_css", global_css)
      .field("title", title)
      .field("notes", notes)
      .field("transition", transition)
      .field_if_present("transition_source", transition_source)
      .field("has_facilitator", has_facilitator)
      .close();
}

// Carries no html or global_css, and adds section, which is null for a slide outside one.
void SlideInfo::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("title", title)
      .field("notes", notes)
      .field("transition", transition)
      .field_if_present("transition_source", transition_source)
      .field("has_facilitator", has_facilitator)
      .field("section", section)
      .close();
}

// Flattens info into the row instead of nesting it. The keys repeat those of SlideInfo's writer by
// hand, so a key added there appears here only if it is added here too.
void SlideListRow::to_json_text(std::string& out) const {
  ObjectText row(out);
  row.field("title", info.title)
      .field("notes", info.notes)
      .field("transition", info.transition)
      .field_if_present("transition_source", info.transition_source)
      .field("has_facilitator", info.has_facilitator)
      .field("section", info.section);
  // The flag decides, not the content: with with_html set, an empty html still gets its key. The
  // writer has a name so that this key can be added between the chain and close().
  if (with_html) row.field("html", html);
  row.close();
}

// Here hidden is a list of numbers such as [1], while the same key in NarrationInfo holds
// booleans. Entries without a value in durations and advances become null, which keeps the later
// ones at their index.
void ShowInfo::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("loop_show", loop_show)
      .field("advance", advance)
      .field("hidden", hidden)
      .field("durations", durations)
      .field("advances", advances)
      .field("default_seconds", default_seconds)
      .close();
}

// An infinite cue and a missing cue both come out as null, so a reader cannot tell them apart.
void NarrationInfo::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("file", file)
      .field("duration_seconds", duration_seconds)
      .field("autoplay", autoplay)
      .field("cues", cues)
      .field("timed", timed)
      .field("untimed", untimed)
      .field("ends", ends)
      .field("hidden", hidden)
      .close();
}

void UserTemplate::to_json_text(std::string& out) const {
  ObjectText(out).field("id", id).field("name", name).field("html", html).field("created", created).close();
}

void LibraryModelInfo::to_json_text(std::string& out) const {
  ObjectText(out).field("id", id).field("name", name).field("category", category).close();
}

void RecentEntry::to_json_text(std::string& out) const {
  ObjectText(out).field("path", path).field("title", title).field("last_opened", last_opened).close();
}

// info is written by its own writer as a nested object, so its total_slides stands apart from the
// slides count beside it.
void ImportReport::to_json_text(std::string& out) const {
  ObjectText(out).field("info", info).field("slides", slides).field("images", images).field("skipped", skipped).close();
}

void NotPlayed::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("exits", exits)
      .field("emphasis", emphasis)
      .field("paths", paths)
      .field("other", other)
      .field("restarted", restarted)
      .close();
}

// Several keys differ from their members: added is written as "new", a word C++ reserves, and the
// longer names turn to camel case. Renaming a member leaves the text alone; changing a quoted key
// does not.
void KeepReport::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("whole", whole)
      .field("spliced", spliced)
      .field("new", added)
      .field("shapes", shapes)
      .field("animationsDropped", animations_dropped)
      .field("animationsChanged", animations_changed)
      .field("animationsLost", animations_lost)
      .field("notKept", not_kept)
      .field("refused", refused)
      .close();
}

// The JsonBytes wrapper turns data into an array of byte values, so the bytes 0x50 0x4b become
// [80,75]. A bare string would be written as quoted text.
void KeptExport::to_json_text(std::string& out) const {
  ObjectText(out).field("data", JsonBytes{data}).field("report", report).close();
}

void ScreenshotSource::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("kind", kind)
      .field("id", id)
      .field("title", title)
      .field("app", app)
      .field("width", width)
      .field("height", height)
      .field("thumb", thumb)
      .close();
}

void ScreenshotSources::to_json_text(std::string& out) const {
  ObjectText(out).field("mode", mode).field("sources", sources).close();
}

// Unset choices are written as null rather than left out, except notes, a plain flag that starts
// as false.
void ConvertJobOptions::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("pages", pages)
      .field("paper", paper)
      .field("backgrounds", backgrounds)
      .field("notes", notes)
      .field("sheet", sheet)
      .close();
}

void ConvertJob::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("version", version)
      .field("input", input)
      .field("output", output)
      .field("from", from)
      .field("to", to)
      .field("overwrite", overwrite)
      .field("hidden_window", hidden_window)
      .field("options", options)
      .close();
}

// Empty texts stay "" here and do not become null, so each key is present even when little is
// filled in.
void About::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("app", app)
      .field("version", version)
      .field("suiteVersion", suite_version)
      .field("release", release)
      .field("build", build)
      .field("commit", commit)
      .field("commitDate", commit_date)
      .field("modified", modified)
      .field("gitState", git_state)
      .field("built", built)
      .field("target", target)
      .field("profile", profile)
      .field("shellVersion", shell_version)
      .close();
}

void SignInCallback::to_json_text(std::string& out) const {
  ObjectText(out).field("code", code).field("state", state).field("error", error).close();
}

void AccountReply::to_json_text(std::string& out) const {
  ObjectText(out).field("status", status).field("body", body).close();
}

// icons comes out sorted by key, whatever the order of insertion: close stands before minimize.
void CaptionAppearance::to_json_text(std::string& out) const {
  ObjectText(out)
      .field("platform", platform)
      .field("style", style)
      .field("layout", layout)
      .field("icons", icons)
      .field("cornerRadius", corner_radius)
      .close();
}

}  // namespace quor::app
