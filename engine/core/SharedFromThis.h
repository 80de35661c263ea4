// A shared-from-this base that works through multiple inheritance: every
// class that wants it derives (virtually, through InheritableSharedFromThis)
// from one MIEnableSharedFromThis, so a class with several such bases still
// has a single weak self pointer, set by make_shared.
#pragma once

#include <memory>

namespace VQ {

class MIEnableSharedFromThis : public std::enable_shared_from_this<MIEnableSharedFromThis> {
public:
    virtual ~MIEnableSharedFromThis() = default;
};

template <typename T>
class InheritableSharedFromThis : public virtual MIEnableSharedFromThis {
public:
    // Throws std::bad_weak_ptr when no shared pointer holds the object.
    std::shared_ptr<T> shared_from_this()
    {
        return std::dynamic_pointer_cast<T>(MIEnableSharedFromThis::shared_from_this());
    }
    std::shared_ptr<const T> shared_from_this() const
    {
        return std::dynamic_pointer_cast<const T>(MIEnableSharedFromThis::shared_from_this());
    }
    std::weak_ptr<T> weak_from_this()
    {
        return std::dynamic_pointer_cast<T>(MIEnableSharedFromThis::weak_from_this().lock());
    }
};

} // namespace VQ
