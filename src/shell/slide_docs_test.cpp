// Slide documents: only hash lists widen a frame's script policy, and the store stays bounded.
#include <gtest/gtest.h>

#include "slide_docs.h"

namespace {

using quor::shell::SlideDocs;
using quor::shell::valid_script_sources;

// It has the shape of a digest only: valid_source checks length and alphabet, not what was hashed.
const std::string kHash = "'sha256-" + std::string(43, 'A') + "='";

TEST(SlideDocs, ScriptSourcesAreHashesOnly) {
  struct Case {
    std::string sources;
    bool ok;
  };
  // The refusals near the end each miss by one thing: a double or trailing space makes an empty
  // source, 42 characters fail the length, and 43 semicolons have the length but not the alphabet.
  const Case cases[] = {
      {"'none'", true},
      {"'unsafe-hashes' " + kHash, true},
      {kHash + " " + kHash, true},
      {"", false},
      {"'unsafe-inline'", false},
      {"'unsafe-eval' " + kHash, false},
      {"*", false},
      {"http://127.0.0.1:*", false},
      {"data:", false},
      {"'nonce-abc'", false},
      {kHash + "; connect-src *", false},
      {kHash + "  " + kHash, false},
      {"'sha256-" + std::string(42, 'A') + "='", false},
      {"'sha256-" + std::string(43, ';') + "='", false},
      {kHash + " ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_script_sources(c.sources), c.ok) << c.sources;
}

TEST(SlideDocs, KeptWithThePolicyBuiltFromItsSources) {
  SlideDocs docs;
  // The second line feed is there to show that the document is cut at the first one only.
  auto id = docs.put("id1", "'unsafe-hashes' " + kHash + "\n<p>x</p>\nmore");
  ASSERT_TRUE(id);
  const SlideDocs::Doc* d = docs.find("id1");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->html, "<p>x</p>\nmore");
  // rfind from position 0 can match only at the start, so this is a prefix check; the closing "; "
  // shows that nothing follows the sources within script-src.
  EXPECT_EQ(d->policy.rfind("default-src 'none'; script-src 'unsafe-hashes' " + kHash + "; ", 0), 0u) << d->policy;
  // One body is refused for its sources, the next for having no line feed; neither may leave an
  // entry behind.
  EXPECT_FALSE(docs.put("id2", "'unsafe-inline'\n<p>"));
  EXPECT_FALSE(docs.put("id3", "no line end"));
  EXPECT_EQ(docs.find("id2"), nullptr);
  docs.drop("id1");
  EXPECT_EQ(docs.find("id1"), nullptr);
  EXPECT_EQ(docs.bytes(), 0u);
}

TEST(SlideDocs, AListOfIdsDropsEachOfThem) {
  struct Case {
    std::string ids;
    std::string left;
  };
  // An unknown id or an empty one between commas must not stop the rest, and "ab" is one id that
  // matches nothing, not "a" and "b".
  const Case cases[] = {
      {"a", "bc"}, {"a,c", "b"}, {"c,,a,", "b"}, {"", "abc"}, {",", "abc"}, {"zz,b", "ac"}, {"a,b,c", ""}, {"ab", "abc"},
  };
  for (const Case& c : cases) {
    SlideDocs docs;
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(docs.put(id, "'none'\nx"));
    docs.drop_list(c.ids);
    std::string left;
    for (const char* id : {"a", "b", "c"})
      if (docs.find(id)) left += id;
    EXPECT_EQ(left, c.left) << c.ids;
    EXPECT_EQ(docs.size(), c.left.size()) << c.ids;
    // Each document is the single byte "x", so the byte total equals the number of documents left.
    EXPECT_EQ(docs.bytes(), c.left.size()) << c.ids;
  }
}

TEST(SlideDocs, TheSlidesThatMayHaveStoppedAPage) {
  // Each document: id, window, deck slide (-1: none), and what its frame did: 0 nothing yet, 1 asked for it,
  // 2 loaded.
  struct Doc {
    const char* id;
    std::uint64_t window;
    int slide;
    int stage;
  };
  struct Case {
    const char* what;
    std::vector<Doc> docs;
    std::vector<std::uint64_t> suspects;
  };
  // In the first case slides 4, 2 and 4 are loading and 0 has loaded, so the answer is 2 and 4,
  // sorted and without the repeat. A frame that has asked for nothing is in neither group, which
  // leaves the last case empty.
  const Case cases[] = {
      {"the frames still loading, each slide once, not the loaded one",
       {{"a", 1, 4, 1}, {"b", 1, 2, 1}, {"c", 1, 4, 1}, {"d", 1, 0, 2}}, {2, 4}},
      {"none loading: the slides shown", {{"a", 1, 3, 2}, {"b", 1, 1, 2}, {"c", 1, 5, 0}}, {1, 3}},
      {"another window's and no slide's do not count", {{"a", 2, 3, 1}, {"b", 1, -1, 1}, {"c", 1, 6, 2}}, {6}},
      {"nothing shown", {{"a", 1, 3, 0}}, {}},
  };
  for (const Case& c : cases) {
    SlideDocs docs;
    for (const Doc& d : c.docs) {
      ASSERT_TRUE(docs.put(d.id, "'none'\nx", d.window,
                           d.slide < 0 ? std::nullopt : std::optional<std::uint64_t>(d.slide)));
      // Stage 2 passes through served as well, because loaded_list moves on only a document that
      // is loading.
      if (d.stage >= 1) docs.served(d.id);
      // The unknown "zz" in front checks that the list is read past an id the store does not hold.
      if (d.stage >= 2) docs.loaded_list(std::string("zz,") + d.id);
    }
    EXPECT_EQ(docs.suspects(1), c.suspects) << c.what;
  }
  // A page gone takes its documents along; a document asked for again is loading again.
  SlideDocs docs;
  ASSERT_TRUE(docs.put("a", "'none'\nx", 1, 7));
  // The document of window 2 must stay out of the answer for window 1 and outlive the drop of that
  // window.
  ASSERT_TRUE(docs.put("b", "'none'\nx", 2, 8));
  docs.served("a");
  docs.loaded_list("a");
  docs.served("a");
  EXPECT_EQ(docs.suspects(1), std::vector<std::uint64_t>{7});
  docs.drop_window(1);
  EXPECT_EQ(docs.find("a"), nullptr);
  EXPECT_NE(docs.find("b"), nullptr);
}

TEST(SlideDocs, TheOldestGoFirstWhenFull) {
  SlideDocs docs;
  // With 1034 documents put and room for 1024, d0 to d9 are pushed out and d1033 is the newest.
  for (std::size_t i = 0; i < SlideDocs::kMaxDocs + 10; ++i) ASSERT_TRUE(docs.put("d" + std::to_string(i), "'none'\nx"));
  EXPECT_EQ(docs.size(), SlideDocs::kMaxDocs);
  EXPECT_EQ(docs.find("d0"), nullptr);
  EXPECT_NE(docs.find("d" + std::to_string(SlideDocs::kMaxDocs + 9)), nullptr);
  // Each is one byte over half the limit, so two never fit together. Putting big2 first pushes out
  // the small documents, which are older, and then big1 as well.
  const std::string big(SlideDocs::kMaxBytes / 2 + 1, 'x');
  ASSERT_TRUE(docs.put("big1", "'none'\n" + big));
  ASSERT_TRUE(docs.put("big2", "'none'\n" + big));
  EXPECT_EQ(docs.find("big1"), nullptr);
  EXPECT_LE(docs.bytes(), SlideDocs::kMaxBytes);
}

}  // namespace
