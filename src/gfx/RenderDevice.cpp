// The render device's life cycle: the window and its GL context, the video mode and the
// occlusion-query records (their rules are in RenderDeviceOcclusion.cpp).
//
// Several steps belong to renderer parts that are not built yet: the default font, the
// render targets and render textures, the shaders made by the shader scripts and the
// built-in shaders, and the resource manager's drop and reload of GPU sides around a
// mode change. Until those parts exist their steps are left out here and count as
// success; each part adds its step where the comment marks it.
#include "gfx/RenderDevice.h"

#include "common/CmdBuffer.h"
#include "common/ResourceManager.h"
#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/Font.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/TextureFactory.h"
#include "gfx/RenderTarget.h"
#include "gfx/Viewport.h"
#include "platform/Cg.h"
#include "platform/FileSystem.h"

#include <GL/glu.h>
#include <SDL/SDL_syswm.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

CRenderDevice* g_RenderDevice = nullptr;

static const char* const DEVICE_SOURCE = "..\\gfx\\RenderDevice";

CRenderDevice::CRenderDevice() = default;

CRenderDevice::~CRenderDevice()
{
    ForgetAmbientHolder();
    for (OcclusionQuery* query : occlusionQueries)
        delete query;
    DeleteVertexPoolManagers();
    // What was made after Shutdown (a size variable set on a stopped device) goes too.
    ReleaseAllRenderEffects();
    ReleaseDeviceObjects();
    while (CNode* node = renderTargets.GetHead())
    {
        node->Remove();
        delete static_cast<CRenderTarget*>(node);
    }
    if (g_VarSystem)
        g_VarSystem->ReleaseOwner(this);
}

void CRenderDevice::RegisterCommands()
{
    if (!g_CmdSystem)
        return;
    g_CmdSystem->AddCommand("vid_restart", CMD_VID_RESTART, this);
    g_CmdSystem->AddCommand("screenshot", CMD_SCREENSHOT, this);
}

void CRenderDevice::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    g_CmdSystem->RemoveCommand("vid_restart");
    g_CmdSystem->RemoveCommand("screenshot");
}

void CRenderDevice::ExecCommand(int id, Params*)
{
    if (id == CMD_SCREENSHOT)
        TakeScreenshot();
    else if (id == CMD_VID_RESTART)
        SetVideoMode();
}

int CRenderDevice::VarInt(RenderVar id) const
{
    return vars[id] ? std::atoi(vars[id]->value) : 0;
}

const char* CRenderDevice::GetRendererName() const
{
    return RendererClassName(rendererClass);
}

void CRenderDevice::ReadDisplayInfo()
{
    videoInfo = SDL_GetVideoInfo();
}

