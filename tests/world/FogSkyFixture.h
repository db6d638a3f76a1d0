// What the fog and sky tests share: a render device whose vertex pools live in system
// memory without a window (headless), or a device on a real window (Xvfb), both with a
// script "CreateShader" that defines any shader a material asks for from a table the
// test fills (techniques with their pass counts, constants), stand-in textures that load
// without GL, and a scene view the test sets up.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "script/ScriptSubsystem.h"
#include "world/FXSceneView.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

// The device's variables and pool managers come with its Init, which needs a window;
// this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device)
    {
        return device.CreateVariables() && device.CreateVertexPoolManagers();
    }
};

namespace fogsky
{
struct ShaderLayout
{
    std::vector<std::pair<std::string, int>> techniques;
    std::vector<std::string> constants;
};

// The shaders "CreateShader" defines, by name; a name not listed is not found.
inline std::map<std::string, ShaderLayout>& Layouts()
{
    static std::map<std::string, ShaderLayout> layouts;
    return layouts;
}

// The shaders the objects ask for, as the project's scripts define them.
inline void DefineProjectShaders()
{
    Layouts()["LayeredFog"] = {{{"fog", 1}}, {"FogParams", "FogColorAndDensity", "CameraDensity"}};
    Layouts()["FogOfWar"] = {{{"fog", 1}, {"fogA", 1}}, {"FogParams", "FogColorAndDensity"}};
    Layouts()["VolFogSimple"] = {
        {{"objdist", 1}, {"volfogdist", 1}, {"volfog_out", 2}, {"volfog_in", 1}}, {"FogParams"}};
}

inline int DefineShader(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    CShader* shader = g_RenderDevice ? g_RenderDevice->GetShaderBeingDefined() : nullptr;
    auto found = name ? Layouts().find(name) : Layouts().end();
    if (!shader || found == Layouts().end())
    {
        lua_pushinteger(L, 1);
        return 1;
    }
    shader->BeginDefinition();
    for (const std::string& constant : found->second.constants)
        shader->AddConstant(constant.c_str(), 0, 0, 0, 0);
    for (const auto& [technique, passes] : found->second.techniques)
    {
        if (CShaderTechnique* t = shader->BeginNewTechnique(technique.c_str(), passes))
            for (int i = 0; i < passes; ++i)
            {
                t->BeginRenderPass(i);
                t->SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position);
                t->EndRenderPass();
            }
        shader->EndTechnique();
    }
    shader->EndDefinition();
    lua_pushinteger(L, 0);
    return 1;
}

class StandInTexture : public CTexture2d
{
public:
    bool Load() override
    {
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
};

class StandInFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override { return new StandInTexture; }
    void Describe(const CResource* r, ResourceInfo* info) const override
    {
        info->textureKind = static_cast<const CTexture*>(r)->textureKind;
    }
};

// A scene view over a list the test fills.
class TestView : public CFXSceneView
{
public:
    bool GetEyePoint(vector3& out) const override
    {
        out = eye;
        return hasEye;
    }
    void SetEyePositionFromModelView() override { ++eyeUpdates; }
    int GetQueuedMeshCount() const override { return int(meshes.size()); }
    FXQueuedMesh GetQueuedMesh(int i) const override { return meshes[size_t(i)]; }
    void GetCurrentGroupRange(int& f, int& c) const override
    {
        f = first;
        c = count < 0 ? int(meshes.size()) : count;
    }
    bool OcclusionCullsSkyAndFog() const override { return occlusion; }

    vector3 eye;
    bool hasEye = true;
    int eyeUpdates = 0;
    std::vector<FXQueuedMesh> meshes;
    int first = 0;
    int count = -1;
    bool occlusion = false;
};

// The script host with the table's "CreateShader".
inline void StartScript(CScriptSubsystem& script)
{
    g_ScriptSubsystem = &script;
    CScriptSubsystem::debugAttachWaitMs = 0;
    script.Init();
    script.InitVM("editor");
    lua_register(script.GetState(), "DefineShader", DefineShader);
    luaL_dostring(script.GetState(), "function CreateShader(name)\n"
                                     "  return DefineShader(name)\n"
                                     "end\n");
}

inline void StopScript(CScriptSubsystem& script)
{
    script.Shutdown();
    g_ScriptSubsystem = nullptr;
    CScriptSubsystem::debugAttachWaitMs = 1000;
}

// No window: GL entries the device reaches do nothing, buffers live in memory.
class Headless : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedGL = g_GL;
        g_GL.Enable = [](GLenum) {};
        g_GL.Disable = [](GLenum) {};
        g_GL.BindTexture = [](GLenum, GLuint) {};
        g_GL.TexEnvi = [](GLenum, GLenum, GLint) {};
        g_GL.TexParameteri = [](GLenum, GLenum, GLint) {};
        g_GL.TexParameterf = [](GLenum, GLenum, GLfloat) {};
        g_GL.MatrixMode = [](GLenum) {};
        g_GL.LoadIdentity = []() {};
        g_GL.LoadMatrixf = [](const GLfloat*) {};
        g_GL.GetError = []() -> GLenum { return GL_NO_ERROR; };
        core.varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
        // Pools that hold more than one buffer, as a configuration gives them.
        core.varSystem.CreateVar("gl_vbstatic_maxsize", "4096", 0, nullptr);
        g_ResourceManager = &manager;
        manager.SetFactory(RES_TEXTURES, &factory);
        manager.SetFactory(RES_TEXTURE_ANIMS, &factory);
        g_RenderDevice = &device;
        ASSERT_TRUE(RenderDeviceTest::MakePools(device));
        DefineProjectShaders();
        StartScript(script);
        SetFXSceneView(&view);
    }
    void TearDown() override
    {
        SetFXSceneView(nullptr);
        StopScript(script);
        Layouts().clear();
        manager.DeleteAll();
        g_RenderDevice = nullptr;
        g_ResourceManager = nullptr;
        g_GL = savedGL;
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    CResourceManager manager;
    StandInFactory factory;
    CRenderDevice device;
    CScriptSubsystem script;
    TestView view;
    GLDispatch savedGL;
};

// A device on a real window (Xvfb), as the game kind starts it.
class OnWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("system");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        core.varSystem.CreateVar("engine", "game", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, nullptr);
        SetVar("vid_fullscreen", "0");
        SetVar("vid_res", "640x480");
        ResetCapabilities();
        initialised = device.Init();
        ASSERT_TRUE(initialised) << console.text;
        g_RenderDevice = &device;
        DefineProjectShaders();
        StartScript(script);
        SetFXSceneView(&view);
    }
    void TearDown() override
    {
        SetFXSceneView(nullptr);
        StopScript(script);
        Layouts().clear();
        if (initialised)
        {
            device.BindShader(nullptr);
            device.Shutdown();
        }
        g_RenderDevice = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
    }
    void SetVar(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CScriptSubsystem script;
    TestView view;
    bool initialised = false;
};
} // namespace fogsky
