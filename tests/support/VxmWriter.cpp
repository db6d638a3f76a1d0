/*
 * Serializes a Scene into the bytes of a VXM file. Write emits the file header and the table of
 * counts, then one tagged chunk per record type through WriteChunk, and the motion last; version 2
 * holds only the motion after its header. The record writers append to one shared Bytes, so the
 * order of the calls is the file layout. Most counts are derived from the lists, but some fields
 * let a caller state a different number without changing the data that follows. SampleFloats,
 * KeyFloats and HelperFloats fix the sizes that the scene makers rely on too.
 */
#include "VxmWriter.h"

#include <cstring>

namespace vxmw
{
// Least significant byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Bytes::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        data.push_back(char((v >> (8 * i)) & 0xFF));
}

void Bytes::F32(float f)
{
    uint32_t u;
    // Copies the bit pattern instead of converting the value, so 1.0f is written as 0x3F800000.
    std::memcpy(&u, &f, 4);
    U32(u);
}

// The text has no length in front; the zero byte is its only end mark.
void Bytes::Text(const std::string& text)
{
    data += text;
    data.push_back('\0');
}

void Bytes::Tag(const char* tag)
{
    // Exactly nine characters are taken and the terminator is left out, so a tag must be at least
    // nine characters long.
    data.append(tag, 9);
}

// Writes no count. Where a layout needs one, the caller writes it separately.
void Bytes::U32s(const std::vector<uint32_t>& v)
{
    for (uint32_t x : v)
        U32(x);
}

void Bytes::F32s(const std::vector<float>& v)
{
    for (float x : v)
        F32(x);
}

std::vector<float> Seq::Floats(size_t n)
{
    std::vector<float> v(n);
    for (auto& x : v)
        x = Float();
    return v;
}

std::vector<uint32_t> Seq::Words(size_t n)
{
    std::vector<uint32_t> v(n);
    for (auto& x : v)
        x = Word();
    return v;
}

// Floats in one sample of a value type. Type 7 falls to 0 here because its size also depends on a,
// which MakeSampled multiplies in itself.
int SampleFloats(uint32_t valueType)
{
    switch (valueType)
    {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
    case 5:
        return 7;
    case 6:
        return 10;
    default:
        return 0;
    }
}

// Floats in one key, chosen by the exact upper-case name and a kind from 1 to 3. "SCALE" with kind
// 2 gives 12, while "Scale" or kind 4 gives 0, which WriteController takes as no key data.
int KeyFloats(const std::string& name, uint32_t kind)
{
    if (kind < 1 || kind > 3)
        return 0;
    if (name == "POSITION")
        return kind == 1 ? 3 : kind == 2 ? 8 : 9;
    if (name == "ROTATION")
        return kind == 1 ? 4 : kind == 2 ? 9 : 4;
    if (name == "SCALE")
        return kind == 1 ? 7 : kind == 2 ? 12 : 13;
    return 0;
}

