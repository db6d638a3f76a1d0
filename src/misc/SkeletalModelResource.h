// Skeletal models: a skeleton, animations, meshes and materials in Cal3D's file formats,
// tied together by the engine's .cmdl text file in `modelsdir`.
//
// .cmdl lines: blanks before the first word are skipped; empty lines, lines of blanks
// and lines whose first other character is '#' or a carriage return are ignored. Every
// other line is key '=' value: the key runs to the first blank or '=', the value from
// the first non-blank after the '=' to the next blank (the rest is ignored). Keys are
// compared ignoring case; file values are relative to the .cmdl's folder and may name
// a sub-folder of it.
//   skeleton, animation, mesh, material   Cal3D files, loaded in file order
//   frontface_ccw   "0" clears the front-face flag
//   hardware        "1" builds the hardware model with its shared buffers
//   defshader       the shader of materials without a .mat file
//   scale           the Cal3D core model's scale
// A line without '=' or without a value fails the load; an unknown key is reported and
// skipped. Each material may have a .mat file and each mesh a .cmp file beside it.
#pragma once

#include "misc/ModelResource.h"
#include "shared/bbox.h"

#include <string>
#include <vector>

namespace cal3dcheck
{
enum class Kind;
}
class CalCoreModel;
class CalHardwareModel;
class CMesh;
class CShadowVolume;
class CSkinningSource;
class CSkinnedHardwareModel;

class CSkeletalModelResource : public CModelResource
{
public:
    // Vertices the 16-bit index buffer of the hardware model addresses.
    static constexpr int MAX_HARDWARE_VERTICES = 65535;
    static constexpr int MAX_BONES_PER_MESH = 29;
    // Vertices of one Cal3D sub-mesh that Cal3D's hardware build can take.
    static constexpr int MAX_SUBMESH_VERTICES = 50000;
    static constexpr int SHADER_SIZE = 64;

    CSkeletalModelResource() = default;
    ~CSkeletalModelResource() override;

    bool Load() override;
    void Unload() override;
    // Writes every material's .mat file and every mesh's .cmp file where Load reads
    // them, beside the Cal3D files (the argument is not used).
    bool Save(const char* fileName) override;
    double GetAnimationDuration(int id) const override;
    int GetMemorySize() override;
    int GetBoneId(const char* name) const override;

    // Runs the lines of a .cmdl text held in memory, as Load does with its file.
    bool ParseText(const char* text, int length);

    // One skinned shadow volume for each mesh, created by the first caller and shared by
    // all: mesh i of every caller gets volume i. False when a volume cannot be built.
    bool CreateShadowVolumes(CMesh* const* meshes, int count);
    // The hardware model as the skinned shadow volumes read it; null without one.
    CSkinningSource* GetSkinningSource() const;

    CalCoreModel* GetCoreModel() const { return coreModel; }
    CalHardwareModel* GetHardwareModel() const { return hardwareModel; }
    const std::string& GetMaterialFile(int i) const { return materialFiles[size_t(i)]; }
    const std::string& GetPropertiesFile(int i) const { return propertyFiles[size_t(i)]; }

    CalCoreModel* coreModel = nullptr;
    CalHardwareModel* hardwareModel = nullptr;
    CSkinnedHardwareModel* skinning = nullptr;
    CVertexBuffer* vertexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    dynarray<CShadowVolume*> shadowVolumes{1.0f};
    CBBox bounds;
    uint8_t hardware = 0;
    char defaultShader[SHADER_SIZE] = {};
    float scale = 1.0f;
    uint8_t frontFaceCCW = 1;

private:
    bool ExecuteLine(const char* line);
    bool LoadMeshProperties(const std::string& fullName, int meshId);
    // A Cal3D file checked, then read by Cal3D from the checked bytes: the skeleton's 0 or
    // the new record's id, -1 with a message naming `shown` when it is damaged.
    int LoadCal3D(cal3dcheck::Kind kind, const std::string& fullName, const std::string& shown);
    bool LoadMaterial(const std::string& fullName, const std::string& shown);
    bool CreateHardwareModel();
    std::string FullName(const char* value) const;

    std::string folder;
    // Engine paths of the .mat and .cmp files, one per material and mesh record.
    std::vector<std::string> materialFiles;
    std::vector<std::string> propertyFiles;
};
