// links: tnh_server
// The server's frame writer: SendFrames codes 500 entity state sets of three floats, one
// of which changes every frame, for 8 spawned in-process clients that acknowledged the
// frame before. Beside it, in the same run, a plain field diff (length compare and
// memcmp per field over sets looked up beforehand) writes the same message bytes into
// a flat buffer. Counters: ns per entity per client, and the bytes one moving entity
// costs in a frame (the format's minimum is 9: op, index, field, float, end).
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "network/NetworkMessage.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/Server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// What the server's own game set-up would set (the server names this a friend).
struct ServerTestAccess
{
    static void SetInitialised(CServer& server, bool value)
    {
        server.gameServerInitialised = value;
    }
    static void SetLocalState(CServer& server, bool value) { server.localState = value; }
    static void SetWorld(CServer& server, CWorld* world) { server.world = world; }
};

namespace
{

constexpr int CLIENTS = 8;
constexpr int ENTITIES = 500;
constexpr int FIRST_INDEX = CLIENTS + 1;
// Shown beside the figures measured here.
constexpr double REFERENCE_NS_PER_MOVING_ENTITY = 306.0;
constexpr int MINIMUM_BYTES = 9;

struct FrameRig
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CServer server;
    CSVWorld* world = nullptr;
    float clock = 0.0f;

    FrameRig()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("sv_maxclients", std::to_string(CLIENTS).c_str(), 4, nullptr);
        if (!server.Init() || !server.CreateClientSlots())
            std::abort();
        world = static_cast<CSVWorld*>(server.CreateWorld());
        if (!world || !world->Init())
            std::abort();
        ServerTestAccess::SetWorld(server, world);
        ServerTestAccess::SetInitialised(server, true);
        // States travel in the frames, as to clients over UDP.
        ServerTestAccess::SetLocalState(server, false);
        server.playKind = CServer::MAP_KIND_MAP;
        server.ResetFrames();
        for (int i = 0; i < CLIENTS; ++i)
        {
            CSVClient& slot = *server.GetClient(i);
            slot.Init(nullptr, nullptr, 0x0100007F, uint16_t(5000 + i), false);
            slot.state = CSVClient::STATE_SPAWNED;
            slot.clientId = i + 1;
        }
        for (int k = 0; k < ENTITIES; ++k)
        {
            const int index = FIRST_INDEX + k;
            auto* entity = static_cast<CSVEntity*>(world->CreateEntity("e", true));
            entity->entityIndex = index;
            world->SetEntitySlot(index - 1, entity);
            for (int i = 0; i < CLIENTS; ++i)
                entity->SetClientKnows(i, 1);
            Fill(*server.GetFrames().baseline.AllocStates(index), 0);
        }
        // Two frames, so that the next one has an acknowledged base.
        NextFrame();
        NextFrame();
    }
    ~FrameRig()
    {
        server.FreeClientSlots();
        server.DestroyWorld();
        server.Shutdown();
        varSystem.ReleaseOwner(&server);
        cmdSystem.RemoveAll();
        varSystem.RemoveAll();
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
    }

    static void Fill(CObjectStates& states, int frame)
    {
        states.Clear();
        const float values[3] = {float(frame), 1.0f, 2.0f};
        for (int f = 1; f <= 3; ++f)
        {
            states.UseState(f);
            states.WriteFloat(f, values[f - 1]);
        }
    }
    // A new frame whose entity sets differ from the last one in field 1; every client
    // acknowledged the last frame.
    void NextFrame()
    {
        server.NewFrame();
        const int counter = server.GetFrameCounter();
        for (int k = 0; k < ENTITIES; ++k)
            Fill(*server.GetFrames().Newest().AllocStates(FIRST_INDEX + k), counter);
        for (int i = 0; i < CLIENTS; ++i)
            server.GetClient(i)->acknowledgedFrame = counter - 1;
    }
    // What the channels queued leaves, so the next frame starts empty.
    int Drain()
    {
        int queued = 0;
        clock += 0.05f;
        for (int i = 0; i < CLIENTS; ++i)
        {
            NetChannel& channel = server.GetClient(i)->channel;
            queued += channel.GetPendingLength();
            channel.SendPacket(clock);
            channel.GetPacketMessage().Clear();
        }
        return queued;
    }
};

