/*
 * Reads the variable-sized records of a VXM file: meshes, controllers with their tracks, and the
 * motion block. ReadVXMMesh reads the header and flag bytes, then hands over to ReadNativeMesh,
 * which calls the readers for channels, faces and the consolidated block as the flags ask. Counts
 * and flags read early decide which later fields exist and how long they are, so the order of
 * reads is the file format itself. Array sizes are checked with Fits before allocation, and
 * products are formed in 64 bits so that they cannot wrap.
 */
#include "vxmfile/VXMChunks.h"

#include "common/List.h"

#include <cstring>

namespace
{
bool ReadVertexChannels(VXMReader& r, CVXMMAXNativeMesh& m)
{
    const uint32_t v = m.vertexCount;
    // The flag picks one of two layouts for the same place in the file: one value per vertex, or a
    // count per vertex with shared sample arrays. The arrays of the layout not chosen stay empty.
    if (m.flags & VXM_MESH_VERTEX_CHANNELS)
    {
        if (!ReadVXMArray(r, m.channelVectors, v, 12, "channel vector") ||
            !ReadVXMArray(r, m.channelWords, v, 4, "channel word") ||
            !r.Count(m.channelWords2Present))
            return false;
        if (m.channelWords2Present && !ReadVXMArray(r, m.channelWords2, v, 4, "channel word"))
            return false;
        if (!r.Count(m.channelTextsPresent))
            return false;
        // A text takes at least its closing zero byte, hence a minimum of 1 per element.
        if (m.channelTextsPresent && !ReadVXMArray(r, m.channelTexts, v, 1, "channel text"))
            return false;
    }
    else
    {
        if (!ReadVXMArray(r, m.vertexCounts, v, 4, "vertex count"))
            return false;
        // S, the sum of the per-vertex counts, may reach 2^64 - never formed as a size
        // before Fits has bounded it by the file.
        uint64_t s = 0;
        // The sample arrays are flat: vertex counts 2, 0 and 3 give s = 5, where samples 0 and 1
        // belong to vertex 0 and samples 2 to 4 to vertex 2.
        for (uint32_t count : m.vertexCounts)
            s += count;
        // A presence word stands before each of the five arrays even when the array is absent, so
        // it must be read in either case; any nonzero value means present.
        if (!r.Count(m.sampleWordsPresent) ||
            (m.sampleWordsPresent && !ReadVXMArray(r, m.sampleWords, s, 4, "vertex sample")) ||
            !r.Count(m.sampleWords2Present) ||
            (m.sampleWords2Present && !ReadVXMArray(r, m.sampleWords2, s, 4, "vertex sample")) ||
            !r.Count(m.sampleTextsPresent) ||
            (m.sampleTextsPresent && !ReadVXMArray(r, m.sampleTexts, s, 1, "vertex sample")) ||
            !r.Count(m.sampleValuesPresent) ||
            (m.sampleValuesPresent && !ReadVXMArray(r, m.sampleValues, s, 4, "vertex sample")) ||
            !r.Count(m.sampleVectorsPresent) ||
            (m.sampleVectorsPresent && !ReadVXMArray(r, m.sampleVectors, s, 12, "vertex sample")))
            return false;
    }
    if (!r.Count(m.pairsPresent))
        return false;
    if (m.pairsPresent)
    {
        // The pair list follows both layouts. Its count is in pairs of 8 bytes, while the vector
        // holds single words: 3 pairs become 6 elements.
        uint32_t n;
        if (!r.Count(n) || !r.Fits(n, 8, "pair"))
            return false;
        if (!ReadVXMArray(r, m.pairs, uint64_t(n) * 2, 4, "pair"))
            return false;
    }
    return true;
}

bool ReadFaces(VXMReader& r, CVXMMAXNativeMesh& m)
{
    // 11 words and a byte make 45 bytes in the file. The struct in memory may be padded, so the
    // faces are read field by field and not as one block.
    constexpr uint64_t FACE_BYTES = CVXMFace::WORDS * 4 + 1;
    if (!r.Fits(m.faceCount, FACE_BYTES, "face"))
        return false;
    m.faces.resize(m.faceCount);
    for (CVXMFace& face : m.faces)
        if (!r.Words(face.words, CVXMFace::WORDS) || !r.Byte(face.flag))
            return false;
    return true;
}

bool ReadConsolidated(VXMReader& r, uint32_t flags, CVXMConsolidatedMesh& c)
{
    uint32_t groupCount;
    // A group takes its five-word record and, later, its triangle count.
    if (!r.Count(c.triangleCount) || !r.Count(groupCount) ||
        !r.Fits(groupCount, 5 * 4 + 4, "triangle group"))
        return false;
    // The three vectors run in parallel, one element per group. The minimum of 24 bytes checked
    // above covers the 20-byte record and the 4-byte triangle count that comes in the second pass.
    c.groups.resize(groupCount);
    c.groupWords.resize(groupCount);
    c.groupTriangleCounts.resize(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        if (!r.Words(c.groups[g].words, 5))
            return false;
        c.groupWords[g] = c.groups[g].words[2];
    }
    // The triangles of all groups fill one list of TC triangles.
    if (!r.Fits(c.triangleCount, 12, "triangle"))
        return false;
    // Allocated in full before the groups are read, because the groups write into it one after
    // another at filled * 3. Corners that no group fills keep the value 0.
    c.triangles.assign(size_t(c.triangleCount) * 3, 0);
    uint64_t filled = 0;
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        uint32_t k;
        if (!r.Count(k))
            return false;
        // Keeps filled from passing triangleCount, so the subtraction cannot wrap and the write
        // below stays inside the vector. With 10 triangles and 7 filled, a group of 3 is accepted
        // and one of 4 refused.
        if (k > c.triangleCount - filled)
            return r.Refuse("triangle groups holding more than the triangle count");
        c.groupTriangleCounts[g] = k;
        if (!r.Counts(c.triangles.data() + filled * 3, size_t(k) * 3))
            return false;
        filled += k;
    }
    if ((flags & VXM_MESH_TRIANGLE_VECTORS) &&
        !ReadVXMArray(r, c.triangleVectors, c.triangleCount, 12, "triangle vector"))
        return false;
    uint32_t positionCount;
    // The position index array exists only for a nonzero corner count, while the position count
    // and the positions are read regardless.
    if (!r.Word(c.word) || !r.Count(c.cornerCount) || !r.Word(c.word2) ||
        (c.cornerCount != 0 &&
         !ReadVXMArray(r, c.positionIndices, c.cornerCount, 4, "position index")) ||
        !r.Count(positionCount) || !ReadVXMArray(r, c.positions, positionCount, 12, "position"))
        return false;
    if (flags & VXM_MESH_TEXCOORDS)
    {
        c.hasTexCoords = true;
        // The size must be set before the reads below, which use it as a factor: 10 coordinates of
        // size 2 are 20 floats, or 80 bytes. There is one index per corner, as with the positions.
        c.texCoordSize = (flags & VXM_MESH_TEXCOORDS_2D) ? 2 : 3;
        if (!ReadVXMArray(r, c.texCoordIndices, c.cornerCount, 4, "texture coordinate index") ||
            !r.Count(c.texCoordCount) ||
            !r.Fits(c.texCoordCount, 4 * c.texCoordSize, "texture coordinate") ||
            !ReadVXMArray(r, c.texCoords, uint64_t(c.texCoordCount) * c.texCoordSize, 4,
                          "texture coordinate"))
            return false;
    }
    if (flags & VXM_MESH_VECTOR_CHANNEL)
    {
        uint32_t n;
        if (!r.Count(n) || !ReadVXMArray(r, c.channelVectors, n, 12, "channel vector"))
            return false;
    }
    if (flags & VXM_MESH_CHANNEL)
    {
        if (!r.Count(c.channelCount))
            return false;
        // Exactly one of the two arrays is filled, by the flag; channelCount is the element count
        // of either. The index list below is looked for only inside this optional channel, so its
        // flag has no effect without VXM_MESH_CHANNEL.
        const bool read = (flags & VXM_MESH_CHANNEL_WORDS)
                              ? ReadVXMArray(r, c.channelWords, c.channelCount, 4, "channel")
                              : ReadVXMArray(r, c.channelVectors2, c.channelCount, 12, "channel");
        if (!read)
            return false;
        if (flags & VXM_MESH_CHANNEL_INDICES)
        {
            uint32_t n;
            if (!r.Count(n) || !ReadVXMArray(r, c.channelIndices, n, 4, "channel index"))
                return false;
        }
    }
    uint32_t materialGroupCount;
    if (!r.Count(materialGroupCount) || !r.Fits(materialGroupCount, 16, "material group"))
        return false;
    c.materialGroups.resize(materialGroupCount);
    // The 16 bytes checked above are the four words of one material group.
    for (CVXMConsolidatedMesh::MaterialGroup& group : c.materialGroups)
        if (!r.Word(group.materialId) || !r.Count(group.triangleCount) ||
            !r.Count(group.cornerCount) || !r.Word(group.word))
            return false;
    return true;
}

