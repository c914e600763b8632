/*
 * Collects vertices and triangle indices and converts them to and from a UIMesh or a flat triangle
 * stream. The quad and stream adders offset their indices by the vertex count at entry, so they
 * can follow earlier geometry. Normals and tangents live only in the builder, since a UIMesh has
 * no place for them.
 */
#include "engine/ui/VertexHelper.h"

#include "engine/HostError.h"

namespace engine::ui {

VertexHelper::VertexHelper(const UIMesh& m) {
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        UIVertex v;
        v.position = m.vertices[i];
        // The attribute arrays may be shorter than the positions; vertices beyond their end keep
        // UIVertex's defaults, such as white.
        if (i < m.colors.size()) v.color = m.colors[i];
        if (i < m.uv0.size()) v.uv0 = m.uv0[i];
        if (i < m.uv1.size()) v.uv1 = m.uv1[i];
        verts_.push_back(v);
    }
    indices_ = m.triangles;
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector4 uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    verts_.push_back(v);
}

void VertexHelper::AddTriangle(int a, int b, int c) {
    // These indices are absolute, so the vertices must be added before the triangle.
    int n = currentVertCount();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
        throw HostError("VertexHelper.AddTriangle: index out of range");
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
    int start = currentVertCount();
    for (const auto& v : quad) verts_.push_back(v);
    indices_.insert(indices_.end(), {start, start + 1, start + 2, start + 2, start + 3, start});
}

void VertexHelper::AddUIVertexStream(const std::vector<UIVertex>& verts, const std::vector<int>& indices) {
    int start = currentVertCount();
    // Every index is checked before anything is appended, so this throw leaves the mesh unchanged.
    for (int i : indices)
        if (i < 0 || size_t(i) >= verts.size()) throw HostError("VertexHelper.AddUIVertexStream: index out of range");
    verts_.insert(verts_.end(), verts.begin(), verts.end());
    for (int i : indices) indices_.push_back(start + i);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    int start = currentVertCount();
    // Leftover vertices that make no full triangle are dropped: seven vertices give two triangles.
    size_t n = stream.size() - stream.size() % 3;
    for (size_t i = 0; i < n; ++i) {
        verts_.push_back(stream[i]);
        indices_.push_back(start + int(i));
    }
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    // Shared vertices are repeated, so a quad's four become six.
    for (int i : indices_) stream.push_back(verts_[size_t(i)]);
}

void VertexHelper::FillMesh(UIMesh& mesh) const {
    mesh.Clear();
    for (const auto& v : verts_) {
        mesh.vertices.push_back(v.position);
        mesh.colors.push_back(v.color);
        mesh.uv0.push_back(v.uv0);
        mesh.uv1.push_back(v.uv1);
    }
    mesh.triangles = indices_;
}

} // namespace engine::ui
