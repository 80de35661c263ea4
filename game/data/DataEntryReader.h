// Reads the keys of one entry of a rule data file and stops the program with
// a message naming the reader, the file, the entry and the key when a
// required key is missing or of another class. Used by the route library.
#pragma once

#include "engine/core/FileBlock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Game {

class DataEntryReader {
public:
    // `owner` starts every message ("RouteLibrary"); `file` and `entry` name
    // where the data comes from. The strings must outlive the reader.
    DataEntryReader(const char* owner, const std::string& file, const std::string& entry)
        : owner_(owner), file_(file), entry_(entry) {}

    // The entry block as a container; fatal when it is another class.
    const VQ::ContainerBlock& container(const std::shared_ptr<VQ::FileBlock>& block, const char* what) const;

    // Required keys: fatal when missing or of another class.
    std::string requireString(const VQ::ContainerBlock& c, const char* key) const;
    std::int32_t requireInt(const VQ::ContainerBlock& c, const char* key) const;
    std::int16_t requireShort(const VQ::ContainerBlock& c, const char* key) const;
    std::int8_t requireByte(const VQ::ContainerBlock& c, const char* key) const;
    bool requireBool(const VQ::ContainerBlock& c, const char* key) const;
    float requireFloat(const VQ::ContainerBlock& c, const char* key) const;
    const VQ::ContainerBlock& requireContainer(const VQ::ContainerBlock& c, const char* key) const;

    // Optional string: empty when missing or of another class.
    std::string optionalString(const VQ::ContainerBlock& c, const char* key) const;

    // Every child of `c` must be a T; fatal otherwise (`key` names the list).
    template <typename T>
    const T& child(const std::shared_ptr<VQ::FileBlock>& block, const char* key) const {
        auto* typed = dynamic_cast<const T*>(block.get());
        if (!typed)
            fail(key, "holds a child of another class");
        return *typed;
    }

    [[noreturn]] void fail(const char* key, const char* problem) const;

    const std::string& entry() const { return entry_; }

private:
    template <typename T>
    const T& require(const VQ::ContainerBlock& c, const char* key, const char* className) const;

    const char* owner_;
    const std::string& file_;
    const std::string& entry_;
};

} // namespace Game
