// OdeSystem: the server's physics. One ODE world with its bodies (OdePhysicsWorld), one
// root collision space (a hash space whose members also collide among themselves)
// with the spaces and objects the server builds, and the contact report of each step.
// The server owns it as a member, initialises it in its own initialisation and shuts
// it down in its shutdown; it is the only maker of collision objects and spaces, and
// numbers every object. Server tick only.
//
// One step as the server drives it: BeginStep, EndStep (the collision pass), the
// scripts read the report and create contact joints, StepWorld.
#pragma once

#include "physics/CollideContact.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeCollideReport.h"
#include "physics/OdeCollideSpace.h"
#include "physics/OdePhysicsWorld.h"

class OdeSystem
{
public:
    OdeSystem() = default;
    ~OdeSystem();
    OdeSystem(const OdeSystem&) = delete;
    OdeSystem& operator=(const OdeSystem&) = delete;

    bool Init();
    void Shutdown();

    void BeginStep(float step);
    // The collision pass into the report.
    void EndStep();
    void StepWorld();

    // Null for an unknown kind; the object is numbered and collides with nothing until
    // its creator sets its bits.
    COdeCollideObject* CreateCollideObject(int kind);
    void DestroyCollideObject(COdeCollideObject* object);
    // Null for an unknown kind; the space hangs below the root space.
    COdeCollideSpace* CreateCollideSpace(int kind);
    void DestroyCollideSpace(COdeCollideSpace* space);

    OdePhysicsWorld* GetWorld() const { return world; }
    COdeCollideHashSpace* GetRootSpace() const { return rootSpace; }
    OdeCollideReport* GetReport() const { return report; }
    float GetSimulatedTime() const { return simulatedTime; }
    // A map start begins the simulated time again.
    void ResetSimulatedTime() { simulatedTime = 0.0f; }
    float GetCurrentStep() const { return currentStep; }
    int GetObjectCounter() const { return objectCounter; }

private:
    OdePhysicsWorld* world = nullptr;
    COdeCollideHashSpace* rootSpace = nullptr;
    OdeCollideReport* report = nullptr;
    float simulatedTime = 0.0f;
    float currentStep = 0.0f;
    int objectCounter = 0;
    bool odeInitialised = false;
};
