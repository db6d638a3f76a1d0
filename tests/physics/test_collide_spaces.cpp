// Moving collision objects and spaces between spaces: every call that ODE would abort on
// (a geom already in a space, a geom not in the space it leaves, a loop of spaces) is
// either carried out as a move or refused, and the process goes on.
#include "PhysicsScene.h"

#include "physics/OdeCollideSpace.h"

#include <functional>

namespace
{
struct Spaces
{
    PhysicsScene scene;
    COdeCollideSpace* root = nullptr;
    COdeCollideSpace* a = nullptr; // factory-made: already a child of the root
    COdeCollideSpace* b = nullptr;
    COdeCollideObject* object = nullptr; // in the root space

    Spaces()
    {
        root = scene.system.GetRootSpace();
        a = scene.system.CreateCollideSpace(ODE_SPACE_SIMPLE);
        b = scene.system.CreateCollideSpace(ODE_SPACE_HASH);
        object = scene.Add(ODE_COLLIDE_SPHERE);
    }
    ~Spaces()
    {
        scene.system.DestroyCollideSpace(b);
        scene.system.DestroyCollideSpace(a);
    }
};

struct SpaceCase
{
    const char* name;
    std::function<void(Spaces&)> act;
    // Where the object and the two spaces are afterwards (null: in no space).
    std::function<COdeCollideSpace*(Spaces&)> objectIn;
    std::function<COdeCollideSpace*(Spaces&)> aIn;
    std::function<COdeCollideSpace*(Spaces&)> bIn;
};

COdeCollideSpace* Root(Spaces& s)
{
    return s.root;
}
COdeCollideSpace* A(Spaces& s)
{
    return s.a;
}
COdeCollideSpace* B(Spaces& s)
{
    return s.b;
}
COdeCollideSpace* None(Spaces&)
{
    return nullptr;
}

TEST(CollideSpaces, EveryMoveBetweenSpacesIsCarriedOutOrRefused)
{
    const SpaceCase cases[] = {
        {"object into a second space moves", [](Spaces& s) { s.a->Add(s.object); }, A, Root, Root},
        {"object into its own space again", [](Spaces& s) { s.root->Add(s.object); }, Root, Root,
         Root},
        {"object moved twice", [](Spaces& s) { s.a->Add(s.object), s.b->Add(s.object); }, B, Root,
         Root},
        {"object removed from a space that never held it", [](Spaces& s) { s.a->Remove(s.object); },
         Root, Root, Root},
        {"object removed twice",
         [](Spaces& s) { s.root->Remove(s.object), s.root->Remove(s.object); }, None, Root, Root},
        {"removed object added back",
         [](Spaces& s) { s.root->Remove(s.object), s.b->Add(s.object); }, B, Root, Root},
        {"factory space nested in another", [](Spaces& s) { s.a->AddSpace(s.b); }, Root, Root, A},
        {"nested space moved on", [](Spaces& s) { s.a->AddSpace(s.b), s.root->AddSpace(s.b); },
         Root, Root, Root},
        {"space into itself is refused", [](Spaces& s) { s.a->AddSpace(s.a); }, Root, Root, Root},
        {"space into its own child is refused",
         [](Spaces& s) { s.a->AddSpace(s.b), s.b->AddSpace(s.a); }, Root, Root, A},
        {"root into a child is refused", [](Spaces& s) { s.a->AddSpace(s.root); }, Root, Root,
         Root},
        {"space removed from a space that does not hold it",
         [](Spaces& s) { s.a->RemoveSpace(s.b); }, Root, Root, Root},
        {"space removed twice",
         [](Spaces& s) { s.root->RemoveSpace(s.b), s.root->RemoveSpace(s.b); }, Root, Root, None},
        {"object of a nested space", [](Spaces& s) { s.a->AddSpace(s.b), s.b->Add(s.object); }, B,
         Root, A},
    };
    for (const SpaceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Spaces s;
        c.act(s);
        EXPECT_EQ(s.object->GetSpace(), c.objectIn(s));
        EXPECT_EQ(s.a->GetParentSpace(), c.aIn(s));
        EXPECT_EQ(s.b->GetParentSpace(), c.bIn(s));
        // The recorded parent follows the space ODE holds the space in.
        EXPECT_EQ(s.a->GetParent(), c.aIn(s));
        EXPECT_EQ(s.b->GetParent(), c.bIn(s));
    }
}

TEST(CollideSpaces, AMovedObjectCollidesOnlyInItsNewSpace)
{
    Spaces s;
    COdeCollideObject* other = s.scene.AddSphere(vector3(0.5f, 0, 0), 1.0f);
    static_cast<COdeCollideSphere*>(s.object)->SetRadius(1.0f);
    s.scene.system.EndStep();
    EXPECT_EQ(s.root->Collide(), 1);
    // Both in a space that does not collide its members with each other.
    s.a->SetCategoryBits(0);
    s.a->Add(s.object);
    s.a->Add(other);
    s.scene.system.EndStep();
    EXPECT_EQ(s.root->Collide(), 0);
    EXPECT_EQ(dSpaceGetNumGeoms(s.a->GetSpace()), 2);
}

TEST(CollideSpaces, NestedSpacesAreDestroyedInEitherOrder)
{
    for (bool parentFirst : {true, false})
    {
        PhysicsScene scene;
        COdeCollideSpace* outer = scene.system.CreateCollideSpace(ODE_SPACE_SIMPLE);
        COdeCollideSpace* inner = scene.system.CreateCollideSpace(ODE_SPACE_SIMPLE);
        outer->AddSpace(inner);
        COdeCollideObject* object = scene.Add(ODE_COLLIDE_BOX);
        inner->Add(object);
        if (parentFirst)
        {
            scene.system.DestroyCollideSpace(outer);
            EXPECT_EQ(inner->GetParentSpace(), nullptr);
            scene.system.DestroyCollideSpace(inner);
        }
        else
        {
            scene.system.DestroyCollideSpace(inner);
            EXPECT_EQ(dSpaceGetNumGeoms(outer->GetSpace()), 0);
            scene.system.DestroyCollideSpace(outer);
        }
        EXPECT_EQ(object->GetSpace(), nullptr);
    }
}
} // namespace
