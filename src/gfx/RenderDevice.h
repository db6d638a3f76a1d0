// CRenderDevice: the window and the OpenGL device of the game and editor kinds.
// The engine creates one after the resource manager's commands, initialises it among
// the parts common to game and editor, post-initialises it after the start-up script,
// ticks it before the audio device and deletes it at shutdown; the dedicated kind has
// none. It owns the SDL window with its GL context, the render variables and the
// commands "vid_restart" and "screenshot", the capability flags and the renderer class
// (decided once per Init from the extension strings), and the GL state cache through
// which every renderer class changes GL state. A video mode change remakes the window
// and the GL context; every GPU-side object drops its GL side before and rebuilds it
// after, so objects stay valid across it. It runs each frame (BeginFrame, EndFrame) with
// the settings, counters, engine constants and occlusion records every pass reads; the
// passes that draw a world belong to the frame renderer the world installs
// (FrameRenderer.h). Main thread only; GL calls need the window's context current.
#pragma once

#include "common/ResourceManager.h"
#include "common/Subsystem.h"
#include "common/List.h"
#include "gfx/FrameSettings.h"
#include "gfx/RenderState.h"
#include "platform/GLWindow.h"
#include "shared/matrix.h"
#include "shared/vector.h"

#include <SDL/SDL.h>
#include <vector>

struct CVar;
class CFont;
class CIndexBuffer;
class CVertexBuffer;
class CVertexPoolManager;
class CGPUProgramObject;
class CShader;
class CVertexProgram;
class CFragmentProgram;
class CRenderTarget;
class CRenderTexture;
class CRenderEffect;
class CViewport;
class CMaterial;
class CMaterialDirect;
class CTexture;
class CCamera;
class CIpol;
class CFrameRenderer;
class CFrustum;
class CLight;
class CParticleSystem;
class CPath;
class CSector;
class CSubMesh;
class CWorld;
struct GLUquadric;

