// Reads the keys of one entry of a rule data file (see DataEntryReader.h).
#include "game/data/DataEntryReader.h"

#include "engine/core/Log.h"
#include "game/data/FileBlockLookup.h"

namespace Game {

// getFirstChild gives empty both when no child has the name and when the first child of that name
// is of another class, so one message covers both cases. A later child of the right class is never
// looked at.
template <typename T>
const T& DataEntryReader::require(const VQ::ContainerBlock& c, const char* key, const char* className) const {
    auto block = getFirstChild<T>(c, key);
    if (!block) {
        VQ::fatalError("%s: %s: entry '%s': key \"%s\" is missing or not a %s block.", owner_, file_.c_str(),
                       VQ::logExcerpt(entry_).c_str(), key, className);
    }
    return *block;
}

const VQ::ContainerBlock& DataEntryReader::container(const std::shared_ptr<VQ::FileBlock>& block, const char* what) const {
    // A null block also fails here, because dynamic_cast of a null pointer gives null.
    auto* c = dynamic_cast<const VQ::ContainerBlock*>(block.get());
    if (!c)
        VQ::fatalError("%s: %s: entry '%s': %s is not a container block.", owner_, file_.c_str(), VQ::logExcerpt(entry_).c_str(), what);
    return *c;
}

std::string DataEntryReader::requireString(const VQ::ContainerBlock& c, const char* key) const {
    return require<VQ::StringBlock>(c, key, "String").value;
}

std::int32_t DataEntryReader::requireInt(const VQ::ContainerBlock& c, const char* key) const {
    return require<VQ::IntBlock>(c, key, "Int").value;
}

std::int16_t DataEntryReader::requireShort(const VQ::ContainerBlock& c, const char* key) const {
    return require<VQ::ShortBlock>(c, key, "Short").value;
}

std::int8_t DataEntryReader::requireByte(const VQ::ContainerBlock& c, const char* key) const {
    // The block's value is converted to a signed 8-bit integer on the way out.
    return static_cast<std::int8_t>(require<VQ::ByteBlock>(c, key, "Byte").value);
}

bool DataEntryReader::requireBool(const VQ::ContainerBlock& c, const char* key) const {
    return require<VQ::BoolBlock>(c, key, "Bool").value;
}

float DataEntryReader::requireFloat(const VQ::ContainerBlock& c, const char* key) const {
    return require<VQ::FloatBlock>(c, key, "Float").value;
}

const VQ::ContainerBlock& DataEntryReader::requireContainer(const VQ::ContainerBlock& c, const char* key) const {
    return require<VQ::ContainerBlock>(c, key, "Container");
}

std::string DataEntryReader::optionalString(const VQ::ContainerBlock& c, const char* key) const {
    // An empty result looks the same whether the key is absent, holds an empty string or is of
    // another class.
    auto block = getFirstChild<VQ::StringBlock>(c, key);
    return block ? block->value : std::string();
}

void DataEntryReader::fail(const char* key, const char* problem) const {
    VQ::fatalError("%s: %s: entry '%s': key \"%s\" %s.", owner_, file_.c_str(), VQ::logExcerpt(entry_).c_str(), key, problem);
}

} // namespace Game
