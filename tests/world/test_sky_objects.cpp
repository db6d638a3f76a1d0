// Sky objects: kinds, records, the "Sky" properties, the box's strips, the patch built
// from its size and height, and the sky mesh with its embedded mesh and its conversion
// from a world mesh.
#include "FogSkyFixture.h"
#include "RecordBytes.h"

#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "world/ObjectProperties.h"
#include "world/SkyObject.h"

#include <GL/gl.h>
#include <set>

namespace
{
const char* const SKY = "Sky";

class CSkyPatchTest : public fogsky::Headless
{
};

class CSkyMeshTest : public fogsky::Headless
{
protected:
    // Four vertices (position, normal, set 0), two triangles, one sub-mesh per half.
    void Build(CMesh& mesh)
    {
        const uint32_t format =
            StreamBit(VS_POSITION) | StreamBit(VS_NORMAL) | StreamBit(VS_TEXCOORD0);
        CVertexBuffer* vb = device.CreateVertexBuffer(0, format, 4);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 6);
        ASSERT_TRUE(vb && ib);
        ASSERT_TRUE(vb->Lock(LOCK_WRITE));
        for (int i = 0; i < 4; ++i)
        {
            vb->SetPosition(i, vector3(float(i & 1), float(i >> 1), 0.0f));
            vb->SetNormal(i, vector3(0, 0, 1));
            vb->SetTexCoord(i, 0, vector2(0.25f * float(i), 0.5f));
        }
        vb->Unlock();
        const uint16_t all[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(all);
        ib->Unlock();
        mesh.SetBuffers(vb, ib);
        for (int s = 0; s < 2; ++s)
        {
            CSubMesh* sub = mesh.CreateSubMesh();
            ASSERT_NE(sub, nullptr);
            ASSERT_TRUE(sub->SetIndices(all + 3 * s, 3));
            sub->unlit = uint8_t(s);
            sub->fullBright = uint8_t(1 - s);
            sub->material.SetName(s ? "second" : "first");
        }
    }
};

// Moves its meshes by a fixed offset.
class Owner : public CMeshOwner
{
public:
    vector3 GetWorldPosition() const override { return offset; }
    void GetWorldMatrix(matrix4& out) const override
    {
        out = matrix4();
        out.SetTranslation(offset);
    }
    quaternion GetWorldRotation() const override { return quaternion(); }
    vector3 offset{10, 20, 30};
};
} // namespace

TEST(CSkyObject, NewBoxReadsBoxAndItsHeight)
{
    CSkyBox box;
    EXPECT_EQ(box.GetType(), WorldObj_Sky);
    EXPECT_TRUE(box.global);
    EXPECT_FALSE(box.occlusionTested);
    EXPECT_EQ(box.GetMaterial(), &box.material);
    box.SetPosition(vector3(5, 6, 7));
    CObjectProperties list;
    box.GetProperties(&list);
    ASSERT_EQ(list.GetPropertiesNum(), 4);
    for (int i = 0; i < list.GetPropertiesNum(); ++i)
    {
        EXPECT_STREQ(list.GetPropertyCategory(i), SKY);
        EXPECT_EQ(list.GetPropertyFlags(i), PROPERTY_ARCHIVE);
    }
    EXPECT_STREQ(list.GetValEnum(SKY, "Type"), "Box");
    EXPECT_EQ(list.GetPropertyType(1), PROPTYPE_Abstract);
    EXPECT_FLOAT_EQ(list.GetValF(SKY, "Height"), 1000.0f);
    EXPECT_EQ(list.GetValVec3(SKY, "CenterPosition"), vector3(5, 6, 7));

    // The strips' corners span -1000 ... 1000 about the centre, and their twelve
    // triangles close the cube: two on each face.
    vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    std::multiset<int> faces;
    for (const auto& strip : CSkyBox::STRIPS)
    {
        for (const auto& s : strip)
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::min(lo[a], s[a] * box.height + box.position[a]);
                hi[a] = std::max(hi[a], s[a] * box.height + box.position[a]);
            }
        for (int t = 0; t + 2 < CSkyBox::STRIP_VERTICES; ++t)
        {
            int face = -1;
            for (int a = 0; a < 3; ++a)
                if (strip[t][a] == strip[t + 1][a] && strip[t][a] == strip[t + 2][a])
                    face = a * 2 + (strip[t][a] > 0);
            EXPECT_GE(face, 0) << t;
            faces.insert(face);
        }
    }
    EXPECT_EQ(lo, vector3(-995, -994, -993));
    EXPECT_EQ(hi, vector3(1005, 1006, 1007));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(faces.count(face), 2u) << face;
}

