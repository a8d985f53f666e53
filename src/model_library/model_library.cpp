// The ready-made models as meshes, and the GLB writer. Everything is single precision, as the file stores
// it; angles are index ÷ count × the float constant, sine and cosine the float ones.
#include "quor/model_library/model_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "quor/json/value.h"

namespace quor::model_library {

namespace {

// Turns a model id into the bytes of a self-contained binary glTF file. The id picks a recipe of
// boxes, spheres, cylinders and cone fans, which append flat-shaded faces to one growing mesh in
// which each triangle carries a palette index. The writer then regroups the triangles by colour,
// packs positions, normals and indices into one binary block, and describes that block in JSON
// whose offsets and counts must match it exactly. Nothing is cached, so each request builds its
// mesh anew, and the only shared state is the constant tables.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Each id here needs a branch of its own in mesh(), since glb() answers none when either is
// missing. The id also becomes the member name in a deck, as in models/cube.glb.
constexpr std::array<LibraryModel, 12> kModels{{
    {"cube", "Cube", "Primitives"},
    {"sphere", "Sphere", "Primitives"},
    {"cylinder", "Cylinder", "Primitives"},
    {"cone", "Cone", "Primitives"},
    {"pyramid", "Pyramid", "Primitives"},
    {"torus", "Torus", "Primitives"},
    {"arrow", "Arrow", "Diagram"},
    {"pin", "Map pin", "Diagram"},
    {"person", "Person", "Figures"},
    {"car", "Car", "Figures"},
    {"tree", "Tree", "Figures"},
    {"building", "Building", "Figures"},
}};

// RGBA rows picked by position: the colour numbers passed in mesh() index this table, so
// reordering it recolours the models. The tree, for example, passes 5 for its trunk and 4 for its
// two cones.
constexpr std::array<std::array<float, 4>, 6> kPalette{{
    {0.16f, 0.6f, 0.63f, 1.0f},   // teal
    {0.76f, 0.19f, 0.29f, 1.0f},  // red
    {0.25f, 0.28f, 0.35f, 1.0f},  // slate
    {0.9f, 0.9f, 0.92f, 1.0f},    // light grey
    {0.35f, 0.52f, 0.3f, 1.0f},   // green
    {0.55f, 0.42f, 0.3f, 1.0f},   // brown
}};

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The cross product of the edges a to b and a to c, scaled to length one. Corner order decides the
// side it points to: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping the last two gives
// (0,0,-1). Callers therefore list corners counter-clockwise as seen from outside.
Vec3 face_normal(Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 u = sub(b, a), v = sub(c, a);
  const Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // A degenerate face (a sphere's quads at the top pole) still needs a normal.
  if (len2 == 0.0f) return {0.0f, 1.0f, 0.0f};
  const float len = std::sqrt(len2);
  return {n[0] / len, n[1] / len, n[2] / len};
}

// The casts come before the division because 1 / 24 in integers would be 0. At index == count the
// quotient is exactly 1, so the last step ends on the full angle.
float angle(int index, int count, float full) { return static_cast<float>(index) / static_cast<float>(count) * full; }

// The cone fan: a ring around the y axis, an apex on it, and optionally the base.
void fan(Mesh& m, float radius, float ring_y, float apex_y, bool base, int segments, unsigned colour,
         bool sixteenths = false) {
  const Vec3 apex{0.0f, apex_y, 0.0f};
  for (int i = 0; i < segments; ++i) {
    // The sixteenths form steps by a fixed 1/16 turn whatever the segment count, so it closes the
    // ring only with 16 segments, as the arrow passes: i = 4 gives 0.25 of a turn.
    const float p0 = sixteenths ? static_cast<float>(i) * 0.0625f * kTwoPi : angle(i, segments, kTwoPi);
    const float p1 = sixteenths ? static_cast<float>(i + 1) * 0.0625f * kTwoPi : angle(i + 1, segments, kTwoPi);
    const Vec3 a{radius * std::cos(p0), ring_y, radius * std::sin(p0)};
    const Vec3 b{radius * std::cos(p1), ring_y, radius * std::sin(p1)};
    // The winding depends on whether the apex is above or below the ring; swapping a and b keeps
    // the side normals pointing outward in both cases.
    if (apex_y > ring_y) m.triangle(b, a, apex, colour);
    else m.triangle(a, b, apex, colour);
    // The base faces down, which suits an apex above the ring. The pin, whose apex is below, asks
    // for no base.
    if (base) m.triangle({0.0f, ring_y, 0.0f}, a, b, colour);
  }
}

// A tube of radius 0.15 swept round a circle of radius 0.35, so it spans 0.2 to 0.5 from the y
// axis. t runs round the ring and f round the tube; 24 by 16 steps give 384 quads.
void torus(Mesh& m) {
  auto p = [](float t, float f) {
    const float r = 0.35f + 0.15f * std::cos(f);
    return Vec3{r * std::cos(t), 0.15f * std::sin(f), r * std::sin(t)};
  };
  for (int i = 0; i < 24; ++i) {
    const float t0 = angle(i, 24, kTwoPi), t1 = angle(i + 1, 24, kTwoPi);
    for (int j = 0; j < 16; ++j) {
      const float f0 = static_cast<float>(j) * 0.0625f * kTwoPi, f1 = static_cast<float>(j + 1) * 0.0625f * kTwoPi;
      m.quad(p(t0, f0), p(t0, f1), p(t1, f1), p(t1, f0), 0);
    }
  }
}

void pyramid(Mesh& m) {
  const float h = 0.5f;
  const Vec3 apex{0.0f, h, 0.0f};
  m.quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, 0);
  m.triangle({h, -h, -h}, {-h, -h, -h}, apex, 0);
  m.triangle({h, -h, h}, {h, -h, -h}, apex, 0);
  m.triangle({-h, -h, h}, {h, -h, h}, apex, 0);
  m.triangle({-h, -h, -h}, {-h, -h, h}, apex, 0);
}

// Lowest byte first, whatever the machine's own order, as GLB requires: 0x46546C67 comes out as 67
// 6C 54 46, the letters glTF.
void append_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void append_floats(std::string& out, const std::vector<float>& values) {
  for (float f : values) {
    // The float's bit pattern is copied, not its value converted, so 1.0f is written as 00 00 80
    // 3F.
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    append_u32(out, bits);
  }
}

std::string num(float f) { return quor::json::format_f64(static_cast<double>(f)); }

std::string floats(std::span<const float> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += num(values[i]);
  }
  return out + "]";
}

}  // namespace

