// CFXSystemObject: the play sequence over the stages, the editor's active stage, the
// bounds and the calls the system passes to its stage objects.
//
// Sequence: the play queue holds the stages still to play, the current one first. The
// current stage counts its total time from becoming current; once that reaches its
// Delay it runs (elapsed time) and is ticked, and once elapsed exceeds its Duration
// (never for -1) it finishes: it moves to the finishing stages, whose objects run out
// over their Delay Disable while the next stage starts. A finishing stage leaves the
// list when its Tick answers that none of its objects runs any more. Every pointer in the
// queue, the finishing list and the current slot is a stage of this system's list; a
// stage that is removed leaves all three first.
#include "fx/FXSystem.h"

#include "fx/FXObjectAffector.h"
#include "world/WorldRenderable.h"
#include "world/WorldServices.h"

#include <algorithm>

CFXSystemObject::CFXSystemObject()
{
    type = WorldObj_FXSystem;
    cullInFogOfWar = 1;
    boundsMin.set(-5.0f, -5.0f, -5.0f);
    boundsMax.set(5.0f, 5.0f, 5.0f);
}

CFXSystemObject::~CFXSystemObject()
{
    // The owner has Reset the system (its objects left the world); what is left are
    // stages of a system never placed in a world.
    while (CNode* n = stages.GetHead())
    {
        n->Remove();
        delete static_cast<CFXSystemStage*>(n);
    }
}

CWorldRenderable* CFXSystemObject::GetRenderableWorld() const
{
    return dynamic_cast<CWorldRenderable*>(world);
}

// ---- Stages

CFXSystemStage* CFXSystemObject::AddStage()
{
    auto* stage = new CFXSystemStage;
    stage->owner = this;
    stages.AddTail(stage);
    return stage;
}

void CFXSystemObject::ForgetStage(CFXSystemStage* stage)
{
    playQueue.erase(std::remove(playQueue.begin(), playQueue.end(), stage), playQueue.end());
    finishingStages.erase(std::remove(finishingStages.begin(), finishingStages.end(), stage),
                          finishingStages.end());
    if (currentStage != stage)
        return;
    // The next stage in the queue takes the removed one's place from its start.
    currentStage = playQueue.empty() ? nullptr : playQueue.front();
    stageElapsed = stageTotal = 0.0f;
    if (currentStage)
        currentStage->Start();
}

void CFXSystemObject::RemoveStage(CFXSystemStage* stage)
{
    if (!stage || stage->owner != this)
        return;
    SetActiveStage(-1);
    ForgetStage(stage);
    stage->Remove();
    stage->Clear();
    delete stage;
}

void CFXSystemObject::ClearStages()
{
    SetActiveStage(-1);
    playQueue.clear();
    finishingStages.clear();
    currentStage = nullptr;
    while (CNode* n = stages.GetHead())
    {
        auto* stage = static_cast<CFXSystemStage*>(n);
        stage->Remove();
        stage->Clear();
        delete stage;
    }
}

CFXSystemStage* CFXSystemObject::GetStage(int i) const
{
    if (i < 0)
        return nullptr;
    CNode* n = stages.GetHead();
    for (; n && i > 0; --i)
        n = n->GetNext();
    return static_cast<CFXSystemStage*>(n);
}

void CFXSystemObject::SetActiveStage(int i)
{
    CFXSystemStage* stage = GetStage(i);
    if (activeStage)
        activeStage->SetObjectsEnabled(false);
    if (stage)
    {
        activeStageIndex = i;
        activeStage = stage;
        stage->SetObjectsEnabled(true);
    }
    else
    {
        activeStageIndex = -1;
        activeStage = nullptr;
    }
}

// ---- Play and stop

void CFXSystemObject::Play()
{
    if (!stages.GetHead())
        return;
    SetMatTransIpolTime(0.0f);
    SetMatTransIpolPaused(false);
    savedActiveStageIndex = activeStageIndex;
    Stop(true);
    SetActiveStage(-1);
    playQueue.clear();
    ForEachStage([this](CFXSystemStage* s) { playQueue.push_back(s); });
    stageElapsed = stageTotal = 0.0f;
    currentStage = playQueue.front();
    currentStage->Start();
}

void CFXSystemObject::PlayStage(int i)
{
    CFXSystemStage* stage = GetStage(i);
    if (!stage)
        return;
    savedActiveStageIndex = activeStageIndex;
    Stop(true);
    SetActiveStage(-1);
    playQueue.assign(1, stage);
    stageElapsed = stageTotal = 0.0f;
    currentStage = stage;
    stage->Start();
}

void CFXSystemObject::Stop(bool immediately)
{
    if (immediately)
    {
        currentStage = nullptr;
        for (auto* list : {&playQueue, &finishingStages})
            for (CFXSystemStage* s : *list)
            {
                s->SetObjectsEnabled(false);
                s->Finish(true);
            }
        playQueue.clear();
        finishingStages.clear();
    }
    else
    {
        // Whether the running stage has begun decides for every queued stage.
        const bool begun = currentStage && !(currentStage->delay > stageTotal);
        for (CFXSystemStage* s : playQueue)
            if (begun)
            {
                s->Finish(false);
                finishingStages.push_back(s);
            }
        playQueue.clear();
    }
    SetActiveStage(savedActiveStageIndex);
}