TEST(CSkyObject, OnlyChangedValuesApplyAndTypeNever)
{
    CSkySphere sphere;
    CObjectProperties list;
    sphere.GetProperties(&list);
    EXPECT_STREQ(list.GetValEnum(SKY, "Type"), "Sphere");
    list.Find(SKY, "Height")->floatValue = 40.0f;
    sphere.SetProperties(&list, true);
    EXPECT_FLOAT_EQ(sphere.height, 1000.0f);

    list.SetValF(SKY, "Height", 50.0f);
    list.SetValVec3(SKY, "CenterPosition", vector3(1, 2, 3));
    list.SetValEnum(SKY, "Type", "Mesh");
    sphere.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(sphere.height, 50.0f);
    EXPECT_EQ(sphere.position, vector3(1, 2, 3));
    EXPECT_EQ(sphere.GetKind(), SKY_SPHERE);

    // Attached, the centre is the root of the parent chain.
    CWorldObject parent;
    parent.SetPosition(vector3(9, 9, 9));
    sphere.SetParent(&parent);
    CObjectProperties attached;
    sphere.GetProperties(&attached);
    EXPECT_EQ(attached.GetValVec3(SKY, "CenterPosition"), vector3(9, 9, 9));
    sphere.SetParent(nullptr);
}

TEST(CSkyObject, RecordHeightMaterialLayerAndTicks)
{
    CSkyBox box;
    box.SetHeight(250.0f);
    CStoreBuffer buffer;
    ASSERT_TRUE(box.Save(&buffer));
    const std::string bytes = Contents(buffer);
    EXPECT_FLOAT_EQ(FloatAt(bytes, bytes.size() - 4), 250.0f);
    CSkySphere other;
    Fill(buffer, bytes);
    ASSERT_TRUE(other.Load(&buffer));
    EXPECT_FLOAT_EQ(other.height, 250.0f);
    Fill(buffer, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(other.Load(&buffer));

    ASSERT_TRUE(box.LoadMaterial());
    EXPECT_EQ(box.material.layers[0].kind, TK_CubeMap);
    EXPECT_FLOAT_EQ(box.material.layers[0].params[0], 1.0f);
    EXPECT_STREQ(box.material.layers[0].description, "Base Texture");
    CSkyPatch patch;
    patch.CSkyObject::LoadMaterial();
    EXPECT_EQ(patch.material.layers[0].kind, TK_Texture2D);
    EXPECT_TRUE(patch.material.layers[0].enabled);

    // The material runs once a frame.
    box.Update(1, 0.5f);
    box.Update(1, 0.5f);
    box.Update(2, 0.25f);
    EXPECT_FLOAT_EQ(box.material.clock, 0.75f);
}

TEST_F(CSkyPatchTest, ApexCentreAndRebuilds)
{
    CSkyPatch patch;
    EXPECT_EQ(patch.GetKind(), SKY_PATCH);
    ASSERT_TRUE(patch.LoadMaterial());
    EXPECT_FLOAT_EQ(patch.controlPoints[4].y, 2000.0f);
    EXPECT_EQ(patch.controlPoints[0], vector3(-500, 0, 500));
    ASSERT_NE(patch.surface.indexBuffer, nullptr);
    EXPECT_EQ(patch.surface.indexBuffer->GetIndexCount(), 384);
    CVertexBuffer* vb = patch.surface.vertexBuffer;
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    EXPECT_FLOAT_EQ(vb->GetPosition(40).y, 500.0f);
    vb->Unlock();

    // A new height waits for a rebuild; the same size is no rebuild, another one is.
    patch.SetHeight(100.0f);
    CObjectProperties list;
    patch.GetProperties(&list);
    ASSERT_EQ(list.GetPropertyType(list.GetPropertiesNum() - 1), PROPTYPE_Vector2);
    list.SetValVec2(SKY, "Size", vector2(1000, 1000));
    patch.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(patch.controlPoints[4].y, 2000.0f);
    list.SetValVec2(SKY, "Size", vector2(1000, 400));
    patch.SetProperties(&list, false);
    EXPECT_FLOAT_EQ(patch.controlPoints[4].y, 200.0f);
    EXPECT_EQ(patch.controlPoints[8], vector3(500, 0, -200));

    // The record carries the size, and loading rebuilds.
    CStoreBuffer buffer;
    ASSERT_TRUE(patch.Save(&buffer));
    buffer.SetReadPos(0);
    CSkyPatch loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.size.y, 400.0f);
    EXPECT_FLOAT_EQ(loaded.controlPoints[4].y, 200.0f);
    EXPECT_NE(loaded.surface.vertexBuffer, nullptr);

    loaded.Reset();
    patch.Reset();
    EXPECT_EQ(patch.surface.vertexBuffer, nullptr);
    EXPECT_TRUE(device.GetIndexBuffers().IsEmpty());
}

