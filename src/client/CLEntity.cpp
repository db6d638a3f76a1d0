/*
 * Ties named sounds to a client entity. Attaching creates an audio source, points it back at the
 * entity and files it in a hash list under its name. Reset and destruction both empty that list,
 * returning the sources to the audio device.
 */
#include "client/CLEntity.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"

#include <new>

CWorldObject* MakeClientEntity()
{
    return new (std::nothrow) CCLEntity;
}

CCLEntity::CCLEntity()
{
    poolKind = ENTITY_POOL_CLIENT;
}

CCLEntity::~CCLEntity()
{
    ReleaseSounds();
    sounds.FreeTable();
}

CCLEntity::SoundNode* CCLEntity::FindSound(const char* name) const
{
    if (!name)
        return nullptr;
    CStrNode* link = sounds.table.Find(name);
    return link ? static_cast<SoundNode*>(static_cast<CHashNode*>(link->ptr)) : nullptr;
}

int CCLEntity::AttachSound(const char* file, const char* name)
{
    if (!file || !name)
        return 0;
    // A name stays taken while its source holds a sound; a source without one (its
    // file failed, or it was music) does not keep the name.
    SoundNode* existing = FindSound(name);
    if (existing && existing->source && existing->source->sound)
        return 0;
    if (!g_AudioDevice)
        return 0;
    auto* node = new (std::nothrow) SoundNode;
    if (!node)
        return 0;
    // Created before the node is named or linked, so on failure the bare node is all there is to
    // undo.
    CAudioSource* source = g_AudioDevice->CreateSource(nullptr, file);
    if (!source)
    {
        delete node;
        return 0;
    }
    source->worldObject = this;
    node->source = source;
    node->SetName(name);
    sounds.AddTail(node);
    return source->id;
}

void CCLEntity::ReleaseSounds()
{
    while (CNode* head = sounds.GetHead())
    {
        auto* node = static_cast<SoundNode*>(static_cast<CHashNode*>(head));
        // Unlinking the head is what moves the loop on, and it must precede the delete so that the
        // list never holds a freed node.
        node->Remove();
        if (node->source)
        {
            node->source->worldObject = nullptr;
            if (g_AudioDevice)
                g_AudioDevice->DestroySource(node->source);
        }
        node->ClearName();
        delete node;
    }
}

void CCLEntity::Reset()
{
    ReleaseSounds();
    CEntity::Reset();
}
