/*
 * Walks a VXM file front to back and turns its records into heap objects on the lists of a
 * CVXMFile. Load checks the header and picks the path by version: a scene goes through ReadScene,
 * a motion file straight to ReadVXMMotionBlock. ReadScene fills the counts from the main chunk
 * first, since ReadChunk then needs them to know how many records to read per list. One VXMReader
 * carries the file position through the calls, so a reader that takes a field too many or too few
 * shifts what follows it. The lists own their records until Clear deletes them.
 */
#include "vxmfile/VXMFile.h"

#include "common/Archive.h"
#include "vxmfile/VXMChunks.h"

#include <memory>
#include <new>

namespace
{
constexpr uint32_t VERSION_SCENE = 1;
constexpr uint32_t VERSION_MOTION = 2;

// Reads `count` records of one chunk, appending each complete one to the list.
template <typename T, typename Read>
bool ReadChunk(VXMReader& r, const char* tag, uint32_t count, CList& list, Read read)
{
    // The true makes Tag also skip the u32 that follows the tag; the main chunk has no such word
    // and passes false.
    if (!r.Tag(tag, true))
        return false;
    // The count is not checked against the file size here. A count that is too large stops at the
    // first record the file cannot fill, because a record of any of these types takes at least one
    // byte.
    for (uint32_t i = 0; i < count; ++i)
    {
        // The unique_ptr frees a half-read record on failure or on an exception; only a complete
        // one is released to the list, which owns it from then on.
        auto record = std::make_unique<T>();
        if (!read(r, *record))
            return false;
        list.AddTail(record.release());
    }
    return true;
}

bool ReadCamera(VXMReader& r, CVXMCamera& c)
{
    // The order of the && operands is the file layout: they run left to right and stop at the
    // first failure. Swapping two of them or changing a length moves the later fields.
    return ReadVXMObjectHeader(r, c) && r.Byte(c.flag) && r.Float(c.value) && r.Words(c.words, 3) &&
           r.Floats(c.values, 2) && r.Words(c.words2, 2) && r.Floats(c.values2, 3);
}

bool ReadLight(VXMReader& r, CVXMLight& l)
{
    if (!(ReadVXMObjectHeader(r, l) && r.Word(l.kind) && r.Byte(l.flag) && r.Float(l.value) &&
          r.Floats(l.values, 3) && r.Byte(l.flag2) && r.Floats(l.values2, 3) &&
          r.Floats(l.color, 3) && r.Bytes(l.flags, 5) && r.Floats(l.values3, 2) &&
          r.Bytes(l.flags2, 2) && r.Float(l.value2) && r.Float(l.range) && r.Byte(l.flag3) &&
          r.Bytes(l.flags3, 2)))
        return false;
    // The directed fields sit between the common fields and the two closing words, and only for
    // kinds other than KIND_POINT. For a point light they keep their defaults and the closing
    // words follow at once.
    if (l.kind != CVXMLight::KIND_POINT &&
        !(r.Floats(l.directed, 3) && r.Words(l.directedWords, 2) && r.Byte(l.directedFlag) &&
          r.Float(l.directedValue)))
        return false;
    return r.Words(l.words, 2);
}

bool ReadShape(VXMReader& r, CVXMShape& s)
{
    uint32_t splineCount;
    if (!(ReadVXMObjectHeader(r, s) && r.Word(s.word) && r.Count(splineCount) && r.Word(s.word2)))
        return false;
    // A spline takes at least its point count and flag.
    if (!r.Fits(splineCount, 5, "spline"))
        return false;
    // Sized only after the check above, so a bad count cannot ask for more splines than the
    // remaining bytes could describe at five bytes each.
    s.splines.resize(splineCount);
    for (CVXMShape::Spline& spline : s.splines)
    {
        if (!r.Count(spline.pointCount) || !r.Byte(spline.flag) ||
            !r.Fits(spline.pointCount, 12, "spline point"))
            return false;
        // Points of the splines share one vector, back to back, and a spline stores only its
        // count. With counts 4 and 3, the second spline starts at index 4. The start is kept as an
        // index because resize may move the storage.
        const size_t first = s.points.size();
        s.points.resize(first + spline.pointCount);
        if (!r.Vectors(s.points.data() + first, spline.pointCount))
            return false;
    }
    return true;
}

bool ReadHelper(VXMReader& r, CVXMHelper& h)
{
    if (!(ReadVXMObjectHeader(r, h) && r.Word(h.kind) && r.Byte(h.memberListFlag)))
        return false;
    // The member count exists in the file only when the flag is set, and a set flag with a count
    // of 0 is refused.
    if (h.memberListFlag != 0)
    {
        uint32_t memberCount;
        if (!r.Count(memberCount))
            return false;
        if (memberCount == 0)
            return r.Refuse("a helper with an empty member list");
        if (!ReadVXMArray(r, h.members, memberCount, 4, "helper member"))
            return false;
    }
    // The kind decides how many floats follow: kind 2 reads two, kind 11 three, and a kind
    // ValueCount does not list reads none. Kind 3 has one float and then the extra byte below.
    if (!r.Floats(h.values, CVXMHelper::ValueCount(h.kind)))
        return false;
    return h.kind != 3 || r.Byte(h.valueFlag);
}

bool ReadSpaceWarp(VXMReader& r, CVXMSpaceWarp& w)
{
    if (!(ReadVXMObjectHeader(r, w) && r.Word(w.kind) && r.Floats(w.values, 3)))
        return false;
    // Only kind 2 carries a second set of three floats; other kinds end here and leave values2 as
    // it was.
    return w.kind != 2 || r.Floats(w.values2, 3);
}

bool ReadTexture(VXMReader& r, CVXMTexture& t)
{
    return r.Text(t.name) && r.Word(t.id) && r.Floats(t.params, CVXMTexture::PARAMS) &&
           r.Words(t.words, 2);
}

bool ReadMaterial(VXMReader& r, CVXMMaterial& m)
{
    // As in the other readers, this chain is the record's layout in file order; the two texts near
    // the end have variable length, so the record has no fixed size.
    return r.Text(m.name) && r.Word(m.id) && r.Word(m.word) && r.Word(m.baseTextureId) &&
           r.Words(m.words, 6) && r.Word(m.normalMapTextureId) && r.Words(m.words2, 3) &&
           r.Floats(m.values, 24) && r.Word(m.word2) && r.Bytes(m.flags, 6) && r.Word(m.word3) &&
           r.Floats(m.values2, 10) && r.Floats(m.offset, 2) && r.Floats(m.tiling, 2) &&
           r.Floats(m.matrix, 12) && r.Words(m.words3, 2) && r.Byte(m.flag) &&
           r.Floats(m.values3, 4) && r.Text(m.shaderName) && r.Text(m.text) && r.Words(m.words4, 3);
}

template <typename T> void DeleteAll(CList& list)
{
    // RemHead unlinks the node before it is deleted, so the list never points at a freed record. T
    // must be a real base of the records in the list, with a virtual destructor when they are of a
    // derived class.
    while (CNode* node = list.RemHead())
        delete static_cast<T*>(node);
}
} // namespace

