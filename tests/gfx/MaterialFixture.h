// Materials and shaders without a GL context: a resource manager whose texture list is
// served by stand-in textures that load without GL and count their loads, so layer
// handling, the material record and the shader's definition state can be checked alone.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/Ipol.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "gfx/Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class StandInTexture : public CTexture2d
{
public:
    bool Load() override
    {
        ++loads;
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
    int loads = 0;
};

class StandInTextureFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        auto* texture = new StandInTexture;
        texture->textureKind = KindOf(request.operation);
        texture->compressible = request.compressible;
        texture->normalMap = request.normalMap;
        texture->noDownsize = request.noDownsize;
        operations.push_back(request.operation);
        return texture;
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        info->textureKind = static_cast<const CTexture*>(resource)->textureKind;
    }
    static int KindOf(int operation)
    {
        switch (operation)
        {
        case RQ_CUBE_MAP:
        case RQ_NORMALIZATION_CUBE_MAP:
            return TK_CubeMap;
        case RQ_TEXTURE_3D:
            return TK_Texture3D;
        case RQ_TEXTURE_ANIM_2D:
            return TK_TextureAnim2d;
        default:
            return TK_Texture2D;
        }
    }
    std::vector<int> operations;
};

class MaterialFixture : public ::testing::Test
{
protected:
    MaterialFixture()
    {
        g_ResourceManager = &manager;
        manager.SetFactory(RES_TEXTURES, &textures);
        core.varSystem.CreateVar("texdir", "\\textures\\", 0, nullptr);
    }
    ~MaterialFixture() override
    {
        manager.DeleteAll();
        manager.SetFactory(RES_TEXTURES, nullptr);
        g_ResourceManager = nullptr;
    }

    static std::vector<uint8_t> Bytes(const CStoreBuffer& buffer)
    {
        return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    }
    static CStoreBuffer* Buffer(const std::vector<uint8_t>& bytes, CStoreBuffer* into)
    {
        into->Clear();
        into->WriteData(bytes.data(), int(bytes.size()));
        into->SetReadPos(0);
        return into;
    }
    static CIpol* Curve(float a, float b, float c)
    {
        CIpol* ipol = new CIpol;
        ipol->AddKey3f(0.0f, 0.0f, 0.0f, 0.0f);
        ipol->AddKey3f(1.0f, a, b, c);
        return ipol;
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    CResourceManager manager;
    StandInTextureFactory textures;
};