// Floats after a helper's list. Kind 3 has one float and also a byte that is not counted here.
int HelperFloats(uint32_t kind)
{
    switch (kind)
    {
    case 1:
    case 11:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

namespace
{
void WriteHeader(Bytes& o, const Header& h)
{
    o.Text(h.name);
    o.Text(h.name2);
    o.U32(h.id);
    o.U32s(h.words);
    o.U8s(h.flags);
    o.F32s(h.position);
    o.F32s(h.rotation);
    o.F32s(h.third);
    o.U32(h.word);
    o.U8s(h.flags2);
    o.Text(h.text);
    o.F32s(h.position2);
    o.F32s(h.rotation2);
    o.F32s(h.third2);
}

void WriteConsolidated(Bytes& o, uint32_t flags, const Consolidated& c)
{
    // Adds up the triangles of all groups: index lists of 6 and 3 entries give 2 + 1 = 3. A
    // triangleCount of 0 or more is written in place of this sum, while the lists stay as they
    // are.
    uint64_t sum = 0;
    for (const auto& t : c.groupTriangles)
        sum += t.size() / 3;
    o.U32(c.triangleCount >= 0 ? uint32_t(c.triangleCount) : uint32_t(sum));
    o.U32(uint32_t(c.groups.size()));
    for (const auto& g : c.groups)
        for (uint32_t w : g)
            o.U32(w);
    // Each group states its own triangle count just before its indices, three to a triangle.
    for (const auto& t : c.groupTriangles)
    {
        o.U32(uint32_t(t.size() / 3));
        o.U32s(t);
    }
    if (flags & F_TRIANGLE_VECTORS)
        o.F32s(c.triangleVectors);
    o.U32(c.word);
    // The corner count sits between the two words. It is also the only length given for
    // positionIndex and texIndex, so both must hold exactly that many entries.
    o.U32(c.corners);
    o.U32(c.word2);
    if (c.corners != 0)
        o.U32s(c.positionIndex);
    o.U32(uint32_t(c.positions.size() / 3));
    o.F32s(c.positions);
    if (flags & F_TEXCOORDS)
    {
        o.U32s(c.texIndex);
        // Counts coordinates, not floats: 8 floats are 4 coordinates in the 2D form, and 12 floats
        // are 4 otherwise.
        o.U32(uint32_t(c.texCoords.size() / ((flags & F_TEXCOORDS_2D) ? 2 : 3)));
        o.F32s(c.texCoords);
    }
    if (flags & F_VECTOR_CHANNEL)
    {
        o.U32(uint32_t(c.vectorChannel.size() / 3));
        o.F32s(c.vectorChannel);
    }
    if (flags & F_CHANNEL)
    {
        // channelCount is written as set, not derived, so the caller must fill channelWords with
        // that many words or channelVectors with three times as many floats.
        o.U32(c.channelCount);
        if (flags & F_CHANNEL_WORDS)
            o.U32s(c.channelWords);
        else
            o.F32s(c.channelVectors);
        if (flags & F_CHANNEL_INDICES)
        {
            // Unlike the channel data above, the index list brings its own length.
            o.U32(uint32_t(c.channelIndex.size()));
            o.U32s(c.channelIndex);
        }
    }
    o.U32(uint32_t(c.materials.size()));
    for (const MaterialGroup& g : c.materials)
    {
        // The cast keeps the bits of a signed index, so -1 is written as 0xFFFFFFFF.
        o.U32(uint32_t(g.material));
        o.U32(g.triangles);
        o.U32(g.corners);
        o.U32(g.word);
    }
}

void WriteMesh(Bytes& o, const Mesh& m)
{
    WriteHeader(o, m.h);
    o.U8s(m.b);
    const bool b2 = m.b[1] != 0, b3 = m.b[2] != 0, b6 = m.b[5] != 0;
    // word1 is needed by either flag but word2 by b2 alone, so a mesh with only b6 has one word
    // here.
    if (b2 || b6)
        o.U32(m.word1);
    if (b2)
        o.U32(m.word2);
    // With b3 set the record ends here, and whatever native holds is ignored.
    if (b3)
        return;
    const Native& n = m.native;
    // The counts are grouped ahead of the arrays they describe: faces, vertices and the two vector
    // lists. The face records themselves follow much later.
    o.U32(uint32_t(n.faces.size()));
    // A vertexCount of 0 or more overrides the derived number; otherwise 12 position floats give 4
    // vertices.
    o.U32(n.vertexCount >= 0 ? uint32_t(n.vertexCount) : uint32_t(n.positions.size() / 3));
    o.U32(uint32_t(n.vectors1.size() / 3));
    o.U32(uint32_t(n.vectors2.size() / 3));
    o.U32(n.flags);
    o.U8(n.nativeFlag);
    o.F32s(n.positions);
    if (b6)
    {
        if (n.flags & F_VERTEX_CHANNELS)
        {
            // These arrays carry no length of their own and must match the vertex count stated
            // earlier.
            o.F32s(n.chanVectors);
            o.U32s(n.chanWords);
            // The presence word is written even when it is 0, and its array follows only when it
            // is not. The other optional arrays of the mesh work the same way.
            o.U32(n.chanWords2Present);
            if (n.chanWords2Present)
                o.U32s(n.chanWords2);
            o.U32(n.chanTextsPresent);
            if (n.chanTextsPresent)
                for (const std::string& t : n.chanTexts)
                    o.Text(t);
        }
        else
        {
            // The sum of these counts is the length of s1 to s4, and s5 has three floats for each
            // entry. No separate length is written, so the lists must agree with the sum.
            o.U32s(n.vertexCounts);
            o.U32(n.present[0]);
            if (n.present[0])
                o.U32s(n.s1);
            o.U32(n.present[1]);
            if (n.present[1])
                o.U32s(n.s2);
            o.U32(n.present[2]);
            if (n.present[2])
                for (const std::string& t : n.s3)
                    o.Text(t);
            o.U32(n.present[3]);
            if (n.present[3])
                o.F32s(n.s4);
            o.U32(n.present[4]);
            if (n.present[4])
                o.F32s(n.s5);
        }
        // Follows both layouts above. The stated number is of pairs, so 6 words are written as 3.
        o.U32(n.pairsPresent);
        if (n.pairsPresent)
        {
            o.U32(uint32_t(n.pairs.size() / 2));
            o.U32s(n.pairs);
        }
    }
    o.F32s(n.vectors1);
    o.F32s(n.vectors2);
    o.U32(n.valuesPresent);
    if (n.valuesPresent)
        o.F32s(n.values);
    for (const Face& f : n.faces)
    {
        o.U32s(f.w);
        o.U8(f.b);
    }
    if (n.flags & F_EXTRA_LISTS)
    {
        // Both counts come before both lists, so they cannot be merged into count and list pairs.
        o.U32(uint32_t(n.extraVectors.size() / 3));
        o.U32(uint32_t(n.extraTriples.size() / 3));
        o.F32s(n.extraVectors);
        o.U32s(n.extraTriples);
    }
    if (n.flags & F_VALUES4)
        o.F32s(n.f4);
    if (n.flags & F_VALUES22)
        o.F32s(n.f22);
    if (n.flags & F_CONSOLIDATED)
        WriteConsolidated(o, n.flags, n.consolidated);
}

// The storage word decides what follows: 1 means samples, 2 means keys, and any other value ends
// the record.
void WriteController(Bytes& o, const Controller& c)
{
    o.Text(c.name);
    o.U32s(c.words);
    o.U32(c.valueType);
    o.U32(c.storage);
    if (c.storage == 1)
    {
        // Only value type 7 has this second dimension, and it goes before n.
        if (c.valueType == 7)
            o.U32(c.a);
        o.U32(c.n);
        o.U32(c.word);
        o.F32s(c.samples);
    }
    else if (c.storage == 2)
    {
        o.U32(uint32_t(c.keys.size()));
        o.U32(c.word);
        const size_t floats = size_t(KeyFloats(c.name, c.word));
        // The key count and kind are already written at this point, so such a record states its
        // keys but holds none of their data.
        if (floats == 0)
            return;
        for (const Key& k : c.keys)
        {
            o.U32(k.dropped);
            o.U32s(k.w);
            // Every key gets exactly the expected number of floats. With 3 expected, a key holding
            // 2 is padded with 0.0 and one holding 5 loses the last two.
            for (size_t i = 0; i < floats; ++i)
                o.F32(i < k.floats.size() ? k.floats[i] : 0.0f);
        }
    }
}

void WriteMotion(Bytes& o, bool present, const Motion& m)
{
    // This byte is written in either case; for an absent motion it is the whole output.
    o.U8(present ? 1 : 0);
    if (!present)
        return;
    o.Tag("MOVECHUNK");
    // Stands where WriteChunk would put a record count.
    o.U32(0);
    o.U32(m.w1);
    o.U32(uint32_t(m.entries.size()));
    o.U32(m.w2);
    o.U8s(m.flags);
    o.Text(m.name);
    o.Text(m.text);
    uint64_t words = 0;
    // Each entry takes its id, its key count and its floats. Entries of 7 and 14 floats give 9 +
    // 16 = 25 words, unless wordCount is 0 or more and replaces the sum.
    for (const MotionEntry& e : m.entries)
        words += 2 + e.keys.size();
    o.U32(m.wordCount >= 0 ? uint32_t(m.wordCount) : uint32_t(words));
    for (const MotionEntry& e : m.entries)
    {
        o.U32(e.id);
        // A key is 7 floats, so 14 floats are stated as 2 keys.
        o.U32(uint32_t(e.keys.size() / 7));
        o.F32s(e.keys);
    }
}

// F can be a function or a lambda, as long as it takes the Bytes and one record. An empty list
// still produces its tag and a count of 0.
template <typename T, typename F>
void WriteChunk(Bytes& o, const char* tag, const std::vector<T>& records, F write)
{
    o.Tag(tag);
    o.U32(uint32_t(records.size())); // skipped by readers
    for (const T& r : records)
        write(o, r);
}
} // namespace

// Turns the whole scene into one string of bytes and leaves the scene unchanged. Chunks are
// written even when their lists are empty, so their order in the file is fixed.
std::string Write(const Scene& s)
{
    Bytes o;
    o.data = "VXM";
    o.U32(s.version);
    o.U32(s.headerWord);
    // A version 2 file goes straight from the header word to the motion, without the main chunk,
    // the counts or the records.
    if (s.version == 2)
    {
        WriteMotion(o, s.motionPresent, s.motion);
        return o.data;
    }
    o.Tag("MAINCHUNK");
    o.U32s(s.sceneWords);
    o.F32s(s.colorA);
    o.F32s(s.colorB);
    o.Text(s.text);
    o.F32(s.value);
    // The order of these slots is its own and differs from the chunk order below: controllers,
    // materials and textures are counted in that order but written in reverse. Slots 1, 10 and 11
    // come from keptCounts and have no chunk here.
    const uint32_t sizes[12] = {uint32_t(s.meshes.size()),
                                s.keptCounts[0],
                                uint32_t(s.cameras.size()),
                                uint32_t(s.lights.size()),
                                uint32_t(s.shapes.size()),
                                uint32_t(s.helpers.size()),
                                uint32_t(s.controllers.size()),
                                uint32_t(s.materials.size()),
                                uint32_t(s.textures.size()),
                                uint32_t(s.spaceWarps.size()),
                                s.keptCounts[1],
                                s.keptCounts[2]};
    // An override of 0 or more changes only this table. Slot 0 set to 100 states 100 meshes, yet
    // the mesh chunk still holds the scene's own list.
    for (int i = 0; i < 12; ++i)
        o.U32(s.countOverride[i] >= 0 ? uint32_t(s.countOverride[i]) : sizes[i]);

    WriteChunk(o, "MESHCHUNK", s.meshes, WriteMesh);
    WriteChunk(o, "CAMSCHUNK", s.cameras,
               [](Bytes& b, const Camera& c)
               {
                   WriteHeader(b, c.h);
                   b.U8(c.b);
                   b.F32(c.f);
                   b.U32s(c.w3);
                   b.F32s(c.f2);
                   b.U32s(c.w2);
                   b.F32s(c.f3);
               });
    WriteChunk(o, "LITECHUNK", s.lights,
               [](Bytes& b, const Light& l)
               {
                   WriteHeader(b, l.h);
                   b.U32(l.kind);
                   b.U8(l.b1);
                   b.F32(l.f1);
                   b.F32s(l.f3a);
                   b.U8(l.b2);
                   b.F32s(l.f3b);
                   b.F32s(l.color);
                   b.U8s(l.b5);
                   b.F32s(l.f2);
                   b.U8s(l.b2a);
                   b.F32(l.f);
                   b.F32(l.range);
                   b.U8(l.b3);
                   b.U8s(l.b2b);
                   // A light of kind 0 goes straight on to the tail; the other kinds have these
                   // fields in between.
                   if (l.kind != 0)
                   {
                       b.F32s(l.kf3);
                       b.U32s(l.kw2);
                       b.U8(l.kb);
                       b.F32(l.kf);
                   }
                   b.U32s(l.tail);
               });
    WriteChunk(o, "SHAPCHUNK", s.shapes,
               [](Bytes& b, const Shape& sh)
               {
                   WriteHeader(b, sh.h);
                   b.U32(sh.word1);
                   // The spline count goes between the two words, not directly ahead of the
                   // splines.
                   b.U32(uint32_t(sh.splines.size()));
                   b.U32(sh.word2);
                   for (const Spline& sp : sh.splines)
                   {
                       b.U32(uint32_t(sp.points.size() / 3));
                       b.U8(sp.flag);
                       b.F32s(sp.points);
                   }
               });
    WriteChunk(o, "HELPCHUNK", s.helpers,
               [](Bytes& b, const Helper& h)
               {
                   WriteHeader(b, h.h);
                   b.U32(h.kind);
                   b.U8(h.listFlag);
                   // The member count exists only when the flag is set, so a helper without a list
                   // has no zero count in its place.
                   if (h.listFlag)
                   {
                       b.U32(uint32_t(h.members.size()));
                       b.U32s(h.members);
                   }
                   for (int i = 0; i < HelperFloats(h.kind); ++i)
                       b.F32(h.f[i]);
                   if (h.kind == 3)
                       b.U8(h.b);
               });
    WriteChunk(o, "TEXMCHUNK", s.textures,
               [](Bytes& b, const Texture& t)
               {
                   b.Text(t.name);
                   b.U32(t.id);
                   b.F32s(t.params);
                   b.U32s(t.w2);
               });
    WriteChunk(o, "MATLCHUNK", s.materials,
               [](Bytes& b, const Material& m)
               {
                   b.Text(m.name);
                   b.U32(m.id);
                   b.U32(m.w1);
                   // Texture references are signed in memory, and the cast writes -1 as
                   // 0xFFFFFFFF.
                   b.U32(uint32_t(m.baseTexture));
                   b.U32s(m.w6);
                   b.U32(uint32_t(m.normalTexture));
                   b.U32s(m.w3);
                   b.F32s(m.f24);
                   b.U32(m.w39);
                   b.U8s(m.b6);
                   b.U32(m.w46);
                   b.F32s(m.f10);
                   b.F32s(m.offset);
                   b.F32s(m.tiling);
                   b.F32s(m.matrix);
                   b.U32s(m.w73);
                   b.U8(m.b75);
                   b.F32s(m.f4);
                   b.Text(m.shader);
                   b.Text(m.text);
                   b.U32s(m.w82);
               });
    WriteChunk(o, "CTRLCHUNK", s.controllers, WriteController);
    WriteChunk(o, "SPCWCHUNK", s.spaceWarps,
               [](Bytes& b, const SpaceWarp& w)
               {
                   WriteHeader(b, w.h);
                   b.U32(w.kind);
                   b.F32s(w.f);
                   if (w.kind == 2)
                       b.F32s(w.f2);
               });
    // The motion closes the file, and its presence byte is written even when the scene has none.
    WriteMotion(o, s.motionPresent, s.motion);
    return o.data;
}
} // namespace vxmw