bool ReadNativeMesh(VXMReader& r, CVXMMesh& mesh)
{
    CVXMMAXNativeMesh& m = mesh.native;
    if (!r.Count(m.faceCount) || !r.Count(m.vertexCount) || !r.Count(m.vectorCount1) ||
        !r.Count(m.vectorCount2) || !r.Count(m.flags) || !r.Byte(m.nativeFlag) ||
        !ReadVXMArray(r, m.positions, m.vertexCount, 12, "vertex"))
        return false;
    // b[5] is the flag the record description calls b6, since the array counts from 0. It comes
    // from the mesh record, while the layout inside the channels comes from m.flags, which is why
    // the flags are read first.
    if (mesh.b[5] != 0 && !ReadVertexChannels(r, m))
        return false;
    // From here on the order is fixed by the file: both vector lists, the optional value per
    // vertex, the faces, then the parts that depend on flags.
    if (!ReadVXMArray(r, m.vectors1, m.vectorCount1, 12, "vector") ||
        !ReadVXMArray(r, m.vectors2, m.vectorCount2, 12, "vector") ||
        !r.Count(m.vertexValuesPresent) ||
        (m.vertexValuesPresent &&
         !ReadVXMArray(r, m.vertexValues, m.vertexCount, 4, "vertex value")) ||
        !ReadFaces(r, m))
        return false;
    if (m.flags & VXM_MESH_EXTRA_LISTS)
    {
        uint32_t n, t;
        // Both counts come before both arrays. The second counts triples of 12 bytes, and the
        // vector holds three words for each.
        if (!r.Count(n) || !r.Count(t) || !ReadVXMArray(r, m.extraVectors, n, 12, "vector") ||
            !r.Fits(t, 12, "triple") ||
            !ReadVXMArray(r, m.extraTriples, uint64_t(t) * 3, 4, "triple"))
            return false;
    }
    if ((m.flags & VXM_MESH_VALUES4) && !r.Floats(m.values4, 4))
        return false;
    if ((m.flags & VXM_MESH_VALUES22) && !r.Floats(m.values22, 22))
        return false;
    if (m.flags & VXM_MESH_CONSOLIDATED)
    {
        // The block is handed to the mesh only once it has been read completely, so a non-null
        // consolidated pointer means a complete block.
        auto block = std::make_unique<CVXMConsolidatedMesh>();
        if (!ReadConsolidated(r, m.flags, *block))
            return false;
        mesh.consolidated = std::move(block);
    }
    return true;
}

