/*
 * Plays the animations of one model instance: actions that run once with their own fades, and
 * Cal3D's repeating cycles. updateAnimation has to run first; it advances the common cycle time,
 * steps the actions and cycles and deletes those that have ended. updateSkeleton then turns the
 * resulting times and weights into bone poses, actions before cycles, and adds the extra bone
 * turns. Both work on the lists inherited from CalMixer, which own their entries. The casts to
 * CSkeletalAction hold only while executeAction here is the one source of actions.
 */
#include "world/SkeletalMixer.h"

#include <cal3d/animation_cycle.h>
#include <cal3d/bone.h>
#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/coremodel.h>
#include <cal3d/coretrack.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <cmath>
#include <new>

// ---- CSkeletalAction

CSkeletalAction::~CSkeletalAction() = default;

// Begins from time 0 at weight 0; the copies kept here are what Step and Restart read later.
// Dropping the clearing flag means that a start also cancels a fade begun by Clear.
void CSkeletalAction::Start(float in, float out, float weight, bool lock)
{
    // The base sets the type, the state and the weight the blending reads.
    execute(in, out, weight, lock);
    delayIn = in;
    delayOut = out;
    weightTarget = weight;
    autoLock = lock;
    clearing = false;
    setTime(0.0f);
    setState(STATE_IN);
    setWeight(0.0f);
}

void CSkeletalAction::Clear(float delay)
{
    clearing = true;
    clearFrom = getWeight();
    clearDelay = delay;
    clearTime = 0.0f;
}

void CSkeletalAction::Restart(float delay)
{
    Start(delay, delayOut, weightTarget, autoLock);
}

// The phases are tested one after another rather than with else, so one long step can go from
// fading in through steady to the end. The caller must delete the action once this returns false.
bool CSkeletalAction::Step(float dt)
{
    if (clearing)
    {
        clearTime += dt;
        if (clearDelay <= 0.0f || clearTime >= clearDelay)
        {
            setWeight(0.0f);
            return false;
        }
        // From weight 0.8 with a delay of 0.5, a quarter second gives 0.8 * (1 - 0.5) = 0.4. A
        // delay of 0, which would divide by zero here, has already left above.
        setWeight(clearFrom * (1.0f - clearTime / clearDelay));
        if (getState() != STATE_STOPPED)
            setTime(getTime() + dt * getTimeFactor());
        return true;
    }
    if (getState() != STATE_STOPPED)
        setTime(getTime() + dt * getTimeFactor());
    const float duration = getCoreAnimation()->getDuration();
    if (getState() == STATE_IN)
    {
        if (getTime() < delayIn)
            setWeight(getTime() / delayIn * weightTarget);
        else
        {
            setState(STATE_STEADY);
            setWeight(weightTarget);
        }
    }
    if (getState() == STATE_STEADY)
    {
        if (!autoLock && getTime() >= duration - delayOut)
            setState(STATE_OUT);
        else if (autoLock && getTime() > duration)
        {
            // Held on its last key until cleared or removed.
            setState(STATE_STOPPED);
            setTime(duration);
        }
    }
    if (getState() == STATE_OUT)
    {
        // For a duration of 2, a fade-out of 0.5 and time 1.75 the weight is 0.25 / 0.5, half the
        // target.
        if (getTime() < duration && delayOut > 0.0f)
            setWeight((duration - getTime()) / delayOut * weightTarget);
        else
        {
            setWeight(0.0f);
            return false;
        }
    }
    return true;
}

// ---- CSkeletalMixer

CSkeletalMixer::~CSkeletalMixer() = default;

CalCoreAnimation* CSkeletalMixer::CoreAnimation(int id)
{
    CalCoreModel* core = m_pModel->getCoreModel();
    if (id < 0 || id >= core->getCoreAnimationCount())
        return nullptr;
    return core->getCoreAnimation(id);
}

// With several actions of one animation the newest is found, because executeAction puts new ones
// in front.
CSkeletalAction* CSkeletalMixer::FindAction(int id)
{
    CalCoreAnimation* core = CoreAnimation(id);
    if (!core)
        return nullptr;
    for (CalAnimationAction* action : m_listAnimationAction)
        if (action->getCoreAnimation() == core)
            return static_cast<CSkeletalAction*>(action);
    return nullptr;
}

