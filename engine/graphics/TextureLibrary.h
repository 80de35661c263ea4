// The texture library: loads each PNG path once (picking the file variant
// for the display scale), counts users, and falls back to the bad texture
// for paths it cannot load. Every operation takes the library mutex. The
// engine object holds the program's library and installs it for the lower
// layers while it lives.
#pragma once

#include "engine/graphics/Texture.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace VQ {

class TextureLibrary {
public:
    // The cached texture for path, loading it on a miss; when loading fails
    // the texture cached under the bad-texture path (empty when that is not
    // loaded either). Counts one more user of the texture returned. Any thread.
    std::shared_ptr<BaseTexture> get(const std::string& path);
    // One user fewer; textures loaded from a path stay cached. Any thread.
    void release(BaseTexture* texture);

    // Start-up: sets the bad-texture path and loads it; stops the program
    // with "Invalid bad texture: <path>" when it cannot be loaded. Main thread.
    void loadBadTexture(const std::string& path);
    // Any thread.
    void setBadTexturePath(const std::string& path);
    std::string getBadTexturePath() const;
    // Replaces the registered scales (sorted ascending) and makes the scale
    // choice once. Any thread.
    void setScales(std::vector<float> scales);
    // The display scale the choice is made for; the engine's by default.
    void setDisplayScaleSource(std::function<float()> source);

    // The file variant of path for the chosen scale. Any thread.
    std::string scaledPath(const std::string& path);
    float chooseScale();
    // The choice for display scale d among ascending registered scales. Pure.
    static float chooseScaleFor(float d, const std::vector<float>& scales);
    // Stem, scale suffix and extension of path for scale s. Pure.
    static std::string scaledPathFor(const std::string& path, float s);

    // Calls fn on every texture loaded from a path, under the mutex (the
    // graphics engine's restore and invalidate). Draw thread for GL work.
    void forEachTexture(const std::function<void(BaseTexture&)>& fn);
    // Empties both maps (engine shutdown). Any thread.
    void clear();

    int32_t getUserCount(const BaseTexture* texture) const;
    bool isCached(const std::string& path) const;

private:
    bool loadLocked(const std::string& path);
    float chooseScaleLocked();

    struct UserRecord {
        std::string path;
        std::shared_ptr<BaseTexture> texture;
        int32_t users = 0;
    };

    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<BaseTexture>> textures; // guarded by mutex
    std::unordered_map<const BaseTexture*, UserRecord> users;            // guarded by mutex
    std::string badTexturePath;                                           // guarded by mutex
    std::vector<float> scales;                                            // guarded by mutex
    std::function<float()> displayScale;                                  // guarded by mutex
    bool scaleCached = false;                                             // guarded by mutex
    float cachedDisplayScale = 0.0f;                                      // guarded by mutex
    float cachedChoice = 1.0f;                                            // guarded by mutex
};

// The installed library (the engine object's), or null before the engine
// installs it, after it is gone, and in tests that install none. Any thread.
TextureLibrary* currentTextureLibrary();
// Installs `library` (null: none) and returns the one it replaces, so a test
// can put the engine's back. Main thread, while no other thread asks.
TextureLibrary* installTextureLibrary(TextureLibrary* library);

// `get` and `release` of the installed library; without one, no texture and
// nothing to give back. Any thread.
std::shared_ptr<BaseTexture> getLibraryTexture(const std::string& path);
void releaseLibraryTexture(BaseTexture* texture);

} // namespace VQ
