// The map build from a VXM scene. The order of the steps is the scene's meaning: sectors
// exist before meshes name them, every mesh is in its sector's box before the sector's
// tree is made over that box, and the trees exist before anything is inserted into them;
// portals and lights come last, once the sectors they join and light are complete.
//
// Positions: the scene's node matrix N (the inverse of the node's rotation, then its
// position) places a point, and the engine's axes are the scene's turned -90 degrees
// about X (R). An object is placed at P = R(node position); the vertices of meshes and
// path blockers are R(N p) - P, relative to P, so the object keeps no rotation. Portals
// keep world coordinates, as the sectors test them.
//
// Everything the scene indexes (positions, texture coordinates, corners, material
// groups) is checked before use: a node that breaks a bound is skipped with a message.
// A mesh whose mended vertices no longer fit 16-bit indices is skipped as well.
#include "editor/MapBuild.h"

#include "editor/Editor.h"
#include "editor/MapBuildTangents.h"
#include "editor/WorldEditor.h"

#include "common/FileManager.h"
#include "common/HashTable.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "vxmfile/VXMFile.h"
#include "vxmfile/VXMRules.h"
#include "world/ConnectorObject.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectProperties.h"
#include "world/PathBlocker.h"
#include "world/Sector.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Passed to FatalError as the source name beside a line number, for the out-of-memory reports
// below.
const char* const SOURCE = "..\\editor\\WorldEditor";
// 16-bit indices reach this many vertices.
constexpr size_t MAX_MESH_VERTICES = 65535;
// Tree kind and objects per node of the sectors the build makes.
constexpr int SECTOR_TREE_KIND = 1;
constexpr int SECTOR_NODE_OBJECTS = 10;
constexpr int SECTOR_TABLE_BUCKETS = 16;
// The longest full path accepted, folder and ".vxm" included: a path of 255 characters passes and
// one of 256 is turned away by CEditor::MapBuild.
constexpr int SCENE_PATH_LIMIT = 255;

// Where a message goes. The console receives it in both cases; TO_BOTH puts it into the log as
// well.
enum Destination
{
    TO_CONSOLE,
    TO_BOTH,
};

// The format attribute lets the compiler check the arguments against the format: parameter 2 is
// the format string and the variable ones start at 3.
void Say(Destination where, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(Destination where, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the message to 1023 characters and a terminator, so a long scene name
    // shortens the message and does not overrun the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (where == TO_BOTH)
        LogPrintfCategory(MSG_EDITOR, "%s", text);
    // The finished text goes out through "%s", since it may hold names from the scene: a percent
    // sign in a mesh name must not be read as a format again.
    ConsolePrintfCategory(MSG_EDITOR, "%s", text);
}

// A switch counts as on when its value is anything but zero. Without a variable system every
// switch reads as off, so the build would then make no meshes, blockers or lights.
bool VarOn(const char* name)
{
    return g_VarSystem && g_VarSystem->GetFloat(name) != 0.0f;
}

// The words of a node name, split at blanks.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p)
    {
        // The terminator is handled like a blank so that the last word is stored too. Empty words
        // are dropped, so "portal  a b" with two blanks still gives three words. Tabs do not
        // split.
        if (*p == ' ' || !*p)
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (!*p)
                break;
        }
        else
            word += *p;
    }
    return words;
}

// The text after the first blank; null when there is none.
const char* AfterFirstBlank(const char* text)
{
    // Everything after the blank is kept, further blanks included: "sector north hall" gives
    // "north hall". That is how a sector's name may hold blanks, which Words would split.
    const char* blank = std::strchr(text, ' ');
    return blank ? blank + 1 : nullptr;
}