bool CSkeletalMixer::isActionClearing(int id)
{
    CSkeletalAction* action = FindAction(id);
    return action && action->IsClearing();
}

bool CSkeletalMixer::executeAction(int id, float delayIn, float delayOut, float weight,
                                   bool autoLock)
{
    return executeAction(id, delayIn, delayOut, weight, autoLock, -1, CalQuaternion());
}

bool CSkeletalMixer::executeAction(int id, float delayIn, float delayOut, float weight,
                                   bool autoLock, int boneId, const CalQuaternion& rotation)
{
    CalCoreAnimation* core = CoreAnimation(id);
    if (!core)
        return false;
    auto* action = new (std::nothrow) CSkeletalAction(core);
    if (!action)
        return false;
    CalSkeleton* skeleton = m_pModel->getSkeleton();
    const int bones = skeleton ? int(skeleton->getVectorBone().size()) : 0;
    // updateSkeleton indexes the bones with this number unchecked, so an id out of range becomes
    // -1 here; the action still plays, only without the turn.
    action->boneId = boneId >= 0 && boneId < bones ? boneId : -1;
    action->boneRotation = rotation;
    m_listAnimationAction.push_front(action);
    action->Start(delayIn, delayOut, weight, autoLock);
    return true;
}

bool CSkeletalMixer::clearAction(int id, float delay)
{
    CSkeletalAction* action = FindAction(id);
    if (!action)
        return false;
    action->Clear(delay);
    return true;
}

bool CSkeletalMixer::restartAction(int id, float delay)
{
    CSkeletalAction* action = FindAction(id);
    if (!action)
        return false;
    action->Restart(delay);
    return true;
}

void CSkeletalMixer::restart()
{
    for (CalAnimationAction* action : m_listAnimationAction)
        delete action;
    m_listAnimationAction.clear();
    for (CalAnimationCycle* cycle : m_listAnimationCycle)
        delete cycle;
    m_listAnimationCycle.clear();
    // The table still points at the cycles just deleted; left as it is, blendCycle or clearCycle
    // would reach freed memory through it.
    for (CalAnimation*& animation : m_vectorAnimation)
        animation = nullptr;
    m_animationTime = 0.0f;
    m_animationDuration = 0.0f;
}

void CSkeletalMixer::updateAnimation(float deltaTime)
{
    if (m_animationDuration == 0.0f)
        m_animationTime = 0.0f;
    else
    {
        // The duration is the one worked out at the end of the previous step. With a duration of
        // 2, time 1.9 and a step of 0.3 wrap to 0.2; running backwards, 0.1 minus 0.3 gives -0.2,
        // which becomes 1.8.
        m_animationTime += deltaTime * m_timeFactor;
        if (m_animationTime >= m_animationDuration || m_animationTime < 0.0f)
            m_animationTime = std::fmod(m_animationTime, m_animationDuration);
        if (m_animationTime < 0.0f)
            m_animationTime += m_animationDuration;
    }

    for (auto it = m_listAnimationAction.begin(); it != m_listAnimationAction.end();)
    {
        auto* action = static_cast<CSkeletalAction*>(*it);
        if (action->Step(deltaTime))
        {
            action->checkCallbacks(action->getTime(), m_pModel);
            ++it;
        }
        else
        {
            action->completeCallbacks(m_pModel);
            delete action;
            it = m_listAnimationAction.erase(it);
        }
    }

    float weights = 0.0f, durations = 0.0f;
    for (auto it = m_listAnimationCycle.begin(); it != m_listAnimationCycle.end();)
    {
        CalAnimationCycle* cycle = *it;
        if (cycle->update(deltaTime))
        {
            if (cycle->getState() == CalAnimation::STATE_SYNC)
            {
                weights += cycle->getWeight();
                durations += cycle->getWeight() * cycle->getCoreAnimation()->getDuration();
            }
            cycle->checkCallbacks(m_animationTime, m_pModel);
            ++it;
        }
        else
        {
            // A cycle ends only after clearCycle, which already dropped it from the table.
            cycle->completeCallbacks(m_pModel);
            delete cycle;
            it = m_listAnimationCycle.erase(it);
        }
    }
    // The weighted mean of the synchronised cycles' lengths: lengths 1 and 2 at equal weights give
    // 1.5. Without such a cycle it is 0, which holds the common time at 0 in the next step.
    m_animationDuration = weights > 0.0f ? durations / weights : 0.0f;
}

