// CSkeletalMixer: the animation mixer of skeletal models. It keeps Cal3D's cycles (and
// its blending of them) and runs actions of its own, which can be faded out early
// (ClearAction), started again (RestartAction) and carry an extra rotation for one bone
// that is applied after the tracks are blended. Restart drops every running animation.
//
// The mixer replaces the model instance's default mixer (CalModel::setAbstractMixer);
// all actions must be started through this class, never through CalMixer's own
// executeAction.
//
// A cycle's time factor scales its time: a synchronised cycle plays factor times per
// period of the mixer's common time, an asynchronous one advances by factor × the step.
#pragma once

#include <cal3d/animation_action.h>
#include <cal3d/mixer.h>
#include <cal3d/quaternion.h>

#include <list>

class CalCoreAnimation;

class CSkeletalAction : public CalAnimationAction
{
public:
    explicit CSkeletalAction(CalCoreAnimation* core) : CalAnimationAction(core) {}
    ~CSkeletalAction() override;

    void Start(float delayIn, float delayOut, float weight, bool autoLock);
    // Fades from the current weight to 0 over delay (at once for 0 or less).
    void Clear(float delay);
    // Back to time 0, fading in over delay.
    void Restart(float delay);
    // False once the action has ended.
    bool Step(float dt);
    // Between Clear and the end of its fade.
    bool IsClearing() const { return clearing; }

    int boneId = -1;
    CalQuaternion boneRotation;

private:
    float delayIn = 0.0f;
    float delayOut = 0.0f;
    float weightTarget = 1.0f;
    bool autoLock = false;
    // While clearing: the weight at the start of the fade and the fade's length and time.
    bool clearing = false;
    float clearFrom = 0.0f;
    float clearDelay = 0.0f;
    float clearTime = 0.0f;
};

class CSkeletalMixer : public CalMixer
{
public:
    explicit CSkeletalMixer(CalModel* model) : CalMixer(model) {}
    ~CSkeletalMixer() override;

    // Hides CalMixer's form so that every action is one of ours.
    bool executeAction(int id, float delayIn, float delayOut, float weight = 1.0f,
                       bool autoLock = false);
    // The same with an extra rotation of one bone (-1: none) while the action runs.
    bool executeAction(int id, float delayIn, float delayOut, float weight, bool autoLock,
                       int boneId, const CalQuaternion& rotation);
    // The first running action of the animation fades out over delay; false when none runs.
    bool clearAction(int id, float delay);
    // The first running action of the animation starts again; false when none runs.
    bool restartAction(int id, float delay);
    // True when the first running action of the animation is being cleared.
    bool isActionClearing(int id);
    // Every action and cycle stops at once; the common time goes back to 0.
    void restart();

    void updateAnimation(float deltaTime) override;
    void updateSkeleton() override;

    std::list<CalAnimationAction*>& GetActions() { return m_listAnimationAction; }
    std::list<CalAnimationCycle*>& GetCycles() { return m_listAnimationCycle; }

private:
    CalCoreAnimation* CoreAnimation(int id);
    CSkeletalAction* FindAction(int id);
};
