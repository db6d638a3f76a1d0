/*
 * Draws the sky as a cube-mapped box, a textured sphere, a curved patch or a mesh, and loads,
 * saves and edits its settings. The base class keeps the shared height and draws the occlusion
 * shape through DrawGeometry, which each kind supplies. Each Render restarts the polygon count,
 * then draws through shader passes or with the fixed sky state. Geometry has to exist first:
 * LoadMaterial makes the sphere's quadric and the patch's surface, while the mesh comes from Load
 * or CreateFromMesh. Reset gives these up again.
 */
#include "world/SkyObject.h"

#include "common/Messages.h"
#include "common/ResourceFactory.h"
#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "world/FXDraw.h"
#include "world/ObjectProperties.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <new>
#include <vector>

namespace
{
const char* const SKY = "Sky";
// The order must follow the numeric sky kinds, because GetProperties stores kind directly as the
// index of the chosen entry.
const char* const KIND_NAMES[SKY_KIND_COUNT] = {"Box", "Sphere", "Patch", "Mesh"};

// Validity is tested first, so IsModified is asked only about a property the list really has.
bool Modified(const CObjectProperties* list, const char* name)
{
    return list->IsValid(SKY, name) && list->IsModified(SKY, name);
}

// Begins the shader (its answer is not needed: an idle shader's passes draw nothing of
// their own) and runs its passes around draw(pass).
template <class Draw> void RunPasses(CShader* shader, Draw draw)
{
    shader->Begin();
    fxdraw::ForEachPass(shader, draw);
    shader->End();
}
} // namespace

// ---- CSkyObject

CSkyObject::CSkyObject()
{
    type = WorldObj_Sky;
    global = 1;
    occlusionTested = 0;
}

bool CSkyObject::Load(CStoreBuffer* buffer)
{
    // The height follows the base data, in the same order as Save writes it; changing one side
    // alone would shift every later read.
    return CVisualFXObject::Load(buffer) && buffer->ReadFloat(height);
}

bool CSkyObject::Save(CStoreBuffer* buffer)
{
    return CVisualFXObject::Save(buffer) && buffer->WriteFloat(height);
}

void CSkyObject::Update(int frame, float dt)
{
    // Another update carrying the frame number already stored adds no time, so the material does
    // not run faster when the object is updated repeatedly.
    if (frame != lastUpdateFrame)
        material.Tick(dt);
    CVisualFXObject::Update(frame, dt);
}

void CSkyObject::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CPropertyEnum names;
    for (const char* entry : KIND_NAMES)
        names.Add(entry);
    list->AddEnum(SKY, "Type", &names, PROPERTY_ARCHIVE);
    // AddEnum takes only the names, so the current choice is set on the entry afterwards.
    if (CObjectProperty* p = list->Find(SKY, "Type"))
        p->intValue = kind;
    list->AddAbstract(SKY, "Material", PROPERTY_ARCHIVE);
    list->AddVec3(SKY, "CenterPosition", GetRootPosition(), PROPERTY_ARCHIVE);
    list->AddF(SKY, "Height", height, PROPERTY_ARCHIVE);
}

void CSkyObject::SetProperties(CObjectProperties* list, bool)
{
    // Only what was changed is taken, whatever the caller asks.
    if (!list)
        return;
    if (Modified(list, "CenterPosition"))
        SetPosition(list->GetValVec3(SKY, "CenterPosition"));
    if (Modified(list, "Height"))
        SetHeight(list->GetValF(SKY, "Height"));
}

bool CSkyObject::LoadMaterial()
{
    CVisualFXObject::LoadMaterial();
    material.SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0.0f, 0.0f, 0.0f);
    material.EnableTextureLayer(0, true);
    return true;
}

// Draws the bare shape without writing colour, so that it leaves no visible trace. Afterwards
// colour writes are on and culling is GL_CW, whatever was set before; the texture units and the
// shader are not put back.
void CSkyObject::RenderOcclusionShape()
{
    drawnPolygons = 0;
    if (CRenderDevice* device = g_RenderDevice)
    {
        device->DisableAllTextureUnits();
        device->BindShader(nullptr);
        device->SetColorMask(false, false, false, false);
        device->SetCullMode(0);
    }
    DrawGeometry();
    if (CRenderDevice* device = g_RenderDevice)
    {
        device->SetColorMask(true, true, true, true);
        device->SetCullMode(GL_CW);
    }
}

