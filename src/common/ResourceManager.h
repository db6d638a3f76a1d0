// CResourceManager: every shared asset, found or loaded by name, counted by reference.
// A member of the engine, published through g_ResourceManager; Init (the list commands)
// runs first among the parts common to the game and editor kinds and Shutdown last in
// their shutdown; the dedicated kind never initialises it.
//
// It keeps one list a kind (ResourceFactory.h names them), each in insertion order with a
// hash table keyed by the folded name (lower case, "/" as "\"): a lookup by name walks
// one bucket, oldest first, so of two equal names the older is found, and loading many
// names stays linear. Listings walk the lists, in the order the resources came. Every
// loader finds an existing shared resource (while the lookup flag is set) or creates one
// through the factory its subsystem installed, names it, gives it a path from the
// directory variables and an id, loads it and lists it with one reference.
//
// The manager owns every listed resource and deletes it; light maps are owned by their
// world and deleted only through DeleteLightMap. Main thread only.
#pragma once

#include "common/CmdHandler.h"
#include "common/HashTable.h"
#include "common/Resource.h"
#include "common/ResourceFactory.h"

#include <cstdint>
#include <functional>

// The OpenGL filter enumerants of the filter table (common does not include GL).
constexpr int RES_GL_NEAREST = 0x2600;
constexpr int RES_GL_LINEAR = 0x2601;
constexpr int RES_GL_LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr int RES_GL_LINEAR_MIPMAP_LINEAR = 0x2703;

struct TextureFilterEntry
{
    const char* name;
    int minFilter;
    int magFilter;
};

constexpr int TEXTURE_FILTER_ROWS = 4;
extern const TextureFilterEntry g_TextureFilterTable[TEXTURE_FILTER_ROWS];
// The row of that name (ignoring case), or null.
const TextureFilterEntry* FindTextureFilterEntry(const char* name);

// Resource names compare ignoring case, with "/" and "\" the same separator.
bool ResourceNamesEqual(const char* a, const char* b);

// Console command ids of the manager.
enum
{
    RESCMD_TEXTURELIST = 0,
    RESCMD_FONTLIST,
    RESCMD_SOUNDLIST,
    RESCMD_MUSICLIST,
    RESCMD_VPRLIST,
    RESCMD_FPRLIST,
    RESCMD_TEXTUREANIMLIST,
    RESCMD_SKELETALMODELLIST,
    RESCMD_KEYFRAMEMODELLIST,
    RESCMD_STATICMODELLIST,
    RESCMD_RENDERTEXTURELIST,
    RESCMD_OBJRESLIST,
    RESCMD_LIGHTMAPSLIST,
    RESCMD_DOWNSIZEIMGCHANGED,
    RESCMD_COMPRESSIMGCHANGED,
    RESCMD_RESMGRSTATS,
    RESCMD_RESMGRUNLOADRES,
    RESCMD_COUNT
};

// Program kinds as the scripts pass them.
enum
{
    VPRType_ARB = 0,
    VPRType_CgARB,
    VPRType_CgNV20,
    VPRType_CgNV30,
    VPRType_CgNV40,
    VPRType_GLSlang,
    VPRType_Count
};
enum
{
    FPRType_ARB = 0,
    FPRType_ATI,
    FPRType_CgARB,
    FPRType_CgNV20,
    FPRType_CgNV30,
    FPRType_CgNV40,
    FPRType_GLSlang,
    FPRType_nvRC,
    FPRType_Count
};

class CResourceManager : public CCmdHandler
{
public:
    static constexpr int MAX_NAME_LENGTH = CResource::NAME_SIZE - 1;
    static constexpr int MAX_PATH_LENGTH = CResource::PATH_SIZE - 1;

    CResourceManager() = default;
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;
    // Frees the tables; deletes no resource (what is left is only unlinked).
    ~CResourceManager() override;

    bool Init();
    void Shutdown();

    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;

