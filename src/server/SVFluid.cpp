#include "server/SVFluid.h"

#include "common/StoreBuffer.h"

#include <cstdio>

CSVFluid::CSVFluid()
{
    type = WorldObj_SVFluid;
    cameraCollision = 1;
    hasMaterials = 0;
    SetDescription("Water");
}

void CSVFluid::SetDescription(const char* text)
{
    std::snprintf(description, sizeof(description), "%s", text ? text : "");
}

bool CSVFluid::Load(CStoreBuffer* buffer)
{
    if (!LoadMesh(buffer) || buffer->GetRemaining() <= 0)
        return false;
    buffer->ReadString(description, DESCRIPTION_SIZE - 1);
    return true;
}

bool CSVFluid::Save(CStoreBuffer* buffer)
{
    return SaveMesh(buffer) && buffer->WriteString(description);
}
