// Small meshes for the geometry tests, as positions and triangle-list indices.
#pragma once

#include "shared/vector.h"

#include <cstdint>
#include <vector>

struct MeshData
{
    std::vector<vector3> positions;
    std::vector<uint16_t> indices;
};

// The cube -1..1 with outward counter-clockwise faces, its corners split per face (24
// vertices, 12 triangles), as a mesh with normals would hold it.
inline MeshData Cube()
{
    MeshData m;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : {1.0f, -1.0f})
        {
            vector3 n, u, v;
            n[axis] = sign;
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = 1.0f;
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            uint16_t base = uint16_t(m.positions.size());
            for (int k = 0; k < 4; ++k)
            {
                int c = sign > 0 ? k : 3 - k;
                m.positions.push_back(n + u * su[c] + v * sv[c]);
            }
            for (int i : {0, 1, 2, 0, 2, 3})
                m.indices.push_back(uint16_t(base + i));
        }
    }
    return m;
}

// Two triangles of a square in the xy plane: one inner edge, four border edges.
inline MeshData OpenQuad()
{
    return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}};
}

// A closed torus of rings x sides quads (two triangles each); `jitter` moves every
// vertex a little so that no two triangles are coplanar.
inline MeshData Torus(int rings, int sides, float jitter = 0.0f)
{
    MeshData m;
    uint32_t seed = 7;
    for (int i = 0; i < rings; ++i)
    {
        for (int j = 0; j < sides; ++j)
        {
            float u = 6.2831853f * float(i) / float(rings),
                  v = 6.2831853f * float(j) / float(sides);
            float r = 3.0f + std::cos(v);
            vector3 p(r * std::cos(u), r * std::sin(u), std::sin(v));
            seed = seed * 1103515245u + 12345u;
            p *= 1.0f + jitter * (float((seed >> 16) & 1023) / 1023.0f - 0.5f);
            m.positions.push_back(p);
        }
    }
    auto at = [&](int i, int j) { return uint16_t((i % rings) * sides + (j % sides)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j)
            for (uint16_t index : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                   at(i + 1, j + 1), at(i, j + 1)})
                m.indices.push_back(index);
    return m;
}