// The render variables in the order they are created: enum name, variable name,
// default, flags, whether the device is asked before a change.
#define TNH_RENDER_VARS(X)                                                                         \
    X(VID_BITDEPTH, "vid_bitdepth", "32", 1, true)                                                 \
    X(VID_FULLSCREEN, "vid_fullscreen", "1", 1, true)                                              \
    X(VID_RES, "vid_res", "1024x768", 1, true)                                                     \
    X(VID_FULLSCREENFIX, "vid_fullscreenfix", "1", 0, false)                                       \
    X(GL_FOV, "gl_fov", "45", 0, false)                                                            \
    X(GL_SWAPINTERVAL, "gl_swapinterval", "0", 1, true)                                            \
    X(GL_FSAA, "gl_fsaa", "0", 1, true)                                                            \
    X(GL_MAXFSAA, "gl_maxfsaa", "0", 3, true)                                                      \
    X(GL_TEXTUREFILTER, "gl_texturefilter", "Trilinear", 1, true)                                  \
    X(GL_ANISOTROPIC, "gl_anisotropic", "1", 1, true)                                              \
    X(GL_ANISOTROPY, "gl_anisotropy", "8", 1, true)                                                \
    X(GL_VB_USE_VBO, "gl_vb_use_vbo", "1", 1, true)                                                \
    X(GL_IB_USE_VBO, "gl_ib_use_vbo", "0", 1, true)                                                \
    X(GL_VBSTATIC_MAXSIZE, "gl_vbstatic_maxsize", "0", 1, true)                                    \
    X(GL_VBDYNAMIC_MAXSIZE, "gl_vbdynamic_maxsize", "0", 1, true)                                  \
    X(IMG_DOWNSIZE, "img_downsize", "0", 1, true)                                                  \
    X(IMG_COMPRESS, "img_compress", "1", 1, true)                                                  \
    X(R_LIGHTING, "r_lighting", "1", 1, true)                                                      \
    X(R_LIGHTMAPPING, "r_lightmapping", "0", 1, true)                                              \
    X(R_OCCLUSIONTEST, "r_occlusiontest", "1", 1, true)                                            \
    X(R_OCCLUSIONTESTNTHFRAMES, "r_occlusiontestnthframes", "5", 1, true)                          \
    X(R_OCCLUSIONTHRESHOLD, "r_occlusionthreshold", "5", 1, true)                                  \
    X(R_OCCLUDEDSKIPFRAMES, "r_occludedskipframes", "0", 1, true)                                  \
    X(R_OCCLUSIONQUERYATEND, "r_occlusionqueryatend", "0", 1, true)                                \
    X(R_WORLDSHADOWS, "r_worldshadows", "1", 1, true)                                              \
    X(R_CHARACTERSHADOWS, "r_charactershadows", "1", 1, true)                                      \
    X(R_NONCHARACTERSHADOWS, "r_noncharactershadows", "1", 1, true)                                \
    X(R_RENDERSHADOWVOLS, "r_rendershadowvols", "0", 0, true)                                      \
    X(R_MAXLIGHTSPERMODEL, "r_maxlightspermodel", "2", 1, true)                                    \
    X(R_MAXMODELSHADOWS, "r_maxmodelshadows", "2", 1, true)                                        \
    X(R_SHADOWSCULLBYDIST, "r_shadowscullbydist", "800", 1, true)                                  \
    X(R_LIGHTSLOD, "r_lightslod", "1", 1, true)                                                    \
    X(R_RENDERLIGHTS, "r_renderlights", "0", 1, true)                                              \
    X(R_RENDERPSYS, "r_renderpsys", "0", 1, true)                                                  \
    X(R_RENDERFXSYS, "r_renderfxsys", "0", 1, true)                                                \
    X(ED_RENDERPATHS, "ed_renderpaths", "0", 1, false)                                             \
    X(ED_RENDERPATHBLOCKERS, "ed_renderpathblockers", "0", 1, false)                               \
    X(ED_RENDERENTITIES, "ed_renderentities", "0", 1, false)                                       \
    X(ED_SHOWGRID, "ed_showgrid", "0", 9, false)                                                   \
    X(R_LODS, "r_lods", "0", 1, true)                                                              \
    X(R_NEXTLODDIST, "r_nextloddist", "150", 1, true)                                              \
    X(R_CULLBYDIST, "r_cullbydist", "1", 1, true)                                                  \
    X(R_VFOG, "r_vfog", "1", 1, true)                                                              \
    X(R_RENDERNORMALS, "r_rendernormals", "0", 1, true)                                            \
    X(R_RENDERTANGENTS, "r_rendertangents", "0", 1, true)                                          \
    X(R_RENDERBINORMALS, "r_renderbinormals", "0", 1, true)                                        \
    X(R_STATICSHADOWMAPSIZE, "r_staticshadowmapsize", "256", 1, true)                              \
    X(R_DYNAMICSHADOWMAPSIZE, "r_dynamicshadowmapsize", "256", 1, true)                            \
    X(R_SHADOWMAPS, "r_shadowmaps", "1", 1, true)                                                  \
    X(R_SHADOWMAP4X, "r_shadowmap4x", "1", 1, true)                                                \
    X(R_BUMPMAPPING, "r_bumpmapping", "1", 1, true)                                                \
    X(R_SPECULAR, "r_specular", "1", 1, true)                                                      \
    X(R_REFLECTIONS, "r_reflections", "1", 1, true)                                                \
    X(R_REFLECTIONS_RTSIZE, "r_reflections_rtsize", "512", 1, true)                                \
    X(R_SHADERLOD, "r_shaderlod", "0", 1, true)                                                    \
    X(R_SHADERLODDIST, "r_shaderloddist", "800", 1, true)                                          \
    X(R_SHADERLODOCCLTHRESHOLD, "r_shaderlodocclthreshold", "5", 1, true)                          \
    X(R_WATERDETAILS, "r_waterdetails", "2", 1, true)                                              \
    X(R_PSYS_POINTSPRITES, "r_psys_pointsprites", "1", 1, true)                                    \
    X(R_RT_UPDATEFREQ, "r_rt_updatefreq", "1", 1, true)                                            \
    X(RENDERER, "renderer", "", 3, true)                                                           \
    X(FOGOFWAR, "fogofwar", "1", 0, false)                                                         \
    X(PAUSED, "paused", "0", 0, false)

enum RenderVar
{
#define TNH_RENDER_VAR_ENUM(id, name, value, flags, owned) RV_##id,
    TNH_RENDER_VARS(TNH_RENDER_VAR_ENUM)
#undef TNH_RENDER_VAR_ENUM
        RV_COUNT
};