    // The loaders of a kind, installed by the subsystem that owns it; null removes them.
    void SetFactory(int list, CResourceFactory* factory);
    CResourceFactory* GetFactory(int list) const;
    const CHashList& GetList(int list) const { return lists[list]; }
    int GetCount(int list) const { return lists[list].GetCount(); }

    // Flags.
    void SetCacheMode(bool lookup, bool restore);
    void SetNextTextureFlags(bool compressible, bool normalMap, bool noDownsize);

    // Loading: each returns the resource with one more reference, or null. A null dir is
    // the kind's directory variable.
    CResource* LoadTexture2D(const char* dir, const char* name, bool linear);
    CResource* LoadCubeMap(const char* dir, const char* name, uint8_t flag);
    CResource* CreateNormalizationCubeMap(const char* name, int size);
    CResource* CreateCubeMap(const char* name, int size, int pixels);
    CResource* CreateTexture2D(const char* name, int width, int height, int pixels);
    CResource* CreateSpecularNHKMap(const char* name, int size, int parameter);
    CResource* CreateSpecularNHxKMap(const char* name, int size, int parameter);
    CResource* CreateSpecularNHHHMap(const char* name, int size, int parameter);
    CResource* CreatePhongMap(const char* name, int size, int parameter);
    CResource* CreateSpotIntensityMap(const char* name, int size);
    CResource* CreateAttenuationMap1d(const char* name, int size);
    CResource* CreateAttenuationMap2d(const char* name, int size);
    CResource* CreatePointFalloffMap(const char* name, int size);
    CResource* LoadDepthToColorMap(const char* name);
    CResource* CreateTexture3D(const char* name, int size, int volumeKind, float parameter);
    CResource* CreateTexture3DKind0(const char* name, int size);
    CResource* CreateTexture3DKind1(const char* name, int size);
    CResource* CreateTexture3DKind2(const char* name, int size);
    CResource* CreateTexture3DKind3(const char* name, int size);
    CResource* CreateTexture3DKind4(const char* name, int size);
    CResource* CreateTexture3DKind5(const char* name, int size, float parameter);
    CResource* LoadTextureAnim2D(const char* name);
    CResource* LoadRenderTexture2D(const char* name, int width, int height, uint8_t option,
                                   int format, int extra);
    CResource* LoadRenderTextureCubeMap(const char* name, int size, uint8_t option, int format,
                                        int extra);
    CResource* CreateLightMap(int width, int height, bool linear);
    CResource* LoadFont(const char* dir, const char* name, int cellWidth, int cellHeight,
                        int advance);
    CResource* LoadSound(const char* dir, const char* name);
    CResource* LoadMusic(const char* dir, const char* name);
    CResource* LoadVertexProgram(const char* dir, const char* name, int kind, uint8_t option);
    CResource* LoadFragmentProgram(const char* dir, const char* name, int kind);
    CResource* LoadSkeletalModel(const char* dir, const char* name);
    CResource* LoadKeyframeModel(const char* dir, const char* name);
    CResource* LoadStaticModel(const char* dir, const char* name, uint8_t option);
    CResource* ImportStaticModel(const char* dir, const char* name);
    CResource* LoadObjectResource(const char* dir, const char* name);

    // Finding without loading (no reference is added).
    CResource* FindMusicById(int id) const;
    CResource* FindByName(int list, const char* name, bool sharedOnly) const;
    CResource* FindTextureBySize(int textureKind, int width, bool sharedOnly) const;
    CResource* FindTextureBySizeAndPixels(int textureKind, int width, int pixels,
                                          bool sharedOnly) const;
    CResource* FindFont(const char* name, int cellWidth, int cellHeight, int advance) const;

    // Releasing: one reference less; the caller clears its pointer.
    void Release(CResource* resource);
    void ReleaseTexture(CResource* texture);
    void ReleaseVertexProgram(CResource* program);
    void ReleaseFragmentProgram(CResource* program);
    void DeleteLightMap(CResource* lightMap);

