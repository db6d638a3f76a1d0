/*
 * Finds, creates, counts and frees resources of every kind, leaving the kind-specific work to the
 * installed factories. A load checks the name, looks for a shared match when `lookup` is on, and
 * either adds a reference in Found or goes through CreateListed, which has the factory create and
 * build the object before it is listed. Release gives a reference back and may delete; the list
 * functions unload, reload or delete whole kinds. The lookup switch, the unload default and the
 * next texture flags persist between calls and shape later loads, so a factory and these settings
 * must be in place before the load they are meant for.
 */
#include "common/ResourceManager.h"

#include "common/Messages.h"
#include "common/VarSystem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

CResourceManager* g_ResourceManager = nullptr;

static const char* const SOURCE = "..\\common\\ResourceManager";

// Each row holds a setting name, its minification filter and its magnification filter.
// Magnification has no mipmap modes in OpenGL, so both mipmap rows pair with plain linear.
const TextureFilterEntry g_TextureFilterTable[TEXTURE_FILTER_ROWS] = {
    {"Nearest", RES_GL_NEAREST, RES_GL_NEAREST},
    {"Linear", RES_GL_LINEAR, RES_GL_LINEAR},
    {"Bilinear", RES_GL_LINEAR_MIPMAP_NEAREST, RES_GL_LINEAR},
    {"Trilinear", RES_GL_LINEAR_MIPMAP_LINEAR, RES_GL_LINEAR},
};

// The row a name outside the table takes.
static const int DEFAULT_FILTER_ROW = 2;

