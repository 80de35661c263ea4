// The font library: the FreeType library handle and the fonts by name. The
// engine object owns one; the game registers its fonts at initialisation and
// labels look them up by name. FreeType types stay inside engine/text.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace VQ {

class Font;
class IOEngine;
struct FreeTypeLibrary;

class FontLibrary {
public:
    FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;
    // Empties the map, then lets go of FreeType (see release).
    ~FontLibrary();

    // Main thread, at start-up: starts FreeType; fatal "Already initialised"
    // when it is already started, or when FreeType fails to start.
    void initialiseFreeType();
    // Main thread, at start-up: where fonts are loaded (held weakly).
    void setIOEngine(const std::weak_ptr<IOEngine>& io);

    // Makes the font of the file and queues it on the IO engine; stores it
    // under the name (replacing any font of that name) and returns it, or an
    // empty pointer when it could not be made. Main thread, at initialisation.
    std::shared_ptr<Font> load(const std::string& name, const std::string& path);
    // The font of that name, or empty. Any thread once initialisation is over
    // (the map is not changed afterwards).
    std::shared_ptr<Font> find(const std::string& name) const;

    // Main thread, at shutdown, after the IO engine stopped: empties the map,
    // then releases the FreeType handle. Faces still held elsewhere keep the
    // library alive until they are freed, so no face outlives it.
    void release();

    // Any thread: the shared FreeType library (empty before start-up).
    std::shared_ptr<FreeTypeLibrary> getFreeType() const { return freeType; }
    std::weak_ptr<IOEngine> getIOEngine() const { return ioEngine; }
    const std::map<std::string, std::shared_ptr<Font>>& getFonts() const { return fonts; }

private:
    std::shared_ptr<FreeTypeLibrary> freeType;
    std::weak_ptr<IOEngine> ioEngine;
    std::map<std::string, std::shared_ptr<Font>> fonts;
};

// The program's font library, installed by the engine object; null before
// that (and in tests that make their own). Any thread.
FontLibrary* currentFontLibrary();
void installFontLibrary(FontLibrary* library);

} // namespace VQ
