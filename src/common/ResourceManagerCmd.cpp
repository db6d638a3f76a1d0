// The resource manager's console commands: the lists of each kind with their totals, the
// reload after an image setting changed, the statistics and the unload of what nobody
// holds. None takes arguments; all print to the game console.
#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"

// Runs the manager's console commands: it lists what is loaded, totals memory, and starts reloads
// and unloads. Each name's position in this table is its RESCMD_ id, so registration hands out the
// index as the id and ExecCommand switches on that number; a new command needs its enum value and
// its name at the same position. The listing methods walk one list from the head, ask Describe for
// the figures and print totals last. They are const and change no resource; only the two
// image-setting commands and resmgrunloadres act on the lists.
static const char* const s_commandNames[RESCMD_COUNT] = {
    "texturelist",
    "fontlist",
    "soundlist",
    "musiclist",
    "vprlist",
    "fprlist",
    "textureanimlist",
    "skeletalmodellist",
    "keyframemodellist",
    "staticmodellist",
    "rendertexturelist",
    "objreslist",
    "lightmapslist",
    "downsizeimgchanged",
    "compressimgchanged",
    "resmgrstats",
    "resmgrunloadres",
};

// Sums are kept in bytes and divided once at the end: two resources of 600 bytes give 1200 / 1024
// = 1 KB, while dividing each one first would give 0.
static const int KB = 1024;

void CResourceManager::RegisterCommands()
{
    // Without a command system nothing is registered and no error is reported.
    if (!g_CmdSystem)
        return;
    for (int id = 0; id < RESCMD_COUNT; ++id)
        g_CmdSystem->AddCommand(s_commandNames[id], id, this);
}

void CResourceManager::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (int id = 0; id < RESCMD_COUNT; ++id)
    {
        // The name alone does not prove ownership. The handler is compared as well, so a command
        // that another handler holds under the same name stays registered.
        CmdRecord* command = g_CmdSystem->FindCommand(s_commandNames[id]);
        if (command && command->handler == this)
            g_CmdSystem->RemoveCommand(s_commandNames[id]);
    }
}

void CResourceManager::ExecCommand(int id, Params*)
{
    switch (id)
    {
    case RESCMD_TEXTURELIST:
        ListTextures();
        break;
    case RESCMD_FONTLIST:
        ListFonts();
        break;
    // Sounds and music share one listing method; only the list index and the noun in the total
    // line differ.
    case RESCMD_SOUNDLIST:
        ListSounds(RES_SOUNDS, "sounds");
        break;
    case RESCMD_MUSICLIST:
        ListSounds(RES_MUSIC, "musics");
        break;
    case RESCMD_VPRLIST:
        ListPrograms(RES_VERTEX_PROGRAMS, "vertex programs");
        break;
    case RESCMD_FPRLIST:
        ListPrograms(RES_FRAGMENT_PROGRAMS, "fragment programs");
        break;
    case RESCMD_TEXTUREANIMLIST:
        ListTextureAnims();
        break;
    case RESCMD_SKELETALMODELLIST:
        ListModels(RES_SKELETAL_MODELS, true, "skeletal models");
        break;
    case RESCMD_KEYFRAMEMODELLIST:
        ListModels(RES_KEYFRAME_MODELS, false, "keyframe models");
        break;
    case RESCMD_STATICMODELLIST:
        ListModels(RES_STATIC_MODELS, false, "static models");
        break;
    case RESCMD_RENDERTEXTURELIST:
        ListRenderTextures();
        break;
    case RESCMD_OBJRESLIST:
        ListObjectResources();
        break;
    case RESCMD_LIGHTMAPSLIST:
        ListLightMaps();
        break;
    // Both settings lead to the same reload, and the id is not passed on, so the reload cannot
    // tell which of the two changed.
    case RESCMD_DOWNSIZEIMGCHANGED:
    case RESCMD_COMPRESSIMGCHANGED:
        ReloadPlain2DTextures();
        break;
    case RESCMD_RESMGRSTATS:
        PrintStats();
        break;
    case RESCMD_RESMGRUNLOADRES:
        UnloadUnreferenced();
        break;
    // An id outside the table is ignored silently.
    default:
        break;
    }
}

