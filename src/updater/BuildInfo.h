#pragma once
// What the running build is: the one version number set in CMake, the commit
// it was built from, and where its releases are published.
#include <string>
#include <string_view>

namespace tav {

// "0.1.0": the project version of CMakeLists.txt.
std::string_view BuildVersion();
// The first 7 hexadecimal characters of the commit, or empty when the build
// did not come from a git checkout.
std::string_view BuildCommit();
// "Tavrolune 0.1.0 (abc1234)", or without the parentheses when the commit is
// not known: what --version prints and the Help boxes show.
std::string VersionLine();

// Defaults set in CMake (TAVROLUNE_RELEASES_URL, TAVROLUNE_RELEASES_REPOSITORY):
// scheme, host and port of the releases API, and the repository as "owner/name".
std::string_view DefaultReleasesHost();
std::string_view DefaultReleasesRepository();
// The processor the build is for, as release archives name it ("x86_64").
std::string_view BuildProcessor();

}  // namespace tav
