// The edge map of shadow volume builds: keyed by an edge's start and end positions,
// ordered by start and then end, each compared by x, then y, then z. Two positions are
// one point only when every component is exactly equal.
#pragma once

#include "shared/vector.h"

#include <map>

struct ShadowEdgeKey
{
    vector3 start;
    vector3 end;
};

struct ShadowEdgeKeyLess
{
    bool operator()(const ShadowEdgeKey& a, const ShadowEdgeKey& b) const
    {
        if (!a.start.Equals(b.start))
            return a.start.Less(b.start);
        return a.end.Less(b.end);
    }
};

template <typename Value> using ShadowEdgeMap = std::map<ShadowEdgeKey, Value, ShadowEdgeKeyLess>;