// Case does not matter. Null and unknown names both give null, which CurrentFilter turns into the
// default row, Bilinear.
const TextureFilterEntry* FindTextureFilterEntry(const char* name)
{
    if (!name)
        return nullptr;
    for (const TextureFilterEntry& entry : g_TextureFilterTable)
        if (strcasecmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

// Must fold exactly as FoldResourceName does, or ResourceNamesEqual would disagree with the hash
// lookups. The unsigned char cast matters because tolower is undefined for negative values other
// than EOF.
static char FoldNameChar(char c)
{
    if (c == '/')
        return '\\';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Null equals nothing, not even another null. The loop stops at the first terminator, so the last
// comparison is true only when both names end together: "box" against "boxes" compares the
// terminator with 'e' and fails.
bool ResourceNamesEqual(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (FoldNameChar(*a) != FoldNameChar(*b))
            return false;
    return *a == *b;
}

// A resource name from a map, a file or a script: it may name a sub-folder of its kind's
// folder but must stay inside it, and it must fit the name field whole.
bool CResourceManager::CheckName(const char* name)
{
    // The name must not be null here; the loaders pass it through OrEmpty first. An empty name
    // passes both tests.
    if (std::strlen(name) > static_cast<size_t>(MAX_NAME_LENGTH))
    {
        OutputPrintf(OUT_BOTH,
                     "ResourceManager: Resource name longer than %i characters refused: %s\n",
                     MAX_NAME_LENGTH, name);
        return false;
    }
    // A leading separator or a drive prefix such as "C:" would make the name absolute instead of
    // relative to the kind's folder.
    bool outside = name[0] == '\\' || name[0] == '/' ||
                   (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
    // Looks at each part between separators and refuses only one that is exactly "..". For
    // "maps/../x" the parts have lengths 4 and 2, and the second one stops the walk; "a..b" is a
    // single part of length 4 and passes.
    for (const char* part = name; !outside && *part;)
    {
        size_t length = std::strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            outside = true;
        part += length;
        if (*part)
            ++part;
    }
    if (outside)
    {
        OutputPrintf(OUT_BOTH, "ResourceManager: Resource name leaves its folder, refused: %s\n",
                     name);
        return false;
    }
    return true;
}

const char* CResourceManager::OrEmpty(const char* text)
{
    return text ? text : "";
}

CResourceManager::~CResourceManager()
{
    // What is still listed stays alive (its owner deletes it), but must not point into the
    // tables freed here.
    for (CHashList& list : lists)
        while (CNode* node = list.GetHead())
            static_cast<CResource*>(node)->CHashNode::Remove();
}

bool CResourceManager::Init()
{
    RegisterCommands();
    return true;
}

// Deletion ignores reference counts, so pointers still held to deleted resources dangle
// afterwards. Light maps are not in DeleteAll's order and stay with the world that made them.
void CResourceManager::Shutdown()
{
    DeleteAll();
    UnregisterCommands();
}

// Null removes the factory: the list can then create nothing, though resources already in it
// remain listed. An index out of range is ignored.
void CResourceManager::SetFactory(int list, CResourceFactory* factory)
{
    if (list >= 0 && list < RES_LIST_COUNT)
        factories[list] = factory;
}

CResourceFactory* CResourceManager::GetFactory(int list) const
{
    return list >= 0 && list < RES_LIST_COUNT ? factories[list] : nullptr;
}

// With lookup off, loaders skip the search and make a new object even when the name is already
// listed. With `restore` set, a load that asks for it switches lookup back on once it succeeds, so
// the off state can serve a single load.
void CResourceManager::SetCacheMode(bool lookupOn, bool restore)
{
    lookup = lookupOn;
    restoreLookup = restore;
}

// One-shot settings: the next creation that takes texture flags copies them into its request, and
// CreateListed then clears them.
void CResourceManager::SetNextTextureFlags(bool compressible, bool normalMap, bool noDownsize)
{
    nextTextureFlags[0] = compressible;
    nextTextureFlags[1] = normalMap;
    nextTextureFlags[2] = noDownsize;
}

// Without a factory or a resource the caller gets the default values, such as TK_Unknown and a
// music id of -1. The list index is not checked here, so callers must pass a valid one.
ResourceInfo CResourceManager::Describe(int list, const CResource* resource) const
{
    ResourceInfo info;
    if (factories[list] && resource)
        factories[list]->Describe(resource, &info);
    return info;
}

TextureFilterSettings CResourceManager::CurrentFilter(int list, bool linear) const
{
    TextureFilterSettings filter;
    // Forced linear ignores the filter variables and leaves anisotropy off. The forcedLinear mark
    // is what later makes SetTextureFilter skip the texture.
    if (linear)
    {
        filter.minFilter = RES_GL_LINEAR;
        filter.magFilter = RES_GL_LINEAR;
        filter.forcedLinear = true;
        return filter;
    }
    const TextureFilterEntry* row =
        FindTextureFilterEntry(g_VarSystem ? g_VarSystem->GetString("gl_texturefilter") : "");
    if (!row)
        row = &g_TextureFilterTable[DEFAULT_FILTER_ROW];
    filter.minFilter = row->minFilter;
    filter.magFilter = row->magFilter;
    if (g_VarSystem)
    {
        filter.anisotropic = g_VarSystem->GetFloat("gl_anisotropic") != 0.0f;
        filter.anisotropy = g_VarSystem->GetFloat("gl_anisotropy");
    }
    // The variable may ask for more than the hardware has: a setting of 16 with a maximum of 8
    // gives 8.
    if (factories[list])
        filter.anisotropy = std::min(filter.anisotropy, factories[list]->MaxAnisotropy());
    return filter;
}

// Only a null `dir` falls back to the variable; an empty string is used as given. Folder and name
// are joined without a separator, so the folder must end in its own: "models\" and "box.smdl" give
// "models\box.smdl". `path` must have room for PATH_SIZE bytes.
bool CResourceManager::MakePath(const char* dirVar, const char* dir, const char* name, char* path)
{
    if (!dir)
        dir = g_VarSystem ? g_VarSystem->GetString(dirVar) : "";
    size_t dirLength = std::strlen(dir);
    // Refused rather than cut, since a shortened path would name another file.
    if (dirLength + std::strlen(name) > static_cast<size_t>(MAX_PATH_LENGTH))
    {
        OutputPrintf(OUT_BOTH, "ResourceManager: Path longer than %i characters refused: %s%s\n",
                     MAX_PATH_LENGTH, dir, name);
        return false;
    }
    std::snprintf(path, CResource::PATH_SIZE, "%s%s", dir, name);
    return true;
}

// The added reference belongs to the caller, who returns it through Release. With overrideUnload
// set, the current unload default also replaces the flag the resource was created with.
CResource* CResourceManager::Found(int list, CResource* resource, bool restore)
{
    ++resource->refCount;
    if (overrideUnload)
        resource->unloadWhenUnreferenced = unloadDefault;
    if (factories[list])
        factories[list]->OnFound(resource);
    if (restore && restoreLookup)
        lookup = 1;
    return resource;
}

// Steps 2 to 8 of find-or-create, once the lookup found nothing.
CResource* CResourceManager::CreateListed(int list, ResourceRequest& request, const char* dir,
                                          const char* name, const CreateSteps& steps)
{
    CResourceFactory* factory = factories[list];
    if (!factory)
        return nullptr;
    char fullPath[CResource::PATH_SIZE];
    if (!MakePath(steps.dirVar, dir, name, fullPath))
        return nullptr;
    // Cuts the name off again so that only the folder is stored: "fonts\arial" has 11 characters,
    // less 5 for the name, so the terminator goes to index 6 and leaves "fonts\".
    if (steps.pathIsDir)
        fullPath[std::strlen(fullPath) - std::strlen(name)] = '\0';

    // The request only borrows these texts, and fullPath is a local buffer. A factory that needs
    // them after this call must copy them.
    request.name = name;
    request.path = fullPath;
    if (steps.takesTextureFlags)
    {
        request.compressible = nextTextureFlags[0];
        request.normalMap = nextTextureFlags[1];
        request.noDownsize = nextTextureFlags[2];
    }
    CResource* resource = factory->Create(request);
    if (!resource)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    // Cleared once the object exists, so a build that fails still uses the flags up, while a
    // missing factory or a refused path leaves them for the next texture.
    if (steps.takesTextureFlags)
        SetNextTextureFlags(false, false, false);
    resource->SetName(name);
    resource->SetPath(fullPath);
    // An id taken before the build is spent even if the build fails: with the counter at 5, a
    // failed load uses up 6. With idAfterLoad a failure costs no id, and the object still has id 0
    // while it builds.
    if (!steps.idAfterLoad)
        resource->id = ++idCounter;
    // The object is not listed yet, so it can be deleted directly and no lookup ever returns a
    // half-built resource.
    if (steps.load && !factory->Build(resource, request))
    {
        delete resource;
        return nullptr;
    }
    if (steps.idAfterLoad)
        resource->id = ++idCounter;

    resource->unloadWhenUnreferenced = unloadDefault;
    resource->refCount = 1;
    // A resource made while lookup is off becomes private, and the loaders' searches pass it by.
    // This has to read `lookup` before the restore below switches it back on, or the private copy
    // would be marked shared.
    if (!steps.keepShared)
        resource->shared = lookup;
    lists[list].AddTail(resource);
    if (steps.restoreLookup && restoreLookup)
        lookup = 1;
    return resource;
}

// ---- Finding

template <class Accept>
CResource* CResourceManager::FindListed(int list, const char* name, Accept accept) const
{
    char key[CResource::NAME_SIZE];
    // A name too long for the field names no resource.
    if (!name || !FoldResourceName(name, key))
        return nullptr;
    const CHashTable& table = lists[list].table;
    if (!table.buckets)
        return nullptr;
    // A bucket links its newest node first; the tail is the oldest.
    const CStrList& bucket = table.buckets[table.BucketOf(key)];
    // Several resources may carry the same name, for instance private copies or fonts of different
    // sizes. Walking from the tail returns the oldest one that `accept` agrees to.
    for (CNode* n = bucket.GetTail(); n; n = n->GetPrev())
    {
        const CStrNode* link = static_cast<const CStrNode*>(n);
        // Different names can fall into the same bucket, so the full key is compared as well.
        if (!link->name || std::strcmp(link->name, key) != 0)
            continue;
        CResource* resource = static_cast<CResource*>(static_cast<CHashNode*>(link->ptr));
        if (accept(resource))
            return resource;
    }
    return nullptr;
}

// Loaders pass sharedOnly as true; with false, private copies are found too. A bad list index or a
// null name finds nothing.
CResource* CResourceManager::FindByName(int list, const char* name, bool sharedOnly) const
{
    if (list < 0 || list >= RES_LIST_COUNT || !name)
        return nullptr;
    return FindListed(list, name,
                      [sharedOnly](const CResource* resource)
                      { return !sharedOnly || resource->shared; });
}

// Matches by described properties instead of by name, so it walks the whole list and asks the
// factory about each candidate. The shared test comes first and spares that call for private
// textures. The first match from the head wins.
CResource* CResourceManager::FindTexture(const TextureMatch& match, bool sharedOnly) const
{
    for (CNode* n = lists[RES_TEXTURES].GetHead(); n; n = n->GetNext())
    {
        CResource* texture = static_cast<CResource*>(n);
        if ((!sharedOnly || texture->shared) && match(Describe(RES_TEXTURES, texture)))
            return texture;
    }
    return nullptr;
}

// Height is not compared: textures of 256x128 and 256x256 both match a width of 256, and the one
// listed first is returned.
CResource* CResourceManager::FindTextureBySize(int textureKind, int width, bool sharedOnly) const
{
    return FindTexture([&](const ResourceInfo& info)
                       { return info.textureKind == textureKind && info.width == width; },
                       sharedOnly);
}

CResource* CResourceManager::FindTextureBySizeAndPixels(int textureKind, int width, int pixels,
                                                        bool sharedOnly) const
{
    return FindTexture(
        [&](const ResourceInfo& info)
        { return info.textureKind == textureKind && info.width == width && info.pixels == pixels; },
        sharedOnly);
}

// Cell size and advance are part of a font's identity. If one name is listed at 8x16 and at 16x32,
// a request for 16x32 rejects the first in `accept` and goes on to the second.
CResource* CResourceManager::FindFont(const char* name, int cellWidth, int cellHeight,
                                      int advance) const
{
    return FindListed(RES_FONTS, name,
                      [&](const CResource* font)
                      {
                          if (!font->shared)
                              return false;
                          ResourceInfo info = Describe(RES_FONTS, font);
                          return info.cellWidth == cellWidth && info.cellHeight == cellHeight &&
                                 info.advance == advance;
                      });
}

CResource* CResourceManager::FindMusicById(int id) const
{
    for (CNode* n = lists[RES_MUSIC].GetHead(); n; n = n->GetNext())
    {
        CResource* music = static_cast<CResource*>(n);
        if (Describe(RES_MUSIC, music).musicId == id)
            return music;
    }
    return nullptr;
}

// ---- Fonts, sounds, music, programs

CResource* CResourceManager::LoadFont(const char* dir, const char* name, int cellWidth,
                                      int cellHeight, int advance)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // Searches with FindFont rather than through LoadByName, which would return the first font of
    // that name whatever its cell size.
    if (lookup)
        if (CResource* found = FindFont(name, cellWidth, cellHeight, advance))
            return Found(RES_FONTS, found, false);
    ResourceRequest request;
    request.operation = RQ_FONT;
    request.cellWidth = cellWidth;
    request.cellHeight = cellHeight;
    request.advance = advance;
    // The font joins the folder with its name itself.
    CreateSteps steps;
    steps.pathIsDir = true;
    return CreateListed(RES_FONTS, request, dir, name, steps);
}

// The name alone decides a match. The folder, kind and option in the request count only when a new
// object is created, so a second load of a listed name returns the existing resource even if those
// differ.
CResource* CResourceManager::LoadByName(int list, ResourceRequest& request, const char* dir,
                                        const char* name, const CreateSteps& steps)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
        if (CResource* found = FindByName(list, name, true))
            return Found(list, found, false);
    return CreateListed(list, request, dir, name, steps);
}

// The "soundsdir" variable supplies the folder only when `dir` is null; the other loaders use
// their own variable in the same way.
CResource* CResourceManager::LoadSound(const char* dir, const char* name)
{
    ResourceRequest request;
    request.operation = RQ_SOUND;
    CreateSteps steps;
    steps.dirVar = "soundsdir";
    return LoadByName(RES_SOUNDS, request, dir, name, steps);
}

CResource* CResourceManager::LoadMusic(const char* dir, const char* name)
{
    ResourceRequest request;
    request.operation = RQ_MUSIC;
    CreateSteps steps;
    steps.dirVar = "musicdir";
    return LoadByName(RES_MUSIC, request, dir, name, steps);
}

CResource* CResourceManager::LoadVertexProgram(const char* dir, const char* name, int kind,
                                               uint8_t option)
{
    // The kind comes from scripts: an unknown one is a bad argument, not a lack of memory.
    if (kind < 0 || kind >= VPRType_Count)
    {
        OutputPrintf(OUT_BOTH, "ResourceManager: Unknown vertex program type %i for %s\n", kind,
                     OrEmpty(name));
        return nullptr;
    }
    ResourceRequest request;
    request.operation = RQ_VERTEX_PROGRAM;
    request.kind = kind;
    // The option reaches the request only for the Cg kinds and stays 0 for the rest. The range
    // test relies on those kinds being consecutive in the enum.
    if (kind >= VPRType_CgARB && kind <= VPRType_CgNV30)
        request.option = option;
    CreateSteps steps;
    steps.dirVar = "gfxprogsdir";
    return LoadByName(RES_VERTEX_PROGRAMS, request, dir, name, steps);
}

CResource* CResourceManager::LoadFragmentProgram(const char* dir, const char* name, int kind)
{
    // Tested before the lookup, so an unknown kind is refused even when a program of that name is
    // already loaded.
    if (kind < 0 || kind >= FPRType_Count)
    {
        OutputPrintf(OUT_BOTH, "ResourceManager: Unknown fragment program type %i for %s\n", kind,
                     OrEmpty(name));
        return nullptr;
    }
    ResourceRequest request;
    request.operation = RQ_FRAGMENT_PROGRAM;
    request.kind = kind;
    CreateSteps steps;
    steps.dirVar = "gfxprogsdir";
    return LoadByName(RES_FRAGMENT_PROGRAMS, request, dir, name, steps);
}

// ---- Models and object resources

CResource* CResourceManager::LoadModel(int list, int operation, const char* dir, const char* name,
                                       const char* extension, uint8_t option)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // The spare 8 bytes hold the five-character extension: a checked name of 63 characters grows
    // to 68 plus terminator, within the 72 bytes, so nothing is cut before the second check.
    char fullName[CResource::NAME_SIZE + 8];
    // A name that contains a dot is taken as it stands: for static models "box" becomes
    // "box.smdl", while "box.smdl" is unchanged. The result is what gets listed, so both spellings
    // find the same resource.
    std::snprintf(fullName, sizeof(fullName), "%s%s", name,
                  std::strchr(name, '.') ? "" : extension);
    // The extension can push a valid name over the limit: 60 characters plus ".cmdl" make 65, more
    // than the name field holds.
    if (!CheckName(fullName))
        return nullptr;
    ResourceRequest request;
    request.operation = operation;
    request.option = option;
    CreateSteps steps;
    steps.dirVar = "modelsdir";
    return LoadByName(list, request, dir, fullName, steps);
}

CResource* CResourceManager::LoadSkeletalModel(const char* dir, const char* name)
{
    return LoadModel(RES_SKELETAL_MODELS, RQ_SKELETAL_MODEL, dir, name, ".cmdl", 0);
}

CResource* CResourceManager::LoadKeyframeModel(const char* dir, const char* name)
{
    return LoadModel(RES_KEYFRAME_MODELS, RQ_KEYFRAME_MODEL, dir, name, ".kmdl", 0);
}

CResource* CResourceManager::LoadStaticModel(const char* dir, const char* name, uint8_t option)
{
    return LoadModel(RES_STATIC_MODELS, RQ_STATIC_MODEL, dir, name, ".smdl", option);
}

CResource* CResourceManager::ImportStaticModel(const char* dir, const char* name)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // The last extension of the file name (a '.' in a folder name is not one).
    const char* fileName = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            fileName = p + 1;
    const char* dot = std::strrchr(fileName, '.');
    // The stem is counted from the start of the whole name, so the folder is kept. In
    // "props.old\crate.vxm" the last dot of the file part is at index 15, which gives
    // "props.old\crate.smdl".
    size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    char smdlName[CResource::NAME_SIZE + 8];
    std::snprintf(smdlName, sizeof(smdlName), "%.*s.smdl", static_cast<int>(stem), name);
    if (!CheckName(smdlName))
        return nullptr;
    ResourceRequest request;
    request.operation = RQ_IMPORT_STATIC_MODEL;
    // The factory needs the name as asked to find the source file, while lookup and listing go by
    // the ".smdl" name. An import therefore returns a shared static model already listed under
    // that name without building anything.
    request.sourceName = name;
    CreateSteps steps;
    steps.dirVar = "modelsdir";
    return LoadByName(RES_STATIC_MODELS, request, dir, smdlName, steps);
}

