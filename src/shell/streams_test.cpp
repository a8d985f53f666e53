/*
 * These tests drive the in-memory store of media bodies directly, with fixed tokens in place of
 * random ones. They check which media types are accepted, that a body is found only under its
 * whole token and released only by its owner, and that the limit per document and the end of a
 * window remove the right entries.
 */
#include "streams.h"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

TEST(Streams, TypesOfAudioAndVideoOnly) {
  for (const char* ok : {"audio/webm", "audio/mpeg", "audio/wav", "video/mp4", "audio/x-m4a", "audio/vnd.wave"})
    EXPECT_TRUE(streamable_type(ok)) << ok;
  // Among these are an empty subtype, a parameter, capitals, a line break, a prefix not at the
  // start and a second slash.
  for (const char* refused : {"", "audio/", "text/html", "image/svg+xml", "application/octet-stream", "audio/webm; codecs=opus",
                              "audio/WEBM", "audio/web\nm", "xaudio/webm", "audio/../html"})
    EXPECT_FALSE(streamable_type(refused)) << refused;
}

TEST(Streams, ATokenServesOnlyWhileItsDocumentHoldsIt) {
  Streams s;
  const std::string token = s.add(7, "doc-a", "audio/wav", "RIFF", "t1");
  const Streams::Entry* e = s.find(token);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(*e->bytes, "RIFF");
  EXPECT_EQ(e->type, "audio/wav");
  // "t" is shorter and "t12" longer than the stored "t1", so a match on a common beginning would
  // show here.
  EXPECT_EQ(s.find("t"), nullptr);
  EXPECT_EQ(s.find("t12"), nullptr);
  EXPECT_EQ(s.find(""), nullptr);
  // Another window, or another document of the same window, cannot let go of it.
  EXPECT_FALSE(s.release(8, "doc-a", token));
  EXPECT_FALSE(s.release(7, "doc-b", token));
  EXPECT_TRUE(s.release(7, "doc-a", token));
  EXPECT_EQ(s.find(token), nullptr);
  EXPECT_FALSE(s.release(7, "doc-a", token));
}

TEST(Streams, TheOldestOfADocumentGoesAndAWindowsEndTakesAll) {
  Streams s;
  // Five bodies go in where four are kept, so a0 is pushed out; the body of the other document
  // brings the size to five.
  for (std::size_t i = 0; i < Streams::kPerDocument + 1; ++i) s.add(1, "d", "audio/wav", "x", "a" + std::to_string(i));
  s.add(2, "e", "audio/wav", "y", "b0");
  EXPECT_EQ(s.find("a0"), nullptr);
  EXPECT_NE(s.find("a1"), nullptr);
  EXPECT_EQ(s.size(), Streams::kPerDocument + 1);
  // A body being written out stays alive though the store lets go of it.
  auto held = s.find("b0")->bytes;
  s.drop_window(2);
  EXPECT_EQ(s.find("b0"), nullptr);
  EXPECT_EQ(*held, "y");
  s.drop_window(1);
  EXPECT_EQ(s.size(), 0u);
}

}  // namespace
}  // namespace quor::shell
