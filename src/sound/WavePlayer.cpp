/*
 * Plays a WAV held in memory by queueing all its samples on an SDL device and polling until the
 * queue drains or a stop is requested. Small owner classes hold the audio subsystem, the decoded
 * samples and the device; each acquires in its constructor and tells the outcome through ok().
 * PlayWaveData creates them in that order and gives up at the first failure; destruction in
 * reverse closes the device before the subsystem quits.
 */
#include "sound/WavePlayer.h"

#include "archive/ArchiveReader.h"
#include "widgets/InputGuard.h"

#include <QCoreApplication>
#include <SDL.h>

namespace tessaly {
namespace {

constexpr Uint32 kPollMs = 5;

class AudioSubsystem {
public:
    AudioSubsystem() : ok_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AudioSubsystem() {
        if (ok_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

class LoadedWave {
public:
    explicit LoadedWave(std::span<const std::uint8_t> wav) {
        // SDL takes the size as an int, so larger data is refused before the cast.
        if (wav.empty() || wav.size() > static_cast<std::size_t>(INT32_MAX)) {
            return;
        }
        SDL_RWops* stream = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
        // The 1 makes SDL close the stream, also when loading fails.
        if (stream != nullptr && SDL_LoadWAV_RW(stream, 1, &spec_, &buffer_, &length_) == nullptr) {
            buffer_ = nullptr;
        }
    }
    ~LoadedWave() {
        if (buffer_ != nullptr) {
            SDL_FreeWAV(buffer_);
        }
    }
    bool ok() const { return buffer_ != nullptr; }
    const SDL_AudioSpec& spec() const { return spec_; }
    const Uint8* data() const { return buffer_; }
    Uint32 size() const { return length_; }

private:
    SDL_AudioSpec spec_{};
    Uint8* buffer_ = nullptr;
    Uint32 length_ = 0;
};

class AudioDevice {
public:
    explicit AudioDevice(const SDL_AudioSpec& spec) {
        SDL_AudioSpec wanted = spec;
        wanted.callback = nullptr; // queued
        // With no changes allowed, SDL converts to the hardware's format itself, so the samples
        // are queued as loaded.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    ~AudioDevice() {
        if (id_ != 0) {
            SDL_CloseAudioDevice(id_);
        }
    }
    bool ok() const { return id_ != 0; }
    SDL_AudioDeviceID id() const { return id_; }

private:
    SDL_AudioDeviceID id_ = 0;
};

} // namespace

bool PlayWaveData(std::span<const std::uint8_t> wav) {
    const AudioSubsystem audio;
    if (!audio.ok()) {
        return false;
    }
    const LoadedWave sound(wav);
    if (!sound.ok()) {
        return false;
    }
    const AudioDevice device(sound.spec());
    if (!device.ok() || SDL_QueueAudio(device.id(), sound.data(), sound.size()) != 0) {
        return false;
    }
    const InputGuard input;
    // A device opens paused: without this call the queue would never drain.
    SDL_PauseAudioDevice(device.id(), 0);
    while (SDL_GetQueuedAudioSize(device.id()) > 0 && !input.StopRequested()) {
        QCoreApplication::processEvents();
        SDL_Delay(kPollMs);
    }
    if (input.StopRequested()) {
        SDL_ClearQueuedAudio(device.id());
    } else {
        // The last buffer taken from the queue is still being played.
        const Uint32 buffer_ms = 1000u * sound.spec().samples / std::max(1, sound.spec().freq);
        // 4096 samples at 22050 Hz wait 185 ms; returning at once would close the device and cut
        // the end off.
        SDL_Delay(buffer_ms);
    }
    return true;
}

bool PlayWave(const TUnAld& archive) {
    if (archive.Current().type != EntryType::Wav) {
        return false;
    }
    const std::vector<std::uint8_t> data = archive.ReadEntry();
    return PlayWaveData(data);
}

} // namespace tessaly