std::span<const LibraryModel> models() { return kModels; }

// The pointer leads into the constant table and stays valid for the whole run; an unknown id gives
// null.
const LibraryModel* model(std::string_view id) {
  for (const LibraryModel& m : kModels)
    if (m.id == id) return &m;
  return nullptr;
}

void Mesh::triangle(Vec3 a, Vec3 b, Vec3 c, unsigned colour) {
  const Vec3 n = face_normal(a, b, c);
  // Read before the corners are added, so it is the index of the first new vertex.
  const auto base = static_cast<std::uint32_t>(vertex_count());
  for (const Vec3& p : {a, b, c}) {
    positions.insert(positions.end(), p.begin(), p.end());
    normals.insert(normals.end(), n.begin(), n.end());
  }
  indices.insert(indices.end(), {base, base + 1, base + 2});
  materials.push_back(colour);
}

// The one normal comes from a, b and c, so d should lie in their plane. The split runs along a to
// c: with base 4 the indices are 4, 5, 6 and 4, 6, 7.
void Mesh::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, unsigned colour) {
  const Vec3 n = face_normal(a, b, c);
  const auto base = static_cast<std::uint32_t>(vertex_count());
  for (const Vec3& p : {a, b, c, d}) {
    positions.insert(positions.end(), p.begin(), p.end());
    normals.insert(normals.end(), n.begin(), n.end());
  }
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  // One entry for each of the two triangles; write_glb pairs entry t with the indices from 3 * t
  // on, so the two lists must grow together.
  materials.insert(materials.end(), {colour, colour});
}

