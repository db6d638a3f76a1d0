// The animated texture's frames, its tick, and its frame record.
#include "gfx/TextureAnim.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "gfx/RenderDevice.h"

#include <string>
#include <vector>

static const char* const SOURCE = "..\\gfx\\TextureAnim";

CTextureAnim2d::CTextureAnim2d()
{
    textureKind = TK_TextureAnim2d;
}

CTextureAnim2d::~CTextureAnim2d()
{
    ReleaseFrames();
}

void CTextureAnim2d::ReleaseFrames()
{
    for (int i = 0; i < frames.GetLength(); ++i)
    {
        CResource* frame = static_cast<CResource*>(frames.data[i]);
        frames.data[i] = nullptr;
        if (frame && g_ResourceManager)
            g_ResourceManager->ReleaseTexture(frame);
    }
}

void CTextureAnim2d::Unload()
{
    // The state cache may still hold this texture; the GL name is the frame's, so it is
    // only forgotten here, never deleted.
    if (g_RenderDevice && g_RenderDevice->GetRenderState())
        for (int unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
            if (g_RenderDevice->GetRenderState()->boundTexture[unit] == this)
            {
                g_RenderDevice->SetActiveTextureUnit(unit);
                g_RenderDevice->BindTexture(nullptr);
            }
    glName = 0;
    ReleaseFrames();
    frames.Resize(0);
    frameCount = 0;
    currentFrame = 0;
    CImage::Unload();
}

void CTextureAnim2d::SetFrameCount(int n)
{
    if (n < 0)
        n = 0;
    ReleaseFrames();
    if (!frames.Resize(n))
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        n = 0;
        frames.Resize(0);
    }
    frameIpol.BeginKeys(n + 1, 1);
    for (int i = 0; i <= n && i < frameIpol.numKeys; ++i)
        frameIpol.SetKey1f(i, float(i), float(i));
    frameCount = n;
    currentFrame = 0;
}

bool CTextureAnim2d::SetFrame(int i, const char* name)
{
    if (i < 0 || i >= frameCount || !g_ResourceManager)
        return false;
    CResource* texture = g_ResourceManager->LoadTexture2D(nullptr, name, false);
    if (!texture)
        return false;
    CResource* old = static_cast<CResource*>(frames.data[i]);
    frames.data[i] = texture;
    if (old)
        g_ResourceManager->ReleaseTexture(old);
    return true;
}

void CTextureAnim2d::Tick(float dt)
{
    time += dt;
    frameIpol.Evaluate(time);
    // Without frames there is nothing to show; a value outside the table shows the
    // nearest end frame.
    if (frameCount <= 0)
    {
        currentFrame = 0;
        glName = 0;
        return;
    }
    const float v = frameIpol.value[0];
    if (!(v >= 0.0f))
        currentFrame = 0;
    else if (v >= float(frameCount))
        currentFrame = frameCount - 1;
    else
        currentFrame = int(v);
    CTexture2d* frame = GetFrame(currentFrame);
    if (!frame)
    {
        glName = 0;
        return;
    }
    if (!frame->IsLoaded())
        frame->Load();
    glName = frame->glName;
}

// Frame record, little-endian:
//   int32    frame count n
//   int32    interpolation type of the frame curve
//   float32  time scale of the frame curve
//   n names  zero-terminated, an empty one for a frame without texture
// Every stored record holds the interpolation type in the second field, so it is read
// back there too.
bool CTextureAnim2d::LoadFrames(CStoreBuffer* buffer)
{
    if (!buffer)
        return false;
    int32_t count, type;
    float scale;
    if (!buffer->ReadLong(count) || !buffer->ReadLong(type) || !buffer->ReadFloat(scale))
        return false;
    // Every name takes at least its terminator.
    if (count < 0 || count > buffer->GetRemaining())
    {
        OutputPrintf(OUT_BOTH, "TextureAnim2d: Bad frame count %i in '%s'\n", count,
                     GetName());
        return false;
    }
    std::vector<std::string> names(count);
    for (int i = 0; i < count; ++i)
    {
        uint8_t c;
        for (;;)
        {
            if (!buffer->ReadByte(c))
                return false;
            if (c == 0)
                break;
            names[i] += char(c);
        }
    }
    frameIpol.ipolType = type;
    frameIpol.timeScale = scale;
    SetFrameCount(count);
    for (int i = 0; i < count; ++i)
        if (!names[i].empty() && !SetFrame(i, names[i].c_str()))
            OutputPrintf(OUT_BOTH, "TextureAnim2d: Failed to load frame %i '%s' of '%s'\n", i,
                         names[i].c_str(), GetName());
    return true;
}

bool CTextureAnim2d::SaveFrames(CStoreBuffer* buffer)
{
    if (!buffer)
        return false;
    if (!buffer->WriteLong(frameCount) || !buffer->WriteLong(frameIpol.ipolType) ||
        !buffer->WriteFloat(frameIpol.timeScale))
        return false;
    for (int i = 0; i < frameCount; ++i)
    {
        const CTexture2d* frame = GetFrame(i);
        if (!buffer->WriteString(frame ? frame->GetName() : ""))
            return false;
    }
    return true;
}
