// The page's unsaved state kept per deck through the commands: what a reloaded page gets back, for which
// deck, and what it never gets.
#include "quor/lifecycle/unsaved.h"
#include "support.h"

namespace quor::lifecycle {
namespace {

using namespace testing;

TEST(UnsavedState, KeptPerDeckForTheDeckThatIsOpen) {
  TempDir d;
  Harness h;
  const fs::path folder = make_folder_deck(d.path / "deck");
  const fs::path archive = make_archive_deck(d.path / "talk.qvnx");
  grant(h.state(), folder);
  grant(h.state(), archive);
  const auto open = [&](const fs::path& p) {
    ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(p) + "}").is_error()) << p;
  };
  const auto recovered = [&] { return shown(h.call("unsaved_recovery", "{}")); };
  const auto keep = [&](const std::string& state_json) { return shown(h.call("keep_unsaved", state_json)); };

  // Nothing open: nothing to keep it for, nothing to give back.
  EXPECT_EQ(keep(R"({"state":"x"})"), "error: No presentation loaded");
  EXPECT_EQ(recovered(), "null");

  open(folder);
  EXPECT_EQ(recovered(), "null");
  EXPECT_EQ(keep(R"({"state":"{\"slide\":1}"})"), "null");
  const std::string folder_back = recovered();
  EXPECT_NE(folder_back.find(R"("path":)" + js(folder)), std::string::npos) << folder_back;
  EXPECT_NE(folder_back.find(R"("state":"{\"slide\":1}")"), std::string::npos) << folder_back;
  EXPECT_NE(folder_back.find(R"("total_slides":)"), std::string::npos) << folder_back;

  // Another deck has its own; the first one's waits for it.
  open(archive);
  EXPECT_EQ(recovered(), "null");
  EXPECT_EQ(keep(R"({"state":"B"})"), "null");
  open(folder);
  EXPECT_NE(recovered().find(R"("state":"{\"slide\":1}")"), std::string::npos);

  // Too large is refused, and what was kept stays; none forgets it.
  const std::string huge(kMaxUnsavedBytes + 1, 'x');
  EXPECT_EQ(keep(R"({"state":")" + huge + "\"}"), "error: The unsaved state is too large to keep");
  EXPECT_NE(recovered().find(R"("state":"{\"slide\":1}")"), std::string::npos);
  EXPECT_EQ(keep(R"({"state":null})"), "null");
  EXPECT_EQ(recovered(), "null");
  open(archive);
  EXPECT_NE(recovered().find(R"("state":"B")"), std::string::npos);
}

TEST(UnsavedState, SlidesThatStoppedAPageFollowTheirSlidesUntilTheDeckIsOpenedAgain) {
  TempDir d;
  Harness h;
  const fs::path folder = make_folder_deck(d.path / "deck");
  grant(h.state(), folder);
  const auto open = [&] { ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(folder) + "}").is_error()); };
  const auto recovered = [&] { return shown(h.call("unsaved_recovery", "{}")); };
  note_stopped_slides(h.state(), {1});
  EXPECT_EQ(recovered(), "null") << "no deck was open";

  open();
  // A slide past the deck's end is no harm. The deck comes back with nothing kept but the stopped slide.
  note_stopped_slides(h.state(), {1, 7});
  const std::string back = recovered();
  EXPECT_NE(back.find(R"("state":"","stopped":[1])"), std::string::npos) << back;
  {
    auto guard = h.state().lock();
    ASSERT_TRUE(guard);
    auto& slides = (**guard).manifest->slides;
    std::swap(slides[0], slides[1]);
  }
  EXPECT_NE(recovered().find(R"("stopped":[0])"), std::string::npos) << "the mark moves with its slide";
  open();
  EXPECT_EQ(recovered(), "null") << "opened again, the deck runs its scripts";
}

}  // namespace
}  // namespace quor::lifecycle