CResource* CResourceManager::LoadObjectResource(const char* dir, const char* name)
{
    ResourceRequest request;
    request.operation = RQ_OBJECT_RESOURCE;
    CreateSteps steps;
    steps.dirVar = "objectsdir";
    steps.idAfterLoad = true;
    return LoadByName(RES_OBJECT_RESOURCES, request, dir, name, steps);
}

// ---- Releasing

void CResourceManager::DeleteResource(CResource* resource)
{
    // Unload runs while the object is still whole, because the CResource destructor only unlinks
    // and frees nothing that Load made.
    resource->Unload();
    resource->CHashNode::Remove();
    delete resource;
}

void CResourceManager::Release(CResource* resource)
{
    // A count already at 0 stays there: the resource is either kept on purpose (unload flag
    // clear) or freed by the next UnloadUnreferenced, never taken below zero. Such a release
    // is a holder's fault, and said so.
    if (!resource)
        return;
    if (resource->refCount <= 0)
    {
        OutputPrintf(OUT_BOTH, "Resource '%s' released more often than it was acquired\n",
                     resource->GetName());
        return;
    }
    // A count of 2 drops to 1 and nothing else happens; from 1 it reaches 0 and the resource is
    // deleted if its flag is set. Otherwise it stays listed at 0, and a later load can find it and
    // raise the count to 1. The caller must drop its pointer either way.
    if (--resource->refCount == 0 && resource->unloadWhenUnreferenced)
        DeleteResource(resource);
}

