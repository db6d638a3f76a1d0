#include "gfx/Shader.h"

#include "common/Ipol.h"
#include "common/StoreBuffer.h"
#include "gfx/GLExtensions.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace
{
constexpr float DEG_TO_RAD = 0.017453292f;
constexpr int CONSTANT_NAME_MAX = SHADER_NAME_SIZE - 1;

bool CopyName(char* dest, int size, const char* text)
{
    if (!text || int(std::strlen(text)) >= size)
        return false;
    std::memcpy(dest, text, std::strlen(text) + 1);
    return true;
}
} // namespace

// ---- Constants

CShaderIpolConstant::~CShaderIpolConstant()
{
    CShaderIpolConstant::Release();
}

void CShaderIpolConstant::Release()
{
    if (ipol && !shared)
        delete ipol;
    ipol = nullptr;
}

void CShaderIpolConstant::Tick(float dt)
{
    time += dt;
    if (!ipol)
        return;
    ipol->Evaluate(time);
    std::memcpy(value, ipol->value, sizeof(value));
}

// ---- Techniques

CShaderTechnique::~CShaderTechnique()
{
    for (CRenderPass* pass : passes)
    {
        pass->Release();
        delete pass;
    }
    passes.clear();
}

bool CShaderTechnique::CreatePasses(int count)
{
    if (passesCreated || count <= 0 || count > MAX_TECHNIQUE_PASSES)
        return false;
    for (int i = 0; i < count; ++i)
    {
        CRenderPass* pass = new (std::nothrow) CRenderPass;
        if (!pass)
            return false;
        pass->firstPass = i == 0 ? 1 : 0;
        passes.push_back(pass);
    }
    numPasses = count;
    passesCreated = 1;
    return true;
}

bool CShaderTechnique::AppendPass()
{
    if (passOpen)
        return false;
    CRenderPass* pass = new (std::nothrow) CRenderPass;
    if (!pass)
        return false;
    pass->firstPass = passes.empty() ? 1 : 0;
    passes.push_back(pass);
    numPasses = int32_t(passes.size());
    currentPass = numPasses - 1;
    passOpen = 1;
    return true;
}

bool CShaderTechnique::BeginRenderPass(int i)
{
    if (passOpen || i < 0 || i >= numPasses)
        return false;
    passOpen = 1;
    currentPass = i;
    if (i > 0)
        passes[size_t(i)]->firstPass = 0;
    return true;
}

void CShaderTechnique::EndRenderPass()
{
    passOpen = 0;
}

bool CShaderTechnique::BeginTextureUnit(int i)
{
    CRenderPass* pass = OpenPass();
    if (!pass || unitOpen || i < 0 || i >= pass->numStages || i > MAX_TECHNIQUE_UNITS - 1)
        return false;
    unitOpen = 1;
    currentUnit = i;
    return true;
}

void CShaderTechnique::EndTextureUnit()
{
    unitOpen = 0;
}

CRenderPass* CShaderTechnique::GetPass(int i) const
{
    return i >= 0 && i < numPasses ? passes[size_t(i)] : nullptr;
}

CRenderPass* CShaderTechnique::OpenPass() const
{
    return passOpen ? GetPass(currentPass) : nullptr;
}

TextureUnitRecord* CShaderTechnique::OpenUnit() const
{
    CRenderPass* pass = OpenPass();
    if (!pass || !unitOpen || currentUnit < 0 || currentUnit >= MAX_PASS_STAGES)
        return nullptr;
    return &pass->units[currentUnit];
}

TextureCombiner* CShaderTechnique::OpenCombiner(bool alpha) const
{
    CRenderPass* pass = OpenPass();
    if (!OpenUnit())
        return nullptr;
    return alpha ? &pass->alphaCombiners[currentUnit] : &pass->colorCombiners[currentUnit];
}

bool CShaderTechnique::Begin(CMaterial* forMaterial)
{
    if (begun)
        return false;
    begun = 1;
    material = forMaterial;
    return true;
}

void CShaderTechnique::End()
{
    begun = 0;
    material = nullptr;
}

