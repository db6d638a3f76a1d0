/*
 * Drives CWorldObject through its public calls and checks what comes back: the saved byte record,
 * transform controllers in their slots, parent chains, property lists, node links, pick handles
 * and frame updates. The record tests run in a circle: one object is saved to a string, the string
 * fills a buffer, a second object loads it, and saving that object must give the same bytes.
 * Controllers are fetched by slot index and cast to the slot's class, so a slot is enabled or
 * loaded before it is used. Tests that expect a path first give the object a CWorld, which makes
 * and destroys it.
 */
#include "RecordBytes.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "world/ObjectProperties.h"
#include "world/Path.h"
#include "world/TransController.h"
#include "world/World.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
std::string Record(CWorldObject& object)
{
    CStoreBuffer buffer;
    // A fatal ASSERT returns void and cannot be used in a function that returns a string. After a
    // failed save the caller still gets the bytes written so far.
    EXPECT_TRUE(object.Save(&buffer));
    return Contents(buffer);
}

// Allows 1e-4 per component, since rotated and interpolated positions carry float rounding.
void ExpectNear(const vector3& a, const vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Numbers the handles it makes and keeps a balance of those still alive. The id counter never goes
// down, so a freed handle's id is not given out again, while live returns to 0 only when creates
// and frees match.
class CountingHandles : public CSelHandleProvider
{
public:
    SelHandle* CreateSelHandle(int kind, void* owner) override
    {
        auto* h = new SelHandle;
        // Raised before use, so the first id is 1 and cannot be confused with the 0 that GetPickID
        // gives when there is no handle.
        h->id = ++counter;
        h->kind = kind;
        h->owner = owner;
        ++live;
        return h;
    }
    void FreeSelHandle(SelHandle* handle) override
    {
        delete handle;
        --live;
    }
    int counter = 0;
    int live = 0;
};
} // namespace

// The record is packed without padding: the one-byte cull flag at 8 puts the next float at 9, so
// the floats after it are unaligned and are read through FloatAt.
TEST(CWorldObject, RecordWithoutControllersIs108BytesAtItsOffsets)
{
    CWorldObject object;
    object.id = 77;
    object.cullDistance = 10.0f;
    object.position.set(1, 2, 3);
    object.rotation.Set(0.5f, 0.5f, 0.5f, 0.5f);
    object.boundsMax.set(4, 5, 6);
    std::string record = Record(object);
    ASSERT_EQ(record.size(), size_t(CWorldObject::COMMON_RECORD_SIZE));
    EXPECT_EQ(IntAt(record, 0), 77);
    EXPECT_EQ(record[4], 1);              // enabled
    EXPECT_EQ(record[8], 1);              // cull by distance
    EXPECT_EQ(FloatAt(record, 9), 10.0f); // cull distance
    // The position starts at 13, so x is at 13 and z at 13 + 2 * 4 = 21.
    EXPECT_EQ(FloatAt(record, 13), 1.0f);
    EXPECT_EQ(FloatAt(record, 21), 3.0f);
    EXPECT_EQ(FloatAt(record, 37 + 12), 0.5f); // rotation w last
    EXPECT_EQ(FloatAt(record, 65 + 12), 1.0f); // attach rotation w
    // The z of boundsMax takes bytes 101 to 104, which leaves 105 to 107 of the 108. Those three
    // stay zero here because no controller is enabled.
    EXPECT_EQ(FloatAt(record, 101), 6.0f);
    EXPECT_EQ(record.substr(105), std::string(3, '\0'));

    CWorldObject loaded;
    CStoreBuffer buffer;
    Fill(buffer, record);
    ASSERT_TRUE(loaded.Load(&buffer));
    // The squared distance must follow the loaded one: 10 * 10 = 100, exact in a float, so plain
    // equality is enough.
    EXPECT_EQ(loaded.cullDistanceSq, 100.0f);
    EXPECT_EQ(loaded.id, 77);
    EXPECT_EQ(Record(loaded), record);
}

