// CSVWorldMesh: the server's triangle mesh of the level (world object kind 2), read from
// the server-world-objects lump. It keeps its triangles, one surface byte per triangle
// and a mesh collision object in the physics space of its sector. The server world
// creates the collision object before the record is read and destroys it on Reset;
// while the collision object exists the vertex and index arrays are its triangle
// data, otherwise (no physics, one triangle, none) they are the mesh's own.
//
// The mesh is the owner of its collision object: the contact filter reads its
// blocking flag as "collides with entities".
#pragma once

#include "physics/OdeOwner.h"
#include "world/WorldObject.h"

#include <cstdint>

class COdeCollideMesh;
class OdeSystem;

class CSVWorldMesh : public CWorldObject, public OdeOwner
{
public:
    static constexpr int SECTOR_NAME_SIZE = 48;
    // Category bits of a world mesh's triangle geometry; it collides with nothing itself.
    static constexpr unsigned CATEGORY_BITS = 0x2;
    // IntersectSegmentAngleLimited: a cosine of -1 .. 0 maps to 90 .. 0 by this scale.
    static constexpr float ANGLE_SCALE = 57.29578f;

    CSVWorldMesh();
    ~CSVWorldMesh() override;

    // After the common record (little-endian):
    //   sector name   text     zero-terminated, at most 47 characters
    //   camera        u8       collides with the camera line
    //   blocking      u8       blocks path and sight segments (collides with entities)
    //   V             i32      vertex count
    //   I             i32      index count, 3 per triangle
    //   vertices      V x 3 f32
    //   triangles     I x i32  vertex indices
    //   materials     I/3 u8   only with hasMaterials (not for fluids)
    // Counts below 0, an I not a multiple of 3, counts beyond the bytes left or an index
    // outside the vertices fail before anything is allocated.
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    float IntersectRay(const CSegment& segment) override;

    bool IsOdeEnabled() const override { return enabled != 0; }
    bool CollidesWithEntities() const override { return blocking != 0; }

    // The smallest t of a hit, -1 for none.
    virtual float IntersectSegmentNearest(const CSegment& segment, bool twoSided) const;
    // The first triangle hit in index order and its t; -1 for none.
    int IntersectSegment(const CSegment& segment, float& t, bool twoSided) const;
    // The first triangle hit from its front side whose angle value (the cosine of the
    // normal and the segment scaled to degrees, 90 added when negative) is below the
    // limit; -1 for none.
    int IntersectSegmentAngleLimited(const CSegment& segment, float& t, float limit) const;

    void SetSectorName(const char* text);
    const char* GetSectorName() const { return sectorName; }
    int GetTriangleCount() const { return indexCount / 3; }
    // Corner c of triangle i.
    vector3 GetCorner(int triangle, int c) const;

    // The fields, in the order of the data model.
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    const float* vertices = nullptr; // 3 per vertex
    const int* indices = nullptr;    // 3 per triangle
    uint8_t* materials = nullptr;    // one per triangle
    uint8_t hasMaterials = 1;
    char sectorName[SECTOR_NAME_SIZE] = {};
    COdeCollideMesh* collideObject = nullptr;
    uint8_t cameraCollision = 0;
    uint8_t blocking = 1;
    // The physics system that made the collision object and destroys it.
    OdeSystem* physics = nullptr;

protected:
    // The record part a fluid extends.
    bool LoadMesh(CStoreBuffer* buffer);
    bool SaveMesh(CStoreBuffer* buffer);

private:
    void FreeGeometry();
    bool ReadGeometry(CStoreBuffer* buffer);

    float* ownVertices = nullptr;
    int* ownIndices = nullptr;
};
