#include "platform/module_ref.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace {

using vesh::platform::ModuleRef;

int functionInThisProgram() { return 1; }

TEST(ModuleRef, TakesAndReleasesAreCounted) {
    std::string message;
    const auto before = ModuleRef::held();
    ASSERT_TRUE(ModuleRef::take(reinterpret_cast<const void*>(&functionInThisProgram), message)) << message;
    void* libc = dlsym(RTLD_DEFAULT, "gnu_get_libc_version");
    ASSERT_TRUE(ModuleRef::take(libc, message)) << message;
    EXPECT_EQ(ModuleRef::held(), before + 2);
    ModuleRef::release();
    ModuleRef::release();
    EXPECT_EQ(ModuleRef::held(), before);
}

TEST(ModuleRef, UnknownAddressOrTestFailureRefuses) {
    int onTheStack = 0;
    std::string message;
    const auto before = ModuleRef::held();
    vesh::platform::setModuleRefFailure(true, false);
    EXPECT_FALSE(ModuleRef::take(reinterpret_cast<const void*>(&functionInThisProgram), message));
    EXPECT_FALSE(message.empty());
    vesh::platform::setModuleRefFailure(false, false);
    EXPECT_FALSE(ModuleRef::take(&onTheStack, message));
    EXPECT_EQ(ModuleRef::held(), before);
}

TEST(DetachedThread, RunsTheBodyOrFailsOnRequest) {
    std::string message;
    std::promise<int> ran;
    ASSERT_TRUE(vesh::platform::startDetachedThread([&ran] { ran.set_value(5); }, message)) << message;
    auto result = ran.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 5);

    vesh::platform::setModuleRefFailure(false, true);
    std::atomic<bool> touched{false};
    EXPECT_FALSE(vesh::platform::startDetachedThread([&touched] { touched = true; }, message));
    EXPECT_FALSE(message.empty());
    vesh::platform::setModuleRefFailure(false, false);
    EXPECT_FALSE(touched);
}

}  // namespace