// Pass setters: each stores into the open pass.
#define TNH_PASS_SETTER(signature, body)                                                           \
    void CShaderTechnique::signature                                                               \
    {                                                                                              \
        if (CRenderPass* p = OpenPass())                                                           \
        {                                                                                          \
            body;                                                                                  \
        }                                                                                          \
    }

TNH_PASS_SETTER(SetBlendEnable(bool on), p->blendEnable = on)
TNH_PASS_SETTER(SetBlendFunc(int source, int destination),
                (p->blendSource = source, p->blendDestination = destination))
TNH_PASS_SETTER(SetBlendMode(int equation), p->blendEquation = equation)
TNH_PASS_SETTER(SetAlphaTestEnable(bool on), p->alphaTestEnable = on)
TNH_PASS_SETTER(SetAlphaFunc(int function), p->alphaFunction = function)
TNH_PASS_SETTER(SetAlphaRef(float reference), p->alphaReference = reference)
TNH_PASS_SETTER(SetStencilEnable(bool on), p->stencilEnable = on)
TNH_PASS_SETTER(SetStencilTwoSideEnable(bool on),
                (p->stencilTwoSide = on, p->stencilEnable = on ? 1 : p->stencilEnable))
TNH_PASS_SETTER(SetStencilFunc(int function, int reference, uint32_t mask),
                (p->frontStencilFunction = function, p->frontStencilReference = reference,
                 p->frontStencilMask = mask))
TNH_PASS_SETTER(SetStencilFunc2(int function, int reference, uint32_t mask),
                (p->backStencilFunction = function, p->backStencilReference = reference,
                 p->backStencilMask = mask))
TNH_PASS_SETTER(SetStencilMask(uint32_t mask), p->stencilWriteMask = mask)
TNH_PASS_SETTER(SetStencilOp(int fail, int depthFail, int depthPass),
                (p->frontStencilFail = fail, p->frontStencilDepthFail = depthFail,
                 p->frontStencilDepthPass = depthPass))
TNH_PASS_SETTER(SetStencilOp2(int fail, int depthFail, int depthPass),
                (p->backStencilFail = fail, p->backStencilDepthFail = depthFail,
                 p->backStencilDepthPass = depthPass))
TNH_PASS_SETTER(SetColorMask(bool r, bool g, bool b, bool a),
                (p->colorMask[0] = r, p->colorMask[1] = g, p->colorMask[2] = b,
                 p->colorMask[3] = a))
TNH_PASS_SETTER(SetDepthTestEnable(bool on), p->depthTestEnable = on)
TNH_PASS_SETTER(SetDepthWriteEnable(bool on), p->depthWriteEnable = on)
TNH_PASS_SETTER(SetDepthFunc(int function), p->depthFunction = function)
TNH_PASS_SETTER(SetCullMode(int mode), p->cullMode = mode)
TNH_PASS_SETTER(SetFillMode(int mode), p->fillMode = mode)
TNH_PASS_SETTER(SetShadeMode(int mode), p->shadeModel = mode)
TNH_PASS_SETTER(SetEnablePolygonOffset(bool on), p->polygonOffsetEnable = on)
TNH_PASS_SETTER(SetPolygonOffset(float factor, float units),
                (p->polygonOffsetFactor = factor, p->polygonOffsetUnits = units))
TNH_PASS_SETTER(RenderToTexture(int layer), p->renderToTextureLayer = layer)
TNH_PASS_SETTER(RenderToCubeMapFace(int face), p->renderToCubeMapFace = face)
#undef TNH_PASS_SETTER

bool CShaderTechnique::SetVertexAttribSource(int attribute, int source)
{
    CRenderPass* p = OpenPass();
    if (!p || attribute < 0 || attribute >= MAX_VERTEX_ATTRIBS)
        return false;
    p->vertexAttribSource[attribute] = source;
    return true;
}

bool CShaderTechnique::SetNumStages(int n)
{
    CRenderPass* p = OpenPass();
    if (!p || n < 0 || n > MAX_PASS_STAGES)
        return false;
    // Either of the device's two unit counts: fixed-function units or program images.
    if (g_RenderDevice && n > g_MaxTextureUnits && n > g_MaxTextureImageUnits)
        return false;
    p->SetNumStages(n);
    return true;
}