namespace
{
void BlendTracks(std::vector<CalBone*>& bones, CalCoreAnimation* core, float time, float weight)
{
    for (CalCoreTrack* track : core->getListCoreTrack())
    {
        const int boneId = track->getCoreBoneId();
        if (boneId < 0 || boneId >= int(bones.size()))
            continue;
        CalVector translation;
        CalQuaternion rotation;
        track->getState(time, translation, rotation);
        bones[size_t(boneId)]->blendState(weight, translation, rotation);
    }
}
} // namespace

void CSkeletalMixer::updateSkeleton()
{
    CalSkeleton* skeleton = m_pModel->getSkeleton();
    if (!skeleton)
        return;
    skeleton->clearState();
    std::vector<CalBone*>& bones = skeleton->getVectorBone();

    for (CalAnimationAction* action : m_listAnimationAction)
        BlendTracks(bones, action->getCoreAnimation(), action->getTime(), action->getWeight());
    // Locking here gives actions precedence: the cycles blended next share only the part of a
    // bone's weight that the actions have left. An action at weight 1 hides the cycles on the
    // bones it moves.
    skeleton->lockState();

    for (CalAnimationCycle* cycle : m_listAnimationCycle)
    {
        const float duration = cycle->getCoreAnimation()->getDuration();
        float time;
        if (cycle->getState() == CalAnimation::STATE_SYNC)
        {
            // Stretches the cycle to the common period so that synchronised cycles stay in phase:
            // at common time 0.75 of 1.5, a cycle of length 2 is at 1.0.
            time = m_animationDuration == 0.0f ? 0.0f
                                               : m_animationTime * duration / m_animationDuration;
            const float factor = cycle->getTimeFactor();
            if (factor != 1.0f && duration > 0.0f)
            {
                // Length 2, time 1.5 and factor 2 give 3, wrapped to 1; factor -1 gives -1.5,
                // brought back to 0.5.
                time = std::fmod(time * factor, duration);
                if (time < 0.0f)
                    time += duration;
            }
        }
        else
            time = cycle->getTime();
        BlendTracks(bones, cycle->getCoreAnimation(), time, cycle->getWeight());
    }
    skeleton->lockState();

    // The extra bone rotations of the running actions, in the bone's own frame.
    for (CalAnimationAction* a : m_listAnimationAction)
    {
        auto* action = static_cast<CSkeletalAction*>(a);
        if (action->boneId < 0 || action->getWeight() <= 0.0f)
            continue;
        CalBone* bone = bones[size_t(action->boneId)];
        CalQuaternion turn(0.0f, 0.0f, 0.0f, 1.0f);
        // The turn grows and fades with the action: at weight 0.5 it goes half way from no
        // rotation to the full one, and weights above 1 are held to 1.
        turn.blend(std::fmin(action->getWeight(), 1.0f), action->boneRotation);
        // Whether a track with weight moves this bone decides how the turn can be added. This has
        // to come after the locks above and before calculateState, which carries the turn on to
        // the child bones.
        bool touched = false;
        for (CalAnimationAction* other : m_listAnimationAction)
            touched = touched || (other->getWeight() > 0.0f &&
                                  other->getCoreAnimation()->getCoreTrack(action->boneId));
        for (CalAnimationCycle* cycle : m_listAnimationCycle)
            touched = touched || (cycle->getWeight() > 0.0f &&
                                  cycle->getCoreAnimation()->getCoreTrack(action->boneId));
        if (touched)
        {
            CalQuaternion q = turn;
            q *= bone->getRotation();
            bone->setRotation(q);
        }
        else
        {
            // An untouched bone would fall back to its rest pose in calculateState.
            CalCoreBone* core = bone->getCoreBone();
            CalQuaternion q = turn;
            q *= core->getRotation();
            bone->blendState(1.0f, core->getTranslation(), q);
            bone->lockState();
        }
    }
    skeleton->calculateState();
}
