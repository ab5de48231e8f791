/* Small plug-ins for the host's tests, one source built in several variants:
 *   TEST_PLUGIN_DECODE        decodes "ECHO" data: the data carries the header block and the
 *                             pixel block to hand back (see below); anything else is refused
 *   TEST_PLUGIN_STATE         decodes as TEST_PLUGIN_DECODE and also exports the project's own
 *                             TessalyPictureState, answering the state that the last picture's
 *                             data gave after its blocks (0 when it gave none)
 *   TEST_PLUGIN_REJECT        refuses every picture
 *   TEST_PLUGIN_TALLROWS      answers every picture with a header of 4 x 1000 pixels at 24 bits
 *                             and a pixel block that holds one row of them
 *   TEST_PLUGIN_WIDETABLE     answers every picture with a 1 x 1 8-bit header of 256 colours
 *                             used in a header block of 40 bytes, no room for the table
 *   TEST_PLUGIN_NO00IN        reports an archive plug-in's version text
 *   TEST_PLUGIN_NOGETPICTURE  exports no GetPicture
 * Every variant counts its GetPicture calls (TestCalls) and the progress answers it saw.
 *
 * "ECHO" data: the 4 bytes "ECHO", the header block's size and the pixel block's size (u32
 * little-endian each), then the two blocks' bytes; for TEST_PLUGIN_STATE, optionally the state
 * (u32) after them. */
#include "pluginhost/SusiePlugin.h"

#include <stdlib.h>
#include <string.h>

#if defined(TEST_PLUGIN_STATE)
#define TEST_PLUGIN_DECODE
static uint32_t state = 0;

uint32_t TessalyPictureState(void) {
    return state;
}
#endif

static int calls = 0;

SPI_EXPORT int TestCalls(void) {
    return calls;
}

int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen) {
    const char* text = NULL;
    switch (infono) {
    case 0:
#ifdef TEST_PLUGIN_NO00IN
        text = "00AM";
#else
        text = "00IN";
#endif
        break;
    case 1:
        text = "test plug-in";
        break;
    case 2:
        text = "*.tst;*.Echo";
        break;
    case 3:
        text = "Test pictures";
        break;
    default:
        return 0;
    }
    if (buflen <= 0)
        return 0;
    strncpy(buf, text, (size_t)buflen);
    buf[buflen - 1] = '\0';
    return (int32_t)strlen(buf);
}

int32_t IsSupported(const char* filename, const void* dw) {
    (void)filename;
    return dw != NULL && memcmp(dw, "ECHO", 4) == 0;
}

#ifndef TEST_PLUGIN_NOGETPICTURE
#if defined(TEST_PLUGIN_TALLROWS) || defined(TEST_PLUGIN_WIDETABLE)
static void WriteU32(unsigned char* p, uint32_t value) {
    p[0] = (unsigned char)value;
    p[1] = (unsigned char)(value >> 8);
    p[2] = (unsigned char)(value >> 16);
    p[3] = (unsigned char)(value >> 24);
}
#endif
#if defined(TEST_PLUGIN_DECODE)
static uint32_t ReadU32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
#endif

int32_t GetPicture(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                   SusieProgressCallback lpPrgressCallback, intptr_t lData) {
    ++calls;
#if defined(TEST_PLUGIN_DECODE)
    const unsigned char* data = (const unsigned char*)buf;
    uint32_t header_size, pixel_size;
    void* header;
    void* pixels;
    if ((flag & SPI_INPUT_MASK) != SPI_INPUT_MEMORY || len < 12 || memcmp(data, "ECHO", 4) != 0)
        return SPI_UNKNOWN_FORMAT;
    header_size = ReadU32(data + 4);
    pixel_size = ReadU32(data + 8);
    if ((uint64_t)header_size + pixel_size + 12 > (uint64_t)len)
        return SPI_BROKEN_DATA;
    if (lpPrgressCallback != NULL && lpPrgressCallback(1, 2, lData) != 0)
        return SPI_ABORTED;
    header = malloc(header_size ? header_size : 1);
    pixels = malloc(pixel_size ? pixel_size : 1);
    memcpy(header, data + 12, header_size);
    memcpy(pixels, data + 12 + header_size, pixel_size);
    if (lpPrgressCallback != NULL)
        lpPrgressCallback(2, 2, lData);
#if defined(TEST_PLUGIN_STATE)
    state = (uint64_t)header_size + pixel_size + 16 <= (uint64_t)len
                ? ReadU32(data + 12 + header_size + pixel_size)
                : 0;
#endif
    *pHBInfo = header;
    *pHBm = pixels;
    return SPI_SUCCESS;
#elif defined(TEST_PLUGIN_TALLROWS) || defined(TEST_PLUGIN_WIDETABLE)
    unsigned char* header = malloc(40);
#if defined(TEST_PLUGIN_TALLROWS)
    const int32_t width = 4, height = 1000, bits = 24;
    const uint32_t colours = 0, pixel_size = 12;
#else
    const int32_t width = 1, height = 1, bits = 8;
    const uint32_t colours = 256, pixel_size = 4;
#endif
    unsigned char* pixels = malloc(pixel_size);
    (void)buf;
    (void)len;
    (void)flag;
    (void)lpPrgressCallback;
    (void)lData;
    memset(header, 0, 40);
    memset(pixels, 0x5A, pixel_size);
    WriteU32(header, 40);
    WriteU32(header + 4, (uint32_t)width);
    WriteU32(header + 8, (uint32_t)height);
    header[12] = 1;
    header[14] = (unsigned char)bits;
    WriteU32(header + 32, colours);
    *pHBInfo = header;
    *pHBm = pixels;
    return SPI_SUCCESS;
#else
    (void)buf;
    (void)len;
    (void)flag;
    (void)pHBInfo;
    (void)pHBm;
    (void)lpPrgressCallback;
    (void)lData;
    return SPI_UNKNOWN_FORMAT;
#endif
}
#endif