bool CRenderDevice::Init()
{
    // 1.
    if (!CSubsystem::Init())
        return false;
    initializing = true;

    // 2.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
    {
        LogPrintfCategory(MSG_RENDERDEVICE, "SDL_InitSubSystem failed.\n");
        LogPrintf("SDL: %s\n", SDL_GetError());
        return false;
    }

    // 3. The icon must be set before the first window; SDL keeps its own reference.
    std::string icon = std::string(g_VarSystem->GetString("sysdir")) + "icon.bmp";
    std::string iconPath = platform::ResolvePath(icon.c_str());
    if (SDL_RWops* file = SDL_RWFromFile(iconPath.c_str(), "rb"))
    {
        if (SDL_Surface* image = SDL_LoadBMP_RW(file, 1))
        {
            SDL_WM_SetIcon(image, nullptr);
            SDL_FreeSurface(image);
        }
    }
    SDL_WM_SetCaption(WINDOW_CAPTION, nullptr);

    // 4.
    if (!CreateVariables())
        return false;

    // 5.
    editor = strcasecmp(g_VarSystem->GetString("engine"), "editor") == 0;
    for (float& c : textColor)
        c = 1.0f;
    width = 640;
    height = 480;
    currentState = &windowState;

    // 6. The desktop's format is read before any window changes it.
    ReadDisplayInfo();
    desktopBits = videoInfo && videoInfo->vfmt ? videoInfo->vfmt->BitsPerPixel : 32;
    fullscreenModes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
    if (!fullscreenModes)
    {
        FatalError(FATAL_ERROR, DEVICE_SOURCE, 259);
        return false;
    }

    // 7. A device made again after an engine-kind switch finds its variables unchanged,
    // so the window is always made here.
    vars[RV_GL_VB_USE_VBO]->modified = false;
    vars[RV_GL_IB_USE_VBO]->modified = false;
    vars[RV_VID_RES]->modified = true;
    if (!SetVideoMode())
        return false;

    // 8.
    UpdateSettings();
    LoadGLExtensions();
    LoadWGLExtensions();

    // 9.
    if (!SetOcclusionTest(vars[RV_R_OCCLUSIONTEST]->value))
        g_VarSystem->ForceSetVar("r_occlusiontest", "0");

    // 10-11.
    if (!DetectRenderer())
    {
        LogPrintf("Compatible renderer not found\n");
        return false;
    }
    OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "%s renderer found\n", GetRendererName());

    // 12.
    if (g_VarSystem->GetFloat("firstrun") != 0.0f ||
        strcasecmp(GetRendererName(), vars[RV_RENDERER]->value) != 0)
    {
        QueryMaxFSAA();
        char text[32];
        std::snprintf(text, sizeof(text), "%f", g_MaxAnisotropy);
        g_VarSystem->ForceSetVar("gl_anisotropy", text);
    }
    g_VarSystem->ForceSetVar("renderer", GetRendererName());

    // 13.
    for (RenderVar id : {RV_R_STATICSHADOWMAPSIZE, RV_R_DYNAMICSHADOWMAPSIZE})
    {
        int size = VarInt(id);
        if (size != 256 && size != 512 && size != 1024)
        {
            char text[16];
            std::snprintf(text, sizeof(text), "%i", 512);
            g_VarSystem->ForceSetVar(vars[id]->name, text);
        }
    }

    // 14.
    textureUnitCount = ManagedTextureUnits(g_MaxTextureUnits, g_MaxTextureImageUnits);

    // 15.
    for (RenderVar id : {RV_GL_VBSTATIC_MAXSIZE, RV_GL_VBDYNAMIC_MAXSIZE})
        if (VarInt(id) < 0)
            g_VarSystem->ForceSetVar(vars[id]->name, "0");
    if (!CreateVertexPoolManagers())
    {
        initializing = false;
        return false;
    }

    // 16. The default font, through the texture and font loaders this device installs.
    if (g_ResourceManager)
    {
        RegisterTextureResources(g_ResourceManager);
        RegisterProgramResources(g_ResourceManager);
        CResource* font = g_ResourceManager->LoadFont(
            nullptr, editor ? "font_editor.tga" : "font_game.tga", 24, 24, 14);
        defaultFont = static_cast<CFont*>(font);
        if (!defaultFont)
        {
            OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Couldn't load the default font\n");
            initializing = false;
            return false;
        }
    }

    // 17.
    initializing = false;
    return true;
}

int CRenderDevice::ManagedTextureUnits(int maxUnits, int maxImageUnits)
{
    int count = maxUnits;
    if (count <= MAX_TEXTURE_UNITS && g_HasFragmentProgram && maxImageUnits != 0)
        count = maxImageUnits;
    if (count > MAX_TEXTURE_UNITS)
        count = MAX_TEXTURE_UNITS;
    return count < 1 ? 1 : count;
}