// A scene name may name a sub-folder of 3dfilesdir but never leave it.
bool StaysInside(const char* name)
{
    // An empty name fails here, and so does one starting with a slash of either kind, which would
    // name a path from the root.
    if (!name[0] || name[0] == '\\' || name[0] == '/')
        return false;
    // A drive prefix such as "c:" is refused. The cast matters because isalpha is undefined for
    // negative values, which a plain char may hold for letters outside ASCII.
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    for (const char* p = name; *p;)
    {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        // Only a whole component of two dots is refused, wherever it stands: "maps/../town" fails,
        // while "..town" and "town..old" pass because their components are longer than two
        // characters.
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// The box a new sector collects from the meshes put into it.
class SectorBox : public CHashNode
{
public:
    CBBox box;
};

// Maps a sector's name to the box that grows as meshes join it. It lives for one BuildWorld call
// and owns its nodes. Copying is disabled because two tables holding the same nodes would both
// delete them.
class SectorTable
{
public:
    SectorTable() : list(SECTOR_TABLE_BUCKETS) {}
    ~SectorTable()
    {
        while (auto* node = static_cast<SectorBox*>(list.GetHead()))
        {
            // A node is unlinked before it is deleted, so the list's head moves on and the loop
            // ends once the list is empty. The table itself is freed after the last node has gone.
            node->Remove();
            delete node;
        }
        list.FreeTable();
    }
    SectorTable(const SectorTable&) = delete;
    SectorTable& operator=(const SectorTable&) = delete;

    void Add(const char* name)
    {
        auto* node = new (std::nothrow) SectorBox;
        if (!node)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return;
        }
        node->SetName(name);
        // The box starts out empty, so the first mesh added defines it alone and the world's
        // origin is not drawn in.
        node->box.Reset();
        list.AddTail(node);
    }
    CBBox* Find(const char* name) const
    {
        // A null name is allowed and finds nothing. BuildWorld relies on this for meshes whose
        // parent gives no sector name.
        CStrNode* link = name ? list.table.Find(name) : nullptr;
        return link ? &static_cast<SectorBox*>(link->ptr)->box : nullptr;
    }

private:
    CHashList list;
};

// The node matrix and the turn: R(N x p).
class Placement
{
public:
    explicit Placement(const CVXMObject& node)
    {
        // The node's rotation is inverted before it becomes a matrix; World then applies it to the
        // point, adds the position and turns the axes last. World of the zero point is therefore
        // equal to Origin.
        node.rotation.Inverse().ToRotationMatrix(rotation);
        translation = node.position;
        origin = VXMToEngineAxes(node.position);
    }
    // Takes a point of the node to engine world coordinates. Meshes and path blockers subtract
    // Origin from the result, while portals keep it as it is.
    vector3 World(const vector3& p) const
    {
        return VXMToEngineAxes(rotation.Transform(p) + translation);
    }
    // P: where the object is placed.
    const vector3& Origin() const { return origin; }

private:
    matrix3 rotation;
    vector3 translation;
    vector3 origin;
};

// The material of a sub-mesh: shader, texture layers and textures, as the scene's
// material gives them.
void ApplyMaterial(CMaterial& material, const CVXMMaterial* source, const CList& textures,
                   const char* meshName)
{
    bool shaderSet = false;
    if (source)
    {
        char shader[CResource::PATH_SIZE];
        std::snprintf(shader, sizeof(shader), "%s", VXMFilePart(source->shaderName.Get()));
        // The stripping works in place, with the same buffer as source and target. The scene gives
        // a file name, possibly with folders, and SetShader gets the bare name.
        CFileManager::StripExtension(shader, shader);
        // An empty name and the text "(No shader selected)" both mean that the material has no
        // shader of its own, so the one named by ed_mapbuild_defshader is used. A shader that is
        // named but cannot be set does not fall back to the default; it is reported below.
        const bool useDefault = !shader[0] || strcasecmp(shader, "(No shader selected)") == 0;
        if (useDefault)
        {
            const char* fallback =
                g_VarSystem ? g_VarSystem->GetString("ed_mapbuild_defshader") : nullptr;
            std::snprintf(shader, sizeof(shader), "%s", fallback ? fallback : "");
        }
        shaderSet = material.SetShader(shader);
        if (!shaderSet)
            Say(TO_BOTH,
                useDefault ? "Failed to set default shader '%s' for static mesh '%s'\n"
                           : "Failed to set shader '%s' for static mesh '%s'\n",
                shader, meshName);
    }
    // Without a base texture the whole texture part is skipped, the normal map included, and only
    // LoadTextures still runs.
    const char* base = source ? VXMTextureFile(&textures, source->baseTextureId) : nullptr;
    if (base)
    {
        const char* normal = VXMTextureFile(&textures, source->normalMapTextureId);
        if (shaderSet)
        {
            // Layers are looked up by description because their positions depend on the shader set
            // above. A negative index means that the shader has no such layer, and the texture is
            // then left out with a message.
            const int baseLayer = material.GetTextureLayerIndexByDesc("Base Texture");
            if (baseLayer >= 0)
                material.SetLayerTexture(baseLayer, base);
            else
                Say(TO_BOTH, "Base Texture not required by shader for mesh '%s'. Ignoring...\n",
                    meshName);
            const int normalLayer = material.GetTextureLayerIndexByDesc("Normal Map");
            if (!normal && normalLayer >= 0)
            {
                // The normal map beside the base texture: rock.tga -> rock_dot3.tga.
                std::string name(base);
                const size_t dot = name.rfind('.');
                // A name without a dot gets the suffix at its end: "rock" becomes "rock_dot3". The
                // scene's own normal map takes precedence, so this name is built only when it
                // gives none and the shader has a layer for one.
                name = dot == std::string::npos
                           ? name + "_dot3"
                           : name.substr(0, dot) + "_dot3." + name.substr(dot + 1);
                material.SetLayerTexture(normalLayer, name.c_str());
            }
            else if (normal && normalLayer >= 0)
                material.SetLayerTexture(normalLayer, normal);
            else if (normal)
                Say(TO_BOTH, "Normal Map not required by shader for mesh '%s'. Ignoring...\n",
                    meshName);
        }
        else
        {
            // With no shader there are no layers to look up, so they are made by hand: the base
            // texture in layer 0 and, if the scene names one, the normal map in layer 1.
            material.SetTextureLayer(0, TK_Texture2D, base, "Base Texture", 0, 0, 0);
            material.EnableTextureLayer(0, true);
            if (normal)
                material.SetTextureLayer(1, TK_Texture2D, normal, "Normal Map", 0, 0, 0);
        }
    }
    material.LoadTextures();
}

// The mended vertices into a buffer of the renderer's tangent-space format.
CVertexBuffer* MakeVertexBuffer(const std::vector<TangentVertex>& vertices)
{
    // Returns an unlocked, filled buffer that the caller has to release or hand to a mesh, or
    // null. When the lock fails, the buffer is released here, so null leaves nothing to clean up.
    // The caller has already limited the vertex count, so the cast to int keeps its value.
    CVertexBuffer* vb =
        g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_TANGENT_BINORMAL, int(vertices.size()));
    if (!vb)
        return nullptr;
    if (!vb->Lock(LOCK_WRITE))
    {
        g_RenderDevice->ReleaseVertexBuffer(vb);
        return nullptr;
    }
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const TangentVertex& v = vertices[i];
        vb->SetPosition(int(i), v.position);
        vb->SetNormal(int(i), v.normal);
        vb->SetTangent(int(i), v.tangent);
        vb->SetBinormal(int(i), v.binormal);
        vb->SetTexCoord(int(i), 0, vector2(v.u, v.v));
    }
    vb->Unlock();
    return vb;
}

