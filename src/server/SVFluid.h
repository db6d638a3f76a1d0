// CSVFluid: the server's mesh of a fluid's volume (world object kind 21): a world mesh
// without surface bytes, hit by the camera line, with the description the collision
// scripts read.
#pragma once

#include "server/SVWorldMesh.h"

class CSVFluid : public CSVWorldMesh
{
public:
    static constexpr int DESCRIPTION_SIZE = 48;

    CSVFluid();
    ~CSVFluid() override = default;

    // The mesh record (no material bytes), then the description: zero-terminated text of
    // at most 47 characters.
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;

    void SetDescription(const char* text);
    const char* GetDescription() const { return description; }

    char description[DESCRIPTION_SIZE] = {};
};
