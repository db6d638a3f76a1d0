/*
 * Turns a billboard's position, size and orientation into four quad corners with matching texture
 * coordinates, and stores the object in world records and object files. Update evaluates the pan
 * and rotation curves, and ComputeTexCoords later reads their values. The box from UpdateBounds
 * depends on size alone, so code that changes size must call it again. File loading and saving
 * wrap the same Save and Load used for the world record, whose fields must stay in the same order
 * on both sides.
 */
#include "world/Billboard.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "gfx/RenderDevice.h"
#include "shared/mathlib.h"
#include "shared/matrix.h"
#include "misc/ObjectResource.h"
#include "world/ObjectFile.h"
#include "world/ObjectProperties.h"

#include <string>

#include <cstring>

namespace
{
const char* const BILLBOARD = "Billboard";
// Indexed by the orientation value, so the order must match the BILLBOARD_ constants.
const char* const ORIENTATIONS[] = {"View", "Aimed", "X axis", "Y axis", "Z axis"};
constexpr int ORIENTATION_COUNT = 5;
constexpr float DEG_TO_RAD = 0.017453292f;
// Same order as the corners in ComputeCorners: corner 0 lies at plus width and plus height in the
// view case and gets (1, 1).
const vector3 CORNER_UV[4] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};

// With all set, a valid property is taken even when unmodified; otherwise it must also be marked
// as modified.
bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(BILLBOARD, name) && (all || list->IsModified(BILLBOARD, name));
}

matrix4 Translation(float u, float v)
{
    matrix4 m;
    m.SetTranslation(vector3(u, v, 0.0f));
    return m;
}
} // namespace

CBillboard::CBillboard()
{
    type = WorldObj_Billboard;
    fullBright = 1;
    offersControllerProperties = 1;
    // Panning needs a u and a v offset, rotation a single angle in degrees.
    texPanner.numComponents = 2;
    texRotator.numComponents = 1;
    UpdateBounds();
}

CBillboard::~CBillboard()
{
    ReleaseOcclusionQuery();
}

void CBillboard::ReleaseOcclusionQuery()
{
    // Without a device the record can't be given back, so the pointer is just dropped. Clearing it
    // lets Reset and the destructor both call this without a double release.
    if (occlusionQuery && g_RenderDevice)
        g_RenderDevice->ReleaseOcclusionQuery(occlusionQuery);
    occlusionQuery = nullptr;
}

void CBillboard::UpdateBounds()
{
    const float w = size.x * 0.5f, h = size.y * 0.5f;
    // The half width serves for depth too, because a quad turned about the vertical reaches as far
    // along z as along x. A size of 10 by 4 gives (-5, -2, -5) to (5, 2, 5).
    boundsMin = vector3(-w, -h, -w);
    boundsMax = vector3(w, h, w);
}

bool CBillboard::LoadMaterial()
{
    // A repeated load keeps the query it already has instead of leaking it.
    if (!occlusionQuery && g_RenderDevice)
        occlusionQuery = g_RenderDevice->CreateOcclusionQuery();
    material.SetTextureLayer(0, 2, "", "Base Texture", 0.0f, 0.0f, 0.0f);
    material.EnableTextureLayer(0, true);
    return true;
}

void CBillboard::Reset()
{
    CRenderableObject::Reset();
    ReleaseOcclusionQuery();
}

void CBillboard::Update(int frame, float dt)
{
    // A second call in the same frame must not advance the material twice.
    if (frame == lastUpdateFrame)
        return;
    CWorldObject::Update(frame, dt);
    // A disabled billboard still gets the base update, but its curves and material stand still.
    if (!enabled)
        return;
    texPanner.Evaluate(accumulatedTime);
    texRotator.Evaluate(accumulatedTime);
    material.Tick(dt);
}

