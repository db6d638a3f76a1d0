#include "gfx/VertexFormat.h"

static const int s_streamFloats[VERTEX_STREAM_COUNT + 1] = {
    0, 3, 4, 3, 4, 4, 1, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4,
};

int StreamFloats(int stream)
{
    return stream >= 1 && stream <= VERTEX_STREAM_COUNT ? s_streamFloats[stream] : 0;
}

bool FormatHasStream(uint32_t format, int stream)
{
    return stream >= 1 && stream <= VERTEX_STREAM_COUNT && (format & StreamBit(stream)) != 0;
}

int FormatFloatStride(uint32_t format)
{
    int floats = 0;
    for (int s = 1; s <= VERTEX_STREAM_COUNT; ++s)
        if (format & StreamBit(s))
            floats += s_streamFloats[s];
    return floats;
}

void ComputeStreamOffsets(uint32_t format, int offsets[VERTEX_STREAM_COUNT])
{
    int at = 0;
    for (int s = 1; s <= VERTEX_STREAM_COUNT; ++s)
    {
        if (format & StreamBit(s))
        {
            offsets[s - 1] = at;
            at += s_streamFloats[s];
        }
        else
            offsets[s - 1] = -1;
    }
}
