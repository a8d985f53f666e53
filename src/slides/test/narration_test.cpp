// The narration track through the dispatcher: the record and the cues, recordings, the per-slide lengths
// of a timed deck, the export's suggested name and write, and what a failed write leaves.
#include <cmath>

#include "quor/slides/show_ops.h"
#include "support.h"

namespace quor::slides {
namespace {

using namespace testing;

// Starts with a comma because it is spliced in after the manifest's other keys. The gain key is
// there as one the program does not know, for the test that unknown keys survive.
constexpr const char* kTrack = R"(,"audio":["audio/t.wav"],"narration":{"file":"audio/t.wav","duration_seconds":30,"autoplay":true,"gain":2})";

// Keeps three places in step: the audio listing, the narration record and the member itself. A
// test that replaces manifest_extra still has the member.
DeckSpec with_track(int slides = 3) {
  DeckSpec spec;
  spec.slides = slides;
  spec.manifest_extra = kTrack;
  spec.members["audio/t.wav"] = "RIFF-track";
  return spec;
}

// The seconds are passed as text so that a case can send null, -0 or 10.25 exactly as written.
std::string cue_args(int index, const std::string& seconds) {
  return R"({"index":)" + std::to_string(index) + R"(,"seconds":)" + seconds + "}";
}

// Collects the names instead of stopping at the first, so one failure lists every command without
// a handler.
TEST(Narration, EveryShowRowIsWired) {
  Harness h;
  std::vector<std::string> missing;
  for (const auto& row : quor::app::command_table())
    if (row.subsystem == 4 && !h.dispatcher.is_wired(row.name)) missing.emplace_back(row.name);
  EXPECT_EQ(missing, std::vector<std::string>());
}

TEST(Narration, WithNoDeckOpen) {
  Harness h;
  const std::vector<std::pair<std::string, std::string>> calls{
      {"get_narration", "{}"},
      {"set_narration", R"({"file":"a.wav","durationSeconds":null})"},
      {"clear_narration", "{}"},
      {"set_narration_autoplay", R"({"autoplay":true})"},
      {"set_slide_cue", cue_args(0, "1")},
      {"set_slide_cue_end", cue_args(0, "1")},
      {"read_narration_bytes", "{}"},
      {"save_recording", R"({"bytes":[1],"ext":"wav"})"},
      {"export_narration", "{}"},
  };
  for (const auto& [cmd, args] : calls) EXPECT_EQ(h.text(cmd, args), "error: No presentation is open") << cmd;
  // The one call here that does not refuse: without a deck it answers with an empty list, the same
  // answer as for a deck that is not fully timed.
  EXPECT_EQ(h.text("narration_slide_lengths"), "[]");
}

TEST(Narration, InfoOfADeckWithATrack) {
  TempDir d;
  DeckSpec spec = with_track(4);
  // Covers four kinds of slide: cue with end, hidden without a cue, shown without a cue, and cue
  // alone. Only the third should keep the deck from being timed.
  spec.entry_extra = [](int i) {
    switch (i) {
      case 0: return std::string(R"(,"cue_seconds":0,"cue_end_seconds":4)");
      case 1: return std::string(R"(,"hidden":true)");
      case 3: return std::string(R"(,"cue_seconds":12.5)");
      default: return std::string();
    }
  };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  // The hidden slide without a cue is not untimed; slide 2 is.
  EXPECT_EQ(h.text("get_narration"),
            R"({"file":"audio/t.wav","duration_seconds":30.0,"autoplay":true,"cues":[0.0,null,null,12.5],"timed":false,)"
            R"("untimed":[2],"ends":[4.0,null,null,null],"hidden":[false,true,false,false]})");
  // Slide 2 was the only untimed one, so giving it a cue turns timed to true while hidden slide 1
  // still has none.
  ASSERT_EQ(h.text("set_slide_cue", cue_args(2, "5")), "null");
  EXPECT_NE(h.text("get_narration").find(R"("timed":true,"untimed":[])"), std::string::npos);
  // The bytes come back as a JSON list of numbers, here the characters of "RIFF-track".
  EXPECT_EQ(h.text("read_narration_bytes"), "[82,73,70,70,45,116,114,97,99,107]");
}

TEST(Narration, CueAndEndRefusals) {
  TempDir d;
  DeckSpec spec = with_track();
  // Only slide 1 starts with a cue, at 10, so the same end command can be tried with and without
  // one.
  spec.entry_extra = [](int i) { return i == 1 ? std::string(R"(,"cue_seconds":10)") : std::string(); };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  struct Case {
    const char* cmd;
    int index;
    const char* seconds;
    const char* answer;
  };
  // The cases run in order on one deck, and the accepted ones are checked in the manifest further
  // down. For an end the index is looked at first, so slide 9 with -1 answers "No slide". An end
  // equal to the cue is refused: with the cue at 10, 10 fails and 10.25 passes.
  const Case cases[] = {
      {"set_slide_cue", 0, "-0", "null"},
      {"set_slide_cue", 0, "-0.5", "error: A cue is a position in the track, in seconds"},
      // The value is refused before the index is looked at.
      {"set_slide_cue", 9, "-1", "error: A cue is a position in the track, in seconds"},
      {"set_slide_cue", 9, "1", "error: No slide at 9"},
      {"set_slide_cue_end", 9, "-1", "error: No slide at 9"},
      {"set_slide_cue_end", 1, "-2", "error: An end is a position in the track, in seconds"},
      {"set_slide_cue_end", 2, "20", "error: Give the slide a cue before saying where it ends"},
      {"set_slide_cue_end", 1, "10", "error: A section has to end after it starts"},
      {"set_slide_cue_end", 1, "9", "error: A section has to end after it starts"},
      {"set_slide_cue_end", 1, "10.25", "null"},
      // Clearing an end needs no cue.
      {"set_slide_cue_end", 2, "null", "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(h.text(c.cmd, cue_args(c.index, c.seconds)), c.answer) << c.cmd << " " << c.index << " " << c.seconds;
  // Not-a-number and infinities cannot come through JSON, but are refused all the same.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(set_slide_cue(h.state(), 0, bad).error(), "A cue is a position in the track, in seconds") << bad;
    // Slide 1 has a cue, so the refusal is about the value itself. Positive infinity is greater
    // than 10 and would pass a check that only asks for an end after the cue.
    EXPECT_EQ(set_slide_cue_end(h.state(), 1, bad).error(), "An end is a position in the track, in seconds") << bad;
  }
  const auto m = stored_manifest(deck);
  ASSERT_TRUE(m.slides[0].cue_seconds);
  // Needs signbit because -0.0 and 0.0 compare equal.
  EXPECT_FALSE(std::signbit(*m.slides[0].cue_seconds)) << "-0 is stored as 0";
  // The value of the one accepted end, so the refused calls after it left no trace.
  EXPECT_EQ(m.slides[1].cue_end_seconds, 10.25);
  // Clearing a cue leaves its end.
  ASSERT_EQ(h.text("set_slide_cue", cue_args(1, "null")), "null");
  EXPECT_FALSE(stored_manifest(deck).slides[1].cue_seconds);
  EXPECT_EQ(stored_manifest(deck).slides[1].cue_end_seconds, 10.25);
}

TEST(Narration, TrackRecord) {
  TempDir d;
  DeckSpec spec = with_track();
  // Present in the folder but absent from the audio list, to show that the list decides and not
  // the file.
  spec.members["audio/unlisted.wav"] = "RIFF";
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  // A member of that name exists, but the deck does not list it as audio.
  EXPECT_EQ(h.text("set_narration", R"({"file":"audio/unlisted.wav","durationSeconds":3})"),
            "error: audio/unlisted.wav is not in this deck");
  // The name has to match the listing character for character; a leading "./" is not stripped as
  // it is for pictures.
  EXPECT_EQ(h.text("set_narration", R"({"file":"./audio/t.wav","durationSeconds":3})"),
            "error: ./audio/t.wav is not in this deck");
  // Autoplay and the keys this version does not know carry over; the length is stored as sent.
  ASSERT_EQ(h.text("set_narration", R"({"file":"audio/t.wav","durationSeconds":null})"), "null");
  // Read back from the deck on disk, so this checks what was saved and not only the state in
  // memory.
  const auto m = stored_manifest(deck);
  ASSERT_TRUE(m.narration);
  // The null replaced the stored 30 instead of leaving it in place.
  EXPECT_FALSE(m.narration->duration_seconds);
  EXPECT_TRUE(m.narration->autoplay);
  EXPECT_EQ(m.narration->extra.count("gain"), 1u);
  ASSERT_EQ(h.text("set_narration_autoplay", R"({"autoplay":false})"), "null");
  EXPECT_FALSE(stored_manifest(deck).narration->autoplay);
}

// The deck has cues and ends but no narration record. Commands that need the track refuse, while
// clearing succeeds and still has work to do.
TEST(Narration, ClearWithoutATrackStillClearsEveryCue) {
  TempDir d;
  DeckSpec spec;
  // Slide i gets a cue at i and an end at 9, so every slide has both values to lose.
  spec.entry_extra = [](int i) { return R"(,"cue_seconds":)" + std::to_string(i) + R"(,"cue_end_seconds":9)"; };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  EXPECT_EQ(h.text("set_narration_autoplay", R"({"autoplay":true})"), "error: This deck has no narration track");
  EXPECT_EQ(h.text("read_narration_bytes"), "error: This deck has no narration track");
  EXPECT_EQ(h.text("export_narration"), "error: This deck has no narration track");
  ASSERT_EQ(h.text("clear_narration"), "null");
  for (const auto& slide : stored_manifest(deck).slides) {
    EXPECT_FALSE(slide.cue_seconds);
    EXPECT_FALSE(slide.cue_end_seconds);
  }
}

TEST(Narration, ClearRemovesTheTrackMemberAndItsListing) {
  // A folder deck and an archive deck store their members differently, so the removal is checked
  // on both.
  for (bool archive : {false, true}) {
    TempDir d;
    DeckSpec spec = with_track();
    // Replaces the keys from with_track. The second audio entry is there to show that only the
    // track's own file and listing go.
    spec.manifest_extra = R"(,"audio":["audio/t.wav","audio/other.mp3"],"narration":{"file":"audio/t.wav"})";
    spec.members["audio/other.mp3"] = "ID3";
    spec.entry_extra = [](int) { return std::string(R"(,"cue_seconds":1)"); };
    const fs::path deck = archive ? make_archive_deck(d.path / "deck.qvnx", spec) : make_folder_deck(d.path / "deck", spec);
    Harness h;
    h.open(deck);
    ASSERT_EQ(h.text("clear_narration"), "null");
    const auto m = stored_manifest(deck);
    EXPECT_FALSE(m.narration);
    EXPECT_EQ(m.audio, std::vector<std::string>{"audio/other.mp3"});
    // stored_member answers "(missing)" for a member that is not there, which keeps it apart from
    // an empty one.
    EXPECT_EQ(stored_member(deck, "audio/t.wav"), "(missing)") << archive;
    EXPECT_EQ(stored_member(deck, "audio/other.mp3"), "ID3");
  }
}

TEST(Narration, SaveRecording) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  // The answer is JSON text, so it is parsed to get the bare name. The extension " .WEBM" is
  // trimmed, loses its dot and is lowercased before it is checked and used.
  const std::string name = quor::json::parse(h.text("save_recording", R"({"bytes":[1,2,3],"ext":" .WEBM"})"))->get<std::string>();
  // The middle part differs from one recording to the next, so only its length of eight characters
  // is fixed.
  ASSERT_EQ(name.size(), std::string("audio/narration-12345678.webm").size()) << name;
  EXPECT_TRUE(name.starts_with("audio/narration-") && name.ends_with(".webm")) << name;
  EXPECT_EQ(stored_member(deck, name), "\x01\x02\x03");
  EXPECT_EQ(stored_manifest(deck).audio, std::vector<std::string>{name});
  // Each recording gets a name of its own.
  EXPECT_NE(h.text("save_recording", R"({"bytes":[1],"ext":"webm"})"), js(name));

  // The messages show the extension after clean-up: "..Wav.x" loses its leading dots and capitals
  // but keeps the inner dot, and an empty one leaves two spaces in a row. The last case has a
  // valid extension, so its refusal is about the empty bytes.
  const std::vector<std::pair<std::string, std::string>> refusals{
      {R"({"bytes":[1],"ext":"flac"})", "error: flac is not an audio format this can play"},
      {R"({"bytes":[1],"ext":"..Wav.x"})", "error: wav.x is not an audio format this can play"},
      {R"({"bytes":[1],"ext":""})", "error:  is not an audio format this can play"},
      {R"({"bytes":[],"ext":"ogg"})", "error: The recording is empty"},
  };
  for (const auto& [args, answer] : refusals) EXPECT_EQ(h.text("save_recording", args), answer) << args;
}

TEST(Narration, RecordingCeiling) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  // Called directly rather than through the dispatcher, which would need a JSON list of more than
  // a hundred million numbers.
  quor::deck::Bytes bytes(kMaxRecordingBytes + 1, 'x');
  // Passed without a move so that the same buffer can be shortened and used again below.
  auto over = save_recording(h.state(), bytes, "wav");
  ASSERT_FALSE(over);
  // Both figures read 128 because a single byte over disappears in whole megabytes.
  EXPECT_EQ(over.error(), "That recording is 128 MB, over the 128 MB ceiling");
  // Now exactly at the ceiling, which has to be accepted: the limit is inclusive.
  bytes.pop_back();
  auto at = save_recording(h.state(), std::move(bytes), "wav");
  ASSERT_TRUE(at) << at.error();
  // In a folder deck the member is a plain file, so its size on disk can be compared directly.
  EXPECT_EQ(fs::file_size(deck / *at), kMaxRecordingBytes);
}

TEST(Narration, SlideLengths) {
  struct Case {
    const char* name;
    std::string entries;  // per slide: cue, end and hidden as manifest keys, "|"-separated
    std::string narration;
    std::string lengths;
  };
  // Lengths are in milliseconds, from a slide's cue to the next greater cue, or to the track's end
  // for the last. With cues 0, 10, 10 and a track of 30 that gives 10000 and twice 20000. Results
  // are rounded: an end at 4.0004 gives 4000, and 9.9996 less 8 gives 2000. One shown slide
  // without a cue empties the whole list, while a hidden one only gets null.
  const Case cases[] = {
      {"equal cues each run to the next greater one", R"(,"cue_seconds":0|,"cue_seconds":10|,"cue_seconds":10)",
       R"({"file":"audio/t.wav","duration_seconds":30})", "[10000,20000,20000]"},
      {"the last cue without a length", R"(,"cue_seconds":0|,"cue_seconds":10)", R"({"file":"audio/t.wav"})",
       "[10000,null]"},
      {"an end stops the section early; a later end does not stretch it",
       R"(,"cue_seconds":0,"cue_end_seconds":4.0004|,"cue_seconds":10,"cue_end_seconds":99)",
       R"({"file":"audio/t.wav","duration_seconds":20})", "[4000,10000]"},
      {"a hidden slide keeps its cue as a boundary",
       R"(,"cue_seconds":0|,"cue_seconds":5,"hidden":true|,"cue_seconds":8)",
       R"({"file":"audio/t.wav","duration_seconds":9.9996})", "[5000,3000,2000]"},
      {"a hidden slide without a cue", R"(,"cue_seconds":0|,"hidden":true)", R"({"file":"audio/t.wav","duration_seconds":2})",
       "[2000,null]"},
      {"every slide hidden", R"(,"cue_seconds":0,"hidden":true|,"hidden":true)",
       R"({"file":"audio/t.wav","duration_seconds":2})", "[]"},
      {"a shown slide without a cue", R"(,"cue_seconds":0|)", R"({"file":"audio/t.wav","duration_seconds":2})", "[]"},
      {"no track", R"(,"cue_seconds":0|,"cue_seconds":1)", "", "[]"},
      {"no slides", "", R"({"file":"audio/t.wav","duration_seconds":2})", "[]"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    // An empty text means no slides. Without this check the added "|" would turn it into one slide
    // with no keys.
    if (!c.entries.empty()) {
      std::string rest = c.entries + "|";
      // The added "|" closes the last piece, so every piece ends at a separator. A text that
      // already ends in "|" gives one more, empty entry: a slide with neither cue nor hidden flag.
      for (std::size_t at; (at = rest.find('|')) != std::string::npos; rest = rest.substr(at + 1))
        entries.push_back(rest.substr(0, at));
    }
    TempDir d;
    DeckSpec spec;
    spec.slides = static_cast<int>(entries.size());
    spec.entry_extra = [&](int i) { return entries[i]; };
    // The audio file stays listed even when there is no narration, so "no track" means a missing
    // record and not a missing listing.
    spec.manifest_extra = R"(,"audio":["audio/t.wav"])" + (c.narration.empty() ? "" : R"(,"narration":)" + c.narration);
    const fs::path deck = make_folder_deck(d.path / "deck", spec);
    Harness h;
    h.open(deck);
    EXPECT_EQ(h.text("narration_slide_lengths"), c.lengths) << c.name;
  }
}

TEST(Narration, AFailedWriteLeavesTheOpenDeckAsItWas) {
  TempDir d;
  DeckSpec spec = with_track();
  // Slide 0 needs a cue, or setting its end would be refused before any write was tried.
  spec.entry_extra = [](int i) { return i == 0 ? std::string(R"(,"cue_seconds":0)") : std::string(); };
  // An archive deck, because the failure is injected into the rewrite of the archive file.
  const fs::path deck = make_archive_deck(d.path / "deck.qvnx", spec);
  Harness h;
  h.open(deck);
  const std::string on_disk = slurp(deck);
  // A copy of the manifest as opened, to compare with after every call.
  const quor::deck::Manifest in_memory = h.manifest();
  RewriteCounter rewrites;
  // Every rewrite from here on fails as if the disk were full.
  rewrites.fail = true;
  // Each call is valid by itself, so the only error it can give is the one from the write.
  const std::vector<std::pair<std::string, std::string>> calls{
      {"set_narration", R"({"file":"audio/t.wav","durationSeconds":12})"},
      {"clear_narration", "{}"},
      {"set_narration_autoplay", R"({"autoplay":false})"},
      {"set_slide_cue", cue_args(1, "3")},
      {"set_slide_cue_end", cue_args(0, "3")},
      {"save_recording", R"({"bytes":[1],"ext":"wav"})"},
  };
  for (const auto& [cmd, args] : calls) {
    EXPECT_EQ(h.text(cmd, args), "error: Failed to write archive: No space left on device (os error 28)") << cmd;
    // Checked inside the loop, so a change that stays in memory is reported with the command that
    // made it and cannot spoil the next case unseen.
    EXPECT_EQ(h.manifest(), in_memory) << cmd;
  }
  EXPECT_EQ(slurp(deck), on_disk);
  {
    // The guard is held while the member list is read, and the block releases it straight after.
    auto g = h.state().lock_even_if_poisoned();
    const auto& files = std::get<quor::deck::ArchiveSource>(*g->source).files;
    EXPECT_EQ(files.count("audio/t.wav"), 1u) << "the track is not removed by a clear that failed";
    // The recording that could not be saved must not stay among the members in memory, where a
    // later successful write would store it.
    for (const auto& [name, member] : files) EXPECT_FALSE(name.starts_with("audio/narration-")) << name;
  }
}

TEST(NarrationExport, SuggestedName) {
  struct Case {
    const char* title;
    const char* member;
    const char* name;
  };
  // The title is trimmed, and a blank one becomes "narration". Slashes and control characters each
  // turn into a dash. The extension comes from the member's last path part, so the dot in
  // "v1.2/take" does not count, and one that is missing, empty or not accepted gives mp3. The
  // literal is split after \x01 because the c would otherwise be read as another hex digit.
  const Case cases[] = {
      {"  Launch  ", "audio/narration-k3j9x0qz.webm", "Launch.webm"},
      {" \t ", "audio/narration-k3j9x0qz.webm", "narration.webm"},
      {"Q1/Q2", "audio/a.m4a", "Q1-Q2.m4a"},
      {"a\tb\x01" "c\x7f", "audio/a.ogg", "a-b-c-.ogg"},
      {"Talk", "audio/take.finalcut", "Talk.mp3"},
      {"Talk", "audio/take.", "Talk.mp3"},
      {"Talk", "audio/take", "Talk.mp3"},
      {"Talk", "v1.2/take", "Talk.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(narration_export_name(c.title, c.member), c.name) << c.title << " " << c.member;
}

TEST(NarrationExport, TheTrackAsTheDialogGetsIt) {
  TempDir d;
  DeckSpec spec = with_track();
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  auto file = narration_export(h.state());
  ASSERT_TRUE(file) << file.error();
  // The deck's title with the extension of the track member.
  EXPECT_EQ(file->default_name, "Deck.wav");
  ASSERT_EQ(file->filters.size(), 1u);
  EXPECT_EQ(file->filters[0].name, "Audio");
  // The filter carries the bare extension, without a dot, and matches the one in the suggested
  // name.
  EXPECT_EQ(file->filters[0].extensions, std::vector<std::string>{"wav"});
  EXPECT_EQ(file->bytes, "RIFF-track");
  // The file goes while the deck is open. The export must then fail rather than offer an empty or
  // remembered track.
  fs::remove(deck / "audio/t.wav");
  EXPECT_FALSE(narration_export(h.state()));
}

TEST(NarrationExport, WriteReplacesTheFileWhole) {
  TempDir d;
  const fs::path out = d.path / "talk.webm";
  // Longer than the new content, so writing over it without cutting it off would leave a tail of
  // old text.
  put(out, "old content that is longer");
  ASSERT_TRUE(write_export_file(out.native(), "new"));
  EXPECT_EQ(slurp(out), "new");
  // The missing folder is not created; the write is refused with a message.
  const auto refused = write_export_file((d.path / "no-such-folder" / "a.webm").native(), "x");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to write file: ")) << refused.error();
  std::vector<std::string> left;
  // Lists the folder after one write that worked and one that failed, so a leftover from the first
  // would show up here next to the target.
  for (const auto& e : fs::directory_iterator(d.path)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"talk.webm"}) << "no temporary file is left behind";
}

}  // namespace
}  // namespace quor::slides