void CResourceManager::ReleaseTexture(CResource* texture)
{
    // Unbinding comes first because the release may delete the texture, which must not be bound to
    // a unit at that moment.
    if (factories[RES_TEXTURES])
        factories[RES_TEXTURES]->Unbind();
    Release(texture);
}

void CResourceManager::ReleaseVertexProgram(CResource* program)
{
    if (factories[RES_VERTEX_PROGRAMS])
        factories[RES_VERTEX_PROGRAMS]->Unbind();
    Release(program);
}

void CResourceManager::ReleaseFragmentProgram(CResource* program)
{
    if (factories[RES_FRAGMENT_PROGRAMS])
        factories[RES_FRAGMENT_PROGRAMS]->Unbind();
    Release(program);
}

// Deletes at once whatever the reference count says, since the world owns its light maps.
void CResourceManager::DeleteLightMap(CResource* lightMap)
{
    if (lightMap)
        DeleteResource(lightMap);
}

// ---- Whole kinds

void CResourceManager::UnloadList(int list)
{
    // The resources keep their place, references and ids, so pointers held elsewhere stay valid.
    // Unload must not take the node out of this list, because the walk reads its next pointer
    // afterwards.
    for (CNode* n = lists[list].GetHead(); n; n = n->GetNext())
        static_cast<CResource*>(n)->Unload();
}

