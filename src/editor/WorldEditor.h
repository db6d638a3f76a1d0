// CWorldEditor: the world the editor works on (the open map, and the model editor's own
// world). It can be paused by "ed_pauseworld" while it is still drawn, makes editor
// entities (from the owner's editor-entity pool while w_usepool reads non-zero), sizes
// its global sector to what it holds, answers the editor's lookups by type and name, and
// writes the paths lump without the paths that follow another object, and the server
// world objects lump the server collides with.
//
// Ownership: as CWorldRenderable; the editor creates, Clears and deletes it.
#pragma once

#include "world/WorldRenderable.h"

class CStrList;
class CModelResource;
class CEditorEntity;
class CPathBlocker;
class CPortal;
class CVXMFile;
class CVXMLight;
class CVXMMesh;
class CVXMShape;
struct SelHandle;

// The pool manager's factory of editor entities; the editor installs it.
CWorldObject* MakeEditorEntity();

class CWorldEditor : public CWorldRenderable
{
public:
    static constexpr const char* GLOBAL_SECTOR = "GlobalWorldSector";

    CWorldEditor() = default;

    // Nothing moves while "ed_pauseworld" reads non-zero.
    void Tick(float dt) override;
    // Light-map ids start again at 1.
    void Clear() override;
    // Null when an entity of that name exists.
    CEntity* CreateEntity(const char* name, bool newId) override;
    void UpdateObjectPlacement(CWorldObject* object) override;
    void RelinkEntity(CWorldObject* object) override;
    // Resizes the global sector to the extent of the static meshes, particle systems,
    // volumetric fogs and fluids, each axis at least the given minimum, and gives the
    // size; (-1, -1, -1), nothing changed, without a global sector.
    vector3 GetGlobalSectorSize(float minX, float minY, float minZ);
    using CWorld::GetGlobalSectorSize;

    // Appends the names of the objects of a type (world-object type numbers), in list
    // order; other types add nothing.
    void GetObjNamesOfType(CStrList& names, int type) const;
    // One type's objects, or for any other number those of every kind but billboards.
    void SetHiddenByType(bool hidden, int type);
    // Case ignored; a type without a list of its own searches every kind in turn.
    CWorldObject* FindObjectByName(const char* name, int type) const;
    CWorldObject* FindObjectByNameAnyType(const char* name) const;
    // The objects drawn everywhere (skies, layered fogs), in the order they were linked.
    int GetGlobalObjectCount() const { return globalObjects.GetLength(); }
    CWorldObject* GetGlobalObject(int i) const
    {
        return static_cast<CWorldObject*>(globalObjects.Get(i));
    }

    // A new static model of the resource imported from the name (an .smdl made from a
    // scene file when needed), named after it, in the static-model list, with the next
    // id when asked; null, the resource given back, when it cannot be imported or taken.
    // Not linked.
    CWorldObject* CreateStaticModel(const char* resourceName, bool newId);
    // The skeletal, keyframe and static models that use the resource, in list order,
    // take up its materials again.
    void UpdateModelMaterials(CModelResource* resource);

    // The path an object of `from` follows goes in the object's record and with the
    // object: it moves from `from`'s paths into this world's, with a name and id of this
    // world, and so does a path that path follows in turn. Nothing for an object without
    // one.
    void TakeAttachedPath(CWorldEditor& from, CWorldObject* object);
    // The handle with a pick id: the meshes and sub-meshes of static meshes and models
    // first, then the objects' own handles; null when none has it.
    SelHandle* FindHandleById(int32_t id) const;

    bool SavePathsLump(Archive* archive) override;
    // The server world objects lump comes from the static meshes and fluids.
    bool SaveOtherLump(Archive* archive, int type) override;
    // Each static mesh as a server world mesh and each fluid as a server fluid, their
    // vertices in world space, for the server's collision.
    bool WriteServerWorldObjectsLump(Archive* archive);

    // ---- The map build from a VXM scene (MapBuild.cpp, MapBuild.h)
    // The scene at the path into this world; false when the global sector is missing,
    // the scene does not load, or a sector cannot be made or initialised (what was made
    // by then stays).
    bool BuildWorld(const char* scenePath);
    // Each builds one object from a scene node, or gives null (false) with a message.
    CStaticMesh* MakeStaticMeshFromVXM(const CVXMFile& scene, const CVXMMesh* node);
    CPathBlocker* MakePathBlockerFromVXM(const CVXMMesh* node);
    bool MakePortalFromVXM(CPortal* portal, const CVXMShape* node);
    CLight* MakeLightFromVXM(const CVXMLight* node);

private:
    // The list holding a type's objects; null for a type without one.
    const CList* ListOfType(int type) const;
    SelHandle* FindMeshHandleById(const CList& meshObjects, int32_t id) const;
    CVar* pauseVar = nullptr;
    bool pauseLooked = false;
};