// Totals are summed wide and printed as the engine's 32-bit counts.
static int Total(int64_t value)
{
    // The KB callers divide before narrowing, so a sum of 3221225472 bytes arrives here as 3145728
    // and fits. Texel and sound byte totals are narrowed undivided.
    return static_cast<int>(value);
}

static void PrintNotLoaded(const CResource* resource)
{
    ConsolePrintf(" %s  *not loaded*\n", resource->name);
}

void CResourceManager::ListTextures() const
{
    int count = 0;
    int64_t texels = 0;
    int64_t memory = 0;
    // The count goes up in the loop header, so the continue below still counts a texture that is
    // not loaded. The texture total therefore includes such entries, while the texel and memory
    // totals leave them out.
    for (CNode* n = lists[RES_TEXTURES].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* texture = static_cast<CResource*>(n);
        if (!texture->IsLoaded())
        {
            PrintNotLoaded(texture);
            continue;
        }
        ResourceInfo info = Describe(RES_TEXTURES, texture);
        // One factor is widened before multiplying; 65536 x 65536 is 4294967296, which a 32-bit
        // product cannot hold.
        int64_t area = static_cast<int64_t>(info.width) * info.height;
        if (info.textureKind == TK_CubeMap)
        {
            ConsolePrintf(" %s  %ix%ix6   - Ref: %i\n", texture->name, info.width, info.height,
                          texture->refCount);
            // The area is that of one face, so a 256x256 cube map adds 65536 * 6 = 393216 texels.
            area *= 6;
        }
        else if (info.textureKind == TK_Texture3D)
        {
            ConsolePrintf(" %s  %ix%ix%i   - Ref: %i\n", texture->name, info.width, info.height,
                          info.depth, texture->refCount);
            // A volume counts all its slices: 64x64 with a depth of 64 adds 262144 texels.
            area *= info.depth;
        }
        else
            ConsolePrintf(" %s  %ix%i   - Ref: %i\n", texture->name, info.width, info.height,
                          texture->refCount);
        texels += area;
        memory += info.memory;
    }
    ConsolePrintf("%i textures\n", count);
    ConsolePrintf("%i texels (not including mipmaps)\n", Total(texels));
    ConsolePrintf("%i KB memory used\n", Total(memory / KB));
}

void CResourceManager::ListFonts() const
{
    int count = 0;
    for (CNode* n = lists[RES_FONTS].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* font = static_cast<CResource*>(n);
        // A font that is not loaded gets the short line instead of a cell size, but still counts
        // in the total.
        if (!font->IsLoaded())
        {
            PrintNotLoaded(font);
            continue;
        }
        ResourceInfo info = Describe(RES_FONTS, font);
        ConsolePrintf(" %s  %ix%i\n", font->name, info.cellWidth, info.cellHeight);
    }
    ConsolePrintf("%i fonts\n", count);
}

void CResourceManager::ListSounds(int list, const char* total) const
{
    int count = 0;
    int64_t bytes = 0;
    for (CNode* n = lists[list].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* sound = static_cast<CResource*>(n);
        if (!sound->IsLoaded())
        {
            PrintNotLoaded(sound);
            continue;
        }
        ResourceInfo info = Describe(list, sound);
        // The sample size is held in bytes, so 2 prints as 16bit. Any channel count other than 2
        // prints as Mono.
        ConsolePrintf(" %s %iHz,%ibit,%s\n", sound->name, info.frequency, info.bytesPerSample * 8,
                      info.channels == 2 ? "Stereo" : "Mono");
        // Only loaded sounds reach this sum, whereas PrintStats adds the data size of every listed
        // sound, so the two commands can differ.
        bytes += info.dataSize;
    }
    ConsolePrintf("%i %s\n", count, total);
    ConsolePrintf("%i bytes used\n", Total(bytes));
}

void CResourceManager::ListPrograms(int list, const char* total) const
{
    int count = 0;
    for (CNode* n = lists[list].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* program = static_cast<CResource*>(n);
        if (!program->IsLoaded())
            PrintNotLoaded(program);
        else
            ConsolePrintf(" %s\n", program->name);
    }
    ConsolePrintf("%i %s\n", count, total);
}

