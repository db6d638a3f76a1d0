// CWorldFrameRenderer: the passes that draw a world, installed on the render device
// (CRenderDevice::SetFrameRenderer) after the device's Init. The device keeps the frame
// (BeginFrame, EndFrame), its settings, counters, engine constants and occlusion rules;
// this class collects what one camera sees into the render queue and draws it: the
// ambient pass lays down depth and the ambient or light-mapped colour nearest first, the
// lights are assigned to the model meshes they reach, and the lit pass adds each light
// on the meshes it is linked or assigned to. Transparent billboards, fluids and
// transparent meshes follow at the end of the scene.
//
// Lighting mode 3 adds each light's shadows (stencil volumes, cube shadow maps) right
// before its contribution; after the lit pass come the final-render stage with its
// reflections, the fog-of-war pass over what lies outside the fog-of-war box, the
// particle systems and volumetric fogs, and the editor's overlays. While it draws a world
// the renderer is the fog and sky objects' scene view.
//
// Ownership: the renderer owns the main queue and the secondary collector; it holds the
// world and camera it draws only for the frame. Main thread only, between the device's
// BeginFrame and EndFrame.
#pragma once

#include "gfx/FrameRenderer.h"
#include "world/FXSceneView.h"
#include "shared/bbox.h"
#include "shared/matrix.h"
#include "shared/vector.h"
#include "world/RenderQueue.h"

#include <cstdint>
#include <vector>

class CHWSkinnedSubMesh;
class CMesh;
class CMeshObject;
class CPortal;
class CPortalLight;
struct LightLitList;
class CRenderDevice;
class CShader;
class CSubMesh;
class CWorldObject;

class CWorldFrameRenderer : public CFrameRenderer, public CFXSceneView
{
public:
    // Assignment treats meshes farther than this (squared) with one light and one shadow.
    static constexpr float LIGHTS_LOD_DISTANCE_SQ = 202500.0f;
    // The most GL lights a model mesh takes under light mapping.
    static constexpr int MAX_GL_LIGHTS = 8;

    CWorldFrameRenderer() = default;
    ~CWorldFrameRenderer() override = default;
    CWorldFrameRenderer(const CWorldFrameRenderer&) = delete;
    CWorldFrameRenderer& operator=(const CWorldFrameRenderer&) = delete;

    // CFrameRenderer
    void RenderWorld(CWorld* world) override;
    void RenderScene(CCamera* camera) override;
    void RenderQueueInBox(const CBBox& box) override;
    void RenderLitPassInBox(CSector* sector, const CFrustum& frustum, const CBBox& box,
                            bool shadows) override;
    void RenderShadowCubeMap(CLight* light) override;
    void RenderLightView(CLight* light, CCamera* camera) override;
    void RenderLightLinkedView(CLight* light, CCamera* camera) override;
    void RenderWorldForPicking(CWorld* world) override;
    void RenderPSysGizmosForPicking(CParticleSystem* system) override;
    void RenderObjectGizmosForPicking(CPath* path) override;

    // ---- The scene
    // Collection into the settings' queue, sort, ambient pass, light collection and the
    // lit pass.
    void CollectAndRenderSector(CSector* sector, CCamera* camera, const CFrustum& frustum);

    // ---- Ambient pass and mesh drawing
    // The opaque meshes and billboards of the queue's current group.
    void RenderAmbientPass(CSector* sector);
    void RenderMesh(CMesh* mesh, const float colour[4], bool transparent, bool tick);
    // White under light mapping; materials stand still while `paused` is on.
    void RenderMeshAmbient(CMesh* mesh, const float colour[4], bool transparent);
    // The editor's highlight of a selected mesh.
    void RenderMeshWireframe(CMesh* mesh);
    void RenderMeshNormals(CMesh* mesh, bool normals, bool tangents, bool binormals);
    // A GPU-skinned sub-mesh's hardware meshes over its model's shared buffers: with a
    // shader once per pass of its current technique, each pass with the bones' transforms
    // in the vertex program's local parameters 9 + 3j to 11 + 3j; without one by the
    // positions and texture coordinates alone. The faces drawn, once per hardware mesh.
    int RenderHWSkinnedModel(CHWSkinnedSubMesh* sub, CShader* shader);