// ---- CSkyBox

const int8_t CSkyBox::STRIPS[2][CSkyBox::STRIP_VERTICES][3] = {
    {{-1, -1, -1},
     {-1, 1, -1},
     {-1, -1, 1},
     {-1, 1, 1},
     {1, -1, 1},
     {1, 1, 1},
     {1, -1, -1},
     {1, 1, -1}},
    {{-1, -1, 1},
     {1, -1, 1},
     {-1, -1, -1},
     {1, -1, -1},
     {-1, 1, -1},
     {1, 1, -1},
     {-1, 1, 1},
     {1, 1, 1}},
};

bool CSkyBox::LoadMaterial()
{
    // Calls past CSkyObject::LoadMaterial on purpose of type: that one sets layer 0 up as a 2D
    // texture, while the box needs a cube map there.
    CVisualFXObject::LoadMaterial();
    material.SetTextureLayer(0, TK_CubeMap, "", "Base Texture", 1.0f, 0.0f, 0.0f);
    material.EnableTextureLayer(0, true);
    return true;
}

void CSkyBox::DrawGeometry()
{
    const vector3 p = GetWorldPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    // The first strip wraps the left, +z and right faces, the second the bottom, -z and top faces,
    // so together they close the box.
    for (const auto& strip : STRIPS)
    {
        glBegin(GL_TRIANGLE_STRIP);
        for (const auto& s : strip)
        {
            // A cube map is looked up by direction alone, so the unscaled corner serves as texture
            // coordinate. The height is half an edge: 100 gives a box 200 wide.
            glTexCoord3f(s[0], s[1], s[2]);
            glVertex3f(s[0] * height, s[1] * height, s[2] * height);
        }
        glEnd();
    }
    glPopMatrix();
    // A strip of 8 vertices makes 6 triangles, so one call adds 12. The count is added to, not
    // set, because a shader with two passes draws the box twice and reports 24.
    drawnPolygons += 2 * (STRIP_VERTICES - 2);
}

void CSkyBox::Render()
{
    drawnPolygons = 0;
    if (CShader* shader = material.GetShader())
    {
        RunPasses(shader, [&](int) { DrawGeometry(); });
        return;
    }
    fxdraw::SetSkyState(material);
    DrawGeometry();
}

// ---- CSkySphere

CSkySphere::~CSkySphere()
{
    DeleteQuadric();
}

void CSkySphere::DeleteQuadric()
{
    if (quadric)
        gluDeleteQuadric(quadric);
    // Clearing the pointer lets Reset be followed by the destructor without a double delete, and
    // tells LoadMaterial to make a new quadric.
    quadric = nullptr;
}

void CSkySphere::Reset()
{
    CSkyObject::Reset();
    DeleteQuadric();
}

bool CSkySphere::LoadMaterial()
{
    CSkyObject::LoadMaterial();
    // An existing quadric is kept when the material is loaded again. Texture coordinates are
    // switched on once, as GLU quadrics do not generate them by default.
    if (!quadric)
    {
        quadric = gluNewQuadric();
        if (!quadric)
            return false;
        gluQuadricTexture(quadric, GL_TRUE);
    }
    return true;
}

void CSkySphere::DrawGeometry()
{
    // Before LoadMaterial, or after Reset, there is no quadric and the sphere draws nothing.
    if (!quadric)
        return;
    const vector3 p = GetWorldPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    // gluSphere leaves its last normal and texture coordinate current; the saved attributes undo
    // that for whatever is drawn next.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    gluSphere(quadric, height, SLICES, STACKS);
    glPopAttrib();
    glPopMatrix();
    // Each cell of the slice and stack grid counts as two triangles, even at the poles where cells
    // narrow to a point.
    drawnPolygons += SLICES * STACKS * 2;
}

void CSkySphere::Render()
{
    drawnPolygons = 0;
    if (CShader* shader = material.GetShader())
    {
        RunPasses(shader, [&](int) { DrawGeometry(); });
        return;
    }
    fxdraw::SetSkyState(material);
    // Set after SetSkyState so that this choice is the one in force. The sphere is looked at from
    // inside, while gluSphere winds its faces to be seen from outside.
    if (g_RenderDevice)
        g_RenderDevice->SetCullMode(GL_CCW);
    DrawGeometry();
}

// ---- CSkyPatch