float CFXSystemObject::GetPlayLength() const
{
    float length = 0.0f;
    ForEachStage([&](CFXSystemStage* s) { length += s->delay + s->duration; });
    return length;
}

// ---- World object operations

void CFXSystemObject::Update(int frame, float dt)
{
    if (!enabled || frame == lastUpdateFrame)
        return;
    CWorldObject::Update(frame, dt);
    const bool wasRunning = !playQueue.empty() || !finishingStages.empty();
    if (!playQueue.empty() && currentStage)
    {
        stageTotal += dt;
        if (!(stageTotal < currentStage->delay))
        {
            stageElapsed += dt;
            if (currentStage->duration != -1.0f && stageElapsed > currentStage->duration)
            {
                currentStage->Finish(false);
                finishingStages.push_back(currentStage);
                playQueue.erase(playQueue.begin());
                if (!playQueue.empty())
                {
                    stageElapsed = stageTotal = 0.0f;
                    currentStage = playQueue.front();
                    currentStage->Start();
                }
            }
            else
                currentStage->Tick(dt);
        }
    }
    for (size_t i = 0; i < finishingStages.size();)
    {
        CFXSystemStage* s = finishingStages[i];
        if (s->Tick(dt))
            ++i;
        else
        {
            s->Finish(true);
            finishingStages.erase(finishingStages.begin() + long(i));
        }
    }
    if (wasRunning && playQueue.empty() && finishingStages.empty() &&
        WorldEngineKind() == WORLD_ENGINE_EDITOR)
        SetActiveStage(savedActiveStageIndex);
}

void CFXSystemObject::Reset()
{
    Stop(true);
    ClearStages();
    stageElapsed = stageTotal = 0.0f;
    currentStage = nullptr;
    activeStageIndex = -1;
    activeStage = nullptr;
    savedActiveStageIndex = -1;
    CWorldObject::Reset();
}

void CFXSystemObject::ResetTime(bool forgetNodes)
{
    CWorldObject::ResetTime(forgetNodes);
    Stop(true);
}

void CFXSystemObject::SetEnabled(bool value)
{
    enabled = value ? 1 : 0;
    if (!value)
        ForEachStage([](CFXSystemStage* s) { s->SetObjectsEnabled(false); });
}

void CFXSystemObject::RecalcBBox()
{
    CBBox box(vector3(-3.0f, -3.0f, -3.0f), vector3(3.0f, 3.0f, 3.0f));
    ForEachStage(
        [&](CFXSystemStage* s)
        {
            for (CFXStageObject* o : s->objects)
            {
                CWorldObject* w = o->object;
                if (!w)
                    continue;
                if (w->type == WorldObj_Light)
                {
                    const vector3 r(3.0f, 3.0f, 3.0f);
                    box.AddBox(CBBox(w->localOffset - r, w->localOffset + r));
                }
                else
                    box.AddBox(w->GetLocalBounds());
            }
        });
    const vector3 margin(2.0f, 2.0f, 2.0f);
    boundsMin = box.min - margin;
    boundsMax = box.max + margin;
}

// ---- Passed to the stage objects

bool CFXSystemObject::SetMatFinalRenderTechnique(const char* technique)
{
    ForEachStage([&](CFXSystemStage* s) { s->SetMatFinalRenderTechnique(technique); });
    return true;
}

void CFXSystemObject::SetMatTransIpolTime(float time)
{
    ForEachStage([&](CFXSystemStage* s) { s->SetMatTransIpolTime(time); });
}

void CFXSystemObject::SetMatTransIpolPaused(bool paused)
{
    ForEachStage([&](CFXSystemStage* s) { s->SetMatTransIpolPaused(paused); });
}

void CFXSystemObject::SetMatShaderConstIpolTime(const char* constant, float time)
{
    ForEachStage([&](CFXSystemStage* s) { s->SetMatShaderConstIpolTime(constant, time); });
}

template <class F> void CFXSystemObject::ForEachStageWorldObject(F f) const
{
    CWorldRenderable* w = GetRenderableWorld();
    if (!w)
        return;
    ForEachStage(
        [&](CFXSystemStage* s)
        {
            for (CFXStageObject* o : s->objects)
                if (o->object)
                    f(w, o->object);
        });
}

void CFXSystemObject::LinkStageObjects()
{
    ForEachStageWorldObject([](CWorldRenderable* w, CWorldObject* object)
                            { w->LinkRenderableObject(object); });
}

void CFXSystemObject::RelinkStageObjects()
{
    ForEachStageWorldObject([](CWorldRenderable* w, CWorldObject* object)
                            { w->RelinkObject(object, false); });
}

void CFXSystemObject::UnlinkStageObjects()
{
    ForEachStageWorldObject([](CWorldRenderable* w, CWorldObject* object)
                            { w->UnlinkObject(object); });
}
