// CVXMFile: a whole VXM scene (3dfilesdir\<name>.vxm), exported by a modelling package
// and read here completely into lists of scene objects; the static model import and the
// editor's map build take what they need from the lists. The engine writes no such file.
//
// The caller creates a CVXMFile, loads it and keeps it while it uses the lists; Clear
// (and the destructor) deletes every record. Main thread only.
//
// File, little-endian, no padding and no chunk lengths (every field must be understood
// to reach the next one); text = bytes and a zero byte, at most 4096 bytes in all;
// tag = 9 ASCII characters without terminator:
//   0   3    "VXM"
//   3   u32  version: 1 scene, 2 motion only
//   7   u32  header word
//   11  ...  version 1: "MAINCHUNK" and its fields, then the chunks "MESHCHUNK",
//            "CAMSCHUNK", "LITECHUNK", "SHAPCHUNK", "HELPCHUNK", "TEXMCHUNK",
//            "MATLCHUNK", "CTRLCHUNK", "SPCWCHUNK" (each its tag, one skipped u32 and
//            as many records as the main chunk counts), then the motion block;
//            version 2: the motion block alone
// Main chunk after its tag: u32 x 5 words, f32 x 3 colour A, f32 x 3 colour B, text,
// f32 value, then twelve u32: meshes, (word), cameras, lights, shapes, helpers,
// controllers, materials, textures, space warps, (word), (word).
// Motion block: byte present; when not 0 "MOVECHUNK", a skipped u32 and one motion record.
//
// The counts of a file are never trusted as sizes: an array is allocated only once the
// bytes left in the file can hold it, and a count or size rule that cannot hold fails
// the load with a message. A wrong tag, or a file that ends inside a fixed field or a
// text, fails quietly: the callers report their own failure.
#pragma once

#include "vxmfile/VXMMesh.h"

#include "shared/color4.h"

class CVXMFile
{
public:
    // The twelve counts of the main chunk, in file order.
    enum
    {
        COUNT_MESHES = 0,
        COUNT_WORD1,
        COUNT_CAMERAS,
        COUNT_LIGHTS,
        COUNT_SHAPES,
        COUNT_HELPERS,
        COUNT_CONTROLLERS,
        COUNT_MATERIALS,
        COUNT_TEXTURES,
        COUNT_SPACEWARPS,
        COUNT_WORD2,
        COUNT_WORD3,
        MAIN_COUNTS
    };
    static constexpr int SCENE_WORDS = 5;

    CVXMFile();
    ~CVXMFile();
    CVXMFile(const CVXMFile&) = delete;
    CVXMFile& operator=(const CVXMFile&) = delete;

    // Reads the whole file. False for a null path, a file that cannot be opened or one
    // that is not a complete scene; what was read before a failure stays in the lists.
    bool Load(const char* path);
    // Unlinks and deletes every record of the ten lists.
    void Clear();

    uint32_t version = 0;
    uint32_t headerWord = 0;
    int32_t sceneWords[SCENE_WORDS] = {};
    color4 colorA{0.0f, 0.0f, 0.0f, 1.0f};
    color4 colorB{0.0f, 0.0f, 0.0f, 1.0f};
    String sceneText;
    float sceneValue = 0.0f;
    uint32_t counts[MAIN_COUNTS] = {};

    CList meshes;      // CVXMMesh
    CList cameras;     // CVXMCamera
    CList lights;      // CVXMLight
    CList shapes;      // CVXMShape
    CList helpers;     // CVXMHelper
    CList textures;    // CVXMTexture
    CList materials;   // CVXMMaterial
    CList controllers; // CVXMController
    CList spaceWarps;  // CVXMSpaceWarp
    CList motions;     // CVXMMotion
};

// The first record of a list of CVXMResource nodes whose id equals the value; null when
// none has it.
CVXMResource* FindVXMItemById(const CList* list, int32_t id);

// Typed walks over the lists: the node as its record class, null past the end.
template <typename T> T* VXMFirst(const CList& list)
{
    return static_cast<T*>(list.GetHead());
}
template <typename T> T* VXMNext(T* record)
{
    return static_cast<T*>(record->GetNext());
}