CSkyPatch::CSkyPatch()
{
    kind = SKY_PATCH;
    surface.subdivisionLevel = SUBDIVISION_LEVEL;
}

// Lays a flat grid of nine control points around the origin and lifts only the middle one. With
// size (200, 100) and height 30 the corners lie at x ±100 and z ±50, and the middle point at y 60.
// Position is left out, as drawing translates by it.
void CSkyPatch::BuildPatch()
{
    const float hx = size.x * 0.5f, hz = size.y * 0.5f;
    const vector3 points[CONTROL_COUNT] = {
        {-hx, 0.0f, hz},
        {0.0f, 0.0f, hz},
        {hx, 0.0f, hz},
        {-hx, 0.0f, 0.0f},
        {0.0f, 2.0f * height, 0.0f},
        {hx, 0.0f, 0.0f},
        {-hx, 0.0f, -hz},
        {0.0f, 0.0f, -hz},
        {hx, 0.0f, -hz},
    };
    for (int i = 0; i < CONTROL_COUNT; ++i)
    {
        controlPoints[i] = points[i];
        // Spreads the texture once over the grid: point 5 is column 2, row 1, and gets (1, 0.5).
        texCoords[i] = vector2(0.5f * float(i % CONTROL_WIDTH), 0.5f * float(i / CONTROL_WIDTH));
    }
    surface.DefineSurface(CONTROL_COUNT, controlPoints, nullptr, texCoords, CONTROL_WIDTH);
    surface.Build();
}

bool CSkyPatch::Load(CStoreBuffer* buffer)
{
    if (!CSkyObject::Load(buffer) || !buffer->ReadFloat(size.x) || !buffer->ReadFloat(size.y))
        return false;
    // The surface depends on both height and size, so it is built only once all of them have been
    // read.
    BuildPatch();
    return true;
}

bool CSkyPatch::Save(CStoreBuffer* buffer)
{
    return CSkyObject::Save(buffer) && buffer->WriteFloat(size.x) && buffer->WriteFloat(size.y);
}

void CSkyPatch::Reset()
{
    surface.Release();
    CSkyObject::Reset();
}

void CSkyPatch::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CSkyObject::GetProperties(list);
    list->AddVec2(SKY, "Size", size, PROPERTY_ARCHIVE);
}

void CSkyPatch::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CSkyObject::SetProperties(list, all);
    if (!Modified(list, "Size"))
        return;
    const vector2 v = list->GetValVec2(SKY, "Size");
    // A property can be marked as modified and still hold the old value; comparing avoids
    // rebuilding the surface for nothing.
    if (v.x != size.x || v.y != size.y)
    {
        size = v;
        BuildPatch();
    }
}

bool CSkyPatch::LoadMaterial()
{
    CSkyObject::LoadMaterial();
    // Reset releases the surface, so loading the material builds it again from the current size
    // and height.
    BuildPatch();
    return true;
}

int CSkyPatch::DrawSurface(const StreamBinding& binding)
{
    return fxdraw::Draw(surface.GetVertexBuffer(), surface.GetIndexBuffer(), binding);
}

void CSkyPatch::DrawGeometry()
{
    const vector3 p = GetWorldPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    drawnPolygons += DrawSurface(fxdraw::TexturedBinding());
    glPopMatrix();
}

void CSkyPatch::Render()
{
    drawnPolygons = 0;
    const vector3 p = GetWorldPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    if (CShader* shader = material.GetShader())
    {
        // The technique is chosen before RunPasses begins the shader, since it decides which
        // passes are run.
        shader->SetActiveTechnique("ambient");
        // The vertex binding is made anew for each pass, and each pass adds its own polygons to
        // the count.
        RunPasses(shader, [&](int pass)
                  { drawnPolygons += DrawSurface(fxdraw::PassBinding(shader, pass)); });
    }
    else
    {
        fxdraw::SetSkyState(material);
        drawnPolygons += DrawSurface(fxdraw::TexturedBinding());
    }
    glPopMatrix();
}

// ---- CSkyMesh

CSkyMesh::~CSkyMesh()
{
    DeleteMesh();
}

void CSkyMesh::DeleteMesh()
{
    if (!mesh)
        return;
    mesh->Clear();
    delete mesh;
    mesh = nullptr;
}

