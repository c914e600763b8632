#pragma once
#include <vector>

#include "engine/Math.h"

namespace engine::ui {

// One vertex of a UI mesh.
struct UIVertex {
    Vector3 position;
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
    Color32 color{255, 255, 255, 255};
    Vector4 uv0;
    Vector4 uv1;
    bool operator==(const UIVertex&) const = default;
};

// The built mesh of a graphic, as a renderer would upload it.
struct UIMesh {
    std::vector<Vector3> vertices;
    std::vector<Color32> colors;
    std::vector<Vector4> uv0;
    std::vector<Vector4> uv1;
    std::vector<int> triangles;
    void Clear() {
        vertices.clear();
        colors.clear();
        uv0.clear();
        uv1.clear();
        triangles.clear();
    }
};

// Builds a UI mesh: vertices plus a triangle index list. Quads are four vertices and the
// triangles (0, 1, 2) and (2, 3, 0). The triangle stream is the list of vertices the indices
// name, three per triangle (six per quad).
class VertexHelper {
public:
    VertexHelper() = default;
    explicit VertexHelper(const UIMesh& m);

    void Clear() {
        verts_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return int(verts_.size()); }
    int currentIndexCount() const { return int(indices_.size()); }

    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddVert(Vector3 position, Color32 color, Vector4 uv0);
    void AddTriangle(int a, int b, int c);
    // Four vertices in order, triangles 0, 1, 2 and 2, 3, 0.
    void AddUIVertexQuad(const UIVertex (&quad)[4]);
    // Vertices with explicit indices (relative to the vertices added by this call).
    void AddUIVertexStream(const std::vector<UIVertex>& verts, const std::vector<int>& indices);
    // Replaces nothing: appends a stream of triangles, three vertices each, as they come.
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);

    void PopulateUIVertex(UIVertex& out, int i) const { out = verts_.at(size_t(i)); }
    void SetUIVertex(const UIVertex& v, int i) { verts_.at(size_t(i)) = v; }
    // The triangle stream: one vertex per index.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;

    void FillMesh(UIMesh& mesh) const;

    const std::vector<UIVertex>& vertices() const { return verts_; }
    const std::vector<int>& indices() const { return indices_; }

private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

} // namespace engine::ui
