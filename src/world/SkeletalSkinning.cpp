/*
 * Poses one Cal3D sub-mesh on the processor and writes its vertices interleaved into the caller's
 * memory. The usual path blends position, normal and tangent in a single loop over the bone
 * influences of each vertex. Sub-meshes with active morphs or springs take Cal3D's own physique
 * passes instead, through scratch arrays. Both paths end in the same 11-float layout, so the
 * caller need not know which one ran. Bone transforms are read as they stand, so the skeleton must
 * be up to date before the call.
 */
#include "world/SkeletalSkinning.h"

#include <cal3d/bone.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/physique.h>
#include <cal3d/skeleton.h>
#include <cal3d/submesh.h>

#include <cmath>
#include <vector>

namespace
{
// Divides by the length: (0, 3, 4) has length 5, so scale is 0.2 and out receives (0, 0.6, 0.8).
void Normalised(float x, float y, float z, float* out)
{
    const float scale = 1.0f / std::sqrt(x * x + y * y + z * z);
    out[0] = x * scale;
    out[1] = y * scale;
    out[2] = z * scale;
}

// Morph targets and springs: Cal3D's own passes into scratch arrays, then interleaved.
int WriteThroughPhysique(CalModel* model, CalSubmesh* submesh, float* out)
{
    const int count = submesh->getVertexCount();
    // The main array is read back 8 floats at a time: position at 0, normal at 3, u and v at 6.
    // Tangents start as zeros, which is what the output gets when map 0 has none enabled.
    std::vector<float> main(size_t(count) * 8), tangents(size_t(count) * 4, 0.0f);
    CalPhysique* physique = model->getPhysique();
    const int maps = int(submesh->getCoreSubmesh()->getVectorVectorTextureCoordinate().size());
    if (physique->calculateVerticesNormalsAndTexCoords(submesh, main.data(), maps > 0 ? 1 : 0) < 0)
        return -1;
    if (submesh->isTangentsEnabled(0))
        physique->calculateTangentSpaces(submesh, 0, tangents.data());
    for (int i = 0; i < count; ++i)
    {
        const float* m = &main[size_t(i) * 8];
        const float* t = &tangents[size_t(i) * 4];
        float* o = out + i * SKINNED_VERTEX_FLOATS;
        for (int k = 0; k < 6; ++k)
            o[k] = m[k];
        // Cal3D gives four floats per tangent; the fourth, the cross factor, has no place in the
        // output layout.
        o[6] = t[0], o[7] = t[1], o[8] = t[2];
        o[9] = maps > 0 ? m[6] : 0.0f;
        o[10] = maps > 0 ? m[7] : 0.0f;
    }
    return count;
}
} // namespace

int WriteSkinnedVertices(CalModel* model, CalSubmesh* submesh, float* out)
{
    CalSkeleton* skeleton = model->getSkeleton();
    if (!skeleton)
        return -1;
    CalCoreSubmesh* core = submesh->getCoreSubmesh();
    // Cal3D lowers the base weight by the morph weights, so a morph at 0.25 leaves 0.75 and the
    // plain blend below would miss it.
    if (submesh->getBaseWeight() != 1.0f ||
        (core->getSpringCount() > 0 && submesh->hasInternalData()))
        return WriteThroughPhysique(model, submesh, out);

    std::vector<CalBone*>& bones = skeleton->getVectorBone();
    std::vector<CalCoreSubmesh::Vertex>& vertices = core->getVectorVertex();
    auto& maps = core->getVectorVectorTextureCoordinate();
    const CalCoreSubmesh::TextureCoordinate* uv = maps.empty() ? nullptr : maps[0].data();
    auto& spaces = core->getVectorVectorTangentSpace();
    const CalCoreSubmesh::TangentSpace* tangents =
        submesh->isTangentsEnabled(0) && !spaces.empty() ? spaces[0].data() : nullptr;
    const int count = submesh->getVertexCount();
    const int boneCount = int(bones.size());

    // One pass over the influences gives position, normal and tangent together.
    for (int i = 0; i < count; ++i, out += SKINNED_VERTEX_FLOATS)
    {
        const CalCoreSubmesh::Vertex& vertex = vertices[size_t(i)];
        const CalVector& p = vertex.position;
        const CalVector& n = vertex.normal;
        const CalVector t = tangents ? tangents[i].tangent : CalVector(0, 0, 0);
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0, tx = 0, ty = 0, tz = 0;
        // A vertex bound to no bone keeps its core position, normal and tangent; the loop below
        // then adds nothing.
        if (vertex.vectorInfluence.empty())
        {
            px = p.x, py = p.y, pz = p.z;
            nx = n.x, ny = n.y, nz = n.z;
            tx = t.x, ty = t.y, tz = t.z;
        }
        for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
        {
            // A bone id outside the skeleton is passed over, so the bone vector is not read out of
            // range.
            if (influence.boneId < 0 || influence.boneId >= boneCount)
                continue;
            CalBone* bone = bones[size_t(influence.boneId)];
            const CalMatrix& m = bone->getTransformMatrix();
            const CalVector& b = bone->getTranslationBoneSpace();
            const float w = influence.weight;
            CalVector v(p);
            v *= m;
            // Only positions take the translation; normals and tangents are directions and are
            // just rotated. With weights 0.75 and 0.25, bones that shift x by 4 and 0 move the
            // vertex by 3.
            v += b;
            px += w * v.x, py += w * v.y, pz += w * v.z;
            CalVector vn(n);
            vn *= m;
            nx += w * vn.x, ny += w * vn.y, nz += w * vn.z;
            CalVector vt(t);
            vt *= m;
            tx += w * vt.x, ty += w * vt.y, tz += w * vt.z;
        }
        out[0] = px, out[1] = py, out[2] = pz;
        // A weighted sum of unit normals comes out short: two at right angles, weighted 0.5 each,
        // give a length of about 0.71.
        Normalised(nx, ny, nz, out + 3);
        if (tangents)
            Normalised(tx, ty, tz, out + 6);
        else
            out[6] = out[7] = out[8] = 0.0f;
        out[9] = uv ? uv[i].u : 0.0f;
        out[10] = uv ? uv[i].v : 0.0f;
    }
    return count;
}