bool CShaderTechnique::EnableGLSlang()
{
    CRenderPass* p = OpenPass();
    return p && p->EnableGLSlang();
}

bool CShaderTechnique::SetVertexProgram(const char* name, int kind, bool positionInvariant)
{
    CRenderPass* p = OpenPass();
    return p && p->SetVertexProgram(name, kind, positionInvariant);
}

bool CShaderTechnique::SetFragmentProgram(const char* name, int kind)
{
    CRenderPass* p = OpenPass();
    return p && p->SetFragmentProgram(name, kind);
}

bool CShaderTechnique::UseVertexProgShaderConst(const char* constantName, int reg)
{
    CRenderPass* p = OpenPass();
    CShaderConstant* constant = p && shader ? shader->FindConstant(constantName) : nullptr;
    if (!constant)
        return false;
    p->AddVertexShaderConst(reg, constant);
    return true;
}

bool CShaderTechnique::UseFragmentProgShaderConst(const char* constantName, int reg)
{
    CRenderPass* p = OpenPass();
    CShaderConstant* constant = p && shader ? shader->FindConstant(constantName) : nullptr;
    if (!constant)
        return false;
    p->AddFragmentShaderConst(reg, constant);
    return true;
}

bool CShaderTechnique::UseVertexProgEngineConst(int constant, int reg)
{
    CRenderPass* p = OpenPass();
    if (!p)
        return false;
    p->AddVertexEngineConst(reg, constant);
    return true;
}

bool CShaderTechnique::UseFragmentProgEngineConst(int constant, int reg)
{
    CRenderPass* p = OpenPass();
    if (!p)
        return false;
    p->AddFragmentEngineConst(reg, constant);
    return true;
}

// Texture unit setters: each stores into the open unit of the open pass.
#define TNH_UNIT_SETTER(signature, body)                                                           \
    void CShaderTechnique::signature                                                               \
    {                                                                                              \
        if (TextureUnitRecord* u = OpenUnit())                                                     \
        {                                                                                          \
            body;                                                                                  \
        }                                                                                          \
    }

TNH_UNIT_SETTER(SetTextureIndex(int layer), u->layer = layer)
TNH_UNIT_SETTER(SetEnableTexParameter(bool on), u->enableParameters = on)
TNH_UNIT_SETTER(SetAddress(int s, int t), (u->wrapS = s, u->wrapT = t))
TNH_UNIT_SETTER(SetAddressR(int r), u->wrapR = r)
TNH_UNIT_SETTER(SetMinMagFilter(int minFilter, int magFilter),
                (u->minFilter = minFilter, u->magFilter = magFilter))
TNH_UNIT_SETTER(SetEnableTransform(bool on), u->transformEnable = on)
TNH_UNIT_SETTER(Txyz(float x, float y, float z), (u->translation[0] = x, u->translation[1] = y,
                                                  u->translation[2] = z, u->hasTransform = 1))
TNH_UNIT_SETTER(Rxyz(float x, float y, float z),
                (u->rotation[0] = x * DEG_TO_RAD, u->rotation[1] = y * DEG_TO_RAD,
                 u->rotation[2] = z * DEG_TO_RAD, u->hasTransform = 1))
TNH_UNIT_SETTER(Sxyz(float x, float y, float z),
                (u->scale[0] = x, u->scale[1] = y, u->scale[2] = z, u->hasTransform = 1))
#undef TNH_UNIT_SETTER