bool CSkyMesh::Load(CStoreBuffer* buffer)
{
    // The byte after the base data tells whether a mesh follows: 0 means none, 1 means one, and
    // other values are refused. The old mesh is dropped as soon as the byte has been read, so a
    // refusal or a failed mesh load leaves no mesh.
    uint8_t hasMesh = 0;
    if (!CSkyObject::Load(buffer) || !buffer->ReadByte(hasMesh))
        return false;
    DeleteMesh();
    if (hasMesh == 0)
        return true;
    if (hasMesh != 1)
        return false;
    mesh = new (std::nothrow) CMesh;
    if (!mesh)
        return false;
    if (!mesh->Load(buffer))
    {
        DeleteMesh();
        return false;
    }
    return true;
}

bool CSkyMesh::Save(CStoreBuffer* buffer)
{
    if (!CSkyObject::Save(buffer) || !buffer->WriteByte(mesh ? 1 : 0))
        return false;
    // Having no mesh is a valid state: the 0 already written is then the whole record.
    return !mesh || mesh->Save(buffer);
}

void CSkyMesh::Reset()
{
    DeleteMesh();
    CSkyObject::Reset();
}

void CSkyMesh::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CSkyObject::GetProperties(list);
    // The base class offers one material for the object, but here each sub-mesh draws with its
    // own.
    list->Remove(SKY, "Material");
}

void CSkyMesh::DrawGeometry()
{
    if (!mesh)
        return;
    matrix4 world, transposed;
    mesh->GetWorldMatrix(world);
    // OpenGL reads the 16 floats column by column, so the matrix is handed over transposed.
    world.GetTranspose(transposed);
    glPushMatrix();
    glMultMatrixf(transposed.Data());
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        CSubMesh* sub = mesh->GetSubMesh(i);
        // The occlusion shape uses the most detailed indices, the same as Render, and ignores the
        // sub-mesh materials.
        drawnPolygons += fxdraw::Draw(sub->GetVertexBuffer(), sub->GetLODIndexBuffer(0),
                                      fxdraw::TexturedBinding());
    }
    glPopMatrix();
}

void CSkyMesh::Render()
{
    drawnPolygons = 0;
    if (!mesh)
        return;
    // Done once ahead of the loop, as the sub-meshes are all drawn under the same modelview
    // matrix.
    if (CFXSceneView* view = GetFXSceneView())
        view->SetEyePositionFromModelView();
    CRenderDevice* device = g_RenderDevice;
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        CSubMesh* sub = mesh->GetSubMesh(i);
        // CSkyObject::Update advances only the object's own material, so the sub-mesh materials
        // get their time here.
        sub->material.Tick(lastTimeStep);
        CVertexBuffer* vertices = sub->GetVertexBuffer();
        CIndexBuffer* indices = sub->GetLODIndexBuffer(0);
        if (CShader* shader = sub->material.GetShader())
        {
            if (!shader->SetActiveTechnique("ambient"))
            {
                // Drawn once as the state stands.
                drawnPolygons += fxdraw::Draw(vertices, indices, fxdraw::TexturedBinding());
                continue;
            }
            // A shader that will not begin costs only this sub-mesh; the loop goes on with the
            // next.
            if (!shader->Begin())
                continue;
            // Resets the current colour, which an untextured sub-mesh drawn earlier may have left
            // green.
            glColor3f(1.0f, 1.0f, 1.0f);
            fxdraw::ForEachPass(shader,
                                [&](int pass) {
                                    drawnPolygons += fxdraw::Draw(
                                        vertices, indices, fxdraw::PassBinding(shader, pass));
                                });
            shader->End();
            continue;
        }
        fxdraw::SetSkyState(sub->material);
        if (device)
        {
            device->SetCullMode(GL_CCW);
            device->SetPolygonMode(GL_FILL);
        }
        // A sub-mesh without a base texture is shown as a green wireframe. Filled mode is set
        // again after the draw, or later drawing would come out as lines too.
        const bool textured = sub->material.layers[0].texture != nullptr;
        if (!textured)
        {
            if (device)
                device->SetPolygonMode(GL_LINE);
            glColor3f(0.0f, 0.8f, 0.0f);
        }
        else
            glColor3f(1.0f, 1.0f, 1.0f);
        drawnPolygons += fxdraw::Draw(vertices, indices, fxdraw::TexturedBinding());
        if (!textured && device)
            device->SetPolygonMode(GL_FILL);
    }
}

