// Prints the process's clocks as one line of numbers, for the clock stand-in's test:
// time() gettimeofday() realtime system_clock monotonic-before-sleep monotonic-after
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    struct timespec mono0 {
    }, mono1{}, real{};
    clock_gettime(CLOCK_MONOTONIC, &mono0);
    const time_t t = time(nullptr);
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    clock_gettime(CLOCK_REALTIME, &real);
    const auto sys = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    clock_gettime(CLOCK_MONOTONIC, &mono1);
    const long long monoMs =
        (mono1.tv_sec - mono0.tv_sec) * 1000LL + (mono1.tv_nsec - mono0.tv_nsec) / 1000000;
    std::printf("%lld %lld %lld %lld %lld\n", static_cast<long long>(t),
                static_cast<long long>(tv.tv_sec), static_cast<long long>(real.tv_sec),
                static_cast<long long>(sys), monoMs);
    return 0;
}
