// The caption rules without a display: corner radius, KWin's button order read from kwinrc, the layout
// each desktop gets, the rounded shape's rectangles and the edge a press resizes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quor/platform/caption.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::platform::caption;

// Checks the caption's pure rules by comparing their results with tables of expected values, so no
// window or GTK call is needed. The desktop name, layout setting and folders reach appearance_from
// through a Sources value filled in by the test, not read from the session. The kwinrc tests write
// real files into a scratch folder first, because that function reads the file during the call.
// The remaining tests pass plain numbers or text and compare whole vectors, so order counts as
// well as content.
TEST(CornerRadius, TwelveOnlyForWholeUntrimmedPieces) {
  // Pieces are compared as they stand: " GNOME" keeps its blank and gets 8, while "x::gnome"
  // splits into "x", "" and "gnome", whose last piece matches in lower case and gives 12.
  struct Case {
    const char* desktop;
    int radius;
  } cases[] = {
      {"GNOME", 12}, {"ubuntu:GNOME", 12}, {"unity", 12}, {"Pantheon", 12}, {" GNOME", 8}, {"GNOME ", 8},
      {"QUOR", 8},   {"KDE", 8},           {"", 8},       {"GNOME-Flashback", 8},          {"x::gnome", 12},
  };
  // The quotes in the message make a leading or trailing blank visible when a case fails.
  for (const auto& c : cases) EXPECT_EQ(corner_radius_for(c.desktop), c.radius) << '"' << c.desktop << '"';
}

TEST(KwinLayout, LettersBecomeNamesAndTheRestIsDropped) {
  EXPECT_EQ(kwin_layout::buttons("XIA"), (std::vector<std::string>{"close", "minimize", "maximize"}));
  // H, the lower-case i, a and x, the blank and M are dropped without leaving a gap, so only I, A
  // and X remain, in the order written.
  EXPECT_EQ(kwin_layout::buttons("HIAXiax M"), (std::vector<std::string>{"minimize", "maximize", "close"}));
  EXPECT_TRUE(kwin_layout::buttons("").empty());
}

// Gives a test two places for a kwinrc, home/.config and xdg, under one scratch folder that is
// removed afterwards.
class KwinrcLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate folders.
    dir_ = fs::temp_directory_path() / ("quor-kwinrc-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left if it ended before
    // TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home" / ".config");
    fs::create_directories(dir_ / "xdg");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opening the stream truncates the file, so a second write replaces the first. The folder must
  // exist already, since a stream creates none and a failed write is not reported here.
  void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // Leaves config_home and gtk_layout unset, so kwinrc is looked for under home/.config and a side
  // it does not name can only come from a default.
  Sources kde(std::string desktop = "KDE") {
    Sources s;
    s.desktop = std::move(desktop);
    s.home = (dir_ / "home").string();
    return s;
  }
  fs::path dir_;
};

TEST_F(KwinrcLayout, CasesOfTheDecorationSection) {
  // "gtk:layout" is a marker: it comes back only when kwinrc named neither side. One named side is
  // enough to set it aside; a missing left side is then empty and a missing right side becomes
  // minimize,maximize,close.
  struct Case {
    const char* what;
    std::string kwinrc;
    std::string layout;
  } cases[] = {
      {"left only: the right side takes KWin's default", "[org.kde.kdecoration2]\nButtonsOnLeft=XIA\n",
       "close,minimize,maximize:minimize,maximize,close"},
      {"right only, with a letter that is no button", "[org.kde.kdecoration2]\nButtonsOnRight=HIAX\n",
       ":minimize,maximize,close"},
      {"blanks around = do not make the key", "[org.kde.kdecoration2]\nButtonsOnLeft = X\n", "gtk:layout"},
      {"keys under another section only", "[Windows]\nButtonsOnLeft=X\n[org.kde.kdecoration2]\nBorderSize=Normal\n",
       "gtk:layout"},
      {"section header is case-sensitive", "[org.kde.KDecoration2]\nButtonsOnLeft=X\n", "gtk:layout"},
      {"keys before any section are outside", "ButtonsOnLeft=X\n[org.kde.kdecoration2]\n", "gtk:layout"},
      {"a later line wins; CRLF and indentation", "[org.kde.kdecoration2]\r\n  ButtonsOnRight=X\r\nButtonsOnRight=IX\r\n",
       ":minimize,close"},
      {"empty lines keep the section; another header ends it",
       "[org.kde.kdecoration2]\n\nButtonsOnLeft=I\n[Other]\nButtonsOnRight=X\n", "minimize:minimize,maximize,close"},
      {"an empty right side is found and gives no names", "[org.kde.kdecoration2]\nButtonsOnRight=\n", ":"},
  };
  for (const auto& c : cases) {
    write(dir_ / "home" / ".config" / "kwinrc", c.kwinrc);
    Sources s = kde();
    s.gtk_layout = "gtk:layout";
    const Appearance a = appearance_from(s);
    EXPECT_EQ(a.layout, c.layout) << c.what;
    EXPECT_EQ(a.style, "breeze") << c.what;
    EXPECT_EQ(a.corner_radius, 8) << c.what;
  }
}