// The index counterpart of MakeVertexBuffer, with the same rule: a buffer for the caller to
// release or hand on, or null with nothing left behind.
CIndexBuffer* MakeIndexBuffer(const std::vector<uint16_t>& indices)
{
    CIndexBuffer* ib = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, int(indices.size()));
    if (!ib)
        return nullptr;
    if (!ib->Lock(LOCK_WRITE))
    {
        g_RenderDevice->ReleaseIndexBuffer(ib);
        return nullptr;
    }
    ib->SetData(indices.data());
    ib->Unlock();
    return ib;
}

// Kept properties go over to the rebuilt object, all but its place.
void ApplyKeptProperties(CWorldObject* object, CObjectProperties& kept)
{
    // The rebuilt object stands where the scene now puts it. Left in the set, the old position
    // would overwrite the one just taken from the node.
    kept.Remove("Movement", "Position");
    object->SetProperties(&kept, true);
}
} // namespace

// ---- Static meshes

CStaticMesh* CWorldEditor::MakeStaticMeshFromVXM(const CVXMFile& scene, const CVXMMesh* node)
{
    // The work falls into two halves. Up to the vertex limit only local data is built, so a bad
    // node returns null with nothing to undo. After CreateStaticMesh the object belongs to the
    // world, so each later failure has to destroy it before returning.
    const char* meshName = node->name.Get();
    const CVXMConsolidatedMesh* block = node->consolidated.get();
    if (!block)
    {
        Say(TO_BOTH, "Not a consolidated vxm mesh: '%s'. Ignoring...\n", meshName);
        return nullptr;
    }
    if (!block->hasTexCoords)
    {
        Say(TO_BOTH, "vxm mesh '%s' doesn't has texture coords. Ignoring...\n", meshName);
        return nullptr;
    }
    // The groups' corners become the vertices, so the triangles may use no others.
    size_t groupCorners = 0;
    for (const auto& group : block->materialGroups)
        groupCorners += group.cornerCount;
    // Triangles index the corners of all groups taken together. With groups of 6 and 3 corners,
    // groupCorners is 9 and a triangle may use 0 to 8; an index of 9 rejects the mesh.
    bool valid = VXMIndicesInRange(*block);
    for (size_t i = 0; valid && i < block->triangles.size(); ++i)
        valid = block->triangles[i] < groupCorners;
    if (!valid)
    {
        Say(TO_BOTH, "vxm mesh '%s' has invalid indices. Ignoring...\n", meshName);
        return nullptr;
    }
    if (!g_RenderDevice)
        return nullptr;

    const Placement place(*node);
    const vector3& origin = place.Origin();
    std::vector<TangentVertex> vertices;
    vertices.reserve(groupCorners);
    std::vector<VXMTexCoordRule> rules;
    CBBox box;
    box.Reset();
    const size_t stride = VXMTexCoordStride(*block);
    // Runs on across the groups and is not reset for each one. With groups of 6 and 3 corners, the
    // second group reads corners 6 to 8, which keeps vertex numbers equal to the corner numbers
    // the triangles use.
    size_t corner = 0;
    for (const auto& group : block->materialGroups)
    {
        const auto* material =
            static_cast<const CVXMMaterial*>(FindVXMItemById(&scene.materials, group.materialId));
        // One rule per group turns the scene's texture coordinates into those of the vertex,
        // following the group's material. A negative material id gives the rule a null material.
        rules.emplace_back(group.materialId >= 0 ? material : nullptr);
        for (uint32_t i = 0; i < group.cornerCount; ++i, ++corner)
        {
            TangentVertex v;
            // Vertices are stored relative to the object's position, and the box is gathered from
            // them, so it is relative as well. The rotation is already worked into them, which is
            // why the object gets a position and no rotation.
            v.position = place.World(block->positions[block->positionIndices[corner]]) - origin;
            box.AddPoint(v.position);
            // Texture coordinates lie in one flat float array, stride floats to an entry. With a
            // stride of 3, index 4 starts at float 12, and the first two floats are used.
            const float* st = &block->texCoords[block->texCoordIndices[corner] * stride];
            rules.back().Apply(st[0], st[1], v.u, v.v);
            vertices.push_back(v);
        }
    }
    std::vector<uint32_t> indices(block->triangles.begin(), block->triangles.end());
    MendTangentSpace(vertices, indices);
    // The count is taken after the mending, which may change it; a check on the corner count alone
    // would not cover what goes into the buffers.
    if (vertices.size() > MAX_MESH_VERTICES)
    {
        Say(TO_BOTH, "vxm mesh '%s' has too many vertices. Ignoring...\n", meshName);
        return nullptr;
    }

    CStaticMesh* object = CreateStaticMesh(meshName, true);
    if (!object)
        return nullptr;
    CMesh* mesh = object->CreateMesh();
    if (!mesh)
    {
        DestroyStaticMesh(object);
        return nullptr;
    }
    object->SetPosition(origin);

    // The narrowing to 16 bits loses nothing: with at most 65535 vertices, the highest index is
    // 65534.
    const std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
    size_t firstIndex = 0;
    // Sub-meshes are made in the order of the groups, and firstIndex steps through the shared
    // index list. Groups of 2 and 1 triangles take indices 0 to 5 and 6 to 8. A group without
    // triangles still gets its sub-mesh and material, so sub-mesh numbers match group numbers.
    for (size_t g = 0; g < block->materialGroups.size(); ++g)
    {
        const auto& group = block->materialGroups[g];
        CSubMesh* sub = mesh->CreateSubMesh();
        if (!sub)
        {
            DestroyStaticMesh(object);
            return nullptr;
        }
        const auto* material = group.materialId >= 0
                                   ? static_cast<const CVXMMaterial*>(
                                         FindVXMItemById(&scene.materials, group.materialId))
                                   : nullptr;
        ApplyMaterial(sub->material, material, scene.textures, meshName);
        const size_t count = size_t(group.triangleCount) * 3;
        if (count > 0 && !sub->SetIndices(shortIndices.data() + firstIndex, int(count)))
        {
            DestroyStaticMesh(object);
            return nullptr;
        }
        firstIndex += count;
    }
    CVertexBuffer* vb = MakeVertexBuffer(vertices);
    CIndexBuffer* ib = vb ? MakeIndexBuffer(shortIndices) : nullptr;
    if (!vb || !ib)
    {
        // The vertex buffer has not been given to the mesh yet, so destroying the object would not
        // release it. The index buffer needs no such step: it is asked for last, and when it
        // exists both do.
        if (vb)
            g_RenderDevice->ReleaseVertexBuffer(vb);
        DestroyStaticMesh(object);
        return nullptr;
    }
    mesh->SetBuffers(vb, ib);

    // Object and mesh get the same bounds, relative to the object's position. BuildWorld asks for
    // the mesh's world box right afterwards to grow the sector, so they must be set before this
    // returns.
    object->boundsMin = mesh->boundsMin = box.min;
    object->boundsMax = mesh->boundsMax = box.max;
    if (!node->b[0])
        mesh->SetShadowMode(SHADOW_NONE);
    return object;
}