void CResourceManager::ReloadList(int list)
{
    // A member that fails stays unloaded (the kind reports it); the others go on.
    for (CNode* n = lists[list].GetHead(); n; n = n->GetNext())
        static_cast<CResource*>(n)->Load();
}

void CResourceManager::UnloadTextures()
{
    UnloadList(RES_TEXTURES);
    UnloadList(RES_RENDER_TEXTURES);
    UnloadList(RES_LIGHTMAPS);
}

void CResourceManager::UnloadFonts()
{
    UnloadList(RES_FONTS);
}

void CResourceManager::UnloadVertexPrograms()
{
    UnloadList(RES_VERTEX_PROGRAMS);
}

void CResourceManager::UnloadFragmentPrograms()
{
    UnloadList(RES_FRAGMENT_PROGRAMS);
}

void CResourceManager::UnloadSoundsAndMusic()
{
    UnloadList(RES_SOUNDS);
    UnloadList(RES_MUSIC);
}

// UnloadTextures frees light maps regardless of the variable, but they come back only when
// "r_lightmapping" is not 0. With it at 0 they stay listed and unloaded.
void CResourceManager::ReloadTextures()
{
    ReloadList(RES_TEXTURES);
    ReloadList(RES_RENDER_TEXTURES);
    if (g_VarSystem && g_VarSystem->GetFloat("r_lightmapping") != 0.0f)
        ReloadList(RES_LIGHTMAPS);
}

