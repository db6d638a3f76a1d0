// The editor entity's gizmos, in world space with immediate-mode GL: the frame renderer
// has set the camera (and, for the selected entity outside picking, line polygon mode)
// and loaded the entity's pick name. The camera-facing parts (the sprite, the labels)
// take their axes from the rows of the current model-view matrix's rotation.
#include "editor/EditorEntity.h"

#include "gfx/Font.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderState.h"
#include "gfx/Texture.h"
#include "shared/quaternion.h"

#include <GL/glu.h>
#include <cstring>

namespace
{
// Every sphere gizmo is this coarse: a handful of bands is enough to see and to click.
constexpr int SPHERE_SLICES = 6;
constexpr int SPHERE_STACKS = 6;
// The direction line of a sphere-and-direction entity, past the sphere.
constexpr float DIRECTION_LENGTH = 5.0f;
constexpr float DIRECTION_WIDTH = 5.0f;
constexpr float SELECTED_SPRITE_SCALE = 1.5f;
constexpr float SELECTED_SPRITE_WIDTH = 3.0f;
// Labels: the height above the entity in draw sizes, the glyph scale, and the event
// name's line above the tag's.
constexpr float LABEL_HEIGHT = 1.6f;
constexpr float LABEL_SCALE = 0.18f;
constexpr float EVENT_LINE = 3.0f;

// Row i of the rotation part of the current model-view matrix (column-major storage).
vector3 ViewRow(const float* m, int i)
{
    return vector3(m[i], m[4 + i], m[8 + i]);
}

void Vertex(const vector3& p)
{
    g_GL.Vertex3f(p.x, p.y, p.z);
}

void BlendedTextState(CRenderDevice* device)
{
    device->SetTextureEnvMode(TEXENV_MODULATE);
    device->DisableHigherTextureUnits();
    device->SetBlendEnable(true);
    device->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    device->SetTextureMatrix(nullptr);
}

// The font's Bind has set the list base: one display list per byte.
void DrawLabel(const char* text, const vector3& origin, float angle, const vector3& axis, float r,
               float g, float b)
{
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PushMatrix();
    g_GL.Translatef(origin.x, origin.y, origin.z);
    glRotatef(angle, axis.x, axis.y, axis.z);
    g_GL.Scalef(LABEL_SCALE, -LABEL_SCALE, 1.0f);
    g_GL.Color3f(r, g, b);
    g_GL.CallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    g_GL.PopMatrix();
}
} // namespace

