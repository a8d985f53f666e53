// The built-in models: their sizes, the GLB layout a reader sees, and faces that point outward.
#include "quor/model_library/model_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "quor/json/value.h"

namespace quor::model_library {
namespace {

// Checks the built-in models from two sides: the meshes that mesh() builds and the GLB bytes that
// glb() returns. The u32 helper assembles a little-endian number starting from its highest byte,
// and read() uses it to walk the header and two chunks, checking the framing before the JSON is
// parsed. The tests compare that JSON with expected counts, colours and offsets, while the
// geometry tests work on the float arrays through winding, volumes and normals.
std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

struct Glb {
  quor::json::Value json;
  std::string json_text;
  std::string bin;
};

// The JSON starts at 20, after a 12-byte file header and an 8-byte chunk header, and the binary
// starts 8 bytes past the JSON's end. EXPECT records a failure and carries on, so a bad length can
// still reach substr, which throws when its start lies beyond the string.
Glb read(const std::string& bytes) {
  EXPECT_EQ(u32(bytes, 0), 0x46546C67u);
  EXPECT_EQ(u32(bytes, 4), 2u);
  EXPECT_EQ(u32(bytes, 8), bytes.size()) << "the header's length is the file's";
  const std::uint32_t json_len = u32(bytes, 12);
  EXPECT_EQ(u32(bytes, 16), 0x4E4F534Au);
  EXPECT_EQ(json_len % 4, 0u);
  Glb g;
  g.json_text = bytes.substr(20, json_len);
  const std::uint32_t bin_len = u32(bytes, 20 + json_len);
  EXPECT_EQ(u32(bytes, 24 + json_len), 0x004E4942u);
  g.bin = bytes.substr(28 + json_len, bin_len);
  EXPECT_EQ(28 + json_len + bin_len, bytes.size());
  g.json = quor::json::Value::parse(g.json_text);
  return g;
}

// Six times the signed volume: positive when the faces of a closed solid point outward.
double signed_volume(const Mesh& m) {
  double v = 0;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const float* a = &m.positions[3 * m.indices[t]];
    const float* b = &m.positions[3 * m.indices[t + 1]];
    const float* c = &m.positions[3 * m.indices[t + 2]];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  // Each term is a triple product, six times the signed volume of the tetrahedron from the origin
  // to that triangle. Dividing the sum by 6 therefore returns the volume itself, 1.0 for the cube.
  return v / 6;
}

TEST(ModelLibrary, TableSizesAndFileLayout) {
  struct Row {
    std::string_view id;
    std::size_t vertices, triangles, primitives;
  };
  const std::vector<Row> rows{
      {"cube", 24, 12, 1},   {"sphere", 1536, 768, 1}, {"cylinder", 240, 96, 1}, {"cone", 144, 48, 1},
      {"pyramid", 16, 6, 1}, {"torus", 1536, 768, 1},  {"arrow", 256, 96, 1},    {"pin", 918, 450, 1},
      {"person", 680, 340, 3}, {"car", 608, 248, 3},   {"tree", 288, 104, 2},    {"building", 120, 60, 3},
  };
  // Has to be an ASSERT: the loop indexes models() by row number, so a shorter library would be
  // read past its end.
  ASSERT_EQ(models().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(std::string(r.id));
    EXPECT_EQ(models()[i].id, r.id);
    const std::optional<Mesh> m = mesh(r.id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->vertex_count(), r.vertices);
    EXPECT_EQ(m->triangle_count(), r.triangles);
    const std::optional<std::string> bytes = glb(r.id);
    ASSERT_TRUE(bytes);
    const Glb g = read(*bytes);
    EXPECT_EQ(g.json_text.find_first_of("\n\t"), std::string::npos);
    EXPECT_EQ(g.json_text.find_last_not_of(' ') + 1, g.json.dump().size()) << "padding is spaces only";
    EXPECT_EQ(g.json["meshes"][0]["primitives"].size(), r.primitives);
    EXPECT_EQ(g.json["accessors"][0]["count"], r.vertices);
    std::size_t indices = 0;
    for (const auto& p : g.json["meshes"][0]["primitives"]) indices += g.json["accessors"][p["indices"].get<int>()]["count"].get<std::size_t>();
    EXPECT_EQ(indices, 3 * r.triangles);
    EXPECT_EQ(g.bin.size(), g.json["buffers"][0]["byteLength"].get<std::size_t>());
    // A vertex costs 24 bytes, three floats of position and three of normal, and a triangle costs
    // three 4-byte indices. The cube gives 24 * 24 + 12 * 12 = 720.
    EXPECT_EQ(g.bin.size(), 24 * r.vertices + 12 * r.triangles);
    // The sphere and torus come closest: 24 * 1536 + 12 * 768 = 46080 bytes of binary, leaving
    // less than 3920 for headers and JSON.
    EXPECT_LT(bytes->size(), 50u * 1000);
    EXPECT_EQ(g.json["nodes"][0]["name"], std::string(models()[i].name));
  }
  EXPECT_FALSE(glb("Cube"));
  EXPECT_FALSE(model("Cube"));
}

TEST(ModelLibrary, PersonPrimitivesFollowTheirColours) {
  const Glb g = read(*glb("person"));
  const auto& prims = g.json["meshes"][0]["primitives"];
  const float palette[3][3] = {{0.16f, 0.6f, 0.63f}, {0.25f, 0.28f, 0.35f}, {0.9f, 0.9f, 0.92f}};
  std::size_t offset = 0;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(prims[k]["material"], k);
    EXPECT_EQ(prims[k]["indices"], 2 + k);
    EXPECT_EQ(prims[k]["mode"], 4);
    const auto& acc = g.json["accessors"][2 + k];
    // Index data is packed by colour: each primitive begins where the previous one ended, at 4
    // bytes an index.
    EXPECT_EQ(acc["byteOffset"].get<std::size_t>(), offset);
    offset += 4 * acc["count"].get<std::size_t>();
    const auto& factor = g.json["materials"][k]["pbrMetallicRoughness"]["baseColorFactor"];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(factor[c].get<double>(), static_cast<double>(palette[k][c]));
  }
  // Single-precision values are the doubles of equal value; whole factors keep ".0".
  EXPECT_NE(g.json_text.find("\"baseColorFactor\":[0.1599999964237213,"), std::string::npos);
  EXPECT_NE(g.json_text.find("\"metallicFactor\":0.0,\"roughnessFactor\":0.75"), std::string::npos);
  EXPECT_NE(g.json_text.find("\"asset\":{\"generator\":\"Quorvine model library\",\"version\":\"2.0\"}"), std::string::npos);
}

TEST(ModelLibrary, CubeBoundsAndBufferViews) {
  const Glb g = read(*glb("cube"));
  EXPECT_NE(g.json_text.find("\"max\":[0.5,0.5,0.5],\"min\":[-0.5,-0.5,-0.5]"), std::string::npos);
  const auto& views = g.json["bufferViews"];
  // 24 vertices at 12 bytes make 288 for positions and again for normals, then 36 indices at 4
  // bytes make 144, with no gaps between the views.
  EXPECT_EQ(views[0]["byteLength"], 288);
  EXPECT_EQ(views[1]["byteOffset"], 288);
  EXPECT_EQ(views[2]["byteOffset"], 576);
  EXPECT_EQ(views[2]["byteLength"], 144);
  EXPECT_FALSE(views[0].contains("target"));
  EXPECT_FALSE(views[0].contains("byteStride"));
}

TEST(ModelLibrary, FacesPointOutward) {
  const double pi = 3.14159265358979;
  // The solid volumes the faceted models come close to; a flipped piece would subtract its volume twice.
  struct Row {
    std::string_view id;
    double near_volume, tolerance;
  };
  // A regular n-gon of radius r has area r * r * n / 2 * sin(2 * pi / n). Four 14-sided wheels of
  // radius 0.13 and width 0.09 add about 0.0185.
  const double wheels = 4 * 0.13 * 0.13 * 0.09 * 14 / 2 * std::sin(2 * pi / 14);
  const std::vector<Row> rows{
      {"cube", 1.0, 1e-6},
      {"sphere", 4.0 / 3 * pi * 0.125, 0.02},
      {"cylinder", 0.4 * 0.4 * 24 / 2 * std::sin(2 * pi / 24), 1e-4},
      {"torus", 2 * pi * pi * 0.35 * 0.15 * 0.15, 0.01},
      {"pyramid", 1.0 / 3, 1e-6},
      {"car", 1.0 * 0.28 * 0.48 + 0.46 * 0.24 * 0.4 + wheels, 1e-4},
  };
  for (const Row& r : rows) EXPECT_NEAR(signed_volume(*mesh(r.id)), r.near_volume, r.tolerance) << r.id;
  for (std::string_view id : {"cone", "arrow", "person", "tree", "building"}) EXPECT_GT(signed_volume(*mesh(id)), 0) << id;

  // The map pin's spike is open at the top: its faces must point away from the axis.
  const Mesh pin = *mesh("pin");
  // Relies on the spike being the last 18 triangles added to the pin: with 450 triangles the loop
  // starts at 432.
  for (std::size_t t = pin.triangle_count() - 18; t < pin.triangle_count(); ++t) {
    const std::uint32_t v = pin.indices[3 * t];
    const float* p = &pin.positions[3 * v];
    const float* n = &pin.normals[3 * v];
    EXPECT_GT(p[0] * n[0] + p[2] * n[2], 0) << "spike face " << t;
  }
  // Every stored normal is the one its face's winding gives.
  for (const LibraryModel& row : models()) {
    const Mesh m = *mesh(row.id);
    for (std::size_t t = 0; t < m.triangle_count(); ++t) {
      const float* a = &m.positions[3 * m.indices[3 * t]];
      const float* b = &m.positions[3 * m.indices[3 * t + 1]];
      const float* c = &m.positions[3 * m.indices[3 * t + 2]];
      const float* n = &m.normals[3 * m.indices[3 * t]];
      const float cx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
      const float cy = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
      const float cz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      // The small negative allowance lets through rounding and zero-area triangles, whose cross
      // product is zero; a normal that opposes the winding fails.
      ASSERT_GT(cx * n[0] + cy * n[1] + cz * n[2], -1e-6f) << row.id << " triangle " << t;
    }
  }
}

TEST(ModelLibrary, SingleSumsAndTheDegenerateNormal) {
  const float sum = -0.12f + 0.42f;
  std::uint32_t bits;
  std::memcpy(&bits, &sum, 4);
  // Single-precision rounding puts the sum one step below 0x3E99999A, the float nearest 0.3.
  EXPECT_EQ(bits, 0x3E999999u);
  Mesh m;
  // Two equal corners span no area, so the winding gives no direction; the expected fallback is
  // (0, 1, 0) at all three corners.
  m.triangle({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0);
  EXPECT_EQ(m.normals, (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace quor::model_library