bool CRenderDevice::PostInit()
{
    if (!CSubsystem::PostInit())
        return false;
    // 2. The shadow shaders from the shader scripts, with the shadow and reflection render
    // textures and the depth lookup texture between them.
    if (rendererClass != RENDERER_OBSOLETE)
    {
        shadowVolumeShader = CreateShader("ShadowVolume", nullptr);
        if (!shadowVolumeShader)
            return false;
        if (!CreateShadowMapTexture(VarInt(RV_R_DYNAMICSHADOWMAPSIZE)) ||
            !CreateStaticShadowMapTarget(VarInt(RV_R_STATICSHADOWMAPSIZE)) ||
            !CreateReflectionTexture(VarInt(RV_R_REFLECTIONS_RTSIZE)))
            return false;
        if (g_ResourceManager && !depthToColorTexture)
            depthToColorTexture =
                static_cast<CTexture*>(g_ResourceManager->LoadDepthToColorMap("depthtocolor"));
        if (!depthToColorTexture)
            return false;
        shadowMapShader = CreateShader("ShadowMap", nullptr);
        if (!shadowMapShader)
            return false;
        // Optional: without it portal lights pass everywhere the shadows leave.
        if (!portalVolumeShader)
            portalVolumeShader = CreateShader("PortalLightVolume", nullptr);
    }
    // 3.
    if (!CreateBuiltinShaders())
        return false;
    // 4.
    if (!quadric)
        quadric = gluNewQuadric();
    return true;
}

void CRenderDevice::Shutdown()
{
    CSubsystem::Shutdown();
    ReleaseAllRenderEffects();
    DeleteVertexPoolManagers();
    if (defaultFont && g_ResourceManager)
        g_ResourceManager->Release(defaultFont);
    defaultFont = nullptr;
    ReleaseShader(shadowVolumeShader);
    shadowVolumeShader = nullptr;
    ReleaseShader(shadowMapShader);
    shadowMapShader = nullptr;
    ReleaseShader(portalVolumeShader);
    portalVolumeShader = nullptr;
    ReleaseDeviceObjects();
    if (g_ResourceManager)
    {
        UnregisterProgramResources(g_ResourceManager);
        UnregisterTextureResources(g_ResourceManager);
    }
    DeleteOcclusionQueries();
    DestroyCgContext();
    remakeCgContext = false;
}

void CRenderDevice::Tick(float seconds)
{
    CSubsystem::Tick(seconds);
    // A device whose start failed before it had its variables has nothing to update.
    if (!vars[RV_GL_SWAPINTERVAL])
        return;
    UpdateSettings();
}

void CRenderDevice::UpdateSettings()
{
    // 1. Without swap control the change waits, flagged, for a context that has it.
    CVar* swap = vars[RV_GL_SWAPINTERVAL];
    if (swap->modified && g_HasSwapControl)
    {
        platform::SetSwapInterval(std::atoi(swap->value));
        swap->modified = false;
    }
    // 2-3.
    ApplyBufferSettings();
    // 4. The change itself was handled by the command it queued.
    vars[RV_R_WORLDSHADOWS]->modified = false;
}

void CRenderDevice::DropGPUResources()
{
    SetRenderTarget(nullptr, false);
    if (g_ResourceManager)
    {
        g_ResourceManager->UnloadFonts();
        g_ResourceManager->UnloadTextures();
        g_ResourceManager->UnloadVertexPrograms();
        g_ResourceManager->UnloadFragmentPrograms();
    }
    // A buffer that cannot be copied out keeps its buffer object; an index buffer then
    // has no memory copy to restore and asks the engine to exit.
    MoveVertexPoolsToMemory();
    MoveIndexBuffersToMemory();
    DeleteOcclusionQueries();
    DestroyRenderTargets();
    if (cgContext)
    {
        DestroyCgContext();
        remakeCgContext = true;
    }
}

bool CRenderDevice::RestoreGPUResources()
{
    if (g_ResourceManager)
    {
        g_ResourceManager->ReloadFonts();
        g_ResourceManager->ReloadTextures();
        g_ResourceManager->ReloadVertexPrograms();
        g_ResourceManager->ReloadFragmentPrograms();
    }
    bool buffers = RestoreBuffers();
    CreateOcclusionQueries();
    return buffers;
}

bool CRenderDevice::CreateCgContext()
{
    OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Creating Cg context...\n");
    cgContext = platform::cg::CreateContext();
    OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, cgContext ? "Cg initialized\n" : "FAILED\n");
    return cgContext != nullptr;
}

