/*
 * Builds in-memory VXM records filled from a Seq, ready for Write to turn into bytes. Each maker
 * takes the caller's Seq by reference and draws its fields from it, so the order of the draws is
 * part of the result. The makers fill optional arrays under the same flags and kinds that the
 * writer tests, and they keep list lengths consistent with each other. FullScene combines the
 * makers into a scene of many small variants, while LargeScene repeats one mesh layout until a
 * requested size is reached.
 */
#include "VxmScenes.h"

namespace vxmw
{
Header MakeHeader(Seq& seq, const char* stem)
{
    Header h;
    h.name = seq.Text(stem);
    h.name2 = seq.Text("second ");
    h.id = seq.Word();
    seq.Fill(h.words);
    seq.Fill(h.flags);
    seq.Fill(h.position);
    seq.Fill(h.rotation);
    seq.Fill(h.third);
    h.word = seq.Word();
    seq.Fill(h.flags2);
    h.text = seq.Text("object text ");
    seq.Fill(h.position2);
    seq.Fill(h.rotation2);
    seq.Fill(h.third2);
    return h;
}

namespace
{
// Kept separate from Seq::Floats and Seq::Words because each text needs a stem as well as a draw.
std::vector<std::string> Texts(Seq& seq, size_t n)
{
    std::vector<std::string> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back(seq.Text("t"));
    return v;
}

// Fills the consolidated block for the given F_ flags. List sizes follow from three triangles and
// from the corner count, so a change to either must be carried through every list below.
Consolidated MakeConsolidated(Seq& seq, uint32_t flags, uint32_t corners)
{
    Consolidated c;
    // Elements of a braced list are evaluated left to right, so these draws happen in the order
    // they are written.
    c.groups = {{seq.Word(), seq.Word(), seq.Word(), seq.Word(), seq.Word()},
                {seq.Word(), seq.Word(), seq.Word(), seq.Word(), seq.Word()}};
    // Two triangles over the corners, then one more: three triangles in two groups.
    auto corner = [&](uint32_t i) { return corners ? i % corners : 0; };
    // With 4 corners the triangles are (0,1,2), (0,2,3) and (1,2,3). With 3 corners index 3 wraps
    // to 0, and with none every index is 0, which also avoids a division by zero.
    c.groupTriangles = {{corner(0), corner(1), corner(2), corner(0), corner(2), corner(3)},
                        {corner(1), corner(2), corner(3)}};
    // Must equal the triangles listed above: 6 / 3 + 3 / 3 = 3. The triangle vectors take three
    // floats for each, 9 in all.
    const uint32_t triangles = 3;
    if (flags & F_TRIANGLE_VECTORS)
        c.triangleVectors = seq.Floats(triangles * 3);
    c.word = seq.Word();
    c.word2 = seq.Word();
    c.corners = corners;
    // The indices run backwards, 3, 2, 1, 0 for 4 corners, while texIndex below runs forwards, so
    // the two lists differ whenever there are at least two corners.
    for (uint32_t i = 0; i < corners; ++i)
        c.positionIndex.push_back(corners - 1 - i);
    c.positions = seq.Floats(size_t(corners) * 3);
    if (flags & F_TEXCOORDS)
    {
        for (uint32_t i = 0; i < corners; ++i)
            c.texIndex.push_back(i);
        // One coordinate per corner: 4 corners give 8 floats in the 2D form and 12 otherwise.
        c.texCoords = seq.Floats(size_t(corners) * ((flags & F_TEXCOORDS_2D) ? 2 : 3));
    }
    if (flags & F_VECTOR_CHANNEL)
        c.vectorChannel = seq.Floats(6);
    if (flags & F_CHANNEL)
    {
        // Three channel entries are either 3 words or 3 vectors of 3 floats. The index list has a
        // length of its own, 4, which does not depend on this count.
        c.channelCount = 3;
        if (flags & F_CHANNEL_WORDS)
            c.channelWords = seq.Words(3);
        else
            c.channelVectors = seq.Floats(9);
        if (flags & F_CHANNEL_INDICES)
            c.channelIndex = seq.Words(4);
    }
    // The two material groups share out the corners without loss: 4 become 2 and 2, 5 become 2 and
    // 3, and 0 becomes 0 and 0. Their triangle counts, 2 and 1, add up to the three triangles.
    const uint32_t first = corners / 2;
    c.materials = {{int32_t(seq.Word() & 0xFF), 2, first, seq.Word()},
                   {int32_t(seq.Word() & 0xFF), 1, corners - first, seq.Word()}};
    return c;
}
} // namespace

// Fills the optional parts in the order WriteMesh tests them. The parameters b2, b3 and b6 land in
// m.b[1], m.b[2] and m.b[5], one place lower than their names, and presence is copied into each
// presence field that applies.
Mesh MakeMesh(Seq& seq, uint8_t b2, uint8_t b3, uint8_t b6, uint32_t flags, uint32_t vertices,
              uint32_t presence)
{
    Mesh m;
    m.h = MakeHeader(seq, "mesh ");
    // The whole array is drawn first and the three flags are then overwritten. Doing it the other
    // way round would lose the flags the caller asked for.
    seq.Fill(m.b);
    m.b[1] = b2;
    m.b[2] = b3;
    m.b[5] = b6;
    m.word1 = seq.Word();
    m.word2 = seq.Word();
    // WriteMesh also stops here when b3 is set, so the native part keeps its defaults.
    if (b3)
        return m;
    Native& n = m.native;
    n.flags = flags;
    n.nativeFlag = seq.Byte();
    n.positions = seq.Floats(size_t(vertices) * 3);
    if (b6)
    {
        // F_VERTEX_CHANNELS picks between two layouts: one entry per vertex, or a varying number
        // of entries per vertex given by vertexCounts.
        if (flags & F_VERTEX_CHANNELS)
        {
            n.chanVectors = seq.Floats(size_t(vertices) * 3);
            n.chanWords = seq.Words(vertices);
            n.chanWords2Present = presence;
            n.chanTextsPresent = presence;
            if (presence)
            {
                n.chanWords2 = seq.Words(vertices);
                n.chanTexts = Texts(seq, vertices);
            }
        }
        else
        {
            // s is the sum of the per-vertex counts, which cycle through 0, 1, 2. Four vertices
            // give 0, 1, 2, 0 and s = 3, so s1 to s4 hold 3 entries each and s5 holds 9 floats.
            uint32_t s = 0;
            for (uint32_t i = 0; i < vertices; ++i)
            {
                n.vertexCounts.push_back(i % 3);
                s += i % 3;
            }
            for (uint32_t& p : n.present)
                p = presence;
            if (presence)
            {
                n.s1 = seq.Words(s);
                n.s2 = seq.Words(s);
                n.s3 = Texts(seq, s);
                n.s4 = seq.Floats(s);
                n.s5 = seq.Floats(size_t(s) * 3);
            }
        }
        // The pairs belong to both layouts and depend only on b6. Six words make three pairs.
        n.pairsPresent = presence;
        if (presence)
            n.pairs = seq.Words(6);
    }
    // Two vectors, then one, so the two counts the writer derives from these lists differ.
    n.vectors1 = seq.Floats(6);
    n.vectors2 = seq.Floats(3);
    n.valuesPresent = presence;
    if (presence)
        n.values = seq.Floats(vertices);
    for (int f = 0; f < 2; ++f)
    {
        Face face;
        seq.Fill(face.w);
        face.b = seq.Byte();
        n.faces.push_back(face);
    }
    if (flags & F_EXTRA_LISTS)
    {
        // Two vectors and three triples, since the writer divides both sizes by 3.
        n.extraVectors = seq.Floats(6);
        n.extraTriples = seq.Words(9);
    }
    if (flags & F_VALUES4)
        seq.Fill(n.f4);
    if (flags & F_VALUES22)
        seq.Fill(n.f22);
    // The vertex count doubles as the corner count here.
    if (flags & F_CONSOLIDATED)
        n.consolidated = MakeConsolidated(seq, flags, vertices);
    return m;
}

Light MakeLight(Seq& seq, uint32_t kind)
{
    Light l;
    l.h = MakeHeader(seq, "light ");
    l.kind = kind;
    l.b1 = seq.Byte();
    l.f1 = seq.Float();
    seq.Fill(l.f3a);
    l.b2 = seq.Byte();
    seq.Fill(l.f3b);
    seq.Fill(l.color);
    seq.Fill(l.b5);
    seq.Fill(l.f2);
    seq.Fill(l.b2a);
    l.f = seq.Float();
    l.range = seq.Float();
    l.b3 = seq.Byte();
    seq.Fill(l.b2b);
    // Any kind other than 0 carries this block, and the writer uses the same test.
    if (kind != 0)
    {
        seq.Fill(l.kf3);
        seq.Fill(l.kw2);
        l.kb = seq.Byte();
        l.kf = seq.Float();
    }
    seq.Fill(l.tail);
    return l;
}

Helper MakeHelper(Seq& seq, uint32_t kind, bool withMembers)
{
    Helper h;
    h.h = MakeHeader(seq, "helper ");
    h.kind = kind;
    h.listFlag = withMembers ? 1 : 0;
    if (withMembers)
        h.members = seq.Words(3);
    // The number of floats comes from the function the writer also calls, so both agree for every
    // kind; kinds without floats skip the loop.
    for (int i = 0; i < HelperFloats(kind); ++i)
        h.f[i] = seq.Float();
    if (kind == 3)
        h.b = seq.Byte();
    return h;
}

Shape MakeShape(Seq& seq, int splines)
{
    Shape s;
    s.h = MakeHeader(seq, "shape ");
    s.word1 = seq.Word();
    s.word2 = seq.Word();
    // Spline i gets i + 2 points of 3 floats, so two splines hold 6 and 9 floats and their lengths
    // differ.
    for (int i = 0; i < splines; ++i)
        s.splines.push_back({seq.Byte(), seq.Floats(size_t(3 * (i + 2)))});
    return s;
}

SpaceWarp MakeSpaceWarp(Seq& seq, uint32_t kind)
{
    SpaceWarp w;
    w.h = MakeHeader(seq, "warp ");
    w.kind = kind;
    seq.Fill(w.f);
    if (kind == 2)
        seq.Fill(w.f2);
    return w;
}

Camera MakeCamera(Seq& seq)
{
    Camera c;
    c.h = MakeHeader(seq, "camera ");
    c.b = seq.Byte();
    c.f = seq.Float();
    seq.Fill(c.w3);
    seq.Fill(c.f2);
    seq.Fill(c.w2);
    seq.Fill(c.f3);
    return c;
}

Texture MakeTexture(Seq& seq, uint32_t id)
{
    Texture t;
    t.name = seq.Text("maps\\texture") + ".tga";
    t.id = id;
    seq.Fill(t.params);
    seq.Fill(t.w2);
    return t;
}

Material MakeMaterial(Seq& seq, uint32_t id, int32_t baseTexture, int32_t normalTexture)
{
    Material m;
    m.name = seq.Text("material ");
    m.id = id;
    m.w1 = seq.Word();
    m.baseTexture = baseTexture;
    seq.Fill(m.w6);
    m.normalTexture = normalTexture;
    seq.Fill(m.w3);
    seq.Fill(m.f24);
    m.w39 = seq.Word();
    seq.Fill(m.b6);
    m.w46 = seq.Word();
    seq.Fill(m.f10);
    seq.Fill(m.offset);
    seq.Fill(m.tiling);
    seq.Fill(m.matrix);
    seq.Fill(m.w73);
    m.b75 = seq.Byte();
    seq.Fill(m.f4);
    m.shader = seq.Text("shaders\\shader") + ".sha";
    m.text = seq.Text("material text ");
    seq.Fill(m.w82);
    return m;
}

Controller MakeSampled(Seq& seq, uint32_t valueType, uint32_t n, uint32_t a)
{
    Controller c;
    c.name = seq.Text("sampled ");
    seq.Fill(c.words);
    c.valueType = valueType;
    c.storage = 1;
    c.n = n;
    c.word = seq.Word();
    // Value type 7 has a second dimension: a = 2 and n = 3 give 2 * 3 * 3 = 18 floats. For the
    // other types SampleFloats gives the size of one sample, so type 3 with n = 3 gives 12.
    if (valueType == 7)
    {
        c.a = a;
        c.samples = seq.Floats(size_t(a) * n * 3);
    }
    else
        c.samples = seq.Floats(size_t(n) * SampleFloats(valueType));
    return c;
}

// The key kind is stored in word, where WriteController reads it back and combines it with the
// name to find the key size. The field n stays unset because the writer takes the count from keys.
Controller MakeKeyed(Seq& seq, const std::string& name, uint32_t kind, uint32_t n)
{
    Controller c;
    c.name = name;
    seq.Fill(c.words);
    c.valueType = seq.Word() & 7;
    c.storage = 2;
    c.word = kind;
    for (uint32_t i = 0; i < n; ++i)
    {
        Key k;
        k.dropped = seq.Word();
        seq.Fill(k.w);
        k.floats = seq.Floats(size_t(KeyFloats(name, kind)));
        c.keys.push_back(k);
    }
    return c;
}

Motion MakeMotion(Seq& seq, int entries)
{
    Motion m;
    m.w1 = seq.Word();
    m.w2 = seq.Word();
    seq.Fill(m.flags);
    m.name = seq.Text("motion ");
    m.text = seq.Text("motion text ");
    // Entry i gets i + 1 keys of 7 floats, so two entries hold 7 and 14 floats.
    for (int i = 0; i < entries; ++i)
        m.entries.push_back({seq.Word(), seq.Floats(size_t(7 * (i + 1)))});
    return m;
}

// The same seed repeats the same sequence of draws. A record added in the middle draws from the
// shared Seq as well, so append new ones at the end if earlier records must keep their values.
Scene FullScene(uint32_t seed)
{
    Seq seq(seed);
    Scene s;
    s.headerWord = seq.Word();
    seq.Fill(s.sceneWords);
    seq.Fill(s.colorA);
    seq.Fill(s.colorB);
    s.text = seq.Text("scene ");
    s.value = seq.Float();
    seq.Fill(s.keptCounts);

    const uint32_t all = F_CONSOLIDATED | F_TEXCOORDS | F_TEXCOORDS_2D | F_TRIANGLE_VECTORS |
                         F_VECTOR_CHANNEL | F_CHANNEL | F_CHANNEL_WORDS | F_CHANNEL_INDICES;
    // The first two meshes set b3 and end early. Later ones cover both b6 layouts, with and
    // without their optional arrays, and the last has a consolidated block with no vertices or
    // corners.
    s.meshes = {
        MakeMesh(seq, 1, 1, 0, 0),
        MakeMesh(seq, 0, 1, 1, 0),
        MakeMesh(seq, 0, 0, 0, 0),
        MakeMesh(seq, 1, 0, 1, F_VERTEX_CHANNELS | F_EXTRA_LISTS),
        MakeMesh(seq, 0, 0, 1, F_VERTEX_CHANNELS, 3, 0),
        MakeMesh(seq, 0, 0, 1, F_VALUES4 | F_VALUES22, 5),
        MakeMesh(seq, 0, 0, 1, 0, 4, 0),
        MakeMesh(seq, 0, 0, 0, all),
        MakeMesh(seq, 0, 0, 0, F_CONSOLIDATED | F_TEXCOORDS | F_CHANNEL),
        MakeMesh(seq, 0, 0, 0, F_CONSOLIDATED | F_CHANNEL | F_CHANNEL_INDICES),
        MakeMesh(seq, 0, 0, 0, F_CONSOLIDATED, 0),
    };
    s.cameras = {MakeCamera(seq), MakeCamera(seq)};
    // Kind 9 takes the same branch as 1 and 2, because only 0 is treated apart.
    s.lights = {MakeLight(seq, 0), MakeLight(seq, 1), MakeLight(seq, 2), MakeLight(seq, 9)};
    s.shapes = {MakeShape(seq, 0), MakeShape(seq, 2)};
    s.helpers = {MakeHelper(seq, 0, false), MakeHelper(seq, 0, true),  MakeHelper(seq, 1, true),
                 MakeHelper(seq, 2, false), MakeHelper(seq, 3, false), MakeHelper(seq, 11, true),
                 MakeHelper(seq, 7, false)};
    s.textures = {MakeTexture(seq, 10), MakeTexture(seq, 11)};
    // The texture arguments match the ids 10 and 11 given just above; -1 matches neither.
    s.materials = {MakeMaterial(seq, 20, 10, -1), MakeMaterial(seq, 21, -1, 11)};
    // SampleFloats returns 0 for type 8, so that controller states 3 samples but carries no
    // floats.
    for (uint32_t type = 1; type <= 8; ++type)
        s.controllers.push_back(MakeSampled(seq, type, 3));
    for (const char* name : {"POSITION", "ROTATION", "SCALE"})
        for (uint32_t kind = 1; kind <= 3; ++kind)
            s.controllers.push_back(MakeKeyed(seq, name, kind, 2));
    // Both of these get keys without floats: the name test is case-sensitive, and key kind 4 is
    // outside 1 to 3. The writer still states their two keys but writes no key data.
    s.controllers.push_back(MakeKeyed(seq, "Position", 1, 2));
    s.controllers.push_back(MakeKeyed(seq, "POSITION", 4, 2));
    Controller other = MakeSampled(seq, 2, 0);
    // Storage 3 is neither samples nor keys, so the writer ends the record after the storage word.
    other.storage = 3;
    s.controllers.push_back(other);
    s.spaceWarps = {MakeSpaceWarp(seq, 1), MakeSpaceWarp(seq, 2)};
    s.motionPresent = true;
    s.motion = MakeMotion(seq, 2);
    return s;
}

Scene LargeScene(size_t bytes)
{
    Seq seq(7);
    Scene s;
    s.text = "large";
    // One consolidated mesh of 2-float coordinates takes about 56 bytes per corner
    // with its native positions: split the bytes over meshes of 4096 corners.
    const uint32_t corners = 4096;
    // Per corner: 12 bytes of native position, 4 of value, 4 + 12 of position index and position,
    // 4 + 8 of texture index and coordinate, and about 12 for one triangle, 56 in all. That makes
    // 229376 bytes per mesh.
    const size_t perMesh = size_t(corners) * 56;
    // The added 1 rounds up and guarantees a mesh even for 0 bytes. A request for 1000000 gives 4
    // + 1 = 5 meshes.
    const size_t meshCount = bytes / perMesh + 1;
    for (size_t i = 0; i < meshCount; ++i)
    {
        // F_TRIANGLE_VECTORS stays off because its list would be sized for the maker's three
        // triangles, not for the long list built below.
        Mesh m = MakeMesh(seq, 0, 0, 0, F_CONSOLIDATED | F_TEXCOORDS | F_TEXCOORDS_2D, corners);
        // A real mesh has about two triangles per corner.
        Consolidated& c = m.native.consolidated;
        c.groupTriangles[0].clear();
        // A sliding window over the corners: (0,1,2), (1,2,3) and so on up to (4093,4094,4095),
        // which is 4094 triangles. Testing t + 2 < corners avoids an unsigned subtraction that
        // would wrap for fewer than 2 corners.
        for (uint32_t t = 0; t + 2 < corners; ++t)
            for (uint32_t k = 0; k < 3; ++k)
                c.groupTriangles[0].push_back(t + k);
        c.materials[0].triangles = corners - 2 - 1;
        s.meshes.push_back(std::move(m));
    }
    s.materials = {MakeMaterial(seq, 1, -1, -1)};
    return s;
}
} // namespace vxmw
