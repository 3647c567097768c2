/*
 * Fetches the radio country names once, on a detached thread, and keeps them in a process-wide
 * state. StartCountryLoad starts the worker. The worker posts CountryListReady when it finishes.
 * After that, CountryNames returns the names.
 */
#include "radio/CountryList.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/Posting.h"
#include "radio/StationSearch.h"

namespace tav {

namespace {

// Never destroyed: a worker still running at exit must not find it gone.
struct CountryState {
    std::vector<std::string> names;
    std::atomic<bool> loaded{false};
    std::atomic<bool> loading{false};
};
CountryState& State() {
    static CountryState* state = new CountryState;
    return *state;
}

}  // namespace

bool StartCountryLoad() {
    CountryState& s = State();
    if (s.loaded.load(std::memory_order_acquire)) return true;
    bool expected = false;
    // Only the caller that flips loading from false to true starts a thread. A caller that arrives
    // during a load also gets true.
    if (!s.loading.compare_exchange_strong(expected, true)) return true;
    try {
        std::thread([] {
            CountryState& st = State();
            st.names = FetchCountryNames();  // a failure leaves it empty; no retry this run
            // The names are written before this release store. A reader that acquires loaded as
            // true therefore sees the complete vector.
            st.loaded.store(true, std::memory_order_release);
            // loading is cleared only after loaded is set. loaded stays true, so every later start
            // returns at the fast path.
            st.loading.store(false, std::memory_order_release);
            Post(msg::CountryListReady{});
        }).detach();
    } catch (const std::system_error&) {
        // When the thread cannot be created, loading is reset so that a later call can try again.
        s.loading.store(false);
        return false;
    }
    return true;
}

bool CountriesLoaded() { return State().loaded.load(std::memory_order_acquire); }
bool CountriesLoading() { return State().loading.load(std::memory_order_acquire); }

const std::vector<std::string>& CountryNames() {
    static const std::vector<std::string> none;
    // Until the load finishes, callers get an empty vector and never touch names while the worker
    // writes it.
    return CountriesLoaded() ? State().names : none;
}

}  // namespace tav