    // ---- Lights
    void RenderLitPass(CSector* sector, const CFrustum& frustum, bool shadows);
    // Fills the lit and shadow slots of the queue's model meshes from the group's lights.
    void SetupLightsForDynamicLighting(const CFrustum& frustum, const CBBox& box, bool useBox,
                                       bool shadows);
    void RenderLitByLight(CLight* light, CSector* sector, const CFrustum& frustum, const CBBox& box,
                          bool useBox);
    void RenderMeshLit(CMesh* mesh, CLight* light);
    void SetLightConstants(CLight* light, const matrix4& inverseModelView);
    // Fixed-function lighting of a model mesh by up to eight of the group's lights.
    void RenderMeshPerVertexLit(CMesh* mesh);
    void RenderLightSectorView(CLight* light, CSector* sector);

    // ---- Shadows of one light (lighting mode 3), after its stencil clear
    void RenderLightShadows(CLight* light, CSector* sector, const CFrustum& frustum,
                            const CBBox& box, bool useBox);
    void RenderShadowVolume(CMesh* mesh, CLight* light);
    // Into the current face of the current shadow-map target.
    void RenderMeshToShadowMap(CMesh* mesh, CLight* light);
    void SetShadowMapLightConstants(CLight* light, const matrix4& faceView,
                                    const matrix4& inverseModelView);
    void RenderPortalLightShadows(CPortalLight* record, CSector* sector, const CFrustum& frustum,
                                  const CBBox& box, bool useBox);
    void RenderPortalLightVolume(int count, const vector3* points, CLight* light);
    static void DrawPortalVolume(int count, const vector3* points, const vector3& lightPosition,
                                 float range);
    // The box's corners and the corners pushed away by the light's range, against the
    // frustum; the eight segments between them against a box.
    static bool IsShadowVolumeVisible(const CMesh* mesh, const CLight* light,
                                      const CFrustum& frustum);
    static bool ShadowVolumeMeetsBox(const CMesh* mesh, const CLight* light, const CBBox& box);
    // The caster test: in view itself or by its volume, and meeting the box with useBox.
    bool CastsIntoView(const CMesh* mesh, const CLight* light, const CFrustum& frustum,
                       const CBBox& box, bool useBox) const;
    // The cube face being drawn into (0..5 in the face order), -1 between maps.
    int GetShadowMapFace() const { return shadowMapFace; }

    // ---- After the lit pass
    void RenderFinalStage();
    // The mirrored scene above the mesh's top into "reflections_rt".
    void RenderReflection(CMesh* mesh);
    void RenderFogOfWar(CSector* sector, CCamera* camera, const CFrustum& frustum);
    // The pass, then the "FogOfWar" fog moved to the eye and drawn over the main queue.
    void RenderFogOfWarAndFog(CSector* sector, CCamera* camera);
    void RenderPSystems();
    void RenderVolumetricFogs();
    void RenderEditorGrid(CWorld* world);
    // The grid and border of a global sector of these extents.
    void DrawGrid(const vector3& extents);
    void DrawObjectBox(CWorldObject* object);
    void RenderPathOverlays();
    void RenderPSysOverlays();
    // Every FX system whose box the camera sees (in the editor not those hidden): its box.
    void RenderFXSysOverlays();
    // The editor's lights, path blockers and entities of the sector being collected.
    void RenderCollectionOverlays(CSector* sector, const CFrustum& frustum);
    void RenderMeshForPicking(CMesh* mesh);
    // Reflections drawn since the renderer was made.
    int GetReflectionsRendered() const { return reflectionsRendered; }
    const matrix4& GetReflectionViewMatrix() const { return reflectionView; }

    // CFXSceneView, installed while the renderer draws a world.
    bool GetEyePoint(vector3& eye) const override;
    void SetEyePositionFromModelView() override;
    int GetQueuedMeshCount() const override;
    FXQueuedMesh GetQueuedMesh(int i) const override;
    void GetCurrentGroupRange(int& first, int& count) const override;
    bool OcclusionCullsSkyAndFog() const override;

    CRenderQueue& GetMainQueue() { return mainQueue; }
    CRenderQueue& GetSecondaryQueue() { return *secondaryQueue; }
    // The world being drawn; tests and the light views set it before drawing.
    void SetWorld(CWorld* w) { world = w; }
    CWorld* GetWorld() const { return world; }
    CSector* GetCameraSector() const { return cameraSector; }
    // Set by RenderWorld from the eye; tests of the passes below it set it themselves.
    void SetCameraSector(CSector* s) { cameraSector = s; }
    CPortal* GetLastPortal() const { return lastPortal; }
    // Incremented by every light assignment; the slots of a mesh carry the number of the
    // assignment that filled them.
    int32_t GetAssignmentSerial() const { return assignmentSerial; }

