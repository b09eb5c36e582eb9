#include "platform/file_dialog.h"

#include <gtest/gtest.h>

namespace {

TEST(FileDialog, DefaultExtensionOnlyForNamesWithoutOne) {
    struct Case {
        const char* typed;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"/d/x", "zip", "/d/x.zip"},
        {"/d/x.zip", "zip", "/d/x.zip"},
        {"/d/x.tar", "zip", "/d/x.tar"},
        {"/d/x.", "zip", "/d/x.zip"},
        {"/d.v/x", "zip", "/d.v/x.zip"},
        {"/d/.hidden", "zip", "/d/.hidden.zip"},
        {"/d/x", "", "/d/x"},
        {"x", "zip", "x.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vesh::platform::withDefaultExtension(c.typed, c.extension), c.expected) << c.typed;
}

TEST(FileDialog, NamedTypeFirstThenAllFiles) {
    vesh::platform::FileDialogRequest request;
    request.fileType = {"Library zip (*.zip)", "*.zip"};
    const auto types = vesh::platform::offeredTypes(request);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].name, "Library zip (*.zip)");
    EXPECT_EQ(types[0].pattern, "*.zip");
    EXPECT_EQ(types[1].name, "All files (*.*)");
}

}  // namespace
