// The texture library: path cache, user counts, scale variants, fallback.
#include "engine/graphics/TextureLibrary.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VQ {

std::shared_ptr<BaseTexture> TextureLibrary::get(const std::string& path)
{
    // Lookup, load and counting all happen under one lock, so concurrent gets of one path load its
    // file once.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = textures.find(path);
    std::shared_ptr<BaseTexture> result;
    if (found != textures.end()) {
        result = found->second;
    } else if (loadLocked(path)) {
        result = textures[path];
    } else {
        // Each missing path is logged once, tracked in reportedMissing; empty paths and the
        // fallback path itself are never logged. The fallback is not cached under path, so a later
        // get tries loading path again.
        if (!path.empty() && path != badTexturePath && reportedMissing.insert(path).second)
            logMessage(LogProblem, "TextureLibrary: %s is missing; the fallback texture %s is drawn instead.",
                path.c_str(), badTexturePath.empty() ? "(none)" : badTexturePath.c_str());
        auto bad = textures.find(badTexturePath);
        if (bad != textures.end()) {
            result = bad->second;
        }
    }
    if (result) {
        // A texture loaded by loadLocked already has a record; a missing one is created here by
        // operator[] and given a reference to the texture, which keeps its pointer key alive.
        UserRecord& record = users[result.get()];
        if (!record.texture) {
            record.texture = result;
        }
        ++record.users;
    }
    return result;
}

void TextureLibrary::release(BaseTexture* texture)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = users.find(texture);
    if (found == users.end()) {
        return;
    }
    // Never drops below zero, so extra releases are ignored.
    if (found->second.users > 0) {
        --found->second.users;
    }
    // Records with a path (from loadLocked) stay, keeping their textures cached at zero users;
    // only records without a path are erased.
    if (found->second.users == 0 && found->second.path.empty()) {
        users.erase(found);
    }
}

bool TextureLibrary::loadLocked(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // Example: "ui/button.png" with chosen scale 2 tries "ui/button2.png" first, then
    // "ui/button.png" at scale 1, each in the asset files before the user files.
    float s = chooseScaleLocked();
    std::string candidate = scaledPathFor(path, s);
    if (!assetFileExists(candidate) && !userFileExists(candidate)) {
        candidate = path;
        s = 1.0f;
        if (!assetFileExists(candidate) && !userFileExists(candidate)) {
            return false;
        }
    }
    // Cached under the requested path, whichever file was found, so the next get for it hits the
    // cache.
    std::shared_ptr<PNGTexture> texture = PNGTexture::create(path, candidate, s);
    // The bad texture's own failure is fatal and says so itself.
    if (texture->hasDecodeFailed() && path != badTexturePath)
        logMessage(LogProblem, "TextureLibrary: %s cannot be used (%s); it is drawn as nothing.",
            contentFileName(candidate).c_str(), texture->getDecodeProblem().c_str());
    textures[path] = texture;
    // Starts at zero users; get adds the first.
    users[texture.get()] = UserRecord {path, texture, 0};
    return true;
}

void TextureLibrary::loadBadTexture(const std::string& path)
{
    // Set first so that get neither logs this path as missing nor, through loadLocked, logs its
    // decode failure. It is a separate locked call because get takes the mutex itself.
    setBadTexturePath(path);
    std::shared_ptr<BaseTexture> bad = get(path);
    // Getting the fallback here counts it as one user.
    auto* png = dynamic_cast<PNGTexture*>(bad.get());
    if (!bad || (png != nullptr && png->hasDecodeFailed())) {
        fatalError("Invalid bad texture: %s", path.c_str());
    }
}

void TextureLibrary::setBadTexturePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    badTexturePath = path;
}

std::string TextureLibrary::getBadTexturePath() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return badTexturePath;
}

void TextureLibrary::setScales(std::vector<float> list)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Sorted because chooseScaleFor uses front and back as the smallest and largest.
    std::sort(list.begin(), list.end());
    scales = std::move(list);
    // Forces a fresh choice, which the next line makes and caches.
    scaleCached = false;
    chooseScaleLocked();
}

void TextureLibrary::setDisplayScaleSource(std::function<float()> source)
{
    std::lock_guard<std::mutex> lock(mutex);
    displayScale = std::move(source);
    scaleCached = false;
}

std::string TextureLibrary::scaledPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    return scaledPathFor(path, chooseScaleLocked());
}

float TextureLibrary::chooseScale()
{
    std::lock_guard<std::mutex> lock(mutex);
    return chooseScaleLocked();
}

