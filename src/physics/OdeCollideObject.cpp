/*
 * Forwards engine calls to an ODE geom and converts floats and matrices on the way. Each Create
 * makes a geom that lies in no space and passes it to Adopt, which links geom and wrapper both
 * ways; a mesh is the exception and gets its geom later, from CreateTriMeshGeom. Without a geom,
 * before that point or after Destroy, calls that need one do nothing, and queries return null,
 * zero or false or leave their output untouched.
 */
#include "physics/OdeCollideObject.h"

#include "common/Messages.h"
#include "physics/OdeCollideSpace.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"

#include <new>

namespace
{
// ODE's 3×4 rotation rows (fourth column 0) from nine floats in row order.
void RotationFromRows(dMatrix3 r, const float* row0, const float* row1, const float* row2)
{
    const float* rows[3] = {row0, row1, row2};
    for (int i = 0; i < 3; ++i)
    {
        // ODE stores each row in four slots, so row i starts at r[i * 4]: row 1, column 2 lands in
        // r[6].
        r[i * 4 + 0] = rows[i][0];
        r[i * 4 + 1] = rows[i][1];
        r[i * 4 + 2] = rows[i][2];
        r[i * 4 + 3] = 0;
    }
}
} // namespace

// Frees no geom, so Destroy has to run before the object is deleted.
COdeCollideObject::~COdeCollideObject() = default;

COdeCollideObject* COdeCollideObject::FromGeom(dGeomID g)
{
    return g ? static_cast<COdeCollideObject*>(dGeomGetData(g)) : nullptr;
}

bool COdeCollideObject::Adopt(dGeomID g)
{
    geom = g;
    if (!geom)
        return false;
    dGeomSetData(geom, this);
    return true;
}

void COdeCollideObject::Destroy()
{
    if (geom)
        dGeomDestroy(geom);
    geom = nullptr;
}

void COdeCollideObject::SetEnabled(bool enabled)
{
    if (!geom)
        return;
    if (enabled)
        dGeomEnable(geom);
    else
        dGeomDisable(geom);
}

bool COdeCollideObject::IsEnabled() const
{
    return geom && dGeomIsEnabled(geom) == 1;
}

void COdeCollideObject::SetTransform(const matrix4& m)
{
    if (!geom)
        return;
    SetRotation(m);
    dGeomSetPosition(geom, m.m[0][3], m.m[1][3], m.m[2][3]);
}

void COdeCollideObject::GetTransform(matrix4& m) const
{
    if (!geom)
        return;
    const dReal* r = dGeomGetRotation(geom);
    const dReal* p = dGeomGetPosition(geom);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = float(r[i * 4 + j]);
        m.m[i][3] = float(p[i]);
    }
    // ODE keeps no fourth row, so the affine one, 0 0 0 1, is filled in.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
}

void COdeCollideObject::SetQuaternion(const quaternion& q)
{
    if (!geom)
        return;
    // ODE puts w first. The geom keeps the rotation as a matrix, in which q and -q are the same,
    // so GetQuaternion may return the negated quaternion.
    dQuaternion dq = {q.w, q.x, q.y, q.z};
    dMatrix3 r;
    dRfromQ(r, dq);
    dGeomSetRotation(geom, r);
}

void COdeCollideObject::SetRotation(const matrix4& m)
{
    if (!geom)
        return;
    dMatrix3 r;
    RotationFromRows(r, m.m[0], m.m[1], m.m[2]);
    dGeomSetRotation(geom, r);
}

void COdeCollideObject::SetRotation(const matrix3& m)
{
    if (!geom)
        return;
    dMatrix3 r;
    RotationFromRows(r, m.m[0], m.m[1], m.m[2]);
    dGeomSetRotation(geom, r);
}

void COdeCollideObject::GetQuaternion(quaternion& q) const
{
    if (!geom)
        return;
    dQuaternion dq;
    dQfromR(dq, dGeomGetRotation(geom));
    q = quaternion(float(dq[0]), float(dq[1]), float(dq[2]), float(dq[3]));
}

void COdeCollideObject::GetRotation(matrix3& m) const
{
    if (!geom)
        return;
    const dReal* r = dGeomGetRotation(geom);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = float(r[i * 4 + j]);
}

void COdeCollideObject::SetPosition(const vector3& p)
{
    // For a geom attached to a body, ODE moves the body as well.
    if (geom)
        dGeomSetPosition(geom, p.x, p.y, p.z);
}

void COdeCollideObject::GetPosition(vector3& p) const
{
    if (!geom)
        return;
    const dReal* d = dGeomGetPosition(geom);
    p.set(float(d[0]), float(d[1]), float(d[2]));
}

void COdeCollideObject::SetCategoryBits(unsigned bits)
{
    if (geom)
        dGeomSetCategoryBits(geom, bits);
}

void COdeCollideObject::SetCollideBits(unsigned bits)
{
    if (geom)
        dGeomSetCollideBits(geom, bits);
}

unsigned COdeCollideObject::GetCategoryBits() const
{
    // CreateTriMeshGeom relies on the 0 for a missing geom: it gives the first mesh geom no bits,
    // where ODE's own default is all bits set.
    return geom ? unsigned(dGeomGetCategoryBits(geom)) : 0u;
}

