// g_GL: every OpenGL entry point the renderer calls, in one table.
// Core GL 1.1 entries point at the library's functions from the start; extension entries
// are null until CRenderDevice::LoadGLExtensions resolves them, and code tests the
// capability flag of the extension (GLExtensions.h) before it calls one. Keeping the
// calls in a table lets a test put a counting function in front of any entry and check
// which calls the state cache really makes. Main thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Core entries of texture objects, display lists and the immediate-mode quads of text.
#define TNH_GL_CORE_TEXTURING(X)                                                                   \
    X(GenTextures, glGenTextures)                                                                  \
    X(DeleteTextures, glDeleteTextures)                                                            \
    X(TexParameteri, glTexParameteri)                                                              \
    X(TexParameterf, glTexParameterf)                                                              \
    X(TexImage1D, glTexImage1D)                                                                    \
    X(TexImage2D, glTexImage2D)                                                                    \
    X(GetTexLevelParameteriv, glGetTexLevelParameteriv)                                            \
    X(GenLists, glGenLists)                                                                        \
    X(DeleteLists, glDeleteLists)                                                                  \
    X(NewList, glNewList)                                                                          \
    X(EndList, glEndList)                                                                          \
    X(ListBase, glListBase)                                                                        \
    X(CallLists, glCallLists)                                                                      \
    X(Begin, glBegin)                                                                              \
    X(End, glEnd)                                                                                  \
    X(TexCoord2f, glTexCoord2f)                                                                    \
    X(Vertex2i, glVertex2i)                                                                        \
    X(Vertex2f, glVertex2f)                                                                        \
    X(PushAttrib, glPushAttrib)                                                                    \
    X(PopAttrib, glPopAttrib)                                                                      \
    X(CopyTexSubImage2D, glCopyTexSubImage2D)                                                      \
    X(Translatef, glTranslatef)                                                                    \
    X(Scalef, glScalef)                                                                            \
    X(PushMatrix, glPushMatrix)                                                                    \
    X(PopMatrix, glPopMatrix)

// Vertex arrays, element draws and the immediate-mode lines of the geometry buffers and
// shadow volumes (core GL 1.1; glBegin and glEnd are in the block above), and the weight
// array of GL_ARB_vertex_blend.
#define TNH_GL_CORE_GEOMETRY(X)                                                                    \
    X(EnableClientState, glEnableClientState)                                                      \
    X(DisableClientState, glDisableClientState)                                                    \
    X(VertexPointer, glVertexPointer)                                                              \
    X(NormalPointer, glNormalPointer)                                                              \
    X(ColorPointer, glColorPointer)                                                                \
    X(TexCoordPointer, glTexCoordPointer)                                                          \
    X(DrawElements, glDrawElements)                                                                \
    X(DrawArrays, glDrawArrays)                                                                    \
    X(Vertex3f, glVertex3f)                                                                        \
    X(Vertex3fv, glVertex3fv)                                                                      \
    X(Vertex4f, glVertex4f)                                                                        \
    X(PointSize, glPointSize)                                                                      \
    X(ClipPlane, glClipPlane)

#define TNH_GL_VERTEX_BLEND(X) X(PFNGLWEIGHTPOINTERARBPROC, WeightPointerARB)