int CVXMHelper::ValueCount(int32_t kind)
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

bool ReadVXMObjectHeader(VXMReader& r, CVXMObject& o)
{
    return r.Text(o.name) && r.Text(o.secondName) && r.Word(o.id) && r.Words(o.words, 3) &&
           r.Bytes(o.flags, 2) && r.Vector(o.position) && r.Rotation(o.rotation) &&
           r.Vector(o.thirdVector) && r.Word(o.word) && r.Bytes(o.flags2, 2) && r.Text(o.text) &&
           r.Vector(o.position2) && r.Rotation(o.rotation2) && r.Vector(o.thirdVector2);
}

CVXMFile::CVXMFile() = default;

CVXMFile::~CVXMFile()
{
    Clear();
}

void CVXMFile::Clear()
{
    DeleteAll<CVXMResource>(meshes);
    DeleteAll<CVXMResource>(cameras);
    DeleteAll<CVXMResource>(lights);
    DeleteAll<CVXMResource>(shapes);
    DeleteAll<CVXMResource>(helpers);
    DeleteAll<CVXMResource>(textures);
    DeleteAll<CVXMResource>(materials);
    // Controllers derive from CNode directly and not from CVXMResource, so they need their own
    // type here.
    DeleteAll<CVXMController>(controllers);
    DeleteAll<CVXMResource>(spaceWarps);
    DeleteAll<CVXMResource>(motions);
}

