// The render device's variables, its change rules and the commands it queues, the
// video-mode text, the multisample limits and screenshots.
#include "gfx/RenderDevice.h"

#include "common/CmdBuffer.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/Image.h"
#include "platform/GLWindow.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

const RenderVarInfo g_RenderVars[RV_COUNT] = {
#define TNH_RENDER_VAR_ROW(id, name, value, flags, owned) {name, value, flags, owned},
    TNH_RENDER_VARS(TNH_RENDER_VAR_ROW)
#undef TNH_RENDER_VAR_ROW
};

// The filter table lives with the resource manager, which applies it; its enumerants
// are GL's own.
static_assert(RES_GL_NEAREST == GL_NEAREST && RES_GL_LINEAR == GL_LINEAR &&
                  RES_GL_LINEAR_MIPMAP_NEAREST == GL_LINEAR_MIPMAP_NEAREST &&
                  RES_GL_LINEAR_MIPMAP_LINEAR == GL_LINEAR_MIPMAP_LINEAR,
              "filter enumerants");

namespace
{
void Queue(const char* line)
{
    if (g_CmdBuffer)
        g_CmdBuffer->AddText(line);
}

// 0 or 1 queues the command; anything else is refused.
bool QueueOnFlag(const char* value, const char* command)
{
    int flag = std::atoi(value);
    if (flag != 0 && flag != 1)
        return false;
    Queue(command);
    return true;
}

bool IsRenderTextureSize(int size)
{
    return size == 128 || size == 256 || size == 512 || size == 1024;
}
} // namespace

bool CRenderDevice::CreateVariables()
{
    for (int i = 0; i < RV_COUNT; ++i)
    {
        const RenderVarInfo& info = g_RenderVars[i];
        vars[i] = g_VarSystem->CreateVar(info.name, info.defaultValue, info.flags,
                                         info.ownedByDevice ? this : nullptr);
        if (!vars[i])
            return false;
    }
    nextLodDistanceSquared = float(std::atof(vars[RV_R_NEXTLODDIST]->value));
    nextLodDistanceSquared *= nextLodDistanceSquared;
    return true;
}

bool CRenderDevice::OnVarChanged(CVar* var, const char* value)
{
    if (!var || !value || strcasecmp(value, var->value) == 0)
        return false;
    int id = 0;
    while (id < RV_COUNT && vars[id] != var)
        ++id;
    int number = std::atoi(value);
    switch (id)
    {
    case RV_GL_TEXTUREFILTER:
        return OnTextureFilterChanged(value);
    case RV_GL_ANISOTROPIC:
        return OnAnisotropicChanged(value);
    case RV_GL_ANISOTROPY:
        return OnAnisotropyChanged(value);
    case RV_R_OCCLUSIONTEST:
        return SetOcclusionTest(value);
    case RV_R_OCCLUSIONTHRESHOLD:
        return number >= 1;
    case RV_R_NEXTLODDIST:
    {
        float distance = float(std::atof(value));
        nextLodDistanceSquared = distance * distance;
        return true;
    }
    case RV_R_LODS:
        if (number == 1)
            Queue("genlods 1 0.8");
        else if (number == 0)
            Queue("releaselods");
        else
            return false;
        return true;
    case RV_R_WORLDSHADOWS:
        return QueueOnFlag(value, "shadowsflagchanged");
    case RV_R_STATICSHADOWMAPSIZE:
        if (!IsRenderTextureSize(number))
            return false;
        Queue("shadowmapsizechanged");
        return CreateStaticShadowMapTarget(number);
    case RV_R_DYNAMICSHADOWMAPSIZE:
        return IsRenderTextureSize(number) && CreateShadowMapTexture(number);
    case RV_R_REFLECTIONS_RTSIZE:
        return IsRenderTextureSize(number) && CreateReflectionTexture(number);
    case RV_R_BUMPMAPPING:
    case RV_R_SPECULAR:
        return QueueOnFlag(value, "lightingdetailchanged");
    case RV_R_LIGHTMAPPING:
        return QueueOnFlag(value, "lightmappingchanged");
    case RV_IMG_DOWNSIZE:
        return QueueOnFlag(value, "downsizeimgchanged");
    case RV_IMG_COMPRESS:
        return QueueOnFlag(value, "compressimgchanged");
    case RV_R_MAXMODELSHADOWS:
    case RV_R_MAXLIGHTSPERMODEL:
        return number >= 1 && number <= 8;
    default:
        return true;
    }
}

// The render textures and the static shadow-map target are made by the render-target
// part; until it exists the device keeps the size and has nothing to remake. Classes
// without shadow-map textures (R200, and none found yet) never make them.
void CRenderDevice::RefilterTextures(const TextureFilterEntry* filter, bool anisotropic,
                                     float degree)
{
    if (g_ResourceManager && filter)
        g_ResourceManager->SetTextureFilter(filter->minFilter, filter->magFilter, anisotropic,
                                            degree);
}

bool CRenderDevice::OnTextureFilterChanged(const char* name)
{
    const TextureFilterEntry* filter = FindTextureFilterEntry(name);
    if (!filter)
    {
        ConsolePrintf("Invalid texture filter: %s\n", name);
        return false;
    }
    DisableAllTextureUnits();
    SetActiveTextureUnit(0);
    RefilterTextures(filter, VarInt(RV_GL_ANISOTROPIC) != 0, g_MaxAnisotropy);
    return true;
}