void CShaderTechnique::SetConst(float r, float g, float b, float a)
{
    if (!OpenUnit())
        return;
    float* c = OpenPass()->unitConstant[currentUnit];
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void CShaderTechnique::SetTexEnv(int colorEnv, int alphaEnv)
{
    if (!OpenUnit())
        return;
    OpenPass()->colorEnv[currentUnit] = colorEnv;
    OpenPass()->alphaEnv[currentUnit] = alphaEnv;
}

void CShaderTechnique::SetColorTexEnv(int env)
{
    if (OpenUnit())
        OpenPass()->colorEnv[currentUnit] = env;
}

void CShaderTechnique::SetAlphaTexEnv(int env)
{
    if (OpenUnit())
        OpenPass()->alphaEnv[currentUnit] = env;
}

#define TNH_COMBINER_SETTERS(Kind, alpha)                                                          \
    void CShaderTechnique::Set##Kind##Op(int operation)                                            \
    {                                                                                              \
        if (TextureCombiner* c = OpenCombiner(alpha))                                              \
        {                                                                                          \
            *c = TextureCombiner();                                                                \
            c->operation = operation;                                                              \
        }                                                                                          \
    }                                                                                              \
    void CShaderTechnique::Set##Kind##OpArg0(int source, int operand)                              \
    {                                                                                              \
        if (TextureCombiner* c = OpenCombiner(alpha))                                              \
            c->source0 = source, c->operand0 = operand;                                            \
    }                                                                                              \
    void CShaderTechnique::Set##Kind##OpArg1(int source, int operand)                              \
    {                                                                                              \
        if (TextureCombiner* c = OpenCombiner(alpha))                                              \
            c->source1 = source, c->operand1 = operand;                                            \
    }                                                                                              \
    void CShaderTechnique::Set##Kind##OpArg2(int source, int operand)                              \
    {                                                                                              \
        if (TextureCombiner* c = OpenCombiner(alpha))                                              \
            c->source2 = source, c->operand2 = operand;                                            \
    }                                                                                              \
    void CShaderTechnique::Set##Kind##OpScale(int scale)                                           \
    {                                                                                              \
        if (TextureCombiner* c = OpenCombiner(alpha))                                              \
            c->scale = scale;                                                                      \
    }

TNH_COMBINER_SETTERS(Color, false)
TNH_COMBINER_SETTERS(Alpha, true)
#undef TNH_COMBINER_SETTERS

// ---- Shader

CShader::CShader() = default;

CShader::~CShader()
{
    Clear();
}

bool CShader::SetName(const char* text)
{
    return CopyName(name, SHADER_NAME_SIZE, text ? text : "");
}

bool CShader::BeginDefinition()
{
    if (definitionOpen)
        return false;
    Clear();
    definitionOpen = 1;
    return true;
}

void CShader::EndDefinition()
{
    definitionOpen = 0;
}

void CShader::Clear()
{
    definitionOpen = 0;
    techniqueOpen = 0;
    currentTechnique = nullptr;
    defaultTechnique = finalRenderTechnique = nullptr;
    ambientTechnique = litTechnique = nullptr;
    litShadowMapsTechnique = litShadowMaps4xTechnique = nullptr;
    while (CNode* node = techniques.GetHead())
    {
        CShaderTechnique* technique = static_cast<CShaderTechnique*>(node);
        technique->Remove();
        delete technique;
    }
    while (CNode* node = constants.RemHead())
    {
        CShaderConstant* constant = static_cast<CShaderConstant*>(node);
        constant->Release();
        delete constant;
    }
    ipolConstantCount = 0;
}

CShaderTechnique* CShader::BeginNewTechnique(const char* techniqueName, int passCount)
{
    if (!techniqueName || techniqueOpen || FindTechnique(techniqueName))
        return nullptr;
    CShaderTechnique* technique = new (std::nothrow) CShaderTechnique;
    if (!technique)
        return nullptr;
    if (!technique->CreatePasses(passCount))
    {
        delete technique;
        return nullptr;
    }
    technique->shader = this;
    technique->SetName(techniqueName);
    techniques.AddTail(technique);
    currentTechnique = technique;
    techniqueOpen = 1;
    return technique;
}

void CShader::EndTechnique()
{
    if (!currentTechnique)
        return;
    techniqueOpen = 0;
    currentTechnique->passesCreated = 0;
    currentTechnique->passOpen = 0;
    currentTechnique->unitOpen = 0;
}

CShaderTechnique* CShader::BeginAppendTechniqueRenderPass(const char* techniqueName)
{
    if (!techniqueName || techniqueOpen)
        return nullptr;
    CShaderTechnique* technique = FindTechnique(techniqueName);
    if (!technique || !technique->AppendPass())
        return nullptr;
    currentTechnique = technique;
    techniqueOpen = 1;
    return technique;
}

void CShader::EndAppendTechniqueRenderPass()
{
    techniqueOpen = 0;
    if (currentTechnique)
        currentTechnique->passOpen = 0;
}

CShaderTechnique* CShader::FindTechnique(const char* techniqueName) const
{
    if (!techniqueName)
        return nullptr;
    CStrNode* link = techniques.table.Find(techniqueName);
    return link ? static_cast<CShaderTechnique*>(static_cast<CHashNode*>(link->ptr)) : nullptr;
}

CShaderTechnique* CShader::GetTechniqueByIndex(int i) const
{
    int index = 0;
    for (CNode* n = techniques.GetHead(); n; n = n->GetNext(), ++index)
        if (index == i)
            return static_cast<CShaderTechnique*>(n);
    return nullptr;
}

bool CShader::SetTechnique(CShaderTechnique* technique)
{
    if (!technique)
        return false;
    currentTechnique = technique;
    return true;
}

bool CShader::SetActiveTechnique(const char* techniqueName)
{
    CShaderTechnique* technique = FindTechnique(techniqueName);
    if (!technique)
        return false;
    currentTechnique = technique;
    return true;
}

bool CShader::SetDefaultTechnique(const char* techniqueName)
{
    CShaderTechnique* technique = FindTechnique(techniqueName);
    if (!technique)
        return false;
    defaultTechnique = technique;
    return true;
}

bool CShader::SetSlot(CShaderTechnique** slot, const char* techniqueName)
{
    *slot = nullptr;
    if (!techniqueName)
        return true;
    *slot = FindTechnique(techniqueName);
    return *slot != nullptr;
}

bool CShader::SetFinalRenderTechnique(const char* n)
{
    return SetSlot(&finalRenderTechnique, n);
}
bool CShader::SetAmbientTechnique(const char* n)
{
    return SetSlot(&ambientTechnique, n);
}
bool CShader::SetLitTechnique(const char* n)
{
    return SetSlot(&litTechnique, n);
}
bool CShader::SetLitShadowMapsTechnique(const char* n)
{
    return SetSlot(&litShadowMapsTechnique, n);
}
bool CShader::SetLitShadowMaps4xTechnique(const char* n)
{
    return SetSlot(&litShadowMaps4xTechnique, n);
}

// ---- Constants

CShaderConstant* CShader::FindConstant(const char* constantName) const
{
    if (!constantName)
        return nullptr;
    for (CNode* n = constants.GetHead(); n; n = n->GetNext())
    {
        CShaderConstant* c = static_cast<CShaderConstant*>(n);
        if (strcasecmp(c->name, constantName) == 0)
            return c;
    }
    return nullptr;
}

CShaderConstant* CShader::GetConstantByIndex(int i) const
{
    int index = 0;
    for (CNode* n = constants.GetHead(); n; n = n->GetNext(), ++index)
        if (index == i)
            return static_cast<CShaderConstant*>(n);
    return nullptr;
}

bool CShader::AddConstant(const char* constantName, float x, float y, float z, float w)
{
    if (!constantName || int(std::strlen(constantName)) > CONSTANT_NAME_MAX)
        return false;
    CShaderConstant* constant = FindConstant(constantName);
    if (!constant)
    {
        constant = new (std::nothrow) CShaderConstant;
        if (!constant)
            return false;
        CopyName(constant->name, SHADER_NAME_SIZE, constantName);
        constants.AddTail(constant);
    }
    constant->value[0] = x;
    constant->value[1] = y;
    constant->value[2] = z;
    constant->value[3] = w;
    return true;
}

bool CShader::AddIpolConstant(const char* constantName, CIpol* ipol, bool shared)
{
    if (!constantName || !ipol || int(std::strlen(constantName)) > CONSTANT_NAME_MAX)
        return false;
    CShaderConstant* found = FindConstant(constantName);
    if (found && found->kind != CShaderConstant::KIND_IPOL)
        return false;
    if (found)
    {
        CShaderIpolConstant* existing = static_cast<CShaderIpolConstant*>(found);
        if (existing->ipol != ipol)
        {
            if (!shared && !ipol->Claim("CShader::AddIpolConstant"))
                return false;
            existing->Release();
        }
        existing->ipol = ipol;
        existing->shared = shared ? 1 : 0;
        return true;
    }
    CShaderIpolConstant* constant = new (std::nothrow) CShaderIpolConstant;
    if (!constant)
        return false;
    if (!shared && !ipol->Claim("CShader::AddIpolConstant"))
    {
        delete constant;
        return false;
    }
    CopyName(constant->name, SHADER_NAME_SIZE, constantName);
    constant->ipol = ipol;
    constant->shared = shared ? 1 : 0;
    constants.AddTail(constant);
    ++ipolConstantCount;
    return true;
}

CShaderIpolConstant* CShader::SetIpolConstantTime(const char* constantName, float time)
{
    CShaderConstant* c = FindConstant(constantName);
    if (!c || c->kind != CShaderConstant::KIND_IPOL)
        return nullptr;
    CShaderIpolConstant* constant = static_cast<CShaderIpolConstant*>(c);
    constant->time = time;
    return constant;
}

void CShader::TickConstants(float dt)
{
    if (ipolConstantCount == 0)
        return;
    for (CNode* n = constants.GetHead(); n; n = n->GetNext())
    {
        CShaderConstant* c = static_cast<CShaderConstant*>(n);
        if (c->kind == CShaderConstant::KIND_IPOL)
            c->Tick(dt);
    }
}

void CShader::ResetConstantTimes()
{
    for (CNode* n = constants.GetHead(); n; n = n->GetNext())
    {
        CShaderConstant* c = static_cast<CShaderConstant*>(n);
        if (c->kind == CShaderConstant::KIND_IPOL)
            static_cast<CShaderIpolConstant*>(c)->time = 0.0f;
    }
}

bool CShader::SaveConstants(CStoreBuffer* buffer) const
{
    if (!buffer || !buffer->WriteLong(constants.GetCount()))
        return false;
    for (CNode* n = constants.GetHead(); n; n = n->GetNext())
    {
        const CShaderConstant* c = static_cast<const CShaderConstant*>(n);
        if (!buffer->WriteLong(c->kind) || !buffer->WriteString(c->name))
            return false;
        if (c->kind == CShaderConstant::KIND_PLAIN)
        {
            for (float v : c->value)
                if (!buffer->WriteFloat(v))
                    return false;
        }
        else
        {
            const CIpol* ipol = static_cast<const CShaderIpolConstant*>(c)->ipol;
            CIpol empty;
            if (!(ipol ? ipol : &empty)->Save(buffer))
                return false;
        }
    }
    return true;
}

bool CShader::LoadConstants(CStoreBuffer* buffer)
{
    int32_t count = 0;
    if (!buffer || !buffer->ReadLong(count))
        return false;
    // Each constant takes at least its kind and a one-byte name.
    if (count < 0 || int64_t(count) * 5 > buffer->GetRemaining())
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t kind = 0;
        char text[SHADER_NAME_SIZE + 1] = {};
        if (!buffer->ReadLong(kind) || !buffer->ReadString(text, SHADER_NAME_SIZE))
            return false;
        if (int(std::strlen(text)) > CONSTANT_NAME_MAX)
            return false;
        if (kind == CShaderConstant::KIND_PLAIN)
        {
            float v[4];
            for (float& f : v)
                if (!buffer->ReadFloat(f))
                    return false;
            if (!AddConstant(text, v[0], v[1], v[2], v[3]))
                return false;
        }
        else if (kind == CShaderConstant::KIND_IPOL)
        {
            CIpol* ipol = new (std::nothrow) CIpol;
            if (!ipol)
                return false;
            if (!ipol->Load(buffer) || !AddIpolConstant(text, ipol, false))
            {
                delete ipol;
                return false;
            }
        }
        else
            return false; // a kind the record cannot skip: its length is unknown
    }
    return true;
}

