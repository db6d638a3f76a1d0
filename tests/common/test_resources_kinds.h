// Resource kinds made for the resource manager's tests: one recording resource class and
// one factory per list, with the values the manager finds and lists by kept in plain
// fields, and a fixture that publishes the manager over the common systems.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/ResourceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// A resource that follows the load contract and records what happens to it.
class FakeResource : public CResource
{
public:
    // The events vector is borrowed, not owned. It must outlive the resource, because the
    // destructor still writes to it.
    explicit FakeResource(std::vector<std::string>* events) : events(events) { ++live; }
    ~FakeResource() override
    {
        // Nothing here goes through Unload, so a resource deleted while loaded leaves a "delete"
        // event with no "unload" before it, and onUnload is not run.
        --live;
        events->push_back(std::string("delete ") + name);
    }

    // The path check comes first, so a refused load leaves a loaded resource as it was. A load
    // that fails through failLoad has already unloaded the old state and counted itself, so loads
    // counts attempts past the path check, not successes.
    bool Load() override
    {
        // Light maps are built from their size, not read from a path.
        if (!HasPath() && operation != RQ_LIGHTMAP)
            return false;
        // Loading again while loaded gives "unload x" and then "load x" in the events.
        Unload();
        ++loads;
        events->push_back(std::string("load ") + name);
        if (failLoad)
            return false;
        loaded = 1;
        return true;
    }
    void Unload() override
    {
        // A repeated call ends here, so unloads and the events record real changes from loaded to
        // unloaded and nothing else.
        if (!loaded)
            return;
        ++unloads;
        events->push_back(std::string("unload ") + name);
        // Cleared before the callback runs, so an onUnload that calls Unload again returns at the
        // check above instead of recursing.
        loaded = 0;
        if (onUnload)
            onUnload();
    }

    // Shared by all resources of the class. The fixture sets it to 0 at the start of a test and
    // expects 0 again at its end.
    static inline int live = 0;
    std::vector<std::string>* events;
    ResourceInfo info;
    int operation = -1;
    int kind = 0;
    uint8_t option = 0;
    int format = 0;
    int extra = 0;
    std::string sourceName;
    // In order: compressible, normalMap and noDownsize, as Create copies them from the request.
    bool imageFlags[3] = {};
    TextureFilterSettings filter;
    bool failLoad = false;
    int loads = 0;
    int unloads = 0;
    std::function<void()> onUnload;
};

// The texture kind each texture request makes.
inline int TextureKindOf(int operation)
{
    // Several requests share a kind. The three cube map requests all give TK_CubeMap and are told
    // apart by cubeKind in ResourceInfo; a loaded and an empty 2D texture differ by the blank
    // flag. A request that makes no texture ends in TK_Unknown.
    switch (operation)
    {
    case RQ_TEXTURE_2D:
    case RQ_EMPTY_TEXTURE_2D:
        return TK_Texture2D;
    case RQ_CUBE_MAP:
    case RQ_NORMALIZATION_CUBE_MAP:
    case RQ_BLANK_CUBE_MAP:
        return TK_CubeMap;
    case RQ_SPECULAR_NHK_MAP:
        return TK_SpecularNHKMap;
    case RQ_SPECULAR_NHXK_MAP:
        return TK_SpecularNHxKMap;
    case RQ_SPECULAR_NHHH_MAP:
        return TK_SpecularNHHHMap;
    case RQ_PHONG_MAP:
        return TK_PhongMap;
    case RQ_SPOT_INTENSITY_MAP:
        return TK_SpotIntensityMap;
    case RQ_ATTENUATION_MAP_1D:
        return TK_AttenuationMap1d;
    case RQ_ATTENUATION_MAP_2D:
        return TK_AttenuationMap2d;
    case RQ_POINT_FALLOFF_MAP:
        return TK_PointFalloffMap;
    case RQ_DEPTH_TO_COLOR_MAP:
        return TK_DepthToColorMap;
    case RQ_TEXTURE_3D:
        return TK_Texture3D;
    case RQ_TEXTURE_ANIM_2D:
        return TK_TextureAnim2d;
    case RQ_RENDER_TEXTURE_2D:
        return TK_RenderTexture2d;
    case RQ_RENDER_TEXTURE_CUBE_MAP:
        return TK_RenderTextureCubeMap;
    case RQ_LIGHTMAP:
        return TK_LightMap;
    default:
        return TK_Unknown;
    }
}

// Makes a FakeResource for each request and keeps a record of what the manager asked for. Tests
// steer it through its public fields: failAllocation makes Create return null, while a name in
// failing gives a resource whose Load returns false.
class FakeFactory : public CResourceFactory
{
public:
    explicit FakeFactory(std::vector<std::string>* events) : events(events) {}