void CResourceManager::ReloadFonts()
{
    ReloadList(RES_FONTS);
}

void CResourceManager::ReloadVertexPrograms()
{
    ReloadList(RES_VERTEX_PROGRAMS);
}

void CResourceManager::ReloadFragmentPrograms()
{
    ReloadList(RES_FRAGMENT_PROGRAMS);
}

void CResourceManager::ReloadSoundsAndMusic()
{
    ReloadList(RES_SOUNDS);
    ReloadList(RES_MUSIC);
}

// Changes the textures already listed; it does not store the values for later ones, which take
// theirs from the variables in CurrentFilter. Textures loaded with forced linear filtering keep
// their setting.
void CResourceManager::SetTextureFilter(int minFilter, int magFilter, bool anisotropic,
                                        float anisotropy)
{
    CResourceFactory* factory = factories[RES_TEXTURES];
    if (!factory)
        return;
    TextureFilterSettings filter;
    filter.minFilter = minFilter;
    filter.magFilter = magFilter;
    filter.anisotropic = anisotropic;
    filter.anisotropy = std::min(anisotropy, factory->MaxAnisotropy());
    for (CNode* n = lists[RES_TEXTURES].GetHead(); n; n = n->GetNext())
    {
        CResource* texture = static_cast<CResource*>(n);
        if (!Describe(RES_TEXTURES, texture).forcedLinear)
            factory->ApplyFilter(texture, filter);
    }
}

