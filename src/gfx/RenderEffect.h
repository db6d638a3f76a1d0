// Render effects: full-screen layers the game's scripts make by name and switch on and
// off. Faders blend a colour over the picture with an alpha that runs along a curve from
// a start to an end value in a given time; overlays draw a flat, textured or
// shader-driven quad. Scene-stage effects are drawn after the world, frame-stage ones
// just before the buffers swap. The render device makes, finds and releases them; the
// frame renderer calls Update on the enabled ones of each stage.
#pragma once

#include "common/Ipol.h"
#include "gfx/Material.h"

#include <cstdint>

enum RenderEffectStage
{
    RE_STAGE_SCENE = 1,
    RE_STAGE_FRAME = 2,
};

enum RenderEffectKind
{
    RE_SCENE_FADER = 1,
    RE_FRAME_FADER = 2,
    RE_SCENE_OVERLAY = 3,
    RE_FRAME_OVERLAY = 4,
};

class CRenderEffect
{
public:
    // The longest name an effect keeps; a longer one is refused, since it could never be
    // found again by the name it was made with.
    static constexpr int MAX_NAME_LENGTH = 47;
    static constexpr int NAME_SIZE = MAX_NAME_LENGTH + 1;

    CRenderEffect(int effectStage, int effectKind) : stage(effectStage), kind(effectKind) {}
    CRenderEffect(const CRenderEffect&) = delete;
    CRenderEffect& operator=(const CRenderEffect&) = delete;

    virtual bool Init() { return true; }
    virtual void Release() {}
    // Unless paused: keeps the frame time and ticks the material; then draws.
    virtual void Update(float frameTime);
    virtual void Restart(int);
    virtual void Enable(bool on) { enabled = on; }
    virtual void Pause(bool on) { paused = on; }
    virtual ~CRenderEffect() = default;
    virtual void Draw() {}

    bool IsFader() const { return kind == RE_SCENE_FADER || kind == RE_FRAME_FADER; }
    bool IsOverlay() const { return kind == RE_SCENE_OVERLAY || kind == RE_FRAME_OVERLAY; }
    const char* GetName() const { return name; }

    float time = 0.0f;
    int32_t drawnCount = 0;
    char name[NAME_SIZE] = {};
    int32_t stage;
    int32_t kind;
    bool enabled = false;
    bool paused = false;
    CMaterial material;
};

class CFaderRenderEffect : public CRenderEffect
{
public:
    using CRenderEffect::CRenderEffect;

    // The curve runs from 1 at time 0 to 0 at time 1, once.
    bool Init() override;
    void Update(float frameTime) override;
    // Enabling fades again from the start.
    void Enable(bool on) override;
    void Draw() override;

    void SetColor(float r, float g, float b);
    void SetFadingValues(float start, float end);
    // Seconds of the fade; zero or less is ignored.
    void SetDuration(float seconds);
    float GetDuration() const;

    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    CIpol fade;
    float elapsed = 0.0f;
};

class CSceneFaderRenderEffect : public CFaderRenderEffect
{
public:
    CSceneFaderRenderEffect() : CFaderRenderEffect(RE_STAGE_SCENE, RE_SCENE_FADER) {}
};

class CFrameFaderRenderEffect : public CFaderRenderEffect
{
public:
    CFrameFaderRenderEffect() : CFaderRenderEffect(RE_STAGE_FRAME, RE_FRAME_FADER) {}
};

class COverlayRenderEffect : public CRenderEffect
{
public:
    using CRenderEffect::CRenderEffect;

    // Its texture layers and shader go with it.
    void Release() override { material.Release(); }
    void Draw() override;
    void SetColor(float r, float g, float b, float a);

    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};

private:
    void DrawQuad();
};

class CSceneOverlayRenderEffect : public COverlayRenderEffect
{
public:
    CSceneOverlayRenderEffect() : COverlayRenderEffect(RE_STAGE_SCENE, RE_SCENE_OVERLAY) {}
};

class CFrameOverlayRenderEffect : public COverlayRenderEffect
{
public:
    CFrameOverlayRenderEffect() : COverlayRenderEffect(RE_STAGE_FRAME, RE_FRAME_OVERLAY) {}
};