// Core entries: the table's name, the GL function.
#define TNH_GL_CORE(X)                                                                             \
    TNH_GL_CORE_TEXTURING(X)                                                                       \
    TNH_GL_CORE_GEOMETRY(X)                                                                        \
    X(Enable, glEnable)                                                                            \
    X(Disable, glDisable)                                                                          \
    X(IsEnabled, glIsEnabled)                                                                      \
    X(GetError, glGetError)                                                                        \
    X(GetString, glGetString)                                                                      \
    X(GetIntegerv, glGetIntegerv)                                                                  \
    X(GetFloatv, glGetFloatv)                                                                      \
    X(BlendFunc, glBlendFunc)                                                                      \
    X(AlphaFunc, glAlphaFunc)                                                                      \
    X(DepthMask, glDepthMask)                                                                      \
    X(DepthFunc, glDepthFunc)                                                                      \
    X(ColorMask, glColorMask)                                                                      \
    X(CullFace, glCullFace)                                                                        \
    X(FrontFace, glFrontFace)                                                                      \
    X(PolygonMode, glPolygonMode)                                                                  \
    X(ShadeModel, glShadeModel)                                                                    \
    X(PolygonOffset, glPolygonOffset)                                                              \
    X(StencilFunc, glStencilFunc)                                                                  \
    X(StencilOp, glStencilOp)                                                                      \
    X(StencilMask, glStencilMask)                                                                  \
    X(BindTexture, glBindTexture)                                                                  \
    X(TexGeni, glTexGeni)                                                                          \
    X(TexEnvi, glTexEnvi)                                                                          \
    X(TexEnvf, glTexEnvf)                                                                          \
    X(MatrixMode, glMatrixMode)                                                                    \
    X(LoadIdentity, glLoadIdentity)                                                                \
    X(LoadMatrixf, glLoadMatrixf)                                                                  \
    X(MultMatrixf, glMultMatrixf)                                                                  \
    X(Ortho, glOrtho)                                                                              \
    X(Viewport, glViewport)                                                                        \
    X(Scissor, glScissor)                                                                          \
    X(SelectBuffer, glSelectBuffer)                                                                \
    X(RenderMode, glRenderMode)                                                                    \
    X(InitNames, glInitNames)                                                                      \
    X(PushName, glPushName)                                                                        \
    X(PopName, glPopName)                                                                          \
    X(LoadName, glLoadName)                                                                        \
    X(ClearDepth, glClearDepth)                                                                    \
    X(ClearColor, glClearColor)                                                                    \
    X(ClearStencil, glClearStencil)                                                                \
    X(Clear, glClear)                                                                              \
    X(Color4f, glColor4f)                                                                          \
    X(Color3f, glColor3f)                                                                          \
    X(Color4fv, glColor4fv)                                                                        \
    X(Lightfv, glLightfv)                                                                          \
    X(Lightf, glLightf)                                                                            \
    X(LightModelfv, glLightModelfv)                                                                \
    X(Materialfv, glMaterialfv)                                                                    \
    X(Hint, glHint)                                                                                \
    X(CallList, glCallList)                                                                        \
    X(Flush, glFlush)                                                                              \
    X(Finish, glFinish)                                                                            \
    X(PixelStorei, glPixelStorei)                                                                  \
    X(ReadPixels, glReadPixels)                                                                    \
    X(ReadBuffer, glReadBuffer)

// Extension entries by extension: the table's type, its name (the GL name without "gl").
#define TNH_GL_MULTITEXTURE(X)                                                                     \
    X(PFNGLACTIVETEXTUREARBPROC, ActiveTextureARB)                                                 \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB)                                     \
    X(PFNGLMULTITEXCOORD2FARBPROC, MultiTexCoord2fARB)                                             \
    X(PFNGLMULTITEXCOORD3FARBPROC, MultiTexCoord3fARB)                                             \
    X(PFNGLMULTITEXCOORD4FARBPROC, MultiTexCoord4fARB)

#define TNH_GL_TEXTURE_COMPRESSION(X)                                                              \
    X(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, CompressedTexImage1DARB)                                   \
    X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, CompressedTexImage2DARB)                                   \
    X(PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, CompressedTexImage3DARB)                                   \
    X(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, GetCompressedTexImageARB)

#define TNH_GL_TEXTURE_3D(X)                                                                       \
    X(PFNGLTEXIMAGE3DEXTPROC, TexImage3DEXT)                                                       \
    X(PFNGLTEXSUBIMAGE3DEXTPROC, TexSubImage3DEXT)

