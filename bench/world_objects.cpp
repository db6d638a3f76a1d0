// links: tnh_world
// One frame of 10,000 world objects, each moved by an ipol controller (a position and a
// rotation curve of 8 linear keys): CWorldObject::Update per object in ns, beside a peer
// in the same run that makes the same curve evaluations and matrix4 products written out
// directly over plain arrays of curves and matrices. Target: the objects within 1.5
// times the peer.
#include "shared/mathdefs.h"
#include "world/TransController.h"
#include "world/WorldObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int OBJECTS = 10000;
// With keys at times 0 to 7, the peer's clock takes 420 steps of STEP to cross its curves.
constexpr int KEYS = 8;
constexpr float STEP = 1.0f / 60.0f;

// The seed varies the curves from object to object, and both benchmarks pass the object's index,
// so they evaluate the same keys. Seed 100 and k = 2 give position (5, 6, 9) and rotation (20,
// 100, 10) in degrees.
void FillCurves(CIpol& pos, CIpol& rot, int seed)
{
    for (int k = 0; k < KEYS; ++k)
    {
        float t = float(k);
        pos.AddKey3f(t, float(seed % 97) + t, float(k * 3), float(seed % 13));
        rot.AddKey3f(t, 10.0f * t, float(seed % 360), 5.0f * t);
    }
}

void BM_WorldObjectsUpdate(benchmark::State& state)
{
    std::vector<std::unique_ptr<CWorldObject>> objects;
    for (int i = 0; i < OBJECTS; ++i)
    {
        auto object = std::make_unique<CWorldObject>();
        // The controller is enabled before it is fetched, and the cast relies on this slot holding
        // a CIpolTransController.
        object->EnableTransController(TRANSCTRL_IPOL, true);
        auto* ipol = static_cast<CIpolTransController*>(object->GetTransController(TRANSCTRL_IPOL));
        FillCurves(ipol->posIpol, ipol->rotIpol, i);
        // This offset and the rotation below must match the peer's offset and orientation, or the
        // two sides would no longer do the same work.
        object->SetLocalOffset(vector3(0, 1, 0));
        object->SetRotationDegrees(vector3(0, float(i % 360), 0));
        objects.push_back(std::move(object));
    }
    int frame = 0;
    for (auto _ : state)
    {
        // Each pass hands Update a new frame number, starting from 1.
        ++frame;
        for (auto& object : objects)
            object->Update(frame, STEP);
        benchmark::DoNotOptimize(objects[OBJECTS / 2]->localMatrix);
    }
    // Inverting the rate gives the time per object: a pass of 1 ms over 10,000 objects reads as
    // 100 ns.
    state.counters["ns_per_object"] =
        benchmark::Counter(double(OBJECTS), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorldObjectsUpdate)->Unit(benchmark::kMicrosecond);

// Holds one object's curves, clock and fixed transforms, with the result of each pass kept in
// local.
struct Peer
{
    CIpol pos;
    CIpol rot;
    float time = 0.0f;
    vector3 pre;
    vector3 offset{0, 1, 0};
    quaternion orientation;
    matrix4 local;
};

void BM_DirectCurvesAndProducts(benchmark::State& state)
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < OBJECTS; ++i)
    {
        auto peer = std::make_unique<Peer>();
        // A bare CIpol is told here that it has three components, as the loop reads value[0] to
        // value[2].
        peer->pos.numComponents = 3;
        peer->rot.numComponents = 3;
        FillCurves(peer->pos, peer->rot, i);
        // SetRotateXYZ takes radians, while the object's setter above takes degrees, hence the
        // factor.
        peer->orientation.SetRotateXYZ(0, float(i % 360) * MATH_DEG2RAD, 0);
        peers.push_back(std::move(peer));
    }
    for (auto _ : state)
    {
        for (auto& p : peers)
        {
            p->time += STEP;
            p->pos.Evaluate(p->time);
            p->rot.Evaluate(p->time);
            quaternion q;
            q.SetRotateXYZ(p->rot.value[0] * MATH_DEG2RAD, p->rot.value[1] * MATH_DEG2RAD,
                           p->rot.value[2] * MATH_DEG2RAD);
            matrix4 r;
            q.ToMatrix4(r);
            matrix4 pre;
            pre.SetTranslation(p->pre);
            matrix4 m = r * pre;
            // The translation is in the last column, so adding the curve's position after the
            // product moves the result without being turned by the rotation.
            m.m[0][3] += p->pos.value[0];
            m.m[1][3] += p->pos.value[1];
            m.m[2][3] += p->pos.value[2];
            matrix4 offset;
            offset.SetTranslation(p->offset);
            matrix4 orientation;
            p->orientation.ToMatrix4(orientation);
            // The order matters: the offset is turned by the curve's rotation, while the fixed
            // orientation comes last and leaves the translation as it is.
            p->local = m * offset * orientation;
        }
        benchmark::DoNotOptimize(peers[OBJECTS / 2]->local);
    }
    state.counters["ns_per_object"] =
        benchmark::Counter(double(OBJECTS), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectCurvesAndProducts)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