bool ReadTrack(VXMReader& r, const String& name, CVXMTrack& t)
{
    // Storage chooses between plain samples (1) and keys (2). Another value reads nothing more and
    // succeeds with an empty data vector.
    if (!r.Count(t.valueType) || !r.Count(t.storage))
        return false;
    if (t.storage == 1)
    {
        if (t.valueType == 7)
        {
            if (!r.Count(t.count7) || !r.Count(t.count) || !r.Count(t.keyKind))
                return false;
            // a x n samples of three floats; a is bounded first so the product stays small.
            if (!r.Fits(t.count7, 12, "sample") ||
                (t.count7 != 0 && !r.Fits(t.count, 12 * uint64_t(t.count7), "sample")))
                return false;
            // With count7 = 2 and count = 5, this reads 2 * 5 * 3 = 30 floats, or 120 bytes. With
            // count7 = 0 nothing is read, whatever count says.
            return ReadVXMArray(r, t.data, uint64_t(t.count7) * t.count * 3, 4, "sample");
        }
        if (!r.Count(t.count) || !r.Count(t.keyKind))
            return false;
        // Floats are stored as raw 32-bit words, so data has count * d elements; value type 4 with
        // 10 samples gives 70. GetFloat turns an element back into a float.
        const int d = CVXMTrack::SampleSize(t.valueType);
        return r.Fits(t.count, 4 * uint64_t(d), "sample") &&
               ReadVXMArray(r, t.data, uint64_t(t.count) * d, 4, "sample");
    }
    if (t.storage == 2)
    {
        if (!r.Count(t.count) || !r.Count(t.keyKind))
            return false;
        t.keySize = CVXMTrack::KeySize(name.Get(), t.keyKind);
        // The layout of such keys is not known here, so they are left unread and the reader stays
        // in front of them; a record after this one would be read from that place.
        if (t.keySize == 0)
            return true;
        // Words kept per key: its two leading words and its floats. The file holds one more, which
        // is dropped, hence keyWords + 1 in the check. A POSITION track of kind 1 has 3 floats, so
        // a key takes 24 bytes in the file and 5 words in data, and key 2 starts at data[10].
        const uint64_t keyWords = 2 + uint64_t(t.keySize);
        if (!r.Fits(t.count, 4 * (keyWords + 1), "key"))
            return false;
        t.data.resize(size_t(t.count * keyWords));
        for (uint32_t k = 0; k < t.count; ++k)
        {
            uint32_t dropped;
            if (!r.Count(dropped) || !r.Counts(t.data.data() + k * keyWords, keyWords))
                return false;
        }
    }
    return true;
}
} // namespace