// The two files give different layouts, so the result tells which one was read: "close:..." for
// home/.config and ":minimize" for xdg.
TEST_F(KwinrcLayout, WhereTheFileIsLookedFor) {
  write(dir_ / "home" / ".config" / "kwinrc", "[org.kde.kdecoration2]\nButtonsOnLeft=X\n");
  write(dir_ / "xdg" / "kwinrc", "[org.kde.kdecoration2]\nButtonsOnRight=I\n");

  Sources s = kde("ubuntu:KDE");
  EXPECT_EQ(appearance_from(s).layout, "close:minimize,maximize,close");
  // Both files exist at this point, so this shows that config_home goes before home.
  s.config_home = (dir_ / "xdg").string();
  EXPECT_EQ(appearance_from(s).layout, ":minimize") << "XDG_CONFIG_HOME names the folder unchanged";
  s.home.reset();
  EXPECT_EQ(appearance_from(s).layout, ":minimize,maximize,close") << "no HOME: kwinrc is not read at all";

  // Not KDE: kwinrc is never read; kde-plasma and X-KDE are no "kde" piece.
  for (const char* desktop : {"GNOME", "kde-plasma", "X-KDE"}) {
    // The home kwinrc still puts close at the left, so reading it by mistake would show up in the
    // layout.
    Sources other = kde(desktop);
    other.gtk_layout = "appmenu:close";
    const Appearance a = appearance_from(other);
    EXPECT_EQ(a.style, "adwaita") << desktop;
    EXPECT_EQ(a.layout, "appmenu:close") << desktop;
  }
  // A file that is not text is skipped.
  write(dir_ / "home" / ".config" / "kwinrc", std::string("[org.kde.kdecoration2]\nButtonsOnLeft=X\xff\n"));
  // The bad byte comes after a valid key, yet close does not appear at the left: the whole text is
  // refused, not just that line.
  EXPECT_EQ(appearance_from(kde()).layout, ":minimize,maximize,close");
}

TEST(Appearance, DefaultsSettingAndTheSuitesOwnDesktop) {
  // An absent gtk_layout gives the default, but an empty one is a value and gives an empty layout.
  // The last two rows lose their layout even when a setting is given, while "Quorvine:GNOME" still
  // gets radius 12 from its GNOME piece.
  struct Case {
    const char* desktop;
    std::optional<std::string> gtk_layout;
    const char* style;
    const char* layout;
    int radius;
  } cases[] = {
      {"", std::nullopt, "adwaita", ":minimize,maximize,close", 8},
      {"", std::string("menu:minimize,maximize,close"), "adwaita", "menu:minimize,maximize,close", 8},
      {"ubuntu:GNOME", std::string("appmenu:close"), "adwaita", "appmenu:close", 12},
      {" GNOME", std::string(""), "adwaita", "", 8},
      {"kde", std::nullopt, "breeze", ":minimize,maximize,close", 8},
      {"Quorvine:GNOME", std::string("appmenu:close"), "adwaita", "", 12},
      {"myQUORdesk", std::nullopt, "adwaita", "", 8},
  };
  for (const auto& c : cases) {
    // No home is set, so the "kde" row reads no kwinrc and shows the plain default.
    Sources s;
    s.desktop = c.desktop;
    s.gtk_layout = c.gtk_layout;
    s.icons = {{"close", "data:image/png;base64,AA=="}};
    const Appearance a = appearance_from(s);
    EXPECT_EQ(a.platform, "linux");
    EXPECT_EQ(a.style, c.style) << c.desktop;
    EXPECT_EQ(a.layout, c.layout) << c.desktop;
    EXPECT_EQ(a.corner_radius, c.radius) << c.desktop;
    EXPECT_EQ(a.icons.size(), 1u);
  }
}

