// The material record and ".mat" files (the layout is in Material.h).
#include "gfx/Material.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "gfx/Shader.h"
#include "platform/FileReplace.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// A name of at most 63 characters; a longer one fails the record.
bool ReadName(CStoreBuffer* buffer, char* out)
{
    // The spare zeroed byte keeps the text terminated even if the read fills all
    // MATERIAL_NAME_SIZE bytes, so the strlen below stays inside the array.
    char text[MATERIAL_NAME_SIZE + 1] = {};
    if (!buffer->ReadString(text, MATERIAL_NAME_SIZE))
        return false;
    // With room for 64 bytes, 63 characters and the terminator pass and 64 characters fail. The
    // caller's array is untouched on failure, because the copy comes last.
    if (std::strlen(text) >= size_t(MATERIAL_NAME_SIZE))
        return false;
    std::memcpy(out, text, std::strlen(text) + 1);
    return true;
}

// A missing curve costs one zero byte, which is what ReadCurve expects to find in its place.
bool WriteCurve(CStoreBuffer* buffer, const CIpol* ipol)
{
    if (!buffer->WriteByte(ipol ? 1 : 0))
        return false;
    return !ipol || ipol->Save(buffer);
}

// A flag byte and, when set, a curve record into a new curve (null for none).
bool ReadCurve(CStoreBuffer* buffer, CIpol** out)
{
    *out = nullptr;
    uint8_t flag = 0;
    if (!buffer->ReadByte(flag))
        return false;
    if (!flag)
        return true;
    // The curve reaches the caller only after it has loaded in full; a failed one is deleted here
    // and the caller's pointer stays null.
    CIpol* ipol = new (std::nothrow) CIpol;
    if (!ipol || !ipol->Load(buffer))
    {
        delete ipol;
        return false;
    }
    *out = ipol;
    return true;
}

// Holds one complete layer entry apart from the material. The entry has to be read to its end even
// when it is then dropped, or the next layer's flag would be read from the wrong byte. Curves that
// Replace has not taken are freed by the destructor.
struct LayerEntry
{
    int32_t kind = 0;
    char textureName[MATERIAL_NAME_SIZE] = {};
    char description[MATERIAL_NAME_SIZE] = {};
    float params[3] = {0, 0, 0};
    uint8_t options[3] = {1, 0, 0};
    CIpol* curves[3] = {nullptr, nullptr, nullptr};
    float center[3] = {0, 0, 0};

    ~LayerEntry()
    {
        for (CIpol* c : curves)
            delete c;
    }

    bool Read(CStoreBuffer* buffer)
    {
        if (!buffer->ReadLong(kind) || !ReadName(buffer, textureName) ||
            !ReadName(buffer, description))
            return false;
        for (float& p : params)
            if (!buffer->ReadFloat(p))
                return false;
        for (uint8_t& o : options)
            if (!buffer->ReadByte(o))
                return false;
        if (!ReadCurve(buffer, &curves[0]) || !ReadCurve(buffer, &curves[1]))
            return false;
        // The centre is in the stream only when a rotation curve precedes it, matching the test in
        // Save.
        if (curves[1])
            for (float& c : center)
                if (!buffer->ReadFloat(c))
                    return false;
        return ReadCurve(buffer, &curves[2]);
    }
};

// Moves a curve into a layer. A shared old curve belongs elsewhere and is only forgotten, while
// the new one is always the layer's own. Nulling the source stops ~LayerEntry from deleting the
// curve a second time. A null source simply clears the slot.
void Replace(CIpol*& slot, uint8_t& shared, CIpol*& with)
{
    if (slot && !shared)
        delete slot;
    slot = with;
    shared = 0;
    with = nullptr;
}
} // namespace

// The order of the writes is the format, so a change here needs the same change in Load and
// LayerEntry::Read.
bool CMaterial::Save(CStoreBuffer* buffer) const
{
    if (!buffer || !buffer->WriteString(name) || !buffer->WriteByte(transparency ? 1 : 0))
        return false;
    if (transparency && !transparencyIpol.Save(buffer))
        return false;
    if (!buffer->WriteByte(shader ? 1 : 0))
        return false;
    // The name goes before the constants because Load must set the shader before that shader can
    // read them.
    if (shader && (!buffer->WriteString(shader->GetName()) || !shader->SaveConstants(buffer)))
        return false;
    for (const CTextureLayer& layer : layers)
    {
        // An undefined layer still writes its flag, so an entry's place in the stream gives its
        // layer number.
        if (!buffer->WriteByte(layer.defined ? 1 : 0))
            return false;
        if (!layer.defined)
            continue;
        if (!buffer->WriteLong(layer.kind) || !buffer->WriteString(layer.textureName) ||
            !buffer->WriteString(layer.description))
            return false;
        for (float p : layer.params)
            if (!buffer->WriteFloat(p))
                return false;
        if (!buffer->WriteByte(layer.compressible) || !buffer->WriteByte(layer.noDownsize) ||
            !buffer->WriteByte(layer.normalMap))
            return false;
        if (!WriteCurve(buffer, layer.translateIpol) || !WriteCurve(buffer, layer.rotateIpol))
            return false;
        if (layer.rotateIpol)
            for (float c : layer.rotationCenter)
                if (!buffer->WriteFloat(c))
                    return false;
        if (!WriteCurve(buffer, layer.scaleIpol))
            return false;
    }
    return true;
}