    // Whole kinds.
    void UnloadTextures();
    void UnloadFonts();
    void UnloadVertexPrograms();
    void UnloadFragmentPrograms();
    void UnloadSoundsAndMusic();
    void ReloadTextures();
    void ReloadFonts();
    void ReloadVertexPrograms();
    void ReloadFragmentPrograms();
    void ReloadSoundsAndMusic();
    void SetTextureFilter(int minFilter, int magFilter, bool anisotropic, float anisotropy);
    void UnloadUnreferenced();
    void UnloadAll();
    void DeleteAll();

    // Given to the unload flag of every resource the manager lists.
    uint8_t unloadDefault = 1;
    // When set, a found resource also takes the unload default.
    uint8_t overrideUnload = 0;

private:
    // What differs between the loaders in the creation steps.
    struct CreateSteps
    {
        // The kind's directory variable, taken when the caller gives no directory.
        const char* dirVar = "texdir";
        // Generated textures and fonts: the path is the directory alone.
        bool pathIsDir = false;
        // Frame-animated textures are listed without loading.
        bool load = true;
        // Object resources take their id only once loaded.
        bool idAfterLoad = false;
        // Frame-animated textures keep their shared flag and leave the lookup flag alone.
        bool keepShared = false;
        bool restoreLookup = true;
        // 2D textures take the next texture flags, which are then cleared.
        bool takesTextureFlags = false;
    };
    using TextureMatch = std::function<bool(const ResourceInfo&)>;

    // A name that does not fit its field or leaves its folder is refused with a message.
    static bool CheckName(const char* name);
    static const char* OrEmpty(const char* text);
    static CreateSteps GeneratedSteps();
    CResource* CreateListed(int list, ResourceRequest& request, const char* dir, const char* name,
                            const CreateSteps& steps);
    CResource* Found(int list, CResource* resource, bool restore);
    bool MakePath(const char* dirVar, const char* dir, const char* name, char* path);
    TextureFilterSettings CurrentFilter(int list, bool linear) const;
    ResourceInfo Describe(int list, const CResource* resource) const;
    CResource* FindTexture(const TextureMatch& match, bool sharedOnly) const;
    CResource* LoadByName(int list, ResourceRequest& request, const char* dir, const char* name,
                          const CreateSteps& steps);
    CResource* CreateExponentMap(int operation, int textureKind, const char* name, int size,
                                 int parameter);
    CResource* CreateSizedMap(int operation, int textureKind, const char* name, int width,
                              int height);
    CResource* LoadModel(int list, int operation, const char* dir, const char* name,
                         const char* extension, uint8_t option);
    void DeleteResource(CResource* resource);
    void UnloadList(int list);
    void ReloadList(int list);
    void UnloadUnreferencedList(int list);
    void DeleteList(int list);
    void ReloadPlain2DTextures();

    // Commands (ResourceManagerCmd.cpp).
    void ListTextures() const;
    void ListFonts() const;
    void ListSounds(int list, const char* total) const;
    void ListPrograms(int list, const char* total) const;
    void ListTextureAnims() const;
    void ListModels(int list, bool withRef, const char* total) const;
    void ListRenderTextures() const;
    void ListObjectResources() const;
    void ListLightMaps() const;
    void PrintStats() const;

    // The table's hash (byte times position) maps names that differ in a few characters
    // to a narrow range, so the buckets are many: a bucket then holds names of one hash.
    static constexpr int LIST_BUCKETS = 2039;
    struct ResourceList : CHashList
    {
        ResourceList() : CHashList(LIST_BUCKETS) {}
    };

    // The oldest listed resource of that name (ignoring case and separators) that accept
    // takes, or null.
    template <class Accept> CResource* FindListed(int list, const char* name, Accept accept) const;

    ResourceList lists[RES_LIST_COUNT];
    CResourceFactory* factories[RES_LIST_COUNT] = {};
    int32_t idCounter = 0;
    uint8_t lookup = 1;
    uint8_t restoreLookup = 1;
    // The next 2D texture's image flags: compressible, normal map, no downsize.
    uint8_t nextTextureFlags[3] = {1, 0, 0};
};

extern CResourceManager* g_ResourceManager;