TEST(CWorldObject, RecordsWithIpolAndPathControllersReadBackEqual)
{
    CoreSystems core;
    CWorld world;
    CWorldObject object;
    // The world has to be set before the path slot is enabled, because enabling that slot asks the
    // world for a path.
    object.world = &world;
    object.EnableTransController(TRANSCTRL_IPOL, true);
    object.EnableTransController(TRANSCTRL_PATH, true);
    auto* ipol = static_cast<CIpolTransController*>(object.GetTransController(TRANSCTRL_IPOL));
    ipol->AddPosKey(0, 0, 0, 0);
    ipol->AddPosKey(2, 10, 0, 0);
    ipol->AddRotKey(0, 0, 0, 0);
    // Distinct values make a setting that Save writes but Load drops show up as a difference
    // between the two records.
    ipol->preTranslation.set(1, 0, 0);
    ipol->posIpol.SetTimeOffset(0.25f);
    ipol->timeSource = TIMESOURCE_LOCAL;
    auto* pathCtrl = static_cast<CPathTransController*>(object.GetTransController(TRANSCTRL_PATH));
    ASSERT_NE(pathCtrl->GetPath(), nullptr);
    pathCtrl->GetPath()->AddPoint(0, vector3(0, 0, 0), quaternion());
    pathCtrl->GetPath()->AddPoint(1, vector3(0, 8, 0), quaternion());
    pathCtrl->SetTimeScale(2.0f);
    pathCtrl->SetPathPosition(vector3(1, 2, 3));
    std::string record = Record(object);
    EXPECT_GT(record.size(), size_t(CWorldObject::COMMON_RECORD_SIZE));

    // A separate world keeps the path counts apart: the loaded object must make its path in its
    // own world, giving exactly 1 there whatever the first world holds.
    CWorld otherWorld;
    CWorldObject loaded;
    loaded.world = &otherWorld;
    CStoreBuffer buffer;
    Fill(buffer, record);
    ASSERT_TRUE(loaded.Load(&buffer));
    // Nothing may be left over: a Load that stopped short would leave the next reader of the
    // buffer at the wrong byte.
    EXPECT_EQ(buffer.GetRemaining(), 0);
    EXPECT_EQ(Record(loaded), record);
    auto* loadedPath =
        static_cast<CPathTransController*>(loaded.GetTransController(TRANSCTRL_PATH));
    ASSERT_NE(loadedPath->GetPath(), nullptr);
    EXPECT_EQ(loadedPath->GetPath()->GetPointCount(), 2);
    EXPECT_EQ(otherWorld.GetPathCount(), 1);

    // Disabling the slot has the world destroy the controller's path.
    loaded.EnableTransController(TRANSCTRL_PATH, false);
    EXPECT_EQ(otherWorld.GetPathCount(), 0);
    // Reset lets go of the controllers too, so the first world's path is destroyed without
    // disabling the slot by hand.
    object.Reset();
    EXPECT_EQ(world.GetPathCount(), 0);
}

TEST(CWorldObject, FlaggedBoneSlotReadsItsBaseRecordAndKeepsTheIdentity)
{
    std::string record = Bytes().Common(3).data;
    // Byte 107 flags the bone slot. Load then expects that controller's own record right behind
    // the 108 common bytes, here just one int with the time source.
    record[107] = 1;
    record += Bytes().Int(TIMESOURCE_GLOBAL).data;
    CWorldObject object;
    CStoreBuffer buffer;
    Fill(buffer, record);
    ASSERT_TRUE(object.Load(&buffer));
    auto* bone = object.GetTransController(TRANSCTRL_BONE);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->GetKind(), TRANSCTRL_KIND_BONE);
    EXPECT_EQ(bone->timeSource, TIMESOURCE_GLOBAL);
    object.position.set(1, 2, 3);
    // Writing position directly goes round SetPosition, so the dirty flag is raised by hand before
    // Update.
    object.transformDirty = 1;
    object.Update(1, 0.1f);
    ExpectNear(object.GetWorldPosition(), vector3(1, 2, 3));
}

