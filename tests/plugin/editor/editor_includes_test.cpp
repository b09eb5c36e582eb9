// The editor and the controller's interfaces never include the controller
// class: they see it only through the interfaces it implements.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "file:line" of every include of header in the sources below folder.
std::vector<std::string> includesOf(const fs::path& folder, const std::string& header) {
    const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (std::regex_search(line, m, include) && m[1] == header)
                found.push_back(entry.path().lexically_relative(VESH_SOURCE_DIR).string() + ":" +
                                std::to_string(number));
        }
    }
    return found;
}

TEST(EditorIncludes, NeitherTheEditorNorTheInterfacesIncludeTheControllerClass) {
    const std::string header = "plugin/controller/olvaren_vesh_controller.h";
    for (const char* folder : {"plugin/editor", "plugin/controller/interfaces"}) {
        const fs::path root = fs::path(VESH_SOURCE_DIR) / folder;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        std::ostringstream listed;
        for (const std::string& where : includesOf(root, header)) listed << where << "\n";
        EXPECT_EQ(listed.str(), "") << folder;
    }
}

}  // namespace
