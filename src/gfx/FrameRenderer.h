// CFrameRenderer: the passes that draw a world, as the render device reaches them.
// The device owns the frame itself (BeginFrame, EndFrame, the frame settings, counters,
// engine constants, occlusion records and picking), but what a scene holds (sectors,
// render queues, lights, meshes of world objects) lives in the world library above this
// one. The world implements this interface and installs it on the device after the
// device's Init (CRenderDevice::SetFrameRenderer); the device's entry points of the same
// names forward to it and draw nothing while none is installed. The device does not own
// the renderer; its owner removes it (SetFrameRenderer(nullptr)) before deleting it.
// Main thread only, inside BeginFrame and EndFrame except where noted.
#pragma once

class CBBox;
class CCamera;
class CFrustum;
class CLight;
class CParticleSystem;
class CPath;
class CSector;
class CWorld;

class CFrameRenderer
{
public:
    virtual ~CFrameRenderer() = default;

    // The world from its current camera; nothing is drawn when the eye lies in no sector.
    virtual void RenderWorld(CWorld* world) = 0;
    // The scene of a camera with the device's current frame settings (the world's own
    // frame, reflections and water).
    virtual void RenderScene(CCamera* camera) = 0;
    // The current queue with the current settings, limited to objects meeting the box.
    virtual void RenderQueueInBox(const CBBox& box) = 0;
    virtual void RenderLitPassInBox(CSector* sector, const CFrustum& frustum, const CBBox& box,
                                    bool shadows) = 0;
    // The precached shadow cube map of a light; also outside a frame.
    virtual void RenderShadowCubeMap(CLight* light) = 0;
    // The editor's views of the scene as one light lights it.
    virtual void RenderLightView(CLight* light, CCamera* camera) = 0;
    virtual void RenderLightLinkedView(CLight* light, CCamera* camera) = 0;
    // Between CRenderDevice::BeginPicking and EndPicking, with pick ids as GL names.
    virtual void RenderWorldForPicking(CWorld* world) = 0;
    virtual void RenderPSysGizmosForPicking(CParticleSystem* system) = 0;
    virtual void RenderObjectGizmosForPicking(CPath* path) = 0;
};