// The values agree with a circle measured at the middle of each row, r - sqrt(r² - (r - i -
// 0.5)²), rounded. For radius 8, row 0 gives 8 - sqrt(64 - 56.25), about 5.2, so 5.
TEST(RoundWindow, InsetsPerRowForTheTwoRadii) {
  EXPECT_EQ(round_window::insets(8), (std::vector<int>{5, 3, 2, 1, 1, 0, 0, 0}));
  EXPECT_EQ(round_window::insets(12), (std::vector<int>{9, 6, 5, 4, 3, 2, 1, 1, 1, 0, 0, 0}));
}

TEST(RoundWindow, RectanglesOfAWindowWithRadius8) {
  using R = round_window::Rect;
  const std::vector<R> got = round_window::rectangles(100, 60, 8);
  // The band leaves out 8 rows at the top and 8 at the bottom: 60 - 16 = 44.
  std::vector<R> want{{0, 8, 100, 44}};
  const int d[] = {5, 3, 2, 1, 1, 0, 0, 0};
  // Rows come in pairs, top then bottom, working inwards; i = 0 gives {5, 0, 90, 1} and {5, 59,
  // 90, 1}. Rows with inset 0 still get their own rectangle.
  for (int i = 0; i < 8; ++i) {
    want.push_back({d[i], i, 100 - 2 * d[i], 1});
    want.push_back({d[i], 59 - i, 100 - 2 * d[i], 1});
  }
  EXPECT_EQ(got, want);
  // The radius is held to half of each side: a window 10 wide on GNOME gets 5.
  const std::vector<R> narrow = round_window::rectangles(10, 300, 12);
  // One band and two rows for each of the 5 corner rows make 11. This must be an ASSERT, because
  // the next check indexes the vector.
  ASSERT_EQ(narrow.size(), 11u);
  EXPECT_EQ(narrow[0], (R{0, 5, 10, 290}));
  // Half of a side of 1 is 0 in whole numbers, so no radius remains and the list is empty.
  EXPECT_TRUE(round_window::rectangles(1, 300, 8).empty());
  EXPECT_TRUE(round_window::rectangles(300, 0, 8).empty());
}

TEST(ResizeEdge, PressesNearTheEdgesOfA800By600Window) {
  // At the near side 5 is inside the edge band and 6 is outside; at the far side 794 of 800 is
  // already inside. A corner reaches further along the edge, so (13, 5) is north-west and (14, 5)
  // only north. It still needs one coordinate within the band, which is why (7, 7) gives none.
  struct Case {
    double x, y;
    std::optional<Edge> edge;
  } cases[] = {
      {5, 100, Edge::kWest},       {5, 10, Edge::kNorthWest},  {7, 7, std::nullopt},
      {400, 2, Edge::kNorth},      {400, 597, Edge::kSouth},   {799, 300, Edge::kEast},
      {795, 590, Edge::kSouthEast}, {2, 599, Edge::kSouthWest}, {790, 3, Edge::kNorthEast},
      {400, 300, std::nullopt},    {6, 300, std::nullopt},     {794, 300, Edge::kEast},
      {13, 5, Edge::kNorthWest},   {14, 5, Edge::kNorth},      {3, 13, Edge::kNorthWest},
  };
  for (const auto& c : cases) EXPECT_EQ(resize_edge(c.x, c.y, 800, 600), c.edge) << c.x << "," << c.y;
}

}  // namespace