float CVXMTrack::GetFloat(size_t i) const
{
    float f;
    // Copies the bits unchanged instead of converting the number: the word 0x3F800000 becomes 1.0.
    // The index is not checked, so i must be below data.size().
    std::memcpy(&f, &data[i], 4);
    return f;
}

int CVXMTrack::SampleSize(uint32_t valueType)
{
    static const int sizes[] = {0, 1, 3, 4, 7, 7, 10};
    // Value type 7 is outside the table and gives 0, as do 0 and larger values; ReadTrack handles
    // type 7 before it asks for a size.
    return valueType < sizeof(sizes) / sizeof(sizes[0]) ? sizes[valueType] : 0;
}

int CVXMTrack::KeySize(const char* name, uint32_t keyKind)
{
    // Floats per key by controller name (exact) and key kind 1, 2, 3.
    static const struct
    {
        const char* name;
        int sizes[3];
    } table[] = {
        {"POSITION", {3, 8, 9}},
        {"ROTATION", {4, 9, 4}},
        {"SCALE", {7, 12, 13}},
    };
    // Key kinds count from 1 and the table columns from 0, so the range must hold before
    // sizes[keyKind - 1] is used.
    if (!name || keyKind < 1 || keyKind > 3)
        return 0;
    // The comparison is case-sensitive and covers the whole name. ROTATION with kind 2 gives 9; a
    // name not in the table falls through to 0.
    for (const auto& row : table)
        if (std::strcmp(name, row.name) == 0)
            return row.sizes[keyKind - 1];
    return 0;
}

bool ReadVXMMesh(VXMReader& r, CVXMMesh& mesh)
{
    if (!ReadVXMObjectHeader(r, mesh) || !r.Bytes(mesh.b, 9))
        return false;
    // The first word is present when either flag is set, the second only with b[1]. With just b[5]
    // set, one word is read; with b[1] set, two.
    if ((mesh.b[1] != 0 || mesh.b[5] != 0) && !r.Word(mesh.meshWord1))
        return false;
    if (mesh.b[1] != 0 && !r.Word(mesh.meshWord2))
        return false;
    return !mesh.HasNativeMesh() || ReadNativeMesh(r, mesh);
}

bool ReadVXMController(VXMReader& r, CVXMController& c)
{
    if (!r.Text(c.name) || !r.Words(c.words, 3))
        return false;
    // The track is attached before it is read; on failure the caller drops the whole controller,
    // and the track goes with it.
    c.track = std::make_unique<CVXMTrack>();
    return ReadTrack(r, c.name, *c.track);
}

bool ReadVXMMotionBlock(VXMReader& r, CList& motions)
{
    uint8_t present;
    if (!r.Byte(present))
        return false;
    // An absent motion is a valid file: the list stays empty and the read succeeds.
    if (present == 0)
        return true;
    auto m = std::make_unique<CVXMMotion>();
    uint32_t wordCount;
    if (!r.Tag("MOVECHUNK", true) || !r.Word(m->motionWord) || !r.Count(m->entryCount) ||
        !r.Word(m->motionWord2) || !r.Bytes(m->motionFlags, 2) || !r.Text(m->name) ||
        !r.Text(m->secondName) || !r.Count(wordCount))
        return false;
    // The entries come from the file, so W words can never be more than it holds.
    if (!r.Fits(wordCount, 4, "motion word"))
        return false;
    // Entries are packed into this one array of wordCount words, zeroed first so that words after
    // the last entry stay 0.
    m->entries.assign(wordCount, 0);
    uint64_t used = 0;
    for (uint32_t e = 0; e < m->entryCount; ++e)
    {
        // An entry needs at least its id and key count. This also ends the loop early when
        // entryCount is too large, and it makes the subtraction of 2 further down safe from
        // wrapping.
        if (wordCount - used < 2)
            return r.Refuse("motion entries larger than their word count");
        uint32_t* entry = m->entries.data() + used;
        if (!r.Count(entry[0]) || !r.Count(entry[1]))
            return false;
        // Seven floats per key, multiplied in 64 bits. With 20 words in all, a first entry of 2
        // keys takes 2 + 14 = 16, leaving 4; a second entry with 1 key would need 7 more after its
        // two words and is refused.
        const uint64_t keyWords = uint64_t(entry[1]) * CVXMMotion::KEY_FLOATS;
        if (keyWords > wordCount - used - 2)
            return r.Refuse("motion entries larger than their word count");
        if (!r.Counts(entry + 2, size_t(keyWords)))
            return false;
        used += 2 + keyWords;
    }
    // The motion joins the list only after its last entry was read; on an earlier return the
    // unique_ptr deletes it.
    motions.AddTail(m.release());
    return true;
}