// ---- Path blockers, portals, lights

CPathBlocker* CWorldEditor::MakePathBlockerFromVXM(const CVXMMesh* node)
{
    const char* blockerName = node->name.Get();
    const CVXMConsolidatedMesh* block = node->consolidated.get();
    if (!block)
    {
        Say(TO_BOTH, "Not a consolidated vxm mesh: '%s'. Ignoring...\n", blockerName);
        return nullptr;
    }
    // A blocker needs positions and triangles only, so texture coordinates and material groups are
    // not looked at. Each corner becomes a point of its own, even where corners share a position,
    // and triangles are therefore checked against the corner count.
    const size_t corners = block->positionIndices.size();
    bool valid = true;
    for (size_t i = 0; valid && i < corners; ++i)
        valid = block->positionIndices[i] < block->positions.size();
    for (size_t i = 0; valid && i < block->triangles.size(); ++i)
        valid = block->triangles[i] < corners;
    if (!valid)
    {
        Say(TO_BOTH, "vxm mesh '%s' has invalid indices. Ignoring...\n", blockerName);
        return nullptr;
    }
    CPathBlocker* blocker = CreatePathBlocker(blockerName, true);
    if (!blocker)
        return nullptr;
    const Placement place(*node);
    const vector3& origin = place.Origin();
    blocker->SetPosition(origin);
    std::vector<float> points;
    points.reserve(corners * 3);
    CBBox box;
    box.Reset();
    for (size_t i = 0; i < corners; ++i)
    {
        const vector3 p = place.World(block->positions[block->positionIndices[i]]) - origin;
        box.AddPoint(p);
        points.insert(points.end(), {p.x, p.y, p.z});
    }
    const std::vector<int32_t> indices(block->triangles.begin(), block->triangles.end());
    if (!blocker->SetGeometry(points.data(), int(corners), indices.data(), int(indices.size())))
    {
        DestroyPathBlocker(blocker);
        return nullptr;
    }
    // Without corners the box is still as Reset left it and describes no volume, so the blocker's
    // bounds are not touched.
    if (corners > 0)
    {
        blocker->boundsMin = box.min;
        blocker->boundsMax = box.max;
    }
    return blocker;
}

