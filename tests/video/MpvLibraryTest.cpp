// Loading libmpv: the order of the places looked in, the first library that
// loads is the one used, and a library without every entry point is refused.
#include <gtest/gtest.h>

#include "video/MpvLibrary.h"

namespace {

const std::string kStubs = TAV_MPV_STUB_DIR;

TEST(MpvLibrary, LooksInTheLibFolderFirstThenTheSystemForEachName) {
    const std::vector<std::string> expected = {"/opt/tav/lib/libmpv.so.2", "libmpv.so.2", "/opt/tav/lib/libmpv.so.1",
                                               "libmpv.so.1"};
    EXPECT_EQ(tav::MpvLibraryCandidates("/opt/tav/"), expected);
}

TEST(MpvLibrary, OnlyTheOlderLibraryPresentIsUsed) {
    tav::MpvLibrary lib;
    EXPECT_TRUE(lib.load({"/nonexistent/lib/libmpv.so.2", kStubs + "/libmpv.so.1"}));
    EXPECT_EQ(lib.loadedFrom, kStubs + "/libmpv.so.1");
    EXPECT_NE(lib.errorString, nullptr);
    EXPECT_NE(lib.waitEvent, nullptr);
}

TEST(MpvLibrary, ALibraryLackingAnEntryPointIsUnusableEvenWithABetterOneLater) {
    tav::MpvLibrary lib;
    EXPECT_FALSE(lib.load({kStubs + "/incomplete/libmpv.so.2", kStubs + "/libmpv.so.1"}));
    EXPECT_EQ(lib.loadedFrom, kStubs + "/incomplete/libmpv.so.2");
    EXPECT_EQ(lib.errorString, nullptr);
}

TEST(MpvLibrary, NothingToLoadIsUnusable) {
    tav::MpvLibrary lib;
    EXPECT_FALSE(lib.load({"/nonexistent/libmpv.so.2"}));
    EXPECT_EQ(lib.handle, nullptr);
}

TEST(MpvLibrary, TheSystemLibraryHasEveryEntryPoint) {
    tav::MpvLibrary lib;
    ASSERT_TRUE(lib.load({"libmpv.so.2"}));
    EXPECT_STREQ(lib.errorString(MPV_ERROR_SUCCESS), "success");
}

}  // namespace