void CEditorEntity::DrawBox()
{
    if (CRenderDevice* device = g_RenderDevice)
        device->DisableAllTextureUnits();
    const CBBox box = GetWorldBBox();
    const vector3& a = box.min;
    const vector3& b = box.max;
    const vector3 c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                          {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    static const int FACES[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    g_GL.Color4f(edDrawColor.r, edDrawColor.g, edDrawColor.b, edDrawColor.a);
    g_GL.Begin(GL_QUADS);
    for (const auto& face : FACES)
        for (int corner : face)
            Vertex(c[corner]);
    g_GL.End();
}

void CEditorEntity::DrawSphere(bool withDirection)
{
    if (CRenderDevice* device = g_RenderDevice)
        device->DisableAllTextureUnits();
    if (!quadric)
        quadric = gluNewQuadric();
    const vector3 p = GetWorldPosition();
    g_GL.Color4f(edDrawColor.r, edDrawColor.g, edDrawColor.b, edDrawColor.a);
    if (quadric)
    {
        g_GL.PushAttrib(GL_ALL_ATTRIB_BITS);
        g_GL.MatrixMode(GL_MODELVIEW);
        g_GL.PushMatrix();
        g_GL.Translatef(p.x, p.y, p.z);
        gluSphere(quadric, GLdouble(edDrawSize), SPHERE_SLICES, SPHERE_STACKS);
        g_GL.PopMatrix();
        g_GL.PopAttrib();
    }
    if (!withDirection)
        return;
    const vector3 f = rotation.RotateVector(vector3(0.0f, 0.0f, 1.0f));
    glLineWidth(DIRECTION_WIDTH);
    g_GL.Begin(GL_LINES);
    g_GL.Color4f(edDrawColor.r, edDrawColor.g, edDrawColor.b, edDrawColor.a);
    Vertex(p + f * edDrawSize);
    g_GL.Color3f(1.0f, 0.0f, 0.0f);
    Vertex(p + f * (edDrawSize + DIRECTION_LENGTH));
    g_GL.End();
    glLineWidth(1.0f);
}

void CEditorEntity::DrawSprite(bool selected)
{
    CRenderDevice* device = g_RenderDevice;
    if (!spriteTexture || !device)
    {
        DrawBox();
        return;
    }
    float m[16];
    g_GL.GetFloatv(GL_MODELVIEW_MATRIX, m);
    const vector3 r = ViewRow(m, 0);
    const vector3 u = ViewRow(m, 1);
    const vector3 p = GetWorldPosition();
    const float s = edDrawSize;
    if (selected)
    {
        device->DisableAllTextureUnits();
        device->SetBlendEnable(false);
        device->SetPolygonMode(GL_LINE);
        glLineWidth(SELECTED_SPRITE_WIDTH);
        const float o = SELECTED_SPRITE_SCALE * s;
        g_GL.Color4f(edDrawColor.r, edDrawColor.g, edDrawColor.b, edDrawColor.a);
        g_GL.Begin(GL_LINE_LOOP);
        Vertex(p + (u + r) * o);
        Vertex(p + (u - r) * o);
        Vertex(p + (-u - r) * o);
        Vertex(p + (r - u) * o);
        g_GL.End();
        glLineWidth(1.0f);
    }
    device->SetPolygonMode(GL_FILL);
    device->SetActiveTextureUnit(0);
    device->BindTexture(static_cast<CTexture2d*>(spriteTexture));
    device->SetDepthMask(true);
    BlendedTextState(device);
    g_GL.Color4f(edDrawColor.r, edDrawColor.g, edDrawColor.b, edDrawColor.a);
    g_GL.Begin(GL_QUADS);
    g_GL.TexCoord2f(1.0f, 1.0f);
    Vertex(p + (u + r) * s);
    g_GL.TexCoord2f(0.0f, 1.0f);
    Vertex(p + (u - r) * s);
    g_GL.TexCoord2f(0.0f, 0.0f);
    Vertex(p + (-u - r) * s);
    g_GL.TexCoord2f(1.0f, 0.0f);
    Vertex(p + (r - u) * s);
    g_GL.End();
}

void CEditorEntity::DrawLabels()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device || (!tagName[0] && !eventName[0]))
        return;
    CFont* font = device->GetDefaultFont();
    if (!font || font->Bind() == 0)
        return;
    BlendedTextState(device);
    device->SetDepthMask(false);
    float m[16];
    g_GL.GetFloatv(GL_MODELVIEW_MATRIX, m);
    const vector3 r = ViewRow(m, 0);
    const vector3 u = ViewRow(m, 1);
    const vector3 f = ViewRow(m, 2);
    quaternion q;
    q.FromAxes(r, u, f);
    float angle = 0.0f;
    vector3 axis;
    q.ToAngleAxis(angle, axis);
    angle *= 57.29578f;
    const vector3 p = GetWorldPosition();
    const float a = LABEL_HEIGHT * edDrawSize;
    if (tagName[0])
        DrawLabel(tagName, p - r * a + u * a, angle, axis, 1.0f, 0.7f, 0.1f);
    if (eventName[0])
        DrawLabel(eventName, p - r * a + u * (a + EVENT_LINE), angle, axis, 1.0f, 0.9f, 0.1f);
}

void CEditorEntity::DrawGizmo(bool selected, bool picking)
{
    switch (edDrawType)
    {
    case EdEntDraw_Sphere:
        DrawSphere(false);
        break;
    case EdEntDraw_SphereAndDir:
        DrawSphere(true);
        break;
    case EdEntDraw_Sprite:
        DrawSprite(selected);
        break;
    case EdEntDraw_ClientModel:
        // The attached objects draw themselves; the box keeps a model clickable, and
        // shows where a selected one is.
        if (GetAttachmentCount() == 0 || picking || selected)
            DrawBox();
        break;
    default:
        DrawBox();
        break;
    }
    DrawLabels();
}