TEST(CWorldObject, CutRecordsFail)
{
    CoreSystems core;
    CaptureConsole console;
    CWorld world;
    CWorldObject source;
    source.world = &world;
    source.EnableTransController(TRANSCTRL_IPOL, true);
    source.EnableTransController(TRANSCTRL_PATH, true);
    std::string record = Record(source);
    CStoreBuffer buffer;
    // Tries each proper prefix, from an empty buffer to one byte short, so the cut falls in the
    // common part as well as inside the controller records. The failing length is printed with the
    // message.
    for (size_t cut = 0; cut < record.size(); ++cut)
    {
        CWorldObject object;
        object.world = &world;
        Fill(buffer, record.substr(0, cut));
        EXPECT_FALSE(object.Load(&buffer)) << cut;
        // A Load that fails late may already have made a path in the shared world. Resetting after
        // each round is what lets the count below come out as 0.
        object.Reset();
    }
    source.Reset();
    EXPECT_EQ(world.GetPathCount(), 0);
}

TEST(CWorldObject, UpdateRunsOncePerFrameAndNotWhenDisabled)
{
    CWorldObject object;
    object.EnableTransController(TRANSCTRL_IPOL, true);
    auto* ipol = static_cast<CIpolTransController*>(object.GetTransController(TRANSCTRL_IPOL));
    ipol->AddPosKey(0, 0, 0, 0);
    ipol->AddPosKey(10, 10, 0, 0);
    ipol->posIpol.repType = REPTYPE_ONESHOT;
    object.Update(1, 1.0f);
    // Frame number 1 again, so this call does nothing: the clocks stay at 1.0 instead of reaching
    // 2.0.
    object.Update(1, 1.0f);
    EXPECT_EQ(object.accumulatedTime, 1.0f);
    EXPECT_EQ(ipol->ownTime, 1.0f);
    // The keys go from x = 0 at time 0 to x = 10 at time 10, so time 1 gives x = 1.
    ExpectNear(object.GetWorldPosition(), vector3(1, 0, 0));

    object.SetEnabled(false);
    // The frame number is new, so only the disabled state can hold this update back.
    object.Update(2, 1.0f);
    EXPECT_EQ(object.accumulatedTime, 1.0f);
    ExpectNear(object.GetWorldPosition(), vector3(1, 0, 0));

    object.ResetTime(false);
    EXPECT_EQ(ipol->ownTime, 0.0f);
    EXPECT_EQ(object.accumulatedTime, 0.0f);
}

TEST(CWorldObject, ParentChainPlacesChildren)
{
    CWorldObject grand;
    CWorldObject parent;
    CWorldObject child;
    grand.SetPosition(vector3(10, 0, 0));
    parent.SetParent(&grand);
    parent.attachOffset.set(0, 5, 0);
    child.SetParent(&parent);
    child.attachOffset.set(0, 0, 2);
    child.SetPosition(vector3(100, 100, 100)); // ignored while attached

    // The root position is that of the topmost ancestor alone, without the attach offsets on the
    // way down.
    EXPECT_EQ(child.GetRootPosition(), vector3(10, 0, 0));
    // Offsets add up along the chain: (10, 0, 0) + (0, 5, 0) + (0, 0, 2) = (10, 5, 2).
    ExpectNear(child.GetWorldPosition(), vector3(10, 5, 2));
    // The parent's rotation turns the child's offset: 90 degrees about Y takes +Z to +X.
    parent.SetRotationDegrees(vector3(0, 90, 0));
    // The child's offset (0, 0, 2) becomes (2, 0, 0), giving (10, 5, 0) + (2, 0, 0). The parent's
    // own offset is not turned, as its rotation acts only on what hangs below it.
    ExpectNear(child.GetWorldPosition(), vector3(12, 5, 0));

    // Detaching comes first, because a child's own position does not place it while it has a
    // parent.
    child.SetParent(nullptr);
    child.SetPosition(vector3(1, 1, 1));
    ExpectNear(child.GetWorldPosition(), vector3(1, 1, 1));
    // A chain that would come back to itself is refused.
    grand.SetParent(&parent);
    EXPECT_EQ(grand.GetParent(), nullptr);

    CBBox box = parent.GetWorldBBox();
    ExpectNear(box.min, vector3(10, 5, 0));
    parent.boundsMin.set(-1, -1, -1);
    parent.SetLocalOffset(vector3(0, 3, 0));
    // The local offset shifts the bounds: (-1, -1, -1) + (0, 3, 0) = (-1, 2, -1).
    ExpectNear(parent.GetLocalBounds().min, vector3(-1, 2, -1));
}