// Reads straight into the material: on false, whatever was read before the failure stays in place.
bool CMaterial::Load(CStoreBuffer* buffer)
{
    if (!buffer || !ReadName(buffer, name))
        return false;
    uint8_t flag = 0;
    if (!buffer->ReadByte(flag))
        return false;
    transparency = flag ? 1 : 0;
    if (transparency && !transparencyIpol.Load(buffer))
        return false;
    if (!buffer->ReadByte(flag))
        return false;
    if (flag)
    {
        char shaderName[MATERIAL_NAME_SIZE] = {};
        if (!ReadName(buffer, shaderName) || !SetShader(shaderName) ||
            !shader->LoadConstants(buffer))
            return false;
    }
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
    {
        if (!buffer->ReadByte(flag))
            return false;
        if (!flag)
        {
            // With a shader set, a layer that is already defined survives an empty entry; in every
            // other case an empty entry releases the layer.
            if (!(shader && layers[i].defined))
                ReleaseLayer(i);
            continue;
        }
        LayerEntry entry;
        if (!entry.Read(buffer))
            return false;
        // With a shader, layers are matched by description and not by position, so the entry at
        // position 2 can land in layer 0. Without one, the position decides.
        int target = shader ? GetTextureLayerIndexByDesc(entry.description) : i;
        if (target < 0)
            continue; // the shader has no such layer: the entry's curves go with it
        if (!SetTextureLayer(target, entry.kind, entry.textureName, entry.description,
                             entry.params[0], entry.params[1], entry.params[2]))
            return false;
        CTextureLayer& layer = layers[target];
        Replace(layer.translateIpol, layer.translateShared, entry.curves[0]);
        // This test must come before the Replace below, which nulls entry.curves[1].
        if (entry.curves[1])
            std::memcpy(layer.rotationCenter, entry.center, sizeof(entry.center));
        Replace(layer.rotateIpol, layer.rotateShared, entry.curves[1]);
        Replace(layer.scaleIpol, layer.scaleShared, entry.curves[2]);
        layer.compressible = entry.options[0];
        layer.noDownsize = entry.options[1];
        layer.normalMap = entry.options[2];
    }
    // Without a shader, a first layer of nonzero kind is switched on here.
    if (!shader && layers[0].kind)
        layers[0].enabled = 1;
    return LoadTextures();
}

bool CMaterial::LoadFile(const char* path)
{
    Archive archive;
    if (!path || !archive.Open(path, true, true))
        return false;
    int size = archive.GetSize();
    CStoreBuffer buffer;
    if (size <= 0 || !buffer.Grow(size))
        return false;
    if (!archive.SerializeBytes(buffer.data, size))
        return false;
    // The bytes went directly into the buffer's storage, so its length is set by hand before Load
    // reads from it.
    buffer.length = size;
    return Load(&buffer);
}

// The record is built in memory first, so a failing Save touches no file. It then goes to a
// neighbour such as "a.mat.tmp" and replaces the target only after a complete write and close,
// which keeps the old file through a failed write.
bool CMaterial::SaveFile(const char* path) const
{
    CStoreBuffer buffer;
    if (!path || !Save(&buffer))
        return false;
    std::string temporary = std::string(path) + ".tmp";
    bool written = false;
    {
        // The inner block ends the archive's life before the file is replaced. Close stands first
        // in its condition so that it runs even after a failed write.
        Archive archive;
        if (archive.Open(temporary.c_str(), false, true))
            written =
                archive.SerializeBytes(const_cast<uint8_t*>(buffer.GetData()), buffer.GetLength());
        // The close reports a write the buffer held back and could not make.
        written = archive.Close() && written;
    }
    if (!written || !platform::ReplaceFile(temporary.c_str(), path))
    {
        OutputPrintf(OUT_BOTH, "Couldn't write material file: %s\n", path);
        return false;
    }
    return true;
}