FrameRig& Rig()
{
    static FrameRig* rig = new FrameRig;
    return *rig;
}

double NsPerEntityClient(double seconds, benchmark::IterationCount iterations)
{
    return iterations ? seconds * 1e9 / (double(ENTITIES) * CLIENTS * double(iterations)) : 0.0;
}

// The bytes of one moving entity's message, coded on its own.
int BytesPerMovingEntity(FrameRig& rig)
{
    CServerFrame& newest = rig.server.GetFrames().Newest();
    CServerFrame* base = rig.server.GetFrames().Behind(1);
    NetworkMessage message;
    message.Alloc(NET_PACKET_SIZE);
    message.WriteByte(15);
    message.WriteShort(FIRST_INDEX);
    WriteStatesDelta(message, *newest.FindStates(FIRST_INDEX), base->FindStates(FIRST_INDEX));
    return message.GetLength();
}

void BM_SendFrames(benchmark::State& state)
{
    FrameRig& rig = Rig();
    int queued = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        rig.NextFrame();
        const auto start = std::chrono::steady_clock::now();
        rig.server.SendFrames();
        const auto end = std::chrono::steady_clock::now();
        const double t = std::chrono::duration<double>(end - start).count();
        seconds += t;
        state.SetIterationTime(t);
        queued = rig.Drain();
    }
    const int bytes = BytesPerMovingEntity(rig);
    state.counters["ns_per_entity_client"] = NsPerEntityClient(seconds, state.iterations());
    state.counters["bytes_per_moving_entity"] = bytes;
    state.counters["queued_bytes_per_client"] = double(queued) / CLIENTS;
    state.counters["reference_ns"] = REFERENCE_NS_PER_MOVING_ENTITY;
    state.counters["minimum_bytes"] = MINIMUM_BYTES;
}
BENCHMARK(BM_SendFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same messages, written by comparing each field's length and bytes with memcmp.
size_t PlainDiff(const std::vector<const CObjectStates*>& fresh,
                 const std::vector<const CObjectStates*>& base, uint8_t* out)
{
    uint8_t* p = out;
    for (int k = 0; k < ENTITIES; ++k)
    {
        const CObjectStates& n = *fresh[size_t(k)];
        const CObjectStates& b = *base[size_t(k)];
        const int index = FIRST_INDEX + k;
        *p++ = 15;
        *p++ = uint8_t(index & 0xFF);
        *p++ = uint8_t(index >> 8);
        for (int f = 1; f <= n.GetHighestUsed(); ++f)
        {
            const CObjectStates::Slot* ns = n.GetSlot(f);
            const CObjectStates::Slot* bs = b.GetSlot(f);
            const int length = ns->buffer.GetLength();
            if (!ns->used || (bs->used && bs->buffer.GetLength() == length &&
                              std::memcmp(ns->buffer.GetData(), bs->buffer.GetData(), length) == 0))
                continue;
            *p++ = uint8_t(f);
            std::memcpy(p, ns->buffer.GetData(), size_t(length));
            p += length;
        }
        *p++ = 0;
    }
    return size_t(p - out);
}

void BM_PlainFieldDiff(benchmark::State& state)
{
    FrameRig& rig = Rig();
    std::vector<uint8_t> buffer(size_t(ENTITIES) * 64);
    size_t written = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        rig.NextFrame();
        std::vector<const CObjectStates*> fresh(ENTITIES), base(ENTITIES);
        CServerFrame& newest = rig.server.GetFrames().Newest();
        CServerFrame& old = *rig.server.GetFrames().Behind(1);
        for (int k = 0; k < ENTITIES; ++k)
        {
            fresh[size_t(k)] = newest.FindStates(FIRST_INDEX + k);
            base[size_t(k)] = old.FindStates(FIRST_INDEX + k);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CLIENTS; ++i)
        {
            written = PlainDiff(fresh, base, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
        const auto end = std::chrono::steady_clock::now();
        const double t = std::chrono::duration<double>(end - start).count();
        seconds += t;
        state.SetIterationTime(t);
    }
    state.counters["ns_per_entity_client"] = NsPerEntityClient(seconds, state.iterations());
    state.counters["bytes_per_moving_entity"] = double(written) / ENTITIES;
}
BENCHMARK(BM_PlainFieldDiff)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
