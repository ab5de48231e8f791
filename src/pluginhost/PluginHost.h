#pragma once

#include "base/Bitmap.h"
#include "base/SharedLibrary.h"
#include "picture/DecodeStatus.h"
#include "pluginhost/SusiePlugin.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

// One loaded image plug-in.
struct TPlug {
    SharedLibrary Module;
    std::string FilePath;
    std::string ApiVersion; // information 0; "00IN" for an image import plug-in
    std::string About;      // information 1
    std::string Extensions; // information 2, upper-cased: the file patterns it reads
    std::string TypeName;   // information 3
    SusieGetPluginInfoFunc GetPluginInfo = nullptr;
    SusieGetPictureInfoFunc GetPictureInfo = nullptr;
    SusieIsSupportedFunc IsSupported = nullptr;
    SusieGetPictureFunc GetPicture = nullptr;
    SusieGetPreviewFunc GetPreview = nullptr;
    // The project's own plug-ins tell damage and real alpha through this; null for the others.
    TessalyPictureStateFunc PictureState = nullptr;
};

class TSusiePlugIn;
// Progress of a plug-in's decoding: nNum out of nDenom.
using TWorking = std::function<void(TSusiePlugIn& Sender, std::int32_t nNum, std::int32_t nDenom)>;

// Hosts image plug-ins: loads them from a path or pattern, keeps the image import plug-ins, and
// hands a picture to each in turn until one decodes it. Unloads them all when it goes away.
class TSusiePlugIn {
public:
    TSusiePlugIn() = default;
    virtual ~TSusiePlugIn();
    TSusiePlugIn(const TSusiePlugIn&) = delete;
    TSusiePlugIn& operator=(const TSusiePlugIn&) = delete;

    // Loads every plug-in file that matches the pattern: a file path, or a folder followed by a
    // name pattern with * and ? (case ignored), matches taken in name order, folders and hidden
    // files (names starting with a dot) left out. A file that does not load, lacks GetPluginInfo
    // or GetPicture, or does not report "00IN", and a path already loaded, are not added. Gives
    // the number added. A folder that cannot be read raises `Error`; a missing one matches
    // nothing.
    virtual int LoadPlugIns(const std::string& pattern);
    virtual void UnloadPlugIns();
    // The plug-in at that position of `PlugList`, or null outside the list.
    virtual TPlug* GetPlug(int position);
    // Reads the whole file (`Error` when it cannot) and decodes it as GetPictureFromMemory.
    virtual int GetPictureFromFile(const std::filesystem::path& file_name, Bitmap* bitmap);
    // -1 when a plug-in decoded the picture into `bitmap`; 0 otherwise, the bitmap untouched.
    virtual int GetPictureFromMemory(const void* data, std::int64_t length, Bitmap* bitmap);
    // The same, telling how: Refused when no plug-in decoded it; Damaged when the plug-in that
    // did reports (TessalyPictureState) that the data ended early; Complete otherwise, also for
    // plug-ins that cannot tell. The alpha of a 32-bit picture is kept as the plug-in gives it
    // when the plug-in reports it as the picture's own; otherwise 0 everywhere means opaque.
    virtual DecodeStatus DecodeFromMemory(std::span<const std::uint8_t> data, Bitmap& bitmap);
    // GetPictureFromMemory on the stream's bytes, at most `length` of them.
    virtual int GetPictureFromStream(std::span<const std::uint8_t> stream, std::int64_t length,
                                     Bitmap* bitmap);

    // The progress function handed to the plug-ins: raises `OnWorking` with the host whose
    // address `lData` is; always 0 (go on).
    static std::int32_t ProgressCallback(std::int32_t nNum, std::int32_t nDenom,
                                         std::intptr_t lData);

    // Kept for the stored-form option of loading plug-ins by itself; this host never does.
    bool AutoSusie = false;
    std::vector<std::unique_ptr<TPlug>> PlugList;
    TWorking OnWorking;
};

// The palette of a picture header block (the bitmap header and its colour table): colours-used
// entries, or 2 to the power of the bit count when that is 0; none for 16, 24 and 32 bits or a
// count outside 1 to 256. Entries past the end of the block are black.
std::vector<PaletteEntry> PaletteFromHeader(std::span<const std::uint8_t> header);

// Turns a plug-in's header block and pixel block into the bitmap: 1, 4 and 8 bits as an 8-bit
// picture with its palette, 16 and 24 bits as 24 bits, 32 bits as 32 (B, G, R, A; an alpha
// byte that is 0 everywhere means opaque, unless `own_alpha` says the alpha is the picture's). The
// pixel bytes taken are the header's image size, or the rows' size when that is 0, never more than
// the picture holds; rows past a smaller image size are 0. False, and the bitmap untouched, for a
// header that describes no usable picture. Throws tessaly::Error, reading nothing, when the header
// declares more than the blocks hold: a header and colour table (or masks) past the header block,
// rows past the pixel block.
bool BitmapFromSusie(std::span<const std::uint8_t> header, std::span<const std::uint8_t> pixels,
                     Bitmap& bitmap, bool own_alpha = false);

// Decodes a picture through the one plug-in file at `plugin_path`, loaded for this picture and
// unloaded again: the plug-in branch of the archive's picture loading. The status is as
// `DecodeFromMemory` tells it.
DecodeStatus DecodePictureWithPlugIn(const std::filesystem::path& plugin_path,
                                     std::span<const std::uint8_t> data, Bitmap& bitmap);
// The same, true when the plug-in decoded the picture.
bool DecodeWithPlugIn(const std::filesystem::path& plugin_path, std::span<const std::uint8_t> data,
                      Bitmap& bitmap);

} // namespace tessaly