void CResourceManager::ListTextureAnims() const
{
    int count = 0;
    for (CNode* n = lists[RES_TEXTURE_ANIMS].GetHead(); n; n = n->GetNext(), ++count)
    {
        // The label is the position in the list, starting at texanim0, so it can change for the
        // same animation once an earlier one is removed. There is no loaded test because
        // LoadTextureAnim2D lists these without loading them.
        ResourceInfo info = Describe(RES_TEXTURE_ANIMS, static_cast<CResource*>(n));
        ConsolePrintf(" texanim%i:  %i frames\n", count, info.frames);
    }
    ConsolePrintf("%i texture anims\n", count);
}

void CResourceManager::ListModels(int list, bool withRef, const char* total) const
{
    int count = 0;
    for (CNode* n = lists[list].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* model = static_cast<CResource*>(n);
        if (!model->IsLoaded())
            PrintNotLoaded(model);
        else if (withRef)
            ConsolePrintf(" %s     - Ref: %i\n", model->name, model->refCount);
        else
            ConsolePrintf(" %s\n", model->name);
    }
    ConsolePrintf("%i %s\n", count, total);
}

void CResourceManager::ListRenderTextures() const
{
    int count = 0;
    for (CNode* n = lists[RES_RENDER_TEXTURES].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* texture = static_cast<CResource*>(n);
        // Every render texture is described and printed with its size, loaded or not.
        ResourceInfo info = Describe(RES_RENDER_TEXTURES, texture);
        ConsolePrintf(" %s  %ix%i\n", texture->name, info.width, info.height);
    }
    ConsolePrintf("%i render textures\n", count);
}

void CResourceManager::ListObjectResources() const
{
    int count = 0;
    int64_t bytes = 0;
    for (CNode* n = lists[RES_OBJECT_RESOURCES].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* object = static_cast<CResource*>(n);
        // The size is added before the loaded test, so an object resource printed as not loaded
        // still contributes whatever data size Describe reports for it.
        bytes += Describe(RES_OBJECT_RESOURCES, object).dataSize;
        if (!object->IsLoaded())
            PrintNotLoaded(object);
        else
            ConsolePrintf(" %s     - Ref: %i\n", object->name, object->refCount);
    }
    ConsolePrintf("%i object resources, allocated memory %i KB\n", count, Total(bytes / KB));
}

void CResourceManager::ListLightMaps() const
{
    int count = 0;
    int64_t texels = 0;
    int64_t memory = 0;
    for (CNode* n = lists[RES_LIGHTMAPS].GetHead(); n; n = n->GetNext(), ++count)
    {
        const CResource* map = static_cast<CResource*>(n);
        ResourceInfo info = Describe(RES_LIGHTMAPS, map);
        ConsolePrintf(" %s  %ix%i\n", map->name, info.width, info.height);
        texels += static_cast<int64_t>(info.width) * info.height;
        memory += info.memory;
    }
    ConsolePrintf("%i lightmaps\n", count);
    ConsolePrintf("%i texels (not including mipmaps)\n", Total(texels));
    ConsolePrintf("%i KB memory used\n", Total(memory / KB));
}

void CResourceManager::PrintStats() const
{
    struct Row
    {
        int list;
        const char* label;
    };
    // Only these five kinds are reported, in this order. A kind added here without its own branch
    // below is summed by info.memory.
    static const Row rows[] = {
        {RES_TEXTURES, "textures"},
        {RES_OBJECT_RESOURCES, "object resources"},
        {RES_SKELETAL_MODELS, "skeletal models"},
        {RES_STATIC_MODELS, "static models"},
        {RES_SOUNDS, "sounds"},
    };
    for (const Row& row : rows)
    {
        int count = 0;
        int64_t bytes = 0;
        for (CNode* n = lists[row.list].GetHead(); n; n = n->GetNext(), ++count)
        {
            const CResource* resource = static_cast<CResource*>(n);
            ResourceInfo info = Describe(row.list, resource);
            // The size comes from a different field by kind: textures add their memory only while
            // loaded, object resources and sounds add their data size in any state, and the two
            // model kinds add their memory in any state.
            if (row.list == RES_TEXTURES)
                bytes += resource->IsLoaded() ? info.memory : 0;
            else if (row.list == RES_OBJECT_RESOURCES || row.list == RES_SOUNDS)
                bytes += info.dataSize;
            else
                bytes += info.memory;
        }
        ConsolePrintf("%i %s (%i KB memory used)\n", count, row.label, Total(bytes / KB));
    }
}