struct RenderVarInfo
{
    const char* name;
    const char* defaultValue;
    int flags;
    bool ownedByDevice;
};
extern const RenderVarInfo g_RenderVars[RV_COUNT];

// The engine shader constants the device holds values for, in index order; the frame
// renderer writes them and render passes hand them to GPU programs by index.
enum EngineConstant
{
    EC_TIME = 0,
    EC_AMBIENT_COLOR,
    EC_EYE_POS_OBJ_SPACE,
    EC_EYE_POS_WORLD_SPACE,
    EC_LIGHT_DIFF_COLOR,
    EC_LIGHT_SPEC_COLOR,
    EC_LIGHT_POS_OBJ_SPACE,
    EC_LIGHT_POS_WORLD_SPACE,
    EC_LIGHT_POS_EYE_SPACE,
    EC_LIGHT_RANGE_AND_ATT,
    EC_LIGHT_SHADOW_PARAMS,
    EC_SHADOW_MAP_PARAMS,
    ENGINE_CONSTANT_COUNT
};

// One occlusion query of the frame renderer: samples that passed at the last two reads
// and the device frames of the last issue and of the last read with samples passing.
// Until a result has been read (again after a video mode change drops the GL query) the
// object counts as visible, whatever the occlusion threshold. Only a query begun is read
// back: a skipped one has no result, and reading it would give 0 samples.
struct OcclusionQuery
{
    GLuint query = 0;
    uint32_t lastResult = 1;
    uint32_t previousResult = 1;
    int32_t lastQueryFrame = 0;
    int32_t lastVisibleFrame = 0;
    bool resultRead = false;
    // A query begun on the GL name and not read back yet.
    bool begun = false;
};

// What the lit passes tell the device of the light being drawn, for the engine constants
// of a light: colours, world position, the range's derived values as the light keeps
// them, its largest range's inverse (brought up to date first) and the shadow-map size
// that chooses the bias.
struct LightConstantValues
{
    vector3 position;
    vector3 diffuse;
    vector3 specular;
    float range = 0.0f;
    float invRange = 0.0f;
    float invRangeSq = 0.0f;
    float rangeSqOver16 = 0.0f;
    float invMaxRange = 0.0f;
    int shadowMapSize = 256;
};

class CRenderDevice : public CSubsystem
{
public:
    static constexpr const char* WINDOW_CAPTION = "Tarnholm : Vethric Voru";
    // Screenshot names run from screenshot00.tga to screenshot999.tga.
    static constexpr int MAX_SCREENSHOTS = 1000;

    enum
    {
        CMD_SCREENSHOT = 0,
        CMD_VID_RESTART = 1,
    };

    CRenderDevice();
    ~CRenderDevice() override;

    bool OnVarChanged(CVar* var, const char* newValue) override;
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    bool PostInit() override;
    void Tick(float seconds) override;

    // Window and video mode.
    bool SetVideoMode();
    void UpdateSettings();
    bool ParseVideoResolution();
    void ClampFSAA();
    void QueryMaxFSAA();
    // Writes the window into the first free screenshot name; false when nothing was
    // written (no memory, every name taken, or the file could not be written).
    bool TakeScreenshot();

    // Extensions and renderer classes. The forms with strings are the seam through
    // which tests feed extension sets of other cards: without a live context they set
    // only the flags, and read neither limits nor entry points from GL.
    void LoadGLExtensions();
    void LoadGLExtensions(const char* extensions, const char* windowExtensions, bool live);
    void LoadWGLExtensions();
    void LoadWGLExtensions(const char* windowExtensions);
    static bool HasExtension(const char* extensions, const char* name);
    bool DetectRenderer();
    // The units the device manages from the two GL limits (at most MAX_TEXTURE_UNITS).
    static int ManagedTextureUnits(int maxUnits, int maxImageUnits);

    // Variable handlers.
    bool SetOcclusionTest(const char* value);
    bool OnTextureFilterChanged(const char* name);
    bool OnAnisotropicChanged(const char* value);
    bool OnAnisotropyChanged(const char* value);

    // Occlusion-query records.
    OcclusionQuery* CreateOcclusionQuery();
    void ReleaseOcclusionQuery(OcclusionQuery* query);
    void CreateOcclusionQueries();
    void DeleteOcclusionQueries();

