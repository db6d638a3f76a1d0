// PNG files through libpng, from and to memory. libpng reports errors by longjmp: the
// functions that set the jump hold only plain locals, and everything that must survive
// the jump lives in the job record their caller owns. libpng's messages are not
// printed; a failure is the result.
#include "gfx/Image.h"

#include "common/Messages.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>

// Decodes a PNG in memory to 8-bit pixels, and encodes grey, RGB and RGBA images to a byte vector.
// libpng pulls and pushes its bytes through callbacks that find the job record through the io
// pointer. Both directions hand libpng a table of row pointers that runs backwards through the
// pixels, which flips the image without a second copy. The static functions destroy the libpng
// structs on every exit, and the CImage methods free the row table and settle who owns the pixels.
static const char* const PNG_SOURCE = "..\\gfx\\ImagePNG";
// libpng's limit on a single ancillary chunk (text, profiles), so a lying length cannot
// make it allocate much.
static constexpr png_alloc_size_t PNG_CHUNK_LIMIT = 8 * 1024 * 1024;

namespace
{
// at never exceeds size, so size - at cannot wrap. pixels and rows may be set even when DecodePNG
// fails; ReadPNG releases them.
struct PngReadJob
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    bool outOfMemory = false;
};

struct PngWriteJob
{
    std::vector<uint8_t>* out = nullptr;
    const uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    int width = 0;
    int height = 0;
    int colourType = 0;
};
} // namespace

// libpng requires that an error handler never returns; png_longjmp goes back to the setjmp in
// DecodePNG or EncodePNG.
static void QuietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
// Does nothing, so a file that only causes warnings still loads.
static void QuietWarning(png_structp, png_const_charp) {}

static void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    PngReadJob* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to at: with size 100 and at 90, a request for
    // 16 exceeds the remaining 10 and fails the decode.
    if (count > job->size - job->at)
        png_error(png, "read past the end");
    std::memcpy(out, job->bytes + job->at, count);
    job->at += count;
}

static void WriteToMemory(png_structp png, png_bytep data, png_size_t count)
{
    PngWriteJob* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    job->out->insert(job->out->end(), data, data + count);
}

// The vector needs no flushing, but given a null flush function libpng would use its default,
// which treats the io pointer as a FILE.
static void FlushNothing(png_structp) {}