void CBillboard::ComputeCorners()
{
    const vector3 p = GetWorldPosition();
    const float w = size.x * 0.5f, h = size.y * 0.5f;
    switch (orientation)
    {
    case BILLBOARD_VIEW:
        // The view vectors must be set before this runs; they span the quad in the screen's
        // directions.
        corners[0] = p + viewRight * w + viewUp * h;
        corners[1] = p - viewRight * w + viewUp * h;
        corners[2] = p - viewRight * w - viewUp * h;
        corners[3] = p + viewRight * w - viewUp * h;
        break;
    case BILLBOARD_AIMED:
    {
        float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
        rotation.ToYawPitchRoll(yaw, pitch, roll, true, true);
        const vector3 angles(pitch, yaw, roll);
        vector3 forward, right;
        AnglesToDirVectors(&angles, &forward, &right, nullptr);
        // The second edge is perpendicular to both forward and right, so the quad turns with the
        // object's rotation and ignores the view vectors.
        const vector3 v = CrossProduct(forward, right) * h;
        corners[0] = p + right * w + v;
        corners[1] = p - right * w + v;
        corners[2] = p - right * w - v;
        corners[3] = p + right * w - v;
        break;
    }
    case BILLBOARD_X_AXIS:
        // The quad lies in the plane x = p.x, with its width along z. The next two cases likewise
        // hold y and z fixed; for the y axis the height runs along z.
        corners[0] = vector3(p.x, p.y + h, p.z - w);
        corners[1] = vector3(p.x, p.y + h, p.z + w);
        corners[2] = vector3(p.x, p.y - h, p.z + w);
        corners[3] = vector3(p.x, p.y - h, p.z - w);
        break;
    case BILLBOARD_Y_AXIS:
        corners[0] = vector3(p.x + w, p.y, p.z - h);
        corners[1] = vector3(p.x - w, p.y, p.z - h);
        corners[2] = vector3(p.x - w, p.y, p.z + h);
        corners[3] = vector3(p.x + w, p.y, p.z + h);
        break;
    case BILLBOARD_Z_AXIS:
        corners[0] = vector3(p.x + w, p.y + h, p.z);
        corners[1] = vector3(p.x - w, p.y + h, p.z);
        corners[2] = vector3(p.x - w, p.y - h, p.z);
        corners[3] = vector3(p.x + w, p.y - h, p.z);
        break;
    default:
        // An orientation outside the five values leaves the corners of the last computation in
        // place.
        break;
    }
}

void CBillboard::ComputeTexCoords()
{
    matrix4 m;
    if (texRotator.value[0] != 0.0f)
    {
        // Turn about the texture's centre.
        m = Translation(-0.5f, -0.5f);
        m.RotateZ(texRotator.value[0] * DEG_TO_RAD);
        m = Translation(0.5f, 0.5f) * m;
    }
    // The pan goes into the translation column after the rotation, so the texture slides along the
    // quad's own u and v whatever its angle. With no rotation, a pan of (0.25, 0) moves corner 0
    // from (1, 1) to (1.25, 1).
    m.m[0][3] += texPanner.value[0];
    m.m[1][3] += texPanner.value[1];
    for (int i = 0; i < 4; ++i)
        texCoords[i] = m.TransformPoint(CORNER_UV[i]);
}

bool CBillboard::Save(CStoreBuffer* buffer)
{
    return CRenderableObject::Save(buffer) && buffer->WriteLong(orientation) &&
           buffer->WriteFloat(size.x) && buffer->WriteFloat(size.y) && material.Save(buffer) &&
           texPanner.Save(buffer) && texRotator.Save(buffer);
}

bool CBillboard::Load(CStoreBuffer* buffer)
{
    // The common record carries the bounds; they are not recomputed.
    return CRenderableObject::Load(buffer) && buffer->ReadLong(orientation) &&
           buffer->ReadFloat(size.x) && buffer->ReadFloat(size.y) && material.Load(buffer) &&
           texPanner.Load(buffer) && texRotator.Load(buffer);
}

