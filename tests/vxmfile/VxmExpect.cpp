#include "VxmExpect.h"

namespace vxmtest
{
void ExpectHeader(const CVXMObject& o, const vxmw::Header& h)
{
    EXPECT_STREQ(o.name.Get(), h.name.c_str());
    EXPECT_STREQ(o.secondName.Get(), h.name2.c_str());
    EXPECT_EQ(uint32_t(o.id), h.id);
    ExpectRun(o.words, h.words, 3, "object words");
    ExpectRun(o.flags, h.flags, 2, "object flags");
    ExpectVec3(o.position, h.position, "position");
    ExpectRotation(o.rotation, h.rotation, "rotation");
    ExpectVec3(o.thirdVector, h.third, "third vector");
    EXPECT_EQ(uint32_t(o.word), h.word);
    ExpectRun(o.flags2, h.flags2, 2, "object flags 2");
    EXPECT_STREQ(o.text.Get(), h.text.c_str());
    ExpectVec3(o.position2, h.position2, "position 2");
    ExpectRotation(o.rotation2, h.rotation2, "rotation 2");
    ExpectVec3(o.thirdVector2, h.third2, "third vector 2");
}

namespace
{
void ExpectConsolidated(const CVXMConsolidatedMesh& c, uint32_t flags, const vxmw::Consolidated& w)
{
    ASSERT_EQ(c.groups.size(), w.groups.size());
    std::vector<uint32_t> triangles;
    for (size_t g = 0; g < w.groups.size(); ++g)
    {
        ExpectRun(c.groups[g].words, w.groups[g].data(), 5, "group record");
        EXPECT_EQ(uint32_t(c.groupWords[g]), w.groups[g][2]);
        EXPECT_EQ(c.groupTriangleCounts[g], w.groupTriangles[g].size() / 3);
        triangles.insert(triangles.end(), w.groupTriangles[g].begin(), w.groupTriangles[g].end());
    }
    EXPECT_EQ(c.triangleCount, triangles.size() / 3);
    ExpectVector(c.triangles, triangles, "triangles");
    ExpectVectors(c.triangleVectors, w.triangleVectors, "triangle vectors");
    EXPECT_EQ(uint32_t(c.word), w.word);
    EXPECT_EQ(c.cornerCount, w.corners);
    EXPECT_EQ(uint32_t(c.word2), w.word2);
    ExpectVector(c.positionIndices, w.positionIndex, "position indices");
    ExpectVectors(c.positions, w.positions, "positions");
    EXPECT_EQ(c.hasTexCoords, (flags & vxmw::F_TEXCOORDS) != 0);
    ExpectVector(c.texCoordIndices, w.texIndex, "texture coordinate indices");
    if (c.hasTexCoords)
    {
        const int size = (flags & vxmw::F_TEXCOORDS_2D) ? 2 : 3;
        EXPECT_EQ(c.texCoordSize, size);
        EXPECT_EQ(c.texCoordCount, w.texCoords.size() / size);
    }
    ExpectVector(c.texCoords, w.texCoords, "texture coordinates");
    ExpectVectors(c.channelVectors, w.vectorChannel, "vector channel");
    EXPECT_EQ(c.channelCount, w.channelCount);
    ExpectVector(c.channelWords, w.channelWords, "channel words");
    ExpectVectors(c.channelVectors2, w.channelVectors, "channel vectors");
    ExpectVector(c.channelIndices, w.channelIndex, "channel indices");
    ASSERT_EQ(c.materialGroups.size(), w.materials.size());
    for (size_t g = 0; g < w.materials.size(); ++g)
    {
        EXPECT_EQ(c.materialGroups[g].materialId, w.materials[g].material);
        EXPECT_EQ(c.materialGroups[g].triangleCount, w.materials[g].triangles);
        EXPECT_EQ(c.materialGroups[g].cornerCount, w.materials[g].corners);
        EXPECT_EQ(uint32_t(c.materialGroups[g].word), w.materials[g].word);
    }
}
} // namespace

void ExpectMesh(const CVXMMesh& m, const vxmw::Mesh& w)
{
    SCOPED_TRACE(w.h.name);
    ExpectHeader(m, w.h);
    ExpectRun(m.b, w.b, 9, "mesh flags");
    const bool b2 = w.b[1] != 0, b3 = w.b[2] != 0, b6 = w.b[5] != 0;
    EXPECT_EQ(uint32_t(m.meshWord1), (b2 || b6) ? w.word1 : 0u);
    EXPECT_EQ(uint32_t(m.meshWord2), b2 ? w.word2 : 0u);
    EXPECT_EQ(m.HasNativeMesh(), !b3);
    const CVXMMAXNativeMesh& n = m.native;
    if (b3)
    {
        EXPECT_EQ(n.vertexCount, 0u);
        EXPECT_TRUE(n.positions.empty());
        EXPECT_FALSE(m.consolidated);
        return;
    }
    const vxmw::Native& x = w.native;
    EXPECT_EQ(n.faceCount, x.faces.size());
    EXPECT_EQ(n.vertexCount, x.positions.size() / 3);
    EXPECT_EQ(n.vectorCount1, x.vectors1.size() / 3);
    EXPECT_EQ(n.vectorCount2, x.vectors2.size() / 3);
    EXPECT_EQ(n.flags, x.flags);
    EXPECT_EQ(n.nativeFlag, x.nativeFlag);
    ExpectVectors(n.positions, x.positions, "vertex positions");
    ExpectVectors(n.channelVectors, x.chanVectors, "channel vectors");
    ExpectVector(n.channelWords, x.chanWords, "channel words");
    EXPECT_EQ(n.channelWords2Present, x.chanWords2Present);
    ExpectVector(n.channelWords2, x.chanWords2, "channel words 2");
    EXPECT_EQ(n.channelTextsPresent, x.chanTextsPresent);
    ExpectTexts(n.channelTexts, x.chanTexts, "channel texts");
    ExpectVector(n.vertexCounts, x.vertexCounts, "vertex counts");
    const uint32_t present[5] = {n.sampleWordsPresent, n.sampleWords2Present, n.sampleTextsPresent,
                                 n.sampleValuesPresent, n.sampleVectorsPresent};
    ExpectRun(present, x.present, 5, "presences");
    ExpectVector(n.sampleWords, x.s1, "samples 1");
    ExpectVector(n.sampleWords2, x.s2, "samples 2");
    ExpectTexts(n.sampleTexts, x.s3, "samples 3");
    ExpectVector(n.sampleValues, x.s4, "samples 4");
    ExpectVectors(n.sampleVectors, x.s5, "samples 5");
    EXPECT_EQ(n.pairsPresent, b6 ? x.pairsPresent : 0u);
    ExpectVector(n.pairs, x.pairs, "pairs");
    ExpectVectors(n.vectors1, x.vectors1, "vectors 1");
    ExpectVectors(n.vectors2, x.vectors2, "vectors 2");
    EXPECT_EQ(n.vertexValuesPresent, x.valuesPresent);
    ExpectVector(n.vertexValues, x.values, "vertex values");
    ASSERT_EQ(n.faces.size(), x.faces.size());
    for (size_t f = 0; f < x.faces.size(); ++f)
    {
        ExpectRun(n.faces[f].words, x.faces[f].w, 11, "face");
        EXPECT_EQ(n.faces[f].flag, x.faces[f].b);
    }
    ExpectVectors(n.extraVectors, x.extraVectors, "extra vectors");
    ExpectVector(n.extraTriples, x.extraTriples, "extra triples");
    const float zero4[4] = {}, zero22[22] = {};
    ExpectRun(n.values4, (x.flags & vxmw::F_VALUES4) ? x.f4 : zero4, 4, "values 4");
    ExpectRun(n.values22, (x.flags & vxmw::F_VALUES22) ? x.f22 : zero22, 22, "values 22");
    ASSERT_EQ(m.consolidated != nullptr, (x.flags & vxmw::F_CONSOLIDATED) != 0);
    if (m.consolidated)
        ExpectConsolidated(*m.consolidated, x.flags, x.consolidated);
}

void ExpectCamera(const CVXMCamera& c, const vxmw::Camera& w)
{
    ExpectHeader(c, w.h);
    EXPECT_EQ(c.flag, w.b);
    EXPECT_EQ(Bits(c.value), Bits(w.f));
    ExpectRun(c.words, w.w3, 3, "camera words");
    ExpectRun(c.values, w.f2, 2, "camera values");
    ExpectRun(c.words2, w.w2, 2, "camera words 2");
    ExpectRun(c.values2, w.f3, 3, "camera values 2");
}

void ExpectLight(const CVXMLight& l, const vxmw::Light& w)
{
    SCOPED_TRACE(w.h.name);
    ExpectHeader(l, w.h);
    EXPECT_EQ(uint32_t(l.kind), w.kind);
    EXPECT_EQ(l.flag, w.b1);
    EXPECT_EQ(Bits(l.value), Bits(w.f1));
    ExpectRun(l.values, w.f3a, 3, "light values");
    EXPECT_EQ(l.flag2, w.b2);
    ExpectRun(l.values2, w.f3b, 3, "light values 2");
    ExpectRun(l.color, w.color, 3, "colour");
    ExpectRun(l.flags, w.b5, 5, "light flags");
    ExpectRun(l.values3, w.f2, 2, "light values 3");
    ExpectRun(l.flags2, w.b2a, 2, "light flags 2");
    EXPECT_EQ(Bits(l.value2), Bits(w.f));
    EXPECT_EQ(Bits(l.range), Bits(w.range));
    EXPECT_EQ(l.flag3, w.b3);
    ExpectRun(l.flags3, w.b2b, 2, "light flags 3");
    ExpectRun(l.directed, w.kf3, 3, "directed values");
    ExpectRun(l.directedWords, w.kw2, 2, "directed words");
    EXPECT_EQ(l.directedFlag, w.kb);
    EXPECT_EQ(Bits(l.directedValue), Bits(w.kf));
    ExpectRun(l.words, w.tail, 2, "light words");
}

void ExpectShape(const CVXMShape& s, const vxmw::Shape& w)
{
    ExpectHeader(s, w.h);
    EXPECT_EQ(uint32_t(s.word), w.word1);
    EXPECT_EQ(uint32_t(s.word2), w.word2);
    ASSERT_EQ(s.splines.size(), w.splines.size());
    std::vector<float> points;
    for (size_t i = 0; i < w.splines.size(); ++i)
    {
        EXPECT_EQ(s.splines[i].pointCount, w.splines[i].points.size() / 3);
        EXPECT_EQ(s.splines[i].flag, w.splines[i].flag);
        points.insert(points.end(), w.splines[i].points.begin(), w.splines[i].points.end());
    }
    EXPECT_EQ(s.GetPointCount(), int(points.size() / 3));
    ExpectVectors(s.points, points, "spline points");
}

void ExpectHelper(const CVXMHelper& h, const vxmw::Helper& w)
{
    SCOPED_TRACE(w.h.name);
    ExpectHeader(h, w.h);
    EXPECT_EQ(uint32_t(h.kind), w.kind);
    EXPECT_EQ(h.memberListFlag, w.listFlag);
    ExpectVector(h.members, w.members, "members");
    ExpectRun(h.values, w.f, 3, "helper values");
    EXPECT_EQ(h.valueFlag, w.b);
}

void ExpectSpaceWarp(const CVXMSpaceWarp& s, const vxmw::SpaceWarp& w)
{
    ExpectHeader(s, w.h);
    EXPECT_EQ(uint32_t(s.kind), w.kind);
    ExpectRun(s.values, w.f, 3, "warp values");
    ExpectRun(s.values2, w.f2, 3, "warp values 2");
}

void ExpectTexture(const CVXMTexture& t, const vxmw::Texture& w)
{
    EXPECT_STREQ(t.name.Get(), w.name.c_str());
    EXPECT_EQ(uint32_t(t.id), w.id);
    ExpectRun(t.params, w.params, 16, "texture parameters");
    ExpectRun(t.words, w.w2, 2, "texture words");
}

void ExpectMaterial(const CVXMMaterial& m, const vxmw::Material& w)
{
    EXPECT_STREQ(m.name.Get(), w.name.c_str());
    EXPECT_EQ(uint32_t(m.id), w.id);
    EXPECT_EQ(uint32_t(m.word), w.w1);
    EXPECT_EQ(m.baseTextureId, w.baseTexture);
    ExpectRun(m.words, w.w6, 6, "material words");
    EXPECT_EQ(m.normalMapTextureId, w.normalTexture);
    ExpectRun(m.words2, w.w3, 3, "material words 2");
    ExpectRun(m.values, w.f24, 24, "material values");
    EXPECT_EQ(uint32_t(m.word2), w.w39);
    ExpectRun(m.flags, w.b6, 6, "material flags");
    EXPECT_EQ(uint32_t(m.word3), w.w46);
    ExpectRun(m.values2, w.f10, 10, "material values 2");
    ExpectRun(m.offset, w.offset, 2, "offset");
    ExpectRun(m.tiling, w.tiling, 2, "tiling");
    ExpectRun(m.matrix, w.matrix, 12, "matrix");
    ExpectRun(m.words3, w.w73, 2, "material words 3");
    EXPECT_EQ(m.flag, w.b75);
    ExpectRun(m.values3, w.f4, 4, "material values 3");
    EXPECT_STREQ(m.shaderName.Get(), w.shader.c_str());
    EXPECT_STREQ(m.text.Get(), w.text.c_str());
    ExpectRun(m.words4, w.w82, 3, "material words 4");
}

void ExpectController(const CVXMController& c, const vxmw::Controller& w)
{
    SCOPED_TRACE(w.name + " storage " + std::to_string(w.storage) + " type " +
                 std::to_string(w.valueType) + " word " + std::to_string(w.word));
    EXPECT_STREQ(c.name.Get(), w.name.c_str());
    ExpectRun(c.words, w.words, 3, "controller words");
    ASSERT_TRUE(c.track);
    const CVXMTrack& t = *c.track;
    EXPECT_EQ(t.valueType, w.valueType);
    EXPECT_EQ(t.storage, w.storage);
    std::vector<uint32_t> data;
    if (w.storage == 1)
    {
        EXPECT_EQ(t.count, w.n);
        EXPECT_EQ(t.keyKind, w.word);
        EXPECT_EQ(t.count7, w.valueType == 7 ? w.a : 0u);
        for (float f : w.samples)
            data.push_back(Bits(f));
    }
    else if (w.storage == 2)
    {
        const int size = vxmw::KeyFloats(w.name, w.word);
        EXPECT_EQ(t.count, w.keys.size());
        EXPECT_EQ(t.keyKind, w.word);
        EXPECT_EQ(t.keySize, size);
        for (const vxmw::Key& k : w.keys)
        {
            if (size == 0)
                break;
            data.push_back(k.w[0]);
            data.push_back(k.w[1]);
            for (float f : k.floats)
                data.push_back(Bits(f));
        }
    }
    ExpectVector(t.data, data, "track data");
}

void ExpectMotion(const CVXMMotion& m, const vxmw::Motion& w)
{
    EXPECT_EQ(uint32_t(m.motionWord), w.w1);
    EXPECT_EQ(m.entryCount, w.entries.size());
    EXPECT_EQ(uint32_t(m.motionWord2), w.w2);
    ExpectRun(m.motionFlags, w.flags, 2, "motion flags");
    EXPECT_STREQ(m.name.Get(), w.name.c_str());
    EXPECT_STREQ(m.secondName.Get(), w.text.c_str());
    std::vector<uint32_t> words;
    for (const vxmw::MotionEntry& e : w.entries)
    {
        words.push_back(e.id);
        words.push_back(uint32_t(e.keys.size() / 7));
        for (float f : e.keys)
            words.push_back(Bits(f));
    }
    if (w.wordCount > int64_t(words.size()))
        words.resize(size_t(w.wordCount), 0);
    ExpectVector(m.entries, words, "motion words");
}

namespace
{
template <typename T, typename W, typename F>
void ExpectList(const CList& list, const std::vector<W>& want, F expect, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(list.GetCount(), int(want.size()));
    T* record = VXMFirst<T>(list);
    for (const W& w : want)
    {
        expect(*record, w);
        record = VXMNext(record);
    }
}
} // namespace

void ExpectScene(const CVXMFile& f, const vxmw::Scene& s)
{
    EXPECT_EQ(f.version, s.version);
    EXPECT_EQ(f.headerWord, s.headerWord);
    if (s.version == 1)
    {
        ExpectRun(f.sceneWords, s.sceneWords, 5, "scene words");
        const float a[3] = {f.colorA.r, f.colorA.g, f.colorA.b};
        const float b[3] = {f.colorB.r, f.colorB.g, f.colorB.b};
        ExpectRun(a, s.colorA, 3, "colour A");
        ExpectRun(b, s.colorB, 3, "colour B");
        EXPECT_EQ(f.colorA.a, 1.0f);
        EXPECT_EQ(f.colorB.a, 1.0f);
        EXPECT_STREQ(f.sceneText.Get(), s.text.c_str());
        EXPECT_EQ(Bits(f.sceneValue), Bits(s.value));
        const uint32_t counts[12] = {uint32_t(s.meshes.size()),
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
        ExpectRun(f.counts, counts, 12, "main counts");
    }
    ExpectList<CVXMMesh>(f.meshes, s.meshes, ExpectMesh, "meshes");
    ExpectList<CVXMCamera>(f.cameras, s.cameras, ExpectCamera, "cameras");
    ExpectList<CVXMLight>(f.lights, s.lights, ExpectLight, "lights");
    ExpectList<CVXMShape>(f.shapes, s.shapes, ExpectShape, "shapes");
    ExpectList<CVXMHelper>(f.helpers, s.helpers, ExpectHelper, "helpers");
    ExpectList<CVXMTexture>(f.textures, s.textures, ExpectTexture, "textures");
    ExpectList<CVXMMaterial>(f.materials, s.materials, ExpectMaterial, "materials");
    ExpectList<CVXMController>(f.controllers, s.controllers, ExpectController, "controllers");
    ExpectList<CVXMSpaceWarp>(f.spaceWarps, s.spaceWarps, ExpectSpaceWarp, "space warps");
    std::vector<vxmw::Motion> motions;
    if (s.motionPresent)
        motions.push_back(s.motion);
    ExpectList<CVXMMotion>(f.motions, motions, ExpectMotion, "motions");
}
} // namespace vxmtest
