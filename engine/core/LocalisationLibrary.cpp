// Localised texts; see LocalisationLibrary.h.
#include "engine/core/LocalisationLibrary.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"

namespace VQ {

void LocalisationLibrary::load(const std::string& filePath)
{
    path = filePath;
    std::shared_ptr<XMLNode> root = XMLFile::load(path);
    if (!root)
        fatalError("LocalisationLibrary: Cannot read %s (missing, unreadable or without a root element).",
            path.c_str());
    // Every language is known before any text is read, wherever the
    // elements stand in the file.
    for (const auto& child : root->children) {
        if (child->name == "Language")
            addLanguage(*child);
    }
    for (const auto& child : root->children) {
        if (child->name == "String")
            addString(*child);
    }
    if (!languages.empty() && languages.find(currentLanguage) == languages.end())
        currentLanguage = languages.begin()->first;
}

void LocalisationLibrary::addLanguage(const XMLNode& element)
{
    std::string id = element.getStringAttribute("Id");
    Language& record = languages[id];
    record.id = id;
    record.language = element.getStringAttribute("Language");
    record.region = element.getStringAttribute("Region");
    record.name = element.getStringAttribute("Name");
    record.englishName = element.getStringAttribute("EnglishName");
}

void LocalisationLibrary::addString(const XMLNode& element)
{
    std::string id = element.getStringAttribute("Id");
    for (const auto& [attribute, value] : element.attributes) {
        // A text in a language the file does not declare is dropped.
        if (languages.find(attribute) == languages.end())
            continue;
        std::string& text = texts[attribute][id];
        if (value.size() <= LongestText) {
            text = value;
            continue;
        }
        // Laid out, a text of megabytes would take gigabytes. Cut at the
        // start of a character, never inside its UTF-8 bytes.
        std::size_t kept = LongestText;
        while (kept > 0 && (static_cast<unsigned char>(value[kept]) & 0xC0) == 0x80)
            --kept;
        text.assign(value, 0, kept);
        const std::string file = path.empty() ? std::string("the strings file") : contentFileName(path);
        logMessage(LogProblem, "LocalisationLibrary: %s: the text of %s in %s is %zu bytes long; only its first %zu are kept.",
            file.c_str(), logExcerpt(id).c_str(), logExcerpt(attribute).c_str(), value.size(), kept);
    }
}

void LocalisationLibrary::setLanguage(const std::string& code)
{
    // An empty code (no locale, "C", "POSIX") matches no language.
    if (code.empty())
        return;
    if (languages.find(code) != languages.end()) {
        currentLanguage = code;
        return;
    }
    std::string prefix = code.substr(0, 2);
    for (const auto& [id, record] : languages) {
        if (record.language == prefix) {
            currentLanguage = id;
            return;
        }
    }
}

void LocalisationLibrary::reportMissing(const std::string& id) const
{
    if (!missing)
        return;
    {
        std::lock_guard lock(missing->mutex);
        if (!missing->ids.insert(id).second)
            return;
    }
    logMessage(LogProblem, "LocalisationLibrary: %s has no text for %s in %s; it shows empty.",
        path.empty() ? "the strings file" : path.c_str(), logExcerpt(id).c_str(), currentLanguage.c_str());
}

bool LocalisationLibrary::hasString(const std::string& id) const
{
    auto language = texts.find(currentLanguage);
    return language != texts.end() && language->second.count(id) != 0;
}

std::string LocalisationLibrary::getString(const std::string& id, const std::vector<std::string>& arguments) const
{
    // A language without any text gives empty texts.
    auto language = texts.find(currentLanguage);
    if (language == texts.end()) {
        reportMissing(id);
        return {};
    }
    auto found = language->second.find(id);
    if (found == language->second.end()) {
        reportMissing(id);
        return {};
    }
    return fillInArguments(found->second, arguments);
}

std::string fillInArguments(std::string text, const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string marker = "%" + std::to_string(i) + "%";
        const std::string& argument = arguments[i];
        // One pass per argument; the search goes on after each inserted text.
        std::size_t at = text.find(marker);
        while (at != std::string::npos) {
            text.replace(at, marker.size(), argument);
            at = text.find(marker, at + argument.size());
        }
    }
    return text;
}

} // namespace VQ