void CRenderDevice::DestroyCgContext()
{
    if (!cgContext)
        return;
    OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Shutting down Cg...\n");
    platform::cg::DestroyContext(cgContext);
    cgContext = nullptr;
}

// Asked on SDL's own display before a switch to full screen, for up to two seconds.
static bool PointerHeldElsewhere()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return false;
    platform::NativeWindow display;
    display.display = info.info.x11.display;
    display.lock = info.info.x11.lock_func;
    display.unlock = info.info.x11.unlock_func;
    return platform::PointerHeldElsewhere(display, 2000);
}

bool CRenderDevice::SetVideoMode()
{
    // 1. What asks for a new window.
    bool change = false;
    CVar* res = vars[RV_VID_RES];
    CVar* bits = vars[RV_VID_BITDEPTH];
    CVar* fullscreen = vars[RV_VID_FULLSCREEN];
    CVar* fsaa = vars[RV_GL_FSAA];
    if (res->modified)
    {
        ParseVideoResolution();
        res->modified = false;
        change = true;
    }
    if (bits->modified)
    {
        int value = std::atoi(bits->value);
        if (value != 0 && value != 16 && value != 32)
            g_VarSystem->ForceSetVar("vid_bitdepth", "0");
        bits->modified = false;
        change = true;
    }
    if (fullscreen->modified)
    {
        fullscreen->modified = false;
        change = true;
    }
    if (fsaa->modified)
    {
        ClampFSAA();
        fsaa->modified = false;
        if (initializing)
            change = true;
    }
    if (!change)
        return true;

    // 2-3.
    OutputPrintf(OUT_BOTH, "Initializing OpenGL render device\n");
    OutputPrintf(OUT_BOTH, "...video memory: %iKb\n", videoInfo ? int(videoInfo->video_mem) : 0);
    DropGPUResources();

    // 4.
    int requested = std::atoi(bits->value);
    int depth = requested ? requested : desktopBits;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (depth == 32)
    {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    else
    {
        int component = depth == 16 ? 5 : 8;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, component);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, component);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, component);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    }
    // SDL keeps attributes between windows, so a later window asks for no samples.
    int samples = initializing ? std::atoi(fsaa->value) : 0;
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);

    // 5-6.
    bool full = std::atoi(fullscreen->value) != 0;
    if (full && PointerHeldElsewhere())
    {
        // SDL would wait for the grab without end; the setting stays as it is.
        OutputPrintf(OUT_BOTH, "...fullscreen unavailable: another program holds the pointer, "
                               "using a window\n");
        full = false;
    }
    Uint32 flags = SDL_OPENGL | SDL_HWSURFACE;
    if (initializing && full && std::atoi(vars[RV_VID_FULLSCREENFIX]->value) != 0)
    {
        OutputPrintf(OUT_BOTH, "...initializing display to: 640x480x%s.\n", bits->value);
        if (!SDL_SetVideoMode(640, 480, depth, flags))
        {
            OutputPrintf(OUT_BOTH, "SetVideoMode failed.\n");
            FatalError(FATAL_ERROR, DEVICE_SOURCE, 1805);
            return false;
        }
    }
    OutputPrintf(OUT_BOTH, "...setting video mode to: %ix%ix%s.\n", width, height, bits->value);
    if (full)
        OutputPrintf(OUT_BOTH, "...attempting fullscreen\n");
    if (requested == 0)
        OutputPrintf(OUT_BOTH, "...using default display depth of %s\n",
                     std::to_string(desktopBits).c_str());
    screen = SDL_SetVideoMode(width, height, depth, flags | (full ? SDL_FULLSCREEN : 0));
    if (!screen)
    {
        OutputPrintf(OUT_BOTH, "SetVideoMode failed.\n");
        FatalError(FATAL_ERROR, DEVICE_SOURCE, 1824);
        return false;
    }

    // 7.
    if (std::atoi(fsaa->value) != 0)
    {
        int obtained = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &obtained);
        g_VarSystem->ForceSetVar("gl_fsaa", std::to_string(obtained).c_str());
        fsaa->modified = false;
    }

    // 8.
    ReadDisplayInfo();
    OutputPrintf(OUT_BOTH, "...video mode set to: %ix%i\n", screen->w, screen->h);
    platform::GetCurrentGLContext(&windowContext);
    platform::KeepGLDriverLoaded();

    // 9.
    if (currentViewport)
        currentViewport->UpdatePixelRect(width, height);
    else
        g_GL.Viewport(0, 0, width, height);
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g_GL.ClearDepth(1.0);
    g_GL.ClearStencil(0);
    g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g_GL.Flush();

    // 10-11. The Cg context is made with the first window, and again when this change
    // destroyed it.
    ResetStateCache();
    if (remakeCgContext || (initializing && !cgContext))
    {
        remakeCgContext = false;
        CreateCgContext();
    }
    RecreateRenderTargets();
    // A buffer that failed to return has asked the engine to exit; the new size is
    // still announced.
    RestoreGPUResources();

    // 12. Every listener of the new size has run before this returns.
    if (g_CmdBuffer)
    {
        g_CmdBuffer->AddText("vidreschanged");
        g_CmdBuffer->Execute();
    }
    return true;
}