bool CBillboard::SaveObjectFile(CStoreBuffer* buffer)
{
    return buffer->WriteString(name) && Save(buffer);
}

bool CBillboard::LoadObjectFile(CStoreBuffer* buffer)
{
    char stored[FILE_NAME_LIMIT + 1] = {};
    if (!buffer->ReadString(stored, FILE_NAME_LIMIT))
        return false;
    // The record holds the id of the billboard that was saved. The current one is put back even
    // when loading fails, so the object keeps its identity in the world.
    const int32_t keptId = id;
    const bool ok = Load(buffer);
    id = keptId;
    if (ok)
        SetName(stored);
    return ok;
}

bool CBillboard::SaveFile(const char* fileName)
{
    std::string path;
    if (!ObjectFilePath(fileName, ".bbrd", path))
        return false;
    CStoreBuffer buffer;
    // The content is built in memory first, so a failure there leaves an existing file untouched.
    if (!SaveObjectFile(&buffer) || !ReplaceObjectFile(path, buffer))
    {
        OutputPrintf(OUT_BOTH, "Failed to save billboard '%s'\n", path.c_str());
        return false;
    }
    return true;
}

bool CBillboard::LoadFile(const char* fileName)
{
    if (!CheckObjectFileName(fileName))
        return false;
    // A name given with an extension (a script's "spark.bbrd") loads the same file.
    std::string file = fileName;
    const size_t dot = file.find_last_of('.');
    // The dot counts as an extension only if no folder separator follows it and it isn't the first
    // character. "fx/spark.bbrd" becomes "fx/spark", while "fx.old/spark" keeps its dot.
    if (dot != std::string::npos && dot > 0 && file.find_first_of("\\/", dot) == std::string::npos)
        file.erase(dot);
    file += ".bbrd";
    CResource* resource =
        g_ResourceManager ? g_ResourceManager->LoadObjectResource(nullptr, file.c_str()) : nullptr;
    bool ok = false;
    if (resource)
    {
        // The resource manager only makes object resources of this list.
        ok = LoadObjectFile(&static_cast<CObjectResource*>(resource)->buffer);
        // The resource is needed just while its buffer is read, so it is released whether or not
        // the content was valid.
        g_ResourceManager->Release(resource);
    }
    if (!ok)
        OutputPrintf(OUT_BOTH, "Couldn't load billboard: '%s'\n", file.c_str());
    return ok;
}

void CBillboard::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CRenderableObject::GetProperties(list);
    list->AddVec2(BILLBOARD, "Size", size, PROPERTY_ARCHIVE);
    CPropertyEnum names;
    for (const char* entry : ORIENTATIONS)
        names.Add(entry);
    list->AddEnum(BILLBOARD, "Orientation", &names, PROPERTY_ARCHIVE);
    // AddEnum receives the names but no value, so the current orientation is stored in the entry
    // afterwards.
    if (CObjectProperty* p = list->Find(BILLBOARD, "Orientation"))
        p->intValue = orientation;
    list->AddAbstract(BILLBOARD, "TexPannerIpol", 0);
    list->AddAbstract(BILLBOARD, "TexRotatorIpol", 0);
}

void CBillboard::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CRenderableObject::SetProperties(list, all);
    if (Take(list, "Size", all))
    {
        const vector2 v = list->GetValVec2(BILLBOARD, "Size");
        // A size with a zero or negative side is refused as a whole: (0, 5) leaves both the old
        // size and its bounds.
        if (v.x > 0.0f && v.y > 0.0f)
        {
            size = v;
            UpdateBounds();
        }
    }
    if (Take(list, "Orientation", all))
    {
        const int value = list->GetValEnumI(BILLBOARD, "Orientation");
        // An index outside 0 to 4 has no case in ComputeCorners, so the old orientation stays.
        if (value >= 0 && value < ORIENTATION_COUNT)
            orientation = value;
    }
}
