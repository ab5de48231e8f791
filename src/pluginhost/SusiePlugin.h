/* The contract between an image plug-in (a shared object named *.spi) and the program that
 * loads it. A plug-in exports the five functions below with C linkage and the platform's native
 * calling convention; the host looks them up by name.
 *
 * Memory: the picture header and the pixel block that GetPicture and GetPreview hand out are
 * blocks from malloc(); the host owns them on success and frees them with free(). On failure
 * the plug-in hands out nothing.
 */
#ifndef TESSALY_SUSIE_PLUGIN_H
#define TESSALY_SUSIE_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of GetPicture, GetPreview and GetPictureInfo. */
enum {
    SPI_SUCCESS = 0,
    SPI_NOT_IMPLEMENTED = -1,
    SPI_ABORTED = 1,        /* the progress function asked to stop */
    SPI_UNKNOWN_FORMAT = 2, /* not a picture this plug-in reads */
    SPI_BROKEN_DATA = 3,
    SPI_NO_MEMORY = 4,
    SPI_MEMORY_ERROR = 5,
    SPI_FILE_READ_ERROR = 6,
    SPI_INTERNAL_ERROR = 8
};

/* The low three bits of `flag` tell where the picture is. */
#define SPI_INPUT_MASK 7u
#define SPI_INPUT_FILE 0u   /* `buf` is a file name, `len` the offset of the picture in it */
#define SPI_INPUT_MEMORY 1u /* `buf` points at the picture's bytes, `len` is their count */

/* IsSupported gets a pointer to this many first bytes of the file, zero-padded when the file is
 * shorter. */
#define SPI_SUPPORT_HEADER_SIZE 2048

/* The 40-byte device-independent bitmap header that starts the picture header block. A colour
 * table of SusieRgbQuad entries follows it for pictures of 8 bits or fewer (biClrUsed entries,
 * or 2 to the power biBitCount when that is 0). Pixel rows are padded to a multiple of 4 bytes
 * and run bottom-up, or top-down when biHeight is negative. */
typedef struct SusieBitmapInfoHeader {
    uint32_t biSize; /* 40 */
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;      /* 1 */
    uint16_t biBitCount;    /* 1, 4, 8, 16, 24 or 32 */
    uint32_t biCompression; /* SPI_BI_RGB, or SPI_BI_BITFIELDS with three masks after it */
    uint32_t biSizeImage;   /* bytes of pixel data; may be 0 */
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} SusieBitmapInfoHeader;

#define SPI_BI_RGB 0u
#define SPI_BI_BITFIELDS 3u

typedef struct SusieRgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} SusieRgbQuad;

/* What GetPictureInfo reports without decoding the pixels. `hInfo` is a malloc block of text
 * (zero-terminated) or NULL; the host frees it. */
typedef struct SusiePictureInfo {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    uint16_t x_density;
    uint16_t y_density;
    int16_t colorDepth;
    void* hInfo;
} SusiePictureInfo;

/* Called by the plug-in while it decodes: progress nNum of nDenom. A nonzero result asks the
 * plug-in to stop (it then returns SPI_ABORTED). `lData` is the host's user value. */
typedef int32_t (*SusieProgressCallback)(int32_t nNum, int32_t nDenom, intptr_t lData);

/* Writes information text `infono` into buf (at most buflen bytes, zero-terminated) and gives
 * its length, or 0 when there is no such text. 0: the API version, "00IN" for an image import
 * plug-in; 1: about text; 2n + 2: file patterns ("*.VSP;*.PMS"); 2n + 3: their type name. */
typedef int32_t (*SusieGetPluginInfoFunc)(int32_t infono, char* buf, int32_t buflen);
/* Nonzero when the plug-in reads the file: `dw` points at its first SPI_SUPPORT_HEADER_SIZE
 * bytes. */
typedef int32_t (*SusieIsSupportedFunc)(const char* filename, const void* dw);
typedef int32_t (*SusieGetPictureInfoFunc)(const char* buf, intptr_t len, uint32_t flag,
                                           SusiePictureInfo* lpInfo);
/* Decodes the picture: on SPI_SUCCESS *pHBInfo holds the header block (header and colour
 * table) and *pHBm the pixel block. */
typedef int32_t (*SusieGetPictureFunc)(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo,
                                       void** pHBm, SusieProgressCallback lpPrgressCallback,
                                       intptr_t lData);
typedef SusieGetPictureFunc SusieGetPreviewFunc;

#if defined(__GNUC__)
#define SPI_EXPORT __attribute__((visibility("default")))
#else
#define SPI_EXPORT
#endif

/* The exports, for plug-ins to define. */
SPI_EXPORT int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen);
SPI_EXPORT int32_t IsSupported(const char* filename, const void* dw);
SPI_EXPORT int32_t GetPictureInfo(const char* buf, intptr_t len, uint32_t flag,
                                  SusiePictureInfo* lpInfo);
SPI_EXPORT int32_t GetPicture(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo,
                              void** pHBm, SusieProgressCallback lpPrgressCallback, intptr_t lData);
SPI_EXPORT int32_t GetPreview(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo,
                              void** pHBm, SusieProgressCallback lpPrgressCallback, intptr_t lData);

/* Beyond the contract: an export of this project's own plug-ins that other plug-ins do not
 * have, so a host looks it up by name and does without it when it is missing. Called on the
 * thread that called GetPicture or GetPreview, right after a call that gave SPI_SUCCESS, it
 * tells what the two blocks cannot, as these bits:
 *   TESSALY_PICTURE_DAMAGED  the data ended early or a step broke its bounds: the picture is
 *                            decoded up to there, and every pixel not reached is 0;
 *   TESSALY_PICTURE_ALPHA    the fourth byte of every 32-bit pixel is the picture's alpha, also
 *                            where it is 0 everywhere (a fully transparent picture). Without
 *                            this bit an alpha of 0 everywhere means "no alpha", as other
 *                            plug-ins leave it. */
#define TESSALY_PICTURE_DAMAGED 1u
#define TESSALY_PICTURE_ALPHA 2u
typedef uint32_t (*TessalyPictureStateFunc)(void);
SPI_EXPORT uint32_t TessalyPictureState(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESSALY_SUSIE_PLUGIN_H */