    // The frame. Its passes belong to the installed frame renderer (not owned); the entry
    // points below forward to it and draw nothing without one.
    void SetFrameRenderer(CFrameRenderer* renderer) { frameRenderer = renderer; }
    CFrameRenderer* GetFrameRenderer() const { return frameRenderer; }
    // Starts a frame on the current viewport; false (nothing drawn) while picking,
    // without a viewport, or when GL reports an error after the clear.
    bool BeginFrame(int selectedPickId);
    // The frame-stage render effects, the buffer swap; the camera is forgotten.
    void EndFrame();
    // The enabled render effects of a stage (RE_STAGE_SCENE, RE_STAGE_FRAME), none while
    // the console is open.
    void RenderEffects(int stage);
    void RenderWorld(CWorld* world);
    void RenderScene(CCamera* camera);
    void RenderQueueInBox(const CBBox& box);
    void RenderLitPassInBox(CSector* sector, const CFrustum& frustum, const CBBox& box,
                            bool shadows);
    void RenderShadowCubeMap(CLight* light);
    void RenderLightView(CLight* light, CCamera* camera);
    void RenderLightLinkedView(CLight* light, CCamera* camera);
    void RenderWorldForPicking(CWorld* world);
    void RenderPSysGizmosForPicking(CParticleSystem* system);
    void RenderObjectGizmosForPicking(CPath* path);

    // The settings of the scene being drawn; a nested scene saves and restores the copy.
    FrameSettings& GetFrameSettings() { return frame; }
    const FrameSettings& GetFrameSettings() const { return frame; }
    void SetFrameSettings(const FrameSettings& settings) { frame = settings; }
    const float* GetAmbientColor() const { return frame.ambientOverride; }
    FrameCounters& GetCounters() { return counters; }
    const FrameCounters& GetCounters() const { return counters; }
    void AddCounter(FrameCounter counter, int32_t count) { counters.Add(counter, count); }
    int GetSelectedPickId() const { return selectedPickId; }
    // Sub-meshes the ambient pass met whose shader has a final-render technique; emptied
    // by BeginFrame.
    void AddToFinalStage(CSubMesh* subMesh);
    const std::vector<CSubMesh*>& GetFinalStageList() const { return finalStageList; }

    // The ambient colour curve the scripts set (kept, not copied, not owned; null clears
    // it). While it is enabled and set, its red, green and blue replace the sectors'
    // ambient colours; enabling or disabling starts its clock again. A curve a slot owns
    // (a shader's, a material's) is refused with a message, the old curve kept; a curve
    // that is destroyed while set is forgotten, so none is used after its script deleted it.
    bool SetAmbientColorIpol(CIpol* curve);
    CIpol* GetAmbientColorIpol() const { return ambientIpol; }
    void EnableAmbientColorIpol(bool on);
    bool IsAmbientColorIpolActive() const { return ambientIpolEnabled && ambientIpol; }
    float GetAmbientColorIpolTime() const { return ambientIpolTime; }
    // Advances the clock of an active curve and evaluates it there.
    void AdvanceAmbientColorIpol(float seconds);
    // The curve's colour; false (rgb untouched) while it is not active.
    bool GetAmbientColorIpolValue(float rgb[3]) const;
    // The destructor's: no curve reaches this device afterwards.
    void ForgetAmbientHolder();

    // The camera of the world being drawn (not owned); a render-target switch reapplies
    // its matrices while one is set.
    void SetCamera(CCamera* camera) { currentCamera = camera; }
    CCamera* GetCamera() const { return currentCamera; }
    // Projection, an identity world matrix, then the camera's view, in that order.
    void SetCameraMatrices(CCamera* camera);
    // The mirror image of the source camera's eye and orientation in the horizontal
    // plane at height h, into the target camera.
    void SetupMirrorCamera(CCamera* source, CCamera* target, float h);

    // 1 with r_lighting 0; else 3 while any shadow variable is on; else 2.
    int ComputeLightingMode() const;
    bool AnyShadowsOn() const;
    // A mesh has eight light and eight shadow slots; larger values count as eight.
    int GetMaxLightsPerModel() const;
    int GetMaxModelShadows() const;
    // Whether an object with that cull flag and distance is skipped at that squared eye
    // distance; `scaled` applies the settings' cull distance scale.
    bool IsCulledByDistance(bool cullByDistance, float cullDistance, float squaredDistance,
                            bool scaled = true) const;

