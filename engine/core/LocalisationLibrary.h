// Localised texts: every text shown to the player, looked up by upper-case
// string id in the current language, read from one XML file of languages and
// strings (normally "xml/strings.xml").
// Filled on the main thread during the game's initialisation, before the tick
// thread starts; afterwards only read, by any thread, without a lock (but for
// the keys already reported missing, which take their own mutex).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VQ {

class XMLNode;

class LocalisationLibrary {
public:
    // A "Language" element's attributes; only id and language take part in
    // choosing a language.
    struct Language {
        std::string id;           // "Id"
        std::string language;     // "Language": the first two letters of a code
        std::string region;       // "Region"
        std::string name;         // "Name"
        std::string englishName;  // "EnglishName"
    };

    LocalisationLibrary() = default;

    // The most bytes of one text that are kept: more than any label shows.
    static constexpr std::size_t LongestText = 4096;

    // Reads the languages, then the texts, from the file (preferences folder
    // first, then assets). When the current language is not declared and
    // some language is, it becomes the smallest declared id. A file that is
    // missing, unreadable or without a root element is fatal.
    void load(const std::string& path);

    // Stores or overwrites the record of a "Language" element under its "Id".
    void addLanguage(const XMLNode& element);
    // Stores the texts of a "String" element: each attribute named after a
    // declared language is the text in that language. A text longer than
    // LongestText bytes is cut there (at a character's start), with one log
    // line naming the file and the id.
    void addString(const XMLNode& element);

    // Picks the current language from a code such as "frCA": the declared
    // language of that id, else the first (by id) whose language field is the
    // code's first two letters; else the current language stays.
    void setLanguage(const std::string& code);

    // The text in the current language with "%0%", "%1%", ... replaced by the
    // arguments; empty when the id has no text in that language (there is no
    // fallback to other languages), which is logged once per id, naming the
    // file. Any thread.
    std::string getString(const std::string& id, const std::vector<std::string>& arguments = {}) const;
    // Whether the id has a text in the current language. Any thread.
    bool hasString(const std::string& id) const;

    const std::string& getCurrentLanguage() const { return currentLanguage; }
    const std::map<std::string, Language>& getLanguages() const { return languages; }

private:
    // Ids looked up without a text, each logged once.
    struct MissingIds {
        std::mutex mutex;
        std::set<std::string> ids; // guarded by mutex
    };
    void reportMissing(const std::string& id) const;

    std::string currentLanguage = "enCA";
    std::map<std::string, Language> languages;
    std::map<std::string, std::map<std::string, std::string>> texts;
    // The file load() read, for the log.
    std::string path;
    std::unique_ptr<MissingIds> missing = std::make_unique<MissingIds>();
};

// A text with "%0%", "%1%", ... replaced by the arguments, each argument's
// markers in one pass from the start (a marker that an argument brings in
// is left as it is). Any thread.
std::string fillInArguments(std::string text, const std::vector<std::string>& arguments);

} // namespace VQ