static bool DecodePNG(PngReadJob* job)
{
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // png and info are set before this point and not changed until they are destroyed, so they
    // still hold valid values after a jump.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, job, ReadFromMemory);
    // The limits must be in place before png_read_info, which checks the header's width and height
    // against them.
    png_set_user_limits(png, CImage::MAX_DIMENSION, CImage::MAX_DIMENSION);
    png_set_chunk_malloc_max(png, PNG_CHUNK_LIMIT);
    png_read_info(png, info);

    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (depth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Scales the samples as well as unpacking them: a 2-bit value of 2 becomes 170.
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Adds an alpha channel, so a palette image ends with four channels and a grey one with two.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_color_16p background = nullptr;
    // Blends the image onto the file's own background colour and drops the alpha: an RGBA file
    // with a bKGD chunk arrives as three channels.
    if (png_get_bKGD(png, info, &background))
        png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    double gamma = 0.0;
    // Only files that state a gamma are corrected, for a display gamma of 2.2. A file gamma of
    // 0.45455 multiplies with it to about 1 and leaves the samples as they are.
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.2, gamma);
    png_set_interlace_handling(png);
    // Applies the requested conversions to info, so the channel count and row size read below
    // describe the output. Conversions must be requested before this call.
    png_read_update_info(png, info);

    job->width = int(png_get_image_width(png, info));
    job->height = int(png_get_image_height(png, info));
    job->channels = png_get_channels(png, info);
    // The row size equals width times channels only at 8 bits a channel, which the buffer
    // arithmetic below depends on.
    if (job->width <= 0 || job->height <= 0 || job->channels < 1 || job->channels > 4 ||
        png_get_rowbytes(png, info) != size_t(job->width) * size_t(job->channels))
        png_error(png, "unexpected layout");

    const size_t rowBytes = size_t(job->width) * size_t(job->channels);
    job->pixels = new (std::nothrow) uint8_t[rowBytes * size_t(job->height)];
    job->rows = new (std::nothrow) png_bytep[size_t(job->height)];
    if (!job->pixels || !job->rows)
    {
        // Set before png_error, which does not return. If only one allocation failed, ReadPNG
        // frees the other.
        job->outOfMemory = true;
        png_error(png, "out of memory");
    }
    // File row i lands in image row height - 1 - i: the image is bottom row first.
    for (int i = 0; i < job->height; ++i)
        job->rows[i] = job->pixels + size_t(job->height - 1 - i) * rowBytes;
    png_read_image(png, job->rows);
    // Reads the chunks after the pixels up to the end marker, so a file cut off there fails
    // although its pixels are complete.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool CImage::ReadPNG(const uint8_t* bytes, size_t size)
{
    // The check does not move job.at; DecodePNG starts at byte 0 and libpng reads the signature
    // again.
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return false;
    PngReadJob job;
    job.bytes = bytes;
    job.size = size;
    const bool ok = DecodePNG(&job);
    delete[] job.rows;
    if (job.outOfMemory)
        FatalError(FATAL_OUT_OF_MEMORY, PNG_SOURCE, __LINE__);
    if (!ok)
    {
        delete[] job.pixels;
        return false;
    }
    const int64_t count = int64_t(job.width) * job.height;
    if (job.channels == 2)
    {
        // Grey with alpha becomes RGBA, the nearest kind the engine has.
        uint8_t* rgba = Allocate(count * 4, __LINE__);
        if (!rgba)
        {
            delete[] job.pixels;
            return false;
        }
        for (int64_t i = 0; i < count; ++i)
        {
            // A grey and alpha pair of 200, 128 becomes 200, 200, 200, 128.
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = job.pixels[i * 2];
            rgba[i * 4 + 3] = job.pixels[i * 2 + 1];
        }
        delete[] job.pixels;
        TakeData(rgba, count * 4, job.width, job.height, PIXEL_RGBA, 0);
        return true;
    }
    const int kind = job.channels == 1 ? PIXEL_L8 : job.channels == 3 ? PIXEL_RGB : PIXEL_RGBA;
    TakeData(job.pixels, count * job.channels, job.width, job.height, kind, 0);
    return true;
}

static bool EncodePNG(PngWriteJob* job)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job, WriteToMemory, FlushNothing);
    // The pixel kinds WritePNG accepts have 8 bits a channel, hence the fixed depth.
    png_set_IHDR(png, info, png_uint_32(job->width), png_uint_32(job->height), 8, job->colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, job->rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool CImage::WritePNG(std::vector<uint8_t>& out) const
{
    int colourType = 0;
    if (pixelKind == PIXEL_L8)
        colourType = PNG_COLOR_TYPE_GRAY;
    else if (pixelKind == PIXEL_RGB)
        colourType = PNG_COLOR_TYPE_RGB;
    else if (pixelKind == PIXEL_RGBA)
        colourType = PNG_COLOR_TYPE_RGBA;
    else
        return false;
    const size_t rowBytes = size_t(width) * size_t(GetNumComponents(pixelKind));
    // The row pointers reach over height full rows, so data must hold at least that many bytes.
    if (int64_t(rowBytes) * height > dataSize)
        return false;
    PngWriteJob job;
    job.out = &out;
    job.width = width;
    job.height = height;
    job.colourType = colourType;
    job.rows = new (std::nothrow) png_bytep[size_t(height)];
    if (!job.rows)
    {
        FatalError(FATAL_OUT_OF_MEMORY, PNG_SOURCE, __LINE__);
        return false;
    }
    // The top row (the last in memory) is written first.
    for (int i = 0; i < height; ++i)
        job.rows[i] = data + size_t(height - 1 - i) * rowBytes;
    const bool ok = EncodePNG(&job);
    delete[] job.rows;
    // An error can strike after some chunks were appended; clearing keeps a partial file from the
    // caller.
    if (!ok)
        out.clear();
    return ok;
}