    // Occlusion rules. A visible object is queried again every r_occlusiontestnthframes
    // frames, an occluded one every frame; results are read after the scene
    // (QueryOcclusionTestResults) and used in later frames.
    void BeginOcclusionQuery(OcclusionQuery* query);
    void EndOcclusionQuery(OcclusionQuery* query);
    void ReadOcclusionQuery(OcclusionQuery* query);
    // A query issued every frame its owner draws, by the owner's own rule.
    bool BeginOwnOcclusionQuery(OcclusionQuery* query);
    void EndOwnOcclusionQuery(OcclusionQuery* query);
    void QueryOcclusionTestResults();
    // Records that this frame's scene issued its queries, so that they are read.
    void MarkOcclusionQueriesIssued();
    bool AreOcclusionQueriesIssued() const { return occlusionIssued; }
    int GetOcclusionResultsRead() const { return occlusionResultsRead; }
    // The scene's occlusion flag: r_occlusiontest on and previous results may hide.
    bool IsOcclusionCullingOn() const;
    // A mesh below r_occlusionthreshold samples at its last read (never before one).
    bool IsOccluded(const OcclusionQuery* query) const;
    // With r_occludedskipframes on: the last query was issued no more than that many
    // frames ago, so an occluded object is not drawn at all.
    bool IsWithinOccludedSkipFrames(const OcclusionQuery* query) const;
    // The skip rule of billboards and fluids.
    bool IsOcclusionSkipped(const OcclusionQuery* query) const;

    // Engine constants: 2 from a matrix's translation; the model-view matrix's rigid
    // inverse as GL holds it now; 4 to 11 for a light on the mesh whose inverse
    // model-view matrix is given.
    void SetEyePositionFromMatrix(const matrix4& m);
    matrix4 GetInverseModelViewMatrix() const;
    void SetLightConstants(const LightConstantValues& light, const matrix4& inverseModelView);
    // The shadow-map size of a light: the static size for precached maps.
    int GetShadowMapSize(bool precached) const;
    // Depth bias by shadow-map size, for lit geometry and for drawing into a shadow map.
    static float GetLitShadowMapBias(int size);
    static float GetShadowMapRenderBias(int size);

    // Picking in GL selection mode around a window point (y from the top); BeginFrame is
    // refused meanwhile. EndPicking returns the number of hits in the pick buffer.
    static constexpr int PICK_BUFFER_SIZE = 1000;
    static constexpr int PICK_REGION = 5;
    void BeginPicking(int x, int y);
    int EndPicking();
    const GLuint* GetPickBuffer() const { return pickBuffer; }
    // The editor picks sub-meshes one by one while this is set.
    void SetSubMeshPicking(bool on) { subMeshPicking = on; }
    bool IsSubMeshPicking() const { return subMeshPicking; }

    // Whether the console covers the screen; installed by the engine.
    using ConsoleOpenHook = bool (*)();
    static void SetConsoleOpenHook(ConsoleOpenHook hook);

    // Vertex and index buffers: vertex storage comes from the pool manager of the usage
    // kind (0 static, 1 dynamic, 2 stream); index buffers are kept in a list.
    CVertexBuffer* CreateVertexBuffer(int kind, uint32_t format, int count);
    void ReleaseVertexBuffer(CVertexBuffer* buffer);
    CIndexBuffer* CreateIndexBuffer(int kind, int count);
    void ReleaseIndexBuffer(CIndexBuffer* buffer);
    CVertexPoolManager* GetVertexPoolManager(int kind) const;
    CList& GetIndexBuffers() { return indexBuffers; }
    // Every pool and index buffer to system memory, and back where the variables ask
    // for buffer objects; false when any failed.
    bool MoveVertexPoolsToMemory();
    bool MoveIndexBuffersToMemory();
    bool MoveIndexBuffersToBufferObjects();

    // Engine shader constant values by index (zero vectors outside the twelve).
    const vector4& GetEngineConstant(int index) const;
    void SetEngineConstant(int index, const vector4& value);