void CResourceManager::UnloadUnreferencedList(int list)
{
    // Freeing one resource may release others of the same list, so the walk starts over
    // after every deletion instead of keeping a pointer to the next node.
    bool deleted = true;
    while (deleted)
    {
        deleted = false;
        for (CNode* n = lists[list].GetHead(); n; n = n->GetNext())
        {
            CResource* resource = static_cast<CResource*>(n);
            // The unload flag is not consulted: this is how resources kept at count 0 by a clear
            // flag are finally freed.
            if (resource->refCount == 0)
            {
                DeleteResource(resource);
                deleted = true;
                break;
            }
        }
    }
}

void CResourceManager::UnloadUnreferenced()
{
    // Models before textures: a texture whose last user was a model freed here goes too.
    static const int order[] = {
        RES_FONTS,           RES_OBJECT_RESOURCES,  RES_SKELETAL_MODELS, RES_KEYFRAME_MODELS,
        RES_STATIC_MODELS,   RES_TEXTURE_ANIMS,     RES_TEXTURES,        RES_RENDER_TEXTURES,
        RES_VERTEX_PROGRAMS, RES_FRAGMENT_PROGRAMS, RES_SOUNDS,          RES_MUSIC,
    };
    // Each list is handled once. A resource kept at 0 by its flag, whose last user sits in a later
    // list, can therefore remain until the next call.
    for (int list : order)
        UnloadUnreferencedList(list);
}

