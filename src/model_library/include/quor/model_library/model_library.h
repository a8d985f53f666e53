// The twelve ready-made 3D models: their table, the flat-shaded meshes built from a few solids, and the
// GLB (binary glTF 2.0) bytes written from a mesh. Pure arithmetic, no deck.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::model_library {

struct LibraryModel {
  std::string_view id;
  std::string_view name;
  std::string_view category;
};

// In the order the gallery shows them.
std::span<const LibraryModel> models();
// The row with exactly this id.
const LibraryModel* model(std::string_view id);

using Vec3 = std::array<float, 3>;

// Vertices are never shared between faces: each face brings its own, all with the face's normal.
struct Mesh {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<std::uint32_t> indices;
  // One palette index per triangle.
  std::vector<unsigned> materials;

  std::size_t vertex_count() const { return positions.size() / 3; }
  std::size_t triangle_count() const { return materials.size(); }

  void triangle(Vec3 a, Vec3 b, Vec3 c, unsigned colour);
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, unsigned colour);
  void box_between(Vec3 lo, Vec3 hi, unsigned colour);
  void sphere(Vec3 centre, int rings, int segments, unsigned colour, float radius);
  // Axis 1 is y, 2 is z.
  void cylinder(Vec3 centre, int axis, int segments, unsigned colour, float radius, float length);
};

// The mesh of a listed model, or none for an id the generator does not know.
std::optional<Mesh> mesh(std::string_view id);
// The GLB bytes of a listed model, or none.
std::optional<std::string> glb(std::string_view id);
// The GLB of any mesh under a name.
std::string write_glb(const Mesh& mesh, std::string_view name);

}  // namespace quor::model_library
