// The narration track: the track record and the cues in the manifest, recordings stored as deck members,
// the track's bytes for the page, per-slide lengths for the PowerPoint export, and the track written out
// through the export save dialog.
#include <algorithm>
#include <cmath>

#include "quor/base/random.h"
#include "quor/base/white_space.h"
#include "quor/slides/show_ops.h"

namespace quor::slides {

using quor::deck::Manifest;
using quor::deck::SlideEntry;

namespace {

// The formats the page's audio element plays and its recorder makes.
constexpr std::string_view kRecordingFormats[] = {"mp3", "m4a", "aac", "ogg", "wav", "opus", "webm"};
constexpr std::uint64_t kBytesPerMb = 1'048'576;
// A longer part after the last dot is no extension ("audio/take.final-version").
constexpr std::size_t kMaxExportExtension = 5;
// The largest value a std::uint32_t holds. Lengths are clamped to it before the cast, because
// converting a double outside the target's range to an integer is undefined behavior.
constexpr double kMaxLengthMs = 4'294'967'295.0;

// NaN and both infinities fail here. Negative zero passes, since -0.0 >= 0 is true, so the setters
// add 0.0 before storing a position.
bool is_position(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

// The indexes of the shown slides without a cue: one computation for get_narration and the lengths, so
// that the two never disagree about whether the deck is timed.
struct NarrationState {
  // Positions in Manifest::slides, counted from 0 and in ascending order. Hidden slides are
  // counted but not listed, so an entry can be passed to set_slide_cue as it is.
  std::vector<std::uint64_t> untimed;
  bool timed = false;
};

// With slides 0 and 2 cued and slide 1 hidden without a cue, untimed is empty and the deck is
// timed once it has a track. If slide 2 loses its cue, untimed becomes {2} and timed turns false.
NarrationState narration_state(const Manifest& m) {
  NarrationState s;
  bool any_shown = false;
  for (std::size_t i = 0; i < m.slides.size(); ++i) {
    const SlideEntry& slide = m.slides[i];
    if (slide.hidden) continue;
    any_shown = true;
    if (!slide.cue_seconds) s.untimed.push_back(i);
  }
  // A deck with no slides, or with all of them hidden, also has an empty untimed list; any_shown
  // keeps it from counting as timed.
  s.timed = m.narration.has_value() && s.untimed.empty() && any_shown;
  return s;
}

// The open deck with the narration commands' own message when there is none.
Result<std::pair<quor::deck::PresentationSource*, Manifest*>> open_deck(quor::app::AppState& s) {
  if (!s.manifest || !s.source) return err(kNoDeckOpen);
  // Both pointers lead into the AppState, so they may be used only while the caller still holds
  // its guard.
  return std::pair{&*s.source, &*s.manifest};
}

// Locks the state, checks the deck, lets `edit` change a copy of the manifest and installs it whole.
template <class Edit>
Status change_narration(SharedState& state, Edit edit) {
  // The guard lives until the function returns, which keeps the pointers from open_deck usable
  // through the commit.
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = open_deck(**guard);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  DeckChange change(*source, *manifest);
  // An error from `edit` leaves before the commit, so a refused change never reaches the open
  // manifest, even when `edit` had already altered the copy.
  if (Status s = edit(change); !s) return s;
  return change.commit(*manifest);
}

std::string no_slide(std::uint64_t index) { return "No slide at " + std::to_string(index); }

// Only A to Z change; other bytes, UTF-8 sequences included, pass through, and the locale plays no
// part.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Result<quor::app::NarrationInfo> get_narration(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = open_deck(**guard);
  if (!deck) return std::move(deck).take_error();
  const Manifest& m = *deck->second;
  quor::app::NarrationInfo info;
  if (m.narration) {
    info.file = m.narration->file;
    info.duration_seconds = m.narration->duration_seconds;
    info.autoplay = m.narration->autoplay;
  }
  // The three lists run parallel to the slides, hidden ones included, so the same index describes
  // one slide in each of them.
  for (const SlideEntry& slide : m.slides) {
    info.cues.push_back(slide.cue_seconds);
    info.ends.push_back(slide.cue_end_seconds);
    info.hidden.push_back(slide.hidden);
  }
  NarrationState s = narration_state(m);
  info.timed = s.timed;
  info.untimed = std::move(s.untimed);
  return info;
}

// The file must already be listed in the manifest's audio, compared byte for byte, so a new
// recording goes through save_recording first. Cues are left alone when the track changes.
Status set_narration(SharedState& state, const std::string& file, std::optional<double> duration_seconds) {
  return change_narration(state, [&](DeckChange& change) -> Status {
    Manifest& m = change.manifest();
    if (std::find(m.audio.begin(), m.audio.end(), file) == m.audio.end()) return err(file + " is not in this deck");
    // Starting from the present track carries its autoplay setting over to the new file. The
    // duration is not carried over: an absent one clears what was stored.
    quor::deck::Narration track = m.narration.value_or(quor::deck::Narration{});
    track.file = file;
    track.duration_seconds = duration_seconds;
    m.narration = std::move(track);
    return {};
  });
}

// Cues and ends are cleared even when there is no track. With a track, its name also leaves the
// audio list, so set_narration refuses that name afterwards.
Status clear_narration(SharedState& state) {
  return change_narration(state, [](DeckChange& change) -> Status {
    Manifest& m = change.manifest();
    if (m.narration) {
      const std::string file = m.narration->file;
      change.remove(file, "could not delete the narration track");
      std::erase(m.audio, file);
    }
    for (SlideEntry& slide : m.slides) {
      slide.cue_seconds.reset();
      slide.cue_end_seconds.reset();
    }
    m.narration.reset();
    return {};
  });
}

Status set_narration_autoplay(SharedState& state, bool autoplay) {
  return change_narration(state, [&](DeckChange& change) -> Status {
    Manifest& m = change.manifest();
    if (!m.narration) return err(kNoTrack);
    m.narration->autoplay = autoplay;
    return {};
  });
}

// No value clears the cue. The slide's stored end is not touched, even if the new cue lies past
// it; narration_slide_lengths ignores an end that is not after its cue.
Status set_slide_cue(SharedState& state, std::uint64_t index, std::optional<double> seconds) {
  return change_narration(state, [&](DeckChange& change) -> Status {
    if (seconds && !is_position(*seconds)) return err("A cue is a position in the track, in seconds");
    Manifest& m = change.manifest();
    if (index >= m.slides.size()) return err(no_slide(index));
    // Adding 0 turns -0 into 0, which is what the manifest should say.
    m.slides[index].cue_seconds = seconds ? std::optional<double>(*seconds + 0.0) : std::nullopt;
    return {};
  });
}

Status set_slide_cue_end(SharedState& state, std::uint64_t index, std::optional<double> seconds) {
  return change_narration(state, [&](DeckChange& change) -> Status {
    Manifest& m = change.manifest();
    if (index >= m.slides.size()) return err(no_slide(index));
    SlideEntry& slide = m.slides[index];
    if (seconds) {
      if (!is_position(*seconds)) return err("An end is a position in the track, in seconds");
      if (!slide.cue_seconds) return err("Give the slide a cue before saying where it ends");
      // Strictly later: with a cue at 12.5, an end at 12.5 is refused and one at 12.6 is accepted.
      if (!(*seconds > *slide.cue_seconds)) return err("A section has to end after it starts");
      slide.cue_end_seconds = *seconds + 0.0;
    } else {
      slide.cue_end_seconds.reset();
    }
    return {};
  });
}

Result<quor::deck::Bytes> read_narration_bytes(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = open_deck(**guard);
  if (!deck) return std::move(deck).take_error();
  const Manifest& m = *deck->second;
  if (!m.narration) return err(kNoTrack);
  return quor::deck::read_file(*deck->first, m.narration->file);
}

// No open deck or an untimed one gives an empty list, not an error. Otherwise there is one entry
// for each slide, hidden ones included, and an entry without a value means no length could be
// worked out.
Result<std::vector<std::optional<std::uint32_t>>> narration_slide_lengths(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  std::vector<std::optional<std::uint32_t>> lengths;
  const quor::app::AppState& s = **guard;
  if (!s.manifest || !s.source) return lengths;
  const Manifest& m = *s.manifest;
  if (!narration_state(m).timed) return lengths;
  for (const SlideEntry& slide : m.slides) {
    // Only hidden slides can get here, because a timed deck has a cue on every shown one. The
    // empty entry keeps later indexes in step with the slides.
    if (!slide.cue_seconds) {
      lengths.emplace_back();
      continue;
    }
    const double cue = *slide.cue_seconds;
    // The next cue in time, over every slide: hidden ones still mark where a section ends.
    std::optional<double> boundary;
    // Cues need not follow slide order. Slides sharing a cue skip each other, as only a strictly
    // later one counts, and so get the same boundary. Cues 0, 10 and 25 in a 40 second track give
    // 10000, 15000 and 15000 ms.
    for (const SlideEntry& other : m.slides)
      if (other.cue_seconds && *other.cue_seconds > cue && (!boundary || *other.cue_seconds < *boundary))
        boundary = other.cue_seconds;
    if (!boundary) boundary = m.narration->duration_seconds;
    std::optional<double> stop = boundary;
    // An explicit end can shorten a section but not carry it past the boundary: for a cue at 10
    // and a boundary at 25, an end at 18 gives 8000 ms and an end at 30 still gives 15000.
    if (slide.cue_end_seconds && std::isfinite(*slide.cue_end_seconds) && *slide.cue_end_seconds > cue)
      stop = boundary ? std::min(*slide.cue_end_seconds, *boundary) : *slide.cue_end_seconds;
    // Reached by a last cue with no known duration, or by one at or past the end of the track.
    // Written as a negation so that a NaN stop also lands here.
    if (!stop || !(*stop > cue)) {
      lengths.emplace_back();
      continue;
    }
    const double ms = std::clamp(std::round((*stop - cue) * 1000.0), 0.0, kMaxLengthMs);
    lengths.emplace_back(static_cast<std::uint32_t>(ms));
  }
  return lengths;
}

// Checks that need no deck run before the lock is taken. The recording joins the audio list but
// does not become the track; the returned name has to be given to set_narration for that.
Result<std::string> save_recording(SharedState& state, quor::deck::Bytes bytes, std::string_view ext) {
  std::string_view trimmed = quor::trim_white(ext);
  while (trimmed.starts_with('.')) trimmed.remove_prefix(1);
  // Leading dots and ASCII case do not matter: ".MP3" and "mp3" both end up as "mp3", which also
  // becomes the extension of the stored name.
  const std::string format = lower_ascii(trimmed);
  if (std::find(std::begin(kRecordingFormats), std::end(kRecordingFormats), format) == std::end(kRecordingFormats))
    return err(format + " is not an audio format this can play");
  if (bytes.size() > kMaxRecordingBytes)
    return err("That recording is " + std::to_string(bytes.size() / kBytesPerMb) + " MB, over the " +
               std::to_string(kMaxRecordingBytes / kBytesPerMb) + " MB ceiling");
  if (bytes.empty()) return err("The recording is empty");

  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = open_deck(**guard);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  // A fresh name each time: a re-recording never reuses a name a playing element may still hold open.
  const std::string name = "audio/narration-" + quor::random_name(8) + "." + format;
  if (Status s = quor::deck::validate_filename(name); !s) return std::move(s).take_error();
  DeckChange change(*source, *manifest);
  change.write(name, std::move(bytes));
  std::vector<std::string>& audio = change.manifest().audio;
  if (std::find(audio.begin(), audio.end(), name) == audio.end()) audio.push_back(name);
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return name;
}

// The title "Q3/Plan" with the member "audio/take.webm" gives "Q3-Plan.webm". A member with no
// usable extension falls back to "mp3", and a blank title to "narration".
std::string narration_export_name(std::string_view title, std::string_view member) {
  std::string ext = "mp3";
  if (const std::size_t dot = member.rfind('.'); dot != std::string_view::npos) {
    const std::string_view after = member.substr(dot + 1);
    if (!after.empty() && after.size() <= kMaxExportExtension && after.find('/') == std::string_view::npos)
      ext = after;
  }
  std::string name(quor::trim_white(title));
  if (name.empty()) name = "narration";
  // A "/" would name a folder in the dialog, and a control character no file anyone can type.
  for (char& c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) c = '-';
  }
  return name + "." + ext;
}

Result<ExportFile> narration_export(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  quor::app::AppState& s = **guard;
  if (!s.source) return err(kNoDeckOpen);
  if (s.manifest && !s.manifest->narration) return err(kNoTrack);
  if (!s.manifest) return err(kNoDeckOpen);
  const quor::deck::Narration& track = *s.manifest->narration;
  ExportFile file;
  file.default_name = narration_export_name(s.manifest->title, track.file);
  // The name ends in a dot and an extension that itself has no dot, so the last dot is the right
  // one even for a title such as "v1.2".
  const std::string ext = file.default_name.substr(file.default_name.rfind('.') + 1);
  file.filters = {{"Audio", {ext}}};
  auto bytes = quor::deck::read_file(*s.source, track.file);
  if (!bytes) return std::move(bytes).take_error();
  file.bytes = std::move(*bytes);
  return file;
}

}  // namespace quor::slides