// ---- Material forwarding

bool CShader::SetTextureLayer(int i, int kind, const char* textureName, const char* description,
                              float p1, float p2, float p3)
{
    if (!material || !material->SetTextureLayer(i, kind, textureName, description, p1, p2, p3))
        return false;
    material->GetTextureLayer(i)->definedByShader = 1;
    return true;
}

bool CShader::UseTextureLayer(int i)
{
    return material && material->EnableTextureLayer(i, true);
}

bool CShader::SetTextureImageParams(int i, bool compressible, bool noDownsize, bool normalMap)
{
    return material && material->SetLayerOptions(i, compressible, noDownsize, normalMap);
}

bool CShader::SetTextureForceLinearFilter(int i, bool flag)
{
    return material && material->SetLayerForceLinear(i, flag);
}

namespace
{
// The layer keeps a curve of its own; otherwise it takes the given one, not shared.
bool GiveCurve(CMaterial* material, int i, CIpol* ipol, CIpol* CTextureLayer::*slot,
               bool (CMaterial::*setter)(int, CIpol*, bool))
{
    if (!material || !ipol)
        return false;
    CTextureLayer* layer = material->GetTextureLayer(i);
    if (layer && layer->*slot)
    {
        // The given curve is consumed, unless another slot owns it.
        if (layer->*slot != ipol)
        {
            if (!ipol->Claim("CShader texture matrix"))
                return false;
            delete ipol;
        }
        return true;
    }
    return (material->*setter)(i, ipol, false);
}
} // namespace