    // The GL state cache: each setter calls GL only when the value differs from the
    // one the current record remembers (where the setter says so).
    void SetBlendEnable(bool enable);
    void SetAlphaTestEnable(bool enable);
    void SetDepthTestEnable(bool enable);
    void SetStencilTestEnable(bool enable);
    void SetBlendFunc(GLenum source, GLenum destination, GLenum equation);
    void SetAlphaFunc(GLenum function, float reference);
    void SetDepthMask(bool enable);
    void SetDepthFunc(GLenum function);
    void SetColorMask(bool r, bool g, bool b, bool a);
    void SetCullMode(GLenum mode);
    void SetPolygonMode(GLenum mode);
    void SetShadeModel(GLenum mode);
    void SetPolygonOffsetEnable(bool enable);
    void SetPolygonOffset(float factor, float units);
    void SetStencilTwoSideEnable(bool enable);
    void SetStencilFunc(GLenum function, int32_t reference, uint32_t mask);
    void SetBackStencilFunc(GLenum function, int32_t reference, uint32_t mask);
    void SetStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass);
    void SetBackStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass);
    void SetStencilMask(uint32_t mask);
    void SetActiveTextureUnit(int unit);
    void BindTexture(CTexture* texture);
    void DisableAllTextureUnits();
    void DisableHigherTextureUnits();
    void DisableRenderTextureUnits();
    void SetTexGenMode(GLenum mode);
    // The active unit's texture matrix (column-major), or null for the identity, which
    // is skipped when the unit already has it.
    void SetTextureMatrix(const float* columnMajor);
    void SetColorEnvMode(int preset);
    void SetAlphaEnvMode(int preset);
    void SetTextureEnvMode(int preset);
    void SetColorCombiner(const TextureCombiner& combiner);
    void SetAlphaCombiner(const TextureCombiner& combiner);
    void SetDefaultRenderState();
    void ResetStateCache();
    void Begin2D();

    // GPU programs. BindShader makes a pass's program object current through its Bind
    // (bound again when it already is), or with null unbinds the current one; a switch
    // between the separate and the GLSL kind unbinds the old one first. The stage setters
    // follow the binding protocol: nothing for the current program; a program of another
    // kind code disables the old one and enables the new one, one of the same kind code
    // is only bound; null disables the current one.
    void BindShader(CGPUProgramObject* object);
    void BindVertexProgram(CVertexProgram* program);
    void BindFragmentProgram(CFragmentProgram* program);

    // Shaders: CreateShader makes the shader of that name for a material (the user data)
    // by running the script function "CreateShader"; null when the script did not
    // define it. ReleaseShader clears and deletes a shader made here.
    CShader* CreateShader(const char* name, void* userData);
    void ReleaseShader(CShader* shader);

    // Render targets: made and counted here, kept in a list so that a video mode change
    // can drop and restore their GL side (targets flagged 0x10 keep theirs). SetRenderTarget
    // makes one current (null: the window), remembering it as the one to restore when asked;
    // SetRenderTexture does so for a render texture's target and hands it the texture.
    CRenderTarget* CreateRenderTarget(int kind, int w, int h, int flags);
    void ReleaseRenderTarget(CRenderTarget* target);
    void DestroyRenderTargets();
    void RecreateRenderTargets();
    void SetRenderTarget(CRenderTarget* target, bool remember);
    void RestoreRenderTarget();
    void SetRenderTexture(CRenderTexture* texture);
    CRenderTarget* GetRenderTarget() const { return currentTarget; }
    CRenderTarget* GetRenderTargetToRestore() const { return restoreTarget; }
    CList& GetRenderTargets() { return renderTargets; }
    CRenderTexture* GetShadowMapTexture() const { return shadowMapTexture; }
    CRenderTarget* GetStaticShadowMapTarget() const { return staticShadowTarget; }
    CRenderTexture* GetReflectionTexture() const { return reflectionTexture; }

    // Render effects by unique name (compared without case).
    CRenderEffect* NewRenderEffect(int kind, const char* name);
    CRenderEffect* FindRenderEffect(const char* name) const;
    void ReleaseRenderEffect(CRenderEffect* effect);
    void ReleaseAllRenderEffects();
    size_t GetRenderEffectCount() const { return renderEffects.size(); }
    CRenderEffect* GetRenderEffect(size_t i) const { return renderEffects[i]; }

    // The viewport views draw into; SetViewport makes one current and sets GL's viewport.
    void SetViewport(CViewport* viewport);
    CViewport* GetViewport() const { return currentViewport; }

    // Matrices, row-major; GL gets their transposes, with model-view = view x world.
    // While picking, the projection multiplies onto the pick matrix instead of replacing it.
    void SetViewMatrix(const matrix4& m);
    void SetWorldMatrix(const matrix4& m);
    void SetProjectionMatrix(const matrix4& m);
    const matrix4& GetViewMatrix() const { return viewMatrix; }
    const matrix4& GetWorldMatrix() const { return worldMatrix; }
    const matrix4& GetProjectionMatrix() const { return projectionMatrix; }
    void SetPicking(bool on) { picking = on; }
    bool IsPicking() const { return picking; }

    // A textured quad in the screen space of Begin2D, blended by the texture's alpha.
    void DrawTexturedQuad(CTexture* texture, float x, float y, float w, float h);

    // The built-in shaders and the fog-of-war material (made at post-initialisation).
    bool CreateBuiltinShaders();
    CShader* GetDefaultShader() const { return defaultShader; }
    CShader* GetWireframeShader() const { return wireframeShader; }
    CShader* GetDepthShader() const { return depthShader; }
    CMaterial* GetFogOfWarMaterial() const { return fogOfWarMaterial; }
    CMaterialDirect* GetDirectMaterial() const { return directMaterial; }
    // The "depthtocolor" lookup the shadow-map drawing puts into the direct material.
    CTexture* GetDepthToColorTexture() const { return depthToColorTexture; }
    GLUquadric* GetQuadric() const { return quadric; }

    // The Cg context Cg programs compile in; null when the runtime gave none.
    bool CreateCgContext();
    void DestroyCgContext();
    void* GetCgContext() const { return cgContext; }

    // The texture classes install what the cache needs to bind a texture.
    static void SetTextureBindingHooks(const TextureBindingHooks& hooks);

    // Accessors.
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetRendererClass() const { return rendererClass; }
    const char* GetRendererName() const;
    bool IsFragmentProgramClass() const { return fragmentProgramClass; }
    bool HasGLSL() const { return hasGLSL; }
    bool IsEditor() const { return editor; }
    bool IsInitializing() const { return initializing; }
    int GetTextureUnitCount() const { return textureUnitCount; }
    RenderState* GetRenderState() const { return currentState; }
    const RenderState& GetWindowRenderState() const { return windowState; }
    CShader* GetShaderBeingDefined() const { return shaderBeingDefined; }
    // The shadow shaders PostInit made (null before, and on the OBSOLETE class).
    CShader* GetShadowVolumeShader() const { return shadowVolumeShader; }
    CShader* GetShadowMapShader() const { return shadowMapShader; }
    // The portal light's stencil volume ("PortalLightVolume"); null when it could not be
    // made, and the portal-light shadow step then leaves the volume out.
    CShader* GetPortalVolumeShader() const { return portalVolumeShader; }
    const float* GetTextColor() const { return textColor; }
    void SetTextColor(float r, float g, float b, float a);
    CFont* GetDefaultFont() const { return defaultFont; }
    // Text in a font (null: the default font) in the screen space of Begin2D, in the
    // text colour; x, y is the top-left corner of the first glyph cell.
    void DrawString(CFont* font, float x, float y, const char* text);
    void DrawStringScaled(CFont* font, float x, float y, float sx, float sy, const char* text);
    float GetNextLodDistanceSquared() const { return nextLodDistanceSquared; }
    const platform::GLContextHandle& GetWindowContext() const { return windowContext; }
    CVar* GetVar(RenderVar id) const { return vars[id]; }
    size_t GetOcclusionQueryCount() const { return occlusionQueries.size(); }
    OcclusionQuery* GetOcclusionQuery(size_t i) const { return occlusionQueries[i]; }

    // The window's pixels for the AVI recorder: the read the screenshots make, as 24-bit
    // BGR rows, bottom row first, each padded to 4 bytes (a 24-bit DIB's layout), from
    // (0, 0); out holds ((width * 3 + 3) & ~3) * height bytes. False without a window.
    bool ReadWindowPixels(uint8_t* out, int width, int height) const;