// Fills a portal that the caller has created and must destroy when this returns false. The outline
// is the shape's first spline, whose points are the first pointCount entries of the point list; a
// count beyond that list is refused.
bool CWorldEditor::MakePortalFromVXM(CPortal* portal, const CVXMShape* node)
{
    if (node->splines.empty() || node->splines[0].pointCount > node->points.size())
        return false;
    const Placement place(*node);
    const int count = int(node->splines[0].pointCount);
    std::vector<vector3> points;
    try
    {
        // All the memory is taken here, where a failure is caught; the push_back calls below stay
        // within it and do not allocate again.
        points.reserve(size_t(count));
    }
    catch (const std::bad_alloc&)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, 1518);
        return false;
    }
    CBBox box;
    box.Reset();
    for (int i = 0; i < count; ++i)
    {
        points.push_back(place.World(node->points[size_t(i)]));
        box.AddPoint(points.back());
    }
    if (!portal->SetVertices(points.data(), count))
        return false;
    portal->SetPosition(place.Origin());
    if (count > 0)
    {
        // The vertices stay in world coordinates, but the bounds are relative to the portal's
        // position. With the position at x = 10 and points from 8 to 13, the bounds run from -2 to
        // 3.
        portal->boundsMin = box.min - place.Origin();
        portal->boundsMax = box.max - place.Origin();
    }
    portal->UpdatePlane();
    return true;
}