// lo must be below hi on each axis: swapping the two on one axis would turn the faces inward. The
// six faces bring 24 vertices and 12 triangles.
void Mesh::box_between(Vec3 lo, Vec3 hi, unsigned colour) {
  const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, colour);
  quad({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, colour);
  quad({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, colour);
  quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, colour);
  quad({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, colour);
  quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, colour);
}

// t runs from the top pole down and f round the y axis. In the top row the first two corners
// coincide, so the normal is the upward fallback. In the bottom row it is the last two that meet,
// and the first three still give a proper normal.
void Mesh::sphere(Vec3 c, int rings, int segments, unsigned colour, float r) {
  auto p = [&](float t, float f) {
    const float s = std::sin(t);
    return Vec3{c[0] + r * s * std::cos(f), c[1] + r * std::cos(t), c[2] + r * s * std::sin(f)};
  };
  for (int i = 0; i < rings; ++i) {
    const float t0 = angle(i, rings, kPi), t1 = angle(i + 1, rings, kPi);
    for (int j = 0; j < segments; ++j) {
      const float f0 = angle(j, segments, kTwoPi), f1 = angle(j + 1, segments, kTwoPi);
      quad(p(t0, f0), p(t0, f1), p(t1, f1), p(t1, f0), colour);
    }
  }
}

void Mesh::cylinder(Vec3 c, int axis, int segments, unsigned colour, float r, float length) {
  const float e = length * 0.5f;
  // Any axis other than 1 is treated as z.
  const bool along_y = axis == 1;
  auto p = [&](float f, float s) {
    return along_y ? Vec3{c[0] + r * std::cos(f), c[1] + s, c[2] + r * std::sin(f)}
                   : Vec3{c[0] + r * std::cos(f), c[1] + r * std::sin(f), c[2] + s};
  };
  const Vec3 top = along_y ? Vec3{c[0], c[1] + e, c[2]} : Vec3{c[0], c[1], c[2] + e};
  const Vec3 bottom = along_y ? Vec3{c[0], c[1] - e, c[2]} : Vec3{c[0], c[1], c[2] - e};
  for (int i = 0; i < segments; ++i) {
    const float f0 = angle(i, segments, kTwoPi), f1 = angle(i + 1, segments, kTwoPi);
    // Going from x towards z turns the opposite way about its axis from going from x towards y, so
    // the two cases list their corners in opposite orders to keep the normals outward.
    if (along_y) {
      quad(p(f0, -e), p(f0, e), p(f1, e), p(f1, -e), colour);
      triangle(top, p(f1, e), p(f0, e), colour);
      triangle(bottom, p(f0, -e), p(f1, -e), colour);
    } else {
      quad(p(f0, -e), p(f1, -e), p(f1, e), p(f0, e), colour);
      triangle(top, p(f0, e), p(f1, e), colour);
      triangle(bottom, p(f1, -e), p(f0, -e), colour);
    }
  }
}

