// The properties every world object offers, and those of its ipol and path controllers
// for the kinds that offer controller properties.
#include "shared/mathdefs.h"
#include "world/ObjectProperties.h"
#include "world/TransController.h"
#include "world/WorldObject.h"

namespace
{
const char* const OBJECT = "Object";
const char* const MOVEMENT = "Movement";
const char* const DISPLAY = "Display";
const char* const IPOL_CTRL = "Ipol Transform Controller";
const char* const PATH_CTRL = "Path Transform Controller";
const char* const TIME_SOURCES[] = {"Local", "Object", "World", "Global"};

// The call yields yaw first, but the vector holds pitch in x, yaw in y and roll in z.
// SetProperties relies on that order when it turns the path rotation back into a quaternion, so
// both sides have to change together.
vector3 Degrees(const quaternion& q)
{
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    q.ToYawPitchRoll(yaw, pitch, roll, true, true);
    return vector3(pitch, yaw, roll);
}

// AddEnum takes the names but no selection, so the entry is looked up again and its number written
// into it. The number is the controller's own timeSource, which follows the order of TIME_SOURCES:
// 0 is Local, 2 is World.
void AddTimeSource(CObjectProperties* list, const char* category, int selected)
{
    CPropertyEnum names;
    for (const char* entry : TIME_SOURCES)
        names.Add(entry);
    list->AddEnum(category, "TimeSource", &names, PROPERTY_ARCHIVE);
    if (CObjectProperty* p = list->Find(category, "TimeSource"))
        p->intValue = selected;
}

// Decides whether SetProperties may read a value. `all` lifts the test for modification but not
// the one for validity, so a property that is not valid in the list leaves its field as it was.
bool Take(const CObjectProperties* list, const char* category, const char* name, bool all)
{
    return list->IsValid(category, name) && (all || list->IsModified(category, name));
}
} // namespace

// Name and ID are marked as not settable, and SetProperties does not read them. Each controller's
// bEnabled is listed even while that controller is off, so that it can be switched on; its other
// values appear once it is enabled and exists.
void CWorldObject::GetProperties(CObjectProperties* list)
{
    list->AddS(OBJECT, "Name", name, PROPERTY_NOSET);
    list->AddI(OBJECT, "ID", id, PROPERTY_NOSET);
    list->AddB(OBJECT, "bEnabled", enabled != 0, PROPERTY_ARCHIVE);
    list->AddB(OBJECT, "bHiddenEd", hiddenInEditor != 0, PROPERTY_ARCHIVE);
    list->AddB(OBJECT, "bIgnorePickObjEd", notPickable != 0, PROPERTY_ARCHIVE);
    list->AddVec3(MOVEMENT, "Position", position, PROPERTY_ARCHIVE);
    list->AddRot(MOVEMENT, "Rotation", Degrees(rotation), PROPERTY_ARCHIVE);
    list->AddB(DISPLAY, "bCullByDistance", cullByDistance != 0, PROPERTY_ARCHIVE);
    list->AddF(DISPLAY, "CullDistance", cullDistance, PROPERTY_ARCHIVE);
    list->AddB(DISPLAY, "bCullInFogOfWar", cullInFogOfWar != 0, PROPERTY_ARCHIVE);
    if (!offersControllerProperties)
        return;

    list->AddB(IPOL_CTRL, "bEnabled", controllerEnabled[TRANSCTRL_IPOL] != 0, PROPERTY_ARCHIVE);
    // The cast relies on the slot index: the ipol slot must hold a CIpolTransController and the
    // path slot a CPathTransController. An empty slot gives null, which is tested below.
    auto* ipol = static_cast<CIpolTransController*>(controllers[TRANSCTRL_IPOL]);
    if (controllerEnabled[TRANSCTRL_IPOL] && ipol)
    {
        // These two are listed without a value, and SetProperties does not read them back.
        list->AddAbstract(IPOL_CTRL, "Position", PROPERTY_ARCHIVE);
        list->AddAbstract(IPOL_CTRL, "Rotation", PROPERTY_ARCHIVE);
        list->AddVec3(IPOL_CTRL, "PreTranslateRotation", ipol->preTranslation, PROPERTY_ARCHIVE);
        list->AddF(IPOL_CTRL, "PosIpolTimeOffset", ipol->posIpol.timeOffset, PROPERTY_ARCHIVE);
        list->AddF(IPOL_CTRL, "RotIpolTimeOffset", ipol->rotIpol.timeOffset, PROPERTY_ARCHIVE);
        AddTimeSource(list, IPOL_CTRL, ipol->timeSource);
    }
    list->AddB(PATH_CTRL, "bEnabled", controllerEnabled[TRANSCTRL_PATH] != 0, PROPERTY_ARCHIVE);
    auto* path = static_cast<CPathTransController*>(controllers[TRANSCTRL_PATH]);
    if (controllerEnabled[TRANSCTRL_PATH] && path)
    {
        list->AddAbstract(PATH_CTRL, "Path", PROPERTY_ARCHIVE);
        list->AddVec3(PATH_CTRL, "PathPosition", path->pathPosition, PROPERTY_ARCHIVE);
        list->AddRot(PATH_CTRL, "PathRotation", Degrees(path->pathRotation), PROPERTY_ARCHIVE);
        list->AddF(PATH_CTRL, "TimeScale", path->timeScale, PROPERTY_ARCHIVE);
        list->AddF(PATH_CTRL, "TimeOffset", path->timeOffset, PROPERTY_ARCHIVE);
        AddTimeSource(list, PATH_CTRL, path->timeSource);
    }
}