// The scene's kinds are mapped to the engine's numbers: point 0, directional 1, spot 2. Another
// kind gives null before a light is created, and BuildWorld passes over that node without a
// message.
CLight* CWorldEditor::MakeLightFromVXM(const CVXMLight* node)
{
    int kind = 0;
    switch (node->kind)
    {
    case CVXMLight::KIND_POINT:
        kind = 0;
        break;
    case CVXMLight::KIND_SPOT:
        kind = 2;
        break;
    case CVXMLight::KIND_DIRECTIONAL:
        kind = 1;
        break;
    default:
        return nullptr;
    }
    CLight* light = CreateLight(node->name.Get(), kind, true);
    if (!light)
        return nullptr;
    light->SetPosition(VXMToEngineAxes(node->position));
    light->SetDiffuseColor(color4(node->color[0], node->color[1], node->color[2], 1.0f), true);
    light->SetRange(node->range, true);
    return light;
}

// ---- The build

bool CWorldEditor::BuildWorld(const char* scenePath)
{
    // The global sector must exist beforehand, since meshes without a known sector are assigned to
    // it. Both this check and the loading come before the first change to the world.
    if (!FindSector(GLOBAL_SECTOR))
    {
        Say(TO_CONSOLE, "BuildWorld: ERROR: GlobalWorldSector not found\n");
        return false;
    }
    CVXMFile scene;
    if (!scenePath || !scene.Load(scenePath))
    {
        Say(TO_BOTH, "Failed to import '%s'\n", scenePath ? scenePath : "");
        return false;
    }
    const bool meshesOn = VarOn("ed_mapbuild_meshes");
    const bool blockersOn = VarOn("ed_mapbuild_pathblockers");
    const bool lightsOn = VarOn("ed_mapbuild_lights");
    const bool replaceMeshes = VarOn("ed_mapbuild_replacemesh");
    const bool keepMeshProps = VarOn("ed_mapbuild_meshkeepprop");
    const bool replaceLights = VarOn("ed_mapbuild_replacelight");
    const bool keepLightProps = VarOn("ed_mapbuild_lightkeepprop");
    const bool replaceBlockers = VarOn("ed_mapbuild_replacepathblocker");
    const bool keepBlockerProps = VarOn("ed_mapbuild_pathblockerkeepprop");
    // "ed_mapbuild_meshkeepmat" has no effect: nothing keeps an old mesh's material.

    SectorTable table;
    if (meshesOn)
        for (auto* h = VXMFirst<CVXMHelper>(scene.helpers); h; h = VXMNext(h))
        {
            const std::vector<std::string> words = Words(h->name.Get());
            // A sector comes from a helper named "sector" plus a name, the word in any case. At
            // least two words are required, so "sector" alone is passed over and is not an error.
            if (h->kind != 0 || !h->memberListFlag || words.size() < 2 ||
                strcasecmp(words[0].c_str(), "sector") != 0)
                continue;
            const char* sectorName = AfterFirstBlank(h->name.Get());
            if (!sectorName || !CreateSector(sectorName))
            {
                Say(TO_CONSOLE, "Failed to create sector '%s'\n", sectorName ? sectorName : "");
                return false;
            }
            table.Add(sectorName);
        }

    // One property set serves all nodes of the mesh and light loops. It is emptied at the start of
    // each pass so that one object's kept properties cannot reach the next.
    CObjectProperties kept;
    if (meshesOn || blockersOn)
        for (auto* m = VXMFirst<CVXMMesh>(scene.meshes); m; m = VXMNext(m))
        {
            kept.RemoveAll();
            const char* name = m->name.Get();
            // The node's text decides what it becomes: "path_blocker" anywhere in it makes a
            // blocker and never a mesh, even when blockers are switched off.
            if (std::strstr(m->text.Get(), "path_blocker"))
            {
                if (!blockersOn)
                    continue;
                CPathBlocker* old = FindPathBlocker(name);
                if (old)
                {
                    Say(TO_BOTH, "PathBlocker '%s' already exists\n", name);
                    if (!replaceBlockers)
                        continue;
                    if (keepBlockerProps)
                        old->GetProperties(&kept);
                    // From here on the old pointer is only tested, to tell whether there was
                    // something to keep, and not followed. Its properties therefore have to be
                    // read before this call.
                    DestroyPathBlocker(old);
                }
                CPathBlocker* blocker = MakePathBlockerFromVXM(m);
                if (!blocker)
                    Say(TO_BOTH, "Failed to create PathBlocker: '%s'\n", name);
                else if (old && keepBlockerProps)
                    ApplyKeptProperties(blocker, kept);
                continue;
            }
            if (!meshesOn)
                continue;
            CStaticMesh* old = FindStaticMesh(name);
            if (old)
            {
                Say(TO_BOTH, "vxm mesh '%s' already exists\n", name);
                if (!replaceMeshes)
                    continue;
                if (keepMeshProps)
                    old->GetProperties(&kept);
                DestroyStaticMesh(old);
            }
            CStaticMesh* mesh = MakeStaticMeshFromVXM(scene, m);
            if (!mesh)
                continue;
            if (old && keepMeshProps)
                ApplyKeptProperties(mesh, kept);
            const char* parent = m->secondName.Get();
            // The parent's name is cut the same way as the helper's, so a parent "sector hall"
            // leads to the box stored as "hall". No parent, no blank or an unknown name ends in
            // the global sector.
            const char* sectorName = parent[0] ? AfterFirstBlank(parent) : nullptr;
            CBBox* sectorBox = table.Find(sectorName);
            if (sectorBox)
            {
                mesh->SetSectorName(sectorName);
                // The box grows by the mesh's world bounds, after position and kept properties are
                // in place, so that it covers the mesh as it will stand.
                sectorBox->AddBox(mesh->GetWorldBBox());
            }
            else
                mesh->SetSectorName(GLOBAL_SECTOR);
        }

    if (meshesOn)
        for (int i = 0; i < GetSectorCount(); ++i)
        {
            CSector* sector = GetSector(i);
            if (std::strcmp(sector->GetName(), GLOBAL_SECTOR) == 0)
                continue;
            // Only sectors made by this run have a box in the table. Others are reported and left
            // as they are, and the build goes on; a failed Init, by contrast, ends it.
            CBBox* box = table.Find(sector->GetName());
            if (!box)
            {
                Say(TO_CONSOLE,
                    "Failed to initialize sector '%s' because it isn't found in the hash list\n",
                    sector->GetName());
                continue;
            }
            if (!sector->Init(this, *box, SECTOR_TREE_KIND, SECTOR_NODE_OBJECTS))
            {
                Say(TO_CONSOLE, "Failed to initialize sector '%s'\n", sector->GetName());
                return false;
            }
        }

    // Linking waits for the loop above, because sector trees take their extent from the finished
    // boxes. It goes over the world's whole list, not just the meshes made in this run.
    if (meshesOn)
        for (CNode* n = staticMeshes.GetHead(); n; n = n->GetNext())
            LinkRenderableObject(static_cast<CStaticMesh*>(n));
    if (blockersOn)
        for (CNode* n = pathBlockers.GetHead(); n; n = n->GetNext())
            LinkRenderableObject(static_cast<CPathBlocker*>(n));

    if (meshesOn)
        for (auto* s = VXMFirst<CVXMShape>(scene.shapes); s; s = VXMNext(s))
        {
            const char* name = s->name.Get();
            const std::vector<std::string> words = Words(name);
            if (words.empty())
                continue;
            if (strcasecmp(words[0].c_str(), "mirror") == 0 ||
                strcasecmp(words[0].c_str(), "espionage") == 0)
            {
                Say(TO_CONSOLE, "Ignoring vxm shape '%s'...\n", name);
                continue;
            }
            // The expected name is "portal", then the two sectors it joins, as in "portal hall
            // yard". Further words are ignored here but stay part of the portal's name, which can
            // tell two portals between the same sectors apart.
            if (words.size() < 3 || strcasecmp(words[0].c_str(), "portal") != 0)
                continue;
            if (s->splines.size() > 1)
                Say(TO_CONSOLE, "Warning: vxm shape '%s' contains more than one line.\n", name);
            CPortal* portal = CreatePortal(name);
            if (!portal)
                continue;
            if (!MakePortalFromVXM(portal, s))
            {
                DestroyPortal(portal);
                continue;
            }
            // Both sectors are looked up before either is given the portal. A portal with an
            // unknown end can then be destroyed without a sector still holding it.
            CSector* a = FindSector(words[1].c_str());
            CSector* b = FindSector(words[2].c_str());
            if (!a || !b)
            {
                Say(TO_CONSOLE, "Portal '%s' connects invalid sectors. Ignoring portal...\n",
                    portal->GetName());
                DestroyPortal(portal);
                continue;
            }
            a->AddPortal(portal);
            b->AddPortal(portal);
            portal->SetSectorA(a);
            portal->SetSectorB(b);
        }

    if (lightsOn)
        for (auto* l = VXMFirst<CVXMLight>(scene.lights); l; l = VXMNext(l))
        {
            kept.RemoveAll();
            CLight* old = FindLight(l->name.Get());
            if (old)
            {
                if (!replaceLights)
                    continue;
                if (keepLightProps)
                    old->GetProperties(&kept);
                DestroyLight(old);
            }
            CLight* light = MakeLightFromVXM(l);
            if (!light)
                continue;
            if (old && keepLightProps)
                ApplyKeptProperties(light, kept);
            // The light is linked last, with its position, range and kept properties already set,
            // since those decide what it reaches.
            LinkRenderableObject(light);
        }

    scene.Clear();
    return true;
}