// Makes an independent copy of the source: its vertices moved into world space, its indices, and
// each sub-mesh with a cloned material and its most detailed index list. The source needs both
// active buffers and is only read.
bool CSkyMesh::CreateFromMesh(CMesh* source)
{
    if (!source || !g_RenderDevice)
        return false;
    CVertexBuffer* sourceVertices = source->activeVertexBuffer;
    CIndexBuffer* sourceIndices = source->activeIndexBuffer;
    if (!sourceVertices || !sourceIndices)
        return false;
    // Refusals before this point leave the present mesh untouched; from here on its old content is
    // gone.
    if (mesh)
        mesh->Clear();
    else
    {
        mesh = new (std::nothrow) CMesh;
        if (!mesh)
            return false;
    }

    // The source is read into memory first: both buffers may share one pool, which maps
    // one buffer at a time.
    const int count = sourceVertices->GetVertexCount();
    matrix4 world;
    source->GetWorldMatrix(world);
    std::vector<vector3> positions(count);
    std::vector<vector2> coords(count);
    if (!sourceVertices->Lock(LOCK_READ))
        return false;
    const bool hasCoords = sourceVertices->HasStream(VS_TEXCOORD0);
    for (int i = 0; i < count; ++i)
    {
        // The source's world transform is baked into the positions, so the copy does not depend on
        // where the source moves later.
        positions[i] = world.TransformPoint(sourceVertices->GetPosition(i));
        coords[i] = hasCoords ? sourceVertices->GetTexCoord(i, 0) : vector2();
    }
    sourceVertices->Unlock();
    const int indexCount = sourceIndices->GetIndexCount();
    std::vector<uint16_t> indices(indexCount);
    if (!sourceIndices->Lock(LOCK_READ))
        return false;
    for (int i = 0; i < indexCount; ++i)
        indices[i] = sourceIndices->GetIndex(i);
    sourceIndices->Unlock();

    // Only position and the first texture coordinate are filled in; other streams of the source
    // are not carried over.
    CVertexBuffer* vertices =
        g_RenderDevice->CreateVertexBuffer(0, CPatchSurface::DEFAULT_FORMAT, count);
    // The index buffer is tried only if the vertex buffer was made, and it keeps the source's kind
    // of primitive indexing.
    CIndexBuffer* ownIndices =
        vertices ? g_RenderDevice->CreateIndexBuffer(sourceIndices->GetKind(), indexCount)
                 : nullptr;
    if (!vertices || !ownIndices || !vertices->Lock(LOCK_WRITE))
    {
        g_RenderDevice->ReleaseVertexBuffer(vertices);
        g_RenderDevice->ReleaseIndexBuffer(ownIndices);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        vertices->SetPosition(i, positions[i]);
        vertices->SetTexCoord(i, 0, coords[i]);
    }
    vertices->Unlock();
    // From here the mesh holds both buffers, so the later failure returns do not release them
    // here.
    mesh->SetBuffers(vertices, ownIndices);
    // With no indices there is nothing to copy, and the buffer is not locked at all.
    if (indexCount > 0)
    {
        if (!ownIndices->Lock(LOCK_WRITE))
            return false;
        ownIndices->SetData(indices.data());
        ownIndices->Unlock();
    }

    for (int s = 0; s < source->GetSubMeshCount(); ++s)
    {
        CSubMesh* from = source->GetSubMesh(s);
        CSubMesh* to = mesh->CreateSubMesh();
        if (!to)
            return false;
        if (!from->material.CopyTo(&to->material))
        {
            OutputPrintf(OUT_BOTH, "SkyMesh: Couldn't clone material.\n");
            return false;
        }
        CIndexBuffer* base = from->GetLODIndexBuffer(0);
        // A sub-mesh without an index buffer counts as having 0 indices: it is still created with
        // its material, but SetIndices is not called.
        const int n = base ? base->GetIndexCount() : 0;
        std::vector<uint16_t> part(n);
        if (n > 0)
        {
            if (!base->Lock(LOCK_READ))
                return false;
            for (int i = 0; i < n; ++i)
                part[i] = base->GetIndex(i);
            // The source is unlocked before SetIndices runs, for the same one-buffer-at-a-time
            // reason as above; the indices wait in part meanwhile.
            base->Unlock();
            if (!to->SetIndices(part.data(), n))
                return false;
        }
        to->unlit = from->unlit;
        to->fullBright = from->fullBright;
    }
    return true;
}
