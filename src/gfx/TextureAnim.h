// CTextureAnim2d: a 2D texture that shows one of several 2D textures by time. The frame
// textures are ordinary 2D textures of the resource manager, each held with one
// reference that the animation gives back when it unloads; the frame curve maps the
// accumulated time to a frame number (keys (i, i) for i = 0..frames, so each frame shows
// for one second at time scale 1). After each Tick the animation's GL name is the current
// frame's: it owns no GL texture of its own and never deletes one. The resource manager
// lists it without loading it; its frames come from SetFrame or a frame record. Main
// thread only, with the GL context current.
#pragma once

#include "common/Ipol.h"
#include "common/PointerArray.h"
#include "gfx/Texture.h"

class CStoreBuffer;

class CTextureAnim2d : public CTexture2d
{
public:
    CTextureAnim2d();
    ~CTextureAnim2d() override;

    // The frames are set, not read from a file.
    bool Load() override { return true; }
    // Gives every frame texture back and empties the table.
    void Unload() override;
    virtual bool LoadFrames(CStoreBuffer* buffer);
    virtual bool SaveFrames(CStoreBuffer* buffer);

    // n empty frames (frames held before are given back) and a curve over them.
    void SetFrameCount(int n);
    // Loads frame i from the texture folder through the resource manager; false when i is
    // outside the table or the texture does not load (the frame keeps what it had).
    bool SetFrame(int i, const char* name);
    void Tick(float dt);

    int GetFrameCount() const { return frameCount; }
    int GetCurrentFrame() const { return currentFrame; }
    // The texture of frame i; null for an empty frame or an index outside the table.
    CTexture2d* GetFrame(int i) const { return static_cast<CTexture2d*>(frames.Get(i)); }

    int32_t frameCount = 0;
    int32_t currentFrame = 0;
    CPointerArray frames;
    CIpol frameIpol;
    float time = 0.0f;

private:
    void ReleaseFrames();
};