void CResourceManager::UnloadAll()
{
    // Only the data goes; the resources stay listed with their references. Skeletal models, object
    // resources and texture animations are not part of this order.
    static const int order[] = {
        RES_FONTS,           RES_TEXTURES,        RES_RENDER_TEXTURES,
        RES_LIGHTMAPS,       RES_VERTEX_PROGRAMS, RES_FRAGMENT_PROGRAMS,
        RES_KEYFRAME_MODELS, RES_STATIC_MODELS,   RES_SOUNDS,
        RES_MUSIC,
    };
    for (int list : order)
        UnloadList(list);
}

void CResourceManager::DeleteList(int list)
{
    // Takes the head afresh each time, because unloading one resource may release and delete
    // others in the same list.
    while (CNode* n = lists[list].GetHead())
    {
        CResource* resource = static_cast<CResource*>(n);
        // Unlinked before Unload, so nothing that Unload sets off can find this resource in its
        // list again.
        resource->CHashNode::Remove();
        resource->Unload();
        delete resource;
    }
}

void CResourceManager::DeleteAll()
{
    // Users go before what they use: a model can still release its textures while it unloads. With
    // textures deleted first, that release would touch freed memory. Light maps are absent because
    // the world deletes them.
    static const int order[] = {
        RES_OBJECT_RESOURCES, RES_FONTS,           RES_SOUNDS,          RES_MUSIC,
        RES_SKELETAL_MODELS,  RES_KEYFRAME_MODELS, RES_STATIC_MODELS,   RES_TEXTURE_ANIMS,
        RES_TEXTURES,         RES_RENDER_TEXTURES, RES_VERTEX_PROGRAMS, RES_FRAGMENT_PROGRAMS,
    };
    for (int list : order)
        DeleteList(list);
}

void CResourceManager::ReloadPlain2DTextures()
{
    // Two passes: every 2D texture is unloaded before any is loaded again.
    for (CNode* n = lists[RES_TEXTURES].GetHead(); n; n = n->GetNext())
    {
        CResource* texture = static_cast<CResource*>(n);
        if (Describe(RES_TEXTURES, texture).textureKind == TK_Texture2D)
            texture->Unload();
    }
    for (CNode* n = lists[RES_TEXTURES].GetHead(); n; n = n->GetNext())
    {
        CResource* texture = static_cast<CResource*>(n);
        // The kind is asked again after the unload, so a factory must still report TK_Texture2D
        // for an unloaded texture or it would not be loaded back. Cube maps and the generated map
        // kinds are left alone in both passes.
        if (Describe(RES_TEXTURES, texture).textureKind == TK_Texture2D)
            texture->Load();
    }
}