TEST(CWorldObject, PropertiesOfTheBase)
{
    CWorldObject object;
    object.SetName("thing");
    object.id = 12;
    object.SetRotationDegrees(vector3(-45, 0, 0));
    CObjectProperties list;
    object.GetProperties(&list);
    // The list is compared index by index, so the order of these rows matters as much as their
    // contents. A property added to or moved within the base needs the same change here.
    struct Row
    {
        const char* category;
        const char* name;
        int type;
        int flags;
    } const rows[] = {
        {"Object", "Name", PROPTYPE_String, 2},
        {"Object", "ID", PROPTYPE_Int, 2},
        {"Object", "bEnabled", PROPTYPE_Bool, 1},
        {"Object", "bHiddenEd", PROPTYPE_Bool, 1},
        {"Object", "bIgnorePickObjEd", PROPTYPE_Bool, 1},
        {"Movement", "Position", PROPTYPE_Vector3, 1},
        {"Movement", "Rotation", PROPTYPE_Rotation, 1},
        {"Display", "bCullByDistance", PROPTYPE_Bool, 1},
        {"Display", "CullDistance", PROPTYPE_Float, 1},
        {"Display", "bCullInFogOfWar", PROPTYPE_Bool, 1},
    };
    // Fatal on purpose: with a different count the loop would read past the end of rows.
    ASSERT_EQ(list.GetPropertiesNum(), int(std::size(rows)));
    for (int i = 0; i < list.GetPropertiesNum(); ++i)
    {
        EXPECT_STREQ(list.GetPropertyCategory(i), rows[i].category);
        EXPECT_STREQ(list.GetPropertyName(i), rows[i].name);
        EXPECT_EQ(list.GetPropertyType(i), rows[i].type);
        EXPECT_EQ(list.GetPropertyFlags(i), rows[i].flags);
    }
    EXPECT_STREQ(list.GetValS("Object", "Name"), "thing");
    // The angle -45 comes back as -45 + 360 = 315.
    EXPECT_NEAR(list.GetValRot("Movement", "Rotation").x, 315.0f, 1e-3f); // wrapped

    // Nothing changed and not all: nothing applies.
    object.cullDistance = 55.0f;
    // The list still holds the cull distance read before 55 was set, so applying unchanged entries
    // would overwrite the newer value.
    object.SetProperties(&list, false);
    EXPECT_EQ(object.cullDistance, 55.0f);
    list.SetValF("Display", "CullDistance", -5.0f);
    list.SetValS("Object", "Name", "renamed");
    object.SetProperties(&list, false);
    // A negative distance is held at 0 and the square follows it. Squaring the raw -5 would have
    // given 25.
    EXPECT_EQ(object.cullDistance, 0.0f);
    EXPECT_EQ(object.cullDistanceSq, 0.0f);
    EXPECT_STREQ(object.GetName(), "thing"); // names are never applied
    list.SetValVec3("Movement", "Position", vector3(4, 5, 6));
    list.SetValB("Object", "bEnabled", false);
    object.SetProperties(&list, false);
    EXPECT_EQ(object.GetPosition(), vector3(4, 5, 6));
    EXPECT_FALSE(object.IsEnabled());
}