std::optional<Mesh> mesh(std::string_view id) {
  Mesh m;
  if (id == "cube") {
    m.box_between({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0);
  } else if (id == "sphere") {
    m.sphere({0, 0, 0}, 16, 24, 0, 0.5f);
  } else if (id == "cylinder") {
    m.cylinder({0, 0, 0}, 1, 24, 0, 0.4f, 1.0f);
  } else if (id == "cone") {
    fan(m, 0.45f, -0.5f, 0.5f, true, 24, 0);
  } else if (id == "pyramid") {
    pyramid(m);
  } else if (id == "torus") {
    torus(m);
  } else if (id == "arrow") {
    m.cylinder({0, -0.15f, 0}, 1, 16, 1, 0.12f, 0.7f);
    // The shaft runs from -0.15 - 0.35 = -0.5 up to 0.2, which is where the head's ring sits.
    fan(m, 0.26f, 0.2f, 0.5f, true, 16, 1, true);
  } else if (id == "pin") {
    m.sphere({0, 0.25f, 0}, 12, 18, 1, 0.28f);
    // The ring of radius 0.2 at y 0.15 lies inside the ball, which is about 0.26 wide from the
    // axis at that height, so the open end is hidden.
    fan(m, 0.2f, 0.15f, -0.5f, false, 18, 1);
  } else if (id == "person") {
    m.sphere({0, 0.62f, 0}, 10, 14, 3, 0.16f);
    m.box_between({-0.17f, 0.02f, -0.09f}, {0.17f, 0.46f, 0.09f}, 0);
    m.box_between({-0.28f, 0.06f, -0.07f}, {-0.17f, 0.42f, 0.07f}, 0);
    m.box_between({0.17f, 0.06f, -0.07f}, {0.28f, 0.42f, 0.07f}, 0);
    m.box_between({-0.15f, -0.5f, -0.08f}, {-0.02f, 0.02f, 0.08f}, 2);
    m.box_between({0.02f, -0.5f, -0.08f}, {0.15f, 0.02f, 0.08f}, 2);
  } else if (id == "car") {
    m.box_between({-0.5f, -0.18f, -0.24f}, {0.5f, 0.1f, 0.24f}, 1);
    m.box_between({-0.24f, 0.1f, -0.2f}, {0.22f, 0.34f, 0.2f}, 3);
    // Wheels 0.09 thick centred at z 0.26 reach from 0.215 to 0.305, so they start inside the
    // body's side at 0.24 and stand out from it.
    for (const auto& [x, z] : {std::pair{-0.3f, -0.26f}, {-0.3f, 0.26f}, {0.3f, -0.26f}, {0.3f, 0.26f}})
      m.cylinder({x, -0.22f, z}, 2, 14, 2, 0.13f, 0.09f);
  } else if (id == "tree") {
    m.cylinder({0, -0.3f, 0}, 1, 12, 5, 0.08f, 0.42f);
    const float low = -0.12f, high = 0.08f;
    fan(m, 0.32f, low, low + 0.42f, true, 14, 4);
    fan(m, 0.25f, high, high + 0.38f, true, 14, 4);
  } else if (id == "building") {
    m.box_between({-0.28f, -0.5f, -0.24f}, {0.28f, 0.34f, 0.24f}, 3);
    m.box_between({-0.2f, 0.34f, -0.17f}, {0.2f, 0.5f, 0.17f}, 2);
    for (int k = 0; k < 3; ++k) {
      const float step = 0.24f * static_cast<float>(k);
      // Window bands at y -0.34, -0.10 and 0.14. Their backs sit just behind the wall at z 0.24
      // and their fronts just before it, so no two faces share a plane.
      m.box_between({-0.22f, -0.34f + step, 0.239f}, {0.22f, -0.23f + step, 0.245f}, 0);
    }
  } else {
    return std::nullopt;
  }
  return m;
}

std::string write_glb(const Mesh& m, std::string_view name) {
  // The distinct colours in ascending order. A colour's place here, not its palette number, is its
  // material number in the file: the person uses 0, 2 and 3, which become materials 0, 1 and 2.
  std::vector<unsigned> used(m.materials.begin(), m.materials.end());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());

  std::vector<std::uint32_t> indices;
  indices.reserve(m.indices.size());
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // start, length, per used colour
  // One pass per used colour gathers its triangles into one unbroken run, so that a single
  // primitive can draw them. Vertices stay where they are; only the indices are reordered.
  for (unsigned colour : used) {
    const std::size_t start = indices.size();
    for (std::size_t t = 0; t < m.materials.size(); ++t)
      if (m.materials[t] == colour) indices.insert(indices.end(), m.indices.begin() + 3 * t, m.indices.begin() + 3 * t + 3);
    runs.emplace_back(start, indices.size() - start);
  }

  constexpr float kLargest = std::numeric_limits<float>::max();
  // Started at the opposite extremes so that the first vertex replaces both. glTF requires these
  // bounds on the position accessor.
  std::array<float, 3> lo{kLargest, kLargest, kLargest}, hi{-kLargest, -kLargest, -kLargest};
  for (std::size_t i = 0; i + 2 < m.positions.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], m.positions[i + k]);
      hi[k] = std::max(hi[k], m.positions[i + k]);
    }

  std::string bin;
  append_floats(bin, m.positions);
  append_floats(bin, m.normals);
  for (std::uint32_t v : indices) append_u32(bin, v);
  while (bin.size() % 4) bin.push_back('\0');
  const std::size_t n = m.vertex_count();
  // Byte lengths of positions and of indices; normals take p as well. For the cube p is 24 * 3 * 4
  // = 288 and ib is 36 * 4 = 144, so the normals start at 288, the indices at 576, and the block
  // is 720 bytes.
  const std::size_t p = m.positions.size() * 4, ib = indices.size() * 4;

  // Goes through the JSON writer so that quotes or backslashes in the name come out escaped.
  const std::string quoted = quor::json::Value(std::string(name)).dump();
  std::string json = "{\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(n) +
                     ",\"max\":" + floats(hi) + ",\"min\":" + floats(lo) +
                     ",\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(n) +
                     ",\"type\":\"VEC3\"}";
  // The offset is in bytes from the start of the index view, not of the buffer. These accessors
  // follow the two for positions and normals, so run k is accessor 2 + k, which the primitives
  // below rely on.
  for (const auto& [start, length] : runs)
    json += ",{\"bufferView\":2,\"byteOffset\":" + std::to_string(start * 4) +
            ",\"componentType\":5125,\"count\":" + std::to_string(length) + ",\"type\":\"SCALAR\"}";
  json += "],\"asset\":{\"generator\":\"Quorvine model library\",\"version\":\"2.0\"},\"bufferViews\":[";
  json += "{\"buffer\":0,\"byteLength\":" + std::to_string(p) + ",\"byteOffset\":0},";
  json += "{\"buffer\":0,\"byteLength\":" + std::to_string(p) + ",\"byteOffset\":" + std::to_string(p) + "},";
  json += "{\"buffer\":0,\"byteLength\":" + std::to_string(ib) + ",\"byteOffset\":" + std::to_string(2 * p) + "}]";
  json += ",\"buffers\":[{\"byteLength\":" + std::to_string(2 * p + ib) + "}],\"materials\":[";
  for (std::size_t k = 0; k < used.size(); ++k) {
    // An index past the palette would take its first row.
    const auto& rgba = kPalette[used[k] < kPalette.size() ? used[k] : 0];
    if (k) json += ',';
    json += "{\"pbrMetallicRoughness\":{\"baseColorFactor\":" + floats(rgba) + ",\"metallicFactor\":" + num(0.0f) +
            ",\"roughnessFactor\":" + num(0.75f) + "}}";
  }
  json += "],\"meshes\":[{\"name\":" + quoted + ",\"primitives\":[";
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (k) json += ',';
    json += "{\"attributes\":{\"NORMAL\":1,\"POSITION\":0},\"indices\":" + std::to_string(2 + k) +
            ",\"material\":" + std::to_string(k) + ",\"mode\":4}";
  }
  json += "]}],\"nodes\":[{\"mesh\":0,\"name\":" + quoted + "}],\"scene\":0,\"scenes\":[{\"nodes\":[0]}]}";
  while (json.size() % 4) json.push_back(' ');

  std::string out;
  out.reserve(28 + json.size() + bin.size());
  append_u32(out, 0x46546C67u);
  append_u32(out, 2);
  // The total counts 12 bytes of file header and two 8-byte chunk headers, hence 28. Both sizes
  // are taken after padding, since GLB chunks must end on a multiple of four.
  append_u32(out, static_cast<std::uint32_t>(28 + json.size() + bin.size()));
  append_u32(out, static_cast<std::uint32_t>(json.size()));
  append_u32(out, 0x4E4F534Au);
  out += json;
  append_u32(out, static_cast<std::uint32_t>(bin.size()));
  append_u32(out, 0x004E4942u);
  out += bin;
  return out;
}

std::optional<std::string> glb(std::string_view id) {
  const LibraryModel* row = model(id);
  std::optional<Mesh> built = mesh(id);
  // Both the table row and the recipe are needed: the row gives the display name written into the
  // file, the recipe its shape.
  if (!row || !built) return std::nullopt;
  return write_glb(*built, row->name);
}

}  // namespace quor::model_library