float TextureLibrary::chooseScaleLocked()
{
    // The source is asked on each call; the cached choice is reused only while it returns exactly
    // the same value.
    const float d = displayScale ? displayScale() : 1.0f;
    if (scaleCached && d == cachedDisplayScale) {
        return cachedChoice;
    }
    // With no scales registered the display scale itself is used and nothing is cached.
    if (scales.empty()) {
        return d;
    }
    cachedDisplayScale = d;
    cachedChoice = chooseScaleFor(d, scales);
    scaleCached = true;
    return cachedChoice;
}

float TextureLibrary::chooseScaleFor(float d, const std::vector<float>& scales)
{
    if (scales.empty()) {
        return d;
    }
    auto registered = [&](float v) { return std::find(scales.begin(), scales.end(), v) != scales.end(); };
    // Exact match first, then doublings of d up to the largest scale, halvings down to the
    // smallest, and finally the nearest value. With scales {1, 2, 4}: d 0.5 doubles to 1 and
    // returns 1; d 3 finds neither 6 nor 1.5 and ends with the nearest, 2.
    if (registered(d)) {
        return d;
    }
    // Zero or negative d skips the power-of-two walks, since doubling it would never pass the
    // largest scale.
    if (d > 0.0f) {
        for (float v = d * 2.0f; v <= scales.back(); v *= 2.0f) {
            if (registered(v)) {
                return v;
            }
        }
        for (float v = d * 0.5f; v >= scales.front(); v *= 0.5f) {
            if (registered(v)) {
                return v;
            }
        }
    }
    // Ties keep the smaller scale, because only a strictly closer value replaces best: d 1.5 with
    // {1, 2} returns 1.
    float best = scales.front();
    for (float v : scales) {
        if (std::fabs(v - d) < std::fabs(best - d)) {
            best = v;
        }
    }
    return best;
}

std::string TextureLibrary::scaledPathFor(const std::string& path, float s)
{
    const size_t dot = path.rfind('.');
    if (path.empty() || dot == std::string::npos) {
        return path;
    }
    const std::string extension = path.substr(dot);
    // An at-sign suffix of the file name (not of a folder) is dropped.
    const size_t slash = path.rfind('/', dot);
    const size_t at = path.rfind('@', dot);
    // An '@' counts only after the last slash before the dot, so "a@b/c.png" keeps its folder name
    // whole.
    const bool hasSuffix = at != std::string::npos && (slash == std::string::npos || at > slash);
    std::string stem = path.substr(0, hasSuffix ? at : dot);
    if (s != 1.0f) {
        stem += std::to_string(static_cast<long long>(std::floor(s)));
        if (s == 0.75f) {
            stem += "_75";
        } else if (s == 1.5f) {
            stem += "_5";
        }
    }
    return stem + extension;
}

void TextureLibrary::forEachTexture(const std::function<void(BaseTexture&)>& fn)
{
    // fn runs under the mutex, which is not recursive, so fn must not call back into this library.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : textures) {
        fn(*entry.second);
    }
}

void TextureLibrary::clear()
{
    // Swapped out under the lock and destroyed after it, so texture destructors, which post GL
    // deletions, run with the mutex free.
    std::unordered_map<std::string, std::shared_ptr<BaseTexture>> droppedTextures;
    std::unordered_map<const BaseTexture*, UserRecord> droppedUsers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        droppedTextures.swap(textures);
        droppedUsers.swap(users);
    }
}

int32_t TextureLibrary::getUserCount(const BaseTexture* texture) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = users.find(texture);
    // Unknown textures report zero users.
    return found == users.end() ? 0 : found->second.users;
}

bool TextureLibrary::isCached(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return textures.count(path) != 0;
}

namespace {
// Atomic so any thread may read the pointer while the main thread swaps it.
std::atomic<TextureLibrary*> installed {nullptr};
} // namespace

TextureLibrary* currentTextureLibrary()
{
    return installed.load();
}

TextureLibrary* installTextureLibrary(TextureLibrary* library)
{
    // Returns the previous library so the caller can install it again.
    return installed.exchange(library);
}

std::shared_ptr<BaseTexture> getLibraryTexture(const std::string& path)
{
    TextureLibrary* library = currentTextureLibrary();
    // Without a library this returns null and no user is counted.
    return library ? library->get(path) : nullptr;
}

void releaseLibraryTexture(BaseTexture* texture)
{
    if (TextureLibrary* library = currentTextureLibrary())
        library->release(texture);
}

} // namespace VQ
