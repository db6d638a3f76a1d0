// COdeCollideSpace: a simple or hashed ODE space holding collision objects and other
// spaces. OdeSystem's factory creates each one below the root space and gives it the
// contact report; the wrapper is the space's user data. A space only holds its
// members: destroying it leaves them to the wrappers that own them. Server tick only.
#pragma once

#include <ode/ode.h>

class COdeCollideObject;
class CSegment;
struct OdeCollidePair;
class OdeCollideReport;

enum
{
    ODE_SPACE_SIMPLE = 1,
    ODE_SPACE_HASH = 2,
};

class COdeCollideSpace
{
public:
    COdeCollideSpace() = default;
    COdeCollideSpace(const COdeCollideSpace&) = delete;
    COdeCollideSpace& operator=(const COdeCollideSpace&) = delete;
    virtual ~COdeCollideSpace();

    virtual bool Create() = 0;
    virtual void Destroy();

    // Add and AddSpace take a member out of the space it is in first; AddSpace refuses a
    // space that holds this one (or is it). Remove and RemoveSpace refuse, with a log
    // line, a member this space does not hold.
    void Add(COdeCollideObject* object);
    void Remove(COdeCollideObject* object);
    void AddSpace(COdeCollideSpace* child);
    void RemoveSpace(COdeCollideSpace* child);
    // Whether other is this space or lies somewhere inside it.
    bool Contains(const COdeCollideSpace* other) const;
    COdeCollideSpace* GetParentSpace() const;
    void SetCategoryBits(unsigned bits);
    unsigned GetCategoryBits() const;
    void SetReport(OdeCollideReport* r) { report = r; }
    OdeCollideReport* GetReport() const { return report; }

    // Sets the contact count of every object in the space and its sub-spaces to 0.
    void ResetContactCounts();
    // One collision pass over the space; the contacts found.
    int Collide();
    // The pairs the segment (start and vector) hits; mode 1 the nearest only.
    int RayCast(const CSegment& segment, int mode, OdeCollidePair*** out);

    dSpaceID GetSpace() const { return space; }
    int GetKind() const { return kind; }
    COdeCollideSpace* GetParent() const { return parent; }

    static COdeCollideSpace* FromSpace(dSpaceID s);

protected:
    bool Adopt(dSpaceID s);

    int kind = 0;
    COdeCollideSpace* parent = nullptr;
    dSpaceID space = nullptr;
    OdeCollideReport* report = nullptr;
};

class COdeCollideSimpleSpace : public COdeCollideSpace
{
public:
    COdeCollideSimpleSpace() { kind = ODE_SPACE_SIMPLE; }
    bool Create() override;
};

class COdeCollideHashSpace : public COdeCollideSpace
{
public:
    COdeCollideHashSpace() { kind = ODE_SPACE_HASH; }
    bool Create() override;
};