#define TNH_GL_BLEND_COLOR(X) X(PFNGLBLENDCOLOREXTPROC, BlendColorEXT)
#define TNH_GL_BLEND_MINMAX(X) X(PFNGLBLENDEQUATIONEXTPROC, BlendEquationEXT)
#define TNH_GL_BLEND_FUNC_SEPARATE(X) X(PFNGLBLENDFUNCSEPARATEEXTPROC, BlendFuncSeparateEXT)

#define TNH_GL_SECONDARY_COLOR(X)                                                                  \
    X(PFNGLSECONDARYCOLOR3FEXTPROC, SecondaryColor3fEXT)                                           \
    X(PFNGLSECONDARYCOLORPOINTEREXTPROC, SecondaryColorPointerEXT)

#define TNH_GL_POINT_PARAMETERS(X)                                                                 \
    X(PFNGLPOINTPARAMETERFARBPROC, PointParameterfARB)                                             \
    X(PFNGLPOINTPARAMETERFVARBPROC, PointParameterfvARB)

#define TNH_GL_VERTEX_BUFFER_OBJECT(X)                                                             \
    X(PFNGLBINDBUFFERARBPROC, BindBufferARB)                                                       \
    X(PFNGLDELETEBUFFERSARBPROC, DeleteBuffersARB)                                                 \
    X(PFNGLGENBUFFERSARBPROC, GenBuffersARB)                                                       \
    X(PFNGLISBUFFERARBPROC, IsBufferARB)                                                           \
    X(PFNGLBUFFERDATAARBPROC, BufferDataARB)                                                       \
    X(PFNGLBUFFERSUBDATAARBPROC, BufferSubDataARB)                                                 \
    X(PFNGLMAPBUFFERARBPROC, MapBufferARB)                                                         \
    X(PFNGLUNMAPBUFFERARBPROC, UnmapBufferARB)                                                     \
    X(PFNGLGETBUFFERPARAMETERIVARBPROC, GetBufferParameterivARB)

#define TNH_GL_OCCLUSION_QUERY(X)                                                                  \
    X(PFNGLGENQUERIESARBPROC, GenQueriesARB)                                                       \
    X(PFNGLDELETEQUERIESARBPROC, DeleteQueriesARB)                                                 \
    X(PFNGLISQUERYARBPROC, IsQueryARB)                                                             \
    X(PFNGLBEGINQUERYARBPROC, BeginQueryARB)                                                       \
    X(PFNGLENDQUERYARBPROC, EndQueryARB)                                                           \
    X(PFNGLGETQUERYIVARBPROC, GetQueryivARB)                                                       \
    X(PFNGLGETQUERYOBJECTIVARBPROC, GetQueryObjectivARB)                                           \
    X(PFNGLGETQUERYOBJECTUIVARBPROC, GetQueryObjectuivARB)

#define TNH_GL_VERTEX_PROGRAM(X)                                                                   \
    X(PFNGLVERTEXATTRIB1FARBPROC, VertexAttrib1fARB)                                               \
    X(PFNGLVERTEXATTRIB2FARBPROC, VertexAttrib2fARB)                                               \
    X(PFNGLVERTEXATTRIB3FARBPROC, VertexAttrib3fARB)                                               \
    X(PFNGLVERTEXATTRIB4FARBPROC, VertexAttrib4fARB)                                               \
    X(PFNGLVERTEXATTRIB4FVARBPROC, VertexAttrib4fvARB)                                             \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, VertexAttribPointerARB)                                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, EnableVertexAttribArrayARB)                             \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, DisableVertexAttribArrayARB)

