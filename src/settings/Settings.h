#pragma once

// The settings store and the state that the windows share.
//
// Settings live in the user's INI file $XDG_CONFIG_HOME/Ondrik/Tessaly.ini (groups "Setup" and
// "Animation"); every value is stored as text, integers as decimal text. The Susie viewer's
// plug-in folder is read from $XDG_CONFIG_HOME/Brannock/Susie.ini ("Plug-in"/"Path") and never
// written. Each routine opens the file, reads or writes, and closes it again.
//
// Paths are std::string, the form std::filesystem and the core take: UTF-8, except folder
// names on disk that are not, whose bytes are kept as they are.

#include <cstdint>
#include <memory>
#include <string>

namespace tessaly {

class TUnAld;

struct TRegSetUpInfo {
    std::string InputFolder;  // the folder shown in the main window's folder tree (its bytes)
    std::string OutputFolder; // the folder that extraction writes into (its bytes)
};

struct TRegPluginInfo {
    std::string PmsPlugin; // full path of the plug-in for PMS images; empty when none was found
    std::string VspPlugin; // full path of the plug-in for VSP images; empty when none was found
    std::string QntPlugin; // full path of the plug-in for QNT images; empty when none was found
};

struct TRegAnimationInfo {
    std::int32_t Width = 128;    // cell width in pixels
    std::int32_t Height = 128;   // cell height in pixels
    std::int32_t FrameRate = 10; // frames per second
};

// The archive open in the main window; empty until the first archive is opened. The main
// window creates, reopens and destroys it; the other windows only use it.
extern std::unique_ptr<TUnAld> Archive;
// The program file's folder, ending in '/'; set by the main window when it is created.
extern std::string ProgramDir;
// The folder settings: read at start-up, written when the main window closes.
extern TRegSetUpInfo SetUpInfo;
// The plug-in paths, found once at start-up.
extern TRegPluginInfo PluginInfo;

// The file names of the three plug-ins.
inline constexpr char kPmsPluginName[] = "ifpms.spi";
inline constexpr char kVspPluginName[] = "ifvsp.spi";
inline constexpr char kQntPluginName[] = "ifqnt.spi";

// The folder of the running program file, with a trailing '/'.
std::string ProgramFolder();

// Reads "InputFolder" (default empty) and "OutputFolder" (default the home folder); an empty
// stored value reads as the default. A folder whose name is no UTF-8 reads by its bytes from
// "InputFolderBytes" / "OutputFolderBytes" (percent-encoded), as long as the text key still
// holds what was written with them.
void LoadSetUpInfo(TRegSetUpInfo& info);
// Writes each folder only when it names an existing directory; otherwise the stored value
// stays as it was. A name that is no UTF-8 is written as text (undecodable bytes replaced)
// and by its bytes in the "…Bytes" key; a UTF-8 one removes that key.
void SaveSetUpInfo(const TRegSetUpInfo& info);
// Reads "Language" (the interface's language, "ja" or "en", chosen by hand) in "Setup", lowered
// and trimmed; empty when absent. Any other value is returned as it is, for the caller to ignore.
std::string LoadLanguageSetting();
// Reads "Width", "Height" and "FrameRate" (defaults 128, 128, 10); a value that is absent,
// empty or no decimal 32-bit number reads as its default.
void LoadAnimationInfo(TRegAnimationInfo& info);
// Writes the three values unconditionally.
void SaveAnimationInfo(const TRegAnimationInfo& info);
// Finds each plug-in on its own: beside the program (ProgramDir) first, then in
// ../lib/tessaly/plugins/ relative to it (where the install puts them), then in the Susie
// viewer's plug-in folder (an absent folder means the file right under "/"). Needs ProgramDir.
void LoadPluginInfo(TRegPluginInfo& info);

} // namespace tessaly