bool CShader::SetTexMatrixTranslate(int i, CIpol* ipol)
{
    return GiveCurve(material, i, ipol, &CTextureLayer::translateIpol,
                     &CMaterial::SetLayerTranslateIpol);
}

bool CShader::SetTexMatrixRotate(int i, CIpol* ipol)
{
    return GiveCurve(material, i, ipol, &CTextureLayer::rotateIpol, &CMaterial::SetLayerRotateIpol);
}

bool CShader::SetTexMatrixScale(int i, CIpol* ipol)
{
    return GiveCurve(material, i, ipol, &CTextureLayer::scaleIpol, &CMaterial::SetLayerScaleIpol);
}

bool CShader::SetTexMatrixRotationCenter(int i, float x, float y, float z)
{
    if (!material)
        return false;
    const CTextureLayer* layer = material->GetTextureLayer(i);
    if (layer && layer->rotateIpol)
        return true;
    return material->SetLayerRotationCenter(i, x, y, z);
}

bool CShader::SetTexWrapMode(int i, int s, int t, int r)
{
    return material && material->SetLayerWrap(i, s, t, r);
}

int CShader::GetTextureLayerIndexByDesc(const char* description) const
{
    return material ? material->GetTextureLayerIndexByDesc(description) : -1;
}

bool CShader::SetMatFinalRenderOnly(bool flag)
{
    if (!material)
        return false;
    material->finalRenderOnly = flag ? 1 : 0;
    return true;
}

// ---- Drawing

bool CShader::Begin()
{
    if (begun || !currentTechnique)
        return false;
    begun = 1;
    // A technique that cannot begin leaves the shader idle: callers skip End then.
    if (!currentTechnique->Begin(material))
    {
        begun = 0;
        return false;
    }
    return true;
}

void CShader::PreparePass(int i)
{
    if (CRenderPass* pass = currentTechnique ? currentTechnique->GetPass(i) : nullptr)
        pass->Prepare(currentTechnique->material);
}

void CShader::BindPass(int i)
{
    if (CRenderPass* pass = currentTechnique ? currentTechnique->GetPass(i) : nullptr)
        pass->Bind();
}

void CShader::UnbindPass(int i)
{
    if (CRenderPass* pass = currentTechnique ? currentTechnique->GetPass(i) : nullptr)
        pass->Unbind();
}

void CShader::End()
{
    begun = 0;
    if (currentTechnique)
        currentTechnique->End();
}

int CShader::GetNumPasses() const
{
    return currentTechnique ? currentTechnique->numPasses : 0;
}