private:
    friend class RenderDeviceTest;

    bool CreateVariables();
    void ApplyTextureEnvPreset(bool alpha);
    void ApplyTextureCombiner(bool alpha);
    bool DetectATIRenderer();
    bool DetectNVRenderer();
    bool HasNV10Features() const;
    bool DetectGenericRenderer();
    bool HasGeneric3Features() const;
    void RefilterTextures(const TextureFilterEntry* filter, bool anisotropic, float degree);
    void DropGPUResources();
    bool RestoreGPUResources();
    void ReadDisplayInfo();
    int VarInt(RenderVar id) const;
    void GiveQueryObjects();
    bool CreateShadowMapTexture(int size);
    bool CreateStaticShadowMapTarget(int size);
    bool CreateReflectionTexture(int size);
    // Makes a target current without the checks of SetRenderTarget, as the mode change
    // needs after re-creating it: its state cache reset and its clear colour applied.
    void PrepareRecreatedTarget(CRenderTarget* target);
    void ClearTarget(CRenderTarget* target);
    void ReleaseDeviceObjects();

    CList renderTargets;
    CRenderTarget* currentTarget = nullptr;
    CRenderTarget* restoreTarget = nullptr;
    CRenderTexture* shadowMapTexture = nullptr;
    CRenderTarget* staticShadowTarget = nullptr;
    CRenderTexture* reflectionTexture = nullptr;
    CTexture* depthToColorTexture = nullptr;
    std::vector<CRenderEffect*> renderEffects;
    CViewport* currentViewport = nullptr;
    matrix4 viewMatrix;
    matrix4 worldMatrix;
    matrix4 projectionMatrix;
    bool picking = false;
    CShader* defaultShader = nullptr;
    CShader* wireframeShader = nullptr;
    CShader* depthShader = nullptr;
    CMaterial* fogOfWarMaterial = nullptr;
    CMaterialDirect* directMaterial = nullptr;
    GLUquadric* quadric = nullptr;

    CVar* vars[RV_COUNT] = {};
    bool initializing = false;
    int width = 640;
    int height = 480;
    int rendererClass = RENDERER_NONE;
    bool fragmentProgramClass = false;
    bool hasGLSL = false;
    bool editor = false;
    CShader* shaderBeingDefined = nullptr;
    CShader* shadowVolumeShader = nullptr;
    CShader* shadowMapShader = nullptr;
    CShader* portalVolumeShader = nullptr;
    float textColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    CFont* defaultFont = nullptr;
    float nextLodDistanceSquared = 22500.0f;
    int textureUnitCount = 1;
    int desktopBits = 32;

    platform::GLContextHandle windowContext;
    SDL_Rect** fullscreenModes = nullptr;
    SDL_Surface* screen = nullptr;
    const SDL_VideoInfo* videoInfo = nullptr;

    RenderState windowState;
    RenderState* currentState = &windowState;

    std::vector<OcclusionQuery*> occlusionQueries;
    bool occlusionIssued = false;
    int32_t occlusionIssueFrame = 0;
    int occlusionResultsRead = 0;

    CFrameRenderer* frameRenderer = nullptr;
    FrameSettings frame;
    FrameCounters counters;
    int selectedPickId = 0;
    std::vector<CSubMesh*> finalStageList;
    CCamera* currentCamera = nullptr;
    CIpol* ambientIpol = nullptr;
    bool ambientIpolEnabled = false;
    float ambientIpolTime = 0.0f;
    GLuint pickBuffer[PICK_BUFFER_SIZE] = {};
    bool subMeshPicking = false;

    bool CreateVertexPoolManagers();
    void DeleteVertexPoolManagers();
    void ApplyBufferSettings();
    bool RestoreBuffers();
    CVertexPoolManager* poolManagers[3] = {};
    CList indexBuffers;
    vector4 engineConstants[ENGINE_CONSTANT_COUNT];
    void* cgContext = nullptr;
    // Set when a mode change destroyed the context, so that it is made again after.
    bool remakeCgContext = false;
};

extern CRenderDevice* g_RenderDevice;

// What the shader definition calls act on: the device's shader being defined and its
// current technique; null outside a definition (or without a device).
CShader* GetDefiningShader();
class CShaderTechnique;
CShaderTechnique* GetDefiningTechnique();
