// Lookups on FileBlock containers shared by the game's readers: the first
// child of a name (which must be of the wanted class, else it counts as
// missing) and every child of a name and class.
#pragma once

#include "engine/core/FileBlock.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Game {

// The first child named `name`, as a T; empty when there is no such child or
// the first one is of another class (later children are not looked at).
template <typename T>
std::shared_ptr<T> getFirstChild(const VQ::ContainerBlock& container, std::string_view name) {
    for (const auto& child : container.children) {
        if (child && child->name == name)
            return std::dynamic_pointer_cast<T>(child);
    }
    return nullptr;
}

template <typename T>
std::shared_ptr<T> getFirstChild(const std::shared_ptr<VQ::ContainerBlock>& container, std::string_view name) {
    return container ? getFirstChild<T>(*container, name) : nullptr;
}

// Every child named `name` that is a T, in file order.
template <typename T>
std::vector<std::shared_ptr<T>> getChildren(const VQ::ContainerBlock& container, std::string_view name) {
    std::vector<std::shared_ptr<T>> result;
    for (const auto& child : container.children) {
        if (child && child->name == name) {
            if (auto typed = std::dynamic_pointer_cast<T>(child))
                result.push_back(std::move(typed));
        }
    }
    return result;
}

} // namespace Game