// Applies the list to the object. Enabling, position and rotation go through their setters, while
// the plain flags are written directly as 0 or 1. Each controller's switch is handled before its
// values, so a controller enabled by this call can take its values in the same call.
void CWorldObject::SetProperties(CObjectProperties* list, bool all)
{
    if (Take(list, OBJECT, "bEnabled", all))
        SetEnabled(list->GetValB(OBJECT, "bEnabled"));
    if (Take(list, OBJECT, "bHiddenEd", all))
        hiddenInEditor = list->GetValB(OBJECT, "bHiddenEd") ? 1 : 0;
    if (Take(list, OBJECT, "bIgnorePickObjEd", all))
        notPickable = list->GetValB(OBJECT, "bIgnorePickObjEd") ? 1 : 0;
    if (Take(list, MOVEMENT, "Position", all))
        SetPosition(list->GetValVec3(MOVEMENT, "Position"));
    if (Take(list, MOVEMENT, "Rotation", all))
        SetRotationDegrees(list->GetValRot(MOVEMENT, "Rotation"));
    if (Take(list, DISPLAY, "bCullByDistance", all))
        cullByDistance = list->GetValB(DISPLAY, "bCullByDistance") ? 1 : 0;
    if (Take(list, DISPLAY, "CullDistance", all))
    {
        float distance = list->GetValF(DISPLAY, "CullDistance");
        // Zero and negative distances both become 0. The square is stored beside the distance and
        // has to be renewed with it: 30 gives 900, and -5 gives 0 for both.
        cullDistance = distance > 0.0f ? distance : 0.0f;
        cullDistanceSq = cullDistance * cullDistance;
    }
    if (Take(list, DISPLAY, "bCullInFogOfWar", all))
        cullInFogOfWar = list->GetValB(DISPLAY, "bCullInFogOfWar") ? 1 : 0;
    if (!offersControllerProperties)
        return;

    // Controller properties are taken only when changed, whatever `all` says.
    if (Take(list, IPOL_CTRL, "bEnabled", false))
        EnableTransController(TRANSCTRL_IPOL, list->GetValB(IPOL_CTRL, "bEnabled"));
    // Looked up after the switch above, so the test sees the state that step left behind. If the
    // controller is now off, the rest of the ipol values are ignored.
    auto* ipol = static_cast<CIpolTransController*>(controllers[TRANSCTRL_IPOL]);
    if (controllerEnabled[TRANSCTRL_IPOL] && ipol)
    {
        if (Take(list, IPOL_CTRL, "PreTranslateRotation", false))
            ipol->preTranslation = list->GetValVec3(IPOL_CTRL, "PreTranslateRotation");
        if (Take(list, IPOL_CTRL, "PosIpolTimeOffset", false))
            ipol->posIpol.SetTimeOffset(list->GetValF(IPOL_CTRL, "PosIpolTimeOffset"));
        if (Take(list, IPOL_CTRL, "RotIpolTimeOffset", false))
            ipol->rotIpol.SetTimeOffset(list->GetValF(IPOL_CTRL, "RotIpolTimeOffset"));
        if (Take(list, IPOL_CTRL, "TimeSource", false))
            ipol->timeSource = list->GetValEnumI(IPOL_CTRL, "TimeSource");
        // Set whenever the controller is on, even if none of its values were taken, so the
        // transform is marked for renewal after each such call.
        controllersDirty = 1;
        transformDirty = 1;
    }
    if (Take(list, PATH_CTRL, "bEnabled", false))
        EnableTransController(TRANSCTRL_PATH, list->GetValB(PATH_CTRL, "bEnabled"));
    // Same order as for the ipol controller: switch first, then look at the slot, then take the
    // values.
    auto* path = static_cast<CPathTransController*>(controllers[TRANSCTRL_PATH]);
    if (controllerEnabled[TRANSCTRL_PATH] && path)
    {
        if (Take(list, PATH_CTRL, "PathPosition", false))
            path->SetPathPosition(list->GetValVec3(PATH_CTRL, "PathPosition"));
        if (Take(list, PATH_CTRL, "PathRotation", false))
        {
            // The list holds degrees and SetRotateXYZ is given radians, so 90 becomes about 1.571.
            // The result goes through the setter instead of into pathRotation directly.
            vector3 degrees = list->GetValRot(PATH_CTRL, "PathRotation");
            quaternion q;
            q.SetRotateXYZ(degrees.x * MATH_DEG2RAD, degrees.y * MATH_DEG2RAD,
                           degrees.z * MATH_DEG2RAD);
            path->SetPathRotation(q);
        }
        if (Take(list, PATH_CTRL, "TimeScale", false))
            path->SetTimeScale(list->GetValF(PATH_CTRL, "TimeScale"));
        if (Take(list, PATH_CTRL, "TimeOffset", false))
            path->SetTimeOffset(list->GetValF(PATH_CTRL, "TimeOffset"));
        if (Take(list, PATH_CTRL, "TimeSource", false))
            path->timeSource = list->GetValEnumI(PATH_CTRL, "TimeSource");
        controllersDirty = 1;
        transformDirty = 1;
    }
}