// Shared by ARB vertex and fragment programs.
#define TNH_GL_PROGRAM(X)                                                                          \
    X(PFNGLPROGRAMSTRINGARBPROC, ProgramStringARB)                                                 \
    X(PFNGLBINDPROGRAMARBPROC, BindProgramARB)                                                     \
    X(PFNGLDELETEPROGRAMSARBPROC, DeleteProgramsARB)                                               \
    X(PFNGLGENPROGRAMSARBPROC, GenProgramsARB)                                                     \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, ProgramEnvParameter4fARB)                                 \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, ProgramEnvParameter4fvARB)                               \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, ProgramLocalParameter4fARB)                             \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, ProgramLocalParameter4fvARB)                           \
    X(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, GetProgramEnvParameterfvARB)                           \
    X(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, GetProgramLocalParameterfvARB)                       \
    X(PFNGLGETPROGRAMIVARBPROC, GetProgramivARB)                                                   \
    X(PFNGLGETPROGRAMSTRINGARBPROC, GetProgramStringARB)                                           \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, GetVertexAttribfvARB)                                         \
    X(PFNGLGETVERTEXATTRIBIVARBPROC, GetVertexAttribivARB)                                         \
    X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, GetVertexAttribPointervARB)                             \
    X(PFNGLISPROGRAMARBPROC, IsProgramARB)

#define TNH_GL_ATI_FRAGMENT_SHADER(X)                                                              \
    X(PFNGLGENFRAGMENTSHADERSATIPROC, GenFragmentShadersATI)                                       \
    X(PFNGLBINDFRAGMENTSHADERATIPROC, BindFragmentShaderATI)                                       \
    X(PFNGLDELETEFRAGMENTSHADERATIPROC, DeleteFragmentShaderATI)                                   \
    X(PFNGLBEGINFRAGMENTSHADERATIPROC, BeginFragmentShaderATI)                                     \
    X(PFNGLENDFRAGMENTSHADERATIPROC, EndFragmentShaderATI)                                         \
    X(PFNGLPASSTEXCOORDATIPROC, PassTexCoordATI)                                                   \
    X(PFNGLSAMPLEMAPATIPROC, SampleMapATI)                                                         \
    X(PFNGLCOLORFRAGMENTOP1ATIPROC, ColorFragmentOp1ATI)                                           \
    X(PFNGLCOLORFRAGMENTOP2ATIPROC, ColorFragmentOp2ATI)                                           \
    X(PFNGLCOLORFRAGMENTOP3ATIPROC, ColorFragmentOp3ATI)                                           \
    X(PFNGLALPHAFRAGMENTOP1ATIPROC, AlphaFragmentOp1ATI)                                           \
    X(PFNGLALPHAFRAGMENTOP2ATIPROC, AlphaFragmentOp2ATI)                                           \
    X(PFNGLALPHAFRAGMENTOP3ATIPROC, AlphaFragmentOp3ATI)                                           \
    X(PFNGLSETFRAGMENTSHADERCONSTANTATIPROC, SetFragmentShaderConstantATI)

#define TNH_GL_REGISTER_COMBINERS(X) X(PFNGLCOMBINERPARAMETERFVNVPROC, CombinerParameterfvNV)

#define TNH_GL_ATI_SEPARATE_STENCIL(X)                                                             \
    X(PFNGLSTENCILOPSEPARATEATIPROC, StencilOpSeparateATI)                                         \
    X(PFNGLSTENCILFUNCSEPARATEATIPROC, StencilFuncSeparateATI)

#define TNH_GL_STENCIL_TWO_SIDE(X) X(PFNGLACTIVESTENCILFACEEXTPROC, ActiveStencilFaceEXT)

#define TNH_GL_FRAMEBUFFER_OBJECT(X)                                                               \
    X(PFNGLISRENDERBUFFEREXTPROC, IsRenderbufferEXT)                                               \
    X(PFNGLBINDRENDERBUFFEREXTPROC, BindRenderbufferEXT)                                           \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, DeleteRenderbuffersEXT)                                     \
    X(PFNGLGENRENDERBUFFERSEXTPROC, GenRenderbuffersEXT)                                           \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, RenderbufferStorageEXT)                                     \
    X(PFNGLISFRAMEBUFFEREXTPROC, IsFramebufferEXT)                                                 \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT)                                             \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT)                                       \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT)                                             \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT)                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT)                                   \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, FramebufferRenderbufferEXT)                             \
    X(PFNGLGENERATEMIPMAPEXTPROC, GenerateMipmapEXT)