TEST(CWorldObject, ControllerPropertiesApplyOnlyWhenChanged)
{
    CoreSystems core;
    CWorld world;
    CWorldObject object;
    object.world = &world;
    // With this set, the property list goes on past the base entries with a group for each offered
    // controller.
    object.offersControllerProperties = 1;
    CObjectProperties list;
    object.GetProperties(&list);
    // A controller that is not enabled offers its bEnabled switch but not its settings.
    EXPECT_FALSE(list.IsValid("Ipol Transform Controller", "TimeSource"));

    // "all" does not enable a controller whose flag did not change.
    object.SetProperties(&list, true);
    EXPECT_EQ(object.GetTransController(TRANSCTRL_IPOL), nullptr);
    list.SetValB("Ipol Transform Controller", "bEnabled", true);
    object.SetProperties(&list, false);
    ASSERT_NE(object.GetTransController(TRANSCTRL_IPOL), nullptr);

    // A new list is needed: the first was filled before the controller existed and has no entries
    // for its settings.
    CObjectProperties full;
    object.GetProperties(&full);
    EXPECT_EQ(full.GetPropertyType(11), PROPTYPE_Abstract);
    EXPECT_STREQ(full.GetValEnum("Ipol Transform Controller", "TimeSource"), "Object");
    full.SetValEnum("Ipol Transform Controller", "TimeSource", "Global");
    full.SetValF("Ipol Transform Controller", "PosIpolTimeOffset", 0.5f);
    full.SetValB("Path Transform Controller", "bEnabled", true);
    object.SetProperties(&full, false);
    auto* ipol = static_cast<CIpolTransController*>(object.GetTransController(TRANSCTRL_IPOL));
    EXPECT_EQ(ipol->timeSource, TIMESOURCE_GLOBAL);
    EXPECT_EQ(ipol->posIpol.timeOffset, 0.5f);
    ASSERT_NE(object.GetTransController(TRANSCTRL_PATH), nullptr);

    CObjectProperties withPath;
    object.GetProperties(&withPath);
    withPath.SetValRot("Path Transform Controller", "PathRotation", vector3(0, 90, 0));
    withPath.SetValF("Path Transform Controller", "TimeOffset", 3.0f);
    object.SetProperties(&withPath, false);
    auto* path = static_cast<CPathTransController*>(object.GetTransController(TRANSCTRL_PATH));
    // The offset has an upper limit of 1, so the 3.0 from the list is stored as 1.0.
    EXPECT_EQ(path->timeOffset, 1.0f);
    // A turn of 90 degrees about Y is a quaternion with y = sin(45 degrees) = sqrt(0.5), about
    // 0.7071.
    EXPECT_NEAR(path->GetPath()->rotation.y, std::sqrt(0.5f), 1e-5f);
    object.Reset();
}

TEST(CWorldObject, PathSlotMakesAPathOrSaysWhy)
{
    CoreSystems core;
    CaptureConsole console;
    CWorld world;
    world.idCounter = 4;
    CWorldObject object;
    object.world = &world;
    object.SetPosition(vector3(3, 0, 0));
    object.EnableTransController(TRANSCTRL_PATH, true);
    // The name takes the counter's value of 4, while the id is the next number, 5.
    CPath* path = world.FindPath("path4");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->id, 5);
    EXPECT_TRUE(path->followsParent);
    EXPECT_TRUE(path->linked);
    EXPECT_EQ(path->GetPosition(), vector3(3, 0, 0));
    // The object's moves carry its path along.
    object.SetPosition(vector3(7, 0, 0));
    EXPECT_EQ(path->GetPosition(), vector3(7, 0, 0));
    object.Reset();
    EXPECT_EQ(world.GetPathCount(), 0);

    // Without a world nothing can make the path. The controller still goes into its slot, so
    // Update has to cope with a null path.
    CWorldObject loose;
    loose.EnableTransController(TRANSCTRL_PATH, true);
    EXPECT_NE(console.text.find("Couldn't create path object\n"), std::string::npos);
    ASSERT_NE(loose.GetTransController(TRANSCTRL_PATH), nullptr);
    loose.Update(1, 0.5f);
    ExpectNear(loose.GetWorldPosition(),
               vector3(0, 0, 0)); // a path-less controller is the identity
}