OcclusionQuery* CRenderDevice::CreateOcclusionQuery()
{
    OcclusionQuery* query = new (std::nothrow) OcclusionQuery;
    if (!query)
        return nullptr;
    if (VarInt(RV_R_OCCLUSIONTEST) && g_GL.GenQueriesARB)
        g_GL.GenQueriesARB(1, &query->query);
    occlusionQueries.push_back(query);
    return query;
}

void CRenderDevice::ReleaseOcclusionQuery(OcclusionQuery* query)
{
    // From the back: a mesh loading releases the query it was just made with, and a map
    // of many meshes would otherwise walk every older one each time.
    for (size_t i = occlusionQueries.size(); i-- > 0;)
    {
        if (occlusionQueries[i] != query)
            continue;
        // Every generated name, begun or not: glIsQuery is false for a name never begun.
        if (query->query && g_GL.DeleteQueriesARB)
            g_GL.DeleteQueriesARB(1, &query->query);
        occlusionQueries[i] = occlusionQueries.back();
        occlusionQueries.pop_back();
        delete query;
        return;
    }
}

void CRenderDevice::DeleteOcclusionQueries()
{
    for (OcclusionQuery* query : occlusionQueries)
    {
        if (query->query && g_GL.DeleteQueriesARB)
            g_GL.DeleteQueriesARB(1, &query->query);
        query->query = 0;
        query->previousResult = query->lastResult;
        query->lastResult = 1;
        query->resultRead = false;
        query->begun = false;
    }
}

void CRenderDevice::CreateOcclusionQueries()
{
    if (!vars[RV_R_OCCLUSIONTEST] || !VarInt(RV_R_OCCLUSIONTEST) || !g_GL.GenQueriesARB)
        return;
    GiveQueryObjects();
}

void CRenderDevice::GiveQueryObjects()
{
    if (!g_GL.GenQueriesARB)
        return;
    // A name stays 0 from its deletion until it gets a new one.
    for (OcclusionQuery* query : occlusionQueries)
        if (!query->query)
            g_GL.GenQueriesARB(1, &query->query);
}

void CRenderDevice::SetTextColor(float r, float g, float b, float a)
{
    textColor[0] = r;
    textColor[1] = g;
    textColor[2] = b;
    textColor[3] = a;
}

void CRenderDevice::DrawString(CFont* font, float x, float y, const char* text)
{
    DrawStringScaled(font, x, y, 1.0f, 1.0f, text);
}

void CRenderDevice::DrawStringScaled(CFont* font, float x, float y, float sx, float sy,
                                     const char* text)
{
    DrawFontString(font ? font : defaultFont, x, y, sx, sy, text, textColor);
}
