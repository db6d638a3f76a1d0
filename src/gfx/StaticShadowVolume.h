// CStaticShadowVolume: the shadow volume of a mesh that does not move. Every triangle
// gets vertices that carry its face normal, and two zero-area triangles are inserted
// along every edge where triangles of different normals meet; the shadow-volume shader
// pushes each vertex whose normal faces away from the light further away, which turns
// back faces into the far cap and stretches the zero-area triangles along the
// silhouette into side walls. Nothing is computed per light or frame, so such a volume
// exists only for a closed mesh.
#pragma once

#include "gfx/ShadowVolume.h"

class CStaticShadowVolume : public CShadowVolume
{
public:
    // Vertex numbers of the output are 16-bit.
    static constexpr int MAX_VERTICES = 65535;

    CStaticShadowVolume() = default;
    ~CStaticShadowVolume() override = default;

    bool Build(CVertexBuffer* vertices, CIndexBuffer* indices, CMesh* mesh) override;
};
