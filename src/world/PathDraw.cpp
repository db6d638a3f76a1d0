// The editor's drawing of paths and path blockers, in GL immediate mode.
#include "gfx/RenderDevice.h"
#include "world/Path.h"
#include "world/PathBlocker.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace
{
void SetPolygonMode(GLenum mode)
{
    if (g_RenderDevice)
        g_RenderDevice->SetPolygonMode(mode);
    else
        glPolygonMode(GL_FRONT_AND_BACK, mode);
}
} // namespace

void CPath::DrawWayPoints(bool pickNames)
{
    vector3 root = GetRootPosition();
    UpdateWorldMatrix();
    glPushMatrix();
    glTranslatef(root.x, root.y, root.z);
    matrix4 transposed;
    localMatrix.GetTranspose(transposed);
    glMultMatrixf(transposed.Data());
    if (!quadric)
        quadric = gluNewQuadric();

    vector3 previous;
    for (int i = 0; i < GetPointCount(); ++i)
    {
        if (pickNames)
            glLoadName(static_cast<GLuint>(i + 1));
        float time = 0.0f;
        vector3 p;
        quaternion q;
        GetPoint(i, time, p, q);
        if (i == selectedPoint)
            SetPolygonMode(GL_LINE);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushMatrix();
        glColor3f(0.0f, 1.0f, 1.0f);
        glTranslatef(p.x, p.y, p.z);
        if (quadric)
            gluSphere(quadric, 0.5, 6, 6);
        glPopMatrix();
        glPopAttrib();
        SetPolygonMode(GL_FILL);
        if (i > 0)
        {
            glColor3f(0.0f, 1.0f, 1.0f);
            glBegin(GL_LINES);
            glVertex3f(p.x, p.y, p.z);
            glVertex3f(previous.x, previous.y, previous.z);
            glEnd();
        }
        vector3 direction = q.RotateVector(vector3(0.0f, 0.0f, -1.0f));
        direction.normalize();
        vector3 tip = p + direction;
        glLineWidth(5.0f);
        glColor3f(1.0f, 0.0f, 0.0f);
        glBegin(GL_LINES);
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(tip.x, tip.y, tip.z);
        glEnd();
        glLineWidth(1.0f);
        previous = p;
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

void CPathBlocker::DrawTriangles()
{
    vector3 p = GetWorldPosition();
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i + 2 < numIndices; i += 3)
        for (int corner = 0; corner < 3; ++corner)
            glVertex3fv(&vertices[indices[i + corner] * 3]);
    glEnd();
    glPopMatrix();
}
