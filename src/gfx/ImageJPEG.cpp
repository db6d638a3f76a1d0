// JPEG files through libjpeg, from and to memory. libjpeg's errors jump back through the
// error manager; the functions that set the jump hold only plain locals and keep what
// must survive in the job record their caller owns. Messages are not printed. Besides
// its errors, a file libjpeg can only partly decode (cut short, or with corrupt entropy
// data, which libjpeg reports as warnings and fills in) fails the load too.
#include "gfx/Image.h"

#include "common/Messages.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <jerror.h>
#include <new>

// Turns a JPEG held in memory into a new pixel buffer for the image, and the image's pixels back
// into a JPEG. In each direction the CImage method owns a job record and an error record, and a
// static function drives libjpeg through them. That static function destroys the libjpeg object on
// each of its exits, while the pixel buffer or output block stays in the job for the CImage method
// to hand on or free.
static const char* const JPEG_SOURCE = "..\\gfx\\ImageJPEG";
static constexpr int JPEG_QUALITY = 70;
// libjpeg's working memory for one image (progressive files keep every coefficient).
static constexpr long JPEG_MEMORY_LIMIT = 512L * 1024 * 1024;

namespace
{
// The callbacks receive only info->err, which points at manager, and cast it back to the whole
// record; manager must therefore stay the first member.
struct JpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool damaged;
};

// DecodeJPEG allocates pixels and can fail after doing so. ReadJPEG then deletes the buffer; on
// success it passes it to TakeData.
struct JpegReadJob
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    bool outOfMemory = false;
};

struct JpegWriteJob
{
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
};
} // namespace

static void JumpOnError(j_common_ptr info)
{
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

// libjpeg passes a negative level for a warning and zero or more for trace messages. The listed
// codes mark the file as damaged and decoding carries on, so the verdict falls at the end of
// DecodeJPEG; other warnings do not fail the load.
static void NoteMessage(j_common_ptr info, int level)
{
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    if (level >= 0)
        return;
    switch (error->manager.msg_code)
    {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
        error->damaged = true;
        break;
    default:
        break;
    }
}

static void SetUpErrors(JpegError* error)
{
    // jpeg_std_error fills in every handler, so the two replacements must come after it.
    jpeg_std_error(&error->manager);
    error->manager.error_exit = JumpOnError;
    error->manager.emit_message = NoteMessage;
    error->damaged = false;
}

static bool DecodeJPEG(JpegReadJob* job, JpegError* error, jpeg_decompress_struct* info)
{
    info->err = &error->manager;
    // The jump target has to be set before the first libjpeg call, since creating the object can
    // already raise an error.
    if (setjmp(error->jump))
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    // The memory manager exists only once the object is created. The limit does not cover the
    // pixel buffer below, which comes from new.
    info->mem->max_memory_to_use = JPEG_MEMORY_LIMIT;
    jpeg_mem_src(info, job->bytes, static_cast<unsigned long>(job->size));
    jpeg_read_header(info, TRUE);
    // Checked before jpeg_start_decompress, which allocates working memory according to the
    // image's size.
    if (info->image_width > unsigned(CImage::MAX_DIMENSION) ||
        info->image_height > unsigned(CImage::MAX_DIMENSION))
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_start_decompress(info);
    // The output fields are final only after jpeg_start_decompress; the buffer size and row stride
    // are built from them.
    job->width = int(info->output_width);
    job->height = int(info->output_height);
    job->components = info->output_components;
    if (job->width <= 0 || job->height <= 0 || job->width > CImage::MAX_DIMENSION ||
        job->height > CImage::MAX_DIMENSION ||
        (job->components != 1 && job->components != 3 && job->components != 4))
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    const size_t rowBytes = size_t(job->width) * size_t(job->components);
    job->pixels = new (std::nothrow) uint8_t[rowBytes * size_t(job->height)];
    if (!job->pixels)
    {
        job->outOfMemory = true;
        jpeg_destroy_decompress(info);
        return false;
    }
    // From the last image row upward: the image ends bottom row first.
    while (info->output_scanline < info->output_height)
    {
        // With a height of 4, scanline 0 goes to memory row 3 and scanline 3 to row 0.
        // jpeg_read_scanlines advances output_scanline, which ends the loop.
        JSAMPROW row =
            job->pixels + size_t(job->height - 1 - int(info->output_scanline)) * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    // A damaged file gets this far with a complete buffer, yet still counts as a failure.
    return !error->damaged;
}

bool CImage::ReadJPEG(const uint8_t* bytes, size_t size)
{
    JpegReadJob job;
    job.bytes = bytes;
    job.size = size;
    JpegError error;
    SetUpErrors(&error);
    jpeg_decompress_struct info;
    const bool ok = DecodeJPEG(&job, &error, &info);
    if (job.outOfMemory)
        FatalError(FATAL_OUT_OF_MEMORY, JPEG_SOURCE, __LINE__);
    if (!ok)
    {
        delete[] job.pixels;
        return false;
    }
    const int kind = job.components == 1 ? PIXEL_L8 : job.components == 3 ? PIXEL_RGB : PIXEL_RGBA;
    TakeData(job.pixels, int64_t(job.width) * job.height * job.components, job.width, job.height,
             kind, 0);
    return true;
}

static bool EncodeJPEG(JpegWriteJob* job, JpegError* error, jpeg_compress_struct* info)
{
    info->err = &error->manager;
    if (setjmp(error->jump))
    {
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_create_compress(info);
    jpeg_mem_dest(info, &job->out, &job->outSize);
    // jpeg_set_defaults picks the file's colour space from in_color_space, so this must be set
    // first.
    info->in_color_space = job->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(info);
    info->input_gamma = 1.0;
    info->data_precision = 8;
    info->input_components = job->components;
    info->image_width = JDIMENSION(job->width);
    info->image_height = JDIMENSION(job->height);
    jpeg_set_quality(info, JPEG_QUALITY, FALSE);
    jpeg_start_compress(info, TRUE);
    const size_t rowBytes = size_t(job->width) * size_t(job->components);
    // The top row (the last in memory) is written first.
    while (info->next_scanline < info->image_height)
    {
        // JSAMPROW is not const, but the compressor only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(
            job->pixels + size_t(job->height - 1 - int(info->next_scanline)) * rowBytes);
        jpeg_write_scanlines(info, &row, 1);
    }
    // Flushes the remaining data and stores the final block and its length in job->out and
    // job->outSize.
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

bool CImage::WriteJPEG(std::vector<uint8_t>& out) const
{
    // JPEG has no alpha channel, so RGBA images are refused along with the other kinds.
    if (pixelKind != PIXEL_L8 && pixelKind != PIXEL_RGB)
        return false;
    const int c = GetNumComponents(pixelKind);
    if (int64_t(width) * height * c > dataSize || width > 65500 || height > 65500)
        return false;
    JpegWriteJob job;
    job.pixels = data;
    job.width = width;
    job.height = height;
    job.components = c;
    JpegError error;
    SetUpErrors(&error);
    jpeg_compress_struct info;
    const bool ok = EncodeJPEG(&job, &error, &info);
    if (ok && job.out)
        out.assign(job.out, job.out + job.outSize);
    // jpeg_mem_dest gets its block from malloc, so it is released with free and not delete[].
    std::free(job.out);
    return ok && !out.empty();
}