// ---- The editor's entry

bool CEditor::MapBuild(const char* sceneName)
{
    CWorldEditor* map = GetMapWorld();
    if (!sceneName || !mapOpen || !map)
        return false;
    const char* folder =
        g_FileManager && g_FileManager->dir3dfiles && g_FileManager->dir3dfiles->value
            ? g_FileManager->dir3dfiles->value
            : "";
    // The extension given is replaced, not required: "town" and "town.max" both become "town.vxm".
    // The buffer has the name's length plus the terminator, which is enough because stripping can
    // only shorten it.
    std::string stem(sceneName);
    {
        std::vector<char> stripped(stem.size() + 1);
        CFileManager::StripExtension(sceneName, stripped.data());
        stem = stripped.data();
    }
    // Folder and name are joined without a separator, so the folder's value has to end in one.
    const std::string path = std::string(folder) + stem + ".vxm";
    // A name that leaves the folder, or a path too long to hold, fails as a missing scene
    // does; a path is never cut.
    if (!StaysInside(sceneName) || path.size() > size_t(SCENE_PATH_LIMIT))
    {
        Say(TO_BOTH, "Failed to import '%s'\n", path.c_str());
        return false;
    }
    if (!map->BuildWorld(path.c_str()))
        return false;
    // These steps work on the finished world and are skipped when the build fails. Balancing comes
    // after all objects have been inserted into the trees.
    map->BalanceSectors(GetMaxNodeObjects());
    map->UpdateShadowMaps();
    if (VarOn("r_lightmapping"))
        map->LightmappingChanged();
    return true;
}

// The entry for callers without an editor pointer. It returns false when no editor exists, just as
// for a failed build.
bool EdMapBuild(const char* sceneName)
{
    return g_Editor && g_Editor->MapBuild(sceneName);
}
