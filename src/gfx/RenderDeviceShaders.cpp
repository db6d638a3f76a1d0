// The render device as the maker of shaders: a shader is defined by the script function
// "CreateShader" while the device holds it as the shader being defined.
#include "gfx/RenderDevice.h"

#include "common/Messages.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"

#include <cstring>
#include <new>

namespace
{
const char* const SHADERS_SOURCE = "..\\gfx\\RenderDevice";

// The script's answers.
enum
{
    SHADER_OK = 0,
    SHADER_NO_SHADER = 1,
    SHADER_NO_RENDERER = 2,
    SHADER_ERROR = 3,
};
} // namespace

CShader* CRenderDevice::CreateShader(const char* name, void* userData)
{
    // 1.
    if (!name || std::strlen(name) >= size_t(SHADER_NAME_SIZE))
        return nullptr;
    CShader* shader = new (std::nothrow) CShader;
    if (!shader)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SHADERS_SOURCE, 2316);
        return nullptr;
    }
    // 2.
    shader->material = static_cast<CMaterial*>(userData);
    shader->SetName(name);
    shaderBeingDefined = shader;

    // 3.
    DisableAllTextureUnits();
    CScriptCall call("CreateShader", SCRIPTARG_INT);
    call.AddArg(CScriptArg(name));
    bool called = g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call) &&
                  call.resultType == SCRIPTARG_INT;

    // 4-5.
    shaderBeingDefined = nullptr;
    int result = called ? call.result.i : -1;
    if (result == SHADER_OK)
        return shader;
    if (result == SHADER_NO_SHADER)
        OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Shader '%s' not found\n", name);
    else if (result == SHADER_NO_RENDERER)
        OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Renderer not supported by '%s' shader\n",
                             name);
    else if (result == SHADER_ERROR)
        OutputPrintfCategory(OUT_BOTH, MSG_RENDERDEVICE, "Error while creating '%s' shader\n",
                             name);
    ReleaseShader(shader);
    return nullptr;
}

CShader* GetDefiningShader()
{
    return g_RenderDevice ? g_RenderDevice->GetShaderBeingDefined() : nullptr;
}

CShaderTechnique* GetDefiningTechnique()
{
    CShader* shader = GetDefiningShader();
    return shader ? shader->GetCurrentTechnique() : nullptr;
}

void CRenderDevice::ReleaseShader(CShader* shader)
{
    if (!shader)
        return;
    if (shaderBeingDefined == shader)
        shaderBeingDefined = nullptr;
    shader->Clear();
    delete shader;
}