TEST_F(CSkyMeshTest, RecordEmbedsTheMesh)
{
    CSkyMesh sky;
    EXPECT_EQ(sky.GetKind(), SKY_MESH);
    CObjectProperties list;
    sky.GetProperties(&list);
    EXPECT_FALSE(list.IsValid(SKY, "Material"));
    EXPECT_STREQ(list.GetValEnum(SKY, "Type"), "Mesh");

    CStoreBuffer buffer;
    ASSERT_TRUE(sky.Save(&buffer));
    const std::string empty = Contents(buffer);
    EXPECT_EQ(empty.back(), '\0');

    sky.mesh = new CMesh;
    Build(*sky.mesh);
    buffer.Clear();
    ASSERT_TRUE(sky.Save(&buffer));
    const std::string full = Contents(buffer);
    EXPECT_EQ(full[empty.size() - 1], '\1');
    buffer.SetReadPos(0);
    CSkyMesh loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    ASSERT_NE(loaded.mesh, nullptr);
    EXPECT_EQ(loaded.mesh->GetSubMeshCount(), 2);
    EXPECT_EQ(loaded.mesh->activeVertexBuffer->GetVertexCount(), 4);

    // A flag other than 0 or 1, or a cut mesh record, fails and leaves no mesh.
    std::string bad = full;
    bad[empty.size() - 1] = 2;
    Fill(buffer, bad);
    EXPECT_FALSE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.mesh, nullptr);
    Fill(buffer, full.substr(0, full.size() - 3));
    EXPECT_FALSE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.mesh, nullptr);
    Fill(buffer, empty);
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.mesh, nullptr);
    sky.Reset();
    EXPECT_EQ(sky.mesh, nullptr);
}

TEST_F(CSkyMeshTest, CreateFromMeshTakesWorldSpaceGeometry)
{
    Owner owner;
    CMesh source;
    Build(source);
    source.owner = &owner;
    CSkyMesh sky;
    ASSERT_TRUE(sky.CreateFromMesh(&source));
    // Again: the old mesh is cleared, not added to.
    ASSERT_TRUE(sky.CreateFromMesh(&source));
    CMesh* mesh = sky.mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2);
    CVertexBuffer* vb = mesh->activeVertexBuffer;
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->GetFormat(), CPatchSurface::DEFAULT_FORMAT);
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    EXPECT_EQ(vb->GetPosition(3), vector3(11, 21, 30));
    EXPECT_FLOAT_EQ(vb->GetTexCoord(2, 0).x, 0.5f);
    vb->Unlock();
    EXPECT_EQ(mesh->activeIndexBuffer->GetIndexCount(), 6);
    for (int s = 0; s < 2; ++s)
    {
        CSubMesh* sub = mesh->GetSubMesh(s);
        EXPECT_EQ(sub->unlit, s);
        EXPECT_EQ(sub->fullBright, 1 - s);
        EXPECT_STREQ(sub->material.GetName(), s ? "second" : "first");
        CIndexBuffer* ib = sub->GetLODIndexBuffer(0);
        ASSERT_NE(ib, nullptr);
        ASSERT_TRUE(ib->Lock(LOCK_READ));
        EXPECT_EQ(ib->GetIndex(0), s ? 2 : 0);
        EXPECT_EQ(ib->GetIndex(2), s ? 3 : 2);
        ib->Unlock();
    }
    EXPECT_FALSE(sky.CreateFromMesh(nullptr));
    CMesh empty;
    EXPECT_FALSE(sky.CreateFromMesh(&empty));
}

namespace
{
class CSkyObjectGL : public fogsky::OnWindow
{
protected:
    void LookDownZ()
    {
        device.SetDefaultRenderState();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 5000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    unsigned char CentreRed()
    {
        unsigned char rgba[4] = {};
        glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba);
        return rgba[0];
    }
};
} // namespace

// Without a shader each kind draws in the sky state around the eye; the box and the
// sphere cover the view, the occlusion shape writes no colour.
TEST_F(CSkyObjectGL, EachKindDrawsAroundTheEye)
{
    CSkyBox box;
    box.SetHeight(100.0f);
    ASSERT_TRUE(box.LoadMaterial());
    LookDownZ();
    box.Render();
    EXPECT_EQ(box.drawnPolygons, 12);
    EXPECT_EQ(CentreRed(), 255);

    LookDownZ();
    box.RenderOcclusionShape();
    EXPECT_EQ(CentreRed(), 0);
    EXPECT_EQ(device.GetRenderState()->cullMode, GLenum(GL_CW));

    CSkySphere sphere;
    sphere.SetHeight(100.0f);
    ASSERT_TRUE(sphere.LoadMaterial());
    LookDownZ();
    sphere.Render();
    EXPECT_EQ(sphere.drawnPolygons, 512);
    EXPECT_EQ(CentreRed(), 255);

    CSkyPatch patch;
    ASSERT_TRUE(patch.LoadMaterial());
    LookDownZ();
    patch.Render();
    EXPECT_EQ(patch.drawnPolygons, 128);

    CSkyMesh sky;
    sky.Render();
    EXPECT_EQ(sky.drawnPolygons, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    sphere.Reset();
    EXPECT_EQ(sphere.quadric, nullptr);
}