    CResource* Create(const ResourceRequest& request) override
    {
        // Recorded before the allocation check, so requests that end in a null result are seen
        // too. Names and paths are also copied into strings, which stay readable whatever becomes
        // of the caller's text.
        requests.push_back(request);
        requestNames.emplace_back(request.name);
        requestPaths.emplace_back(request.path);
        if (failAllocation)
            return nullptr;
        // Ownership passes to the caller; Create keeps no pointer to the resource.
        FakeResource* resource = new FakeResource(events);
        resource->operation = request.operation;
        resource->kind = request.kind;
        resource->option = request.option;
        resource->format = request.format;
        resource->extra = request.extra;
        resource->sourceName = request.sourceName;
        resource->imageFlags[0] = request.compressible;
        resource->imageFlags[1] = request.normalMap;
        resource->imageFlags[2] = request.noDownsize;
        resource->filter = request.filter;
        // Decided once, at creation. A name added to the set later does not affect resources that
        // already exist; set failLoad on those directly.
        resource->failLoad = failing.count(request.name) > 0;
        ResourceInfo& info = resource->info;
        info.textureKind = TextureKindOf(request.operation);
        // A zero size means the request names none, and each side falls back by itself: a request
        // of 0 by 128 is described as 64 by 128.
        info.width = request.width ? request.width : defaultWidth;
        info.height = request.height ? request.height : defaultHeight;
        info.depth = request.operation == RQ_TEXTURE_3D ? request.size : 1;
        info.pixels = request.pixels;
        // Requests that are not for cube maps also get CUBE_FILES, so read this together with
        // textureKind.
        info.cubeKind = request.operation == RQ_NORMALIZATION_CUBE_MAP ? CUBE_NORMALIZATION
                        : request.operation == RQ_BLANK_CUBE_MAP       ? CUBE_BLANK
                                                                       : CUBE_FILES;
        info.volumeKind = request.kind;
        info.parameter = request.parameter;
        info.floatParameter = request.floatParameter;
        info.blank = request.operation == RQ_EMPTY_TEXTURE_2D;
        info.forcedLinear = request.filter.forcedLinear;
        // Four bytes per pixel, so the default 64 by 32 gives 8192. The cast comes before the
        // multiplications so that they are done in 64 bits.
        info.memory = static_cast<int64_t>(info.width) * info.height * 4;
        info.cellWidth = request.cellWidth;
        info.cellHeight = request.cellHeight;
        info.advance = request.advance;
        // A light map's constructor clears its unload flag.
        if (request.operation == RQ_LIGHTMAP)
            resource->unloadWhenUnreferenced = 0;
        return resource;
    }
    bool Build(CResource* resource, const ResourceRequest& request) override
    {
        // Noted first, then left to the base class, so tests run the real build step and can still
        // check which operations reached it.
        builds.push_back(request.operation);
        return CResourceFactory::Build(resource, request);
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        *info = static_cast<const FakeResource*>(resource)->info;
    }
    void ApplyFilter(CResource* resource, const TextureFilterSettings& filter) override
    {
        // This changes the resource's filter alone; info.forcedLinear keeps the value copied from
        // the request at creation.
        static_cast<FakeResource*>(resource)->filter = filter;
    }
    float MaxAnisotropy() const override { return maxAnisotropy; }
    void Unbind() override { ++unbinds; }
    void OnFound(CResource* resource) override { found.push_back(resource); }

    std::vector<std::string>* events;
    std::vector<ResourceRequest> requests;
    std::vector<std::string> requestNames;
    std::vector<std::string> requestPaths;
    std::vector<int> builds;
    std::vector<CResource*> found;
    std::set<std::string> failing;
    bool failAllocation = false;
    int defaultWidth = 64;
    int defaultHeight = 32;
    float maxAnisotropy = 4.0f;
    int unbinds = 0;
};

class ResourceTest : public ::testing::Test
{
protected:
    ResourceTest()
    {
        // Each row is a variable's name and value. The values end in a backslash, so a file name
        // can be put straight after them.
        const char* dirs[][2] = {
            {"texdir", "base\\textures\\"},  {"soundsdir", "base\\sounds\\"},
            {"musicdir", "base\\music\\"},   {"gfxprogsdir", "base\\gfxprogs\\"},
            {"modelsdir", "base\\models\\"}, {"objectsdir", "base\\objects\\"},
        };
        for (auto& dir : dirs)
            core.varSystem.CreateVar(dir[0], dir[1], CVAR_READONLY, nullptr);
        // Lists are visited in order, so the index in factories equals the list number, which
        // Factory relies on. All factories share one events vector, so a test can check the order
        // of events across lists.
        for (int list = 0; list < RES_LIST_COUNT; ++list)
        {
            factories.emplace_back(new FakeFactory(&events));
            manager.SetFactory(list, factories.back());
        }
        g_ResourceManager = &manager;
        // The counter is static and would carry over from an earlier test. The console and the log
        // are cleared last, so a test sees its own output without that of the setup.
        FakeResource::live = 0;
        console.text.clear();
        log.lines.clear();
    }
    ~ResourceTest() override
    {
        manager.DeleteAll();
        // Light maps are deleted one by one. The head is fetched again in each round because a
        // deleted node cannot be asked for its successor.
        while (CNode* map = manager.GetList(RES_LIGHTMAPS).GetHead())
            manager.DeleteLightMap(static_cast<CResource*>(map));
        // Checked at the end of each test on this fixture: a resource left undeleted makes the
        // count positive.
        EXPECT_EQ(FakeResource::live, 0);
        // The manager is a member and is about to be destroyed, so the global must not keep
        // pointing to it.
        g_ResourceManager = nullptr;
        // The fixture owns the factories. They go after the lists are emptied, since the manager
        // was given plain pointers to them.
        for (FakeFactory* factory : factories)
            delete factory;
    }

    FakeFactory& Factory(int list) { return *factories[list]; }
    // The cast is unchecked. It holds because the constructor gives each list a FakeFactory.
    static FakeResource* Fake(CResource* resource) { return static_cast<FakeResource*>(resource); }
    bool Listed(int list, CResource* resource) const
    {
        // Looks for the address, not the name, so two resources with the same name are told apart.
        return manager.GetList(list).FindNodeByPtr(resource) != nullptr;
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    // Declared before the manager and therefore destroyed after it, as resources write here when
    // they are deleted.
    std::vector<std::string> events;
    std::vector<FakeFactory*> factories;
    CResourceManager manager;
};
