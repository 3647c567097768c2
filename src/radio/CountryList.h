#pragma once
// The Radio Browser country names, fetched once per run on a worker thread.
// The worker posts msg::CountryListReady when it has finished; the radio
// dialog reads the names only once CountriesLoaded() says so or that message
// came.
#include <string>
#include <vector>

namespace tav {

namespace msg {
struct CountryListReady {};
}  // namespace msg

// Starts the load unless it ran already or is running. False when the thread
// could not start (the next call tries again).
bool StartCountryLoad();
bool CountriesLoaded();
bool CountriesLoading();
// The names, most stations first; empty until loaded (also after a failure).
const std::vector<std::string>& CountryNames();

}  // namespace tav
