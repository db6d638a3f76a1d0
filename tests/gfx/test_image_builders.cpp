// libpng and libjpeg used directly, as another program would write its files.
#include "test_image_builders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>

namespace imagetest
{
// libpng calls this for each piece of output, and the pieces are joined in order. The target is
// the io pointer given to png_set_write_fn.
static void AppendPng(png_structp png, png_bytep data, png_size_t n)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// There is nothing to flush in memory. Passing null instead would make libpng use its own flush,
// which expects a FILE.
static void NoFlush(png_structp) {}

Bytes LibpngWrite(int w, int h, int colourType, int depth, const Bytes& rows, const Bytes& palette,
                  const Bytes& transparency)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The caller then gets an empty result, never a
    // partial file.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, NoFlush);
    png_set_IHDR(png, info, w, h, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // The palette is packed RGB triples; an incomplete triple at the end is ignored.
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        entries.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
    if (!entries.empty())
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    // Asked of libpng because the row size depends on the depth: 8 grey pixels at 1 bit take 1
    // byte, 2 at 16 bits take 4. Rows must hold h times this many bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> pointers(h);
    for (int i = 0; i < h; ++i)
        pointers[i] = const_cast<png_bytep>(rows.data() + i * rowBytes);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool LibpngDecode(const Bytes& file, Bytes* pixels, int* w, int* h, int* channels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return false;
    // Any PNG is converted to 8-bit RGBA, so channels is 4 whatever the file holds. The outputs
    // are untouched if the header can't be read.
    image.format = PNG_FORMAT_RGBA;
    pixels->resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
    *w = int(image.width);
    *h = int(image.height);
    *channels = 4;
    return ok;
}

Bytes LibjpegWrite(int w, int h, int components, const Bytes& rows, int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed, so it must
    // be released with free once the bytes are copied.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline with each row written, which both ends the loop and
    // selects the next source row.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + info.next_scanline * w * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes result(out, out + size);
    std::free(out);
    return result;
}
} // namespace imagetest
