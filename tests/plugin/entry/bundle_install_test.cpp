// cmake --install into a test HOME: the installed module is lean (no debug
// info), a second install with nothing changed touches no file, and an
// install mends what differs from the build's bundle.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using vesh::test::readFile;
using vesh::test::TempDir;

const fs::path kBundle = fs::path(VESH_BINARY_DIR) / "OlvarenVesh.vst3";
const fs::path kModule = "Contents/x86_64-linux/OlvarenVesh.so";
const fs::path kPreset = "Contents/Resources/presets/factory/Drive/Crunch.veshpreset";
// A sanitizer build's instrumented code alone is several times this size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
constexpr std::uintmax_t kLeanModuleBytes = 15u * 1024 * 1024;

struct Stamp {
    ino_t inode = 0;
    timespec modified{};
};

Stamp stampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim};
}

bool operator==(const Stamp& a, const Stamp& b) {
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

void install(const TempDir& home) {
    const auto run = vesh::test::runProgram(home, VESH_CMAKE_COMMAND, {"--install", VESH_BINARY_DIR},
                                            {{"HOME", home.path().string()}, {"DESTDIR", ""}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

}  // namespace

TEST(BundleInstall, InstallsALeanModuleWithoutItsDebugInfo) {
    TempDir home;
    install(home);
    const fs::path installed = home / ".vst3/OlvarenVesh.vst3";
    ASSERT_TRUE(fs::is_regular_file(installed / kModule));
    if (!kSanitizerBuild) EXPECT_LE(fs::file_size(installed / kModule), kLeanModuleBytes);
    EXPECT_EQ(readFile(installed / kModule).find(".debug_info"), std::string::npos);
    EXPECT_FALSE(fs::exists(installed / "Contents/x86_64-linux/.debug"));
    // The build tree keeps the debug info where gdb finds it.
    EXPECT_NE(readFile(kBundle / "Contents/x86_64-linux/.debug/OlvarenVesh.so.debug").find(".debug_info"),
              std::string::npos);
}

TEST(BundleInstall, ASecondInstallTouchesNothingAndAnInstallMendsWhatDiffers) {
    TempDir home;
    install(home);
    const fs::path installed = home / ".vst3/OlvarenVesh.vst3";
    const Stamp module = stampOf(installed / kModule), preset = stampOf(installed / kPreset);
    ASSERT_NE(module.inode, 0u);

    install(home);
    EXPECT_TRUE(stampOf(installed / kModule) == module);
    EXPECT_TRUE(stampOf(installed / kPreset) == preset);

    // A changed file comes back; a file the bundle does not have goes.
    home.write(fs::path(".vst3/OlvarenVesh.vst3") / kPreset, "{}");
    const fs::path stale = home.write(".vst3/OlvarenVesh.vst3/Contents/Resources/presets/factory/Old.veshpreset", "{}");
    install(home);
    EXPECT_EQ(readFile(installed / kPreset), readFile(kBundle / kPreset));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(stampOf(installed / kModule) == module);
    for (const auto& entry : fs::recursive_directory_iterator(installed))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}