unsigned COdeCollideObject::GetCollideBits() const
{
    return geom ? unsigned(dGeomGetCollideBits(geom)) : 0u;
}

void COdeCollideObject::SetBody(OdeBody* b)
{
    if (kind == ODE_COLLIDE_PLANE)
        return;
    // Kept even without a geom: a mesh given its body early is attached when CreateTriMeshGeom
    // calls ReattachBody.
    body = b;
    if (geom)
        dGeomSetBody(geom, body ? body->body : nullptr);
}

void COdeCollideObject::ReattachBody()
{
    if (body && geom && kind != ODE_COLLIDE_PLANE)
        dGeomSetBody(geom, body->body);
}

COdeCollideSpace* COdeCollideObject::GetSpace() const
{
    if (!geom)
        return nullptr;
    dSpaceID space = dGeomGetSpace(geom);
    return space ? COdeCollideSpace::FromSpace(space) : nullptr;
}

bool COdeCollideSphere::Create()
{
    return Adopt(dCreateSphere(nullptr, 1));
}

void COdeCollideSphere::SetRadius(float radius)
{
    if (geom)
        dGeomSphereSetRadius(geom, radius);
}

bool COdeCollideBox::Create()
{
    return Adopt(dCreateBox(nullptr, 1, 1, 1));
}

void COdeCollideBox::SetLengths(float x, float y, float z)
{
    if (geom)
        dGeomBoxSetLengths(geom, x, y, z);
}

bool COdeCollideCapsule::Create()
{
    return Adopt(dCreateCapsule(nullptr, 1, 1));
}

void COdeCollideCapsule::SetParams(float radius, float length)
{
    // ODE's length leaves out the round caps: radius 1 and length 2 measure 4 from end to end.
    if (geom)
        dGeomCapsuleSetParams(geom, radius, length);
}

bool COdeCollidePlane::Create()
{
    return Adopt(dCreatePlane(nullptr, 0, 0, 0, 0));
}

void COdeCollidePlane::SetParams(const vector3& normal, float distance)
{
    // ODE treats the side behind the normal as solid: normal (0, 0, 1) with distance 5 touches
    // whatever reaches below z = 5.
    if (geom)
        dGeomPlaneSetParams(geom, normal.x, normal.y, normal.z, distance);
}

bool COdeCollideMesh::Create()
{
    triMesh = new (std::nothrow) OdeTriMesh;
    if (!triMesh)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\physics\\OdeCollideMesh", __LINE__);
        return false;
    }
    return true;
}

void COdeCollideMesh::Destroy()
{
    // The geom goes first: it refers to the triangle data.
    COdeCollideObject::Destroy();
    delete triMesh;
    triMesh = nullptr;
}

bool COdeCollideMesh::CreateTriMeshGeom()
{
    if (!triMesh || !triMesh->GetData())
        return false;
    // A replaced geom leaves its place, bits and body to the new one; the first geom
    // starts with no bits, as every new object does.
    dSpaceID space = geom ? dGeomGetSpace(geom) : nullptr;
    // Read before Destroy, which clears the geom and would make both getters return 0. Position,
    // rotation and the enabled state are not copied; with a body, the placement comes from the
    // body.
    const unsigned category = GetCategoryBits();
    const unsigned collide = GetCollideBits();
    // Base version by name: the mesh's own Destroy would also delete the triangle data needed
    // below.
    COdeCollideObject::Destroy();
    if (!Adopt(dCreateTriMesh(space, triMesh->GetData(), nullptr, nullptr, nullptr)))
        return false;
    SetCategoryBits(category);
    SetCollideBits(collide);
    ReattachBody();
    return true;
}

// ODE marks geometry transforms deprecated in favour of geom offsets, but an offset
// cannot carry its own number, bits and owner for the contact report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

bool COdeCollideGeomTransform::Create()
{
    return Adopt(dCreateGeomTransform(nullptr));
}

void COdeCollideGeomTransform::Destroy()
{
    if (geom && destroyWrapped)
    {
        // Fetched before the unlinking, after which the transform no longer knows it. The inner
        // object is destroyed only once the transform has let go of it, so the transform never
        // refers to a freed geom.
        COdeCollideObject* inner = GetGeom();
        dGeomTransformSetGeom(geom, nullptr);
        if (inner && system)
            system->DestroyCollideObject(inner);
    }
    COdeCollideObject::Destroy();
}

void COdeCollideGeomTransform::SetGeom(COdeCollideObject* object)
{
    if (!geom)
        return;
    dGeomID inner = object ? object->GetGeom() : nullptr;
    // ODE aborts on a wrapped geom that sits in a space or is this transform itself.
    if (inner && (inner == geom || dGeomGetSpace(inner)))
        return;
    dGeomTransformSetGeom(geom, inner);
}

COdeCollideObject* COdeCollideGeomTransform::GetGeom() const
{
    // Hides the base GetGeom: on this type the call gives the wrapped object, while through a
    // COdeCollideObject pointer the same name gives the transform's own geom id.
    return geom ? FromGeom(dGeomTransformGetGeom(geom)) : nullptr;
}

#pragma GCC diagnostic pop