TEST(CWorldObject, NodeLinksAndPickHandles)
{
    CWorldObject object;
    CWorldNodeLink* first = object.GetFreeNodeLink();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->object, &object);
    // A link counts as free until it points to a node that is in a tree, so asking twice does not
    // add a second one.
    EXPECT_EQ(object.GetFreeNodeLink(), first); // still free
    CWorldNode node;
    CBBox box(vector3(0, 0, 0), vector3(1, 1, 1));
    auto tree = std::make_unique<CQuadTree>(box);
    node.tree = tree.get();
    first->node = &node;
    CWorldNodeLink* second = object.GetFreeNodeLink();
    EXPECT_NE(second, first);
    EXPECT_EQ(object.GetWorldNodeCount(), 2);
    node.tree = nullptr; // a node that left its tree frees the link
    EXPECT_EQ(object.GetFreeNodeLink(), first);
    first->node = &node;
    // With true the links also let go of their nodes. The link itself stays in the object and can
    // still be read at index 0.
    object.ResetTime(true);
    EXPECT_EQ(object.GetWorldNode(0)->node, nullptr);

    CountingHandles handles;
    // The provider is a local object registered globally, so it must be taken out again before the
    // test ends, and only after Reset has handed the handle back to it.
    SetSelHandleProvider(&handles);
    EXPECT_EQ(object.GetPickID(), 0);
    object.CreatePickHandle();
    // The second call keeps the existing handle: the id stays 1 and one handle is alive.
    object.CreatePickHandle();
    EXPECT_EQ(object.GetPickID(), 1);
    EXPECT_EQ(handles.live, 1);
    object.SetName("n");
    object.id = 9;
    object.paused = 1;
    object.cullDistance = 33.0f;
    object.Reset();
    SetSelHandleProvider(nullptr);
    EXPECT_EQ(handles.live, 0);
    EXPECT_EQ(object.GetWorldNodeCount(), 0);
    EXPECT_EQ(object.id, 0);
    EXPECT_STREQ(object.GetName(), "");
    EXPECT_EQ(object.paused, 0);
    EXPECT_EQ(object.cullDistance, 33.0f); // cull settings stay
    EXPECT_EQ(object.resetFlag, 1);
}

TEST(CWorldObject, EditorFreezesControllersWhileAsked)
{
    CoreSystems core;
    WorldEngineHooks hooks;
    hooks.engineKind = [] { return WORLD_ENGINE_EDITOR; };
    SetWorldEngineHooks(hooks);
    core.varSystem.CreateVar("ed_updatetransctrls", "0", 0, nullptr);
    CWorldObject object;
    object.EnableTransController(TRANSCTRL_IPOL, true);
    auto* ipol = static_cast<CIpolTransController*>(object.GetTransController(TRANSCTRL_IPOL));
    ipol->AddPosKey(0, 0, 0, 0);
    ipol->AddPosKey(10, 10, 0, 0);
    object.Update(1, 1.0f);
    // The variable is "0", so the controller's clock stands still even though the object was
    // updated.
    EXPECT_EQ(ipol->ownTime, 0.0f);
    ExpectNear(object.GetWorldPosition(), vector3(0, 0, 0));
    core.varSystem.SetVar("ed_updatetransctrls", "1");
    object.Update(2, 1.0f);
    // The curve follows the object's time, which ran on while the controllers stood.
    ExpectNear(object.GetWorldPosition(), vector3(2, 0, 0));
    // The hooks outlive the test, so the defaults go back in to keep later tests from running as
    // the editor.
    SetWorldEngineHooks(WorldEngineHooks());
}
