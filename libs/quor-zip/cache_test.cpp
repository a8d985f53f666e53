// The compressed cache: a rewrite through it gives the same bytes as one from scratch, and deflates
// exactly the members whose bytes changed.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "quor/zip/cache.h"
#include "quor/zip/writer.h"
#include "test/zip_tools.h"

namespace {

using quor::zip::Compression;
using quor::zip::CompressedCache;
using quor::zip::ZipWriter;
using Members = std::map<std::string, std::string>;

Members sample_deck() {
  // Gives 34 members: the mimetype, 30 slides and 3 pictures.
  Members m;
  m["mimetype"] = "application/vnd.quorstudio.deck";
  for (int i = 0; i < 30; ++i) {
    std::string html;
    for (int line = 0; line < 60; ++line) html += "<p>Slide " + std::to_string(i) + ", point " + std::to_string(line) + "</p>\n";
    m["slides/s" + std::to_string(i) + ".html"] = html;
  }
  for (int i = 0; i < 3; ++i) m["images/p" + std::to_string(i) + ".png"] = quor::zip::test::pseudo_random_bytes(300'000, i);
  return m;
}

// The deck layout: mimetype stored first, the rest deflated at level 6 in byte order of their names.
std::string write_deck(const Members& m, CompressedCache* cache) {
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  auto add = [&](const std::string& name, Compression c) {
    // Without a cache the writer packs the member itself, which gives the reference archive that
    // cached output is compared with.
    auto st = cache ? quor::zip::add_cached(w, *cache, name, m.at(name), c) : w.add(name, m.at(name), c);
    EXPECT_TRUE(st) << name << ": " << st.error();
  };
  add("mimetype", Compression::stored());
  for (const auto& [name, data] : m)
    if (name != "mimetype") add(name, Compression::deflate());
  EXPECT_TRUE(w.finish());
  // Runs after every member has been asked for, so only members missing from this deck are
  // dropped.
  if (cache) cache->drop_unused();
  return sink.take();
}

TEST(CompressedCache, RewriteMatchesFromScratchAndRepacksOnlyChanges) {
  struct Case {
    std::string label;
    std::function<void(Members&)> edit;
    // How many members the second write should pack anew. A changed stored member counts too,
    // although nothing is deflated for it.
    std::uint64_t repacked;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](Members&) {}, 0},
      {"one slide grows", [](Members& m) { m["slides/s7.html"] += "<p>new</p>"; }, 1},
      {"same size, one byte differs", [](Members& m) { m["slides/s3.html"][100] ^= 1; }, 1},
      {"last byte of a picture", [](Members& m) { m["images/p1.png"].back() ^= 1; }, 1},
      {"stored member changes", [](Members& m) { m["mimetype"] = "application/other"; }, 1},
      {"member added", [](Members& m) { m["slides/s99.html"] = "<p>late</p>"; }, 1},
      {"member removed", [](Members& m) { m.erase("slides/s0.html"); }, 0},
      {"member emptied", [](Members& m) { m["slides/s5.html"].clear(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Members m = sample_deck();
    CompressedCache cache;
    // Starting from an empty cache, this write packs every member once and fills the slots.
    const std::string first = write_deck(m, &cache);
    EXPECT_EQ(first, write_deck(m, nullptr));
    EXPECT_EQ(cache.stats().packed, m.size());

    // Edits the same map in place. The cache can notice a flipped byte in a member of unchanged
    // size only because it compares against its own copy.
    c.edit(m);
    // Has to be a copy, since stats() returns a reference to counters that keep running; through a
    // reference both differences below would be zero.
    const auto before = cache.stats();
    const std::string second = write_deck(m, &cache);
    EXPECT_EQ(second, write_deck(m, nullptr));
    EXPECT_EQ(cache.stats().packed - before.packed, c.repacked);
    // Adding a slide makes 35 members, 1 packed and 34 reused; removing one leaves 33, all reused.
    // An emptied slide is still a member, so 33 of 34 are reused.
    EXPECT_EQ(cache.stats().reused - before.reused, m.size() - c.repacked);
    // For the removed slide this holds only because write_deck drops unused slots.
    EXPECT_EQ(cache.size(), m.size());
  }
}

TEST(CompressedCache, CompressionIsPartOfTheMatch) {
  struct Case {
    Compression first, second;
    // Whether the second request should get the form kept from the first.
    bool reused;
  };
  const std::vector<Case> cases = {
      {Compression::deflate(6), Compression::deflate(6), true},
      {Compression::deflate(-1), Compression::deflate(6), true},  // zlib's default is level 6
      {Compression::deflate(6), Compression::deflate(9), false},
      {Compression::deflate(6), Compression::stored(), false},
      {Compression::stored(), Compression::deflate(0), false},
      {Compression{quor::zip::Method::Stored, 3}, Compression::stored(), true},  // stored has no level
  };
  // Name and bytes are the same in both requests, so the compression alone decides.
  const std::string data(10'000, 'd');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first.method) << "/" << c.first.level << " then "
                                    << int(c.second.method) << "/" << c.second.level);
    // A new cache for each row keeps the reuse count at 0 or 1.
    CompressedCache cache;
    auto a = cache.packed("m", data, c.first);
    auto b = cache.packed("m", data, c.second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(cache.stats().reused, c.reused ? 1u : 0u);
    // After a change of method the result must follow the second request. Going from level 6 to 9
    // keeps the method, so there only the reuse count tells the two apart.
    EXPECT_EQ((*b)->method, static_cast<std::uint16_t>(c.second.method));
  }
}

}  // namespace