#define TNH_GL_DRAW_RANGE_ELEMENTS(X) X(PFNGLDRAWRANGEELEMENTSEXTPROC, DrawRangeElementsEXT)

#define TNH_GL_SHADER_OBJECTS(X)                                                                   \
    X(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObjectARB)                                       \
    X(PFNGLSHADERSOURCEARBPROC, ShaderSourceARB)                                                   \
    X(PFNGLCOMPILESHADERARBPROC, CompileShaderARB)                                                 \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObjectARB)                                     \
    X(PFNGLATTACHOBJECTARBPROC, AttachObjectARB)                                                   \
    X(PFNGLDETACHOBJECTARBPROC, DetachObjectARB)                                                   \
    X(PFNGLLINKPROGRAMARBPROC, LinkProgramARB)                                                     \
    X(PFNGLVALIDATEPROGRAMARBPROC, ValidateProgramARB)                                             \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObjectARB)                                           \
    X(PFNGLDELETEOBJECTARBPROC, DeleteObjectARB)                                                   \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameterivARB)                                   \
    X(PFNGLGETINFOLOGARBPROC, GetInfoLogARB)                                                       \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocationARB)                                       \
    X(PFNGLUNIFORM1FARBPROC, Uniform1fARB)                                                         \
    X(PFNGLUNIFORM2FARBPROC, Uniform2fARB)                                                         \
    X(PFNGLUNIFORM3FARBPROC, Uniform3fARB)                                                         \
    X(PFNGLUNIFORM4FARBPROC, Uniform4fARB)                                                         \
    X(PFNGLUNIFORM1IARBPROC, Uniform1iARB)                                                         \
    X(PFNGLUNIFORM4FVARBPROC, Uniform4fvARB)                                                       \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, UniformMatrix4fvARB)                                           \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, BindAttribLocationARB)                                       \
    X(PFNGLGETATTRIBLOCATIONARBPROC, GetAttribLocationARB)

#define TNH_GL_EXTENSIONS(X)                                                                       \
    TNH_GL_VERTEX_BLEND(X)                                                                         \
    TNH_GL_MULTITEXTURE(X)                                                                         \
    TNH_GL_TEXTURE_COMPRESSION(X)                                                                  \
    TNH_GL_TEXTURE_3D(X)                                                                           \
    TNH_GL_BLEND_COLOR(X)                                                                          \
    TNH_GL_BLEND_MINMAX(X)                                                                         \
    TNH_GL_BLEND_FUNC_SEPARATE(X)                                                                  \
    TNH_GL_SECONDARY_COLOR(X)                                                                      \
    TNH_GL_POINT_PARAMETERS(X)                                                                     \
    TNH_GL_VERTEX_BUFFER_OBJECT(X)                                                                 \
    TNH_GL_OCCLUSION_QUERY(X)                                                                      \
    TNH_GL_VERTEX_PROGRAM(X)                                                                       \
    TNH_GL_PROGRAM(X)                                                                              \
    TNH_GL_ATI_FRAGMENT_SHADER(X)                                                                  \
    TNH_GL_REGISTER_COMBINERS(X)                                                                   \
    TNH_GL_ATI_SEPARATE_STENCIL(X)                                                                 \
    TNH_GL_STENCIL_TWO_SIDE(X)                                                                     \
    TNH_GL_FRAMEBUFFER_OBJECT(X)                                                                   \
    TNH_GL_DRAW_RANGE_ELEMENTS(X)                                                                  \
    TNH_GL_SHADER_OBJECTS(X)

struct GLDispatch
{
#define TNH_GL_CORE_MEMBER(name, function) decltype(&::function) name = &::function;
#define TNH_GL_EXT_MEMBER(type, name) type name = nullptr;
    TNH_GL_CORE(TNH_GL_CORE_MEMBER)
    TNH_GL_EXTENSIONS(TNH_GL_EXT_MEMBER)
#undef TNH_GL_CORE_MEMBER
#undef TNH_GL_EXT_MEMBER
};

extern GLDispatch g_GL;
