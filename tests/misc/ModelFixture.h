// Model resources over a live render device: a resource manager with the texture and
// model factories, the models folder of the fixture's tree, and writers of .smdl files.
#pragma once

#include "../gfx/TextureFixture.h"

#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"

#include <string>

class ModelFixture : public TextureGL
{
protected:
    void SetUp() override
    {
        TextureGL::SetUp();
        InstallModelResourceFactories(&manager);
        dir.MakeDir("models");
        dir.MakeDir("3dfiles");
    }
    void TearDown() override
    {
        manager.DeleteAll();
        RemoveModelResourceFactories(&manager);
        TextureGL::TearDown();
    }
    std::string ModelsPath(const std::string& relative) const
    {
        return dir.EngineJoin("models\\" + relative);
    }
    std::string Bytes(const CStoreBuffer& buffer) const
    {
        return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                           size_t(buffer.GetLength()));
    }
};

// A mesh of `quads` unit quads in a row: 4 vertices and 6 indices each, one sub-mesh
// over all of them with the given material.
inline CSMDLMesh* MakeQuadMesh(int quads, int material)
{
    auto* mesh = new CSMDLMesh;
    mesh->vertexCount = 4 * quads;
    mesh->indexCount = 6 * quads;
    mesh->positions = new float[size_t(mesh->vertexCount) * 3];
    mesh->texCoords = new float[size_t(mesh->vertexCount) * 2];
    mesh->indices = new uint16_t[size_t(mesh->indexCount)];
    for (int q = 0; q < quads; ++q)
    {
        const float x = float(q) * 2;
        const float p[4][3] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
        for (int k = 0; k < 4; ++k)
        {
            for (int c = 0; c < 3; ++c)
                mesh->positions[(4 * q + k) * 3 + c] = p[k][c];
            mesh->texCoords[(4 * q + k) * 2] = p[k][0] - x;
            mesh->texCoords[(4 * q + k) * 2 + 1] = p[k][1];
        }
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            mesh->indices[6 * q + k] = uint16_t(4 * q + idx[k]);
    }
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    sub->materialIndex = material;
    sub->indexCount = mesh->indexCount;
    sub->indices = new uint16_t[size_t(sub->indexCount)];
    std::copy(mesh->indices, mesh->indices + mesh->indexCount, sub->indices);
    sub->unlit = 1;
    for (int c = 0; c < 3; ++c)
    {
        mesh->boundsMin[c] = 0;
        mesh->boundsMax[c] = 1;
    }
    mesh->boundsMax[0] = float(2 * quads - 1);
    mesh->transparency = 0.5f;
    mesh->shadowMode = 0;
    return mesh;
}

// A closed tetrahedron (4 vertices, 12 indices) that casts a shadow volume.
inline CSMDLMesh* MakeTetraMesh()
{
    CSMDLMesh* mesh = MakeQuadMesh(1, -1);
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::copy(&p[0][0], &p[0][0] + 12, mesh->positions);
    delete[] mesh->indices;
    const uint16_t idx[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    mesh->indexCount = 12;
    mesh->indices = new uint16_t[12];
    std::copy(idx, idx + 12, mesh->indices);
    CMDLSubMesh* sub = mesh->GetSubMesh(0);
    delete[] sub->indices;
    sub->indexCount = 12;
    sub->indices = new uint16_t[12];
    std::copy(idx, idx + 12, sub->indices);
    mesh->shadowMode = 1;
    return mesh;
}
