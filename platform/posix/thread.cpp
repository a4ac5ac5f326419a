/*
 * Runs a piece of work to completion on a dedicated thread with a chosen stack size and name,
 * blocking the caller until it ends.
 */
#include "platform/thread.h"

#include "platform/os_error.h"

#include <pthread.h>

namespace zy::platform {

std::optional<std::string> run_on_thread_with_stack(std::string const& name,
                                                    std::size_t stack_bytes,
                                                    std::function<void()> const& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // If the stack size is refused, no thread is created and that error is answered.
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0)
        error = pthread_create(
            &thread, &attributes,
            [](void* data) -> void* {
                (*static_cast<std::function<void()> const*>(data))();
                return nullptr;
            },
            const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return os_error_text(error);
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(thread, name.substr(0, 15).c_str());
    pthread_join(thread, nullptr);
    return std::nullopt;
}

} // namespace zy::platform