    // The world object that owns a mesh (null for a mesh without one).
    static CMeshObject* OwnerOf(const CMesh* mesh);

private:
    // The fog-of-war object's two half extents (light box, render box); false when the
    // world has none or fog of war is off.
    bool FindFogOfWar(float& lowRange, float& highRange) const;
    // Pushes the model-view, multiplies by the owner's world matrix and stores the eye
    // in the mesh's space; the caller pops.
    void PlaceMesh(CMesh* mesh, bool eyeConstant);
    // Pops what PlaceMesh pushed and sets the front face back.
    void UnplaceMesh(CMesh* mesh);
    // A skinned sub-mesh drawn with the named technique when the shader has it (false when
    // it has it and cannot begin it), else with its current technique unbegun; the faces
    // drawn go to `faces`.
    bool DrawSkinnedWith(CHWSkinnedSubMesh* sub, CShader* shader, const char* technique,
                         int& faces);
    // Whether the owner is culled by distance (r_cullbydist, the settings, its flag).
    bool MeshCulledByDistance(const CMesh* mesh, bool scaled) const;
    void DrawSubMesh(CSubMesh* sub, int level, const int32_t* binding);
    void DrawPositionsOnly(CSubMesh* sub, int level, bool textured);
    // The depth-only occlusion proxy of a sub-mesh inside its query.
    void DrawOcclusionProxy(CSubMesh* sub, int level);
    void DrawSubMeshWireframe(CSubMesh* sub);
    // The group's billboards of one kind, farthest first.
    void RenderBillboards(bool transparentOnes, int groupIndex);
    // The sector's lights and portal lights in the frustum (and the fog-of-war box).
    void CollectLights(CSector* sector, const CFrustum& frustum);
    void RenderFluids();
    void RenderTransparentMeshes();
    void RenderGlobalObjects(bool occlusion);
    void ResetLitStates();
    bool InEditor() const;
    bool IsSelected(const CMesh* mesh) const;
    bool IsSelected(const CSubMesh* sub) const;
    // The camera's right, up and view axis: rows of the GL model-view matrix when the
    // scene is mirrored, else of the stored view matrix.
    void CameraAxes(vector3& right, vector3& up, vector3& axis) const;
    void SetCameraVectors(class CBillboard* board) const;
    void SetCameraVectors(class CVisualFXObject* system) const;
    // Assigns one light to one mesh's lit slots (and shadow slots).
    void AssignLight(CLight* light, CMesh* mesh, const CBBox& lightBox, bool lightBoxPresent,
                     bool shadows);
    // The light-view collection of the light's linked lists.
    void DrawLinkedLists(CLight* light);
    bool CasterUsable(const CMesh* mesh) const;
    void RenderDynamicShadowMap(CLight* light, const LightLitList& list, const CFrustum& frustum,
                                const CBBox& box, bool useBox);

    CRenderQueue mainQueue;
    // The collector of what lies outside the fog-of-war box; a reflection's scene points it
    // at one of its own, so the main scene's stays for its fog-of-war pass.
    CRenderQueue secondaryStorage;
    CRenderQueue* secondaryQueue = &secondaryStorage;
    CWorld* world = nullptr;
    CCamera* camera = nullptr;
    CSector* cameraSector = nullptr;
    CPortal* lastPortal = nullptr;
    vector3 eye;
    int32_t assignmentSerial = 0;
    int shadowMapFace = -1;
    // Numbers the worlds drawn (from 1), for what is done once per frame; the engine's
    // frame count is 0 before its first frame and in programs without one.
    int32_t frameSerial = 1;
    int reflectionsRendered = 0;
    matrix4 reflectionView;
    // Indices into the secondary queue's mesh order of the alpha-tested fogged meshes.
    std::vector<int> fogOfWarDeferred;
};

// Installs a renderer on the device (null removes it); the engine and the test programs
// call it after the device's Init and before deleting the renderer.
void InstallFrameRenderer(CRenderDevice* device, CWorldFrameRenderer* renderer);
