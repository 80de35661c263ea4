// Starting a thread, or ending the program with one line; see StartThread.h.
#include "engine/core/StartThread.h"

#include "engine/core/Log.h"

#include <new>
#include <system_error>

namespace VQ {

std::thread startThread(const char* role, std::function<void()> body)
{
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& e) {
        fatalError("Engine: cannot start %s (%s); the system allows this user no more threads or has no memory for "
                   "one (see ulimit -u).",
            role, e.code().message().c_str());
    } catch (const std::bad_alloc&) {
        fatalError("Engine: cannot start %s (out of memory).", role);
    }
}

} // namespace VQ
