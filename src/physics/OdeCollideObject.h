// COdeCollideObject and its kinds: thin wrappers over ODE geoms, so that the server
// builds its collision scene from engine types. Every wrapper is its geom's user data,
// so ODE callbacks lead back to it, and carries the number that names it in the
// contact report. Objects are made and destroyed only by OdeSystem's factories, which
// number them; the creator places them in a space, sets their bits, owner and body.
// Positions, sizes and matrices are floats here; ODE's reals are converted at this
// boundary. The server's tick thread only.
#pragma once

#include "physics/OdeTriMesh.h"
#include "shared/mathlib.h"

#include <ode/ode.h>

class COdeCollideSpace;
class OdeBody;
class OdeOwner;
class OdeSystem;

// Collision object kinds (the factory's argument).
enum
{
    ODE_COLLIDE_NONE = 0,
    ODE_COLLIDE_SPHERE = 1,
    ODE_COLLIDE_BOX = 2,
    ODE_COLLIDE_CAPSULE = 3,
    ODE_COLLIDE_PLANE = 4,
    ODE_COLLIDE_MESH = 5,
    ODE_COLLIDE_TRANSFORM = 7,
};

// Category bits with a fixed meaning in the contact filter.
enum
{
    ODE_CATEGORY_ENTITY = 0x1,
    ODE_CATEGORY_WORLD = 0x2,
    // On a space: its members are also collided with each other.
    ODE_CATEGORY_SELF_COLLIDE = 0x20,
};

class COdeCollideObject
{
public:
    COdeCollideObject() = default;
    COdeCollideObject(const COdeCollideObject&) = delete;
    COdeCollideObject& operator=(const COdeCollideObject&) = delete;
    virtual ~COdeCollideObject();

    virtual bool Create() = 0;
    virtual void Destroy();
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled() const;
    // Translation from elements 3, 7 and 11, rotation from the 3×3 part.
    virtual void SetTransform(const matrix4& m);
    virtual void GetTransform(matrix4& m) const;
    virtual void SetQuaternion(const quaternion& q);
    virtual void SetRotation(const matrix4& m);
    virtual void SetRotation(const matrix3& m);
    virtual void GetQuaternion(quaternion& q) const;
    virtual void GetRotation(matrix3& m) const;
    virtual void SetPosition(const vector3& p);
    virtual void GetPosition(vector3& p) const;

    void SetCategoryBits(unsigned bits);
    void SetCollideBits(unsigned bits);
    unsigned GetCategoryBits() const;
    unsigned GetCollideBits() const;
    // Stores the body and attaches the geom to it. A plane cannot follow a body (ODE
    // aborts on it), so a plane refuses any body.
    void SetBody(OdeBody* body);
    void ReattachBody();
    OdeBody* GetBody() const { return body; }
    // The space whose ODE space holds the geom, or null.
    COdeCollideSpace* GetSpace() const;

    dGeomID GetGeom() const { return geom; }
    int GetKind() const { return kind; }
    int GetNumber() const { return number; }
    void SetNumber(int n) { number = n; }
    OdeOwner* GetOwner() const { return owner; }
    void SetOwner(OdeOwner* o) { owner = o; }
    int GetContactCount() const { return contactCount; }
    void SetContactCount(int n) { contactCount = n; }
    void AddContact() { ++contactCount; }

    // The wrapper stored as a geom's user data, or null.
    static COdeCollideObject* FromGeom(dGeomID g);

protected:
    // Stores the wrapper as the new geom's data.
    bool Adopt(dGeomID g);

    dGeomID geom = nullptr;
    int kind = ODE_COLLIDE_NONE;
    OdeOwner* owner = nullptr;
    int number = 0;
    int contactCount = 0;
    OdeBody* body = nullptr;
};

class COdeCollideSphere : public COdeCollideObject
{
public:
    COdeCollideSphere() { kind = ODE_COLLIDE_SPHERE; }
    bool Create() override;
    void SetRadius(float radius);
};

class COdeCollideBox : public COdeCollideObject
{
public:
    COdeCollideBox() { kind = ODE_COLLIDE_BOX; }
    bool Create() override;
    void SetLengths(float x, float y, float z);
};

class COdeCollideCapsule : public COdeCollideObject
{
public:
    COdeCollideCapsule() { kind = ODE_COLLIDE_CAPSULE; }
    bool Create() override;
    void SetParams(float radius, float length);
};

// ODE planes cannot be placed: every placing and reading operation does nothing and
// leaves its output untouched.
class COdeCollidePlane : public COdeCollideObject
{
public:
    COdeCollidePlane() { kind = ODE_COLLIDE_PLANE; }
    bool Create() override;
    void SetTransform(const matrix4&) override {}
    void GetTransform(matrix4&) const override {}
    void SetQuaternion(const quaternion&) override {}
    void SetRotation(const matrix4&) override {}
    void SetRotation(const matrix3&) override {}
    void GetQuaternion(quaternion&) const override {}
    void GetRotation(matrix3&) const override {}
    void SetPosition(const vector3&) override {}
    void GetPosition(vector3&) const override {}
    // The plane n · p = distance.
    void SetParams(const vector3& normal, float distance);
};

// No geom until its triangle data is filled, built, and CreateTriMeshGeom is called.
class COdeCollideMesh : public COdeCollideObject
{
public:
    COdeCollideMesh() { kind = ODE_COLLIDE_MESH; }
    bool Create() override;
    void Destroy() override;
    // Replaces any geom by a triangle-mesh geom on the built data; false when the data
    // is not built.
    bool CreateTriMeshGeom();
    OdeTriMesh* GetTriMesh() const { return triMesh; }

private:
    OdeTriMesh* triMesh = nullptr;
};

// Wraps one other object, which it owns once set: Destroy destroys it too (through
// the physics system that made both) when the flag says so.
class COdeCollideGeomTransform : public COdeCollideObject
{
public:
    COdeCollideGeomTransform() { kind = ODE_COLLIDE_TRANSFORM; }
    bool Create() override;
    void Destroy() override;
    void SetGeom(COdeCollideObject* object);
    COdeCollideObject* GetGeom() const;
    void SetSystem(OdeSystem* s) { system = s; }

    bool destroyWrapped = true;

private:
    OdeSystem* system = nullptr;
};
