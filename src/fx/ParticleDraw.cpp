// The particle system's drawing: one textured quad per live particle through the
// system's own vertex and index buffers (the material's shader passes or the fixed
// function), or GL points when the material has no texture. Both read the particles and
// the camera axes the frame renderer stored and never change the simulation. Every GL
// state goes through the device's cache, so the cache stays true.
#include "fx/ParticleSystem.h"

#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "shared/mathlib.h"
#include "shared/matrix.h"

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Corner texture coordinates, corners 0 to 3.
const vector2 CORNER_UV[4] = {vector2(1.0f, 1.0f), vector2(0.0f, 1.0f), vector2(0.0f, 0.0f),
                              vector2(1.0f, 0.0f)};

// The two axes of a quad before its size, a and b: corners c + s(a + b), c + s(-a + b),
// c + s(-a - b), c + s(a - b). The axis orientations use the world axes.
void QuadAxes(int orientation, const CParticle& p, const vector3& right, const vector3& up,
              vector3& a, vector3& b)
{
    switch (orientation)
    {
    case PSYS_ORIENT_AIMED:
    {
        vector3 d = p.velocity;
        d.normalize(); // at 0.001 or less: (0, 1, 0)
        vector3 angles, forward;
        DirectionToAngles(d, angles);
        AnglesToDirVectors(&angles, &forward, &a, nullptr);
        b = particles::Cross(forward, a);
        return;
    }
    case PSYS_ORIENT_X:
        a = vector3(0.0f, 0.0f, -1.0f);
        b = vector3(0.0f, 1.0f, 0.0f);
        return;
    case PSYS_ORIENT_Y:
        a = vector3(1.0f, 0.0f, 0.0f);
        b = vector3(0.0f, 0.0f, -1.0f);
        return;
    case PSYS_ORIENT_Z:
        a = vector3(1.0f, 0.0f, 0.0f);
        b = vector3(0.0f, 1.0f, 0.0f);
        return;
    default: // "View", and any value a file brings outside the table
        a = right;
        b = up;
        return;
    }
}

// The texture turned about its centre by the particle's angle in degrees.
matrix4 TexCoordTurn(float degrees)
{
    matrix4 toCentre, back;
    toCentre.SetTranslation(vector3(-0.5f, -0.5f, 0.0f));
    back.SetTranslation(vector3(0.5f, 0.5f, 0.0f));
    toCentre.RotateZ(degrees * DEGREES_TO_RADIANS);
    return back * toCentre;
}

StreamBinding QuadStreams()
{
    StreamBinding binding;
    binding.entry[SB_POSITION] = VS_POSITION;
    binding.entry[SB_COLOR] = VS_COLOR;
    binding.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0;
    return binding;
}
} // namespace

vector3 CParticleSystem::QuadCentre(const CParticle& p, const matrix4& world) const
{
    if (particlesInWorldSpace)
        return p.orientation.RotateVector(p.position) + p.origin;
    return world.TransformPoint(p.position);
}

void CParticleSystem::SetCameraAxes(const vector3& right, const vector3& up, const vector3& forward)
{
    cameraRight = right;
    cameraUp = up;
    cameraForward = forward;
}

bool CParticleSystem::FillQuads()
{
    if (!vertexBuffer || !indexBuffer || !vertexBuffer->Lock(LOCK_WRITE))
        return false;
    if (!indexBuffer->Lock(LOCK_WRITE))
    {
        vertexBuffer->Unlock();
        return false;
    }
    const matrix4 world = GetWorldMatrix();
    const float alphaFactor = material.transparency ? material.GetTransparency() : 1.0f;
    uint16_t* indices = indexBuffer->GetData();
    for (int i = 0; i < liveCount; ++i)
    {
        const CParticle& p = store[static_cast<size_t>(i)];
        const vector3 c = QuadCentre(p, world);
        vector3 a, b;
        QuadAxes(particlesOrientation, p, cameraRight, cameraUp, a, b);
        const float s = p.size;
        const vector3 corners[4] = {c + (a + b) * s, c + (b - a) * s, c + (a + b) * -s,
                                    c + (a - b) * s};
        color4 colour = p.color;
        colour.a *= alphaFactor;
        const bool turned = p.angle != 0.0f;
        const matrix4 turn = turned ? TexCoordTurn(p.angle) : matrix4();
        for (int k = 0; k < 4; ++k)
        {
            const int v = 4 * i + k;
            vector2 uv = CORNER_UV[k];
            if (turned)
            {
                const vector3 t = turn.TransformPoint(vector3(uv.x, uv.y, 0.0f));
                uv = vector2(t.x, t.y);
            }
            indices[v] = static_cast<uint16_t>(v);
            vertexBuffer->SetPosition(v, corners[k]);
            vertexBuffer->SetTexCoord(v, 0, uv);
            vertexBuffer->SetColor(v, colour);
        }
    }
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
    return true;
}

void CParticleSystem::DrawQuads()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || liveCount <= 0)
        return;
    CShader* shader = material.GetShader();
    const bool shaded = shader && shader->Begin();
    if (!shaded)
    {
        device->SetColorMask(true, true, true, true);
        device->BindShader(nullptr);
        device->SetActiveTextureUnit(0);
        const CTextureLayer* layer = material.GetTextureLayer(0);
        device->BindTexture(layer ? layer->texture : nullptr);
        device->SetTextureEnvMode(TEXENV_MODULATE);
        device->DisableHigherTextureUnits();
        device->SetCullMode(0);
        device->SetPolygonMode(GL_FILL);
        device->SetShadeModel(GL_SMOOTH);
        device->SetDepthTestEnable(true);
        device->SetDepthFunc(GL_LESS);
        device->SetPolygonOffsetEnable(false);
        device->SetDepthMask(false);
        device->SetStencilTestEnable(false);
        device->SetAlphaTestEnable(false);
        device->SetBlendEnable(true);
        device->SetBlendFunc(GL_SRC_ALPHA, transparent ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA,
                             GL_FUNC_ADD);
    }
    const bool filled = FillQuads();
    CVertexBubble* bubble = vertexBuffer ? vertexBuffer->GetBubble() : nullptr;
    const StreamBinding streams = QuadStreams();
    auto draw = [&]()
    {
        if (filled && bubble)
            bubble->pool->Draw(bubble, indexBuffer, &streams, 0, 4 * liveCount);
    };
    if (shaded)
    {
        const int passes = shader->GetNumPasses();
        for (int i = 0; i < passes; ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            draw();
            shader->UnbindPass(i);
        }
        shader->End();
    }
    else
        draw();
    device->SetCullMode(GL_CW);
}

void CParticleSystem::DrawPoints()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    device->BindShader(nullptr);
    device->DisableAllTextureUnits();
    device->SetDepthMask(false);
    device->SetBlendEnable(true);
    device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD);
    const vector3 position = GetWorldPosition();
    const quaternion turn = rotation;
    for (int i = 0; i < liveCount; ++i)
    {
        const CParticle& p = store[static_cast<size_t>(i)];
        const vector3 c = particlesInWorldSpace ? p.orientation.RotateVector(p.position) + p.origin
                                                : turn.RotateVector(p.position) + position;
        g_GL.PointSize(p.size * 10.0f);
        g_GL.Begin(GL_POINTS);
        g_GL.Color4f(p.color.r, p.color.g, p.color.b, p.color.a);
        const float v[3] = {c.x, c.y, c.z};
        g_GL.Vertex3fv(v);
        g_GL.End();
    }
}