namespace
{
bool ReadMainChunk(VXMReader& r, CVXMFile& f)
{
    // The file holds three floats per colour; they pass through these arrays so that the fourth
    // component can be set to 1.
    float a[3], b[3];
    if (!(r.Tag("MAINCHUNK", false) && r.Words(f.sceneWords, CVXMFile::SCENE_WORDS) &&
          r.Floats(a, 3) && r.Floats(b, 3) && r.Text(f.sceneText) && r.Float(f.sceneValue) &&
          r.Counts(f.counts, CVXMFile::MAIN_COUNTS)))
        return false;
    f.colorA.set(a[0], a[1], a[2], 1.0f);
    f.colorB.set(b[0], b[1], b[2], 1.0f);
    return true;
}

bool ReadScene(VXMReader& r, CVXMFile& f)
{
    // Points at counts that are still unread at this moment; the && chain runs ReadMainChunk
    // before it uses any of them. The chunks do not follow the order of the counts (textures come
    // before materials and controllers), so the counts are picked by enum name.
    const uint32_t* n = f.counts;
    return ReadMainChunk(r, f) &&
           ReadChunk<CVXMMesh>(r, "MESHCHUNK", n[CVXMFile::COUNT_MESHES], f.meshes, ReadVXMMesh) &&
           ReadChunk<CVXMCamera>(r, "CAMSCHUNK", n[CVXMFile::COUNT_CAMERAS], f.cameras,
                                 ReadCamera) &&
           ReadChunk<CVXMLight>(r, "LITECHUNK", n[CVXMFile::COUNT_LIGHTS], f.lights, ReadLight) &&
           ReadChunk<CVXMShape>(r, "SHAPCHUNK", n[CVXMFile::COUNT_SHAPES], f.shapes, ReadShape) &&
           ReadChunk<CVXMHelper>(r, "HELPCHUNK", n[CVXMFile::COUNT_HELPERS], f.helpers,
                                 ReadHelper) &&
           ReadChunk<CVXMTexture>(r, "TEXMCHUNK", n[CVXMFile::COUNT_TEXTURES], f.textures,
                                  ReadTexture) &&
           ReadChunk<CVXMMaterial>(r, "MATLCHUNK", n[CVXMFile::COUNT_MATERIALS], f.materials,
                                   ReadMaterial) &&
           ReadChunk<CVXMController>(r, "CTRLCHUNK", n[CVXMFile::COUNT_CONTROLLERS], f.controllers,
                                     ReadVXMController) &&
           ReadChunk<CVXMSpaceWarp>(r, "SPCWCHUNK", n[CVXMFile::COUNT_SPACEWARPS], f.spaceWarps,
                                    ReadSpaceWarp) &&
           ReadVXMMotionBlock(r, f.motions);
}
} // namespace

bool CVXMFile::Load(const char* path)
{
    if (!path)
        return false;
    Archive archive;
    if (!archive.Open(path, true, true))
        return false;
    VXMReader r(archive, path);
    uint8_t magic[3];
    if (!r.Bytes(magic, 3) || magic[0] != 'V' || magic[1] != 'X' || magic[2] != 'M' ||
        !r.Count(version) || !r.Count(headerWord))
        return false;
    bool ok = false;
    // Every array is bounded by the file's size before it is allocated, so running out
    // of memory here means a scene too large for the machine: the load fails, the
    // program goes on.
    try
    {
        // A version other than 1 or 2 matches neither branch, so ok stays false. The lists are
        // appended to and not cleared first, so loading into a used object adds to its records.
        if (version == VERSION_SCENE)
            ok = ReadScene(r, *this);
        else if (version == VERSION_MOTION)
            ok = ReadVXMMotionBlock(r, motions);
    }
    catch (const std::bad_alloc&)
    {
        // Records completed before the exception stay in their lists, and the one being read was
        // freed while the stack unwound.
        ok = r.Refuse("out of memory");
    }
    archive.Close();
    return ok;
}

CVXMResource* FindVXMItemById(const CList* list, int32_t id)
{
    if (!list)
        return nullptr;
    // A linear search, so with duplicate ids the earliest record wins. Do not pass the controllers
    // list: its nodes are not CVXMResource and have no id, so the cast below would be invalid.
    for (CNode* node = list->GetHead(); node; node = node->GetNext())
    {
        auto* item = static_cast<CVXMResource*>(node);
        if (item->id == id)
            return item;
    }
    return nullptr;
}
