// Work cut in two, for the two cores a conversion can count on.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace convert {

// Runs part(0) on a thread of its own and part(1) on this one, or both here
// when the system has no thread to give; returns once both are done, with
// the first failure of either thrown here.
template <typename Part> void onBothCores(const Part& part)
{
    std::exception_ptr failed;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                part(0);
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        part(0);
    }
    try {
        part(1);
    } catch (...) {
        if (other.joinable())
            other.join();
        throw;
    }
    if (other.joinable())
        other.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace convert