bool CRenderDevice::OnAnisotropicChanged(const char* value)
{
    const TextureFilterEntry* filter = FindTextureFilterEntry(vars[RV_GL_TEXTUREFILTER]->value);
    if (!filter)
        return false;
    // Only the text "0" switches it off ("0.0" does not).
    bool on = std::strcmp(value, "0") != 0;
    RefilterTextures(filter, on, float(std::atof(vars[RV_GL_ANISOTROPY]->value)));
    return true;
}

bool CRenderDevice::OnAnisotropyChanged(const char* value)
{
    float degree = float(std::atof(value));
    const TextureFilterEntry* filter = FindTextureFilterEntry(vars[RV_GL_TEXTUREFILTER]->value);
    if (!g_HasAnisotropicFilter || degree < 1.0f || degree > g_MaxAnisotropy || !filter)
        return false;
    RefilterTextures(filter, VarInt(RV_GL_ANISOTROPIC) != 0, degree);
    return true;
}

bool CRenderDevice::SetOcclusionTest(const char* value)
{
    if (std::strcmp(value, "1") == 0 && g_HasOcclusionQuery)
    {
        GiveQueryObjects();
        return true;
    }
    if (std::strcmp(value, "0") == 0)
    {
        DeleteOcclusionQueries();
        return true;
    }
    return false;
}

bool CRenderDevice::ParseVideoResolution()
{
    int oldWidth = width, oldHeight = height;
    CVar* res = vars[RV_VID_RES];
    for (char* c = res->value; *c; ++c)
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
    char previous[32];
    std::snprintf(previous, sizeof(previous), "%ix%i", oldWidth, oldHeight);

    const char* x = std::strchr(res->value, 'x');
    if (!x)
    {
        OutputPrintf(OUT_BOTH, "Invalid video mode: \"%s\"\n", res->value);
        g_VarSystem->ForceSetVar("vid_res", previous);
        return false;
    }
    int newWidth = std::atoi(res->value);
    int newHeight = std::atoi(x + 1);
    // SDL answers -1 when any size is possible.
    bool listed = fullscreenModes == reinterpret_cast<SDL_Rect**>(-1);
    for (SDL_Rect** mode = listed ? nullptr : fullscreenModes; mode && *mode; ++mode)
        if ((*mode)->w == newWidth && (*mode)->h == newHeight)
            listed = true;
    if (!listed || newWidth <= 0 || newHeight <= 0)
    {
        OutputPrintf(OUT_BOTH, "Video mode: \"%s\" not supported\n", res->value);
        g_VarSystem->ForceSetVar("vid_res", previous);
        return false;
    }
    width = newWidth;
    height = newHeight;
    return true;
}

void CRenderDevice::ClampFSAA()
{
    int value = int(vars[RV_GL_FSAA]->floatValue);
    int maximum = int(vars[RV_GL_MAXFSAA]->floatValue);
    if (value < 0)
        value = 0;
    else if (value > maximum)
        value = maximum;
    else
        value &= ~1;
    std::string text = std::to_string(value);
    if (text != vars[RV_GL_FSAA]->value)
        g_VarSystem->ForceSetVar("gl_fsaa", text.c_str());
}

void CRenderDevice::QueryMaxFSAA()
{
    int samples = 0;
    if (g_HasWGLMultisample)
    {
        samples = platform::QueryMaxSamples();
        if (samples < 0)
            return; // the configurations could not be read: gl_maxfsaa stays
    }
    g_VarSystem->ForceSetVar("gl_maxfsaa", std::to_string(samples).c_str());
}

bool CRenderDevice::TakeScreenshot()
{
    // 1.
    size_t size = size_t(width) * size_t(height) * 3;
    uint8_t* pixels = new (std::nothrow) uint8_t[size];
    if (!pixels)
        return false;

    // 2-3. Rows are packed tightly, whatever the width; the image owns the pixels and
    // its writer makes the TGA file (bottom row first, as GL reads them).
    if (g_EngineTimer)
        g_EngineTimer->BeginPause();
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_GL.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 4);
    CImage image;
    image.SetData(pixels, width, height, PIXEL_RGB);

    // 4. The first free name; the folder is made when the data tree has none.
    const char* folder = g_VarSystem ? g_VarSystem->GetString("screenshotsdir") : "";
    bool written = false;
    char path[CFileManager::PATH_SIZE] = {};
    for (int i = 0; i < MAX_SCREENSHOTS; ++i)
    {
        std::snprintf(path, sizeof(path), "%sscreenshot%d%d.tga", folder, i / 10, i % 10);
        if (g_FileManager && g_FileManager->FileExists(path))
            continue;
        if (*folder && g_FileManager)
            g_FileManager->MakeDir(folder);
        // The writer saves beside the name and renames, so a failed write leaves
        // nothing behind.
        written = image.SetPath(path) && image.Save();
        if (!written)
            OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Couldn't write screenshot: %s\n",
                                 path);
        break;
    }
    image.Unload();

    // 5.
    if (g_EngineTimer)
        g_EngineTimer->EndPause();
    return written;
}
